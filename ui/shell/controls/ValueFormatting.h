#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace velmor::ui
{
/** A value with as many decimals as its interval needs (0 to 6; 3 for an interval
    that is not positive), without trailing zeros and never "-0". */
juce::String formatValueForInterval (double value, double interval);

/** The text dials, editors and tooltips show for a value and its unit. Compact
    texts are shortened for small readouts ("1.5 kHz", "2.5 s", "-6 dB"). */
juce::String formatParameterValue (double value, double interval, const juce::String& unit, bool compact);

/** A number typed by the user: white space trimmed, "," read as ".", one leading
    "+" only before a digit or point, then a plain decimal number (sign, digits,
    point, exponent) that must use the whole text and be finite. Units and other
    text give nothing. */
std::optional<double> parseTypedValue (const juce::String& text);
} // namespace velmor::ui
