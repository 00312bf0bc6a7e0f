/*
 * Checks how a stored rack layout is repaired and loaded. Some tests write bad or old values
 * straight into the rack tree, call loadFxRackLayout and read the corrected values back from the
 * same tree; after a render they also look at the snapshot the engine applied. One test calls the
 * order repair directly, and another takes a layout through a full save and restore.
 */
#include "ProcessorTestRig.h"

#include "processor/FxRackLayout.h"

#include <gtest/gtest.h>

namespace
{

std::array<int, 16> allThrees()
{
    std::array<int, 16> positions{};
    positions.fill (3);
    return positions;
}

// With sixteen threes, position 0 keeps the 3 and later positions fall back to their own index.
// Position 3 cannot, as 3 is taken, so it receives the one number nobody else uses, 0.
TEST (FxRackLayout, DuplicatePositionsBecomeAPermutation)
{
    const std::array<int, 16> expected{ 3, 1, 2, 0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };
    EXPECT_EQ (velmor::repairFxRackOrder (allThrees()), expected);

    std::array<int, 16> outOfRange{ -1, 16, 99, 3, 2, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };
    // -1, 16 and 99 fall back to their own indices 0, 1 and 2; the 2 of
    // position 5 is then taken, so it falls back to its own index 4.
    const std::array<int, 16> repaired{ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };
    EXPECT_EQ (velmor::repairFxRackOrder (outOfRange), repaired);

    // No entry here equals its own index, so a repair that sorted or reset the order would be
    // noticed.
    std::array<int, 16> reversed{};
    for (int n = 0; n < 16; ++n)
        reversed[(size_t) n] = 15 - n;
    EXPECT_EQ (velmor::repairFxRackOrder (reversed), reversed) << "a valid order stays as it is";
}

// Only looks the rack up: if the child is absent, the result is an invalid tree, hence the isValid
// check in the test that uses it.
juce::ValueTree rackOf (VelmoraAudioProcessor& processor)
{
    return processor.getParameterTree().state.getChildWithName ("FxRackState");
}

TEST (FxRackLayout, ARackWrittenBeforeRoutingExistedPlaysLinear)
{
    ProcessorTestRig rig;
    auto rack = rig.processor.ensureFxRackState();
    // The missing schema number marks the rack as an old one, so its routing mode 2 and branch 1
    // are dropped to 0 instead of being limited. Loading then writes schema 1.
    rack.removeProperty ("topologySchema", nullptr);
    rack.setProperty ("routingMode", 2, nullptr);
    rack.setProperty ("slot4Branch", 1, nullptr);

    rig.processor.loadFxRackLayout();
    EXPECT_EQ ((int) rack.getProperty ("routingMode"), 0);
    EXPECT_EQ ((int) rack.getProperty ("slot4Branch"), 0);
    EXPECT_EQ ((int) rack.getProperty ("topologySchema"), 1);
    EXPECT_EQ ((int) rack.getProperty ("bankSchema"), 1);
}

TEST (FxRackLayout, StoredTopologyReachesTheEngineSnapshot)
{
    ProcessorTestRig rig;
    auto rack = rackOf (rig.processor);
    ASSERT_TRUE (rack.isValid()) << "the constructor creates the rack state";
    rack.setProperty ("routingMode", 7, nullptr); // limited to 2
    rack.setProperty ("slot2Branch", 1, nullptr);
    rack.setProperty ("slot3Branch", -4, nullptr); // limited to 0
    for (int n = 1; n <= 16; ++n)
        rack.setProperty ("position" + juce::String (n), 3, nullptr);

    rig.processor.loadFxRackLayout();
    EXPECT_EQ ((int) rack.getProperty ("routingMode"), 2) << "written back limited";
    // All sixteen positions held 3; the second falls back to its own index, which is 1 because the
    // key counts from 1 and the value from 0.
    EXPECT_EQ ((int) rack.getProperty ("position2"), 1);

    rig.render();
    const auto& applied = rig.processor.getAppliedSnapshot().fxRack;
    EXPECT_EQ (applied.routingMode, 2);
    EXPECT_EQ (applied.slotBranch[1], 1);
    EXPECT_EQ (applied.slotBranch[2], 0);
    EXPECT_EQ (applied.order[0], 3);
    EXPECT_EQ (applied.order[3], 0);
}

TEST (FxRackLayout, ASavedTopologyComesBackWithTheState)
{
    juce::MemoryBlock saved;
    {
        // The first rig is destroyed at the end of this block, so only the saved bytes can carry
        // the layout into the second one.
        ProcessorTestRig rig;
        auto rack = rig.processor.ensureFxRackState();
        rack.setProperty ("routingMode", 1, nullptr);
        rack.setProperty ("slot2Branch", 1, nullptr);
        rig.processor.getStateInformation (saved);
    }

    ProcessorTestRig restored;
    restored.processor.setStateInformation (saved.getData(), (int) saved.getSize());
    restored.render();
    EXPECT_EQ (restored.processor.getAppliedSnapshot().fxRack.routingMode, 1);
    EXPECT_EQ (restored.processor.getAppliedSnapshot().fxRack.slotBranch[1], 1);
}

} // namespace
