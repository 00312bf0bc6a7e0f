/*
 * Checks a two-sided pitch-shifting echo by its sound and by the state it exposes. Most tests
 * build settings from control rows, hand them to an engine, render a signal and then read the
 * output or the taps through getSpectrumPitchEcho. Two of them drive SpectrumPitchEchoFx directly,
 * where prepare with the sample rate comes before configure. The expected delays are worked out by
 * hand in samples, at 48 per millisecond unless a test sets another rate.
 */
#include "FxEngineTestSupport.h"

#include "fx/algorithms/SpectrumPitchEchoFx.h"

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

constexpr int kType = 44;
constexpr double kRate = 48000.0;
// Unscoped on purpose of use: the values serve as row keys in the settings lists and also index
// the plain control array passed to configure, so their order must match the effect's rows.
enum Row
{
    time = 0,
    pitch = 1,
    feedback = 2,
    jitter = 3,
    lowCut = 4,
    highCut = 5,
    timeOffset = 6,
    detune = 7
};

int firstSound (const std::vector<float>& x)
{
    // The comparison with zero is exact, so even the faintest sample before the echo would count
    // as its start. A silent output gives -1, which lies far from the expected positions and fails
    // the test.
    for (std::size_t n = 0; n < x.size(); ++n)
        if (x[n] != 0.0f)
            return static_cast<int> (n);
    return -1;
}

/** The dominant frequency of x over [begin, end) by its rising zero crossings. */
double crossingHz (const std::vector<float>& x, std::size_t begin, std::size_t end)
{
    int crossings = 0;
    std::size_t first = 0, last = 0;
    for (std::size_t n = begin + 1; n < end; ++n)
        if (x[n - 1] < 0.0f && x[n] >= 0.0f)
        {
            if (crossings++ == 0)
                first = n;
            last = n;
        }
    // k rising crossings enclose k - 1 whole periods. At 600 Hz a period is 80 samples, so 11
    // crossings span 800 samples and give 10 * 48000 / 800 = 600. Fewer than two crossings give 0,
    // which also avoids dividing by a zero span.
    return crossings < 2 ? 0.0 : (crossings - 1) * kRate / static_cast<double> (last - first);
}

// PITCH 0, DETUNE 0, JITTER 0: a plain filtered echo, left at TIME - OFFSET / 2,
// right at TIME + OFFSET / 2 (each one sample more), read from the history.
TEST (SpectrumPitchEcho, UnpitchedIsAPlainEchoAtTimeAroundTheOffset)
{
    auto s = makeEngineSetSettings (kType,
                                    0,
                                    { { time, 100.0f },
                                      { pitch, 0.0f },
                                      { jitter, 0.0f },
                                      { feedback, 0.0f },
                                      { timeOffset, 10.0f },
                                      { detune, 0.0f } });
    auto engine = makeFxEngine (kType, s);
    constexpr int at = 5;
    // A single impulse makes the first nonzero output sample the delay itself. This works because
    // the output holds the echo without the dry input, which would otherwise show up at sample 5.
    const auto out = renderFx (*engine, 8000, [] (int64_t n, int) { return n == at ? 1.0f : 0.0f; });
    // TIME passes through its curved row: within a sample of 100 ms.
    EXPECT_NEAR (firstSound (out.left), at + 95 * 48 + 1, 1);
    // The right side adds half of the 10 ms offset: 5 + 105 * 48 + 1 = 5046, against 4566 on the
    // left.
    EXPECT_NEAR (firstSound (out.right), at + 105 * 48 + 1, 1);
    // The generator still holds its seed, so an echo without jitter draws no random numbers.
    EXPECT_EQ (engine->getSpectrumPitchEcho().getGeneratorState(), SpectrumPitchEchoFx::kGeneratorSeed);
    EXPECT_EQ (engine->getSpectrumPitchEcho().getTap (0).phase, 0.25) << "no crossfading: the heads stand still";
}

// JITTER alone: the heads do not sweep but crossfade once per window, and
// each takes a new random offset every time it wraps.
TEST (SpectrumPitchEcho, JitterAloneCrossfadesOncePerWindowWithNewOffsets)
{
    auto s =
        makeEngineSetSettings (kType, 0, { { pitch, 0.0f }, { detune, 0.0f }, { jitter, 5.0f }, { time, 200.0f } });
    auto engine = makeFxEngine (kType, s);
    constexpr int window = 1440; // 0.03 s below 4 semitones
    constexpr int windows = 10;
    // The last offsets start at 0, so a head counts as changed once it holds a nonzero offset.
    std::array<int, 2> changes{};
    std::array<double, 2> last{};
    uint32_t generator = SpectrumPitchEchoFx::kGeneratorSeed;
    for (int n = 0; n < windows * window; ++n)
    {
        float l = 0.1f, r = 0.1f;
        // Processing sample by sample lets the loop see each new offset as it appears; a block
        // render would show just the final state.
        engine->process (l, r);
        const auto& tap = engine->getSpectrumPitchEcho().getTap (SpectrumPitchEchoFx::mainLeft);
        for (std::size_t h = 0; h < 2; ++h)
            if (tap.offsets[h] != last[h])
            {
                ++changes[h];
                last[h] = tap.offsets[h];
                // Offsets are fractions of the jitter depth in the half-open range from -1 up to
                // but not including 1.
                EXPECT_GE (tap.offsets[h], -1.0);
                EXPECT_LT (tap.offsets[h], 1.0);
            }
        generator = engine->getSpectrumPitchEcho().getGeneratorState();
    }
    // Head 0 wraps with the phase (first after 3/4 window), head 1 half a window apart.
    EXPECT_NEAR (changes[0], windows, 1);
    // From phase 0.25 head 0 wraps after 1080 samples and head 1 after 360, then each every 1440.
    // Within 14400 samples both come to 10 wraps; the tolerance allows for one at either end.
    EXPECT_NEAR (changes[1], windows, 1);
    EXPECT_NE (generator, SpectrumPitchEchoFx::kGeneratorSeed);
    // The depth is kept in samples: 5 ms at 48 samples per millisecond is 240.
    EXPECT_EQ (engine->getSpectrumPitchEcho().getJitterDepth(), 5.0 * 48.0);
}

struct OctaveCase
{
    // Ends up in the gtest name through the suite's lambda, so it must be unique and made of
    // letters and digits.
    const char* name;
    int mode;
    float feedbackPercent;
    bool octaveRead;
};

class SpectrumPitchEchoOctaves : public ::testing::TestWithParam<OctaveCase>
{
};

TEST_P (SpectrumPitchEchoOctaves, OctaveTapsAreReadOnlyForOctaveFeedback)
{
    const auto& c = GetParam();
    auto engine = makeFxEngine (kType, makeEngineSetSettings (kType, c.mode, { { feedback, c.feedbackPercent } }));
    renderFx (*engine, 4800, test::noiseSignal (0.5f));
    // Octave reads need both an octave mode (1 or 2) and nonzero feedback. Either one alone must
    // leave the count at 0.
    EXPECT_EQ (engine->getSpectrumPitchEcho().getOctaveReadCount() > 0, c.octaveRead);
    // The tuning is checked in all the cases, including those that never read the tap. The
    // absolute value covers mode 2, where the tap sits at -12.
    const auto& up = engine->getSpectrumPitchEcho().getTap (SpectrumPitchEchoFx::octaveRight);
    EXPECT_DOUBLE_EQ (std::fabs (up.semitones), 12.0) << "with DETUNE 0 the octave taps sit at +-12";
}

INSTANTIATE_TEST_SUITE_P (Cases,
                          SpectrumPitchEchoOctaves,
                          ::testing::Values (OctaveCase{ "StandardWithFeedback", 0, 50.0f, false },
                                             OctaveCase{ "UpperWithoutFeedback", 1, 0.0f, false },
                                             OctaveCase{ "UpperWithFeedback", 1, 50.0f, true },
                                             OctaveCase{ "LowerWithFeedback", 2, 50.0f, true },
                                             OctaveCase{ "LowerWithoutFeedback", 2, 0.0f, false }),
                          [] (const auto& info) { return info.param.name; });

TEST (SpectrumPitchEcho, OctaveTapsIgnorePitchAndSplitTheDetune)
{
    SpectrumPitchEchoFx fx;
    fx.prepare (kRate);
    std::array<float, 32> v{};
    v[time] = 100.0f;
    v[pitch] = 7.0f;
    // DETUNE is in cents and is split between the sides: 40 cents put the left 0.2 semitones down
    // and the right 0.2 up.
    v[detune] = 40.0f;
    v[lowCut] = 20.0f;
    v[highCut] = 20000.0f;
    fx.configure (v, 1, 300000.0);
    EXPECT_DOUBLE_EQ (fx.getTap (SpectrumPitchEchoFx::mainLeft).semitones, 7.0 - 0.2);
    EXPECT_DOUBLE_EQ (fx.getTap (SpectrumPitchEchoFx::mainRight).semitones, 7.0 + 0.2);
    EXPECT_DOUBLE_EQ (fx.getTap (SpectrumPitchEchoFx::octaveLeft).semitones, 12.0 - 0.2);
    EXPECT_DOUBLE_EQ (fx.getTap (SpectrumPitchEchoFx::octaveRight).semitones, 12.0 + 0.2);
    // The same object is configured again without a new prepare, so a mode change alone must move
    // the octave taps from +12 to -12.
    fx.configure (v, 2, 300000.0);
    EXPECT_DOUBLE_EQ (fx.getTap (SpectrumPitchEchoFx::octaveLeft).semitones, -12.0 - 0.2);
    // The window follows the size of each tap's own shift, not the PITCH row. The main left tap at
    // 6.8 semitones gets 2880 samples, the octave tap at -12.2 gets 5760.
    EXPECT_DOUBLE_EQ (fx.getTap (SpectrumPitchEchoFx::mainLeft).window, 0.06 * kRate) << "4..8 semitones: 60 ms";
    EXPECT_DOUBLE_EQ (fx.getTap (SpectrumPitchEchoFx::octaveLeft).window, 0.12 * kRate) << "8..16 semitones: 120 ms";
}

// No tap reads closer than 8 samples, and a short delay narrows the window
// so the heads never sweep past it.
TEST (SpectrumPitchEcho, NoDelayUnderEightSamples)
{
    // Two rates show that the floor is counted in samples and not in time: 8 samples are 1 ms at 8
    // kHz but a sixth of that at 48 kHz.
    for (const double rate : { 8000.0, 48000.0 })
    {
        SpectrumPitchEchoFx fx;
        fx.prepare (rate);
        std::array<float, 32> v{};
        v[time] = 0.0f;
        v[pitch] = 24.0f;
        v[timeOffset] = 20.0f;
        v[highCut] = 20000.0f;
        fx.configure (v, 0, 50000.0);
        // TIME 0 with the widest offset: the left delay falls to the floor.
        EXPECT_EQ (fx.getTap (SpectrumPitchEchoFx::mainLeft).delay, 8.0) << rate;
        // At 24 semitones the window would be wider than the delay, so it is cut to the delay's 8
        // samples.
        EXPECT_EQ (fx.getTap (SpectrumPitchEchoFx::mainLeft).window, 8.0) << rate;
        EXPECT_EQ (fx.getTap (SpectrumPitchEchoFx::octaveLeft).delay, 8.0) << rate;
    }
    // Through the engine at the shortest TIME with the widest offset: 6 ms + 1 sample.
    auto engine =
        makeFxEngine (kType, makeEngineSetSettings (kType, 0, { { time, 16.0f }, { timeOffset, 20.0f } }), 8000.0);
    renderFx (*engine, 64, test::silenceSignal);
    // Half of the 20 ms offset goes to each side: 16 - 10 = 6 ms is 49 samples at 8 kHz, and 16 +
    // 10 = 26 ms is 209.
    EXPECT_NEAR (engine->getSpectrumPitchEcho().getTap (0).delay, 6.0 * 8.0 + 1.0, 1e-3);
    EXPECT_NEAR (engine->getSpectrumPitchEcho().getTap (1).delay, 26.0 * 8.0 + 1.0, 1e-3);
}

struct SyncCase
{
    const char* name;
    int division;
    double tempo;
    double delaySamples;
};

class SpectrumPitchEchoSync : public ::testing::TestWithParam<SyncCase>
{
};

TEST_P (SpectrumPitchEchoSync, SyncedTimeIsTheDivisionsLength)
{
    const auto& c = GetParam();
    // TIME alone would give 16 * 48 + 1 = 769 samples, which matches none of the cases, so a pass
    // shows that the division has replaced it.
    auto s = makeEngineSetSettings (kType, 0, { { time, 16.0f }, { timeOffset, 0.0f } });
    s.tempoSync = true;
    s.divisionIndex = c.division;
    s.tempoBpm = c.tempo;
    auto engine = makeFxEngine (kType, s);
    renderFx (*engine, 32, test::silenceSignal);
    // The note length is a 32-bit value.
    EXPECT_NEAR (engine->getSpectrumPitchEcho().getTap (0).delay, c.delaySamples, 1e-3);
    EXPECT_NEAR (engine->getSpectrumPitchEcho().getTap (1).delay, c.delaySamples, 1e-3);
}

// A beat at 120 BPM lasts 500 ms, or 24001 samples with the extra one. The dotted quarter beat is
// 0.375 * 500 = 187.5 ms, or 9001. The triplet at 90 BPM gives about 2667.67, so a synced delay
// need not be a whole number.
INSTANTIATE_TEST_SUITE_P (
    Cases,
    SpectrumPitchEchoSync,
    ::testing::Values (SyncCase{ "BeatAt120", 12, 120.0, 500.0 * 48 + 1 },
                       SyncCase{ "DottedQuarterBeatAt120", 7, 120.0, 187.5 * 48 + 1 },
                       SyncCase{ "EighthTripletAt90", 5, 90.0, 0.125 * 2.0 / 3.0 * 60000.0 / 90.0 * 48 + 1 }),
    [] (const auto& info) { return info.param.name; });

// PITCH +12 repeats a sine an octave up, with plain reads and with the
// quality switch's windowed-sinc reads.
TEST (SpectrumPitchEcho, PitchTwelveRepeatsAnOctaveUp)
{
    for (const bool quality : { false, true })
    {
        auto s = makeEngineSetSettings (
            kType, 0, { { pitch, 12.0f }, { feedback, 0.0f }, { jitter, 0.0f }, { time, 100.0f } });
        s.quality = quality;
        auto engine = makeFxEngine (kType, s);
        const auto out = renderFx (*engine, 48000, test::sineSignal (0.5f, 300.0));
        // Measuring from sample 12000 skips the first 250 ms, in which the 100 ms echo is still
        // starting.
        const double up = test::amplitudeAt (out.left, 12000, 48000, 600.0);
        const double same = test::amplitudeAt (out.left, 12000, 48000, 300.0);
        EXPECT_GT (up, 0.2) << quality;
        EXPECT_GT (up, 10.0 * same) << quality;
        // The amplitudes look at two chosen frequencies; the crossings check the whole waveform,
        // within 1 percent of 600 Hz.
        EXPECT_NEAR (crossingHz (out.left, 12000, 48000), 600.0, 6.0) << quality;
    }
}

TEST (SpectrumPitchEcho, LowCutAboveHighCutLetsLittlePass)
{
    auto open = makeFxEngine (
        kType, makeEngineSetSettings (kType, 0, { { pitch, 0.0f }, { jitter, 0.0f }, { feedback, 0.0f } }));
    auto crossed = makeFxEngine (
        kType,
        makeEngineSetSettings (
            kType,
            0,
            { { pitch, 0.0f }, { jitter, 0.0f }, { feedback, 0.0f }, { lowCut, 4000.0f }, { highCut, 500.0f } }));
    const auto a = renderFx (*open, 48000, test::noiseSignal (0.5f));
    const auto b = renderFx (*crossed, 48000, test::noiseSignal (0.5f));
    // With the low cut three octaves above the high cut no band passes both filters at full level.
    // The crossed echo must be at least 20 dB below the open one, again measured after the start.
    EXPECT_LT (test::rms (b.left, 12000, 48000), 0.1 * test::rms (a.left, 12000, 48000));
}

} // namespace
