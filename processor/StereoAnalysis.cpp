/*
 * Smooths the squares and the product of two channels sample by sample, then turns the three means
 * into levels, correlation and mid level once per block. The means belong to the processing side;
 * readers see only the atomics, whose sequence count tells them whether the four values belong
 * together.
 */
#include "processor/StereoAnalysis.h"

#include <algorithm>
#include <cmath>

namespace velmor
{
namespace
{

constexpr double kSilentPower = 1.0e-16;
constexpr double kLowestMidDb = -60.0;
constexpr int kReadAttempts = 8;

} // namespace

void StereoAnalysis::prepare (double sampleRate) noexcept
{
    coefficient = 1.0 - std::exp (-1.0 / (std::max (sampleRate, 1.0) * kAverageSeconds));
    primed = false;
    meanLeft = meanRight = meanCross = 0.0;
}

void StereoAnalysis::process (const float* left, const float* right, int numSamples) noexcept
{
    if (!enabled.load (std::memory_order_relaxed) || left == nullptr)
    {
        // Makes the next enabled block restart from zero means; the published readings keep their
        // last values.
        primed = false;
        return;
    }

    if (!primed)
    {
        meanLeft = meanRight = meanCross = 0.0;
        primed = true;
    }

    const float* r = right != nullptr ? right : left;
    for (int i = 0; i < numSamples; ++i)
    {
        const double l = left[i], rr = r[i];
        // A single NaN or infinity would stay in the recursive means for good.
        if (!std::isfinite (l) || !std::isfinite (rr))
            continue;
        meanLeft += (l * l - meanLeft) * coefficient;
        meanRight += (rr * rr - meanRight) * coefficient;
        meanCross += (l * rr - meanCross) * coefficient;
    }

    publish();
}

void StereoAnalysis::publish() noexcept
{
    const double root = std::sqrt (meanLeft * meanRight);
    const double averagePower = (meanLeft + meanRight) * 0.5;
    // Mean of ((l + r) / 2)², expanded. With only the left channel sounding it is half the average
    // power, about -3 dB.
    const double midPower = (meanLeft + meanRight + 2.0 * meanCross) * 0.25;

    sequence.fetch_add (1);
    leftRms.store ((float) std::sqrt (std::max (meanLeft, 0.0)));
    rightRms.store ((float) std::sqrt (std::max (meanRight, 0.0)));
    correlation.store (root > kSilentPower ? (float) std::clamp (meanCross / root, -1.0, 1.0) : 0.0f);
    midLevelDb.store (
        averagePower > kSilentPower
            ? (float) std::max (10.0 * std::log10 (std::max (midPower / averagePower, kSilentPower)), kLowestMidDb)
            : 0.0f);
    sequence.fetch_add (1);
}

bool StereoAnalysis::read (StereoReadings& readings) const noexcept
{
    for (int attempt = 0; attempt < kReadAttempts; ++attempt)
    {
        const auto before = sequence.load();
        if ((before & 1u) != 0)
            continue;
        readings = { leftRms.load(), rightRms.load(), correlation.load(), midLevelDb.load() };
        // An unchanged even count proves that no publish overlapped the four loads; otherwise
        // `readings` may hold a mixed set.
        if (sequence.load() == before)
            return true;
    }
    return false;
}

} // namespace velmor
