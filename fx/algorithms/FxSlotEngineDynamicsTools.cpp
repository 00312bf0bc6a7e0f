// Dynamics Tools (type 27): a gate, an expander, a three-band compressor, a
// dynamic attenuation of the mid band and a transient shaper over one shared
// band split; or, with the transfer-multiband switch, the three-band curve
// dynamics in place of all of them.

#include "fx/algorithms/FxSlotEngine.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace
{
enum DynamicsMode
{
    gate = 0,
    expander = 1,
    multibandCompressor = 2,
    dynamicEq = 3,
    transientShaper = 4
};

namespace control
{
constexpr int threshold = 0, ratio = 1, attack = 2, release = 3, lowSplit = 4, highSplit = 5, makeup = 6;
}

/** The upper split stays at least this factor above the lower one. */
constexpr float kSplitSpacing = 1.2f;

/** The gate closes by 10 dB per dB under the threshold. */
constexpr float kGateSlope = 10.0f;
/** The deepest cut of the gate and the expander (dB). */
constexpr float kFloorDb = -90.0f;
/** The transient shaper's gain: 0.75 dB per unit of ratio and relative
    envelope difference, within +-18 dB. */
constexpr float kTransientScale = 0.75f;
constexpr float kTransientLimitDb = 18.0f;
constexpr float kTransientFloor = 1.0e-4f;

constexpr float kLevelFloor = 1.0e-8f;
constexpr float kEnvelopeFloor = 1.0e-30f;

float peakOf (float a, float b) noexcept
{
    return std::max (std::fabs (a), std::fabs (b));
}
} // namespace

void FxSlotEngine::processDynamicsTools (float& left, float& right) noexcept
{
    const auto& c = settingsCopy;
    if (c.multibandTransfer)
    {
        curveDynamics.silentStart = c.multibandSilentStart;
        curveDynamics.process (left, right);
        return;
    }

    const float* v = mainValues.data();
    const int mode = c.mode;
    auto& split = dynamics.splitStates;
    const float upperSplit = std::max (v[control::highSplit], kSplitSpacing * v[control::lowSplit]);
    const auto onePole = [this] (float hz) { return fxOnePoleCoefficient (hz, sampleRate); };
    const float lowStep = dynamics.splitCoefficients[0].get (v[control::lowSplit], onePole);
    const float upperStep = dynamics.splitCoefficients[1].get (upperSplit, onePole);
    const float x[2] = { left, right };
    std::array<std::array<float, 2>, 3> bands{}; // low, mid, high; left and right
    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        const float low = fxOnePoleStep (x[ch], lowStep, split[ch]);
        const float high = x[ch] - fxOnePoleStep (x[ch], upperStep, split[2 + ch]);
        bands[0][ch] = low;
        bands[1][ch] = x[ch] - low - high;
        bands[2][ch] = high;
    }

    reductionMeter = 0.0f;
    const int bandCount = mode == multibandCompressor ? 3 : 1;
    std::array<float, 3> gains{ 1.0f, 1.0f, 1.0f };
    for (int i = 0; i < bandCount; ++i)
    {
        const auto b = static_cast<std::size_t> (i);
        float d = peakOf (left, right);
        if (mode == multibandCompressor)
            d = peakOf (bands[b][0], bands[b][1]);
        else if (mode == dynamicEq)
            d = peakOf (bands[1][0], bands[1][1]);

        auto& e = dynamics.detectors[b];
        const auto follower = [this] (float ms) { return followerCoefficient (ms); };
        const float step = d > e ? dynamics.attackCoefficient.get (v[control::attack], follower)
                                 : dynamics.releaseCoefficient.get (v[control::release], follower);
        e = flushFxState (e + step * (d - e), kEnvelopeFloor);
        const float over = 20.0f * std::log10 (std::max (e, kLevelFloor)) - v[control::threshold];

        float g = 0.0f;
        switch (mode)
        {
            case gate:
                g = over < 0.0f ? std::max (kGateSlope * over, kFloorDb) : 0.0f;
                break;
            case expander:
                g = over < 0.0f ? std::max ((v[control::ratio] - 1.0f) * over, kFloorDb) : 0.0f;
                break;
            case transientShaper:
                g = std::clamp ((fastLevelEnvelope - levelEnvelope) / std::max (levelEnvelope, kTransientFloor) *
                                    v[control::ratio] * kTransientScale,
                                -kTransientLimitDb,
                                kTransientLimitDb);
                break;
            default:
                g = over > 0.0f ? -(1.0f - 1.0f / v[control::ratio]) * over : 0.0f;
                break;
        }
        gains[b] = std::pow (10.0f, g / 20.0f);
        reductionMeter = std::max (reductionMeter, -g);
    }

    const auto& w = c.multibandGains;
    const float makeup = std::pow (10.0f, v[control::makeup] / 20.0f);
    float* out[2] = { &left, &right };
    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        float y = gains[0] * x[ch];
        if (mode == dynamicEq)
            y = bands[0][ch] + gains[0] * bands[1][ch] + bands[2][ch];
        else if (mode == multibandCompressor)
            y = gains[0] * w[0] * bands[0][ch] + gains[1] * w[1] * bands[1][ch] + gains[2] * w[2] * bands[2][ch];
        *out[ch] = y * makeup;
    }
}

} // namespace velmor
