/*
 * Maps page numbers, the filter pair, view flags and control indices to fixed rectangles, section
 * lists and header texts. The functions keep no state and touch no component; DirectWorkspaces.cpp
 * calls them during layout and applies the results to the controls. Functions that take a row or
 * cell index clamp it, so an index out of range lands on the nearest valid place. Coordinates are
 * those of the component that holds the controls, and qualityRow and keyboardRow also build on a
 * rectangle passed in.
 */
#include "ui/shell/editor/DirectWorkspaceLayout.h"

namespace velmor::ui::workspaces
{
namespace
{
// pairThreeFourShift equals one rowPitch, because pair 3 + 4 has one more row at the top and what
// lies below moves down by that row. Change the two together.
constexpr int rowPitch = 64, routePitch = 68, routeColumnPitch = 202, pairThreeFourShift = 64;
constexpr int routeTop = 386, routeCaptionHeight = 18, routeBoxGap = 22, routeWidth = 174, boxHeight = 26;
constexpr int latchWidth = 96, latchGap = 10, releaseWidth = 112, releaseGap = 16, keyboardRowY = 684,
              keyboardRowHeight = 28;
constexpr int fmOperatorsView = 2;
} // namespace

std::vector<PageSection> filtersSections()
{
    return { { { 1156, 108, 424, 782 }, "INPUTS / FILTER TOPOLOGY", {}, 0, false } };
}

juce::Rectangle<int> pairButton (int pair) noexcept { return { pair == 0 ? 20 : 240, 66, 210, 29 }; }

juce::Rectangle<int> circuitPanel() noexcept { return { 20, 108, 1120, 782 }; }

CaptionedBox filter34InputRow() noexcept { return { { 1180, 166, 376, 18 }, { 1180, 188, 376, 26 } }; }

CaptionedBox pairRow (int pair, int r) noexcept
{
    // Pair 3 + 4 starts at 230 because filter34InputRow takes the slot at 166. Its last row, r =
    // 2, has its caption at 358 and its box from 380 to 406, clear of the source routes, which
    // then start at 450.
    const int top = (pair == 0 ? 166 : 230) + rowPitch * juce::jlimit (0, 2, r);
    return { { 1180, top, 376, 18 }, { 1180, top + 22, 376, boxHeight } };
}

CaptionedBox sourceRouteRow (int pair, int k) noexcept
{
    // Even k goes left and odd k right. For pair = 1 and k = 3, x = 1180 + 202 = 1382 and y = 386
    // + 64 + 68 = 518, with the box at 540.
    const int c = juce::jlimit (0, 5, k);
    const int x = 1180 + routeColumnPitch * (c % 2);
    const int y = routeTop + (pair == 0 ? 0 : pairThreeFourShift) + routePitch * (c / 2);
    return { { x, y, routeWidth, routeCaptionHeight }, { x, y + routeBoxGap, routeWidth, boxHeight } };
}

Titles sourceSetupTitles (bool layersView) noexcept
{
    return layersView ? Titles{ "SOURCES / SETUP", "Cross-modulation, Sub, Noise and patch voice controls." }
                      : Titles{ "SOURCES / UNISON", "Shared stack and independent settings for oscillators A-D." };
}

juce::Rectangle<int> sourceSetupPanel (bool layersView) noexcept
{
    // The layers view ends at x = 1020 to leave room for the shared voice panel at 1052; the
    // unison view runs on to 1580.
    return layersView ? juce::Rectangle<int>{ 20, 110, 1000, 470 } : juce::Rectangle<int>{ 20, 110, 1560, 448 };
}

std::vector<PageSection> voiceSections()
{
    return { { { 536, 110, 664, 360 }, "PLAY MACROS", {}, 1, false },
             { { 1212, 110, 368, 360 }, "MACRO ROUTES", {}, 1, false },
             { { 20, 488, 1560, 230 }, "AUDITION", {}, 0, false },
             { { 20, 730, 300, 180 }, "EXPRESSION", {}, 2, false },
             { { 332, 730, 1248, 180 }, "MIDI / CONTROLLERS", {}, 1, false } };
}

bool isSharedMode (int page, bool layersView) noexcept { return page == sourceSetupPage && layersView; }

juce::Rectangle<int> voicePanel (bool sharedMode) noexcept { return { sharedMode ? 1052 : 20, 110, 500, 420 }; }

CaptionedBox qualityRow (juce::Rectangle<int> panel) noexcept
{
    // Offsets from the panel's corner make QUALITY follow the panel: x is 270 for a panel at 20
    // and 1302 for one at 1052.
    return { { panel.getX() + 250, panel.getY() + 126, 220, 19 }, { panel.getX() + 250, panel.getY() + 145, 220, 30 } };
}

int keyboardGroupPage (int page) noexcept
{
    return (page >= filtersPage && page <= voicePage) ? page : -1;
}

bool keyboardGroupVisible (int page) noexcept { return page != filtersPage && page != sourceSetupPage; }

juce::Rectangle<int> voiceKeyboard() noexcept { return { 34, 526, 1532, 140 }; }

KeyboardRow keyboardRow (juce::Rectangle<int> keyboard) noexcept
{
    const int kx = keyboard.getX();
    int rest = juce::jmax (0, keyboard.getWidth());
    int x = kx;
    // Cuts each piece to the width still left. With x = 34 and width 1532, latch starts at 34,
    // release at 140 and status at 268 with width 1298, ending at 1566. With width 100, latch gets
    // 96, the gap 4, and the other two get 0.
    const auto take = [&] (int wanted)
    {
        const int w = juce::jmin (rest, wanted);
        rest -= w;
        const juce::Rectangle<int> r{ x, keyboardRowY, w, keyboardRowHeight };
        x += w;
        return r;
    };
    const auto skip = [&] (int wanted)
    {
        const int w = juce::jmin (rest, wanted);
        rest -= w;
        x += w;
    };
    KeyboardRow row;
    row.keyboard = keyboard;
    row.latch = take (latchWidth);
    skip (latchGap);
    row.release = take (releaseWidth);
    skip (releaseGap);
    row.status = take (rest);
    return row;
}

MacroCell voiceMacroCell (int macro) noexcept
{
    const int k = juce::jlimit (0, 7, macro);
    // Four macros to a line: macro 5 gives c = 1 and r = 1, so its caption is at x = 710, y = 314.
    const int c = k % 4, r = k / 4;
    const int x = 550 + 160 * c, dy = 156 * r;
    return { { x, 158 + dy, 148, 20 },
             { 579 + 160 * c, 178 + dy, 90, 80 },
             { x, 264 + dy, 148, 18 },
             { x, 286 + dy, 72, 24 },
             { 626 + 160 * c, 286 + dy, 72, 24 } };
}

bool carriesPerformanceControls (int page) noexcept { return page == voicePage; }

Titles motionTitles() noexcept
{
    return { "VECTOR / MOTION",
             "Base position, motion generators and recorded paths. Edit scene banks on SCENES / SURFACE." };
}

std::vector<PageSection> motionSections()
{
    return { { { 690, 110, 890, 620 }, "MOTION / PATH TOOLS", "BASE + MOTION / SHARED CONTROLS", 0, false } };
}

juce::Rectangle<int> vectorPad() noexcept { return { 20, 110, 650, 515 }; }

CaptionedBox motionRow (int k) noexcept
{
    const int c = juce::jlimit (0, 5, k);
    const int x = 716 + 283 * (c % 3), y = 158 + 72 * (c / 3);
    return { { x, y, 252, 18 }, { x, y + 22, 252, 28 } };
}

juce::Rectangle<int> motionKnobCell (int k) noexcept
{
    const int c = juce::jlimit (0, 8, k);
    return { 708 + 283 * (c % 3), 320 + 100 * (c / 3), 268, 96 };
}

CaptionedBox vectorRow (int k) noexcept
{
    if (k <= 0)
        return { { 42, 654, 174, 18 }, { 42, 676, 174, 28 } };
    // k = 1 gives 242 and k = 2 or more gives 454; the first box is narrower and has its own case
    // above.
    const int x = 242 + 212 * (juce::jmin (k, 2) - 1);
    return { { x, 654, 186, 18 }, { x, 676, 186, 28 } };
}

juce::Rectangle<int> pathToolsLabel() noexcept { return { 708, 633, 830, 20 }; }

CaptionedBox pathSlider (int k) noexcept
{
    const int x = 708 + 425 * juce::jlimit (0, 1, k);
    return { { x, 666, 400, 18 }, { x, 687, 400, 24 } };
}

juce::Rectangle<int> pathTool (int tool) noexcept
{
    const int t = juce::jlimit (0, 8, tool);
    // Each button group has its own start and pitch, so the group's first index is subtracted:
    // tool 4 is at 300 + 125 * 2 = 550.
    if (t < 2)
        return { 34 + 120 * t, 739, 110, 28 };
    if (t < 5)
        return { 300 + 125 * (t - 2), 739, 116, 28 };
    return { 826 + 180 * (t - 5), 739, 166, 28 };
}

Titles characterTitles (int sourceView) noexcept
{
    return sourceView == fmOperatorsView
               ? Titles{ "SOURCES", "Four FM operators, independent SHARED / OWN bank and selected source." }
               : Titles{ "SOURCES", "Independent source A-D, complete engine details, tuning and waveform shaping." };
}
} // namespace velmor::ui::workspaces
