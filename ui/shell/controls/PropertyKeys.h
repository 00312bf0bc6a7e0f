#pragma once

#include <juce_core/juce_core.h>

namespace velmor::ui
{
/** Component properties that bound controls carry and the look and feel reads
    when it draws them. A missing key reads as its default. */
namespace property
{
/** int: which accent colour the control is drawn in (0 the main accent, 1..9 the others). */
inline const juce::Identifier accentRole{ "accentRole" };
/** bool, on a slider with a text box: its text box is drawn as a value readout. */
inline const juce::Identifier valueReadout{ "velmorValueReadout" };
/** double, on a slider: the value to show instead of its own (the effective value). */
inline const juce::Identifier effectiveValue{ "velmorEffectiveValue" };
/** String, on a combo box: the text of the effectively selected item. */
inline const juce::Identifier effectiveChoiceText{ "velmorEffectiveChoiceText" };
} // namespace property
} // namespace velmor::ui
