#pragma once

#include <juce_graphics/juce_graphics.h>

namespace velmor::ui::layout
{
/** Where the look and feel puts the parts of the controls it draws. Pure
    functions of sizes, so that drawing and the tests agree; any thread. */

/** The text column of a text button: inset 5 on each side, or for a row button
    (effects rack, sound source) from 21 on the left, past the status dots, to 5
    before the right edge. Never narrower than 0. */
juce::Rectangle<int> buttonTextArea (juce::Rectangle<int> bounds, bool rowButton);

/** The width an effects-rack row gives its ON / OFF label at the right end of its text column. */
int fxRowStateLabelWidth (int textAreaWidth);

/** The body of a text button, half a pixel inside its bounds so one-pixel lines fall on pixels. */
juce::Rectangle<float> buttonBody (juce::Rectangle<int> bounds);

/** The tick box of a toggle button, 16 x 16, centred in a left column of up to 24. */
juce::Rectangle<float> toggleBox (juce::Rectangle<int> bounds);

/** The caption of a toggle button, right of its tick column. */
juce::Rectangle<int> toggleTextArea (juce::Rectangle<int> bounds);

/** The width of a combo box's arrow zone: 0.92 of its height, between 22 and 32. */
float comboArrowZoneWidth (int boxHeight);

/** The bounds of a combo box's text, left of the arrow zone; the page selector
    of the navigation has a wider left inset. */
juce::Rectangle<int> comboTextBounds (int boxWidth, int boxHeight, bool wideInset);

/** How many lines of a font fit a label's text area (at least one). */
int labelLineCount (int areaHeight, float fontHeight);

/** The text column of a popup menu item: right of the tick or icon column, left
    of the sub-menu arrow or the shortcut. */
juce::Rectangle<int>
popupItemTextColumn (juce::Rectangle<int> itemArea, bool hasIcon, int subMenuArrowWidth, int shortcutTextWidth);

/** The height of a popup item's font: the menu font's height, at most what the item's height allows. */
float popupItemFontHeight (juce::Rectangle<int> itemArea, float menuFontHeight);

/** Where a themed tooltip of a laid-out text size goes: 14 x 6 of padding; left of
    the pointer when it is right of the parent area's centre, else right of it;
    above it when it is below the centre, else below; kept inside the area. */
juce::Rectangle<int>
tooltipBounds (juce::Point<int> textSize, juce::Point<int> screenPosition, juce::Rectangle<int> parentArea);

/** The text area of a tab button: inset 6 across and 2 down, 0 wide under 13, 0 high under 5. */
juce::Rectangle<int> tabTextArea (juce::Rectangle<int> bounds);

} // namespace velmor::ui::layout
