#include "fx/algorithms/ReverbNetworkLanes.h"

#include "fx/algorithms/FxDelayLine.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>

namespace velmor::reverbLanes
{
namespace
{

// The shared routines' flush and bound, in forms without branches (a lane
// cannot branch); each gives exactly the value of its scalar original.

/** x where keep holds, else +0: the bits masked, as a lane selects. */
inline float keepOrZero (float x, bool keep) noexcept
{
    return std::bit_cast<float> (std::bit_cast<uint32_t> (x) & (0u - static_cast<uint32_t> (keep)));
}

/** flushFxState: 0 for a non-finite value or one below the threshold. */
inline float flushLane (float x, float threshold) noexcept
{
    const float magnitude = std::fabs (x);
    return keepOrZero (x, (magnitude <= FLT_MAX) & !(magnitude < threshold)); // NaN fails the first test
}

/** fxLineValue: sanitiseFxSample (0 for non-finite, bounded to the sample
    limit), then flushed below 1e-30. */
inline float lineValueLane (float x) noexcept
{
    const float bounded = std::min (std::max (x, -kFxSampleLimit), kFxSampleLimit);
    return flushLane (keepOrZero (bounded, std::fabs (x) <= FLT_MAX), 1.0e-30f);
}

} // namespace

[[gnu::target_clones ("avx2", "default")]] void interpolateReads (const ReadLanes& r, float* __restrict out) noexcept
{
    for (int k = 0; k < kReadLanes; ++k)
        out[k] = FxDelayLine::cubicOf (r.a[k], r.b[k], r.c[k], r.e[k], r.t[k]);
}

[[gnu::target_clones ("avx2", "default")]] void decayLines (const BandLanes& bands,
                                                            float* __restrict y,
                                                            const float* __restrict first,
                                                            const float* __restrict second,
                                                            float* __restrict tap,
                                                            int count) noexcept
{
    float* __restrict low = bands.lowStates;
    float* __restrict high = bands.highStates;
    const float lowCoefficient = bands.lowCoefficient, highCoefficient = bands.highCoefficient;
    const float floor = bands.stateFloor, taps = bands.tapMix, main = bands.mainMix;
    for (int i = 0; i < count; ++i)
    {
        const float x = y[i];
        low[i] = flushLane (low[i] + (x - low[i]) * lowCoefficient, floor);
        high[i] = flushLane (high[i] + (x - high[i]) * highCoefficient, floor);
        tap[i] = taps * (first[i] + second[i]) + main * x;
    }
    if (bands.frozen)
        return;
    const float* __restrict lowGains = bands.lowGains;
    const float* __restrict midGains = bands.midGains;
    const float* __restrict highGains = bands.highGains;
    for (int i = 0; i < count; ++i)
        y[i] = midGains[i] * (high[i] - low[i]) + lowGains[i] * low[i] + highGains[i] * (y[i] - high[i]);
}

[[gnu::target_clones ("avx2", "default")]] void allpassLines (float* __restrict y,
                                                              const float* __restrict z,
                                                              float norm,
                                                              float gain,
                                                              float* __restrict written,
                                                              int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        written[i] = lineValueLane (norm * y[i] + gain * z[i]);
        y[i] = norm * z[i] - gain * y[i];
    }
}

} // namespace velmor::reverbLanes
