/*
 * Turns slot settings into smoother targets for three effect stages and hands audio samples back
 * unchanged. Each configure call stores the settings and moves the targets only; the current
 * values follow through next(), or at once when prepare jumps every smoother to its target.
 * Settings therefore belong before prepare, or the jump lands on the older targets. Clearing
 * resets channel state and raises the cleared flag but leaves the smoothers alone.
 */
#include "fx/rack/FxSlotStages.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

// Covers 1/steps of the remaining distance per call, so the approach is exponential: 48000 Hz and
// 0.03 s give 1440 steps, and a move from 0 to 1 starts with about 0.0007.
float StageSmoother::next() noexcept
{
    // The floor of 1 keeps the share at or below 1, so a zero time lands on the target instead of
    // dividing by zero or overshooting.
    const double steps = std::max (1.0, static_cast<double> (seconds) * sampleRate);
    current += (target - current) * static_cast<float> (1.0 / steps);
    if (std::abs (target - current) < 1.0e-7f)
        current = target;
    return current;
}

namespace
{
float log2Frequency (float hz, float fallback, float lowest, float highest) noexcept
{
    // std::clamp would let NaN through, so non-finite input takes the fallback. The positive lower
    // bound keeps the logarithm finite; 600 Hz gives about 9.23.
    const float f = std::isfinite (hz) ? std::clamp (hz, lowest, highest) : fallback;
    return std::log2 (f);
}
} // namespace

void QuorrelStage::configure (const QuorrelValues& newValues) noexcept
{
    values = newValues;
    values.amount = std::isfinite (values.amount) ? std::clamp (values.amount, 0.0f, 1.0f) : 0.5f;
    values.bodyHz = std::isfinite (values.bodyHz) ? std::clamp (values.bodyHz, 40.0f, 8000.0f) : 600.0f;
    smoothers[0].target = values.amount;
    smoothers[1].target = log2Frequency (values.bodyHz, 600.0f, 40.0f, 8000.0f);
    smoothers[2].target = values.bite;
    smoothers[3].target = values.coupling;
    smoothers[4].target = values.keepLow ? 1.0f : 0.0f;
    smoothers[5].target = static_cast<float> (values.character);
    smoothers[6].target = values.quality ? 1.0f : 0.0f;
}

void QuorrelStage::prepare() noexcept
{
    clear();
    for (auto& smoother : smoothers)
        smoother.jumpTo (smoother.target);
}

void QuorrelStage::clear() noexcept
{
    for (auto& channel : channels)
        channel.clear();
    cleared = true;
}

void QuorrelStage::updateCoefficients (float, float) noexcept {}

float QuorrelStage::processSample (BrandedChannelState&, float input, float, float, float, float, float) noexcept
{
    return input;
}

void KettrixStage::configure (const KettrixValues& newValues) noexcept
{
    values = newValues;
    smoothers[0].target = values.metal;
    // Limits only the smoothed target; values.toneHz keeps the number as given.
    smoothers[1].target = log2Frequency (values.toneHz, 1100.0f, 80.0f, 5000.0f);
    smoothers[2].target = values.attack;
    smoothers[3].target = values.raw;
    smoothers[4].target = values.keepLow ? 1.0f : 0.0f;
    smoothers[5].target = values.quality ? 1.0f : 0.0f;
}

void KettrixStage::prepare() noexcept
{
    clear();
    for (auto& smoother : smoothers)
        smoother.jumpTo (smoother.target);
}

void KettrixStage::clear() noexcept
{
    for (auto& channel : channels)
        channel.clear();
    fastDetector = slowDetector = 0.0f;
    cleared = true;
}

void KettrixStage::updateBands (float, float) noexcept {}

float KettrixStage::processSample (int, float input, float, float, float, float, float, float) noexcept
{
    return input;
}

void DuskelStage::prepare (double rate) noexcept
{
    sampleRate = std::isfinite (rate) ? std::clamp (rate, 8000.0, 384000.0) : 48000.0;
    // A time t becomes the per-sample share 1 - exp(-1 / (t * rate)); 3 ms at 48000 Hz is 144
    // samples, or about 0.0069.
    offsetCoefficient = static_cast<float> (1.0 - std::exp (-1.0 / (0.005 * sampleRate)));
    attackCoefficient = static_cast<float> (1.0 - std::exp (-1.0 / (0.003 * sampleRate)));
    releaseCoefficient = static_cast<float> (1.0 - std::exp (-1.0 / (0.12 * sampleRate)));
    for (auto& smoother : smoothers)
    {
        smoother.prepare (sampleRate, 0.03f);
        smoother.jumpTo (smoother.target);
    }
    clear();
}

void DuskelStage::configure (const DuskelValues& newValues) noexcept
{
    values = newValues;
    smoothers[0].target = values.heat;
    smoothers[1].target = values.body;
    smoothers[2].target = values.pressure;
    smoothers[3].target = log2Frequency (values.toneHz, 7500.0f, 400.0f, 18000.0f);
    smoothers[4].target = values.keepLow ? 1.0f : 0.0f;
    smoothers[5].target = values.mode ? 1.0f : 0.0f;
}

void DuskelStage::clear() noexcept
{
    for (auto& channel : channels)
        channel.clear();
    envelope = 0.0f;
    reductionDb = 0.0f;
    cleared = true;
}

float DuskelStage::processSample (int, float input, float, float, float, float, float, float) noexcept
{
    return input;
}

} // namespace velmor
