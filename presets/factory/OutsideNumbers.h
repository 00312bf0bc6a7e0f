#pragma once

#include <juce_core/juce_core.h>

/* Numbers in outside XML made safe for JUCE's number reader. JUCE gathers the
   digits of an exponent in an int, so "1e4029769897" overflows it (undefined
   behaviour) and can read as some unrelated finite value. Every reader of an
   outside document tames its attributes once, right after parsing; from then
   on each of JUCE's conversions (attributes, value-tree properties) reads the
   value the text means. Any thread; no state. */

namespace velmor
{

/** Most significant digits an exponent keeps: four already reach far past
    the double range, so a longer one only means infinity or zero. */
inline constexpr int kMaximumOutsideExponentDigits = 4;

/** The text with the exponent of the number it starts with (as JUCE reads
    it: white space, a sign, digits with a point, then e or E, a sign and
    digits) shortened to 99999 when it has more than
    kMaximumOutsideExponentDigits significant digits. A mantissa of ordinary
    length then reads as the same infinity or zero; other texts come back
    unchanged. */
juce::String tameOverlongExponent (const juce::String& text);

/** tameOverlongExponent applied to every attribute of the element and its
    descendants; the number of attributes rewritten. */
int tameOverlongExponents (juce::XmlElement& element);

} // namespace velmor
