#pragma once

#include <juce_core/juce_core.h>

namespace velmor
{

/** The number-text rule of saved values that older states and preset files
    carry as text: the trimmed text is read as a number; empty text, text that
    mentions "nan" or "inf" (any letter case) or a value that is not finite gives
    `fallback`. Otherwise the value is taken in single precision and limited to
    0..maximum. Any thread. */
float parseClampedNumber (const juce::String& text, float fallback, float maximum);

} // namespace velmor
