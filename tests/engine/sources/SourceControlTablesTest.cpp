/*
 * Checks two control tables by row count, position, name and value, then the parameter ids built
 * from a source number and a control number, and the clamp that takes its limits from a table row.
 * Row order is the rule behind most of it: the enum lookups and the clamp cases find a control by
 * its place, so a row inserted in the middle shifts those behind it. The tests share no state and
 * can run in any order.
 */
#include "engine/sources/SourceControlDescriptors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace
{

TEST (SourceControlTables, WaveCircuitTableHasFortyRowsInOrder)
{
    // A fatal check, so a shorter table ends the test here and row 39 is never read out of range.
    ASSERT_EQ (velmor::waveCircuitControlTable.size(), 40u);
    EXPECT_STREQ (velmor::waveCircuitControlTable[0].name, "PHASE SKEW");
    EXPECT_STREQ (velmor::waveCircuitControlTable[16].name, "MIXER LEVEL");
    EXPECT_STREQ (velmor::waveCircuitControlTable[39].name, "STACK INTERVAL");
    EXPECT_EQ (velmor::waveCircuitControlTable[5].defaultValue, 440.0f);
    EXPECT_EQ (velmor::waveCircuitControlTable[37].defaultValue, -1.0f);

    using C = velmor::WaveCircuitControl;
    struct Named
    {
        C control;
        const char* label;
    };
    // Goes through the enum instead of plain numbers, so the test fails if the enum and the table
    // drift apart.
    for (const auto& n : { Named{ C::freqMod, "FREQ MOD" },
                           Named{ C::sourceLevel, "SOURCE LEVEL" },
                           Named{ C::dcCut, "DC CUT" },
                           Named{ C::modInput, "MOD INPUT" },
                           Named{ C::linkPhase, "LINK PHASE" },
                           Named{ C::modReset, "MOD RESET" },
                           Named{ C::fmRange, "FM RANGE" },
                           Named{ C::modRandom, "MOD RANDOM" } })
        EXPECT_STREQ (velmor::waveCircuitControlTable[static_cast<size_t> (velmor::waveCircuitIndex (n.control))].name,
                      n.label);
}

TEST (SourceControlTables, PartialStructureTableHasThirtyEightRowsInOrder)
{
    ASSERT_EQ (velmor::partialStructureControlTable.size(), 38u);
    EXPECT_STREQ (velmor::partialStructureControlTable[0].name, "PARTIALS");
    EXPECT_STREQ (velmor::partialStructureControlTable[13].name, "WINDOW SIZE");
    EXPECT_EQ (velmor::partialStructureControlTable[13].maximum, 1024.0f);
    EXPECT_STREQ (velmor::partialStructureControlTable[37].name, "MOD WAVE");
}

TEST (SourceControlTables, ParameterIds)
{
    // Control numbers in the ids count from 1, while table rows count from 0: P38 goes with the
    // last of 38 rows, index 37.
    EXPECT_EQ (velmor::waveCircuitControlId (1, 1), "osc1WaveCircuitP1V19");
    EXPECT_EQ (velmor::partialStructureControlId (4, 38), "osc4PartialStructureP38V19");
    EXPECT_EQ (velmor::waveCircuitSwitchId (2), "osc2WaveCircuitV19");
    EXPECT_EQ (velmor::partialStructureSwitchId (3), "osc3PartialStructureV19");
}

TEST (SourceControlTables, ControlClamp)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const auto& wave = velmor::waveCircuitControlTable;
    const auto& partial = velmor::partialStructureControlTable;
    struct Case
    {
        const velmor::SourceControlDescriptor& row;
        float in;
        float out;
    };
    // Finite values stop at the nearer limit, but infinity does not: row 4 turns 100 into 64 and
    // infinity into 1.
    const Case cases[]{
        { wave[16], 2.0f, 1.0f },  { partial[0], 0.0f, 1.0f },    { partial[0], 600.0f, 512.0f },
        { wave[18], 0.0f, 0.01f }, { wave[18], 1.0f, 0.99f },     { wave[4], 100.0f, 64.0f },
        { wave[4], inf, 1.0f },    { wave[5], 1000.0f, 1000.0f },
    };
    for (const auto& c : cases)
        EXPECT_EQ (velmor::sanitiseSourceControl (c.in, c.row), c.out) << c.row.name << " " << c.in;

    // NaN compares false with both limits, so comparisons alone can't be relied on to catch it; it
    // has to come out as a fixed, finite value.
    EXPECT_NEAR (velmor::sanitiseSourceControl (nan, wave[16]), 0.669951f, 1.0e-6f);
}

} // namespace
