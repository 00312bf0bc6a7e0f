#include "FilterSweepHarness.h"

#include "engine/filters/ResponseCascadeWeights.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

// Rendered responses of the clean model's response stages at 48 and 96 kHz
// beyond what the shared sweep table checks: the cascade's levels follow
// its weights, the steep split's edges lie where its spread puts them.

namespace
{

using filtersweep::cleanStage;
using filtersweep::gainDb;
using velmor::FilterStageSwitch;

constexpr int lp = 0;
constexpr int hp = 1;
constexpr int bp = 2;
constexpr int notch = 4;

class ResponseStageSweep : public testing::TestWithParam<double>
{
protected:
    double rate() const { return GetParam(); }
};

/** What n Butterworth sections pass at a ratio x of frequency to their corner (below it for a low-pass). */
double butterworthDb (int sections, double ratio)
{
    return -sections * 10.0 * std::log10 (1.0 + std::pow (ratio, 4.0));
}

double qAt (double r)
{
    return 14.5 * std::expm1 (5.0 * r) / std::expm1 (5.0) + 0.5;
}

TEST_P (ResponseStageSweep, CascadePassbandLevelsFollowTheWeights)
{
    // Far below the cutoff a low-pass cascade passes at its level; far above
    // it a high-pass one does.
    constexpr float cutoffHz = 2000.0f;
    for (int order = 1; order <= 3; ++order)
        for (const float r : { 0.0f, 0.5f, 0.9f })
        {
            const double weight = velmor::responseCascadeWeight (r, order, 0);
            const auto lowPass = cleanStage (FilterStageSwitch::responseCascade, lp, cutoffHz, r, order);
            const auto highPass = cleanStage (FilterStageSwitch::responseCascade, hp, 500.0f, r, order);
            EXPECT_NEAR (gainDb (lowPass, rate(), 60.0), weight, 0.05) << "LP order " << order << " r " << r;
            EXPECT_NEAR (gainDb (highPass, rate(), 500.0 * 24.0), weight, 0.1) << "HP order " << order << " r " << r;
        }
}

TEST_P (ResponseStageSweep, CascadeBandPassPeaksAtTheCutoffByItsQAndWeight)
{
    constexpr float cutoffHz = 1000.0f;
    for (int order = 1; order <= 3; ++order)
        for (const float r : { 0.0f, 0.5f, 0.9f })
        {
            const auto band = cleanStage (FilterStageSwitch::responseCascade, bp, cutoffHz, r, order);
            const double expected = order * 20.0 * std::log10 (qAt (r)) + velmor::responseCascadeWeight (r, order, 3);
            EXPECT_NEAR (gainDb (band, rate(), cutoffHz), expected, 0.1) << "order " << order << " r " << r;
        }
}

TEST_P (ResponseStageSweep, OnePoleCascadesPassAtUnity)
{
    const auto lowPass = cleanStage (FilterStageSwitch::responseCascade, lp, 3000.0f, 0.9f, 0);
    const auto highPass = cleanStage (FilterStageSwitch::responseCascade, hp, 100.0f, 0.9f, 0);
    EXPECT_NEAR (gainDb (lowPass, rate(), 90.0), 0.0, 0.02);
    EXPECT_NEAR (gainDb (lowPass, rate(), 3000.0), -3.01, 0.05);
    EXPECT_NEAR (gainDb (highPass, rate(), 100.0 * 32.0), 0.0, 0.05);
}

TEST_P (ResponseStageSweep, SteepLowPassLiesThirtyDecibelsDownAtTheCutoffAndFarBelowAnOctaveUp)
{
    const auto steep = cleanStage (std::nullopt, lp, 1000.0f, 0.0f);
    EXPECT_NEAR (gainDb (steep, rate(), 250.0), butterworthDb (10, 0.25), 0.05);
    EXPECT_NEAR (gainDb (steep, rate(), 1000.0), -30.1, 0.3);
    EXPECT_LT (gainDb (steep, rate(), 2000.0), -100.0);
}

TEST_P (ResponseStageSweep, SteepHighPassMirrorsTheLowPass)
{
    const auto steep = cleanStage (std::nullopt, hp, 1000.0f, 0.0f);
    EXPECT_NEAR (gainDb (steep, rate(), 4000.0), butterworthDb (10, 0.25), 0.05);
    EXPECT_NEAR (gainDb (steep, rate(), 1000.0), -30.1, 0.3);
    EXPECT_LT (gainDb (steep, rate(), 500.0), -100.0);
}

TEST_P (ResponseStageSweep, SteepBandPassEdgesFollowTheSpread)
{
    // Each edge is a cascade's corner: 30 dB down there, the band between passes.
    struct Case
    {
        float spread;
        double ratio;
    };
    for (const Case c : { Case{ 0.0f, std::exp2 (1.4) }, Case{ 1.0f, 16.0 } })
    {
        const auto band = cleanStage (std::nullopt, bp, 1000.0f, 0.0f, 2, false, 0.5f, c.spread);
        // Between the edges each cascade gives up a little of the middle.
        EXPECT_NEAR (gainDb (band, rate(), 1000.0), 2.0 * butterworthDb (10, 1.0 / c.ratio), 0.1)
            << "spread " << c.spread;
        EXPECT_NEAR (gainDb (band, rate(), 1000.0 * c.ratio), -30.1, 0.6) << "spread " << c.spread;
        EXPECT_NEAR (gainDb (band, rate(), 1000.0 / c.ratio), -30.1, 0.6) << "spread " << c.spread;
    }
}

TEST_P (ResponseStageSweep, SteepNotchRejectsAroundTheCutoff)
{
    const auto notchAt0 = cleanStage (std::nullopt, notch, 1000.0f, 0.0f, 2, false, 0.5f, 0.0f);
    EXPECT_LT (gainDb (notchAt0, rate(), 1000.0), -25.0);
    EXPECT_NEAR (gainDb (notchAt0, rate(), 250.0), 0.0, 1.0);
    EXPECT_NEAR (gainDb (notchAt0, rate(), 4000.0), 0.0, 1.0);
}

TEST_P (ResponseStageSweep, DefaultStageLevelsFollowItsOutputGain)
{
    // Below the cutoff the loop passes 1 / (1 + k) of the input, times the output gain.
    for (const float r : { 0.0f, 0.5f, 1.0f })
    {
        const auto plain = cleanStage (FilterStageSwitch::responseBiquad, lp, 2000.0f, r);
        auto unit = filtersweep::preparedUnit (rate(), plain);
        const double k = unit->responseBiquad.k;
        const double expected = 20.0 * std::log10 (unit->responseBiquad.outputGain / (1.0 + k));
        EXPECT_NEAR (gainDb (plain, rate(), 2000.0 / 32.0), expected, 0.1) << "r " << r;
    }
}

INSTANTIATE_TEST_SUITE_P (Rates,
                          ResponseStageSweep,
                          testing::Values (48000.0, 96000.0),
                          [] (const auto& info)
                          { return std::to_string (static_cast<int> (info.param / 1000)) + "k"; });

} // namespace
