/*
 * Tests a spectral effect from the inside out: first its 1024-point transform against a slow
 * reference, then the delay of the whole engine, then what hold, blur, tilt, output gain and
 * formant shift do to the sound. Most engine tests start from neutral settings and change just the
 * control under test, so a deviation points to that control. The expected delay of 1024 samples is
 * shared by the tests and also sets where their measuring windows begin. Parameterised cases carry
 * their own expected results, and the blur test calls its calculation directly without an engine.
 */
#include "FxEngineTestSupport.h"

#include "fx/algorithms/SpectralFormant.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

namespace
{

using namespace velmor;
using test::makeFxEngine;
using test::renderFx;

constexpr int kRate = 48000;
constexpr int kSpectralType = 22;
// These two are modes, while the next line holds indices into mainValues. The numbers overlap, so
// kFreeze and kHold are both 0 but are not interchangeable, and kFormantShift is not kFormant.
constexpr int kFreeze = 0, kFormantShift = 1;
constexpr int kHold = 0, kBlur = 1, kTilt = 2, kFormant = 3, kOutput = 4;
constexpr int kLatency = 1024;

/** Spectral / Formant with every control at its neutral value: no hold,
    blur, tilt, formant shift or output gain. */
FxEngineSettings neutralSettings (int mode)
{
    auto s = test::makeFxSettings (kSpectralType, mode);
    s.mainValues[kHold] = 0.0f;
    s.mainValues[kBlur] = 0.0f;
    s.mainValues[kTilt] = 0.0f;
    s.mainValues[kFormant] = 0.0f;
    s.mainValues[kOutput] = 0.0f;
    return s;
}

// ---- The transform ---------------------------------------------------------

std::vector<std::complex<double>> naiveDft (const std::vector<std::complex<float>>& x, bool inverse)
{
    const auto n = x.size();
    std::vector<std::complex<double>> out (n);
    // The forward transform turns with a negative exponent and is unscaled; the inverse uses a
    // positive one and divides by n, so the pair returns its input.
    const double sign = inverse ? 1.0 : -1.0;
    for (std::size_t k = 0; k < n; ++k)
    {
        // Taking k * i modulo n keeps each angle below one turn without changing its value. For n
        // = 1024 and k = i = 1023 the product 1046529 reduces to 1, so cosine and sine get a small
        // argument instead of one about 1022 turns large.
        std::complex<double> sum = 0.0;
        for (std::size_t i = 0; i < n; ++i)
            sum +=
                std::complex<double> (x[i]) *
                std::polar (
                    1.0, sign * 2.0 * std::numbers::pi * static_cast<double> ((k * i) % n) / static_cast<double> (n));
        out[k] = inverse ? sum / static_cast<double> (n) : sum;
    }
    return out;
}

class Fft1024 : public ::testing::TestWithParam<bool>
{
};

TEST_P (Fft1024, MatchesTheNaiveTransform)
{
    const bool inverse = GetParam();
    auto noise = test::noiseSignal (1.0f, inverse ? 777u : 4242u);
    std::vector<std::complex<float>> x (kSpectralFrameSize);
    // Real and imaginary parts are both random, so the spectrum lacks the mirror symmetry of a
    // real signal and an error in either half shows up.
    for (auto& v : x)
        v = { noise (0, 0), noise (0, 1) };
    const auto expected = naiveDft (x, inverse);

    // The transform overwrites its buffer, so it works on a copy.
    auto actual = x;
    fft1024 (actual.data(), inverse);
    double worst = 0.0, largest = 0.0;
    for (std::size_t k = 0; k < x.size(); ++k)
    {
        worst = std::max (worst, std::abs (std::complex<double> (actual[k]) - expected[k]));
        largest = std::max (largest, std::abs (expected[k]));
    }
    // The limit scales with the largest bin because the inverse is divided by 1024 and its values
    // are far smaller than the forward ones. A fixed limit would be too strict for one or too
    // loose for the other.
    EXPECT_LT (worst, 2.0e-6 * largest) << "largest " << largest;
}

INSTANTIATE_TEST_SUITE_P (Directions,
                          Fft1024,
                          ::testing::Bool(),
                          [] (const auto& info) { return info.param ? "Inverse" : "Forward"; });

TEST (Fft1024Test, ForwardThenInverseReturnsTheInputAndAToneLandsInItsBin)
{
    std::vector<std::complex<float>> x (kSpectralFrameSize);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = { static_cast<float> (
                     std::cos (2.0 * std::numbers::pi * 37.0 * static_cast<double> (i) / kSpectralFrameSize)),
                 0.0f };
    auto y = x;
    fft1024 (y.data(), false);
    EXPECT_NEAR (y[37].real(), 512.0f, 1.0e-3f);
    EXPECT_NEAR (y[kSpectralFrameSize - 37].real(), 512.0f, 1.0e-3f);
    EXPECT_NEAR (std::abs (y[36]) + std::abs (y[38]) + std::abs (y[0]), 0.0f, 1.0e-3f);
    // The round trip needs no scaling by the caller, since the inverse already contains the
    // division.
    fft1024 (y.data(), true);
    for (std::size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (std::abs (y[i] - x[i]), 0.0f, 1.0e-6f) << i;
}

// ---- Latency ---------------------------------------------------------------

struct ImpulseCase
{
    int mode;
    // Sample index at which the impulse of height 1 enters.
    int64_t at;
};

class SpectralImpulse : public ::testing::TestWithParam<ImpulseCase>
{
};

TEST_P (SpectralImpulse, ComesOutWholeExactly1024SamplesLater)
{
    const auto c = GetParam();
    auto engine = makeFxEngine (kSpectralType, neutralSettings (c.mode));
    // Rendering goes on for three latencies past the impulse, so late echoes or leftovers of
    // overlapping frames would be caught too.
    const auto out = renderFx (*engine, c.at + 3 * kLatency, [&] (int64_t n, int) { return n == c.at ? 1.0f : 0.0f; });
    const auto peak = static_cast<std::size_t> (c.at + kLatency);
    EXPECT_NEAR (out.left[peak], 1.0f, 1.0e-5f);
    EXPECT_NEAR (out.right[peak], 1.0f, 1.0e-5f);
    for (std::size_t n = 0; n < out.left.size(); ++n)
    {
        if (n == peak)
            continue;
        // Before sample 1024 nothing can have come out yet, so the value must be exactly zero.
        // Later samples have passed through the transform and may carry rounding noise. An impulse
        // at 5000 peaks at 6024.
        if (n < static_cast<std::size_t> (kLatency))
        {
            ASSERT_EQ (out.left[n], 0.0f) << n;
        }
        ASSERT_NEAR (out.left[n], 0.0f, 2.0e-6f) << n;
    }
}

// The positions include the first and last sample of the first 1024, points between them and one
// several frames later, because the delay must not depend on where in a frame the impulse lands.
INSTANTIATE_TEST_SUITE_P (Positions,
                          SpectralImpulse,
                          ::testing::Values (ImpulseCase{ kFormantShift, 0 },
                                             ImpulseCase{ kFormantShift, 1 },
                                             ImpulseCase{ kFormantShift, 300 },
                                             ImpulseCase{ kFormantShift, 1023 },
                                             ImpulseCase{ kFormantShift, 5000 },
                                             ImpulseCase{ kFreeze, 0 },
                                             ImpulseCase{ kFreeze, 777 }),
                          [] (const auto& info) {
                              return std::string (info.param.mode == kFreeze ? "Freeze" : "Formant") + "At" +
                                     std::to_string (info.param.at);
                          });

TEST (SpectralFormantLatency, EveryModeIsSilentForTheFirst1024SamplesAfterReset)
{
    for (const int mode : { kFreeze, kFormantShift })
    {
        auto s = test::makeFxSettings (kSpectralType, mode); // the catalogue defaults: FORMANT +4
        // Tilt and blur are set away from neutral so that the silence is checked while the
        // spectrum is really being changed.
        s.mainValues[kTilt] = 9.0f;
        s.mainValues[kBlur] = 60.0f;
        auto engine = makeFxEngine (kSpectralType, s);
        const auto out = renderFx (*engine, 3 * kLatency, test::noiseSignal (0.8f));
        for (int n = 0; n < kLatency; ++n)
            ASSERT_TRUE (out.left[static_cast<std::size_t> (n)] == 0.0f &&
                         out.right[static_cast<std::size_t> (n)] == 0.0f)
                << mode << " " << n;
        // Sound must follow the silence; otherwise a dead engine would pass.
        EXPECT_GT (test::rms (out.left, kLatency, 3 * kLatency), 0.05) << mode;
    }
}

TEST (SpectralFormantLatency, NeutralFormantShiftReturnsTheInputDelayed)
{
    auto engine = makeFxEngine (kSpectralType, neutralSettings (kFormantShift));
    auto noise = test::noiseSignal (0.7f, 99u);
    std::vector<float> in;
    const auto out = renderFx (*engine,
                               6 * kLatency,
                               [&] (int64_t, int channel)
                               {
                                   // The generator is called for both channels, but only the left
                                   // values are recorded, since the left output is the one
                                   // compared below.
                                   const float x = noise (0, channel);
                                   if (channel == 0)
                                       in.push_back (x);
                                   return x;
                               });
    float worst = 0.0f;
    // Starting at kLatency keeps the index n - kLatency from going below zero, and pairs output
    // 1024 with input 0.
    for (std::size_t n = kLatency; n < out.left.size(); ++n)
        worst = std::max (worst, std::fabs (out.left[n] - in[n - kLatency]));
    EXPECT_LT (worst, 1.0e-5f);
}

// ---- Freeze ------------------------------------------------------------------

struct HoldCase
{
    const char* name;
    int mode;
    float hold;
    // True if the tone must go on after its input stops; false if the output must fall to exact
    // zero.
    bool keepsSounding;
};

class SpectralHold : public ::testing::TestWithParam<HoldCase>
{
};

TEST_P (SpectralHold, OnlySpectralFreezeKeepsATonePlayingAfterItStops)
{
    const auto c = GetParam();
    auto s = neutralSettings (c.mode);
    s.mainValues[kHold] = c.hold;
    auto engine = makeFxEngine (kSpectralType, s);
    const auto tone = test::sineSignal (0.5f, 440.0);
    const int toneSamples = kRate / 2;
    renderFx (*engine, toneSamples, tone);
    const auto after = renderFx (*engine, 2 * kRate, test::silenceSignal);

    // The windows are 0.25 to 0.5 s and 1.5 to 2.0 s after the tone stops, far enough apart to
    // show a slow loss of level.
    const double early = test::rms (after.left, kRate / 4, kRate / 2);
    const double late = test::rms (after.left, 3 * kRate / 2, 2 * kRate);
    if (c.keepsSounding)
    {
        EXPECT_GT (late, 0.2) << "a frozen 0.5 sine has an RMS near 0.35";
        EXPECT_NEAR (late / early, 1.0, 0.05) << "the frozen sound holds its level";
    }
    else
    {
        // The last frame holding the tone is written out within two frames.
        for (std::size_t n = 2 * kLatency + kSpectralHop; n < after.left.size(); ++n)
            ASSERT_EQ (after.left[n], 0.0f) << n;
    }
}

// The last case sets hold in the other mode, where it must have no effect.
INSTANTIATE_TEST_SUITE_P (Modes,
                          SpectralHold,
                          ::testing::Values (HoldCase{ "FreezeHeld", kFreeze, 1.0f, true },
                                             HoldCase{ "FreezeNotHeld", kFreeze, 0.0f, false },
                                             HoldCase{ "FormantShiftIgnoresHold", kFormantShift, 1.0f, false }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (SpectralFormantFreeze, TurningHoldOffLetsTheFrozenSoundDecayWithinAFrame)
{
    auto s = neutralSettings (kFreeze);
    s.mainValues[kHold] = 1.0f;
    auto engine = makeFxEngine (kSpectralType, s);
    renderFx (*engine, kRate / 2, test::sineSignal (0.5f, 440.0));
    // Confirms that sound is really being held before the release; without it the silence check
    // below could pass with nothing ever frozen.
    ASSERT_GT (test::rms (renderFx (*engine, kRate / 4, test::silenceSignal).left, 0, kRate / 4), 0.2);

    s.mainValues[kHold] = 0.0f;
    engine->configure (kSpectralType, s);
    const auto out = renderFx (*engine, kRate / 4, test::silenceSignal);
    // The control glides for 30 ms (1440 samples) and passes 0.5 halfway;
    // the next frame captures silence and the output ring empties within a frame.
    const std::size_t silentFrom = 720 + kSpectralHop + kLatency;
    // Both channels must be exactly zero from here on, so not even a faint remainder of the held
    // spectrum may survive.
    for (std::size_t n = silentFrom; n < out.left.size(); ++n)
        ASSERT_TRUE (out.left[n] == 0.0f && out.right[n] == 0.0f) << n;
}

struct BlurCase
{
    int bin;
    float blurPercent;
    float expected;
};

class SpectralBlur : public ::testing::TestWithParam<BlurCase>
{
};

TEST_P (SpectralBlur, MovesEachHeldMagnitudeTowardsItsNeighboursMean)
{
    // Bins not set below stay zero, which the case for bin 511 relies on: its lower neighbour,
    // 510, contributes nothing.
    std::vector<float> held (kSpectralBins, 0.0f);
    held[0] = 4.0f;
    held[1] = 2.0f;
    held[2] = 8.0f;
    held[3] = 6.0f;
    held[kSpectralBins - 2] = 1.0f;
    held[kSpectralBins - 1] = 3.0f;
    const auto c = GetParam();
    // The result moves from the held value towards the mean of both neighbours by the blur
    // percentage. For bin 2 at 50 percent that is 8 + 0.5 * (4 - 8) = 6.
    EXPECT_FLOAT_EQ (SpectralFormant::blurredMagnitude (held.data(), c.bin, c.blurPercent), c.expected);
}

INSTANTIATE_TEST_SUITE_P (Bins,
                          SpectralBlur,
                          ::testing::Values (BlurCase{ 1, 0.0f, 2.0f },   // no blur
                                             BlurCase{ 1, 100.0f, 6.0f }, // (4 + 8) / 2
                                             BlurCase{ 2, 100.0f, 4.0f }, // (2 + 6) / 2
                                             BlurCase{ 2, 50.0f, 6.0f },  // halfway from 8 to 4
                                             BlurCase{
                                                 0, 100.0f, 3.0f }, // (2 + 4) / 2: bin 0 is its own lower neighbour
                                             BlurCase{ 512, 100.0f, 2.0f },   // (3 + 1) / 2: bin 512 its own upper one
                                             BlurCase{ 511, 100.0f, 1.5f })); // (3 + 0) / 2

// ---- Tilt, output and formant --------------------------------------------------

struct GainCase
{
    const char* name;
    float tiltDb;
    float outputDb;
    bool nyquist; ///< the input alternates in sign (bin 512) instead of being constant (bin 0)
    double expectedDb;
};

class SpectralGain : public ::testing::TestWithParam<GainCase>
{
};

TEST_P (SpectralGain, TiltTurnsAboutTheMiddleBinAndOutputAddsItsGain)
{
    const auto c = GetParam();
    auto s = neutralSettings (kFormantShift);
    s.mainValues[kTilt] = c.tiltDb;
    s.mainValues[kOutput] = c.outputDb;
    auto engine = makeFxEngine (kSpectralType, s);
    // A constant input puts its energy in bin 0 and one that flips sign at each sample puts it in
    // bin 512, so the two ends of the tilt are measured separately.
    const auto out =
        renderFx (*engine, 8 * kLatency, [&] (int64_t n, int) { return c.nyquist && (n & 1) ? -0.25f : 0.25f; });
    // The first four latencies are skipped so that the start-up silence and the partly filled
    // frames do not lower the level.
    const double level = test::rms (out.left, 4 * kLatency, 8 * kLatency);
    // Both inputs have a constant magnitude of 0.25 and therefore an RMS of 0.25. A tilt of 12 dB
    // is the difference between the ends, so bin 0 drops by 6 dB to about 0.125 and bin 512 rises
    // by 6 dB.
    EXPECT_NEAR (20.0 * std::log10 (level / 0.25), c.expectedDb, 0.05);
}

INSTANTIATE_TEST_SUITE_P (Cases,
                          SpectralGain,
                          ::testing::Values (GainCase{ "TiltUpLowersBin0", 12.0f, 0.0f, false, -6.0 },
                                             GainCase{ "TiltUpRaisesBin512", 12.0f, 0.0f, true, 6.0 },
                                             GainCase{ "TiltDownRaisesBin0", -12.0f, 0.0f, false, 6.0 },
                                             GainCase{ "TiltDownLowersBin512", -12.0f, 0.0f, true, -6.0 },
                                             GainCase{ "OutputGain", 0.0f, 6.0f, false, 6.0 },
                                             GainCase{ "OutputCut", 0.0f, -12.0f, true, -12.0 }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (SpectralFormantShift, AnOctaveUpMovesTheEnvelopeAndKeepsThePartials)
{
    // Partials of 187.5 Hz (4 bins apart) under a resonance at 1500 Hz that
    // stands 15 dB above the rest (the envelope ratio goes up to 8, 18 dB).
    constexpr double f0 = 187.5;
    constexpr int partials = 60;
    // A bell around 1500 Hz stands on a floor of 0.2. Partial 8 lies at its centre with 1.2, six
    // times the floor.
    const auto amplitude = [] (int h) { return 0.2 + std::exp (-std::pow ((h * f0 - 1500.0) / 350.0, 2.0)); };
    const auto input = [&] (int64_t n, int)
    {
        double x = 0.0;
        for (int h = 1; h <= partials; ++h)
            x += amplitude (h) * std::sin (2.0 * std::numbers::pi * h * f0 * static_cast<double> (n) / kRate);
        // If the partials all peaked together their sum would be about 15, so the factor 0.02
        // keeps the input below roughly 0.31.
        return static_cast<float> (0.02 * x);
    };
    auto s = neutralSettings (kFormantShift);
    // Twelve semitones double the envelope's frequencies.
    s.mainValues[kFormant] = 12.0f;
    auto engine = makeFxEngine (kSpectralType, s);
    const auto out = renderFx (*engine, kRate / 2, input);
    // The window starts after 6000 samples, well past the latency. Its 16384 samples hold 64 whole
    // cycles of 187.5 Hz, so the partials and the points halfway between them both complete whole
    // cycles and do not smear into each other.
    const std::size_t begin = kRate / 8, end = begin + 16 * kLatency;

    int strongest = 1;
    double strongestLevel = 0.0, partialSum = 0.0, betweenSum = 0.0;
    // The first 30 partials reach 5625 Hz, which leaves room on both sides of the expected peak at
    // partial 16.
    for (int h = 1; h <= partials / 2; ++h)
    {
        const double level = test::amplitudeAt (out.left, begin, end, h * f0);
        partialSum += level;
        // Halfway between two partials the input has no energy, so a level here means the partials
        // themselves were moved or smeared.
        betweenSum += test::amplitudeAt (out.left, begin, end, (h + 0.5) * f0);
        if (level > strongestLevel)
            strongestLevel = level, strongest = h;
    }
    EXPECT_NEAR (strongest * f0, 3000.0, 2.0 * f0) << "the resonance moves from 1500 Hz to 3000 Hz";
    EXPECT_LT (betweenSum, 0.05 * partialSum) << "the energy stays on the input's partials";
}

} // namespace
