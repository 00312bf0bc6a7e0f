/*
 * Prepares the numbers that modulation effects use per sample and applies their drive. Filter
 * coefficients and LFO angle tables are computed ahead, so the sample loop can avoid those
 * exponentials and sines; the drive keeps its only state in the caller's previousInput.
 */
#include "fx/algorithms/ModulationFx.h"

#include "fx/algorithms/FxSharedRoutines.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{

namespace
{
/** Drive gains up to this count as unity: the drive then leaves the sample alone. */
constexpr float kUnityDriveGain = 1.00001f;
/** The highest tone corner, as a fraction of the rate. */
constexpr double kHighestToneFraction = 0.45;
} // namespace

FxColourCoefficients FxColourCoefficients::design (float toneHz, float lowCutHz, float driveDb, double fs) noexcept
{
    constexpr double twoPi = 2.0 * std::numbers::pi;
    FxColourCoefficients c;
    // The cap keeps the corner below half the rate: 30000 Hz at 48 kHz is designed as 21600 Hz.
    c.tone = static_cast<float> (
        1.0 - std::exp (-twoPi * std::min (static_cast<double> (toneHz), kHighestToneFraction * fs) / fs));
    c.lowCut = static_cast<float> (1.0 - std::exp (-twoPi * static_cast<double> (lowCutHz) / fs));
    c.driveGain = std::pow (10.0f, driveDb / 20.0f);
    return c;
}

void ChorusEnsembleTables::prepare() noexcept
{
    constexpr double twoPi = 2.0 * std::numbers::pi;
    for (int v = 1; v <= maxVoices; ++v)
        for (int j = 0; j < v; ++j)
        {
            // Row v spreads v voices evenly over a cycle: v = 4, j = 1 gives a quarter turn, sine
            // 1 and cosine 0.
            const double angle = twoPi * j / v;
            spread[static_cast<std::size_t> (v)][static_cast<std::size_t> (j)] = { std::sin (angle), std::cos (angle) };
        }
    for (int j = 0; j < maxVoices; ++j)
        for (int c = 0; c < 2; ++c)
        {
            const double angle = secondVoiceStep * j + secondChannelStep * c;
            second[static_cast<std::size_t> (j)][static_cast<std::size_t> (c)] = { std::sin (angle), std::cos (angle) };
        }
}

float fxModulationDrive (double& previousInput, float x, float gain) noexcept
{
    const double previous = previousInput;
    previousInput = x;
    if (!(gain > kUnityDriveGain))
        return x;
    const double g = gain;
    // Dividing by g keeps quiet signals near their original level, while loud ones flatten towards
    // 1/g.
    return static_cast<float> (fxAntialiasedTanh (g * previous, g * static_cast<double> (x), 0.0) / g);
}

} // namespace velmor
