#pragma once

#include <juce_core/juce_core.h>

/** Which parameters each kind of module visual shows: the ids its refresh
    fingerprint covers. Pure; built once per visual. */
namespace velmor::ui::visuals
{
/** The ids of a visual of this kind for this unit (oscillator, LFO or
    envelope index); no ids for a kind outside 0..10. */
juce::StringArray watchedParameterIds (int kind, int index);

/** Position k (0..6) of an LFO visual's ids: wave, phase, wave extension,
    polarity, amount, skew, one-shot, in the form LFO index takes. */
juce::String lfoWatchedId (int index, int position);
} // namespace velmor::ui::visuals
