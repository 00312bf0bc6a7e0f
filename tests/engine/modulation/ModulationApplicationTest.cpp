/*
 * Applies modulation offsets to a parameter snapshot in place and then puts the old values back
 * from an undo log. applyModulationToLayerParameters() looks up each entry's row in the target
 * table, maps the value by that row's law, records the old value and writes the new one.
 * applyPendingSlotCopies() is the restoring half: it writes the recorded values back and empties
 * the log. The two calls form a pair around one block, and the fixture keeps the snapshot and the
 * log that they share.
 */
#include "engine/modulation/ModulationApplication.h"
#include "engine/EngineParameterSnapshot.h"
#include "engine/modulation/ModTargetFields.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>

namespace
{

using namespace velmor;

// These constants are positions in the table of modulation targets. If rows are inserted or
// reordered, they and the bare row numbers used below have to follow.
constexpr int fineCentsRow = 0;
constexpr int unisonVoicesRow = 543;
constexpr int mseg2Time3Row = 193;
constexpr int osc2PartialEdgesRow = 1719;

const ParameterModTarget& target (int row)
{
    // The index is not checked, so only rows inside the table may be passed.
    return parameterModTargets()[static_cast<size_t> (row)];
}

// Appends the entries in the order given, which matters when a row occurs twice. The list must not
// be longer than the fixed capacity of ParameterModOffsets.
ParameterModOffsets offsetsOf (std::initializer_list<ParameterModOffsets::Entry> entries)
{
    ParameterModOffsets offsets;
    for (const auto& entry : entries)
        offsets.entries[static_cast<size_t> (offsets.count++)] = entry;
    return offsets;
}

struct ApplicationFixture : testing::Test
{
    std::unique_ptr<EngineParameterSnapshot> snapshot = std::make_unique<EngineParameterSnapshot>();
    ModulationUndoLog log;

    // Refers to the live field, so each call reads what the last apply or restore left there.
    float& fineCents() { return snapshot->synth.sourceCore.fineCents[0]; }
};

struct LawCase
{
    const char* label;
    int row;
    float value;
    float offset;
    float expected;
    // A tolerance of 0 asks for the exact float; only the curved laws allow a deviation.
    float tolerance;
};

class ModulatedValueLaw : public testing::TestWithParam<LawCase>
{
};

TEST_P (ModulatedValueLaw, MapsTheValue)
{
    const auto& c = GetParam();
    EXPECT_NEAR (mapModulatedValue (c.value, c.offset, target (c.row)), c.expected, c.tolerance);
}

// The linear row adds 100 times the offset: 10 + 0.5 * 100 = 60. A NaN offset adds nothing but the
// range still applies, so 150 comes back as 100, and a NaN value counts as 0. The octave and ratio
// rows multiply by 2 to the power of 4 times the offset, so 0.5 at offset 0.25 doubles to 1. The
// rounded row spans 7: 4 + 0.2 * 7 = 5.4 becomes 5, and 1 + 0.5 = 1.5 goes up to 2.
INSTANTIATE_TEST_SUITE_P (
    Cases,
    ModulatedValueLaw,
    testing::Values (LawCase{ "linearHalf", fineCentsRow, 10.0f, 0.5f, 60.0f, 0.0f },
                     LawCase{ "linearOffsetClampedFirst", fineCentsRow, 10.0f, 2.0f, 100.0f, 0.0f },
                     LawCase{ "linearNaNOffset", fineCentsRow, 150.0f, NAN, 100.0f, 0.0f },
                     LawCase{ "linearNaNValue", fineCentsRow, NAN, 0.25f, 25.0f, 0.0f },
                     LawCase{ "octaves", 283, 0.5f, 0.25f, 1.0f, 0.0f },
                     LawCase{ "octavesFromZero", 283, 0.0f, 0.7f, 0.125f, 0.0f },
                     LawCase{ "curve8Up", 840, 64.0f, 0.25f, 467.6f, 0.5f },
                     LawCase{ "curve8Down", 840, 64.0f, -0.25f, 9.38f, 0.01f },
                     LawCase{ "curve8Zero", 840, 64.0f, 0.0f, 64.0f, 1.0e-3f },
                     LawCase{ "ratioUp", 1412, 1.0f, 0.5f, 4.0f, 0.0f },
                     LawCase{ "ratioDown", 1412, 1.0f, -0.5f, 0.25f, 0.0f },
                     LawCase{ "ratioWide", 1412, 8.0f, 0.1f, 4.0f, 0.0f },
                     LawCase{ "rounded", unisonVoicesRow, 4.0f, 0.2f, 5.0f, 0.0f },
                     LawCase{ "roundedHalfAway", unisonVoicesRow, 1.0f, 0.5f / 7.0f * 7.0f / 7.0f, 2.0f, 0.0f }),
    [] (const auto& info) { return std::string (info.param.label); });

// Both signs of zero are skipped before the value is touched, so no log entry is spent on them.
TEST_F (ApplicationFixture, ZeroOffsetChangesAndRecordsNothing)
{
    fineCents() = 10.0f;
    applyModulationToLayerParameters (log, *snapshot, offsetsOf ({ { fineCentsRow, 0.0f }, { fineCentsRow, -0.0f } }));
    EXPECT_EQ (log.floatCount, 0);
    EXPECT_EQ (fineCents(), 10.0f);
}

// NaN is not equal to 0, so the entry is not skipped as one without effect. The value is pulled
// into its range, and because that is a write it has to be recorded: the restore brings back 150
// even though it lies outside the range.
TEST_F (ApplicationFixture, NaNOffsetStillClampsAndRecords)
{
    fineCents() = 150.0f;
    applyModulationToLayerParameters (log, *snapshot, offsetsOf ({ { fineCentsRow, NAN } }));
    EXPECT_EQ (log.floatCount, 1);
    EXPECT_EQ (fineCents(), 100.0f);
    applyPendingSlotCopies (log);
    EXPECT_EQ (fineCents(), 150.0f);
}

TEST_F (ApplicationFixture, RowsOutsideTheTableAreIgnored)
{
    fineCents() = 10.0f;
    // One row just below and one just past the table, the two nearest invalid indices.
    applyModulationToLayerParameters (log, *snapshot, offsetsOf ({ { -1, 0.5f }, { parameterModTargetCount, 0.5f } }));
    EXPECT_EQ (log.floatCount + log.intCount, 0);

    applyModulationToLayerParameters (log, *snapshot, offsetsOf ({ { fineCentsRow, 0.5f } }));
    EXPECT_EQ (fineCents(), 60.0f);
}

// The same row applies or not depending on the model chosen for that source: it belongs to model
// 13, so with model 0 it must leave the field alone.
TEST_F (ApplicationFixture, RowOfAnotherSourceEngineIsIgnored)
{
    auto& edges = snapshot->synth.sources[1].partialEdges;
    edges = 0.0f;
    snapshot->synth.sources[1].model = 0;
    applyModulationToLayerParameters (log, *snapshot, offsetsOf ({ { osc2PartialEdgesRow, 1.0f } }));
    EXPECT_EQ (edges, 0.0f);

    snapshot->synth.sources[1].model = 13;
    applyModulationToLayerParameters (log, *snapshot, offsetsOf ({ { osc2PartialEdgesRow, 1.0f } }));
    EXPECT_EQ (edges, 1.0f);
}

TEST_F (ApplicationFixture, IntegerTargetIsRoundedAndRestored)
{
    // A reference to the integer field, which keeps its own list in the log. The value becomes 4 +
    // 0.2 * 7 = 5.4 and is stored as 5.
    auto& voices = snapshot->synth.sourceCore.unisonVoices[0];
    voices = 4;
    applyModulationToLayerParameters (log, *snapshot, offsetsOf ({ { unisonVoicesRow, 0.2f } }));
    EXPECT_EQ (voices, 5);
    EXPECT_EQ (log.intCount, 1);
    applyPendingSlotCopies (log);
    EXPECT_EQ (voices, 4);
    EXPECT_EQ (log.intCount, 0);
}

// With usePointTimes off, the points are equally spaced and the stored times are ignored. Moving a
// single point needs explicit times, so the equal spacing is written out first and the flag is
// set. Five points stand 0.25 apart, and the third then moves from 0.5 to 0.6.
TEST_F (ApplicationFixture, ModulatedPointTimeMakesEqualSpacingExplicit)
{
    auto& mseg = snapshot->synth.msegs[1];
    mseg.pointCount = 5;
    mseg.usePointTimes = false;
    // A filler that fits none of the expected times. It shows which entries were written, and the
    // sixth has to keep it because only five points exist.
    mseg.pointTimes.fill (0.125f);
    const auto before = mseg.pointTimes;

    applyModulationToLayerParameters (log, *snapshot, offsetsOf ({ { mseg2Time3Row, 0.1f } }));
    EXPECT_TRUE (mseg.usePointTimes);
    EXPECT_FLOAT_EQ (mseg.pointTimes[0], 0.0f);
    EXPECT_FLOAT_EQ (mseg.pointTimes[1], 0.25f);
    EXPECT_FLOAT_EQ (mseg.pointTimes[2], 0.6f);
    EXPECT_FLOAT_EQ (mseg.pointTimes[3], 0.75f);
    EXPECT_FLOAT_EQ (mseg.pointTimes[4], 1.0f);
    EXPECT_EQ (mseg.pointTimes[5], 0.125f);

    // Everything that was made explicit has to be undone, the flag and the filler values as well
    // as the modulated point.
    applyPendingSlotCopies (log);
    EXPECT_FALSE (mseg.usePointTimes);
    EXPECT_EQ (mseg.pointTimes, before);
}

// The number of times written is the point count limited to 2 through 32. At least two are needed
// because the spacing divides by the count minus one, and 32 keeps a count of 33 from writing past
// the last point.
TEST_F (ApplicationFixture, ExplicitPointTimesCoverTwoThroughThirtyTwoPoints)
{
    struct Case
    {
        const char* label;
        int32_t count;
        int32_t written;
    };
    for (const auto& c : { Case{ "33 points write 32", 33, 32 },
                           Case{ "1 point writes 2", 1, 2 },
                           Case{ "0 points write 2", 0, 2 },
                           Case{ "negative writes 2", -3, 2 } })
    {
        auto& mseg = snapshot->synth.msegs[1];
        mseg.pointCount = c.count;
        mseg.usePointTimes = false;
        mseg.pointTimes.fill (0.125f);

        applyModulationToLayerParameters (log, *snapshot, offsetsOf ({ { mseg2Time3Row, 0.0625f } }));
        EXPECT_TRUE (mseg.usePointTimes) << c.label;
        EXPECT_EQ (mseg.pointTimes[0], 0.0f) << c.label;
        EXPECT_EQ (mseg.pointTimes[static_cast<size_t> (c.written - 1)], 1.0f) << c.label;
        // Index 2 is left out because it carries the offset. With only two points written the loop
        // ends before it.
        for (int m = 0; m < c.written; ++m)
            if (m != 2)
                EXPECT_FLOAT_EQ (mseg.pointTimes[static_cast<size_t> (m)],
                                 static_cast<float> (m) / static_cast<float> (c.written - 1))
                    << c.label << " " << m;
        applyPendingSlotCopies (log);
        EXPECT_FALSE (mseg.usePointTimes) << c.label;
    }
}

// A write is allowed only if its old value can be recorded. One more value than the log can hold
// is offered, and the last one has to stay as it was, since nothing could restore it later.
TEST_F (ApplicationFixture, FullLogWritesNothingAndRestoreUndoesEverything)
{
    std::array<float, ModulationUndoLog::maxFloatEntries + 1> values{};
    for (size_t i = 0; i < values.size(); ++i)
    {
        values[i] = static_cast<float> (i);
        recordModulatedValue (log, &values[i], -1.0f);
    }

    EXPECT_EQ (log.floatCount, ModulationUndoLog::maxFloatEntries);
    EXPECT_EQ (values.back(), static_cast<float> (values.size() - 1)) << "the entry past the capacity is not written";

    applyPendingSlotCopies (log);
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ (values[i], static_cast<float> (i));
}

// The second entry builds on the first: 10 + 50 = 60, then 60 + 25 = 85. The restore has to end at
// the value before both; undoing two recorded writes oldest first would leave 60.
TEST_F (ApplicationFixture, SameRowTwiceRestoresTheOriginalValue)
{
    fineCents() = 10.0f;
    applyModulationToLayerParameters (log, *snapshot, offsetsOf ({ { fineCentsRow, 0.5f }, { fineCentsRow, 0.25f } }));
    EXPECT_EQ (fineCents(), 85.0f);
    applyPendingSlotCopies (log);
    EXPECT_EQ (fineCents(), 10.0f);
}

TEST_F (ApplicationFixture, ApplyThenRestoreIsBitIdenticalOnRandomBlocks)
{
    // A fixed seed makes a failing trial repeatable. The rows reach three places past either end
    // of the table and the offsets go beyond 1 in both directions, so the checks for bad rows and
    // the clamping take part.
    std::mt19937 random (20261221u);
    std::uniform_int_distribution<int> rowDistribution (-3, parameterModTargetCount + 2);
    std::uniform_real_distribution<float> offsetDistribution (-1.2f, 1.2f);
    std::uniform_int_distribution<int> msegDistribution (0, 3);

    const auto original = std::make_unique<EngineParameterSnapshot> (*snapshot);
    int modulatedBlocks = 0;

    for (int trial = 0; trial < 200; ++trial)
    {
        ParameterModOffsets offsets;
        offsets.count = ParameterModOffsets::maxEntries;
        for (auto& entry : offsets.entries)
        {
            entry.row = rowDistribution (random);
            // About one entry in ten is 0, one in ten is NaN, and the rest are ordinary offsets.
            const int kind = static_cast<int> (random() % 10);
            entry.offset = kind == 0 ? 0.0f : (kind == 1 ? NAN : offsetDistribution (random));
        }
        // Always include a point time of a randomly chosen MSEG.
        offsets.entries[0] = { 98 + 94 * msegDistribution (random) % 188, 0.3f };

        // Opened only after the offsets have been built, so it counts just the apply and restore
        // steps, which must not allocate.
        test::ScopedAllocationCounter counter;
        applyModulationToLayerParameters (log, *snapshot, offsets);
        // Comparing bytes also notices a changed sign of zero or a different NaN, which comparing
        // the floats would not report correctly.
        const bool changed = std::memcmp (&snapshot->synth, &original->synth, sizeof (SynthParameterBlock)) != 0;
        applyPendingSlotCopies (log);
        EXPECT_EQ (counter.allocations(), 0u);

        modulatedBlocks += changed ? 1 : 0;
        ASSERT_EQ (std::memcmp (&snapshot->synth, &original->synth, sizeof (SynthParameterBlock)), 0)
            << "trial " << trial;
        EXPECT_EQ (log.floatCount + log.intCount + log.msegCount, 0);
    }

    // Restoring a block that was never changed proves nothing, so most trials have to have altered
    // the snapshot.
    EXPECT_GT (modulatedBlocks, 150);
}

} // namespace
