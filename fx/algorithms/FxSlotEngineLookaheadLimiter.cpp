// Lookahead Limiter (type 29): the input, driven from the threshold up to the
// ceiling, is delayed by 5 ms while a sliding maximum over that window sets
// the gain, so the gain has reached its target when the peak comes out. The
// "Inter-sample Peak" mode also looks between the samples with a cubic
// through the last four driven samples.

#include "fx/algorithms/FxSlotEngine.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace
{
namespace control
{
constexpr int threshold = 0, ceiling = 1, release = 2;
}

constexpr int kInterSampleMode = 1;
constexpr std::array<float, 3> kInterSamplePositions{ 0.25f, 0.5f, 0.75f };
constexpr float kPeakFloor = 1.0e-8f;

/** Catmull-Rom between p1 and p2 of four samples, oldest first. */
float catmullRom (const std::array<float, 4>& p, float t) noexcept
{
    return p[1] + 0.5f * t *
                      ((p[2] - p[0]) + t * ((2.0f * p[0] - 5.0f * p[1] + 4.0f * p[2] - p[3]) +
                                            t * (3.0f * (p[1] - p[2]) + p[3] - p[0])));
}
} // namespace

void FxSlotEngine::processLookaheadLimiter (float& left, float& right) noexcept
{
    const float* v = mainValues.data();
    auto& d = dynamics;
    const auto fromDb = [] (float db) { return std::pow (10.0f, db / 20.0f); };
    const float drive = d.driveGain.get (v[control::ceiling] - v[control::threshold], fromDb);
    const float ceiling = d.ceilingGain.get (v[control::ceiling], fromDb);

    const float driven[2] = { drive * left, drive * right };
    float peak = 0.0f;
    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        auto& h = d.drivenHistory[ch];
        h = { h[1], h[2], h[3], driven[ch] };
        peak = std::max (peak, std::fabs (driven[ch]));
        if (settingsCopy.mode == kInterSampleMode)
            for (const float t : kInterSamplePositions)
                peak = std::max (peak, std::fabs (catmullRom (h, t)));
    }

    const float windowPeak = d.queue.push (peak, sampleCounter, d.lookahead);
    const float target = std::min (1.0f, ceiling / std::max (windowPeak, kPeakFloor));
    auto& g = d.detectors[0];
    if (sampleCounter == 0)
        g = 1.0f;
    if (g > target)
        g = target;
    else
        g += d.releaseCoefficient.get (v[control::release], [this] (float ms) { return followerCoefficient (ms); }) *
             (target - g);

    const auto lookahead = static_cast<double> (d.lookahead);
    left = std::clamp (drive * readHistory (0, lookahead) * g, -ceiling, ceiling);
    right = std::clamp (drive * readHistory (1, lookahead) * g, -ceiling, ceiling);
    reductionMeter = -20.0f * std::log10 (std::max (g, kPeakFloor));
}

} // namespace velmor
