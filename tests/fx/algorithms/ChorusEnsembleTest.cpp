#include "FxEngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using namespace velmor;
using test::makeFxEngine;
using test::makeFxSettings;
using test::renderFx;

constexpr int kType = 23;
constexpr int kMultiVoice = 0, kTriChorus = 1;
constexpr int kDepth = 1, kDelay = 2, kFeedback = 3, kWidth = 4, kVoices = 5;
constexpr int kTone = 0, kLowCut = 1, kSecondDepth = 5, kCentreLevel = 10;
constexpr std::size_t kDelaySamples = 672; // the default 14 ms at 48 kHz

/** Every voice on the plain "DELAY": no sweep, no second LFO, no feedback,
    full width and the tone bypassed. */
FxEngineSettings stillVoices (int mode)
{
    auto s = makeFxSettings (kType, mode);
    s.mainValues[kDepth] = 0.0f;
    s.mainValues[kFeedback] = 0.0f;
    s.mainValues[kWidth] = 100.0f;
    s.detailValues[kSecondDepth] = 0.0f;
    s.detailValues[kTone] = 20000.0f;
    s.detailValues[kLowCut] = 10.0f;
    return s;
}

/** The low cut at 10 Hz takes this share of an impulse's first sample. */
const float kLowCutShare = static_cast<float> (1.0 - std::exp (-2.0 * std::numbers::pi * 10.0 / 48000.0));

TEST (ChorusEnsemble, VoiceCounts)
{
    struct Case
    {
        int mode;
        float voices;
        int count;
    };
    const Case cases[] = { { kMultiVoice, 5.5f, 6 }, { kMultiVoice, 1.2f, 2 }, { kMultiVoice, 2.5f, 3 },
                           { kMultiVoice, 4.4f, 4 }, { kMultiVoice, 9.0f, 6 }, { kMultiVoice, std::nanf (""), 2 },
                           { kTriChorus, 6.0f, 3 },  { 2, 6.0f, 4 },           { 5, 2.0f, 4 } };
    for (const auto& c : cases)
        EXPECT_EQ (FxSlotEngine::chorusVoiceCount (c.mode, c.voices), c.count) << c.mode << " " << c.voices;
}

// The voice sum is divided by the weight sum: the centre level moves the
// balance between the voices, never the level of a signal they all carry.
TEST (ChorusEnsemble, TriChorusDividesByItsWeightSum)
{
    for (const float centre : { -12.0f, 0.0f, 6.0f })
    {
        auto s = stillVoices (kTriChorus);
        s.detailValues[kCentreLevel] = centre;
        auto engine = makeFxEngine (kType, s);
        const auto out = renderFx (*engine, 1000, test::impulseSignal);
        EXPECT_NEAR (out.left[kDelaySamples], 1.0f - kLowCutShare, 1.0e-5f) << centre;
        EXPECT_NEAR (out.right[kDelaySamples], 1.0f - kLowCutShare, 1.0e-5f) << centre;
    }
}

TEST (ChorusEnsemble, ToneAtTheTopLeavesTheWetUnfiltered)
{
    struct Case
    {
        float tone;
        bool filtered;
    };
    for (const auto c : { Case{ 20000.0f, false }, Case{ 19999.5f, false }, Case{ 15000.0f, true } })
    {
        auto s = stillVoices (kMultiVoice);
        s.detailValues[kTone] = c.tone;
        auto engine = makeFxEngine (kType, s);
        const auto out = renderFx (*engine, 1000, test::impulseSignal);
        if (c.filtered)
            EXPECT_LT (out.left[kDelaySamples], 0.9f) << c.tone;
        else
            EXPECT_NEAR (out.left[kDelaySamples], 1.0f - kLowCutShare, 1.0e-5f) << c.tone;
    }
}

TEST (ChorusEnsemble, NoReadIsShorterThanHalfAMillisecond)
{
    auto s = makeFxSettings (kType, kMultiVoice);
    s.mainValues[kDelay] = 1.0f;
    s.mainValues[kDepth] = 20.0f;
    s.mainValues[kFeedback] = 0.0f;
    auto engine = makeFxEngine (kType, s);
    // The fourth voice starts a quarter turn before the sine's trough: its
    // sweep asks for a negative delay. 0.5 ms is 24 samples, and nothing of
    // the impulse may come out sooner.
    const auto out = renderFx (*engine, 200, test::impulseSignal);
    for (std::size_t n = 0; n < 24; ++n)
        ASSERT_TRUE (out.left[n] == 0.0f && out.right[n] == 0.0f) << n;
    EXPECT_NE (out.left[24], 0.0f); // the clamped voice reads right there
}

TEST (ChorusEnsemble, FeedbackSignFollowsTheControl)
{
    for (const float feedback : { -80.0f, 80.0f })
    {
        auto s = stillVoices (kMultiVoice);
        s.mainValues[kFeedback] = feedback;
        auto engine = makeFxEngine (kType, s);
        const auto out = renderFx (*engine, 2000, test::impulseSignal);
        const float repeat = out.left[2 * kDelaySamples];
        EXPECT_NEAR (std::fabs (repeat), 0.8f, 0.01f) << feedback;
        EXPECT_EQ (repeat < 0.0f, feedback < 0.0f) << feedback;
    }
}

TEST (ChorusEnsemble, ResetSetsTheVoicePhases)
{
    auto engine = makeFxEngine (kType, makeFxSettings (kType, kMultiVoice));
    renderFx (*engine, 5000, test::noiseSignal (0.5f));
    EXPECT_NE (engine->getChorusVoicePhase (0), 0.0);
    engine->reset();
    const double expected[] = { 0.0, 0.173, 0.346, 0.519, 0.692, 0.865 };
    for (int k = 0; k < 6; ++k)
        EXPECT_DOUBLE_EQ (engine->getChorusVoicePhase (k), expected[k]) << k;
}

/** Stack Unison with a voice count, the filters bypassed and no detune spread. */
FxEngineSettings unison (float voices)
{
    auto s = makeFxSettings (kType, kMultiVoice);
    s.stackUnison = true;
    s.stackUnisonValues = { voices, 30.0f, 0.5f, 100.0f, 10.0f, 22000.0f, 1.0f };
    return s;
}

class StackUnisonGain : public ::testing::TestWithParam<int>
{
};

// A steady input comes out at V / sqrt (V) of its level once every read lies
// in the written history: one voice is a single delay at unit gain.
TEST_P (StackUnisonGain, VoicesAddAtOneOverRootV)
{
    const int voices = GetParam();
    auto engine = makeFxEngine (kType, unison (static_cast<float> (voices)));
    const auto out = renderFx (*engine, 4800, [] (int64_t, int) { return 0.5f; });
    const float expected = 0.5f * static_cast<float> (voices) / std::sqrt (static_cast<float> (voices));
    for (std::size_t n = 2000; n < out.left.size(); n += 97)
    {
        ASSERT_NEAR (out.left[n], expected, 1.0e-5f) << voices << " at " << n;
        ASSERT_NEAR (out.right[n], expected, 1.0e-5f) << voices << " at " << n;
    }
}

INSTANTIATE_TEST_SUITE_P (Voices, StackUnisonGain, ::testing::Values (1, 2, 3, 5, 8));

TEST (StackUnison, ReadsLieWithinTwiceTheDetuneScale)
{
    auto s = unison (1.0f);
    s.stackUnisonValues[1] = 100.0f; // scale 1 + 14 = 15 ms: reads within 0 .. 30 ms
    auto engine = makeFxEngine (kType, s);
    constexpr int kPeriod = 4800;
    const auto out = renderFx (*engine, 96000, [] (int64_t n, int) { return n % kPeriod == 0 ? 1.0f : 0.0f; });
    for (std::size_t start = 0; start < out.left.size(); start += kPeriod)
    {
        double energy = 0.0;
        for (std::size_t n = start; n < start + 1442; ++n)
            energy += std::fabs (out.left[n]);
        EXPECT_NEAR (energy, 1.0, 0.02) << start; // one linear read of a slowly moving delay
        for (std::size_t n = start + 1442; n < start + kPeriod; ++n)
            ASSERT_EQ (out.left[n], 0.0f) << n;
    }
}

TEST (StackUnison, FiltersShapeTheBand)
{
    auto s = unison (1.0f);
    s.stackUnisonValues[4] = 2000.0f;
    auto engine = makeFxEngine (kType, s);
    const auto low = renderFx (*engine, 48000, test::sineSignal (0.5f, 100.0));
    EXPECT_LT (test::amplitudeAt (low.left, 24000, 48000, 100.0), 0.01);
    s.stackUnisonValues[4] = 10.0f;
    s.stackUnisonValues[5] = 500.0f;
    engine = makeFxEngine (kType, s);
    const auto high = renderFx (*engine, 48000, test::sineSignal (0.5f, 8000.0));
    EXPECT_LT (test::amplitudeAt (high.left, 24000, 48000, 8000.0), 0.01);
}

} // namespace
