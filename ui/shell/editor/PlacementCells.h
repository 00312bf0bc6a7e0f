#pragma once

#include <juce_graphics/juce_graphics.h>

namespace velmor::ui
{
/** Where a knob and its caption go inside a cell: the caption across the top,
    the knob (at most 90 x 100) centred under it. Cells under 100 units high
    are compact (tighter margins, a 16-unit caption). Pure. */
struct LabelledRects
{
    juce::Rectangle<int> label, control;
};
LabelledRects labelledKnobRects (juce::Rectangle<int> cell) noexcept;
/** A menu or button with its caption: caption on top, the control (at most 28
    high) under a gap of up to 4 units, both inset 8 units left and right. Pure. */
LabelledRects labelledControlRects (juce::Rectangle<int> cell) noexcept;

/** One row of a page's placement table: a control named by its component id
    (or by its caption where it has none) and its rectangle, or the knob or
    control cell it is laid out in. */
struct PagePlacement
{
    enum class Cell
    {
        none,
        knob,
        control
    };
    const char* key;
    juce::Rectangle<int> bounds;
    Cell cell = Cell::none;
};
} // namespace velmor::ui
