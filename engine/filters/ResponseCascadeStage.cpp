#include "engine/filters/ResponseCascadeStage.h"

#include "engine/filters/ResponseCascadeWeights.h"
#include "engine/filters/StateFloor.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{
namespace
{

constexpr int lastStageIndex = 16;
constexpr double fallbackCutoffHz = 1000.0;
constexpr double minimumCutoffHz = 10.0;
constexpr double maximumCutoffShare = 0.49;

// Stage indices of the one-pole low- and high-pass.
constexpr int onePoleLowPassIndex = 0;
constexpr int onePoleHighPassIndex = 4;

// Channel responses that pick a family of their own.
constexpr int highPassResponse = 1;
constexpr int bandPassResponse = 2;
constexpr int notchResponse = 4;
constexpr int peakResponse = 5;

} // namespace

int responseCascadeStageIndex (int cascadeOrder, int response) noexcept
{
    const int o = std::clamp (cascadeOrder, 0, 3);
    switch (response)
    {
        case highPassResponse:
            return o + 4;
        case bandPassResponse:
            return o <= 1 ? 8 : o + 7;
        case notchResponse:
            return o <= 1 ? 11 : o + 10;
        case peakResponse:
            return o <= 1 ? 14 : o + 13;
        default:
            return o;
    }
}

void ResponseCascadeStage::prepare (double clampedRate) noexcept
{
    sampleRate = clampedRate;
    stageIndex = -1;
    cachedCutoffHz = -1.0;
    cachedResonance = -1.0;
    clearStates();
}

void ResponseCascadeStage::clearStates() noexcept
{
    onePoleState = 0.0;
    for (auto& s : sections)
        s = { 0.0, 0.0 };
}

void ResponseCascadeStage::design (int index, double cutoffHz, double resonance) noexcept
{
    const int i = std::clamp (index, 0, lastStageIndex);
    const double fc = std::isfinite (cutoffHz) ? std::clamp (cutoffHz, minimumCutoffHz, maximumCutoffShare * sampleRate)
                                               : fallbackCutoffHz;
    const double r = std::isfinite (resonance) ? std::clamp (resonance, 0.0, 1.0) : 0.0;
    if (i == stageIndex && fc == cachedCutoffHz && r == cachedResonance)
        return;
    stageIndex = i;
    cachedCutoffHz = fc;
    cachedResonance = r;

    onePole = i == onePoleLowPassIndex || i == onePoleHighPassIndex;
    if (i <= 3)
    {
        family = static_cast<int> (ResponseCascadeFamily::lowPass);
        order = std::max (i, 1);
    }
    else if (i <= 7)
    {
        family = static_cast<int> (ResponseCascadeFamily::highPass);
        order = std::max (i - 4, 1);
    }
    else
    {
        order = (i - 8) % 3 + 1;
        family = static_cast<int> (i <= 10   ? ResponseCascadeFamily::bandPass
                                   : i <= 13 ? ResponseCascadeFamily::notch
                                             : ResponseCascadeFamily::peak);
    }

    // The first-order high-pass keeps the untransformed angle.
    const double angle = std::numbers::pi * fc / sampleRate;
    g = i == onePoleHighPassIndex ? angle : std::tan (angle);

    // Q runs from 0.5 to 15 along an exponential law.
    k = 1.0 / (14.5 * std::expm1 (5.0 * r) / std::expm1 (5.0) + 0.5);
    a1 = 1.0 / ((k + g) * g + 1.0);
    a2 = a1 * g;
    a3 = a2 * g;
    level = onePole ? 1.0 : std::pow (10.0, responseCascadeWeight (r, order, family) / 20.0);
}

double ResponseCascadeStage::process (double input) noexcept
{
    const double e = std::isfinite (input) ? input : 0.0;
    double y = 0.0;
    if (onePole)
    {
        const double v = (e - onePoleState) * g / (g + 1.0);
        const double low = onePoleState + v;
        onePoleState = flushBelowStateFloor (low + v);
        y = family == static_cast<int> (ResponseCascadeFamily::lowPass) ? low : e - low;
    }
    else
    {
        double x = e;
        for (int n = 0; n < order; ++n)
        {
            auto& [s1, s2] = sections[static_cast<std::size_t> (n)];
            const double band = s1 * a1 + (x - s2) * a2;
            const double low = s1 * a2 + s2 + (x - s2) * a3;
            s1 = flushBelowStateFloor (2.0 * band - s1);
            s2 = flushBelowStateFloor (2.0 * low - s2);
            const double high = x - k * band - low;
            switch (static_cast<ResponseCascadeFamily> (family))
            {
                case ResponseCascadeFamily::lowPass:
                    x = low;
                    break;
                case ResponseCascadeFamily::highPass:
                    x = high;
                    break;
                case ResponseCascadeFamily::bandPass:
                    x = band;
                    break;
                case ResponseCascadeFamily::notch:
                    x = high + low;
                    break;
                case ResponseCascadeFamily::peak:
                    x = high + low - k * band;
                    break;
            }
        }
        y = x * level;
    }
    if (!std::isfinite (y))
    {
        clearStates();
        return 0.0;
    }
    return y;
}

bool ResponseCascadeStage::isAtRest() const noexcept
{
    if (onePoleState != 0.0)
        return false;
    return std::all_of (sections.begin(), sections.end(), [] (const auto& s) { return s[0] == 0.0 && s[1] == 0.0; });
}

} // namespace velmor
