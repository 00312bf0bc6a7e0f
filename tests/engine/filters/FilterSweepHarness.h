#pragma once

// The swept-response harness of the filter tests: renders sines through a
// configured filter channel and measures its gain, slope and resonant peak.
// A filter model, kernel or stage joins the sweep table of
// FilterSweepTest.cpp with one row: how to configure a channel and which
// facts its response must show.

#include "engine/filters/FilterUnit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

namespace filtersweep
{

using Configure = std::function<void (velmor::FilterUnit&)>;

inline constexpr double settleSeconds = 0.15;
inline constexpr double measureSeconds = 0.2;
inline constexpr float probeAmplitude = 1.0e-2f; // keeps the saturating stages linear

inline std::unique_ptr<velmor::FilterUnit> preparedUnit (double rate, const Configure& configure)
{
    auto unit = std::make_unique<velmor::FilterUnit>();
    unit->prepare (rate, 0.0);
    configure (*unit);
    return unit;
}

/** Gain (dB) of a fresh channel at frequencyHz: the settled output projected
    onto the probe sine. */
inline double gainDb (const Configure& configure, double rate, double frequencyHz, float amplitude = probeAmplitude)
{
    auto unit = preparedUnit (rate, configure);
    const double w = 2.0 * std::numbers::pi * frequencyHz / rate;
    const int settle = static_cast<int> (settleSeconds * rate);
    const int measure = static_cast<int> (measureSeconds * rate);
    std::complex<double> sum{};
    for (int n = 0; n < settle + measure; ++n)
    {
        const double y = unit->processSample (static_cast<float> (amplitude * std::sin (w * n)), 1.0f, 0);
        if (n >= settle)
            sum += y * std::polar (1.0, -w * n);
    }
    return 20.0 * std::log10 (std::max (2.0 * std::abs (sum) / measure / amplitude, 1.0e-12));
}

/** How much the gain falls over the octave from frequencyHz up (a low-pass
    slope) or down (a high-pass slope), in dB. */
inline double octaveFallDb (const Configure& configure, double rate, double frequencyHz, bool upwards)
{
    const double next = upwards ? 2.0 * frequencyHz : 0.5 * frequencyHz;
    return gainDb (configure, rate, frequencyHz) - gainDb (configure, rate, next);
}

struct Peak
{
    double frequencyHz;
    double gainDb;
};

/** The loudest of a sweep in semitone steps over the octave around centreHz
    each side, refined to tenths of a semitone around it. */
inline Peak peakNear (const Configure& configure, double rate, double centreHz)
{
    Peak best{ centreHz, -1.0e9 };
    const auto probe = [&] (double semitones)
    {
        const double f = centreHz * std::exp2 (semitones / 12.0);
        if (const double g = gainDb (configure, rate, f); g > best.gainDb)
            best = { f, g };
    };
    for (int step = -12; step <= 12; ++step)
        probe (step);
    const double coarse = 12.0 * std::log2 (best.frequencyHz / centreHz);
    for (int tenth = -9; tenth <= 9; ++tenth)
        probe (coarse + 0.1 * tenth);
    return best;
}

/** Gains (dB) at frequencies f0 * 2^(k / stepsPerOctave), k = 0 .. count - 1. */
inline std::vector<double> sweepDb (const Configure& configure, double rate, double f0, int stepsPerOctave, int count)
{
    std::vector<double> gains;
    for (int k = 0; k < count; ++k)
        gains.push_back (gainDb (configure, rate, f0 * std::exp2 (static_cast<double> (k) / stepsPerOctave)));
    return gains;
}

/** A channel of the clean model on a kernel, designed the way the voice does it. */
inline Configure
cleanKernel (int kernel, int response, bool secondStage, float cutoffHz, float resonance, float balance = 0.5f)
{
    return [=] (velmor::FilterUnit& unit)
    {
        unit.setModel (0);
        unit.setMode (response);
        unit.setSecondStage (secondStage);
        unit.setKernel (kernel);
        unit.extraAmount = balance;
        unit.setCutoffAndResonance (cutoffHz, resonance);
    };
}

// ---- shared checks of the filter families' harnesses ------------------------------

/** Two partials, 330 Hz and 2.9 kHz: the input of the family harnesses. */
inline float familyTone (int n, double rate)
{
    return static_cast<float> (0.5 * std::sin (2.0 * std::numbers::pi * 330.0 * n / rate) +
                               0.3 * std::sin (2.0 * std::numbers::pi * 2900.0 * n / rate));
}

/** Inputs a channel must survive: huge, infinite, NaN, subnormal and the largest floats. */
inline const std::array<float, 7> extremeInputs{ 1.0e30f,
                                                 -1.0e30f,
                                                 std::numeric_limits<float>::infinity(),
                                                 std::numeric_limits<float>::quiet_NaN(),
                                                 1.0e-41f,
                                                 std::numeric_limits<float>::max(),
                                                 -std::numeric_limits<float>::max() };

/** What skipping silent samples did against running every sample. */
struct SkipComparison
{
    int firstMismatch = -1;              ///< the first sample whose outputs differ, -1 for none
    bool restedWhenInputStopped = false; ///< the running channel claimed to rest as the tone stopped
};

/** Runs the tone, 2000 samples of silence and the tone again through two
    channels: one that asks skipsSilentSample before each sample, as the
    voice does, and one that processes every sample. */
inline SkipComparison
compareSkippingWithRunning (velmor::FilterUnit& skipping, velmor::FilterUnit& running, double rate)
{
    SkipComparison result;
    for (int n = 0; n < 6000; ++n)
    {
        const float x = n < 2000 || n >= 4000 ? familyTone (n, rate) : 0.0f;
        const float reference = running.processSample (x, 1.0f, 0);
        const float y = skipping.skipsSilentSample (x) ? 0.0f : skipping.processSample (x, 1.0f, 0);
        if (y != reference && result.firstMismatch < 0)
            result.firstMismatch = n;
        if (n == 2000)
            result.restedWhenInputStopped = running.restsOnSilence();
    }
    return result;
}

/** A channel of the clean model on one of its response stages (a stage
    switch, or steep split when stage is empty), designed the way the voice
    does it; the amount is the tabled stage's low/high blend. */
inline Configure cleanStage (std::optional<velmor::FilterStageSwitch> stage,
                             int response,
                             float cutoffHz,
                             float resonance,
                             int cascadeOrder = 2,
                             bool secondStage = false,
                             float amount = 0.5f,
                             float spread = 0.5f)
{
    return [=] (velmor::FilterUnit& unit)
    {
        unit.setModel (0);
        unit.setMode (response);
        unit.setSecondStage (secondStage);
        if (stage)
            unit.setStageEnabled (*stage, true);
        else
            unit.setSteepSplit (true, spread);
        unit.cascadeOrder = cascadeOrder;
        unit.extraAmount = amount;
        unit.setCutoffAndResonance (cutoffHz, resonance);
    };
}

} // namespace filtersweep
