/*
 * Checks how the sixteen-slot effect rack is read, created and repaired through the processor. A
 * slot's TypeCode parameter holds its type plus one, and codes outside the usable range count as
 * an empty slot. The order, branches and routing mode live in the "FxRackState" child of the
 * parameter tree. Tests build a fresh EditRig, change parameters or saved XML, and then ask the
 * processor's readers, so that stored state and answers can be compared. Slot and position
 * arguments count from 0, while property names and parameter ids count from 1.
 */
#include "FxEditTestSupport.h"

#include "processor/FxSlotIds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

using namespace fxedit;

struct CodeCase
{
    float code;
    int type;
};

class TypeCodeRule : public testing::TestWithParam<CodeCase>
{
};

// A code is rounded first and then lowered by one, and just the results 11 to 56 stand as types.
// So 12.5 rounds to 13 and gives 12, 57.4 rounds to 57 and gives 56, while 58 would give 57 and
// becomes 0.
TEST_P (TypeCodeRule, ReadsTheEffectiveType)
{
    EXPECT_EQ (velmor::fxTypeFromCode (GetParam().code), GetParam().type) << "code " << GetParam().code;
}

INSTANTIATE_TEST_SUITE_P (FxRackTopology,
                          TypeCodeRule,
                          testing::Values (CodeCase{ 0.0f, 0 },
                                           CodeCase{ 1.0f, 0 },
                                           CodeCase{ 1.5f, 0 },  // rounds to 2, the legacy Distortion
                                           CodeCase{ 6.0f, 0 },  // the legacy Delay
                                           CodeCase{ 11.0f, 0 }, // the last legacy type
                                           CodeCase{ 12.0f, 11 },
                                           CodeCase{ 12.5f, 12 }, // halves away from zero
                                           CodeCase{ 11.5f, 11 },
                                           CodeCase{ 33.0f, 32 },
                                           CodeCase{ 57.0f, 56 },
                                           CodeCase{ 57.4f, 56 },
                                           CodeCase{ 58.0f, 0 },
                                           CodeCase{ 300.0f, 0 }, // limited to 255
                                           CodeCase{ -3.0f, 0 },
                                           CodeCase{ std::numeric_limits<float>::quiet_NaN(), 0 },
                                           CodeCase{ std::numeric_limits<float>::infinity(), 0 },
                                           CodeCase{ -std::numeric_limits<float>::infinity(), 0 }));

TEST (FxRackTopology, ANewStateHoldsSixteenEmptySlots)
{
    EditRig r;
    EXPECT_EQ (r.processor.countActiveFxSlots(), 0);
    EXPECT_EQ (r.processor.getActiveFxSlotAt (0), -1);
    for (int slot = 0; slot < 16; ++slot)
        EXPECT_EQ (r.processor.getFxSlotType (slot), 0);
}

// The walk goes by rack place, not by slot index: place 0 holds slot 5, places 1 and 2 hold the
// empty slots 0 and 1, and place 3 holds slot 2. The occupied slots are thus 5, then 2, and the
// answer is -1 once none is left.
TEST (FxRackTopology, TheOccupiedSlotWalkFollowsTheRackOrder)
{
    EditRig r;
    placeOrder (r.processor, { 5, 0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 });
    setType (r.processor, 5, 14);
    setType (r.processor, 2, 20);
    set (r.processor, 1, "TypeCode", 6.0f); // a legacy code counts as empty

    EXPECT_EQ (r.processor.countActiveFxSlots(), 2);
    EXPECT_EQ (r.processor.getActiveFxSlotAt (0), 5);
    EXPECT_EQ (r.processor.getActiveFxSlotAt (1), 2);
    EXPECT_EQ (r.processor.getActiveFxSlotAt (2), -1);
    EXPECT_EQ (r.processor.getActiveFxSlotAt (-3), 5) << "n below 0 acts as 0";
    EXPECT_EQ (r.processor.getActiveFxSlotAt (40), -1) << "n above 15 acts as 15";
    EXPECT_EQ (r.processor.getFxSlotAtPosition (0), 5);
    EXPECT_EQ (r.processor.getFxSlotAtPosition (-7), 5);
    EXPECT_EQ (r.processor.getFxSlotAtPosition (99), 15);
}

TEST (FxRackTopology, SixteenOccupiedSlotsReachTheLastPlace)
{
    EditRig r;
    // The types 11 to 26 are all selectable, so none of the slots counts as empty and n = 40,
    // acting as 15, finds the last one.
    for (int slot = 0; slot < 16; ++slot)
        setType (r.processor, slot, 11 + slot);
    EXPECT_EQ (r.processor.countActiveFxSlots(), 16);
    EXPECT_EQ (r.processor.getActiveFxSlotAt (40), 15);
}

TEST (FxRackTopology, AMissingRackStateIsCreatedWithItsDefaultsOutsideTheUndoHistory)
{
    EditRig r;
    auto& state = r.processor.getParameterTree().state;
    // The child is removed without an undo manager, so the zero undo steps checked below speak for
    // its creation alone.
    state.removeChild (state.getChildWithName ("FxRackState"), nullptr);

    const auto rack = r.processor.ensureFxRackState();
    ASSERT_TRUE (rack.isValid());
    EXPECT_EQ (state.indexOf (rack), state.getNumChildren() - 1) << "appended as the last child";
    for (int n = 1; n <= 16; ++n)
    {
        // The fallback -1 makes a missing property fail; without it, an absent value would convert
        // to 0 and pass for position1 and for the branches.
        EXPECT_EQ ((int) rack.getProperty ("position" + juce::String (n), -1), n - 1);
        EXPECT_EQ ((int) rack.getProperty ("slot" + juce::String (n) + "Branch", -1), 0);
        EXPECT_FALSE (rack.hasProperty ("impulseId" + juce::String (n)));
    }
    EXPECT_EQ ((int) rack.getProperty ("bankSchema", 0), 1);
    EXPECT_EQ ((int) rack.getProperty ("topologySchema", 0), 1);
    EXPECT_EQ ((int) rack.getProperty ("routingMode", -1), 0);
    EXPECT_EQ (undoSteps (r.processor), 0);
    EXPECT_TRUE (r.processor.ensureFxRackState() == rack) << "a second call finds the same child";
}

/** A saved state whose "FxRackState" carries broken values, loaded into a new processor. */
TEST (FxRackTopology, ABrokenRackStateIsRepairedWhenLoaded)
{
    juce::MemoryBlock saved;
    {
        EditRig source;
        saved = statetest::save (source.processor);
    }
    auto xml = statetest::xmlOf (saved);
    ASSERT_NE (xml, nullptr);
    auto* rackXml = xml->getChildByName ("FxRackState");
    ASSERT_NE (rackXml, nullptr);
    rackXml->setAttribute ("position1", 3);
    rackXml->setAttribute ("position2", 3);      // duplicated
    rackXml->setAttribute ("position3", 99);     // out of range
    rackXml->setAttribute ("position4", "Hall"); // not a number
    for (int n = 5; n <= 16; ++n)
        rackXml->removeAttribute ("position" + juce::String (n));
    rackXml->setAttribute ("routingMode", 9);
    rackXml->setAttribute ("slot1Branch", -3);
    rackXml->setAttribute ("slot2Branch", "B");

    for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
    {
        // The parameter id counts slots from 1, so slot 3 here is index 2 in the checks below.
        if (param->getStringAttribute ("id") == "fxSlot3TypeCode")
            param->setAttribute ("value", 300);
        if (param->getStringAttribute ("id") == "fxSlot4TypeCode")
            param->setAttribute ("value", "nan");
    }

    juce::MemoryBlock broken;
    juce::AudioProcessor::copyXmlToBinary (*xml, broken);

    EditRig r;
    statetest::load (r.processor, broken);

    // The first claim on slot 3 stands. Places 2 and 3 then get 1 and 2, place 4 gets the slot 0
    // that is left over, and the absent places 5 to 16 get 4 to 15, so each slot still appears
    // exactly once.
    const std::array<int, 16> expected{ 3, 1, 2, 0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };
    EXPECT_EQ (storedOrder (r.processor), expected) << "written back repaired";
    for (int position = 0; position < 16; ++position)
        EXPECT_EQ (r.processor.getFxSlotAtPosition (position), expected[(size_t) position]);
    // Out-of-range numbers go to the nearest limit (9 to 2, -3 to 0) and the text "B" reads as 0.
    EXPECT_EQ (r.processor.getFxRoutingMode(), 2);
    EXPECT_EQ (r.processor.getFxSlotBranch (0), 0);
    EXPECT_EQ (r.processor.getFxSlotBranch (1), 0);
    EXPECT_EQ ((int) rack (r.processor).getProperty ("routingMode"), 2);
    EXPECT_EQ (r.processor.getFxSlotType (2), 0) << "TypeCode 300";
    EXPECT_EQ (r.processor.getFxSlotType (3), 0) << "TypeCode NaN";
    EXPECT_EQ (r.processor.countActiveFxSlots(), 0);
}

TEST (FxRackTopology, BranchAndRoutingReadersClampTheirArguments)
{
    EditRig r;
    r.processor.setFxSlotBranch (15, 2);
    // Index 40 acts as 15 and -1 acts as 0, whose branch was not changed.
    EXPECT_EQ (r.processor.getFxSlotBranch (40), 2);
    EXPECT_EQ (r.processor.getFxSlotBranch (-1), 0);
    r.processor.setFxRoutingMode (1);
    EXPECT_EQ (r.processor.getFxSlotBranch (15), 2) << "the routing mode does not hide a stored branch";
}

TEST (FxRackTopology, ReverbPreDelayIsItsOwnTimeUnlessSynced)
{
    EditRig r;
    set (r.processor, 6, "ReverbPreDelayMs", 37.0f);
    EXPECT_FLOAT_EQ (r.processor.getReverbPreDelayMs (6), 37.0f);

    // Once sync is on, the 37 ms stay out of the result and the time comes from the division and
    // the tempo, here 46.875 ms.
    set (r.processor, 6, "ReverbPreDelaySync", 1.0f);
    set (r.processor, 6, "ReverbPreDelayDivision", 4.0f);
    // Division 4 is the dotted 1/16 of a beat: 0.09375 beats at the default 120 BPM.
    EXPECT_NEAR (r.processor.getReverbPreDelayMs (6), 0.09375 * 60000.0 / 120.0, 1e-3);
    EXPECT_NEAR (r.processor.getReverbPreDelayMs (-2), r.processor.getReverbPreDelayMs (0), 1e-6);
}

} // namespace
