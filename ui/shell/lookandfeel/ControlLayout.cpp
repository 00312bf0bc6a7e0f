/*
 * Turns the sizes of buttons, toggles, combo boxes, labels, popup items, tooltips and tabs into
 * the rectangles, widths and line counts used to draw them. The functions hold no state, and sizes
 * too small for their insets give empty text areas rather than negative ones. Some results must
 * agree with each other: the toggle box and its caption share a column, the combo text ends before
 * the arrow zone, and the popup font and text column start from the same reduced item height.
 */
#include "ui/shell/lookandfeel/ControlLayout.h"

#include <cmath>

namespace velmor::ui::layout
{
namespace
{
constexpr int buttonTextInset = 5;
constexpr int rowTextStart = 21;           // past the halo of the status dots
constexpr int fxRowStateLabelMaximum = 31; // wide enough for "OFF" and its translations at 9 points

constexpr float toggleBoxSide = 16.0f;
constexpr int toggleColumnMaximum = 24;
constexpr int toggleTextGap = 2;

constexpr float arrowZoneProportion = 0.92f;
constexpr float arrowZoneMinimum = 22.0f, arrowZoneMaximum = 32.0f;
constexpr int comboTextInset = 6, wideComboTextInset = 10;
constexpr int comboTextGap = 4; // between the text and the arrow zone's separator

constexpr float lineSpacing = 1.15f; // a label line is this many font heights tall

// Popup items as JUCE lays them out: one pixel of highlight margin, five of
// text margin, a tick column one font height wide (an icon takes half as much again).
constexpr int popupMargin = 6;
constexpr float popupFontToItemHeight = 1.3f;
constexpr float popupIconColumnFactor = 1.5f;
constexpr int popupArrowGap = 3, popupShortcutGap = 15;
} // namespace

juce::Rectangle<int> buttonTextArea (juce::Rectangle<int> bounds, bool rowButton)
{
    const auto start = rowButton ? rowTextStart : buttonTextInset;
    // A row button 100 wide keeps 100 - 21 - 5 = 74 for its text.
    const auto width = juce::jmax (0, bounds.getWidth() - start - buttonTextInset);
    return { bounds.getX() + start, bounds.getY(), width, bounds.getHeight() };
}

int fxRowStateLabelWidth (int textAreaWidth)
{
    return juce::jlimit (0, fxRowStateLabelMaximum, textAreaWidth);
}

juce::Rectangle<float> buttonBody (juce::Rectangle<int> bounds)
{
    const auto b = bounds.toFloat();
    return { b.getX() + 0.5f,
             b.getY() + 0.5f,
             juce::jmax (0.0f, b.getWidth() - 1.0f),
             juce::jmax (0.0f, b.getHeight() - 1.0f) };
}

juce::Rectangle<float> toggleBox (juce::Rectangle<int> bounds)
{
    // The box keeps its size even when the column is narrower than 16. In bounds 100 wide the
    // column is 24, so the box starts 0.5 + (24 - 16) / 2 = 4.5 from the left.
    const auto column = (float) juce::jmin (toggleColumnMaximum, bounds.getWidth() - 1);
    return { (float) bounds.getX() + 0.5f + (column - toggleBoxSide) / 2.0f,
             (float) bounds.getY() + 0.5f + ((float) bounds.getHeight() - 1.0f - toggleBoxSide) / 2.0f,
             toggleBoxSide,
             toggleBoxSide };
}

juce::Rectangle<int> toggleTextArea (juce::Rectangle<int> bounds)
{
    // Must match the column in toggleBox, or the caption would drift towards or away from the box.
    // At a width of 100 the caption starts at 26.5 and is 100 - 1 - 24 - 4 = 71 wide, before
    // rounding.
    const auto column = juce::jmin (toggleColumnMaximum, bounds.getWidth() - 1);
    const juce::Rectangle<float> area ((float) bounds.getX() + 0.5f + (float) (column + toggleTextGap),
                                       (float) bounds.getY() + 0.5f,
                                       (float) juce::jmax (0, bounds.getWidth() - 1 - column - 2 * toggleTextGap),
                                       (float) juce::jmax (0, bounds.getHeight() - 1));
    return area.toNearestInt();
}

float comboArrowZoneWidth (int boxHeight)
{
    // The limits take over at heights of 23 and less (22) and of 35 and more (32); a box 28 high
    // gets 25.76.
    return juce::jlimit (arrowZoneMinimum, arrowZoneMaximum, (float) boxHeight * arrowZoneProportion);
}

juce::Rectangle<int> comboTextBounds (int boxWidth, int boxHeight, bool wideInset)
{
    // Rounded to whole pixels because the text bounds are integers. A box of 120 x 28 has a zone
    // of 26, leaving 120 - 6 - 26 - 4 = 84 for the text with the normal inset. The result is
    // relative to the box's own top left corner.
    const auto zone = juce::roundToInt (comboArrowZoneWidth (boxHeight));
    const auto inset = wideInset ? wideComboTextInset : comboTextInset;
    return { inset, 1, juce::jmax (0, boxWidth - inset - zone - comboTextGap), boxHeight < 3 ? 0 : boxHeight - 2 };
}

int labelLineCount (int areaHeight, float fontHeight)
{
    // Written as a negated test so that NaN is caught along with zero and negative heights before
    // the division.
    if (!(fontHeight > 0.0f))
        return 1;
    // Only whole lines count: an area 40 high with a 12 point font gives 40 / 13.8 = 2.9, so 2
    // lines.
    return juce::jmax (1, (int) std::floor ((float) areaHeight / (fontHeight * lineSpacing)));
}

float popupItemFontHeight (juce::Rectangle<int> itemArea, float menuFontHeight)
{
    // One pixel is left free above and below, as in popupItemTextColumn. An item 20 high allows 18
    // / 1.3 = 13.8, so a menu font of 15 is reduced to that.
    const auto h = itemArea.getHeight() < 3 ? 0 : itemArea.getHeight() - 2;
    return juce::jmin (menuFontHeight, (float) h / popupFontToItemHeight);
}

juce::Rectangle<int>
popupItemTextColumn (juce::Rectangle<int> itemArea, bool hasIcon, int subMenuArrowWidth, int shortcutTextWidth)
{
    const auto h = itemArea.getHeight() < 3 ? 0 : itemArea.getHeight() - 2;
    const auto inner = itemArea.getWidth() < 2 * popupMargin + 1 ? 0 : itemArea.getWidth() - 2 * popupMargin;
    const auto tickColumn = (float) h / popupFontToItemHeight;
    // Limiting the column to inner keeps the width below from going negative. An item of 200 x 24
    // has h = 22 and inner = 188, so the column is 17 wide, or 25 with an icon.
    const auto icon = juce::jmin (inner, juce::roundToInt (hasIcon ? popupIconColumnFactor * tickColumn : tickColumn));
    auto width = inner - icon;
    const auto trailing =
        subMenuArrowWidth + (shortcutTextWidth > 0 ? shortcutTextWidth + popupShortcutGap : popupArrowGap);
    // Takes off at most what is left, so a long shortcut ends in width 0. In the 200 x 24 item
    // without icon or arrow, 171 - 3 leaves 168, and a shortcut 40 wide leaves 171 - 55 = 116.
    width -= juce::jmin (width, trailing);
    return { itemArea.getX() + popupMargin + icon, itemArea.getY() + 1, width, h };
}

juce::Rectangle<int>
tooltipBounds (juce::Point<int> textSize, juce::Point<int> screenPosition, juce::Rectangle<int> parentArea)
{
    // Padding around the text and offsets from the pointer, as JUCE places its own tooltips.
    constexpr int padX = 14, padY = 6, leftGap = 12, rightGap = 24, verticalGap = 6;
    const auto w = textSize.x + padX, h = textSize.y + padY;
    // A pointer exactly on the centre counts as left of it. In an area 1000 wide from 0, a text
    // 100 wide with the pointer at 900 gives w = 114 and x = 900 - 114 - 12 = 774.
    const auto x =
        screenPosition.x > parentArea.getCentreX() ? screenPosition.x - w - leftGap : screenPosition.x + rightGap;
    const auto y = screenPosition.y > parentArea.getCentreY() ? screenPosition.y - h - verticalGap
                                                              : screenPosition.y + verticalGap;
    // Moves the tooltip inside the area, and shrinks it when it is larger than the area.
    return juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
}

juce::Rectangle<int> tabTextArea (juce::Rectangle<int> bounds)
{
    constexpr int insetX = 6, insetY = 2;
    const auto w = bounds.getWidth() < 2 * insetX + 1 ? 0 : bounds.getWidth() - 2 * insetX;
    const auto h = bounds.getHeight() < 2 * insetY + 1 ? 0 : bounds.getHeight() - 2 * insetY;
    return { bounds.getX() + insetX, bounds.getY() + insetY, w, h };
}

} // namespace velmor::ui::layout
