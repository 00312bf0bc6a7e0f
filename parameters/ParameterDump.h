#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velmor
{

/** One line describing a parameter: id, name, kind, range, default and choices,
    separated by tabs. Floats are written with 9 significant digits, so a line
    changes whenever any value of the parameter changes. */
juce::String layoutDumpLine (const juce::RangedAudioParameter& parameter);

/** The lines of parameters [begin, end) of a list, each prefixed by its
    position relative to begin. */
juce::String layoutDump (const juce::Array<juce::AudioProcessorParameter*>& parameters, int begin, int end);

} // namespace velmor
