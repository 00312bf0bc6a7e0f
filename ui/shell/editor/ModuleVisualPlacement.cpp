/*
 * Turns a visual's slot number into its kind, unit and page, and then into a rectangle. The slot
 * table is the starting point: LFO visuals and the modulation page's envelope visuals take their
 * area from the panel rules, the rest from literals in bounds. Both lookups clamp the slot before
 * they index the table.
 */
#include "ui/shell/editor/ModuleVisualPlacement.h"

#include "ui/shell/editor/ModulationPageLayout.h"

namespace velmor::ui::modulevisuals
{
namespace
{
constexpr int synth = 0, modulation = 1, routing = 2, character = 3, performance = 5, arpSeq = 6;
constexpr int lfoKind = 7, envelopeKind = 9;
} // namespace

const std::array<Slot, numVisuals>& slots()
{
    static const std::array<Slot, numVisuals> table{ {
        { 0, 0, routing },   { 1, 0, routing },   { 2, 0, routing },     { 3, 0, character },
        { 3, 1, character }, { 3, 2, character }, { 3, 3, character },   { 4, 0, character },
        { 5, 0, performance }, { 6, 0, performance }, { 7, 0, modulation }, { 7, 1, modulation },
        { 7, 2, modulation }, { 7, 3, modulation }, { 8, 0, arpSeq },     { 9, 0, synth },
        { 9, 1, modulation }, { 9, 2, modulation }, { 9, 3, modulation }, { 9, 0, modulation },
        { 7, 4, modulation }, { 7, 5, modulation }, { 7, 6, modulation }, { 7, 7, modulation },
    } };
    return table;
}

juce::Rectangle<int> bounds (int slot)
{
    const auto& s = slots()[(size_t) juce::jlimit (0, numVisuals - 1, slot)];
    if (s.kind == lfoKind)
        return modulationpage::lfoPanel (s.index).visualArea;
    // The page test matters because slots 15 and 19 share kind and index. Slot 15 is built on
    // SYNTH, so it falls through to its own rectangle in the switch.
    if (s.kind == envelopeKind && s.builtPage == modulation)
        return modulationpage::envelopePanel (slot == 19 ? 0 : s.index).visualArea;
    switch (slot)
    {
        case 0:
        case 1:
            return {}; // the ROUTING page hides both vector visuals
        case 2:
            return { 530, 765, 1050, 120 };
        case 3:
        case 4:
        case 5:
        case 6:
            // The four visuals stand 380 units apart; slot 5 gives x = 182 + 380 * 2 = 942.
            return { 182 + 380 * (slot - 3), 482, 190, 145 };
        case 7:
            return { 1128, 720, 420, 115 };
        case 8:
            return { 20, 110, 1000, 525 };
        case 9:
            return { 1052, 448, 506, 170 };
        case 14:
            return { 142, 758, 1400, 25 };
        case 15:
            return { 34, 574, 282, 172 };
        default:
            return {};
    }
}

bool isOnLfoPage (int slot, int lfoPage)
{
    const auto& s = slots()[(size_t) juce::jlimit (0, numVisuals - 1, slot)];
    // Four LFOs share a page by integer division: slot 22 has index 6, and 6 / 4 = 1, so it shows
    // on page 1.
    return s.kind == lfoKind && s.index / 4 == juce::jlimit (0, 1, lfoPage);
}
} // namespace velmor::ui::modulevisuals
