#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

/** What the FX chain picture shows, as pure rules: which lane each occupied
    rack position goes to, the text of each effect box and the effect names. */
namespace velmor::ui::fxchain
{
/** One occupied rack position in chain order. */
struct ChainEntry
{
    int position = 0; ///< 0-based chain position over all lanes
    int slot = 0;
    int branch = 0; ///< 0 A, 1 B, 2 POST
    int type = 0;
    bool enabled = true;
};

static constexpr int numLanes = 3; ///< input A (or the only input), input B, POST
static constexpr int postLane = 2;
/** Lanes holding more entries than this show the chain numbers alone. */
static constexpr int maximumNamedEntries = 8;

using Lanes = std::array<std::vector<ChainEntry>, numLanes>;

/** Sorts the entries into lanes: by branch when parallel, else POST for branch 2
    and lane 0 for any other branch (lane 1 stays empty). Order is kept. */
Lanes sortIntoLanes (const std::vector<ChainEntry>& entries, bool parallel);

/** The name an effect box shows for an FX type. */
juce::String effectName (int type);

/** "NN / name" with the chain number two-digit; the number alone in a lane of more than 8. */
juce::String boxText (const ChainEntry& entry, int entriesInLane);

juce::String titleText (bool parallel);
} // namespace velmor::ui::fxchain
