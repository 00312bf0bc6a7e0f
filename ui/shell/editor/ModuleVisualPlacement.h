#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

/** Where the editor's 24 module visuals live: each slot's kind, unit index and
    built page, and its rectangle on that page. Pure; page coordinates in design units. */
namespace velmor::ui::modulevisuals
{
static constexpr int numVisuals = 24;

struct Slot
{
    int kind = 0;
    int index = 0;
    int builtPage = 0; ///< index into the editor's built pages: 0 SYNTH, 1 MODULATION, 2 ROUTING, 3 CHARACTER, 5 PERFORMANCE, 6 ARP / SEQ
};

const std::array<Slot, numVisuals>& slots();

/** The slot's rectangle on its page (the LFO and envelope visuals by their panels). */
juce::Rectangle<int> bounds (int slot);

/** Whether an LFO visual (slots 10..13, 20..23) belongs to the shown LFO page (0 LFO 1-4, 1 LFO 5-8). */
bool isOnLfoPage (int slot, int lfoPage);
} // namespace velmor::ui::modulevisuals
