/*
 * Renders noise and silence through a slot engine of type 14 in mode 6 and checks both the output
 * buffers and the state that getShimmer() reports. Each test starts from shimmerSettings(), builds
 * an engine from it and hands later changes over with configure(). An engine keeps its state
 * between renderFx() calls, so an early render is the setup for the next one and the order of the
 * calls matters. Levels are rms values over windows given in samples at 48 kHz.
 */
#include "FxEngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using namespace velmor;

constexpr int kShimmer = 6;
constexpr int kRate = 48000;
constexpr int kFreeze = 6, kModulation = 11, kShiftMix = 10, kDecay = 0;

FxEngineSettings shimmerSettings (bool lumen = false)
{
    auto s = test::makeFxSettings (14, kShimmer);
    s.shimmerCircuit = lumen ? 1 : 0;
    return s;
}

// The comparison is exact, so a residue of 1e-30 fails, and so does NaN because it compares
// unequal to zero. A begin at or past the end leaves nothing to test and gives true, so callers
// must keep it below the rendered length.
bool allZero (const std::vector<float>& x, size_t begin = 0)
{
    for (size_t i = begin; i < x.size(); ++i)
        if (x[i] != 0.0f)
            return false;
    return true;
}

TEST (ShimmerReverb, SilenceGivesExactSilenceInBothCircuits)
{
    for (bool lumen : { false, true })
    {
        auto engine = test::makeFxEngine (14, shimmerSettings (lumen));
        const auto out = test::renderFx (*engine, kRate, test::silenceSignal);
        EXPECT_TRUE (allZero (out.left) && allZero (out.right)) << lumen;
    }
}

TEST (ShimmerReverb, BothCircuitsRingAfterTheInputStopsAndStayBounded)
{
    for (bool lumen : { false, true })
    {
        SCOPED_TRACE (lumen);
        auto engine = test::makeFxEngine (14, shimmerSettings (lumen));
        auto noise = test::noiseSignal (0.4f);
        const auto out =
            test::renderFx (*engine, 2 * kRate, [&] (int64_t n, int c) { return n < kRate / 4 ? noise (n, c) : 0.0f; });
        // The noise stops at sample 12000 and this window runs from 24000 to 48000, so the level
        // comes from the tail and not from the input.
        EXPECT_GT (test::rms (out.left, kRate / 2, kRate), 1.0e-3);
        EXPECT_GT (test::rms (out.right, kRate / 2, kRate), 1.0e-3);
        for (size_t i = 0; i < out.left.size(); ++i)
            ASSERT_TRUE (std::isfinite (out.left[i]) && std::fabs (out.left[i]) <= 32.0f);
    }
}

TEST (ShimmerReverb, SilentHoldCaptureFadesOutAndClearsTheNetwork)
{
    auto s = shimmerSettings();
    auto engine = test::makeFxEngine (14, s);
    auto noise = test::noiseSignal (0.4f);
    test::renderFx (*engine, kRate / 4, noise);

    s.mainValues[kFreeze] = 1.0f;
    engine->configure (14, s);
    // 150 ms of silence is captured, then the output fades within 10 ms and the
    // cleared network stays silent while the empty hold repeats.
    const auto out = test::renderFx (*engine, kRate / 2, test::silenceSignal);
    // About 7200 + 528 = 7728 samples: the capture, the fade and 1 ms of slack. The render has
    // 24000, so more than 16000 samples per channel are left that must be exactly zero.
    const auto faded = static_cast<size_t> (0.15 * kRate + 0.011 * kRate);
    // The first 100 ms must still sound, otherwise the zeros after the fade would prove nothing.
    EXPECT_GT (test::rms (out.left, 0, (size_t) (0.1 * kRate)), 1.0e-4);
    EXPECT_TRUE (allZero (out.left, faded) && allZero (out.right, faded));
    EXPECT_TRUE (engine->getShimmer().isHoldPlaying());
}

TEST (ShimmerReverb, HoldRepeatsTheCapturedInput)
{
    auto s = shimmerSettings();
    s.mainValues[kFreeze] = 1.0f;
    auto engine = test::makeFxEngine (14, s);
    auto noise = test::noiseSignal (0.4f);
    test::renderFx (*engine, kRate / 5, noise);
    const auto later = test::renderFx (*engine, 2 * kRate, test::silenceSignal);
    EXPECT_GT (test::rms (later.left, kRate, 2 * kRate), 1.0e-3); // the held input keeps feeding the tail
}

TEST (ShimmerReverb, NetworkDelaysAreWholeSamplesOnlyWithoutModulation)
{
    struct Case
    {
        float modulation;
        bool whole;
    };
    // 0.00005 counts as no modulation, while 40 counts with either sign.
    for (const auto& c : { Case{ 0.0f, true }, Case{ 0.00005f, true }, Case{ 40.0f, false }, Case{ -40.0f, false } })
    {
        SCOPED_TRACE (c.modulation);
        auto s = shimmerSettings();
        s.mainValues[kModulation] = c.modulation;
        auto engine = test::makeFxEngine (14, s);
        bool allWhole = true;
        for (int block = 0; block < 200; ++block)
        {
            test::renderFx (*engine, 37, test::noiseSignal (0.1f, 100u + (uint32_t) block));
            for (int l = 0; l < 8; ++l)
            {
                const float d = engine->getShimmer().getLineDelay (l);
                // One fractional reading on one of the eight lines clears the flag for good. The
                // whole cases therefore need all 1600 readings to be integers, the modulated cases
                // just one that is not.
                allWhole = allWhole && d == std::round (d);
            }
        }
        EXPECT_EQ (allWhole, c.whole);
    }
}

TEST (ShimmerReverb, GateClosesBelowTheThreshold)
{
    auto s = shimmerSettings();
    s.shimmerGate = true;
    auto engine = test::makeFxEngine (14, s);
    EXPECT_EQ (engine->getShimmer().getGateGain(), 0.0f); // starts closed
    test::renderFx (*engine, kRate / 4, test::noiseSignal (0.5f));
    EXPECT_GT (engine->getShimmer().getGateGain(), 0.9f);
    const auto out = test::renderFx (*engine, 2 * kRate, test::silenceSignal);
    EXPECT_LT (engine->getShimmer().getGateGain(), 0.01f);
    EXPECT_LT (test::rms (out.left, (size_t) (1.5 * kRate), 2 * (size_t) kRate), 1.0e-4);
}

TEST (ShimmerReverb, CascadeStaysBoundedAtFullShiftMix)
{
    auto s = shimmerSettings();
    s.shimmerCascade = true;
    s.mainValues[kShiftMix] = 100.0f;
    s.mainValues[kDecay] = 30.0f;
    auto engine = test::makeFxEngine (14, s);
    const auto out = test::renderFx (*engine, 3 * kRate, test::noiseSignal (0.3f));
    EXPECT_TRUE (engine->getShimmer().isCascadeActive());
    EXPECT_GT (engine->getShimmer().getCascadePeak(), 0.0f);
    const double level = test::rms (out.left, 2 * (size_t) kRate, 3 * (size_t) kRate);
    EXPECT_GT (level, 1.0e-3);
    EXPECT_LT (level, 4.0);

    s.shimmerCascade = false;
    engine->configure (14, s);
    test::renderFx (*engine, kRate / 10, test::noiseSignal (0.3f));
    EXPECT_FALSE (engine->getShimmer().isCascadeActive());
    EXPECT_EQ (engine->getShimmer().getCascadePeak(), 0.0f);
}

TEST (ShimmerReverb, MutedInputIsIgnoredWhileTheTailRuns)
{
    auto first = test::makeFxEngine (14, shimmerSettings());
    auto second = test::makeFxEngine (14, shimmerSettings());
    // Equal seeds bring both engines to the same state. After the mute they get different inputs,
    // so equal outputs show that the muted input has no effect; the level check at the end rules
    // out two silent outputs.
    test::renderFx (*first, kRate / 4, test::noiseSignal (0.4f, 5u));
    test::renderFx (*second, kRate / 4, test::noiseSignal (0.4f, 5u));
    first->shimmerInputMute = true;
    second->shimmerInputMute = true;
    const auto a = test::renderFx (*first, kRate / 2, test::noiseSignal (0.8f, 9u));
    const auto b = test::renderFx (*second, kRate / 2, test::silenceSignal);
    EXPECT_EQ (a.left, b.left);
    EXPECT_EQ (a.right, b.right);
    EXPECT_GT (test::rms (a.left, 0, kRate / 4), 1.0e-4);
}

} // namespace
