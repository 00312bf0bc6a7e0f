#pragma once

#include "ui/shell/drawing/VelmoraPageBackground.h"
#include "ui/shell/editor/PlacementCells.h"

#include <vector>

/** The ARP / SEQ page's layout as pure rules: its sections, the fixed
    rectangles of the arpeggiator, chord and pattern rows, and the 32-step grid
    whose steps 16..31 lie over steps 0..15 (the step page menu decides which
    half is shown). The editor applies them to the sequencer builder's controls. */
namespace velmor::ui::arpseqpage
{
static constexpr int numSteps = 32;
static constexpr int stepsPerPage = 16;
static constexpr int numLanes = 6;
static constexpr int numGroupBands = 4;

std::vector<PageSection> sections();

/** Group band g (0..3) behind four step columns, and its background alpha on the base colour. */
juce::Rectangle<int> groupBand (int band) noexcept;
float groupBandAlpha (int band) noexcept;
/** Step s (0..31, clamped): its select button and its value control in lane v (0..5). */
juce::Rectangle<int> stepSelect (int step) noexcept;
juce::Rectangle<int> laneValue (int lane, int step) noexcept;
juce::Rectangle<int> laneLabel (int lane) noexcept;
/** "seq.step." + (step + 1) + ".select": ids count steps from 1. */
juce::String stepSelectId (int step);
/** "PITCH / st", "VEL / %", "GATE / %", "PROB / %", "RATCHET", "MOD / %". */
const char* laneCaption (int lane) noexcept;

using Placement = PagePlacement;
const std::vector<Placement>& placements();
} // namespace velmor::ui::arpseqpage
