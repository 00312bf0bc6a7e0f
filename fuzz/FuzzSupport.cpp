/*
 * Builds the one environment that the fuzz targets share and gives them the tools to judge an
 * input. The first call that needs it creates a Process, which starts JUCE and redirects the
 * per-user folders; the processor and the library are then made on demand and kept, so state
 * carries over from one input to the next. A target therefore records files, listing or
 * ProcessorSnapshot before the call it tests, compares them after a refusal, and undoes an
 * acceptance with restoreState or removeFilesAddedSince. Failed checks end in fail(), which stops
 * the process.
 */
#include "fuzz/FuzzSupport.h"

#include "library/VelmoraWavetableLibrary.h"
#include "presets/VelmoraPresetManager.h"
#include "processor/VelmoraAudioProcessor.h"
#include "services/diagnostics/DiagnosticService.h"
#include "services/distribution/UpdateConfiguration.h"
#include "ui/shell/text/PreferenceStore.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_cryptography/juce_cryptography.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace juce
{
// The event loop's own step (juce_MessageManager.cpp): dispatches what is
// pending, or returns false at once when nothing is.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace velmor::fuzz
{
namespace
{
constexpr double kSampleRate = 48000.0;
// Used both to prepare the processor and to size the rendered buffer, so a block is never longer
// than the processor was prepared for.
constexpr int kBlockSize = 512;

/** Everything the process keeps from the first input to its exit. It is
    never destroyed: JUCE's own shutdown list is a static made after this
    object, so a JUCE shutdown from a static destructor would find it gone.
    Only the temporary folders are removed at exit. */
struct Process
{
    // The random name keeps parallel runs apart. The scratch folder is a sibling of root, not a
    // child, so input files never show up in a snapshot of the user folder.
    Process()
        : root (juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("velmora-fuzz-" + juce::Uuid().toDashedString())),
          scratch (root.getSiblingFile (root.getFileName() + "-input"))
    {
        root.createDirectory();
        scratch.createDirectory();

        // One data root for presets and the library, as in the user's own folder.
        const auto data = root.getChildFile ("Velmora");
        data.createDirectory();
        // These redirections must precede the first processor or library; they do, because both
        // are only made through process().
        VelmoraPresetManager::setDataRootForTesting (data);
        ::setenv ("VELMORA_REFERENCE_LIBRARY_ROOT", data.getFullPathName().toRawUTF8(), 1);
        velmor::ui::preferences::setRootOverride (root.getChildFile ("Preferences"));
        velmor::services::diagnostics::DiagnosticService::setSharedFolderForTesting (root.getChildFile ("Diagnostics"));
        velmor::services::distribution::setDefaultUpdatesFolderForTesting (root.getChildFile ("Updates"));
    }

    // Members are built in this order: JUCE has to be up first, and scratch takes its name from
    // root.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::File root, scratch;
    std::unique_ptr<VelmoraAudioProcessor> processor;
    std::unique_ptr<VelmoraWavetableLibrary> library;
};

Process* instance = nullptr;

// Runs on a normal exit only. std::abort skips exit handlers, so a broken promise leaves both
// folders on disk.
void removeTemporaryFolders()
{
    instance->root.deleteRecursively();
    instance->scratch.deleteRecursively();
}

Process& process()
{
    if (instance == nullptr)
    {
        instance = new Process();
        std::atexit (removeTemporaryFolders);
    }
    return *instance;
}
} // namespace

void initialise()
{
    process();
}

juce::File userRoot()
{
    return process().root;
}

juce::File dataRoot()
{
    return process().root.getChildFile ("Velmora");
}

juce::File scratchFolder()
{
    // Files from an earlier call are gone after this, so call it once per input and keep the
    // result. Fixtures that must outlast an input belong under userRoot().
    const auto& folder = process().scratch;
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

void writeInput (const juce::File& file, const uint8_t* data, size_t size)
{
    // With a size of 0, JUCE's replaceWithData deletes the file instead of writing one, so an
    // empty input reaches the reader as a missing file.
    file.deleteFile();
    check (file.replaceWithData (data, size), "the input could not be written to its temporary file");
}

void writeSawWav (const juce::File& file, int frames, int channels, double sampleRate)
{
    // Each cycle rises from -1 at i = 0 to 0.96875 at i = 63, then starts over; 8192 frames hold
    // 128 cycles.
    juce::AudioBuffer<float> audio (channels, frames);
    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < frames; ++i)
            audio.setSample (channel, i, 2.0f * (float) (i % 64) / 64.0f - 1.0f);

    // FileOutputStream appends to an existing file, so the old one has to go first.
    file.deleteFile();
    juce::WavAudioFormat wav;
    // The writer owns the stream and completes the WAV header when it is destroyed, so the file is
    // finished only once this function returns.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), sampleRate, (unsigned int) channels, 16, {}, 0));
    check (writer != nullptr && writer->writeFromAudioSampleBuffer (audio, 0, frames), "a fixture WAV could not be written");
}

void fail (const char* what)
{
    std::fprintf (stderr, "\n*** broken promise: %s\n", what);
    std::fflush (stderr);
    std::abort();
}

std::map<juce::String, juce::String> snapshotFolder (const juce::File& folder)
{
    std::map<juce::String, juce::String> files;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
    {
        const auto& file = entry.getFile();
        const auto path = file.getRelativePathFrom (folder);
        // An empty file still gives "0:" and a digest, so it differs from a folder of the same
        // name.
        files[path] = entry.isDirectory() ? juce::String()
                                          : juce::String (entry.getFileSize()) + ":" + juce::SHA256 (file).toHexString();
    }

    return files;
}

void removeFilesAddedSince (const juce::File& folder, const std::map<juce::String, juce::String>& before)
{
    // Deepest paths first, so a folder is empty when its turn comes.
    const auto now = snapshotFolder (folder);
    // Reverse key order visits "A/b.wav" before "A". Only paths are compared: a file that existed
    // before but has new contents is left as it is.
    for (auto it = now.rbegin(); it != now.rend(); ++it)
        if (before.find (it->first) == before.end())
        {
            const auto file = folder.getChildFile (it->first);
            if (file.isDirectory())
                file.deleteRecursively();
            else
                file.deleteFile();
        }
}

// Stops at the first empty queue or after 256 messages; what remains waits for the next call.
void dispatchPendingMessages()
{
    // Bounded: a message that posts itself again must not hold the run here.
    for (int i = 0; i < 256 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

juce::Array<float> parameterValues (VelmoraAudioProcessor& processor)
{
    juce::Array<float> values;
    for (auto* parameter : processor.getParameters())
        values.add (parameter->getValue());
    return values;
}

void renderOneFiniteBlock (VelmoraAudioProcessor& processor)
{
    static juce::AudioBuffer<float> buffer (2, kBlockSize);
    static juce::MidiBuffer midi;

    // processBlock works in place, so the previous output must be cleared. Only this first block
    // is checked, not the note-off block below.
    buffer.clear();
    midi.clear();
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    processor.processBlock (buffer, midi);

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            check (std::isfinite (buffer.getSample (channel, i)), "a rendered sample is not finite");

    // Let the voice go, so the next input starts from silence.
    buffer.clear();
    midi.clear();
    midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
    processor.processBlock (buffer, midi);
}

VelmoraAudioProcessor& sharedProcessor()
{
    auto& state = process();

    if (state.processor == nullptr)
    {
        state.processor = std::make_unique<VelmoraAudioProcessor>();
        state.processor->setPlayConfigDetails (0, 2, kSampleRate, kBlockSize);
        state.processor->prepareToPlay (kSampleRate, kBlockSize);
        dispatchPendingMessages();
    }

    // Happens on every call, so read the undo description after it and don't call it again before
    // comparing.
    state.processor->getUndoManager().clearUndoHistory();
    return *state.processor;
}

juce::MemoryBlock saveState (VelmoraAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

void restoreState (VelmoraAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
    processor.getUndoManager().clearUndoHistory();
    dispatchPendingMessages();
}

// copyState gives a deep copy, so later edits to the live tree don't reach the snapshot.
ProcessorSnapshot::ProcessorSnapshot (VelmoraAudioProcessor& processor)
    : values (parameterValues (processor)), tree (processor.getParameterTree().copyState())
{
}

bool ProcessorSnapshot::matches (VelmoraAudioProcessor& processor) const
{
    // Floats are compared exactly, without tolerance. Dispatch pending messages first, so that
    // changes still queued are seen.
    return parameterValues (processor) == values && processor.getParameterTree().copyState().isEquivalentTo (tree);
}

VelmoraWavetableLibrary& sharedLibrary()
{
    auto& state = process();
    if (state.library == nullptr)
        state.library = std::make_unique<VelmoraWavetableLibrary>();
    return *state.library;
}

juce::StringArray libraryListing (const VelmoraWavetableLibrary& library)
{
    juce::StringArray listing;
    // The group is included, so moving an entry to another group counts as a change, as does a new
    // order.
    for (const auto& entry : library.getEntries())
        listing.add (entry.id + "|" + entry.name + "|" + entry.group);
    return listing;
}

} // namespace velmor::fuzz
