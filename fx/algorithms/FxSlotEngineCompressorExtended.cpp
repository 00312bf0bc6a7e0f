// Compressor Extended (type 28): a stereo-linked compressor with a peak or
// RMS detector on a high-passed sidechain, a soft knee and, in the auto
// release modes, a release that lengthens with the programme level.

#include "fx/algorithms/FxSlotEngine.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace
{
namespace control
{
constexpr int threshold = 0, ratio = 1, attack = 2, release = 3, knee = 4, makeup = 5, detectorHighPass = 6;
}

constexpr int kFirstAutoReleaseMode = 2;

/** Auto release scales the release by 0.5 at silence up to 2.5 once the
    level envelope reaches 2/3 of full scale. */
constexpr float kAutoReleaseSlope = 3.0f;
constexpr float kAutoReleaseSpan = 2.0f;
constexpr float kAutoReleaseBase = 0.5f;

constexpr float kLevelFloor = 1.0e-8f;
constexpr float kEnvelopeFloor = 1.0e-30f;
} // namespace

float FxSlotEngine::compressorReductionDb (float over, float knee, float ratio) noexcept
{
    const float slope = 1.0f - 1.0f / ratio;
    if (knee > 0.0f && over > -0.5f * knee && over < 0.5f * knee)
    {
        const float t = over + 0.5f * knee;
        return slope * t * t / (2.0f * knee);
    }
    return over > 0.0f ? slope * over : 0.0f;
}

void FxSlotEngine::processCompressorExtended (float& left, float& right) noexcept
{
    const float* v = mainValues.data();
    const int mode = settingsCopy.mode;
    const bool rms = (mode & 1) != 0;

    auto& sc = dynamics.sidechainStates;
    const float a = dynamics.splitCoefficients[0].get (v[control::detectorHighPass],
                                                       [this] (float hz) { return fxOnePoleCoefficient (hz, sampleRate); });
    const float hL = left - fxOnePoleStep (left, a, sc[0]);
    const float hR = right - fxOnePoleStep (right, a, sc[1]);
    const float d = rms ? (hL * hL + hR * hR) * 0.5f : std::max (std::fabs (hL), std::fabs (hR));

    float releaseMs = v[control::release];
    if (mode >= kFirstAutoReleaseMode)
        releaseMs *= std::clamp (kAutoReleaseSlope * levelEnvelope, 0.0f, kAutoReleaseSpan) + kAutoReleaseBase;
    auto& e = dynamics.detectors[0];
    const auto follower = [this] (float ms) { return followerCoefficient (ms); };
    const float step = d > e ? dynamics.attackCoefficient.get (v[control::attack], follower)
                             : dynamics.releaseCoefficient.get (releaseMs, follower);
    e = flushFxState (e + step * (d - e), kEnvelopeFloor);

    const float level = rms ? std::sqrt (std::max (e, 0.0f)) : e;
    const float over = 20.0f * std::log10 (std::max (level, kLevelFloor)) - v[control::threshold];
    const float r = compressorReductionDb (over, v[control::knee], v[control::ratio]);
    reductionMeter = r;
    const float gain = std::pow (10.0f, (v[control::makeup] - r) / 20.0f);
    left *= gain;
    right *= gain;
}

} // namespace velmor
