#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace velmor::midixy
{

/** The per-user folder that holds "MidiXY.xml": the instrument's own folder,
    two levels above the user preset folder. It follows the preset manager's
    data root, so a test that moves that root moves this file with it. */
juce::File userFolder();

/** "MidiXY.xml" in the per-user folder. */
juce::File settingsFile();

/** Largest settings file that is read; the settings are a few hundred bytes. */
static constexpr juce::int64 kMaxFileBytes = 64 * 1024;

struct ReadResult
{
    juce::ValueTree tree; // valid when the file held a readable "HardwareXY" tree
    juce::String problem; // one sentence when a file exists but cannot be used
};

/** Reads the file: a missing file gives neither a tree nor a problem; a file
    that is too large, not XML or not version 1 hardware XY settings gives a
    problem and no tree. Message thread. */
ReadResult readSettingsFile (const juce::File& file);

/** Writes the tree as indented XML with CR LF line ends into a temporary file
    beside `file` and moves it over `file`; creates the folder when needed.
    False when the folder or the file cannot be written; the previous file then
    stays in place. Message thread. */
bool writeSettingsFile (const juce::ValueTree& tree, const juce::File& file);

} // namespace velmor::midixy
