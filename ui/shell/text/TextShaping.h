#pragma once

#include <juce_core/juce_core.h>

namespace velmor::ui
{

/** Turns a text in reading order into the characters to draw, left to right,
    one line at a time. JUCE's drawing on Linux neither reorders nor joins text
    and draws one glyph per character, so this step does the least that makes the
    editor's scripts legible:
    - Arabic letters take their contextual presentation forms (U+FE70 to U+FEFC),
      lam followed by alef becomes one lam-alef ligature;
    - right-to-left runs are put in visual order with the bidirectional
      algorithm's implicit rules (no embeddings), numbers and Latin text keeping
      their own order, brackets mirrored inside right-to-left runs;
    - the Devanagari short-i sign moves before the consonant cluster it follows.
    Devanagari conjuncts and the stacking of Thai and Devanagari marks are not
    formed. Text without Arabic, Hebrew or Devanagari comes back as it is. Any thread. */
juce::String shapeForDisplay (const juce::String& logicalText);

/** True when the text holds an Arabic or Hebrew letter. */
bool containsRightToLeftLetters (const juce::String& text);

/** The three steps of shapeForDisplay on their own, for one line. */
juce::String joinArabicLetters (const juce::String& line);
juce::String reorderLineForDisplay (const juce::String& line);
juce::String placeDevanagariShortI (const juce::String& line);

} // namespace velmor::ui
