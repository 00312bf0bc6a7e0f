#include "engine/filters/ResponseCascadeStage.h"

#include "engine/filters/ResponseCascadeWeights.h"
#include "engine/filters/SectionLanes.h"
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

/** The sections of the two-pole families in a row, each section's two states
    in the two lanes of one register (runSectionLanes). `family` is a
    ResponseCascadeFamily; any other value hands each section's input on. */
template <int family>
[[gnu::always_inline]] inline double runSections (ResponseCascadeStage& stage, double input) noexcept
{
    const __m128d stateGains = _mm_set_pd (stage.a2, stage.a1);
    const __m128d inputGains = _mm_set_pd (stage.a3, stage.a2);
    const double k = stage.k;
    __m128d x = _mm_set1_pd (input); // the section's input in both lanes
    for (int n = 0; n < stage.order; ++n)
    {
        const __m128d bandLow =
            runSectionLanes (stage.sections[static_cast<std::size_t> (n)].data(), stateGains, inputGains, x);
        if constexpr (family == static_cast<int> (ResponseCascadeFamily::lowPass))
        {
            x = _mm_unpackhi_pd (bandLow, bandLow);
        }
        else
        {
            const double in = _mm_cvtsd_f64 (x);
            const double band = _mm_cvtsd_f64 (bandLow);
            const double low = _mm_cvtsd_f64 (_mm_unpackhi_pd (bandLow, bandLow));
            const double high = in - k * band - low;
            double next = in;
            if constexpr (family == static_cast<int> (ResponseCascadeFamily::highPass))
                next = high;
            else if constexpr (family == static_cast<int> (ResponseCascadeFamily::bandPass))
                next = band;
            else if constexpr (family == static_cast<int> (ResponseCascadeFamily::notch))
                next = high + low;
            else if constexpr (family == static_cast<int> (ResponseCascadeFamily::peak))
                next = high + low - k * band;
            x = _mm_set1_pd (next);
        }
    }
    return _mm_cvtsd_f64 (x);
}

/** ResponseCascadeStage::process. */
[[gnu::always_inline]] inline double processSample (ResponseCascadeStage& stage, double input) noexcept
{
    const double e = std::isfinite (input) ? input : 0.0;
    double y = 0.0;
    if (stage.onePole)
    {
        const double v = (e - stage.onePoleState) * stage.g / (stage.g + 1.0);
        const double low = stage.onePoleState + v;
        stage.onePoleState = flushBelowStateFloor (low + v);
        y = stage.family == static_cast<int> (ResponseCascadeFamily::lowPass) ? low : e - low;
    }
    else
    {
        double x = e;
        switch (static_cast<ResponseCascadeFamily> (stage.family))
        {
            case ResponseCascadeFamily::lowPass:
                x = runSections<static_cast<int> (ResponseCascadeFamily::lowPass)> (stage, e);
                break;
            case ResponseCascadeFamily::highPass:
                x = runSections<static_cast<int> (ResponseCascadeFamily::highPass)> (stage, e);
                break;
            case ResponseCascadeFamily::bandPass:
                x = runSections<static_cast<int> (ResponseCascadeFamily::bandPass)> (stage, e);
                break;
            case ResponseCascadeFamily::notch:
                x = runSections<static_cast<int> (ResponseCascadeFamily::notch)> (stage, e);
                break;
            case ResponseCascadeFamily::peak:
                x = runSections<static_cast<int> (ResponseCascadeFamily::peak)> (stage, e);
                break;
            default:
                x = runSections<-1> (stage, e);
                break;
        }
        y = x * stage.level;
    }
    if (!std::isfinite (y))
    {
        stage.clearStates();
        return 0.0;
    }
    return y;
}

#if VELMOR_HAS_SECTION_VEX_CLONE
/** processSample in the AVX encodings (see sectionVexFormAvailable). */
[[gnu::target ("avx")]] double processSampleVex (ResponseCascadeStage& stage, double input) noexcept
{
    return processSample (stage, input);
}
#endif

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
#if VELMOR_HAS_SECTION_VEX_CLONE
    if (sectionVexFormAvailable)
        return processSampleVex (*this, input);
#endif
    return processSample (*this, input);
}

bool ResponseCascadeStage::isAtRest() const noexcept
{
    if (onePoleState != 0.0)
        return false;
    return std::all_of (sections.begin(), sections.end(), [] (const auto& s) { return s[0] == 0.0 && s[1] == 0.0; });
}

} // namespace velmor
