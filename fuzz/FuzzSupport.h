#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <cstdint>
#include <map>

class VelmoraAudioProcessor;
class VelmoraWavetableLibrary;

/* What every fuzz target shares: one temporary per-user folder for the whole
   process (presets, wavetables, preferences, diagnostics and updates all move
   below it, so a run never touches the user's own files), the message manager
   the readers expect on the calling thread, and the checks that turn a broken
   promise into a crash the fuzzer reports. Each target's LLVMFuzzerTestOneInput
   runs on the thread that made the first call, which becomes the message
   thread. */
namespace velmor::fuzz
{

/** Sets the process up on first use (message manager and temporary user
    folder); later calls return at once. */
void initialise();

/** The temporary per-user folder: "Velmora" below it is the data root of the
    presets and the wavetable, instrument and impulse library, "Preferences"
    the preferences root. */
juce::File userRoot();

/** "Velmora" in the temporary per-user folder. */
juce::File dataRoot();

/** A fresh empty folder for this input's own files (outside the user folder);
    emptied again on every call. */
juce::File scratchFolder();

/** Writes the bytes into `file`, replacing what it held. */
void writeInput (const juce::File& file, const uint8_t* data, size_t size);

/** Writes a 16-bit WAV of `frames` frames of a saw cycle of 64 samples, in every channel. */
void writeSawWav (const juce::File& file, int frames, int channels = 1, double sampleRate = 44100.0);

/** Reports the broken promise on stderr and aborts, so the fuzzer keeps the input. */
[[noreturn]] void fail (const char* what);

inline void check (bool condition, const char* what)
{
    if (!condition)
        fail (what);
}

/** Every file below `folder` with its size and SHA-256, by relative path; folders appear with an empty digest. */
std::map<juce::String, juce::String> snapshotFolder (const juce::File& folder);

/** Deletes everything below `folder` that `before` does not list (what an accepted input added). */
void removeFilesAddedSince (const juce::File& folder, const std::map<juce::String, juce::String>& before);

/** Dispatches the messages the last input posted, so that none pile up. */
void dispatchPendingMessages();

/** Every parameter's normalised value, in layout order. */
juce::Array<float> parameterValues (VelmoraAudioProcessor& processor);

/** Plays one block (a note held from its start) and checks that every sample is finite. */
void renderOneFiniteBlock (VelmoraAudioProcessor& processor);

/** A processor prepared at 48 kHz with 512-sample blocks, made on first use and
    kept for the process; its undo history is cleared before it is returned. */
VelmoraAudioProcessor& sharedProcessor();

/** A processor's saved state block, and its return to one. */
juce::MemoryBlock saveState (VelmoraAudioProcessor& processor);
void restoreState (VelmoraAudioProcessor& processor, const juce::MemoryBlock& block);

/** What a refused input must leave exactly as it was: every parameter value and the whole state tree. */
struct ProcessorSnapshot
{
    explicit ProcessorSnapshot (VelmoraAudioProcessor& processor);
    bool matches (VelmoraAudioProcessor& processor) const;

    juce::Array<float> values;
    juce::ValueTree tree;
};

/** A wavetable library over the temporary user folder, made on first use and kept for the process. */
VelmoraWavetableLibrary& sharedLibrary();

/** The library's entry ids and names, in order: what a refused input must leave as it was. */
juce::StringArray libraryListing (const VelmoraWavetableLibrary& library);

} // namespace velmor::fuzz
