#include "FxEngineTestSupport.h"

#include "fx/algorithms/PitchHarmonyControls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>

namespace
{

using namespace velmor;
using test::makeFxEngine;
using test::renderFx;

constexpr int kRate = 48000;
constexpr int kPitchType = 16;
constexpr int kPitchShift = 0, kOctaver = 3, kMicroDetune = 4, kDoubler = 5, kCrystalEcho = 6;

FxEngineSettings pitchSettings (int mode, bool quality = false)
{
    auto s = test::makeFxSettings (kPitchType, mode);
    s.quality = quality;
    return s;
}

/** Amplitude of the component at `hz` in x[begin, begin + count), Hann windowed. */
double amplitudeAt (const std::vector<float>& x, std::size_t begin, std::size_t count, double hz)
{
    const std::complex<double> step = std::polar (1.0, -2.0 * std::numbers::pi * hz / kRate);
    std::complex<double> rotation = 1.0, sum = 0.0;
    for (std::size_t n = 0; n < count; ++n)
    {
        const double window =
            0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * static_cast<double> (n) / static_cast<double> (count));
        sum += window * static_cast<double> (x[begin + n]) * rotation;
        rotation *= step;
    }
    return 4.0 * std::abs (sum) / static_cast<double> (count);
}

/** The frequency of the strongest component between lowHz and highHz, in steps of 0.05 %. */
double peakFrequency (const std::vector<float>& x, std::size_t begin, std::size_t count, double lowHz, double highHz)
{
    double best = lowHz, bestAmplitude = -1.0;
    for (double hz = lowHz; hz <= highHz; hz *= 1.0005)
        if (const double a = amplitudeAt (x, begin, count, hz); a > bestAmplitude)
        {
            bestAmplitude = a;
            best = hz;
        }
    return best;
}

/** A prepared Pitch / Harmony engine whose history holds `samples` of the
    input while every read phase stays at 0 ("Pitch Shift" by 0 semitones
    passes the input and leaves its phase still). */
std::unique_ptr<FxSlotEngine> engineWithHistory (bool quality, int samples)
{
    auto s = pitchSettings (kPitchShift, quality);
    s.mainValues[pitchControl::shift] = 0.0f;
    auto engine = makeFxEngine (kPitchType, s);
    renderFx (*engine, samples, test::noiseSignal (0.5f));
    return engine;
}

struct VoicePathCase
{
    bool quality;
    float semitones;
    bool sinc;
};

class PitchShiftVoicePaths : public ::testing::TestWithParam<VoicePathCase>
{
};

// At read phase 0 the heads sit at known delays with known weights: the
// plain reads up to a ratio of 1.02, the sinc reads above it.
TEST_P (PitchShiftVoicePaths, HeadsReadTheHistoryAtTheirDelays)
{
    const auto& c = GetParam();
    auto engine = engineWithHistory (c.quality, 8000);
    constexpr float windowMs = 60.0f, extraMs = 2.0f;
    const double length = windowMs * 48.0, extra = extraMs * 48.0;
    const double ratio = std::exp2 (c.semitones / 12.0);
    const auto read = [&] (double delay)
    { return c.sinc ? engine->readHistoryWindowedSinc (0, delay, ratio) : engine->readHistory (0, delay); };
    double expected = 0.0;
    if (!c.quality)
        expected = read (extra + 0.5 * length + (c.sinc ? 12.0 : 4.0)); // head 1 weighs 0 at phase 0
    else
        for (const auto [q, weight] : { std::pair{ 0.25, 0.25 }, std::pair{ 0.5, 0.5 }, std::pair{ 0.75, 0.25 } })
            expected += weight * read (extra + q * length + 12.0);
    EXPECT_NEAR (engine->pitchShiftVoice (0, 0, c.semitones, windowMs, extraMs), expected, 1.0e-6);
    if (c.sinc)
        EXPECT_NE (read (extra + 0.5 * length + 12.0), engine->readHistory (0, extra + 0.5 * length + 12.0));
}

INSTANTIATE_TEST_SUITE_P (Ratios,
                          PitchShiftVoicePaths,
                          ::testing::Values (VoicePathCase{ false, 0.3428f, false }, // ratio 1.0200
                                             VoicePathCase{ false, 0.35f, true },
                                             VoicePathCase{ false, 12.0f, true },
                                             VoicePathCase{ false, -12.0f, false },
                                             VoicePathCase{ true, 0.3428f, false },
                                             VoicePathCase{ true, 12.0f, true },
                                             VoicePathCase{ true, 24.0f, true }),
                          [] (const auto& info)
                          {
                              return std::string (info.param.quality ? "Quality" : "Normal") + "Semitones" +
                                     std::to_string (static_cast<int> (info.param.semitones * 100.0f + 2400.0f));
                          });

TEST (PitchShiftVoice, HistoryTapsBeyondTheFilledSamplesReadZero)
{
    auto s = pitchSettings (kPitchShift);
    s.mainValues[pitchControl::shift] = 0.0f;
    auto engine = makeFxEngine (kPitchType, s);
    renderFx (*engine, 5, [] (int64_t, int) { return 1.0f; });
    // Between two samples delay 0 is the place of the next one: delays 1..4
    // hold the five ones' last four, and the fifth, at delay 5, lies beyond
    // the filled count. At delay 3 (phase 0) tap k reads delay 10 - k.
    const float* row = getResamplingKernelTable()->row (resamplingKernelClass (2.0), 0);
    EXPECT_FLOAT_EQ (engine->readHistoryWindowedSinc (0, 3.0, 2.0), row[6] + row[7] + row[8] + row[9]);
    EXPECT_EQ (engine->readHistoryWindowedSinc (0, 40.0, 2.0), 0.0f);
    EXPECT_EQ (engine->readHistoryWindowedSinc (0, std::numeric_limits<double>::quiet_NaN(), 2.0), 0.0f);
}

TEST (PitchHarmony, PitchShiftAtZeroSemitonesReturnsTheDryPairExactly)
{
    for (const bool quality : { false, true })
    {
        auto s = pitchSettings (kPitchShift, quality);
        s.mainValues[pitchControl::shift] = 0.0f;
        auto engine = makeFxEngine (kPitchType, s);
        const auto noise = test::noiseSignal (0.9f);
        for (int n = 0; n < 4800; ++n)
        {
            const float inL = noise (n, 0), inR = noise (n, 1);
            float l = inL, r = inR;
            engine->process (l, r);
            ASSERT_EQ (l, inL) << n;
            ASSERT_EQ (r, inR) << n;
        }
    }
}

struct ShiftCase
{
    float semitones;
    bool quality;
};

class PitchShiftFrequency : public ::testing::TestWithParam<ShiftCase>
{
};

/** A sine with a whole number of periods in a quarter of the default
    60 ms window: every head then reads it in phase with the others and
    across its own jump back, so the shifted sine is one clean line. (Other
    inputs slip by a fraction of a cycle at every jump and spread into lines
    around the ratio, the usual sound of a windowed shifter.) */
constexpr double kCoherentHz = 7.0 / 0.015;

TEST_P (PitchShiftFrequency, MovesASineByTheRatio)
{
    const auto& c = GetParam();
    auto s = pitchSettings (kPitchShift, c.quality);
    s.mainValues[pitchControl::shift] = c.semitones;
    auto engine = makeFxEngine (kPitchType, s);
    const auto out = renderFx (*engine, kRate, test::sineSignal (0.5f, kCoherentHz));
    const double expected = kCoherentHz * std::exp2 (c.semitones / 12.0);
    const double found = peakFrequency (out.left, kRate / 4, kRate / 2, 0.85 * expected, 1.15 * expected);
    EXPECT_NEAR (found / expected, 1.0, 0.002) << c.semitones << " st: found " << found;
    EXPECT_GT (amplitudeAt (out.left, kRate / 4, kRate / 2, expected), 0.4);
    EXPECT_LT (amplitudeAt (out.left, kRate / 4, kRate / 2, kCoherentHz), 0.01) << "the input's own pitch is gone";
}

INSTANTIATE_TEST_SUITE_P (Shifts,
                          PitchShiftFrequency,
                          ::testing::Values (ShiftCase{ 12.0f, false },
                                             ShiftCase{ 12.0f, true },
                                             ShiftCase{ -12.0f, false },
                                             ShiftCase{ 7.0f, true },
                                             ShiftCase{ 24.0f, true },
                                             ShiftCase{ -24.0f, false }),
                          [] (const auto& info)
                          {
                              return std::string (info.param.quality ? "Quality" : "Normal") + "Semitones" +
                                     std::to_string (static_cast<int> (info.param.semitones + 24.0f));
                          });

/** Octaver output of the coherent sine, equal on both channels. */
test::StereoBuffer octaver (int voices)
{
    auto s = pitchSettings (kOctaver);
    s.mainValues[pitchControl::voices] = static_cast<float> (voices);
    auto engine = makeFxEngine (kPitchType, s);
    return renderFx (*engine, kRate, test::sineSignal (0.5f, kCoherentHz));
}

TEST (PitchHarmony, OctaverWithOneVoicePlaysOnlyTheOctaveBelow)
{
    const auto out = octaver (1);
    const auto level = [&] (double semitones)
    { return amplitudeAt (out.left, kRate / 4, kRate / 2, kCoherentHz * std::exp2 (semitones / 12.0)); };
    const double below = level (-12.0);
    EXPECT_GT (below, 0.4);
    for (const double other : { -24.0, 0.0, 12.0, 24.0 })
        EXPECT_LT (level (other), 0.02 * below) << other;
    EXPECT_EQ (out.left, out.right) << "one voice sits in the centre";
}

// Four voices at -12, -24, +12 and +24 semitones, each at a quarter of the
// level and panned from left to right in that order.
TEST (PitchHarmony, OctaverWithFourVoicesSpreadsThemLeftToRight)
{
    const auto single = octaver (1);
    const auto out = octaver (4);
    const auto at = [&] (const std::vector<float>& x, double hz) { return amplitudeAt (x, kRate / 4, kRate / 2, hz); };
    struct Voice
    {
        double semitones;
        double pan;
    };
    const Voice voices[] = { { -12.0, -1.0 }, { -24.0, -1.0 / 3.0 }, { 12.0, 1.0 / 3.0 }, { 24.0, 1.0 } };
    const double alone = at (single.left, kCoherentHz / 2.0);
    for (const auto& v : voices)
    {
        const double hz = kCoherentHz * std::exp2 (v.semitones / 12.0);
        const double left = at (out.left, hz), right = at (out.right, hz);
        // Every voice reads the input as the -12 voice does alone: a quarter of that, times its pan.
        EXPECT_NEAR (left, alone * (1.0 - v.pan / 2.0) / 4.0, 0.02 * alone) << v.semitones;
        EXPECT_NEAR (right, alone * (1.0 + v.pan / 2.0) / 4.0, 0.02 * alone) << v.semitones;
    }
}

TEST (PitchHarmony, NeutralMicroDetuneIsABitExactPass)
{
    for (const bool quality : { false, true })
    {
        auto s = pitchSettings (kMicroDetune, quality);
        s.mainValues[pitchControl::detune] = 0.0f;
        auto engine = makeFxEngine (kPitchType, s); // detail defaults are neutral
        const auto noise = test::noiseSignal (0.9f);
        for (int n = 0; n < 4800; ++n)
        {
            const float inL = noise (n, 0), inR = noise (n, 1);
            float l = inL, r = inR;
            engine->process (l, r);
            ASSERT_EQ (l, inL) << n;
            ASSERT_EQ (r, inR) << n;
        }
    }
}

TEST (PitchHarmony, DoublerBlendsEachVoiceWithAPlainCopy18MsLater)
{
    auto s = pitchSettings (kDoubler);
    s.mainValues[pitchControl::detune] = 0.0f;
    s.mainValues[pitchControl::feedback] = 0.0f;
    s.detailValues[pitchDetail::tone] = 20000.0f;
    auto engine = makeFxEngine (kPitchType, s);
    const auto out = renderFx (*engine, kRate / 10, test::impulseSignal);
    constexpr std::size_t copy = 18 * 48;
    EXPECT_NEAR (out.left[0], 0.75f, 5.0e-3f); // less the 20 Hz low cut's share
    EXPECT_NEAR (out.right[0], 0.75f, 5.0e-3f);
    EXPECT_NEAR (out.left[copy], 0.25f, 1.0e-2f);
    EXPECT_NEAR (out.right[copy], 0.25f, 1.0e-2f);
    EXPECT_LT (std::fabs (out.left[copy / 2]), 1.0e-2f);
}

class PitchResetPhases : public ::testing::TestWithParam<int>
{
};

TEST_P (PitchResetPhases, DetuneModesStartFromSpreadPhases)
{
    const int mode = GetParam();
    auto engine = makeFxEngine (kPitchType, pitchSettings (mode));
    renderFx (*engine, 1000, test::noiseSignal (0.5f));
    engine->reset();
    const bool spread = mode == kMicroDetune || mode == kDoubler;
    const double expected[] = { 0.07, 0.37, 0.61, 0.83 };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (engine->getPitchReadPhase (i), spread ? expected[i] : 0.0) << "voice " << i;
}

INSTANTIATE_TEST_SUITE_P (Modes, PitchResetPhases, ::testing::Range (0, 7));

// Voice B's motion runs on a phase of its own at 0.731 of the rate: its
// detune moves smoothly through every wrap instead of jumping there.
TEST (PitchHarmony, VoiceBMotionStaysContinuous)
{
    auto s = pitchSettings (kMicroDetune);
    s.mainValues[pitchControl::detune] = 0.0f;
    s.detailValues[pitchDetail::motionDepth] = 25.0f;
    s.detailValues[pitchDetail::motionRate] = 5.0f;
    auto engine = makeFxEngine (kPitchType, s);
    const double windowSamples = s.mainValues[pitchControl::window] * 48.0;
    const auto noise = test::noiseSignal (0.5f);
    double previousPhase = engine->getPitchReadPhase (1);
    double previousShift = 0.0, largestStep = 0.0, largestShift = 0.0;
    for (int n = 0; n < kRate; ++n) // five cycles of voice A's motion, 3.7 of voice B's
    {
        float l = noise (n, 0), r = noise (n, 1);
        engine->process (l, r);
        double step = engine->getPitchReadPhase (1) - previousPhase;
        step -= std::round (step);
        previousPhase = engine->getPitchReadPhase (1);
        // The phase moves by (1 - r) / window per sample.
        const double shift = 12.0 * std::log2 (1.0 - step * windowSamples);
        if (n > 0)
            largestStep = std::max (largestStep, std::fabs (shift - previousShift));
        largestShift = std::max (largestShift, std::fabs (shift));
        previousShift = shift;
    }
    EXPECT_NEAR (largestShift, 0.25, 0.01) << "the motion swings by MOTION DEPTH";
    // 25 ct at 3.655 Hz changes by at most 2 pi 3.655 0.25 / 48000 st per sample.
    EXPECT_LT (largestStep, 2.0e-4);
}

/** "Crystal Echo" with one voice, no feedback and the given reverb amount. */
FxEngineSettings crystalSettings (float reverbPercent)
{
    auto s = pitchSettings (kCrystalEcho);
    s.mainValues[pitchControl::voices] = 1.0f;
    s.mainValues[pitchControl::feedback] = 0.0f;
    s.detailValues[pitchDetail::feedbackB] = 0.0f;
    s.detailValues[pitchDetail::reverb] = reverbPercent;
    return s;
}

TEST (CrystalEcho, OneVoiceLeavesTheRightOutputWithTheReverbOnly)
{
    {
        auto engine = makeFxEngine (kPitchType, crystalSettings (0.0f));
        const auto out = renderFx (*engine, 2 * kRate, test::noiseSignal (0.5f));
        EXPECT_TRUE (std::all_of (out.right.begin(), out.right.end(), [] (float x) { return x == 0.0f; }));
        EXPECT_GT (test::rms (out.left, kRate, out.left.size()), 0.1);
    }
    auto engine = makeFxEngine (kPitchType, crystalSettings (60.0f));
    const auto out = renderFx (*engine, 2 * kRate, test::noiseSignal (0.5f));
    EXPECT_GT (test::rms (out.right, kRate, out.right.size()), 0.01);
}

// "DELAY A" 1000 ms with a 1000 ms grain at +24 st reads up to 6 s back:
// an impulse still sounds in the reversed grains five seconds later.
TEST (CrystalEcho, LongestReversedGrainFitsTheLines)
{
    auto s = crystalSettings (0.0f);
    s.mainValues[pitchControl::shift] = 24.0f;
    s.detailValues[pitchDetail::delayA] = 1000.0f;
    s.detailValues[pitchDetail::reverseA] = 1000.0f;
    s.detailValues[pitchDetail::smear] = 0.0f;
    auto engine = makeFxEngine (kPitchType, s);
    EXPECT_EQ (engine->getCrystalEcho().lineSize(), 292832); // trunc(6.1 fs) + 32
    const auto out = renderFx (*engine, 6 * kRate + kRate / 10, test::impulseSignal);
    const auto energy = [&] (double fromSeconds, double toSeconds)
    {
        return test::rms (
            out.left, static_cast<std::size_t> (fromSeconds * kRate), static_cast<std::size_t> (toSeconds * kRate));
    };
    EXPECT_EQ (energy (0.0, 0.99), 0.0) << "nothing before DELAY A";
    EXPECT_GT (energy (5.0, 6.0), 0.0);
    EXPECT_EQ (energy (6.05, 6.1), 0.0) << "nothing after the longest read";
}

struct GrainCase
{
    float windowMs;
    int power; ///< the window is sin^power (pi p)
    bool quality;
};

class CrystalGrains : public ::testing::TestWithParam<GrainCase>
{
};

// An impulse heard through echo A's grains at ratio 1: each grain reads the
// line backwards from "DELAY A" + 10 samples at twice real speed over
// "REVERSE A", weighed by its window, and the grains are normalised by the
// sum of their windows.
TEST_P (CrystalGrains, ReversedGrainsWeighTheImpulseByTheirWindows)
{
    const auto& c = GetParam();
    auto s = crystalSettings (0.0f);
    s.quality = c.quality;
    s.mainValues[pitchControl::shift] = 0.0f;
    s.mainValues[pitchControl::window] = c.windowMs;
    s.detailValues[pitchDetail::delayA] = 10.0f;
    s.detailValues[pitchDetail::reverseA] = 20.0f;
    s.detailValues[pitchDetail::smear] = 0.0f;
    auto engine = makeFxEngine (kPitchType, s);
    const auto out = renderFx (*engine, 3000, test::impulseSignal);

    const int grains = c.quality ? 4 : 2;
    const double base = 480.0, length = 960.0;
    for (int t = 0; t < 3000; ++t)
    {
        double sum = 0.0, weight = 0.0;
        for (int k = 0; k < grains; ++k)
        {
            double p = 0.07 + static_cast<double> (t) / length + static_cast<double> (k) / grains;
            p -= std::floor (p);
            const double window = std::pow (std::sin (std::numbers::pi * p), c.power);
            // The impulse, written at sample 0, lies t + 1 samples back; the read interpolates linearly.
            const double delay = base + 10.0 + 2.0 * p * length;
            const double fromImpulse = std::max (0.0, 1.0 - std::fabs (delay - (t + 1)));
            sum += window * fromImpulse;
            weight += window;
        }
        const double expected = std::numbers::sqrt2 * sum / std::max (weight, 0.001);
        ASSERT_NEAR (out.left[static_cast<std::size_t> (t)], expected, 2.0e-4) << "sample " << t;
    }
}

INSTANTIATE_TEST_SUITE_P (Windows,
                          CrystalGrains,
                          ::testing::Values (GrainCase{ 15.0f, 1, false },
                                             GrainCase{ 67.5f, 2, false },
                                             GrainCase{ 120.0f, 4, false },
                                             GrainCase{ 15.0f, 1, true },
                                             GrainCase{ 120.0f, 4, true }));

TEST (CrystalEcho, ResetStartsTheGrainsApart)
{
    auto engine = makeFxEngine (kPitchType, crystalSettings (30.0f));
    renderFx (*engine, 5000, test::noiseSignal (0.5f));
    EXPECT_NE (engine->getCrystalEcho().grainPhase (0), 0.07);
    engine->reset();
    EXPECT_EQ (engine->getCrystalEcho().grainPhase (0), 0.07);
    EXPECT_EQ (engine->getCrystalEcho().grainPhase (1), 0.43);
}

} // namespace
