// The FX chain picture's lanes and box texts.

#include "ui/shell/visuals/FxChainRules.h"

#include <gtest/gtest.h>

namespace
{
namespace fc = velmor::ui::fxchain;

// Checks the pure rules behind the FX chain picture: which lane an entry lands in, and how box
// labels, effect names and titles read. The helpers build entries whose first two fields both
// equal their index, then reduce a sorted lane back to positions, so the lane tests compare plain
// integers. No processor or component is involved.
std::vector<fc::ChainEntry> chainOfBranches (const std::vector<int>& branches, int type = 36)
{
    std::vector<fc::ChainEntry> entries;
    for (size_t p = 0; p < branches.size(); ++p)
        entries.push_back ({ (int) p, (int) p, branches[p], type, true });
    return entries;
}

std::vector<int> positions (const std::vector<fc::ChainEntry>& lane)
{
    std::vector<int> result;
    for (const auto& e : lane)
        result.push_back (e.position);
    return result;
}

TEST (FxChainRules, LanesFollowTheBranchOnlyWhenParallel)
{
    // Positions 3 and 4 carry branch 1, so they alone move with the parallel flag; position 1 on
    // branch 2 reaches lane 2 either way.
    const auto entries = chainOfBranches ({ 0, 2, 0, 1, 1 });
    const auto serial = fc::sortIntoLanes (entries, false);
    EXPECT_EQ (positions (serial[0]), (std::vector<int>{ 0, 2, 3, 4 })) << "send / return and linear: branch 1 stays on lane 0";
    EXPECT_TRUE (serial[1].empty());
    EXPECT_EQ (positions (serial[2]), (std::vector<int>{ 1 }));
    const auto parallel = fc::sortIntoLanes (entries, true);
    EXPECT_EQ (positions (parallel[0]), (std::vector<int>{ 0, 2 }));
    EXPECT_EQ (positions (parallel[1]), (std::vector<int>{ 3, 4 }));
    EXPECT_EQ (positions (parallel[2]), (std::vector<int>{ 1 }));
}

TEST (FxChainRules, NumbersFollowTheChainOverAllLanes)
{
    // The label counts from the chain position plus one, not the place in the lane: lane 0 holds
    // positions 0 and 2, which read 01 and 03.
    const auto lanes = fc::sortIntoLanes (chainOfBranches ({ 0, 2, 0 }), false);
    ASSERT_EQ (lanes[0].size(), 2u);
    EXPECT_EQ (fc::boxText (lanes[0][0], 2), "01 / Stereo Spread");
    EXPECT_EQ (fc::boxText (lanes[0][1], 2), "03 / Stereo Spread");
    EXPECT_EQ (fc::boxText (lanes[2][0], 1), "02 / Stereo Spread");
}

TEST (FxChainRules, MoreThanEightEntriesShowNumbersAlone)
{
    // The second argument alone decides here: position 8 reads "09" at a count of 9 and gains its
    // name at 8.
    const fc::ChainEntry entry{ 8, 8, 0, 12, true };
    EXPECT_EQ (fc::boxText (entry, 9), "09");
    EXPECT_EQ (fc::boxText (entry, 8), "09 / Kettrix");
}

TEST (FxChainRules, EffectNames)
{
    EXPECT_EQ (fc::effectName (12), "Kettrix");
    EXPECT_EQ (fc::effectName (13), "Duskel");
    EXPECT_EQ (fc::effectName (36), "Stereo Spread");
    EXPECT_EQ (fc::effectName (47), "Ladder and State Filters");
    EXPECT_EQ (fc::effectName (55), "State Variable Filter");
    EXPECT_EQ (fc::effectName (999), "Empty") << "an unknown type reads as the catalogue's empty name";
    EXPECT_EQ (fc::effectName (-4), "Empty");
}

TEST (FxChainRules, OutOfRangeBranchesStayOnALane)
{
    // Branch 7 ends on lane 2 and branch -3 on lane 0, so neither entry drops out of the picture.
    const auto lanes = fc::sortIntoLanes (chainOfBranches ({ 7, -3 }), true);
    EXPECT_EQ (positions (lanes[2]), (std::vector<int>{ 0 }));
    EXPECT_EQ (positions (lanes[0]), (std::vector<int>{ 1 }));
    EXPECT_EQ (fc::titleText (true), "SIGNAL FLOW / PARALLEL A + B");
    EXPECT_EQ (fc::titleText (false), "SIGNAL FLOW / LINEAR");
}
} // namespace
