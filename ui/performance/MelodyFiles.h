#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <array>

namespace velmor::ui::melody
{
/** The rules behind the melody panel: the six built-in melodies, the user's
    melody files (the XML text of a "PatternSnapshot" or "NoteClipV92" tree)
    and the import of standard MIDI files into steps or a note clip. Every
    function is plain and runs on the message thread; none touches the
    processor. Each failure comes back as the one-sentence message the panel
    shows. */

static constexpr int kNumSteps = 32;
static constexpr int kRest = 99; ///< a step offset that plays nothing
static constexpr int kFactoryStepCount = 8;
static constexpr juce::int64 kMaxMelodyFileBytes = 524288;
static constexpr juce::int64 kMaxMidiFileBytes = 8388608;
static constexpr int kMaxClipNotes = 256;
static constexpr double kMaxClipBeats = 1024.0;
static constexpr int kNumChannels = 16;

struct FactoryMelody
{
    const char* name;
    std::array<int, kFactoryStepCount> offsets; ///< semitones, kRest for a rest
};
const std::array<FactoryMelody, 6>& factoryMelodies();

/** What a step melody writes: per step a pitch offset (kRest for a rest), a velocity and a gate in %. */
struct StepMelody
{
    std::array<int, kNumSteps> pitches{}, velocities{}, gates{};
    int length = kFactoryStepCount;
};

/** A built-in melody (index 0..5, clamped): length 8, steps 9..32 rests, accents every fourth step. */
StepMelody factoryStepMelody (int index);

/** <user application data>/Kelvo/Velmora/Melodies. */
juce::File userMelodyFolder();
/** The folder's "*.vmmelody" files (not recursive), sorted by full path ignoring case. */
juce::Array<juce::File> listUserMelodies (const juce::File& folder);

/** A melody file read and checked: the tree to apply, or the reason it was refused (tree invalid). */
struct MelodyRead
{
    juce::ValueTree tree;
    juce::String error;
};

/** Reads a user melody file. A "PatternSnapshot" is checked against the
    template (a fresh pattern snapshot): every property the template has must
    be in the file as a number within 0..1, and comes back as the template
    with the file's values. A "NoteClipV92" must hold 1..256 "Note" children
    whose values are in range; it comes back rebuilt from the checked values.
    The file's text is parsed on its own, so nothing it names is ever opened. */
MelodyRead readMelodyFile (const juce::File& file, const juce::ValueTree& snapshotTemplate);

/** Saves the tree as "name.vmmelody" in the folder, or "name (2).vmmelody" and on when the
    name is taken, through a temporary file; never overwrites. The name is trimmed and made a
    legal file name. On success the file written; otherwise the message. */
struct MelodySave
{
    juce::File file;
    juce::String error;
};
MelodySave saveMelodyFile (const juce::File& folder, const juce::String& name, const juce::ValueTree& tree);

/** A standard MIDI file read for import, or the refusal message (file empty then). */
struct MidiRead
{
    juce::MidiFile file;
    juce::String error;
};
MidiRead readMidiFile (const juce::File& file);

/** Channels 1..16 (index 0..15) that hold a note-on with a velocity above zero. */
std::array<bool, kNumChannels> usedChannels (const juce::MidiFile& file);

/** The result of an import: a clip tree or a step melody, or the refusal message. */
struct MidiImport
{
    juce::String error;
    juce::ValueTree clip;
    StepMelody steps;
};
MidiImport importMidi (const juce::MidiFile& file, const std::array<bool, kNumChannels>& channels, bool asSteps);
} // namespace velmor::ui::melody
