#pragma once

#include "ui/shell/drawing/VelmoraPageBackground.h"

#include <array>
#include <vector>

/** The direct workspaces' layout (FILTERS, SOURCE SETUP, VOICE / KEYBOARD),
    the vector-motion layout of the ROUTING page and the CHARACTER header, as
    pure rules of the page, the filter pair and the source views. The editor's
    last layout step applies them and carries the shared controls between the
    workspaces and their home pages. */
namespace velmor::ui::workspaces
{
static constexpr int filtersPage = 11, sourceSetupPage = 12, voicePage = 13;

/** A caption over its menu. */
struct CaptionedBox
{
    juce::Rectangle<int> caption, box;
};

// FILTERS
std::vector<PageSection> filtersSections();
juce::Rectangle<int> pairButton (int pair) noexcept;
juce::Rectangle<int> circuitPanel() noexcept;
/** The "filter34Input" row of pair 3 + 4. */
CaptionedBox filter34InputRow() noexcept;
/** FILTER ROUTING, SPLIT OVERRIDE, SERIAL INPUTS (r = 0..2) of the selected pair:
    pair 1 + 2 uses the ROUTING page's rows, pair 3 + 4 its own, one row lower. */
CaptionedBox pairRow (int pair, int r) noexcept;
/** The source route k = 0..5 (OSC A .. D, SUB, NOISE): two columns, moved
    down 64 units while pair 3 + 4 is shown. */
CaptionedBox sourceRouteRow (int pair, int k) noexcept;

// SOURCE SETUP
struct Titles
{
    const char* title;
    const char* subtitle;
};
Titles sourceSetupTitles (bool layersView) noexcept;
juce::Rectangle<int> sourceSetupPanel (bool layersView) noexcept;

// VOICE / KEYBOARD
std::vector<PageSection> voiceSections();
/** Page 12 in the layers view shares the voice panel and QUALITY with SOURCE SETUP. */
bool isSharedMode (int page, bool layersView) noexcept;
juce::Rectangle<int> voicePanel (bool sharedMode) noexcept;
CaptionedBox qualityRow (juce::Rectangle<int> panel) noexcept;

/** Where the keyboard group lives: the workspace page (11..13), else -1 for the SYNTH page. */
int keyboardGroupPage (int page) noexcept;
bool keyboardGroupVisible (int page) noexcept;
struct KeyboardRow
{
    juce::Rectangle<int> keyboard, latch, release, status;
};
/** The keyboard group on page 13: LATCH, RELEASE and the status share the row
    under the keyboard from its left edge, each getting what is left of the
    keyboard's width (never a negative width). */
KeyboardRow keyboardRow (juce::Rectangle<int> keyboard) noexcept;
juce::Rectangle<int> voiceKeyboard() noexcept;

/** Macro k (0..7) carried to page 13. */
struct MacroCell
{
    juce::Rectangle<int> caption, knob, status, learn, clear;
};
MacroCell voiceMacroCell (int macro) noexcept;
/** Whether the PERFORMANCE page's macro and MIDI controls live in the VOICE workspace. */
bool carriesPerformanceControls (int page) noexcept;

// ROUTING as the vector-motion workspace
Titles motionTitles() noexcept;
std::vector<PageSection> motionSections();
juce::Rectangle<int> vectorPad() noexcept;
/** MOTION, SHAPE, RATE MODE, SYNC RATE, RETRIGGER, DIRECTION (k = 0..5). */
CaptionedBox motionRow (int k) noexcept;
/** VECTOR X, VECTOR Y, VECTOR MORPH, MOTION RATE, MOTION AMOUNT, MOTION PHASE,
    DEPTH X, DEPTH Y, RETURN (k = 0..8): knob cells. */
juce::Rectangle<int> motionKnobCell (int k) noexcept;
/** EDGES (k 0), INTERPOLATION (1) and STEPS PER CYCLE (2). */
CaptionedBox vectorRow (int k) noexcept;
juce::Rectangle<int> pathToolsLabel() noexcept;
/** SMOOTH (0) and ROTATE (1): caption and slider. */
CaptionedBox pathSlider (int k) noexcept;
/** The nine path tool buttons: FLIP X, FLIP Y; LOOP, PING PONG, ONE SHOT; COPY .. LOAD. */
juce::Rectangle<int> pathTool (int tool) noexcept;

// CHARACTER
Titles characterTitles (int sourceView) noexcept;
} // namespace velmor::ui::workspaces
