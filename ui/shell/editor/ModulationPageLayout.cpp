/*
 * Computes pixel rectangles for the LFO, envelope and matrix views, plus the knob, choice and
 * visual indices that belong to each panel. The panel functions clamp their index, fetch a card
 * from the area tables and derive most positions from its origin and width, whereas matrix rows
 * use absolute coordinates. The section list reads the same tables, so titles and panels share
 * their cards. Results depend on the arguments and constants alone, so calls can come in any
 * order.
 */
#include "ui/shell/editor/ModulationPageLayout.h"

namespace velmor::ui::modulationpage
{
namespace
{
using R = juce::Rectangle<int>;

const std::array<R, 4> lfoAreas{
    { { 20, 110, 770, 350 }, { 810, 110, 770, 350 }, { 20, 480, 770, 350 }, { 810, 480, 770, 350 } }
};
const std::array<R, 4> envelopeAreas{
    { { 20, 110, 770, 386 }, { 810, 110, 770, 386 }, { 20, 510, 770, 386 }, { 810, 510, 770, 386 } }
};
// The first four LFOs kept the knob and choice slots of the first page; the
// second page's LFOs were appended after the envelope controls.
constexpr int firstSecondPageLfo = 4;
// Envelopes 2 to 4 use choices 24 to 26 and the first uses 27, so the second LFO page starts at
// choice 28.
constexpr int envelopeBottomChoiceOfFirst = 27;
constexpr int envelopeModeMenuOffset = 24;
constexpr std::array<int, 4> lfoAccents{ 1, 3, 7, 9 };
constexpr std::array<int, 4> envelopeAccents{ 0, 4, 5, 0 };
constexpr std::array<const char*, 4> envelopeTitles{ "ENV 1 / AMP", "ENV 2", "ENV 3", "ENV 4" };

int clampedLfo (int lfo) noexcept
{
    return juce::jlimit (0, numLfos - 1, lfo);
}

int clampedEnvelope (int envelope) noexcept
{
    return juce::jlimit (0, numEnvelopes - 1, envelope);
}
} // namespace

juce::Rectangle<int> lfoArea (int lfo) noexcept
{
    // The modulo reuses the four cards on the second page: index 5 gets card 1.
    return lfoAreas[(size_t) (clampedLfo (lfo) % 4)];
}

juce::Rectangle<int> envelopeArea (int envelope) noexcept
{
    // With no modulo here, numEnvelopes must not exceed the four entries of the table.
    return envelopeAreas[(size_t) clampedEnvelope (envelope)];
}

LfoPanel lfoPanel (int lfo) noexcept
{
    const int n = clampedLfo (lfo);
    const auto area = lfoArea (n);
    const int x = area.getX(), y = area.getY(), w = area.getWidth();
    LfoPanel p;

    // The extra 4 steps over the envelope choices: index 3 starts at 18, index 4 at 28.
    p.firstChoice = n < firstSecondPageLfo ? 6 * n : 6 * n + 4;
    const int column = (w - 352) / 2;
    for (int k = 0; k < lfoChoicePairsPerPanel; ++k)
    {
        const int c = k / 3, r = k % 3;
        p.choiceLabels[(size_t) k] = { x + 338 + column * c, y + 44 + 60 * r, column - 10, 20 };
        p.choiceMenus[(size_t) k] = { x + 341 + column * c, y + 64 + 60 * r, juce::jmax (0, column - 16), 30 };
    }
    p.headerMenu = { x + w - 146, y + 7, 132, 24 };
    p.headerButton = { x + w - 234, y + 7, 80, 24 };

    // Array order is left-to-right order on screen, since knobCells uses the same k. Index 0 gives
    // 0, 1, 47, 54, 2, 3, 4; index 4 gives 76 to 82, directly after the first envelope's knobs.
    p.knobs =
        n < firstSecondPageLfo
            ? std::array<int, lfoKnobsPerPanel>{ 5 * n, 5 * n + 1, n + 47, n + 54, 5 * n + 2, 5 * n + 3, 5 * n + 4 }
            : std::array<int, lfoKnobsPerPanel>{ 7 * n + 48, 7 * n + 49, 7 * n + 50, 7 * n + 51,
                                                 7 * n + 52, 7 * n + 53, 7 * n + 54 };
    const int cell = (w - 16) / lfoKnobsPerPanel;
    for (int k = 0; k < lfoKnobsPerPanel; ++k)
        p.knobCells[(size_t) k] = { x + 8 + cell * k, y + 236, cell, 104 };

    p.visual = n < firstSecondPageLfo ? 10 + n : 16 + n;
    // These literals equal the card origin plus 14 and 44, so they must change along with
    // lfoAreas.
    p.visualArea = { (n % 4) % 2 == 1 ? 824 : 34, (n % 4) >= 2 ? 524 : 154, 310, 182 };
    return p;
}

EnvelopePanel envelopePanel (int envelope) noexcept
{
    const int e = clampedEnvelope (envelope);
    const auto area = envelopeArea (e);
    const int x = area.getX(), y = area.getY(), w = area.getWidth();
    EnvelopePanel p;

    if (e == 0)
        for (int i = 0; i < envelopeKnobsPerPanel; ++i)
            p.knobs[(size_t) i] = 64 + i;
    else
    {
        // Indices are scattered over several ranges: e = 1 gives 58, then 20 to 27, 51, 28 and 61.
        p.knobs[0] = e + 57;
        for (int i = 0; i < 8; ++i)
            p.knobs[(size_t) (1 + i)] = 9 * e + 11 + i;
        p.knobs[9] = e + 50;
        p.knobs[10] = 9 * e + 19;
        p.knobs[11] = e + 60;
    }
    // Six knobs per row: a 770 px card gives 124 px cells, and knob 6 starts the second row 82 px
    // lower.
    const int cell = (w - 24) / 6;
    for (int i = 0; i < envelopeKnobsPerPanel; ++i)
        p.knobCells[(size_t) i] = { x + 12 + cell * (i % 6), y + 192 + 82 * (i / 6), cell, 76 };

    const int bottom = y + 356;
    p.bottomChoice = e == 0 ? envelopeBottomChoiceOfFirst : e + 23;
    p.bottomLabel = { x + w - 318, bottom, 100, 24 };
    p.bottomMenu = { x + w - 212, bottom, 198, 24 };
    if (e > 0)
    {
        p.secondLabel = { x + 14, bottom, 62, 24 };
        p.secondMenu = { x + 80, bottom, 142, 24 };
        p.sliderLabel = { x + 234, bottom, 42, 24 };
        // At a width of 770 the slider is 166 px and ends 10 px before bottomLabel.
        p.slider = { x + 276, bottom, juce::jmax (62, w - 604), 24 };
    }
    // Envelope 1 gets mode menu 3, and envelopes 2 to 4 get 0 to 2.
    p.modeMenu = p.bottomChoice - envelopeModeMenuOffset;
    p.modeMenuArea = { x + w - 242, y + 7, 142, 22 };
    p.loopButton = { x + w - 82, y + 7, 68, 22 };
    p.progressStrip = { x + 14, y + 179, w - 28, 10 };
    p.visual = e == 0 ? 19 : 15 + e;
    p.visualArea = { x + 14, y + 44, w - 28, 132 };
    return p;
}

int matrixRowPitch (bool details) noexcept
{
    return details ? 72 : 67;
}

MatrixRow matrixRow (int row, bool details) noexcept
{
    // An out-of-range row takes the nearest valid position, whereas matrixRowRoute answers -1 for
    // it.
    const int t = juce::jlimit (0, matrixRowsPerBank - 1, row);
    const int pitch = matrixRowPitch (details);
    const int y1 = (details ? 226 : 214) + pitch * t;
    const int y2 = (details ? 260 : 248) + pitch * t;
    const int toggle = (details ? 229 : 217) + pitch * t;
    MatrixRow r;
    r.number = { 34, y1, 50, 30 };
    r.onToggle = { 98, toggle, 26, 24 };
    r.source = { 136, y1, 260, 30 };
    r.destination = { 404, y1, 310, 30 };
    r.depth = { 722, y1, 350, 30 };
    r.status = { 1080, y1, 434, 30 };
    r.menu = { 1522, y1, 44, 30 };
    r.polarity = { 136, y2, 150, 28 };
    r.via = { 294, y2, 222, 28 };
    r.curveMode = { 524, y2, 110, 28 };
    r.curve = { 642, y2, 414, 28 };
    r.smoothing = { 1064, y2, 450, 28 };
    return r;
}

int matrixRowRoute (int bank, int row, int routeCount) noexcept
{
    if (bank < 0 || row < 0 || row >= matrixRowsPerBank)
        return -1;
    // Widening before the multiplication keeps a large bank from overflowing int. With eight rows
    // per bank, bank 2 row 3 gives 19, or -1 if routeCount is 19 or less.
    const auto index = (long long) bank * matrixRowsPerBank + row;
    return index < routeCount ? (int) index : -1;
}

std::vector<PageSection> sections (int view, int lfoPage)
{
    std::vector<PageSection> list;
    if (view == 0)
    {
        // Page 1 starts at 4, so its titles run from LFO 5 to LFO 8.
        const int first = 4 * juce::jlimit (0, 1, lfoPage);
        for (size_t i = 0; i < lfoAreas.size(); ++i)
            list.push_back ({ lfoAreas[i], "LFO " + juce::String (first + (int) i + 1), {}, lfoAccents[i], true });
    }
    else if (view == 1)
    {
        for (size_t i = 0; i < envelopeAreas.size(); ++i)
            list.push_back ({ envelopeAreas[i], envelopeTitles[i], {}, envelopeAccents[i], true });
    }
    else
        list.push_back (
            { { 20, 110, 1560, 710 }, "MODULATION MATRIX", "SOURCE LEVEL > ROUTE DEPTH > DESTINATION", 1, true });
    return list;
}
} // namespace velmor::ui::modulationpage
