/*
 * Drives one OscillatorUnit sample by sample over the factory tables and compares its output with
 * direct table reads, then checks warpPhase on its own. Each expected value is read from the bank
 * at the unit's own band level and phase, so the order matters: set the frequency first, note the
 * phase, then render, because rendering advances it. Exact comparisons mark the roads that must
 * leave the table value untouched, and tolerances mark those with extra arithmetic.
 */
#include "engine/sources/FactoryCoreTables.h"
#include "engine/sources/OscillatorUnit.h"
#include "engine/sources/PhaseWarp.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{

constexpr double rate = 48000.0;

// The test framework builds a new fixture for each test, so phase, feedback and declick state
// never carry over from one to another.
struct WavetableRendering : ::testing::Test
{
    std::unique_ptr<velmor::OscillatorUnit> unit = std::make_unique<velmor::OscillatorUnit>();
    const velmor::WavetableBank& core = *velmor::getFactoryCoreTables();

    void SetUp() override { unit->prepare (rate, &core, 0.0); }

    // The defaults are the neutral setting: no warp in either slot. A test that names only the
    // position therefore hears the plain table.
    float render (float position, int warp = 0, float amount = 0.0f, int second = 0, float secondAmount = 0.0f)
    {
        return unit->renderSample (position, 0.0, warp, amount, 0.0f, second, secondAmount, false);
    }

    void applySettings (const velmor::SourceModelSettings& s) { unit->applyModelSettings (s, {}); }
};

TEST_F (WavetableRendering, RenderedCycleMatchesTheTableRow)
{
    // 48000 / 2048 Hz advances the phase by exactly one table step per sample.
    unit->setFrequency (rate / 2048.0);
    // Read after setFrequency, so that the expected row is the one chosen for this pitch.
    const int level = unit->bandLevel;
    // Positions from 0 to 1 span frames 0 to 3, so 2/3 * 3 lands on frame 2 with nothing mixed in
    // from its neighbours.
    const float position = 2.0f / 3.0f; // frame 2, the saw

    for (int i = 0; i < 2048; ++i)
        ASSERT_NEAR (render (position), core.row (2, level)[i], 1.0e-6f) << "step " << i;

    // The 2048th step completes the cycle, so the flag belongs to the last rendered sample and the
    // phase is back at its start.
    EXPECT_TRUE (unit->cycleWrapped);
    EXPECT_NEAR (unit->phase, 0.0, 1.0e-9);
}

TEST_F (WavetableRendering, NeutralCharacterGivesTheRawTableValueWithoutDcBlocking)
{
    unit->setFrequency (1000.0);
    for (int i = 0; i < 500; ++i)
    {
        // Taken before the call, because render reads at this phase and then moves it on.
        const double p = unit->phase;
        const float expected = velmor::readBankFrameInterpolated (core, unit->bandLevel, p, 1.0f);
        ASSERT_EQ (render (1.0f), expected) << i;
    }
    // The blocker's memory is still at its starting 0, which shows that the stage was bypassed and
    // not merely inaudible.
    EXPECT_EQ (unit->finish.z, 0.0f);
}

TEST_F (WavetableRendering, NoBankGivesSilenceAndFreezesThePhase)
{
    unit->prepare (rate, nullptr, 0.0);
    unit->setPhase (0.3);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (render (0.5f), 0.0f);
    // Exact, since without a bank the phase must not move at all; an empty bank, tested next, does
    // advance it.
    EXPECT_EQ (unit->phase, 0.3);
}

TEST_F (WavetableRendering, EmptyBankRendersZeroButAdvances)
{
    const velmor::WavetableBank empty;
    unit->prepare (rate, &empty, 0.0);
    unit->setFrequency (480.0);
    EXPECT_EQ (render (0.5f), 0.0f);
    // 480 / 48000 = 0.01 of a cycle for the one sample.
    EXPECT_NEAR (unit->phase, 0.01, 1.0e-12);
}

TEST_F (WavetableRendering, HeldAndMovingPositionsArrivingAtTheSameValueMatch)
{
    auto other = std::make_unique<velmor::OscillatorUnit>();
    other->prepare (rate, &core, 0.0);
    unit->setFrequency (330.0);
    other->setFrequency (330.0);

    for (int i = 0; i < 300; ++i)
    {
        const float held = render (0.4f);
        // Both units render on every pass, so their phases stay equal while this one's position
        // alternates between 0.4 and 0.41.
        const float moving = other->renderSample (i % 2 == 0 ? 0.4f : 0.41f, 0.0, 0, 0.0f, 0.0f, 0, 0.0f, false);
        if (i % 2 == 0)
        {
            // Only even samples share a position. Exact equality shows that the result depends on
            // the present position and not on how it was reached.
            ASSERT_EQ (held, moving) << i;
        }
    }
}

TEST_F (WavetableRendering, FirstSampleAfterDeclickEqualsThePreviousOutput)
{
    unit->setFrequency (440.0);
    for (int i = 0; i < 37; ++i)
        render (1.0f);
    const float previous = unit->lastOutput;

    // With the flag set, the next sample stores the gap between the old output and the new raw
    // value as an offset and adds it, so the output continues from where it was.
    unit->declickPending = true;
    unit->setPhase (0.5); // a jump the declick must hide
    EXPECT_EQ (render (1.0f), previous);
    // A nonzero offset proves that the phase jump really changed the raw value and that the match
    // above was no coincidence.
    EXPECT_NE (unit->declickOffset, 0.0f);
}

TEST_F (WavetableRendering, PhaseBendRetreatsTowardNyquist)
{
    auto settings = velmor::SourceModelSettings::defaults();
    settings.head.modelControlA = 1.0f;
    applySettings (settings);
    unit->startNote (true);

    unit->setFrequency (1800.0); // increment 0.0375: no bend
    unit->setPhase (0.1);
    const float straight = velmor::readBankFrameInterpolated (core, unit->bandLevel, 0.1, 0.0f);
    const float atLimit = render (0.0f);
    // The colour stage runs (P1 is not 0) but its DC blocker barely moves on the first sample.
    EXPECT_NEAR (atLimit, straight, 0.02f);

    unit->setFrequency (400.0); // increment 0.1 / 12: full bend
    unit->setPhase (0.1);
    // Read again because the lower frequency may select another band level. The plain sine at
    // phase 0.1 is about 0.588, and the bent one must differ from it by more than 0.02.
    const float straightLow = velmor::readBankFrameInterpolated (core, unit->bandLevel, 0.1, 0.0f);
    EXPECT_GT (std::abs (render (0.0f) - straightLow), 0.02f);
}

TEST_F (WavetableRendering, DriftOfZeroLeavesTheIncrementExact)
{
    unit->setFrequency (1000.0);
    unit->settings.head.selfFeedback = true; // forces the warped road
    render (0.0f);
    // 1000 / 48000 = 0.0208333; the tight tolerance leaves no room for even a tiny detuning
    // factor.
    EXPECT_NEAR (unit->phase, 1000.0 / rate, 1.0e-15);
}

TEST_F (WavetableRendering, DriftedIncrementStaysInRange)
{
    auto settings = velmor::SourceModelSettings::defaults();
    settings.head.driftSetting = 12.0f;
    applySettings (settings);
    unit->startNote (true);
    unit->setFrequency (0.0);
    double before = unit->phase;
    render (0.0f);
    // A frequency of 0 still advances by a floor of 1e-10. The factor 0.999 allows for rounding in
    // the subtraction.
    EXPECT_GE (unit->phase - before, 1.0e-10 * 0.999);

    unit->setFrequency (30000.0);
    before = unit->phase;
    render (0.0f);
    double advance = unit->phase - before;
    // The phase may wrap during the step: from 0.7 by 0.49 it lands on 0.19, a difference of -0.51
    // that becomes 0.49 again.
    if (advance < 0.0)
        advance += 1.0;
    // 30000 / 48000 is 0.625, so the limit of 0.49 has to act, with the drift included.
    EXPECT_LE (advance, 0.49 + 1.0e-12);
}

TEST_F (WavetableRendering, SelfModulationReadsTheRingDelayedByFeedbackDelay)
{
    // The two base rates let the test run with the feedback delay each one yields; the delay is
    // read back from the unit and not assumed.
    for (const double baseRate : { 0.0, 12000.0 })
    {
        unit->prepare (rate, &core, baseRate);
        unit->settings.head.selfFeedback = true;
        unit->setFrequency (700.0);
        const int delay = unit->feedback.delay;

        std::vector<float> raw;
        for (int i = 0; i < 5; ++i)
        {
            const double p = unit->phase;
            // Warp code 13 at amount 0 leaves the phase unbent, so the raw value can be recomputed
            // from p alone.
            render (0.0f, 13, 0.0f);
            raw.push_back (velmor::readBankFrameInterpolated (core, unit->bandLevel, p, 0.0f));
        }

        // Counted back from the newest entry: with a delay of 1 this is raw[4], with 2 it is
        // raw[3]. The delay must lie between 1 and 5 for the index to be valid.
        EXPECT_EQ (unit->feedback.read(), raw[raw.size() - static_cast<size_t> (delay)]) << "delay " << delay;
    }
}

TEST_F (WavetableRendering, VectorTableReturnsTheRawValueAndAdvancesByFrequency)
{
    auto settings = velmor::SourceModelSettings::defaults();
    settings.head.sourceKind = 1;
    applySettings (settings);
    unit->setFrequency (500.0);
    unit->phaseIncrement = 0.3; // ignored by the vector table road
    const float expected =
        velmor::readBankFrameInterpolated (core, velmor::bandLevelForFrequency (500.0, rate), 0.0, 0.5f);
    EXPECT_EQ (render (0.5f), expected);
    EXPECT_NEAR (unit->phase, 500.0 / rate, 1.0e-15);

    unit->setFrequency (40000.0);
    const double before = unit->phase;
    render (0.5f);
    // 40000 / 48000 = 0.833 is held to 0.49. Starting from 0.0104 the sum stays below 1, so no
    // wrap has to be undone.
    EXPECT_NEAR (unit->phase, before + 0.49, 1.0e-12);
}

TEST_F (WavetableRendering, RenderPathAllocatesNothing)
{
    auto settings = velmor::SourceModelSettings::defaults();
    settings.head.characterSetting = 0.6f;
    settings.head.modelControlB = 0.3f;
    settings.head.driftSetting = 5.0f;
    applySettings (settings);
    unit->startNote (true);
    unit->setFrequency (261.6);

    // Counting starts here, after the settings and the note start, so only the render loop is
    // measured.
    velmor::test::ScopedAllocationCounter counter;
    float sum = 0.0f;
    for (int i = 0; i < 4096; ++i)
    {
        // The first warp changes every sample and the second every seven, so each of the 14 codes
        // takes its turn in both slots while the position sweeps the whole bank.
        sum += render (static_cast<float> (i) / 4096.0f, i % 14, 0.5f, (i / 7) % 14, 0.25f);
        sum += unit->sideSample();
    }
    EXPECT_EQ (counter.allocations(), 0u);
    // A NaN or infinity in one sample stays in the running sum, so a single check covers the loop.
    EXPECT_TRUE (std::isfinite (sum));
}

struct PhaseWarpCase
{
    int code;
    float amount;
    double phase;
    double expected;
};

class PhaseWarpTable : public ::testing::TestWithParam<PhaseWarpCase>
{
};

TEST_P (PhaseWarpTable, Warps)
{
    const auto c = GetParam();
    EXPECT_NEAR (velmor::warpPhase (c.phase, c.code, c.amount), c.expected, 1.0e-12) << "code " << c.code;
}

// Codes 0 and 13 and the unknown 99 return the phase unchanged, as does code 1 at amount 0. At
// amount 0.25, code 1 takes 0.5 to 0.25 and code 2 takes it to 0.75, a quarter cycle to either
// side.
INSTANTIATE_TEST_SUITE_P (Codes,
                          PhaseWarpTable,
                          ::testing::Values (PhaseWarpCase{ 0, 1.0f, 0.3, 0.3 },
                                             PhaseWarpCase{ 1, 0.0f, 0.3, 0.3 },
                                             PhaseWarpCase{ 1, 0.25f, 0.5, 0.25 },
                                             PhaseWarpCase{ 2, 0.25f, 0.5, 0.75 },
                                             PhaseWarpCase{ 3, 1.0f, 0.475, 0.25 },
                                             PhaseWarpCase{ 4, 1.0f, 0.475, 0.25 },
                                             PhaseWarpCase{ 5, 1.0f, 0.4, 0.4 },
                                             PhaseWarpCase{ 5, 1.0f, 0.3, 0.8 },
                                             PhaseWarpCase{ 6, 1.0f, 0.1, 0.6 },
                                             PhaseWarpCase{ 7, 0.5f, 0.5, 0.5 },
                                             PhaseWarpCase{ 9, 0.0f, 0.75, 0.5 + 0.5 * 0.5 * 1.8 / (0.2 + 0.8) },
                                             PhaseWarpCase{ 9, 0.5f, 0.75, 0.75 },
                                             PhaseWarpCase{ 10, 1.0f, 0.7, 0.0 },
                                             PhaseWarpCase{ 10, 0.5f, 0.25, 0.5 },
                                             PhaseWarpCase{ 11, 1.0f, 0.05, 0.25 },
                                             PhaseWarpCase{ 12, 1.0f, 0.45, 0.25 },
                                             PhaseWarpCase{ 13, 1.0f, 0.3, 0.3 },
                                             PhaseWarpCase{ 99, 1.0f, 0.3, 0.3 }));

TEST (PhaseWarp, AsymAndPwmAgreeEverywhere)
{
    // Compared exactly over a sweep of the cycle: codes 3 and 4 must give the same result bit for
    // bit, not just at the points in the table above.
    for (double p = 0.0; p < 1.0; p += 0.01)
        EXPECT_EQ (velmor::warpPhase (p, 3, 0.37f), velmor::warpPhase (p, 4, 0.37f));
}

} // namespace
