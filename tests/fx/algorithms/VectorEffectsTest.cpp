// Vector Effects (type 34): the stage chain's bound and its stage count, and
// each sub-model through the slot engine's value mapping.

#include "FxEngineTestSupport.h"

#include "fx/algorithms/SaturationStage.h"
#include "fx/algorithms/VectorEffectsFx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace
{

using namespace velmor;
using test::makeEngineSetSettings;
using test::makeFxEngine;
using test::renderFx;

constexpr int kVectorEffects = 34;
constexpr double kRate = 48000.0;

using Mode = VectorEffectsFx::Mode;
// These constants are passed straight to engineFor and to VectorEffectsFx::configure as mode
// numbers, so Mode has to keep converting implicitly to int.
constexpr auto saturation = Mode::saturation;
constexpr auto stereoDelay = Mode::stereoDelay;
constexpr auto dualEqualizer = Mode::dualEqualizer;
constexpr auto resonantFilter = Mode::resonantFilter;
constexpr auto phaseNetwork = Mode::phaseNetwork;
constexpr auto stereoLevel = Mode::stereoLevel;
constexpr auto threeBandTransfer = Mode::threeBandTransfer;

// Each pair in rows is a row index and its value. The stage count is not a row: it travels in
// driveStages and has to be set before makeFxEngine receives the settings.
std::unique_ptr<FxSlotEngine> engineFor (int mode, std::initializer_list<std::pair<int, float>> rows, int stages = 1)
{
    auto s = makeEngineSetSettings (kVectorEffects, mode, rows);
    s.driveStages = stages;
    return makeFxEngine (kVectorEffects, s);
}

/** One silent sample: the engine configures its model on its first sample. */
FxSlotEngine& settled (FxSlotEngine& engine)
{
    // The reference returned is the engine passed in, so a caller can read the configured model in
    // the same expression. Without this sample the model would not yet reflect the settings.
    float l = 0.0f, r = 0.0f;
    engine.process (l, r);
    return engine;
}

struct ClipCase
{
    // expected belongs to x as given; the test negates both to cover the other polarity.
    float x, expected;
};

class SaturationClip : public ::testing::TestWithParam<ClipCase>
{
};

// The curve must be odd: clip (-x) has to equal -clip (x), so one table of positive inputs checks
// both halves.
TEST_P (SaturationClip, IsLinearThenQuadraticThenFlat)
{
    const auto& c = GetParam();
    EXPECT_NEAR (SaturationStage::clip (c.x), c.expected, 1e-6f) << c.x;
    EXPECT_NEAR (SaturationStage::clip (-c.x), -c.expected, 1e-6f) << -c.x;
}

// Up to 0.9054 the output is 1.0911 x, so 0.5 gives 0.54555. From 1.0946 on it stays at 1.0911.
// Between them it is 1.0911 (1 - (1.0946 - x)^2 / 0.3784001), which gives about 1.0653 at x = 1.
// The pieces meet without a step: at 0.9054 the distance to the knee is 0.1892, its square over
// 0.3784001 is 0.0946, and 1 - 0.0946 is 0.9054 again.
INSTANTIATE_TEST_SUITE_P (Cases,
                          SaturationClip,
                          ::testing::Values (ClipCase { 0.0f, 0.0f },
                                             ClipCase { 0.5f, 0.54555f },
                                             ClipCase { 0.9054f, 0.98788194f },
                                             ClipCase { 1.0f, 1.0911f * (1.0f - 0.0946f * 0.0946f / 0.3784001f) },
                                             ClipCase { 1.0946f, 1.0911f },
                                             ClipCase { 3.0f, 1.0911f },
                                             ClipCase { 1.0e6f, 1.0911f }));

// All eight stages are prepared even where a test runs fewer, because the count handed to
// processSaturationStages can then go up to the size of the array.
std::array<SaturationStage, 8> preparedStages (float drive)
{
    std::array<SaturationStage, 8> stages;
    for (auto& stage : stages)
    {
        stage.prepare (kRate);
        stage.setDrive (drive);
    }
    return stages;
}

TEST (SaturationStages, ChainNeverExceedsTheClipCeiling)
{
    // Noise of amplitude 32 lies far beyond the flat part of the clip, so the bound is tested
    // under heavy overload and not just near the knee.
    const auto noise = test::noiseSignal (32.0f);
    for (int count = 1; count <= 8; ++count)
        for (const float drive : { 0.0f, 0.3f, 1.0f })
        {
            // Fresh stages for each count and drive keep the level state of one combination out of
            // the next.
            auto stages = preparedStages (drive);
            for (int n = 0; n < 20000; ++n)
            {
                float l = noise (n, 0), r = noise (n, 1);
                processSaturationStages (stages, count, l, r);
                ASSERT_LE (std::fabs (l), kSaturationCeiling) << count << " stages, drive " << drive << " at " << n;
                ASSERT_LE (std::fabs (r), kSaturationCeiling) << count << " stages, drive " << drive << " at " << n;
            }
        }
}

// The expected signal is built by hand from two separate stages with a factor of 3 between them.
// The comparison is exact, so the chain must do the same float operations in the same order, and a
// rescaled but mathematically equal version would fail.
TEST (SaturationStages, FirstStageTakesItsInputUnscaledAndLaterStagesTimesThree)
{
    auto chain = preparedStages (0.4f);
    auto single = preparedStages (0.4f);
    const auto sine = test::sineSignal (0.3f, 220.0);
    for (int n = 0; n < 4000; ++n)
    {
        float l = sine (n, 0), r = 0.5f * sine (n, 1);
        float expectedL = l, expectedR = r;
        single[0].processSample (expectedL, expectedR);
        expectedL *= 3.0f;
        expectedR *= 3.0f;
        single[1].processSample (expectedL, expectedR);
        processSaturationStages (chain, 2, l, r);
        ASSERT_EQ (l, expectedL) << n;
        ASSERT_EQ (r, expectedR) << n;
    }

    // With a count of 1 the factor of 3 must not appear at all, neither before the stage nor after
    // it.
    auto one = preparedStages (0.4f);
    auto reference = preparedStages (0.4f);
    for (int n = 0; n < 4000; ++n)
    {
        float l = sine (n, 0), r = sine (n, 1);
        float expectedL = l, expectedR = r;
        reference[0].processSample (expectedL, expectedR);
        processSaturationStages (one, 1, l, r);
        ASSERT_EQ (l, expectedL) << n;
    }
}

// The pre-gain grows exponentially with the drive: 0.369655 / 1.0911 is about 0.339 at drive 0,
// and at drive 0.5 it is multiplied by 10^0.975 to about 3.198. The threshold is kept as a power,
// hence the square: 0.75675 x 10^0.125 is about 1.009, which squares to about 1.018.
TEST (SaturationStages, UnchangedDriveKeepsTheGainsAndANewOneSetsThem)
{
    SaturationStage stage;
    stage.prepare (kRate);
    stage.setDrive (0.5f);
    EXPECT_NEAR (stage.preGain, std::pow (10.0, 0.975) * 0.369655 / 1.0911, 1e-5);
    EXPECT_NEAR (stage.thresholdPower, std::pow (0.75675 * std::pow (10.0, 0.125), 2.0), 1e-6);
    stage.preGain = 7.0f; // a stand-in that only a fresh design would replace
    stage.setDrive (0.5f);
    EXPECT_EQ (stage.preGain, 7.0f);
    stage.setDrive (0.0f);
    EXPECT_NEAR (stage.preGain, 0.369655 / 1.0911, 1e-6);
}

// No circuit row is set, so the expected circuit 4 is the default one. Row 0 at 100 and a sine of
// amplitude 20 push the chain hard enough that the peak has to land between 1 and the ceiling for
// each stage count.
TEST (VectorEffectsSaturation, DefaultCircuitRunsTheStageChainAndHonoursTheStageCount)
{
    const auto loud = test::sineSignal (20.0f, 110.0);
    for (const int stages : { 1, 4, 8 })
    {
        auto engine = engineFor (saturation, { { 0, 100.0f } }, stages);
        const auto out = renderFx (*engine, 24000, loud);
        EXPECT_EQ (engine->getVectorEffects().circuit, 4);
        EXPECT_EQ (engine->getVectorEffects().stageCount, stages);
        float peak = 0.0f;
        for (std::size_t n = 0; n < out.left.size(); ++n)
            peak = std::max ({ peak, std::fabs (out.left[n]), std::fabs (out.right[n]) });
        EXPECT_LE (peak, kSaturationCeiling) << stages;
        EXPECT_GT (peak, 1.0f) << stages << ": the stages drive into the clip";
    }
    // A request of 40 stages must be cut to 8, the largest count the chain is run with.
    auto clamped = engineFor (saturation, {}, 40);
    EXPECT_EQ (settled (*clamped).getVectorEffects().stageCount, 8);
}

TEST (VectorEffectsSaturation, ChangingTheStageCountRestartsTheStages)
{
    auto s = makeEngineSetSettings (kVectorEffects, saturation, { { 0, 80.0f } });
    auto engine = makeFxEngine (kVectorEffects, s);
    renderFx (*engine, 4800, test::sineSignal (2.0f, 110.0));
    // This guards the rest of the test: if the loud sine had left no level in the first stage, the
    // check after the change could not tell a restart from a stage that was idle all along.
    ASSERT_GT (engine->getVectorEffects().stages[0].meanSquare, 0.0f);
    s.driveStages = 3;
    engine->configure (kVectorEffects, s);
    float l = 0.0f, r = 0.0f;
    engine->process (l, r); // the next configure takes the new count
    // Together with the sample above, 17 silent samples pass, about 0.35 ms. The gain must then be
    // exactly 1, the value of a restarted stage that has heard only silence.
    for (int n = 0; n < 16; ++n)
        engine->process (l, r);
    EXPECT_EQ (engine->getVectorEffects().stageCount, 3);
    EXPECT_EQ (engine->getVectorEffects().stages[0].gain, 1.0f);
}

// Row 1 picks the circuit, row 2 the filter position, row 3 the filter frequency and row 5
// low-pass or high-pass. The first two renders differ only in rows 3 and 5, so with position 0
// they must match sample for sample.
TEST (VectorEffectsSaturation, FilterPositionNoneIgnoresTheFilterAndHighPassSwitchesIt)
{
    const auto tone = test::sineSignal (0.2f, 100.0);
    auto a = renderFx (*engineFor (saturation, { { 1, 1.0f }, { 2, 0.0f }, { 3, 200.0f }, { 5, 0.0f } }), 9600, tone);
    auto b = renderFx (*engineFor (saturation, { { 1, 1.0f }, { 2, 0.0f }, { 3, 5000.0f }, { 5, 1.0f } }), 9600, tone);
    EXPECT_EQ (a.left, b.left) << "FILTER POSITION 0 leaves the filter out";

    // The 100 Hz tone lies a factor of 50 below the 5000 Hz corner. A low-pass lets it through,
    // while even a first-order high-pass leaves about 1/50 of it, which clears the required ratio
    // of 20. Only the second half is measured, after the start has settled.
    auto lowPass = renderFx (*engineFor (saturation, { { 1, 1.0f }, { 2, 1.0f }, { 3, 5000.0f }, { 5, 0.0f } }), 9600, tone);
    auto highPass = renderFx (*engineFor (saturation, { { 1, 1.0f }, { 2, 1.0f }, { 3, 5000.0f }, { 5, 1.0f } }), 9600, tone);
    EXPECT_GT (test::rms (lowPass.left, 4800, 9600), 20.0 * test::rms (highPass.left, 4800, 9600));
}

// The second argument selects the curve. At full drive, x = 0.3 on curve 0 gives 0.15 / (0.18 +
// 0.01), about 0.789, and x = -0.4 on curve 2 is multiplied by 2.5 to -1 and held at -0.8333333.
// At drive 0, curve 0 is simply 0.5 x. Its denominator stays at 0.01 or more for the drives used
// here.
TEST (VectorEffectsSaturation, SavedCurvesFollowTheirFormulas)
{
    for (const float x : { -2.5f, -0.4f, 0.0f, 0.3f, 1.7f })
        for (const float d : { 0.0f, 0.5f, 1.0f })
        {
            EXPECT_FLOAT_EQ (VectorEffectsFx::shape (0, 0, x, d), 0.5f * x / (0.6f * d * std::fabs (x) + 1.0f - 0.99f * d));
            EXPECT_FLOAT_EQ (VectorEffectsFx::shape (0, 1, x, d), 0.97f * std::tanh ((1.585f * d * d + 0.515f) * x));
            EXPECT_FLOAT_EQ (VectorEffectsFx::shape (0, 2, x, d),
                             std::clamp ((1.5f * std::pow (d, 8.0f) + 0.5f * d + 0.5f) * x, -0.8333333f, 0.8333333f));
        }
}

// A constant input is pure offset, so whatever remains at the end is what the blocker let through.
// The two seconds rendered give it time to settle, and only the last sample is judged.
TEST (VectorEffectsSaturation, DcBlockerRemovesTheOffsetOfCircuitsTwelveAndThirteen)
{
    const auto constant = [] (int64_t, int) { return 0.5f; };
    for (const float circuit : { 12.0f, 13.0f })
    {
        auto out = renderFx (*engineFor (saturation, { { 1, circuit }, { 0, 60.0f } }), 96000, constant);
        EXPECT_LT (std::fabs (out.left.back()), 1e-3f) << circuit;
    }
}

// At 48 kHz, 250 ms is 12000 samples and 375 ms is 18000. The search takes the first sample that
// is not exactly 0, so it also fails if the dry impulse at sample 0 reaches the output.
TEST (VectorEffectsStereoDelay, RepeatsEachChannelAtItsTimeWithoutFeedback)
{
    auto engine = engineFor (stereoDelay, { { 0, 250.0f }, { 1, 375.0f }, { 2, 0.0f } });
    const auto out = renderFx (*engine, 48000, test::impulseSignal);
    const auto firstSound = [] (const std::vector<float>& x)
    {
        for (std::size_t n = 0; n < x.size(); ++n)
            if (x[n] != 0.0f)
                return static_cast<int> (n);
        return -1;
    };
    // The logarithmic rows map the positions back to the times within a hair.
    EXPECT_NEAR (firstSound (out.left), 12000, 1);
    // A second left repeat would fall at sample 24000, inside the quiet window from 23500 to 26000
    // checked below.
    EXPECT_NEAR (firstSound (out.right), 18000, 1);
    EXPECT_GT (test::rms (out.left, 12000, 12480), 1e-3);
    EXPECT_LT (test::rms (out.left, 23500, 26000), 1e-6) << "FEEDBACK 0 gives one repeat";
}

// Both times are 100 ms, or 4800 samples, and row 5 turns the ping-pong on. The impulse enters on
// the left only, sounds there at 4800 and crosses to the right one delay later, at 9600. The right
// channel must stay silent in the first window, otherwise the signal would have leaked across
// before its turn.
TEST (VectorEffectsStereoDelay, PingPongSendsTheLeftRepeatToTheRight)
{
    auto engine = engineFor (stereoDelay, { { 0, 100.0f }, { 1, 100.0f }, { 2, 50.0f }, { 5, 1.0f } });
    const auto leftOnly = [] (int64_t n, int channel) { return n == 0 && channel == 0 ? 1.0f : 0.0f; };
    const auto out = renderFx (*engine, 24000, leftOnly);
    EXPECT_GT (test::rms (out.left, 4800, 5300), 1e-4);
    EXPECT_LT (test::rms (out.right, 4800, 5300), 1e-7);
    EXPECT_GT (test::rms (out.right, 9600, 10100), 1e-4) << "the left repeat comes back on the right";
}

// The row is in percent and the delay keeps a factor, so 94 has to arrive as 0.94.
TEST (VectorEffectsStereoDelay, FeedbackIsLimitedByTheDelay)
{
    auto engine = engineFor (stereoDelay, { { 2, 94.0f } });
    EXPECT_NEAR (settled (*engine).getVectorEffects().delay.feedback, 0.94f, 1e-5f);
}

struct EqualizerCase
{
    const char* name;
    float lowType, highType;
    // The frequency of the test tone, not a filter corner; the corners are fixed at 500 Hz and
    // 2000 Hz in the test.
    double hz;
    bool attenuated;
};

class VectorEffectsEqualizer : public ::testing::TestWithParam<EqualizerCase>
{
};

// Each case is rendered with both gains at 0 and again with both at 12. Where the tone is cut, the
// two outputs must be identical, which shows that a pass type takes nothing from its gain row.
TEST_P (VectorEffectsEqualizer, PassTypesCutAndIgnoreTheirGains)
{
    const auto& c = GetParam();
    const auto tone = test::sineSignal (0.5f, c.hz);
    const auto render = [&] (float gain)
    {
        return renderFx (*engineFor (dualEqualizer,
                                     { { 0, 500.0f }, { 1, gain }, { 3, 2000.0f }, { 4, gain }, { 6, c.lowType }, { 7, c.highType } }),
                         24000,
                         tone);
    };
    const auto flat = render (0.0f);
    const auto boosted = render (12.0f);
    // Dividing by the RMS of the input sine makes 1.0 mean unchanged level, so the limit of 0.1
    // below asks for at least 20 dB of cut.
    const double level = test::rms (flat.left, 12000, 24000) / (0.5 / std::sqrt (2.0));
    if (c.attenuated)
    {
        EXPECT_LT (level, 0.1) << c.name;
        EXPECT_EQ (flat.left, boosted.left) << c.name << ": the gains have no effect";
    }
    else
    {
        // An octave from both corners the pass band loses well under 1 dB.
        EXPECT_GT (level, 0.85) << c.name;
        EXPECT_LT (level, 1.05) << c.name;
    }
}

// The names go through test::caseName because one of them holds a space, which GoogleTest does not
// accept in a parameter name.
INSTANTIATE_TEST_SUITE_P (Cases,
                          VectorEffectsEqualizer,
                          ::testing::Values (EqualizerCase { "LowHighPass", 2.0f, 2.0f, 40.0, true },
                                             EqualizerCase { "HighLowPass", 2.0f, 2.0f, 16000.0, true },
                                             EqualizerCase { "Pass band", 2.0f, 2.0f, 1000.0, false },
                                             EqualizerCase { "FlatShelves", 0.0f, 0.0f, 40.0, false }),
                          [] (const auto& info) { return test::caseName (info.param.name); });

// A first-order allpass with coefficient a answers an impulse with a, then 1 - a^2, then -a (1 -
// a^2). Near 800 Hz, t is about 0.0524 and a about -0.900, so the first three samples are about
// -0.900, 0.189 and 0.170. Any dry signal mixed in would change the first one.
TEST (VectorEffectsPhaseNetwork, OneStageIsAFirstOrderAllpass)
{
    auto engine = engineFor (phaseNetwork, { { 0, 800.0f }, { 1, 1.0f } });
    const auto out = renderFx (*engine, 4, test::impulseSignal);
    EXPECT_EQ (engine->getVectorEffects().phaseStages, 1);
    // The frequency is read back from the engine because the row mapping can return a value
    // slightly off the 800 that was asked for, and the samples are compared to within a few float
    // steps.
    const double t = std::tan (std::numbers::pi * engine->getEngineSetValue (0) / kRate);
    const auto a = static_cast<float> ((t - 1.0) / (t + 1.0));
    EXPECT_FLOAT_EQ (out.left[0], a);
    EXPECT_FLOAT_EQ (out.left[1], 1.0f - a * a);
    EXPECT_FLOAT_EQ (out.left[2], -a * (1.0f - a * a));

    // The temporary engine lives until the end of this full expression, so reading through the
    // reference from settled is valid here but could not be stored for a later line.
    EXPECT_EQ (settled (*engineFor (phaseNetwork, { { 1, 128.0f } })).getVectorEffects().phaseStages, 128);
}

// An allpass chain changes phase and not level, so even 64 stages must leave the sine at its input
// RMS. The first half is skipped because the start of the tone is not yet steady.
TEST (VectorEffectsPhaseNetwork, KeepsTheLevelOfASteadyTone)
{
    auto out = renderFx (*engineFor (phaseNetwork, { { 0, 800.0f }, { 1, 64.0f } }), 24000, test::sineSignal (0.5f, 1000.0));
    EXPECT_NEAR (test::rms (out.left, 12000, 24000), 0.5 / std::sqrt (2.0), 0.01);
}

struct LevelCase
{
    float levelDb, widthPercent;
};

class VectorEffectsStereoLevel : public ::testing::TestWithParam<LevelCase>
{
};

TEST_P (VectorEffectsStereoLevel, ScalesMidAndSide)
{
    const auto& c = GetParam();
    auto engine = engineFor (stereoLevel, { { 0, c.levelDb }, { 1, c.widthPercent } });
    const float inL = 0.6f, inR = -0.2f;
    float l = inL, r = inR;
    engine->process (l, r);
    // Gain and width come from the values the engine itself maps, so rounding in the rows does not
    // count as an error.
    const float gain = std::pow (10.0f, engine->getEngineSetValue (0) / 20.0f);
    const float width = engine->getEngineSetValue (1) / 100.0f;
    const float mid = 0.5f * (inL + inR), side = 0.5f * (inL - inR) * width;
    EXPECT_NEAR (l, (mid + side) * gain, 1e-5f);
    EXPECT_NEAR (r, (mid - side) * gain, 1e-5f);
    if (c.widthPercent == 0.0f)
        EXPECT_EQ (l, r) << "mono";
    if (c.widthPercent == 200.0f)
        EXPECT_NEAR (l - r, 2.0f * (inL - inR) * gain, 1e-4f) << "twice the side";
}

INSTANTIATE_TEST_SUITE_P (Cases,
                          VectorEffectsStereoLevel,
                          ::testing::Values (LevelCase { 0.0f, 0.0f }, LevelCase { 0.0f, 100.0f }, LevelCase { -6.0f, 200.0f },
                                             LevelCase { 24.0f, 50.0f }));

// 8000 Hz is four octaves above the 500 Hz corner. A first-order slope would leave about 1/16 of
// the tone there, so the limit of 0.05 needs a steeper filter.
TEST (VectorEffectsResonantFilter, LowPassCutsHighPartialsAndHoldsNoCombLines)
{
    auto engine = engineFor (resonantFilter, { { 0, 500.0f }, { 1, 0.0f } });
    for (const auto& unit : engine->getVectorEffects().filters)
        EXPECT_EQ (unit.lineMemory.getHeldBytes(), 0u);
    const auto high = renderFx (*engine, 24000, test::sineSignal (0.5f, 8000.0));
    EXPECT_LT (test::rms (high.left, 12000, 24000), 0.05 * 0.5 / std::sqrt (2.0));
    // A new engine is used for the low tone so that no filter state from the 8000 Hz render
    // carries over.
    auto low = renderFx (*engineFor (resonantFilter, { { 0, 500.0f }, { 1, 0.0f } }), 24000, test::sineSignal (0.5f, 100.0));
    EXPECT_GT (test::rms (low.left, 12000, 24000), 0.5 * 0.5 / std::sqrt (2.0));
}

// Row 5 is the index into kResonantModels. Both filter units are compared with the same entry,
// since a unit left on another model would make the two differ.
TEST (VectorEffectsResonantFilter, EveryCircuitTakesItsModelFromTheTable)
{
    for (int choice = 0; choice <= 10; ++choice)
    {
        auto engine = engineFor (resonantFilter, { { 5, static_cast<float> (choice) } });
        settled (*engine);
        EXPECT_EQ (engine->getVectorEffects().filters[0].model, VectorEffectsFx::kResonantModels[static_cast<std::size_t> (choice)]);
        EXPECT_EQ (engine->getVectorEffects().filters[1].model, VectorEffectsFx::kResonantModels[static_cast<std::size_t> (choice)]);
    }
}

TEST (VectorEffectsResonantFilter, ResponseAndSlopeChangesOfARunningUnitArmTheChangeOver)
{
    VectorEffectsFx fx;
    fx.prepare (kRate);
    // The model is driven directly here, so these are the values it works with and no slot engine
    // mapping lies in between.
    std::array<float, 32> v {};
    v[0] = 1000.0f;
    v[1] = 20.0f;
    v[6] = 50.0f;
    v[8] = 32.0f;
    fx.configure (resonantFilter, v);
    // These samples make the units running ones before anything changes.
    for (int n = 0; n < 64; ++n)
    {
        float l = 0.3f, r = 0.3f;
        fx.processSample (l, r);
    }
    // Clearing the flag first ties a later true to the one change that follows; otherwise a flag
    // left over from the first configure would pass the test.
    for (auto& unit : fx.filters)
        unit.changeOverPending = false;
    v[3] = 1.0f; // a new response
    fx.configure (resonantFilter, v);
    EXPECT_TRUE (fx.filters[0].changeOverPending);

    for (auto& unit : fx.filters)
        unit.changeOverPending = false;
    // The response in v[3] stays at 1, so the slope is the only difference from the previous
    // configure, and mode must still read 1 afterwards.
    v[4] = 1.0f; // the 24 dB slope
    fx.configure (resonantFilter, v);
    EXPECT_TRUE (fx.filters[0].changeOverPending);
    EXPECT_TRUE (fx.filters[0].secondStage);
    EXPECT_EQ (fx.filters[0].mode, 1);
}

// All 24 curve points go to -60 dB while the reference keeps its defaults. A uniform cut of 60 dB
// is a factor of 1000, so the required factor of 100, or 40 dB, leaves room for level that does
// not follow the points exactly.
TEST (VectorEffectsTransfer, CurvePointsSetTheBandGains)
{
    const auto noise = test::noiseSignal (0.3f);
    auto flat = renderFx (*engineFor (threeBandTransfer, {}), 48000, noise);
    std::initializer_list<std::pair<int, float>> cut { { 0, -60.0f },  { 1, -60.0f },  { 2, -60.0f },  { 3, -60.0f },
                                                       { 4, -60.0f },  { 5, -60.0f },  { 6, -60.0f },  { 7, -60.0f },
                                                       { 8, -60.0f },  { 9, -60.0f },  { 10, -60.0f }, { 11, -60.0f },
                                                       { 12, -60.0f }, { 13, -60.0f }, { 14, -60.0f }, { 15, -60.0f },
                                                       { 16, -60.0f }, { 17, -60.0f }, { 18, -60.0f }, { 19, -60.0f },
                                                       { 20, -60.0f }, { 21, -60.0f }, { 22, -60.0f }, { 23, -60.0f } };
    auto quiet = renderFx (*engineFor (threeBandTransfer, cut), 48000, noise);
    EXPECT_GT (test::rms (flat.left, 24000, 48000), 100.0 * test::rms (quiet.left, 24000, 48000));
}

// The same noise is rendered before and after, and both channels must match bit for bit, so any
// filter memory, delay content or level state that survives the reset shows up. The loop runs to
// kModes, which brings a newly added mode under this check without an edit here.
TEST (VectorEffectsModes, ResetLeavesNoStateOfAnySubModel)
{
    for (int mode = 0; mode < VectorEffectsFx::kModes; ++mode)
    {
        auto engine = engineFor (mode, {});
        const auto first = renderFx (*engine, 9600, test::noiseSignal (0.5f));
        // A different, louder signal runs just before the reset, so the state to be cleared is not
        // merely what the first noise render left behind.
        renderFx (*engine, 9600, test::sineSignal (0.9f, 300.0));
        engine->reset();
        const auto again = renderFx (*engine, 9600, test::noiseSignal (0.5f));
        EXPECT_EQ (first.left, again.left) << "mode " << mode;
        EXPECT_EQ (first.right, again.right) << "mode " << mode;
    }
}

} // namespace
