#include "engine/filters/SteepKernel.h"

#include "engine/filters/SectionLanes.h"
#include "engine/filters/StateFloor.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{
namespace
{

constexpr double sectionDamping = std::numbers::sqrt2;
constexpr double minimumSectionHz = 20.0;
constexpr double maximumSectionHz = 20000.0;
constexpr double maximumSectionShare = 0.45;
constexpr double defaultSpread = 0.5;

constexpr int highPassResponse = 1;
constexpr int bandPassResponse = 2;
constexpr int notchResponse = 4;

void designCascade (SteepKernel::Cascade& cascade, double frequencyHz, double sampleRate) noexcept
{
    const double upperHz = std::min (maximumSectionShare * sampleRate, maximumSectionHz);
    const double f = std::clamp (frequencyHz, minimumSectionHz, upperHz);
    cascade.g = std::tan (std::numbers::pi * f / sampleRate);
    cascade.a1 = 1.0 / ((cascade.g + sectionDamping) * cascade.g + 1.0);
    cascade.a2 = cascade.a1 * cascade.g;
    cascade.a3 = cascade.a2 * cascade.g;
}

bool cascadeAtRest (const SteepKernel::Cascade& cascade) noexcept
{
    return std::all_of (
        cascade.states.begin(), cascade.states.end(), [] (const auto& s) { return s[0] == 0.0 && s[1] == 0.0; });
}

/** Ten sections of one cascade in a row, each section's two states in the
    two lanes of one register: lane 0 carries ic1 and the band output, lane 1
    ic2 and the low output. Each section's band and low outputs split into
    the part its states give and the part its input gives, so that the chain
    from one section to the next waits for one multiply and one add only:
      band = a1 ic1 + a2 (x - ic2) = (a1 ic1 - a2 ic2) + a2 x
      low  = a2 ic1 + ic2 + a3 (x - ic2) = (a2 ic1 + ic2 - a3 ic2) + a3 x
      high = x - sqrt2 band - low = a1 x - (sqrt2 bandRest + lowRest),
    since a1 (1 + sqrt2 g + g^2) = 1 gives 1 - sqrt2 a2 - a3 = a1.
    Every lane runs the same operations in the same order as the one-state
    form: the band lane adds -0.0 where the low lane adds ic2, which leaves
    every value (a signed zero too) as it is. */
template <bool highPass>
[[gnu::always_inline]] inline double runSections (SteepKernel::Cascade& cascade, double input) noexcept
{
    const __m128d icOneGains = _mm_set_pd (cascade.a2, cascade.a1);
    const __m128d icTwoAndInputGains = _mm_set_pd (cascade.a3, cascade.a2);
    const __m128d negativeZero = _mm_set_sd (-0.0);
    const __m128d highRestGains = _mm_set_pd (1.0, sectionDamping);
    const double a1 = cascade.a1;
    __m128d x = _mm_set1_pd (input); // the section's input in both lanes
    for (auto& state : cascade.states)
    {
        const __m128d ic = _mm_loadu_pd (state.data());
        const __m128d icOne = _mm_unpacklo_pd (ic, ic);
        const __m128d icTwo = _mm_unpackhi_pd (ic, ic);
        __m128d rest = _mm_add_pd (_mm_mul_pd (icOneGains, icOne), _mm_move_sd (ic, negativeZero));
        rest = _mm_sub_pd (rest, _mm_mul_pd (icTwoAndInputGains, icTwo));
        const __m128d bandLow = _mm_add_pd (rest, _mm_mul_pd (icTwoAndInputGains, x));
        __m128d next;
        if constexpr (highPass)
        {
            const __m128d weighted = _mm_mul_pd (rest, highRestGains);
            next = _mm_set1_pd (a1 * _mm_cvtsd_f64 (x) -
                                (_mm_cvtsd_f64 (weighted) + _mm_cvtsd_f64 (_mm_unpackhi_pd (weighted, weighted))));
        }
        else
        {
            next = _mm_unpackhi_pd (bandLow, bandLow);
        }
        _mm_storeu_pd (state.data(), flushLanesBelowStateFloor (_mm_sub_pd (_mm_add_pd (bandLow, bandLow), ic)));
        x = next;
    }
    return _mm_cvtsd_f64 (x);
}

/** SteepKernel::process: the response's combination of the cascades. */
[[gnu::always_inline]] inline double processSample (SteepKernel& kernel, double input) noexcept
{
    double y = 0.0;
    switch (kernel.response)
    {
        case highPassResponse:
            y = runSections<true> (kernel.cascadeB, input);
            break;
        case bandPassResponse:
            y = runSections<false> (kernel.cascadeA, runSections<true> (kernel.cascadeB, input));
            break;
        case notchResponse:
            y = runSections<false> (kernel.cascadeA, input) + runSections<true> (kernel.cascadeB, input);
            break;
        default:
            y = runSections<false> (kernel.cascadeA, input);
            break;
    }
    if (!std::isfinite (y))
    {
        kernel.reset();
        return 0.0;
    }
    return y;
}

#if VELMOR_HAS_SECTION_VEX_CLONE
/** processSample in the AVX encodings (see sectionVexFormAvailable). */
[[gnu::target ("avx")]] double processSampleVex (SteepKernel& kernel, double input) noexcept
{
    return processSample (kernel, input);
}
#endif

} // namespace

void SteepKernel::prepare (double rate) noexcept
{
    sampleRate = rate;
    cachedCutoffHz = -1.0;
    reset();
}

void SteepKernel::reset() noexcept
{
    for (auto* cascade : { &cascadeA, &cascadeB })
        for (auto& s : cascade->states)
            s = { 0.0, 0.0 };
}

void SteepKernel::design (int newResponse, double cutoffHz, double spread) noexcept
{
    const double s = std::isnan (spread) ? defaultSpread : spread;
    if (newResponse == response && cutoffHz == cachedCutoffHz && s == cachedSpread)
        return;
    response = newResponse;
    cachedCutoffHz = cutoffHz;
    cachedSpread = s;

    const double amount = std::clamp (s, 0.0, 1.0);
    switch (response)
    {
        case highPassResponse:
            designCascade (cascadeB, cutoffHz, sampleRate);
            break;
        case bandPassResponse:
        {
            const double d = std::exp2 (2.6 * amount + 1.4);
            designCascade (cascadeA, cutoffHz * d, sampleRate);
            designCascade (cascadeB, cutoffHz / d, sampleRate);
            break;
        }
        case notchResponse:
        {
            const double d = std::exp2 (0.9 * amount + 0.1);
            designCascade (cascadeA, cutoffHz / d, sampleRate);
            designCascade (cascadeB, cutoffHz * d, sampleRate);
            break;
        }
        default:
            designCascade (cascadeA, cutoffHz, sampleRate);
            break;
    }
}

double SteepKernel::processCascade (Cascade& cascade, double input, bool highPass) noexcept
{
    return highPass ? runSections<true> (cascade, input) : runSections<false> (cascade, input);
}

double SteepKernel::process (double input) noexcept
{
#if VELMOR_HAS_SECTION_VEX_CLONE
    if (sectionVexFormAvailable)
        return processSampleVex (*this, input);
#endif
    return processSample (*this, input);
}

bool SteepKernel::isAtRest() const noexcept
{
    return cascadeAtRest (cascadeA) && cascadeAtRest (cascadeB);
}

} // namespace velmor
