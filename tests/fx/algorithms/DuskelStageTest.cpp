#include "BrandedStageTestSupport.h"

#include "fx/algorithms/DuskelStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

using namespace velmor;

DuskelStage makeStage (DuskelSettings s)
{
    DuskelStage stage;
    stage.settings = s;
    stage.prepare (48000.0);
    return stage;
}

struct CompressorCase
{
    const char* name;
    float pressure;
    float detector;
    float thresholdDb;
    float ratio;
    float reductionDb;
    float drive;
};

class DuskelCompressor : public ::testing::TestWithParam<CompressorCase>
{
};

TEST_P (DuskelCompressor, SetsThresholdRatioReductionAndDrive)
{
    const auto& c = GetParam();
    const auto figures = duskelCompression (c.detector, c.pressure);
    EXPECT_NEAR (20.0f * std::log10 (figures.threshold), c.thresholdDb, 1.0e-4f) << c.name;
    EXPECT_FLOAT_EQ (figures.ratio, c.ratio) << c.name;
    EXPECT_NEAR (figures.reductionDb, c.reductionDb, 1.0e-3f) << c.name;
    EXPECT_NEAR (figures.drive, c.drive, 1.0e-5f) << c.name;
}

// At pressure 1 a detector at 0 dBFS is 30 dB over the threshold; ratio 12
// keeps 1/12 of it: 27.5 dB of reduction, the drive 2 x 10^(-27.5/20).
INSTANTIATE_TEST_SUITE_P (
    Figures,
    DuskelCompressor,
    ::testing::Values (CompressorCase{ "pressureZeroLoud", 0.0f, 4.0f, -12.0f, 1.0f, 0.0f, 1.0f },
                       CompressorCase{ "pressureOneQuiet", 1.0f, 0.01f, -30.0f, 12.0f, 0.0f, 2.0f },
                       CompressorCase{ "pressureOneFullScale", 1.0f, 1.0f, -30.0f, 12.0f, 27.5f, 2.0f * 0.0421696503f },
                       CompressorCase{
                           "pressureHalfBelowThreshold", 0.5f, 0.0630957f, -21.0f, 6.5f, 0.0f, 1.41421356f }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (DuskelStage, FullHeatOnSilenceStaysExactlyZero)
{
    for (const bool furnace : { false, true })
    {
        DuskelSettings s;
        s.heat = 1.0f;
        s.mode = furnace;
        auto stage = makeStage (s);
        const auto out = test::renderStage (stage, 4800, [] (int, int) { return 0.0f; });
        for (const float x : out)
            ASSERT_EQ (x, 0.0f) << (furnace ? "Furnace" : "Velvet");
    }
}

// With heat and body 0 and drive 1 the signal reaches the tone filter
// unshaped: 18 kHz leaves it, 16 kHz applies the two-pole fully and 17 kHz
// takes half of each.
TEST (DuskelStage, TheToneLowPassFadesInBetweenEighteenAndSixteenKilohertz)
{
    DuskelSettings s;
    s.heat = s.body = 0.0f;
    auto stage = makeStage (s);
    stage.updateTone (7000.0f);
    DuskelChannel open, half, full;
    for (int n = 0; n < 200; ++n)
    {
        const auto x = static_cast<float> (std::sin (0.9 * n));
        const float y18 = stage.processSample (open, x, 0.0f, 0.0f, 1.0f, 18000.0f, 0.0f, 0.0f);
        const float y17 = stage.processSample (half, x, 0.0f, 0.0f, 1.0f, 17000.0f, 0.0f, 0.0f);
        const float y16 = stage.processSample (full, x, 0.0f, 0.0f, 1.0f, 16000.0f, 0.0f, 0.0f);
        ASSERT_EQ (y18, x) << n;
        ASSERT_NEAR (y16, full.tone2, 1.0e-6f) << n;
        ASSERT_NEAR (y17, 0.5f * (y16 + y18), 1.0e-6f) << n;
    }
}

TEST (DuskelStage, TheReductionReadsZeroBelowTheThresholdAndRisesOnALoudInput)
{
    DuskelSettings s;
    s.pressure = 1.0f;
    auto stage = makeStage (s);
    test::renderStage (stage, 4800, [] (int n, int) { return 0.005f * static_cast<float> (std::sin (0.05 * n)); });
    EXPECT_EQ (stage.reductionDb, 0.0f);
    test::renderStage (stage, 4800, [] (int n, int) { return 0.9f * static_cast<float> (std::sin (0.05 * n)); });
    EXPECT_GT (stage.reductionDb, 20.0f);
}

TEST (DuskelStage, NonFiniteSettingsTakeTheirDefaults)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    DuskelSettings s{ inf, -inf, std::numeric_limits<float>::quiet_NaN(), inf, false, false };
    const auto stage = makeStage (s);
    EXPECT_EQ (stage.settings.heat, 0.6f);
    EXPECT_EQ (stage.settings.body, 0.5f);
    EXPECT_EQ (stage.settings.pressure, 0.35f);
    EXPECT_EQ (stage.settings.toneHz, 7500.0f);
}

TEST (DuskelStage, ToneModulationIsFourOctavesAndOtherOffsetsOne)
{
    DuskelSettings s;
    auto stage = makeStage (s);
    test::renderStage (stage, 2, [] (int, int) { return 0.1f; }, { 5.0f, -5.0f, 0.5f, 9.0f });
    EXPECT_EQ (stage.modulation.received, (std::array<float, 4>{ 1.0f, -1.0f, 0.5f, 4.0f }));
}

TEST (DuskelStage, InputsAreFlushedAndClampedToEight)
{
    DuskelSettings s;
    s.heat = 1.0f;
    s.pressure = 1.0f;
    test::expectInputsFlushedAndClamped (makeStage (s), makeStage (s));
}

} // namespace
