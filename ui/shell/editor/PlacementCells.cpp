/*
 * Splits a cell into a caption strip and the control below it, with one set of margins and limits
 * for knobs and another for menus or buttons. Widths and heights are clamped at each step, so a
 * cell too small for its contents gives zero sizes and not negative ones.
 */
#include "ui/shell/editor/PlacementCells.h"

namespace velmor::ui
{
namespace
{
constexpr int compactCellHeight = 100;
constexpr int knobCaptionHeight = 18, compactKnobCaptionHeight = 16;
constexpr int largestKnobWidth = 90, largestKnobHeight = 100;
constexpr int controlCaptionHeight = 18, controlGap = 4, largestControlHeight = 28;
} // namespace

LabelledRects labelledKnobRects (juce::Rectangle<int> cell) noexcept
{
    const bool compact = cell.getHeight() < compactCellHeight;
    const int top = cell.getY() + (compact ? 2 : 4);
    const int iw = juce::jmax (0, cell.getWidth() - 8);
    const int ih = juce::jmax (0, cell.getHeight() - (compact ? 4 : 8));
    const int lh = juce::jmin (ih, compact ? compactKnobCaptionHeight : knobCaptionHeight);
    const int kw = juce::jmin (iw, largestKnobWidth);
    // A 92 x 105 cell is not compact: iw is 84, ih 97 and the caption 18, so the knob gets 84 x 79
    // at x + 4, y + 22.
    const int kh = juce::jmin (ih - lh, largestKnobHeight);
    return { { cell.getX() + 4, top, iw, lh }, { cell.getX() + 4 + (iw - kw) / 2, top + lh, kw, kh } };
}

LabelledRects labelledControlRects (juce::Rectangle<int> cell) noexcept
{
    const int iw = juce::jmax (0, cell.getWidth() - 16);
    const int ih = juce::jmax (0, cell.getHeight() - 8);
    const int lh = juce::jmin (ih, controlCaptionHeight);
    const int gap = juce::jmin (ih - lh, controlGap);
    return { { cell.getX() + 8, cell.getY() + 4, iw, lh },
             { cell.getX() + 8, cell.getY() + 4 + lh + gap, iw, juce::jmin (ih - lh - gap, largestControlHeight) } };
}
} // namespace velmor::ui
