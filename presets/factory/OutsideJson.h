#pragma once

#include <juce_core/juce_core.h>

/* JSON from outside the program (manifests, package records, settings and
   preference files) read through JUCE's parser, with one check first: JUCE
   gathers the digits of a number in a 64-bit integer before it looks for a
   fraction or exponent, so a run of digits longer than that integer holds
   overflows (undefined behaviour) and can read as an unrelated small value
   ("size": 18446744073709551617 as 1). Such text is refused instead. Any
   thread; no state. */

namespace velmor
{

/** Most digits in a row that a number may have: every 18-digit value fits a 64-bit integer. */
inline constexpr int kMaximumJsonNumberDigits = 18;

/** Most digits an exponent may have. JUCE gathers an exponent in an int, so a
    long one overflows; four digits already reach far past the double range. */
inline constexpr int kMaximumJsonExponentDigits = 4;

/** juce::JSON::parse (text, result), refusing text with a number of more than
    kMaximumJsonNumberDigits digits in a row or an exponent of more than
    kMaximumJsonExponentDigits digits, or a minus sign not followed by a digit
    (outside strings); on refusal the result is void. */
juce::Result parseOutsideJson (const juce::String& text, juce::var& result);

/** The parsed value, or void when the text is refused or is not JSON. */
juce::var parseOutsideJson (const juce::String& text);

/** The same for bytes as read, which must be strict UTF-8 (see OutsideText.h). */
juce::Result parseOutsideJson (const juce::MemoryBlock& bytes, juce::var& result);
juce::var parseOutsideJson (const juce::MemoryBlock& bytes);

} // namespace velmor
