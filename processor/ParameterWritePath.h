#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velmor
{

/** The write path of the processor's edit operations. Both write inside a
    host gesture and only when the value really changes; both return whether
    they wrote. Message thread. */

/** Compares normalised values: below 1e-6 counts as unchanged, except for
    integer-coded float parameters (interval 1, span above 1e6), whose single
    steps are smaller than that and so compare exactly. */
bool writeParameterIfChanged (juce::RangedAudioParameter& parameter, float plainValue);

/** Compares plain values: a difference of 0.001 or less counts as unchanged. */
bool writeParameterPlainIfChanged (juce::RangedAudioParameter& parameter, float plainValue);

} // namespace velmor
