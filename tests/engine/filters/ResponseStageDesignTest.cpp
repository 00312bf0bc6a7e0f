/*
 * Runs the designs of four filter stages and compares the public fields they leave with formulas
 * written out here; no samples are processed. The small helpers return a stage that already knows
 * its sample rate, because the coefficients depend on it. Most tests then call design on the stage
 * itself, while a few go through FilterUnit to show what the channel clamps, passes on or stores.
 * Where one stage is designed several times in a row, the later checks also show that nothing
 * stale is left from the design before.
 */
#include "engine/filters/FilterUnit.h"
#include "engine/filters/ResponseBiquadStage.h"
#include "engine/filters/ResponseCascadeStage.h"
#include "engine/filters/ResponseCascadeWeights.h"
#include "engine/filters/SteepKernel.h"
#include "engine/filters/TabledResponseStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

// Designs of the clean model's response stages: the stage index the channel
// picks, and the coefficients each design gives for the cases that fix it.

namespace
{

using velmor::FilterStageSwitch;
using velmor::FilterUnit;

constexpr double pi = std::numbers::pi;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// ---- stage index ---------------------------------------------------------

struct IndexCase
{
    int order;
    int response;
    int index;
};

TEST (ResponseCascadeStageIndex, FollowsTheResponseAndTheOrder)
{
    // Low-pass and high-pass have an index of their own for order 0, while the other three
    // families share one index for orders 0 and 1. That makes 4 + 4 + 3 * 3 = 17 indices, 0 to 16.
    const IndexCase cases[]{
        // LP (and every response without a family of its own): the order.
        { 0, 0, 0 },
        { 1, 0, 1 },
        { 2, 0, 2 },
        { 3, 0, 3 },
        { 2, 6, 2 },
        { 3, 3, 3 },
        // HP: o + 4.
        { 0, 1, 4 },
        { 1, 1, 5 },
        { 2, 1, 6 },
        { 3, 1, 7 },
        // BP: 8 up to order 1, else o + 7.
        { 0, 2, 8 },
        { 1, 2, 8 },
        { 2, 2, 9 },
        { 3, 2, 10 },
        // Notch: 11 or o + 10.
        { 0, 4, 11 },
        { 1, 4, 11 },
        { 2, 4, 12 },
        { 3, 4, 13 },
        // Peak: 14 or o + 13.
        { 0, 5, 14 },
        { 1, 5, 14 },
        { 2, 5, 15 },
        { 3, 5, 16 },
        // Orders outside 0..3 are clamped.
        { 7, 0, 3 },
        { -1, 0, 0 },
        { 7, 1, 7 },
        { -1, 2, 8 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (velmor::responseCascadeStageIndex (c.order, c.response), c.index)
            << "order " << c.order << " response " << c.response;
}

// ---- response cascade ------------------------------------------------------

velmor::ResponseCascadeStage cascadeAt (double rate)
{
    // prepare has to come before design: the angle pi * cutoff / rate and the upper cutoff limit
    // both need the rate.
    velmor::ResponseCascadeStage stage;
    stage.prepare (rate);
    return stage;
}

// What a stage index must decode to. The order here starts at 1, so a one-pole reports order 1 and
// differs from the next index only in the flag.
struct CascadeCase
{
    int index;
    int family;
    int order;
    bool onePole;
};

TEST (ResponseCascadeStage, TheIndexGivesFamilyOrderAndOnePole)
{
    using F = velmor::ResponseCascadeFamily;
    // The last two rows lie outside 0 to 16 and take the nearest end: 17 reads as 16, -3 as 0.
    const CascadeCase cases[]{
        { 0, int (F::lowPass), 1, true },   { 1, int (F::lowPass), 1, false },   { 3, int (F::lowPass), 3, false },
        { 4, int (F::highPass), 1, true },  { 5, int (F::highPass), 1, false },  { 7, int (F::highPass), 3, false },
        { 8, int (F::bandPass), 1, false }, { 10, int (F::bandPass), 3, false }, { 11, int (F::notch), 1, false },
        { 13, int (F::notch), 3, false },   { 14, int (F::peak), 1, false },     { 16, int (F::peak), 3, false },
        { 17, int (F::peak), 3, false },    { -3, int (F::lowPass), 1, true },
    };
    for (const auto& c : cases)
    {
        auto stage = cascadeAt (48000.0);
        stage.design (c.index, 1000.0, 0.5);
        EXPECT_EQ (stage.family, c.family) << "index " << c.index;
        EXPECT_EQ (stage.order, c.order) << "index " << c.index;
        EXPECT_EQ (stage.onePole, c.onePole) << "index " << c.index;
    }
}

TEST (ResponseCascadeStage, OnePolesHaveLevelOneAndTheOthersTheirWeight)
{
    for (const double r : { 0.0, 0.6, 1.0 })
    {
        // One stage takes all five designs for a given resonance, so each has to write the level
        // anew, including the plain 1 of a one-pole.
        auto stage = cascadeAt (48000.0);
        for (const int index : { 0, 4 })
        {
            stage.design (index, 800.0, r);
            EXPECT_EQ (stage.level, 1.0) << "index " << index;
        }
        stage.design (17, 800.0, r); // treated as 16, peak of order 3: 0 dB
        EXPECT_EQ (stage.level, 1.0);
        // Index 9 is band-pass of order 2, which the weight function knows as family 3, not as
        // response 2. At resonance 0 its weight is 12 dB, a level of about 3.98.
        stage.design (9, 800.0, r);
        EXPECT_NEAR (stage.level, std::pow (10.0, velmor::responseCascadeWeight (r, 2, 3) / 20.0), 1.0e-12);
        stage.design (2, 800.0, r);
        EXPECT_NEAR (stage.level, std::pow (10.0, velmor::responseCascadeWeight (r, 2, 0) / 20.0), 1.0e-12);
    }
}

TEST (ResponseCascadeStage, CoefficientsFollowTheCutoffAndTheQLaw)
{
    auto stage = cascadeAt (48000.0);
    stage.design (2, 2000.0, 0.0);
    // g is tan (0.1309) = 0.13165, and k is 1 / Q. With k = 2 that gives a1 = 1 / 1.28064 = 0.7809
    // and a3 = 0.0135.
    EXPECT_NEAR (stage.g, std::tan (pi * 2000.0 / 48000.0), 1.0e-15);
    EXPECT_NEAR (stage.k, 2.0, 1.0e-12); // Q 0.5
    EXPECT_NEAR (stage.a1, 1.0 / ((stage.k + stage.g) * stage.g + 1.0), 1.0e-15);
    EXPECT_NEAR (stage.a3, stage.a1 * stage.g * stage.g, 1.0e-15);
    stage.design (2, 2000.0, 1.0);
    EXPECT_NEAR (stage.k, 1.0 / 15.0, 1.0e-12); // Q 15

    // The first-order high-pass keeps the untransformed angle.
    stage.design (4, 2000.0, 0.0);
    // The angle goes in without the tangent, 0.1309 instead of 0.13165; the gap widens as the
    // cutoff rises.
    EXPECT_NEAR (stage.g, pi * 2000.0 / 48000.0, 1.0e-15);
}

TEST (ResponseCascadeStage, BadCutoffAndResonanceTakeTheirDefaults)
{
    auto stage = cascadeAt (48000.0);
    // A NaN passes through ordinary comparisons, so it needs a replacement of its own: 1000 Hz and
    // resonance 0.
    stage.design (2, nan, nan);
    EXPECT_EQ (stage.cachedCutoffHz, 1000.0);
    EXPECT_EQ (stage.cachedResonance, 0.0);
    EXPECT_NEAR (stage.g, std::tan (pi * 1000.0 / 48000.0), 1.0e-15);

    stage.design (2, 5.0, 3.0);
    EXPECT_EQ (stage.cachedCutoffHz, 10.0);
    EXPECT_EQ (stage.cachedResonance, 1.0);
    // The limit of 0.49 times the rate, 23520 Hz here, keeps the tangent's angle below pi / 2,
    // where it would grow without bound.
    stage.design (2, 40000.0, -1.0);
    EXPECT_EQ (stage.cachedCutoffHz, 0.49 * 48000.0);
    EXPECT_EQ (stage.cachedResonance, 0.0);
}

TEST (ResponseCascadeStage, TheChannelClampsItsOrderAndKeepsThePostFiltersDesigned)
{
    auto unit = std::make_unique<FilterUnit>();
    unit->prepare (48000.0, 0.0);
    unit->setMode (2);
    unit->setStageEnabled (FilterStageSwitch::responseCascade, true);
    // The order is a plain field, so writing it designs nothing; the stage follows on the next
    // setCutoffAndResonance. Mode 2 is band-pass, where order 7 becomes 3 and gives index 3 + 7 =
    // 10.
    unit->cascadeOrder = 7;
    unit->setCutoffAndResonance (1500.0f, 0.3f);
    EXPECT_EQ (unit->responseCascade.stageIndex, 10);
    unit->cascadeOrder = -1;
    // Cutoff and resonance are the same as in the call before. A shortcut that compared just those
    // two would miss the new order and leave the index at 10.
    unit->setCutoffAndResonance (1500.0f, 0.3f);
    EXPECT_EQ (unit->responseCascade.stageIndex, 8);
    // The design carries on to the post filters.
    unit->setCutoffAndResonance (3100.0f, 0.3f);
    EXPECT_EQ (unit->postFilterA.cutoff, 3100.0f);
}

// ---- default response stage --------------------------------------------------

velmor::ResponseBiquadStage biquadAt (double rate)
{
    velmor::ResponseBiquadStage stage;
    stage.prepare (rate);
    return stage;
}

// Inputs of one design and the three values it must leave: the feedback k, the output gain and the
// emphasis.
struct BiquadCase
{
    int response;
    bool steep;
    double resonance;
    double k;
    double outputGain;
    double emphasis;
};

TEST (ResponseBiquadStage, FeedbackAndGainFollowTheResonanceTable)
{
    // Between table points both values are interpolated: resonance 0.45 lies halfway, giving k =
    // 1.057 and a gain of 2.2155. The steep flag changes gain and emphasis for response 0, but the
    // response 5 row has it set and keeps the plain values. Band-pass at resonance 1 scales 3.95
    // by 0.582 to about 2.299.
    const BiquadCase cases[]{
        { 0, false, 0.0, 0.0, 1.176, 0.25 },
        { 0, false, 0.15, 0.0, 1.176, 0.25 },
        { 1, false, 1.0, 3.85, 3.95, 0.25 },
        { 0, true, 1.0, 3.85, 3.95 * 0.923, 0.9 },
        { 0, true, 0.0, 0.0, 1.176 * 1.063, 0.9 },
        { 5, true, 0.45, 0.5 * (0.854 + 1.26), 0.5 * (2.026 + 2.405), 0.25 },
        { 4, false, 0.9, 3.41, 3.77, 0.25 },
        // Band-pass at 1 kHz: (0.674 - 0.08 r^2 - 0.012) B.
        { 2, false, 1.0, 3.85, (0.674 - 0.08 - 0.012) * 3.95, 0.25 },
    };
    for (const auto& c : cases)
    {
        auto stage = biquadAt (48000.0);
        stage.design (c.response, c.steep, 1000.0, c.resonance);
        EXPECT_NEAR (stage.k, c.k, 1.0e-12) << "response " << c.response << " r " << c.resonance;
        EXPECT_NEAR (stage.outputGain, c.outputGain, 1.0e-12) << "response " << c.response << " r " << c.resonance;
        EXPECT_EQ (stage.emphasis, c.emphasis);
    }
}

TEST (ResponseBiquadStage, TheCorrectedAngleIsCappedAtTheTopOfTheRange)
{
    auto stage = biquadAt (48000.0);
    stage.design (0, false, 30000.0, 0.0);
    EXPECT_EQ (stage.cachedCutoffHz, 21600.0);
    // The cutoff is first limited to 0.45 of the rate, 21600 Hz. The correction would raise that
    // to 0.45 * 1.3645 = 0.614, past the 0.5 where the tangent changes sign, so it stops at 0.47.
    const double g = std::tan (pi * 0.47);
    EXPECT_NEAR (stage.G, g / (g + 1.0), 1.0e-15);

    stage.design (0, false, 1000.0, 0.0);
    const double w = 1000.0 / 48000.0;
    // The correction is small at low cutoffs: w is 0.0208 here and the factor 1.00078.
    const double g1 = std::tan (pi * (1.0 + 1.8 * w * w) * w);
    EXPECT_NEAR (stage.G, g1 / (g1 + 1.0), 1.0e-15);
    EXPECT_NEAR (stage.solveFactor, 1.0, 1.0e-15); // no feedback below 0.1587
}

TEST (ResponseBiquadStage, TheChannelPassesItsSecondStageAsTheSteepFlag)
{
    auto unit = std::make_unique<FilterUnit>();
    unit->prepare (48000.0, 0.0);
    unit->setMode (0);
    unit->setStageEnabled (FilterStageSwitch::responseBiquad, true);
    unit->setSecondStage (true);
    unit->setCutoffAndResonance (30000.0f, 1.0f);
    EXPECT_TRUE (unit->responseBiquad.steep);
    EXPECT_EQ (unit->responseBiquad.cachedCutoffHz, 21600.0);
    // With the flag the gain is about 3.646; a channel that dropped it would give 3.95.
    EXPECT_NEAR (unit->responseBiquad.outputGain, 3.95 * 0.923, 1.0e-12);
}

// ---- steep kernel --------------------------------------------------------------

double sectionG (double hz, double rate)
{
    // The tangent of the half angle, with no limits applied, so the frequencies in the cases are
    // those left after the kernel's own clamping.
    return std::tan (pi * hz / rate);
}

// Cascade A is the low-pass side and B the high-pass side. Low-pass and high-pass responses check
// one of them, band-pass and notch both.
struct SteepCase
{
    int response;
    double cutoffHz;
    double spread;
    double aHz; ///< 0: cascade A not designed by this case
    double bHz; ///< 0: cascade B not designed by this case
};

TEST (SteepKernel, TheBandEdgesMoveApartWithTheSpread)
{
    const double rate = 96000.0;
    // For band-pass (2) the low-pass edge moves up and the high-pass edge down, from 1.4 octaves
    // each at spread 0 to 4 octaves, a factor of 16, at spread 1. For notch (4) they move the
    // other way, from 0.1 to 1 octave. Spread 3 counts as 1, and the cutoff is held between 20 and
    // 20000 Hz.
    const SteepCase cases[]{
        { 0, 1000.0, 0.5, 1000.0, 0.0 },
        { 1, 1000.0, 0.5, 0.0, 1000.0 },
        { 2, 1000.0, 0.0, 1000.0 * std::exp2 (1.4), 1000.0 / std::exp2 (1.4) },
        { 2, 1000.0, 1.0, 16000.0, 1000.0 / 16.0 },
        { 2, 1000.0, nan, 1000.0 * std::exp2 (2.7), 1000.0 / std::exp2 (2.7) }, // NaN: the default 0.5
        { 2, 1000.0, 3.0, 16000.0, 1000.0 / 16.0 },
        { 4, 1000.0, 0.0, 1000.0 / std::exp2 (0.1), 1000.0 * std::exp2 (0.1) },
        { 4, 1000.0, 1.0, 500.0, 2000.0 },
        { 0, 25000.0, 0.5, 20000.0, 0.0 },
        { 1, 5.0, 0.5, 0.0, 20.0 },
    };
    for (const auto& c : cases)
    {
        velmor::SteepKernel kernel;
        kernel.prepare (rate);
        kernel.design (c.response, c.cutoffHz, c.spread);
        if (c.aHz > 0.0)
        {
            EXPECT_NEAR (kernel.cascadeA.g, sectionG (c.aHz, rate), 1.0e-12) << "response " << c.response;
        }
        if (c.bHz > 0.0)
        {
            EXPECT_NEAR (kernel.cascadeB.g, sectionG (c.bHz, rate), 1.0e-12) << "response " << c.response;
        }
    }
    // These two check the factors used in the cases, not the kernel.
    EXPECT_NEAR (std::exp2 (1.4), 2.639, 1.0e-3);
    EXPECT_NEAR (std::exp2 (0.1), 1.072, 1.0e-3);
}

TEST (SteepKernel, SwitchingToHighPassLeavesTheLowPassCascadeAsItWas)
{
    velmor::SteepKernel kernel;
    kernel.prepare (48000.0);
    kernel.design (0, 1200.0, 0.5);
    // A copy, not a reference: a reference would follow the kernel through the second design and
    // the comparisons could not fail.
    const auto a = kernel.cascadeA;
    kernel.design (1, 3000.0, 0.5);
    EXPECT_EQ (kernel.cascadeA.g, a.g);
    EXPECT_EQ (kernel.cascadeA.a1, a.a1);
    EXPECT_NEAR (kernel.cascadeB.g, sectionG (3000.0, 48000.0), 1.0e-12);
}

TEST (SteepKernel, TheChannelStoresTheDefaultForANanSpread)
{
    auto unit = std::make_unique<FilterUnit>();
    unit->prepare (48000.0, 0.0);
    unit->setSteepSplit (true, std::numeric_limits<float>::quiet_NaN());
    // The replacement is made before the value is stored, so the field can be read back without
    // meeting a NaN. It is the same 0.5 that the kernel uses for itself.
    EXPECT_EQ (unit->steepSplitSpread, 0.5f);
}

// ---- tabled response stage ----------------------------------------------------

velmor::TabledResponseStage tabledAt (double rate)
{
    velmor::TabledResponseStage stage;
    stage.prepare (rate);
    return stage;
}

// One design with its expected corner and damping. A q of 0 means that the damping is not checked
// in that row.
struct TabledCase
{
    double cutoffHz;
    double resonance;
    double pulledShare; ///< the corner as a share of the cutoff
    double q;           ///< the damping is 1 / q
};

TEST (TabledResponseStage, TheTableSetsTheDampingAndTheCornerSitsBelowTheCutoff)
{
    const double rate = 48000.0;
    // The share starts at 0.835, gains up to 0.023 with resonance and another 0.17 at the two
    // lowest cutoffs, which is gone again by 500 Hz. At 1000 Hz without resonance the corner is
    // 835 Hz; at 20 Hz the share is 1.005.
    const TabledCase cases[]{
        { 1000.0, 0.0, 0.835, 0.0 },
        { 1000.0, 1.0, 0.835 + 0.023 * (1.0 - std::exp (-6.0)), 0.0 },
        { 20.0, 0.0, 0.835 + 0.17, 1.35 }, // below the first row: that row, full low-cutoff weight
        { 29.85, 0.97, 0.835 + 0.17 + 0.023 * (1.0 - std::exp (-6.0 * 0.97)), 3.97 }, // last column
        { 500.13, 0.5, 0.835 + 0.023 * (1.0 - std::exp (-3.0)), 3.39 },
        { 15124.82, 0.15, 0.835 + 0.023 * (1.0 - std::exp (-0.9)), 1.31 },
        { 20000.0, 0.0, 0.835, 1.0 }, // above the last row: that row
    };
    for (const auto& c : cases)
    {
        auto stage = tabledAt (rate);
        stage.design (c.cutoffHz, c.resonance, 0.25);
        const double g = std::tan (pi * c.pulledShare * c.cutoffHz / rate);
        EXPECT_NEAR (stage.designed.g, g, 1.0e-12) << c.cutoffHz << " Hz, r " << c.resonance;
        if (c.q > 0.0)
        {
            EXPECT_NEAR (stage.designed.k, 1.0 / c.q, 1.0e-12) << c.cutoffHz << " Hz, r " << c.resonance;
        }
        const double nominal = std::tan (pi * c.cutoffHz / rate);
        // The compensation is the squared ratio of the tangent at the nominal cutoff to that at
        // the moved corner. For 1000 Hz without resonance it is about 1.435.
        EXPECT_NEAR (stage.levelCompensation, (nominal / g) * (nominal / g), 1.0e-9);
        // The mix runs from -0.665 at resonance 0 to about -0.685 at resonance 1.
        EXPECT_NEAR (stage.mixCoefficient, -0.665 - (1.0 - std::exp (-5.0 * c.resonance)) * 0.02, 1.0e-15);
        EXPECT_EQ (stage.amount, 0.25);
    }
}

TEST (TabledResponseStage, DampingBlendsTheReciprocalsBetweenRowsAndColumns)
{
    // Halfway (in log frequency) between 185.99 and 500.13 Hz, halfway between r = 0.5 and 0.75.
    auto stage = tabledAt (48000.0);
    // The geometric mean, about 305 Hz, is the midpoint on a logarithmic scale; the arithmetic
    // mean would weight the rows unequally.
    stage.design (std::sqrt (185.99 * 500.13), 0.625, 0.5);
    // Blending 1 / q differs from blending q: the two columns give 0.2221 this way, but 1 / 4.915
    // = 0.2035 from the mean q. The final k is about 0.2255.
    const double low = 0.5 * (1.0 / 3.49 + 1.0 / 6.34);
    const double high = 0.5 * (1.0 / 3.39 + 1.0 / 6.14);
    EXPECT_NEAR (stage.designed.k, 0.5 * (low + high), 1.0e-12);
}

TEST (TabledResponseStage, PrepareSetsTheFixedSectionAndTheHighPass)
{
    for (const double rate : { 48000.0, 96000.0 })
    {
        // No design call follows, so these values must come from prepare alone. They depend on the
        // rate but not on cutoff or resonance, and two rates show that the angles are scaled while
        // the damping 40 / 43 stays put.
        auto stage = tabledAt (rate);
        const double t = std::tan (pi * 9.2 / rate);
        EXPECT_NEAR (stage.fixedLow.g, t, 1.0e-15);
        EXPECT_EQ (stage.fixedLow.k, 40.0 / 43.0);
        EXPECT_NEAR (stage.fixedLow.a1, 1.0 / ((t + 40.0 / 43.0) * t + 1.0), 1.0e-15);
        EXPECT_NEAR (stage.highPassG, std::tan (pi * 30.0 / rate), 1.0e-15);
    }
}

} // namespace
