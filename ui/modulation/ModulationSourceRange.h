#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** How far a modulation source's output can reach, as the panels show it: an
    envelope's level plus velocity, an LFO's level and polarity, an MSEG's points.
    Pure reads of the parameter tree (through the effective frame seen from a
    component, when one is given). Message thread. */
namespace velmor::ui
{
struct ModulationSourceRange
{
    /** False for a source that is no envelope, LFO or MSEG. */
    bool valid = false;
    /** Fractions of full scale, -1..1, minimum <= maximum. */
    float minimum = 0.0f, maximum = 0.0f;
    /** One sentence on what sets the range (empty when not valid). */
    juce::String note;
};

/** Where parameter values are read: the raw tree, or with a component the
    effective frame seen from it. */
struct SourceParameterReader
{
    juce::AudioProcessorValueTreeState& state;
    const juce::Component* component = nullptr;
};

/** The parameter's raw value (0 when the layout lacks it), through the frame when
    the reader has a component; a value that is not finite reads as 0. */
float parameterRawValue (const SourceParameterReader& reader, const juce::String& id);

/** The output range of source id 0..56 (ENV 1..8, LFO 1..8, MSEG 1..4; others invalid). */
ModulationSourceRange
modulationSourceOutputRange (juce::AudioProcessorValueTreeState& state, int sourceId, const juce::Component* component);

/** "50..100%", or one number ("-100%") when both ends meet. */
juce::String formatSourceRangePercent (const ModulationSourceRange& range);
} // namespace velmor::ui
