#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

/* Reading the text of an SFZ instrument: the lines, the header and opcode
   tokens, the section maps a region inherits, and the typed opcode values.
   Every failure throws std::runtime_error whose text is the sentence shown
   to the user. Any thread; no state. */

namespace velmor
{

/** The opcodes of one region, inherited ones included: name to value text. */
using SfzRegion = std::map<juce::String, juce::String>;

/** Largest SFZ file that is read, in bytes. */
inline constexpr juce::int64 maximumSfzFileBytes = 1048576;

/** Most regions one instrument holds. */
inline constexpr int maximumSfzRegions = 1024;

/** The regions of an SFZ file in file order, each with the opcodes of the
    control, global, master and group sections above it laid under its own.
    Throws with the sentence when the file or its text is refused. */
std::vector<SfzRegion> parseSfzRegions (const juce::File& sfz);

/** The regions of SFZ text (the file reader's second half). */
std::vector<SfzRegion> parseSfzText (const juce::String& text);

/** An integer opcode within [minimum, maximum]; `fallback` when it is absent. */
int sfzIntOpcode (const SfzRegion& region, const juce::String& name, int fallback, int minimum, int maximum);

/** A decimal or scientific number within [minimum, maximum]; `fallback` when absent. */
float sfzFloatOpcode (const SfzRegion& region, const juce::String& name, float fallback, float minimum, float maximum);

/** A MIDI note written as a number 0..127 or a name such as c4, f#4 or gb4
    (C4 is 60); `fallback` when absent. */
int sfzNoteOpcode (const SfzRegion& region, const juce::String& name, int fallback);

/** The opcode's text, or `fallback` when absent. */
juce::String sfzStringOpcode (const SfzRegion& region, const juce::String& name, const juce::String& fallback);

/** The integer that `text` spells, checked as `sfzIntOpcode` checks it; the
    sentence names `name`. */
int parseSfzInteger (const juce::String& name, const juce::String& text, int minimum, int maximum);

} // namespace velmor
