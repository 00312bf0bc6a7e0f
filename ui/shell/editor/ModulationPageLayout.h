#pragma once

#include "ui/shell/drawing/VelmoraPageBackground.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

/** The MODULATION page's layout rules as functions of their inputs, for the LFO,
    envelope and matrix controls the page's panels own: which control of the
    page's arrays goes where. Pure; page coordinates in design units. */
namespace velmor::ui::modulationpage
{
static constexpr int numLfos = 8;
static constexpr int numEnvelopes = 4;
static constexpr int lfoKnobsPerPanel = 7;
static constexpr int lfoChoicePairsPerPanel = 6;
static constexpr int envelopeKnobsPerPanel = 12;
static constexpr int matrixRowsPerBank = 8;

/** The panel rectangle of LFO n (its slot n mod 4, whichever LFO page shows). */
juce::Rectangle<int> lfoArea (int lfo) noexcept;
/** The panel rectangle of envelope e. */
juce::Rectangle<int> envelopeArea (int envelope) noexcept;

struct LfoPanel
{
    /** Index of the first of the LFO's six label + menu pairs in the page's choice arrays. */
    int firstChoice = 0;
    std::array<juce::Rectangle<int>, lfoChoicePairsPerPanel> choiceLabels, choiceMenus;
    juce::Rectangle<int> headerMenu, headerButton;
    /** The seven knobs: their indices in the page's knob array and their knob cells. */
    std::array<int, lfoKnobsPerPanel> knobs{};
    std::array<juce::Rectangle<int>, lfoKnobsPerPanel> knobCells;
    int visual = 0;
    juce::Rectangle<int> visualArea;
};
LfoPanel lfoPanel (int lfo) noexcept;

struct EnvelopePanel
{
    std::array<int, envelopeKnobsPerPanel> knobs{};
    std::array<juce::Rectangle<int>, envelopeKnobsPerPanel> knobCells;
    /** The bottom row's choice (its index in the page's choice arrays), label and menu. */
    int bottomChoice = 0;
    juce::Rectangle<int> bottomLabel, bottomMenu;
    /** Envelopes 2 to 4 only (empty for the first): the second row's label, menu, label and slider. */
    juce::Rectangle<int> secondLabel, secondMenu, sliderLabel, slider;
    /** The mode menu (its index among the page's mode menus) and the LOOP button. */
    int modeMenu = 0;
    juce::Rectangle<int> modeMenuArea, loopButton;
    juce::Rectangle<int> progressStrip;
    int visual = 0;
    juce::Rectangle<int> visualArea;
};
EnvelopePanel envelopePanel (int envelope) noexcept;

struct MatrixRow
{
    juce::Rectangle<int> number, onToggle, source, destination, depth, status, menu;
    juce::Rectangle<int> polarity, via, curveMode, curve, smoothing;
};
/** Row t (0..7) of the matrix view; DETAILS moves the rows down and widens their pitch. */
MatrixRow matrixRow (int row, bool details) noexcept;
/** The distance of two matrix rows: 67 units, or 72 with DETAILS. */
int matrixRowPitch (bool details) noexcept;
/** The route a row shows: list position bank x 8 + row when the route list holds it, else -1. */
int matrixRowRoute (int bank, int row, int routeCount) noexcept;

/** The section cards of a view (0 LFO, 1 ENV, 2 MOD MATRIX), the LFO view titled for its page. */
std::vector<PageSection> sections (int view, int lfoPage);
} // namespace velmor::ui::modulationpage
