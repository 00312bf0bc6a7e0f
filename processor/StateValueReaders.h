#pragma once

#include <juce_core/juce_core.h>

namespace velmor::state
{

/** Readers of the numbers and switches that child blocks of a saved state hold.
    A block that went through XML carries every property as text, a tree built
    in memory carries typed values; both read the same here. Text is taken only
    when all of it is a number (or a switch word), so "12abc" or "abc" never
    turns into 12 or 0 the way a plain var conversion would. Any thread. */

/** The property as a number; `fallback` when it is absent; NaN when it is
    present but holds no number. Text may read as infinite ("1e999", "inf"). */
double readNumber (const juce::var& value, double fallback);

/** The property as an integer, truncated toward zero and limited to the int
    range; `fallback` when it is absent or holds no finite number. */
int readWholeNumber (const juce::var& value, int fallback);

/** The property as a switch: a bool, a number (non-zero is on) or the text
    "1", "0", "true", "false" in any letter case; `fallback` for anything else. */
bool readFlag (const juce::var& value, bool fallback);

} // namespace velmor::state
