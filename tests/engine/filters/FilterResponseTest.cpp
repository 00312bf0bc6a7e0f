/*
 * Measures FilterUnit's gain by rendering sines and checks it against magnitude formulas for the
 * sampled filter, so the expected values already include frequency warping at 48 kHz. The response
 * rows pair a model, mode and pole count with such a formula, while the cutoff rows carry a ready
 * level in dB. Filter state lives in the unit, so the tests configure a fresh one for each
 * measurement and then let measuredGain drive processSample one sample at a time. Two further
 * tests check the sum of an impulse response and the peak and skirt of a band-pass.
 */
#include "engine/filters/FilterUnit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <string>

namespace
{

using velmor::FilterUnit;

constexpr double rate = 48000.0;
constexpr double pi = std::numbers::pi;
// The first half second is discarded so that the start-up transient does not leak into the result.
// The one-second window after it spans whole cycles of twice each probe frequency, which cancels
// the projection's ripple: even 62.5 Hz gives 125 cycles.
constexpr int settleSamples = 24000;
constexpr int measureSamples = 48000;

double toDb (double gain)
{
    return 20.0 * std::log10 (gain);
}

/** Renders a sine through the channel and returns its gain at that frequency,
    measured by projecting the settled output onto the sine and cosine. */
double measuredGain (FilterUnit& unit, double frequencyHz, float amplitude)
{
    const double w = 2.0 * pi * frequencyHz / rate;
    std::complex<double> sum{};
    for (int n = 0; n < settleSamples + measureSamples; ++n)
    {
        const double y = unit.processSample (static_cast<float> (amplitude * std::sin (w * n)), 1.0f, 0);
        if (n >= settleSamples)
            sum += y * std::polar (1.0, -w * n);
    }
    // A sine of amplitude A and gain G sums to a magnitude of G * A * N / 2, hence the factor 2.
    // With G = 0.5, A = 0.01 and N = 48000 the sum is 120, and 2 * 120 / 48000 / 0.01 gives 0.5
    // back. Taking the magnitude drops the filter's phase shift.
    return 2.0 * std::abs (sum) / measureSamples / amplitude;
}

/** Bilinear image of the analog prototype: the analog frequency of f for a
    filter whose cutoff fc was prewarped. */
double warpedRatio (double frequencyHz, double cutoffHz)
{
    // The ratio is 1 at the cutoff and grows faster than f / fc towards half the sample rate,
    // where the tangent diverges. For 8000 Hz against 1000 Hz it is about 8.81, not 8.
    return std::tan (pi * frequencyHz / rate) / std::tan (pi * cutoffHz / rate);
}

/** Two-pole state-variable low-pass or high-pass with damping k. */
double stateVariableGain (double frequencyHz, double cutoffHz, double k, bool highPass)
{
    const double o = warpedRatio (frequencyHz, cutoffHz);
    const double numerator = highPass ? o * o : 1.0;
    // At the cutoff o is 1, the real part vanishes and the gain is 1 / k, so k is the inverse of
    // Q.
    return numerator / std::abs (std::complex<double> (1.0 - o * o, k * o));
}

/** Trapezoidal one-pole low-pass or high-pass. */
double onePoleGain (double frequencyHz, double cutoffHz, bool highPass)
{
    const double o = warpedRatio (frequencyHz, cutoffHz);
    return (highPass ? o : 1.0) / std::hypot (1.0, o);
}

/** Forward one-pole stage y += G (x - y) of the ladder and OTA models. */
double eulerStageGain (double frequencyHz, double cutoffHz)
{
    // The coefficient is not prewarped, so this stage uses real frequencies instead of
    // warpedRatio. At 1000 Hz g is about 0.123. At DC z is 1 and the quotient becomes g / g, a
    // gain of exactly 1.
    const double g = 1.0 - std::exp (-2.0 * pi * cutoffHz / rate);
    const auto z = std::polar (1.0, -2.0 * pi * frequencyHz / rate);
    return std::abs (g / (1.0 - (1.0 - g) * z));
}

struct ResponseCase
{
    std::string label;
    int model;
    int mode;
    bool secondStage;
    double promisedDbPerOctave; // asymptotic slope the model promises
    // Returns linear gain, not dB; the test converts it with toDb.
    double (*design) (double frequencyHz, double cutoffHz);
};

double cleanLowPass (double f, double fc)
{
    // Damping 2 means Q = 0.5, which matches the zero resonance set in unitFor. The gain at the
    // cutoff is therefore 0.5, about -6 dB.
    return stateVariableGain (f, fc, 2.0, false);
}
double cleanLowPass24 (double f, double fc)
{
    // Two identical sections in series multiply their gains, so the level in dB doubles to about
    // -12 dB at the cutoff.
    return std::pow (stateVariableGain (f, fc, 2.0, false), 2.0);
}
double cleanHighPass (double f, double fc)
{
    return stateVariableGain (f, fc, 2.0, true);
}
double onePoleLowPass (double f, double fc)
{
    return onePoleGain (f, fc, false);
}
double onePoleHighPass (double f, double fc)
{
    return onePoleGain (f, fc, true);
}
double ladderLowPass12 (double f, double fc)
{
    return std::pow (eulerStageGain (f, fc), 2.0);
}
double ladderLowPass24 (double f, double fc)
{
    return std::pow (eulerStageGain (f, fc), 4.0);
}
double otaLowPass (double f, double fc)
{
    // The factor 1.15 lifts the whole curve by about 1.2 dB, far more than the 0.05 dB tolerance,
    // so the match depends on it.
    return 1.15 * std::pow (eulerStageGain (f, fc), 2.0);
}

class FilterResponses : public testing::TestWithParam<ResponseCase>
{
};

constexpr double cutoffHz = 1000.0;
constexpr float smallAmplitude = 1.0e-3f; // keeps the saturating stages linear

// Builds a unit with no signal history. The cutoff comes last, once model, mode and pole count are
// chosen, and zero resonance matches the design formulas.
std::unique_ptr<FilterUnit> unitFor (const ResponseCase& c)
{
    auto unit = std::make_unique<FilterUnit>();
    unit->prepare (rate, 0.0);
    unit->setModel (c.model);
    unit->setMode (c.mode);
    unit->setSecondStage (c.secondStage);
    unit->setCutoffAndResonance (static_cast<float> (cutoffHz), 0.0f);
    return unit;
}

TEST_P (FilterResponses, MatchesTheDesignAcrossTheBand)
{
    const auto& c = GetParam();
    for (const double f : { 100.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0 })
    {
        auto unit = unitFor (c);
        const double measured = toDb (measuredGain (*unit, f, smallAmplitude));
        // A tolerance of 0.05 dB is about 0.6 % in gain, tight enough to tell a warped curve from
        // an unwarped one at the upper frequencies.
        EXPECT_NEAR (measured, toDb (c.design (f, cutoffHz)), 0.05) << c.label << " at " << f << " Hz";
    }
}

TEST_P (FilterResponses, FallsTwoOctavesAwayByThePromisedSlope)
{
    // Two octaves beyond the cutoff the response has dropped by at least the
    // promised slope, less the 3 to 6 dB a gentle knee costs at the corner.
    const auto& c = GetParam();
    const bool highPass = c.mode == 1;
    // The pass frequency lies four octaves inside the pass band and the stop frequency two octaves
    // beyond the 1000 Hz cutoff, mirrored for a high-pass.
    const double passHz = highPass ? 16000.0 : 62.5;
    const double stopHz = highPass ? 250.0 : 4000.0;
    auto passUnit = unitFor (c);
    auto stopUnit = unitFor (c);
    const double drop = toDb (measuredGain (*passUnit, passHz, smallAmplitude)) -
                        toDb (measuredGain (*stopUnit, stopHz, smallAmplitude));
    // A 12 dB row must drop between 18 and 36 dB; cleanLp12 drops about 25. The upper bound also
    // rejects an extra section, since cleanLp24 drops about 50.
    EXPECT_GT (drop, 2.0 * c.promisedDbPerOctave - 6.0) << c.label;
    EXPECT_LT (drop, 2.0 * c.promisedDbPerOctave + 12.0) << c.label;
}

// The label becomes part of the test name, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P (Models,
                          FilterResponses,
                          testing::Values (ResponseCase{ "cleanLp12", 0, 0, false, 12.0, cleanLowPass },
                                           ResponseCase{ "cleanLp24", 0, 0, true, 24.0, cleanLowPass24 },
                                           ResponseCase{ "cleanHp12", 0, 1, false, 12.0, cleanHighPass },
                                           ResponseCase{ "onePoleLp", 13, 0, false, 6.0, onePoleLowPass },
                                           ResponseCase{ "onePoleHp", 13, 1, false, 6.0, onePoleHighPass },
                                           ResponseCase{ "ladderLp12", 1, 0, false, 12.0, ladderLowPass12 },
                                           ResponseCase{ "ladderLp24", 1, 0, true, 24.0, ladderLowPass24 },
                                           ResponseCase{ "otaLp12", 2, 0, false, 12.0, otaLowPass }),
                          [] (const auto& info) { return info.param.label; });

struct CutoffGainCase
{
    std::string label;
    int model;
    int mode;
    float resonance;
    // Already in dB, unlike the linear result of ResponseCase's design.
    double expectedDb;
};

class FilterGainAtCutoff : public testing::TestWithParam<CutoffGainCase>
{
};

TEST_P (FilterGainAtCutoff, MatchesTheDesign)
{
    const auto& c = GetParam();
    auto unit = std::make_unique<FilterUnit>();
    unit->prepare (rate, 0.0);
    unit->setModel (c.model);
    unit->setMode (c.mode);
    unit->setCutoffAndResonance (static_cast<float> (cutoffHz), c.resonance);
    // For the resonant row Q is 0.5 + 19.5 * 0.25 = 5.375, so about 14.6 dB is expected.
    EXPECT_NEAR (toDb (measuredGain (*unit, cutoffHz, 0.01f)), c.expectedDb, 0.05) << c.label;
}

// A state-variable filter has gain Q at its cutoff (Q = 0.5 + 19.5 r^2), a
// trapezoidal one-pole 1 / sqrt 2.
INSTANTIATE_TEST_SUITE_P (Models,
                          FilterGainAtCutoff,
                          testing::Values (CutoffGainCase{ "cleanLp", 0, 0, 0.0f, 20.0 * std::log10 (0.5) },
                                           CutoffGainCase{ "cleanHp", 0, 1, 0.0f, 20.0 * std::log10 (0.5) },
                                           CutoffGainCase{
                                               "cleanLpResonant", 0, 0, 0.5f, 20.0 * std::log10 (0.5 + 19.5 * 0.25) },
                                           CutoffGainCase{ "cleanBp", 0, 2, 0.0f, 20.0 * std::log10 (0.5) },
                                           CutoffGainCase{ "onePoleLp", 13, 0, 0.0f, -10.0 * std::log10 (2.0) },
                                           CutoffGainCase{ "onePoleHp", 13, 1, 0.0f, -10.0 * std::log10 (2.0) }),
                          [] (const auto& info) { return info.param.label; });

TEST (FilterImpulseResponse, CleanLowPassSumsToUnityGain)
{
    // The DC gain of the low-pass is the sum of its impulse response.
    auto unit = std::make_unique<FilterUnit>();
    unit->prepare (rate, 0.0);
    unit->setMode (0);
    unit->setCutoffAndResonance (2000.0f, 0.3f);
    double sum = 0.0;
    // One second is long enough for the response to fade, so the truncated sum stands in for the
    // infinite one. The result must be 1 despite the resonance of 0.3.
    for (int n = 0; n < 48000; ++n)
        sum += unit->processSample (n == 0 ? 1.0f : 0.0f, 1.0f, 0);
    EXPECT_NEAR (sum, 1.0, 1.0e-4);
}

TEST (FilterBandPassPair, PeaksAtItsCentre)
{
    // The state-variable band output has gain Q at its centre.
    const double q = 1.0 / (2.0 * (1.0 - std::pow (0.5, 0.25)));
    auto unit = std::make_unique<FilterUnit>();
    unit->prepare (rate, 0.0);
    unit->setModel (18);
    unit->setMode (0);
    unit->extraAmount = 0.0f; // the notch sits at 8 Hz, far below the band
    unit->setCutoffAndResonance (2000.0f, 0.5f);
    // At resonance 0.5 the expected q is 1 / (2 * (1 - 0.8409)), about 3.14 or 9.9 dB.
    EXPECT_NEAR (toDb (measuredGain (*unit, 2000.0, 0.01f)), toDb (q), 0.05);
    auto off = std::make_unique<FilterUnit>();
    off->prepare (rate, 0.0);
    off->setModel (18);
    off->setMode (0);
    off->extraAmount = 0.0f;
    off->setCutoffAndResonance (2000.0f, 0.5f);
    // Two octaves above the centre only an upper limit is checked: the level must lie below about
    // -8 dB.
    EXPECT_LT (toDb (measuredGain (*off, 8000.0, 0.01f)), toDb (q) - 18.0);
}

} // namespace
