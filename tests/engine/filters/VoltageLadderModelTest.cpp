/*
 * Tests the four-stage ladder at three levels: the function that turns cutoff and resonance into
 * loop gain, the model that design, solve and process work on, and a FilterUnit channel with that
 * model selected. A design stores the clamped inputs, the loop gain k and the corner g, and raises
 * recompute; the next process call refreshes the drive-dependent output stage and lowers the flag.
 * The channel tests then run audio to check self-oscillation, silence, recovery from extreme input
 * and freedom from allocation.
 */
#include "engine/filters/FilterUnit.h"
#include "engine/filters/VoltageLadderModel.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>
#include <limits>
#include <memory>
#include <numbers>
#include <string>

// The Voltage LP (model 6): its loop-gain law, its design, its solve and the
// channel's output stage for the drive.

namespace
{

using velmor::FilterUnit;
using velmor::VoltageLadderModel;
using velmor::voltageLadderFeedbackGain;

// The host rate; the model computes its corner for twice this value, which is why the expected
// tangents below divide by 2 * rate.
constexpr double rate = 48000.0;
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

struct LawCase
{
    std::string label;
    float cutoffHz;
    float resonance;
    // Expected k. At full resonance it is 5.05 up to 1500 Hz and 5.0 from 14 kHz, linear in Hz
    // between: 7750 Hz is half of the 12500 Hz span, so 5.025.
    double loopGain;
};

class VoltageLadderLaw : public testing::TestWithParam<LawCase>
{
};

TEST_P (VoltageLadderLaw, GivesTheLoopGainOfTheTables)
{
    const auto& c = GetParam();
    EXPECT_NEAR (voltageLadderFeedbackGain (c.cutoffHz, c.resonance), c.loopGain, 1.0e-6);
}

// Resonance 0.79 is R = 100.33 of the 96..104 interval, t = 0.5413: rows A
// and B there are 4.00990 and 0.06459; below 400 Hz B counts in full.
constexpr double rowAt079 = 3.88000011 + (4.11999989 - 3.88000011) * ((127.0 * 0.79f - 96.0) / 8.0);
constexpr double rowBAt079 = 0.07 + (0.06 - 0.07) * ((127.0 * 0.79f - 96.0) / 8.0);
// Row C at the same t of 0.5413 is about 3.60825. The 2600 Hz case therefore expects 4.00990 +
// (3.60825 - 4.00990) * 0.088, about 3.97455. Writing 0.79f keeps the float rounding that the
// function's own argument carries.
constexpr double rowCAt079 = 3.5 + (3.7 - 3.5) * ((127.0 * 0.79f - 96.0) / 8.0);
// 2600 Hz lies past the 2.7 octaves above 400 Hz over which row B fades, and
// (2600 - 1500) / 12500 = 0.088 of the way from the low-cutoff to the high-cutoff row.

INSTANTIATE_TEST_SUITE_P (
    Law,
    VoltageLadderLaw,
    testing::Values (LawCase{ "noResonanceAt20Hz", 20.0f, 0.0f, 0.0 },
                     LawCase{ "noResonanceAt1500Hz", 1500.0f, 0.0f, 0.0 },
                     LawCase{ "noResonanceAt20kHz", 20000.0f, 0.0f, 0.0 },
                     LawCase{ "fullResonanceAt100Hz", 100.0f, 1.0f, 5.05 },
                     LawCase{ "fullResonanceAt1499Hz", 1499.0f, 1.0f, 5.05 },
                     LawCase{ "fullResonanceAt14kHz", 14000.0f, 1.0f, 5.0 },
                     LawCase{ "fullResonanceAt19kHz", 19000.0f, 1.0f, 5.0 },
                     LawCase{ "fullResonanceHalfWayAt7750Hz", 7750.0f, 1.0f, 5.025 },
                     LawCase{ "bothRowsMeetAtBreakpoint24", 9000.0f, 24.0f / 127.0f, 0.95547003 },
                     LawCase{ "rowBInFullAt200Hz", 200.0f, 0.79f, rowAt079 + rowBAt079 },
                     LawCase{ "rowBInFullAt400Hz", 400.0f, 0.79f, rowAt079 + rowBAt079 },
                     LawCase{ "rowBGoneAt2600HzAndRowCBlendedIn", 2600.0f, 0.79f, rowAt079 + (rowCAt079 - rowAt079) * 0.088 } ),
    [] (const auto& info) { return info.param.label; });

TEST (VoltageLadderDesign, ClampsTheCutoffAndReplacesNonFiniteInputs)
{
    struct Case
    {
        float cutoffHz;
        float resonance;
        float designedHz;
        float designedResonance;
    };
    // The cutoff range is 10 Hz to 0.4 * 48000 = 19200 Hz. NaN becomes 1000 Hz or resonance 0, and
    // the two inputs are replaced independently: a NaN cutoff keeps its resonance of 0.5.
    for (const auto& c : { Case{ 5.0f, 0.0f, 10.0f, 0.0f },
                           Case{ 30000.0f, 0.0f, 0.4f * static_cast<float> (rate), 0.0f },
                           Case{ nan, 0.5f, 1000.0f, 0.5f },
                           Case{ 800.0f, nan, 800.0f, 0.0f },
                           Case{ 800.0f, 3.0f, 800.0f, 1.0f } })
    {
        // A fresh model for each case, so that no stored value from the previous one can satisfy
        // the checks.
        VoltageLadderModel model;
        model.prepare (rate);
        model.design (c.cutoffHz, c.resonance);
        EXPECT_FLOAT_EQ (model.cachedCutoffHz, c.designedHz) << c.cutoffHz;
        EXPECT_FLOAT_EQ (model.cachedResonance, c.designedResonance) << c.resonance;
        // The gain must follow the clamped values, not the requested ones.
        EXPECT_DOUBLE_EQ (model.k, voltageLadderFeedbackGain (c.designedHz, c.designedResonance));
    }

    // 5 Hz at resonance 0 is the 10 Hz corner of the doubled rate.
    VoltageLadderModel model;
    model.prepare (rate);
    model.design (5.0f, 0.0f);
    EXPECT_DOUBLE_EQ (model.g, std::tan (std::numbers::pi * 10.0 / (2.0 * rate)));
}

TEST (VoltageLadderDesign, ARepeatLeavesTheRecomputeFlag)
{
    VoltageLadderModel model;
    model.prepare (rate);
    model.design (1200.0f, 0.4f);
    EXPECT_TRUE (model.recompute);
    // Lowered by hand so that the next line can tell whether an identical design raises it again.
    model.recompute = false; // as the output stage leaves it
    model.design (1200.0f, 0.4f);
    EXPECT_FALSE (model.recompute);
    model.design (1200.0f, 0.45f);
    EXPECT_TRUE (model.recompute);
}

TEST (VoltageLadderDesign, FullResonanceLowersAndLiftsTheCorner)
{
    // k = 5.05 at 1 kHz: high-loop weight 1, low-loop weight 0; the corner is
    // pulled down by 0.0015 per resonance step above 96 and lifted by the excess.
    VoltageLadderModel model;
    model.prepare (rate);
    model.design (1000.0f, 1.0f);
    EXPECT_DOUBLE_EQ (model.highLoopWeight, 1.0);
    EXPECT_DOUBLE_EQ (model.lowLoopWeight, 0.0);
    EXPECT_NEAR (model.lowCutoffWeight, 1.0, 1.0e-9);
    // Resonance 1 is step 127, 31 above 96, which gives 1 - 0.0465 = 0.9535. The excess of k over
    // 4 is 1.05 and lifts by 1 + 0.0315 / 1.525, about 1.02066. Together the corner lands near
    // 973.2 Hz.
    const double expectedHz = (1.0 - 0.0015 * 31.0) * 1000.0 * (1.0 + 0.03 * 1.05 / (0.5 * 1.05 + 1.0));
    EXPECT_NEAR (model.cachedEffectiveCutoffHz, expectedHz, 1.0e-6);
    EXPECT_NEAR (model.g, std::tan (std::numbers::pi * expectedHz / (2.0 * rate)), 1.0e-12);
}

struct DriveCase
{
    std::string label;
    float drive;
    double postGain;
    double bias;
};

class VoltageLadderOutputStage : public testing::TestWithParam<DriveCase>
{
};

TEST_P (VoltageLadderOutputStage, TakesItsDriveTableRow)
{
    // At resonance 0 the high-loop weight is 0: the table row alone sets the post gain and bias.
    const auto& c = GetParam();
    VoltageLadderModel model;
    model.prepare (rate);
    model.design (1000.0f, 0.0f);
    // The post gain and bias are read after a process call because the drive arrives there and not
    // in design. The input can be silent, since the gains do not depend on it.
    model.process (0.0f, c.drive);
    EXPECT_NEAR (model.postGain, c.postGain, 1.0e-9);
    EXPECT_NEAR (model.bias, c.bias, 1.0e-9);
    EXPECT_FALSE (model.recompute);
}

// Drives below 1 and NaN count as 1, and the table ends at 16, so 32 and 100 must give the same
// row as 16.
INSTANTIATE_TEST_SUITE_P (Drive,
                          VoltageLadderOutputStage,
                          testing::Values (DriveCase{ "driveOneIsRowZero", 1.0f, 2.20105764, 0.0 },
                                           DriveCase{ "driveBelowOneIsOne", 0.25f, 2.20105764, 0.0 },
                                           DriveCase{ "nanDriveIsOne", nan, 2.20105764, 0.0 },
                                           DriveCase{ "drive16IsTheLastRow", 16.0f, 30.74241775, 0.11138958 },
                                           DriveCase{ "drive32IsTheLastRow", 32.0f, 30.74241775, 0.11138958 },
                                           DriveCase{ "drive100IsTheLastRow", 100.0f, 30.74241775, 0.11138958 }),
                          [] (const auto& info) { return info.param.label; });

TEST (VoltageLadderOutputStage, ANewDesignRecomputesItAtTheSameDrive)
{
    VoltageLadderModel model;
    model.prepare (rate);
    model.design (1000.0f, 0.0f);
    model.process (0.1f, 4.0f);
    const double before = model.outputGain;
    // The drive stays at 4, so an output stage that watched the drive alone would keep its old
    // gains; the recompute flag is what carries the change across.
    model.design (1000.0f, 1.0f); // k = 5.05: the high-loop weight changes the gains
    EXPECT_TRUE (model.recompute);
    model.process (0.1f, 4.0f);
    EXPECT_FALSE (model.recompute);
    EXPECT_NE (model.outputGain, before);
}

// Gives a prepared channel with the model selected first and designed second; the test below takes
// the opposite order.
std::unique_ptr<FilterUnit> voltageChannel (float cutoffHz, float resonance)
{
    auto unit = std::make_unique<FilterUnit>();
    unit->prepare (rate, 0.0);
    unit->setModel (6);
    unit->setMode (0);
    unit->setCutoffAndResonance (cutoffHz, resonance);
    return unit;
}

TEST (VoltageLadderChannel, ChoosingTheModelDesignsItForTheChannelsCutoff)
{
    auto unit = std::make_unique<FilterUnit>();
    unit->prepare (rate, 0.0);
    // Set while the model is not yet selected, so setModel itself has to design it from the stored
    // cutoff and resonance.
    unit->setCutoffAndResonance (700.0f, 1.0f);
    unit->setModel (6);
    EXPECT_FLOAT_EQ (unit->voltageLadder.cachedCutoffHz, 700.0f);
    EXPECT_DOUBLE_EQ (unit->voltageLadder.k, 5.05);
    unit->setCutoffAndResonance (2000.0f, 0.0f);
    EXPECT_DOUBLE_EQ (unit->voltageLadder.k, 0.0);
}

/** Frequency (Hz) of a signal from its upward zero crossings. */
double crossingFrequencyHz (const std::vector<float>& x)
{
    int first = -1;
    int last = -1;
    int crossings = 0;
    for (size_t n = 1; n < x.size(); ++n)
        if (x[n - 1] < 0.0f && x[n] >= 0.0f)
        {
            if (first < 0)
                first = static_cast<int> (n);
            last = static_cast<int> (n);
            ++crossings;
        }
    // A run of crossings spans one period fewer than their number: 11 crossings from sample 480 to
    // 5280 give 10 * 48000 / 4800 = 100 Hz. With fewer than two there is no period and no valid
    // divisor, so the result is 0.
    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}

TEST (VoltageLadderChannel, AboveTheOscillationPointItRingsFromSilenceNearTheCutoff)
{
    for (const float cutoff : { 500.0f, 1000.0f, 3000.0f })
    {
        auto unit = voltageChannel (cutoff, 1.0f);
        // 4 is the loop gain at which four equal stages start to oscillate; below it the ring
        // would die away and the rest of the test would have no meaning.
        ASSERT_GT (unit->voltageLadder.k, 4.0);
        std::vector<float> tail;
        for (int n = 0; n < static_cast<int> (rate); ++n)
        {
            const float y = unit->processSample (0.0f, 1.0f, 0);
            ASSERT_TRUE (std::isfinite (y));
            // The first half second is left out so that the build-up from silence does not lower
            // the measured level.
            if (n >= static_cast<int> (0.5 * rate))
                tail.push_back (y);
        }
        double power = 0.0;
        for (const float y : tail)
            power += static_cast<double> (y) * y;
        EXPECT_GT (std::sqrt (power / static_cast<double> (tail.size())), 0.05) << cutoff << " Hz";
        // A quarter of an octave either way, so 1000 Hz may ring from about 841 to 1189 Hz. A
        // signal without crossings gives log2(0), minus infinity, and fails.
        EXPECT_NEAR (std::log2 (crossingFrequencyHz (tail) / cutoff), 0.0, 0.25) << cutoff << " Hz";
    }
}

TEST (VoltageLadderChannel, BelowTheOscillationPointSilenceStaysSilent)
{
    auto unit = voltageChannel (1000.0f, 0.7f);
    ASSERT_LT (unit->voltageLadder.k, 4.0);
    // Exact zeros: a seed injected below the oscillation point would show up here, however small.
    for (int n = 0; n < 4800; ++n)
        ASSERT_EQ (unit->processSample (0.0f, 1.0f, 0), 0.0f) << "sample " << n;
}

TEST (VoltageLadderChannel, TheSeedWatchesTheFirstAndLastStates)
{
    // A loop whose middle states hold a signal but whose first and last are
    // empty is seeded; one whose last state holds a signal is not.
    const auto runAfter = [] (std::array<double, 4> states, bool preSeeded)
    {
        // A new model per call, so the two runs compared differ in nothing but the first state.
        VoltageLadderModel model;
        model.prepare (rate);
        model.design (1000.0f, 1.0f);
        model.states = states;
        if (preSeeded)
            model.states[0] = 0.001;
        return model.process (0.0f, 1.0f);
    };
    const std::array<double, 4> middleOnly{ 0.0, 0.3, 0.2, 0.0 };
    // Equal outputs show that the model, finding its first and last states empty, puts in the same
    // 0.001 that the test places by hand.
    EXPECT_EQ (runAfter (middleOnly, false), runAfter (middleOnly, true));
    const std::array<double, 4> lastToo{ 0.0, 0.3, 0.2, 0.05 };
    // Here the last state is filled, so the model adds no seed and the hand-placed 0.001 remains
    // as a difference.
    EXPECT_NE (runAfter (lastToo, false), runAfter (lastToo, true));
}

TEST (VoltageLadderSolve, TakesAtMostTwoPassesAndOneWhenSettled)
{
    VoltageLadderModel model;
    model.prepare (rate);
    model.design (2000.0f, 0.5f);
    model.solve (0.0);
    EXPECT_EQ (model.lastNewtonPasses, 1); // nothing moves
    // Loud seeded noise, far beyond the saturator's knee: both passes are
    // needed, never more, and the loop input stays within its clamp.
    uint32_t seed = 12345u;
    int most = 0;
    for (int n = 0; n < 4000; ++n)
    {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        // The 24-bit value divided by 2^23, less 1, lies in [-1, 1), so the input spans -24 up to
        // just below 24.
        ASSERT_TRUE (std::isfinite (model.solve (24.0 * (static_cast<double> (seed >> 8) / 8388608.0 - 1.0))));
        ASSERT_LE (std::abs (model.loopInput), 1.0);
        most = std::max (most, model.lastNewtonPasses);
    }
    // Equality checks both sides at once: some sample needed the second pass and none took a
    // third.
    EXPECT_EQ (most, 2);
    for (int n = 0; n < 2000; ++n)
        model.solve (1.0e-3 * std::sin (0.01 * n));
    // Continues the sine at the phase where the settling run stopped; a jump in the input could
    // call for a second pass again.
    for (int n = 0; n < 8; ++n)
        model.solve (1.0e-3 * std::sin (0.01 * (2000 + n)));
    EXPECT_EQ (model.lastNewtonPasses, 1);
}

TEST (VoltageLadderChannel, ExtremeInputsStayFiniteAndTheFilterRecovers)
{
    auto unit = voltageChannel (1200.0f, 0.6f);
    // Cycled through 100 times at a drive of 32, so each non-finite value meets states left by the
    // huge ones before it.
    const float extremes[]{ 1.0e30f, -1.0e30f, std::numeric_limits<float>::infinity(), nan,
                            std::numeric_limits<float>::max() };
    for (int n = 0; n < 500; ++n)
        ASSERT_TRUE (std::isfinite (unit->processSample (extremes[n % 5], 32.0f, 0))) << "sample " << n;
    float tail = 1.0f;
    for (int n = 0; n < static_cast<int> (rate); ++n)
        tail = unit->processSample (0.0f, 1.0f, 0);
    // Resonance 0.6 is below the oscillation point, so a second of silence must empty the loop. A
    // NaN tail fails this comparison as well.
    EXPECT_LT (std::abs (tail), 1.0e-4f);
}

TEST (VoltageLadderChannel, DesignsAndSamplesAllocateNothing)
{
    auto unit = voltageChannel (1000.0f, 0.3f);
    // Created after the channel, whose own construction allocates and must not be counted.
    velmor::test::ScopedAllocationCounter counter;
    for (int step = 0; step < 64; ++step)
    {
        // Sweeps 100 to 19000 Hz and resonance 0 to 1.008, slightly past its limit, so each step
        // brings a new design.
        unit->setCutoffAndResonance (100.0f + 300.0f * static_cast<float> (step), 0.016f * static_cast<float> (step));
        // The drive changes with every sample, from 1 to 4.5, so the output stage is recomputed
        // inside the counted stretch too.
        for (int n = 0; n < 64; ++n)
            unit->processSample (0.3f * std::sin (0.05f * static_cast<float> (64 * step + n)), 1.0f + 0.5f * (n % 8), 0);
    }
    unit->reset();
    EXPECT_EQ (counter.allocations(), 0u);
}

} // namespace
