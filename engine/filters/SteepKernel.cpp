#include "engine/filters/SteepKernel.h"

#include "engine/filters/ResponseStageRuns.h"

#include "engine/filters/SectionLanes.h"
#include "engine/filters/StateFloor.h"

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <limits>
#include <numbers>
#include <tuple>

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

/** A cascade's design in the lanes its sections read, with its ten
    sections' states, held in registers over a run of samples. */
struct CascadeLanes
{
    __m128d icOneGains;         ///< a1, a2
    __m128d icTwoAndInputGains; ///< a2, a3
    double a1;
    __m128d states[SteepKernel::sectionsPerCascade]; ///< ic1, ic2 of each section
};

[[gnu::always_inline]] inline CascadeLanes loadCascade (const SteepKernel::Cascade& cascade) noexcept
{
    CascadeLanes lanes{ _mm_set_pd (cascade.a2, cascade.a1), _mm_set_pd (cascade.a3, cascade.a2), cascade.a1, {} };
    for (std::size_t n = 0; n < std::size (lanes.states); ++n)
        lanes.states[n] = _mm_loadu_pd (cascade.states[n].data());
    return lanes;
}

[[gnu::always_inline]] inline void storeStates (const CascadeLanes& lanes, SteepKernel::Cascade& cascade) noexcept
{
    for (std::size_t n = 0; n < std::size (lanes.states); ++n)
        _mm_storeu_pd (cascade.states[n].data(), lanes.states[n]);
}

[[gnu::always_inline]] inline void clearStates (CascadeLanes& lanes) noexcept
{
    for (auto& state : lanes.states)
        state = _mm_setzero_pd();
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
[[gnu::always_inline]] inline double runSections (CascadeLanes& cascade, double input) noexcept
{
    const __m128d negativeZero = _mm_set_sd (-0.0);
    const __m128d highRestGains = _mm_set_pd (1.0, sectionDamping);
    __m128d x = _mm_set1_pd (input); // the section's input in both lanes
    for (auto& ic : cascade.states)
    {
        const __m128d icOne = _mm_unpacklo_pd (ic, ic);
        const __m128d icTwo = _mm_unpackhi_pd (ic, ic);
        __m128d rest = _mm_add_pd (_mm_mul_pd (cascade.icOneGains, icOne), _mm_move_sd (ic, negativeZero));
        rest = _mm_sub_pd (rest, _mm_mul_pd (cascade.icTwoAndInputGains, icTwo));
        const __m128d bandLow = _mm_add_pd (rest, _mm_mul_pd (cascade.icTwoAndInputGains, x));
        __m128d next;
        if constexpr (highPass)
        {
            const __m128d weighted = _mm_mul_pd (rest, highRestGains);
            next = _mm_set1_pd (cascade.a1 * _mm_cvtsd_f64 (x) -
                                (_mm_cvtsd_f64 (weighted) + _mm_cvtsd_f64 (_mm_unpackhi_pd (weighted, weighted))));
        }
        else
        {
            next = _mm_unpackhi_pd (bandLow, bandLow);
        }
        ic = flushLanesBelowStateFloor (_mm_sub_pd (_mm_add_pd (bandLow, bandLow), ic));
        x = next;
    }
    return _mm_cvtsd_f64 (x);
}

/** Whether a response runs cascade A (the low-pass one) and cascade B. */
constexpr bool runsCascadeA (int response) noexcept
{
    return response != highPassResponse;
}

constexpr bool runsCascadeB (int response) noexcept
{
    return response == highPassResponse || response == bandPassResponse || response == notchResponse;
}

/** The response's combination of the cascades: HP cascade B; BP A (low-pass)
    of B (high-pass); Notch A plus B, both on the input; otherwise A. */
template <int response>
[[gnu::always_inline]] inline double combine (CascadeLanes& a, CascadeLanes& b, double input) noexcept
{
    if constexpr (response == highPassResponse)
        return runSections<true> (b, input);
    else if constexpr (response == bandPassResponse)
        return runSections<false> (a, runSections<true> (b, input));
    else if constexpr (response == notchResponse)
        return runSections<false> (a, input) + runSections<true> (b, input);
    else
        return runSections<false> (a, input);
}

/** SteepKernel::process for one response. */
template <int response>
[[gnu::always_inline]] inline double processSampleFor (SteepKernel& kernel, double input) noexcept
{
    CascadeLanes a = loadCascade (kernel.cascadeA);
    CascadeLanes b = loadCascade (kernel.cascadeB);
    const double y = combine<response> (a, b, input);
    if (!std::isfinite (y))
    {
        kernel.reset();
        return 0.0;
    }
    if constexpr (runsCascadeA (response))
        storeStates (a, kernel.cascadeA);
    if constexpr (runsCascadeB (response))
        storeStates (b, kernel.cascadeB);
    return y;
}

/** SteepKernel::process: the response's combination of the cascades. */
[[gnu::always_inline]] inline double processSample (SteepKernel& kernel, double input) noexcept
{
    switch (kernel.response)
    {
        case highPassResponse:
            return processSampleFor<highPassResponse> (kernel, input);
        case bandPassResponse:
            return processSampleFor<bandPassResponse> (kernel, input);
        case notchResponse:
            return processSampleFor<notchResponse> (kernel, input);
        default:
            return processSampleFor<0> (kernel, input);
    }
}

/** process on each input in turn for one response, the cascades' designs
    and states in registers over the run. With `checked` each output is
    checked as process checks it; without, the run gives false and keeps
    the kernel as it was when an output is not a finite float (see
    the stages' checks in SectionLanes.h). */
template <int response, bool checked>
[[gnu::always_inline]] inline bool
runForWith (SteepKernel& kernel, const float* input, float* output, int frames) noexcept
{
    CascadeLanes a = loadCascade (kernel.cascadeA);
    CascadeLanes b = loadCascade (kernel.cascadeB);
    for (int i = 0; i < frames; ++i)
    {
        double y = combine<response> (a, b, input[i]);
        if constexpr (checked)
        {
            if (!std::isfinite (y)) [[unlikely]]
            {
                kernel.reset(); // both cascades, the one this response leaves alone too
                clearStates (a);
                clearStates (b);
                y = 0.0;
            }
        }
        output[i] = static_cast<float> (y);
    }
    if constexpr (!checked)
        if (!floatsAllFinite (output, frames))
            return false;
    if constexpr (runsCascadeA (response))
        storeStates (a, kernel.cascadeA);
    if constexpr (runsCascadeB (response))
        storeStates (b, kernel.cascadeB);
    return true;
}

/** process on each input in turn for one response. */
template <int response>
[[gnu::always_inline]] inline void runFor (SteepKernel& kernel, const float* input, float* output, int frames) noexcept
{
    if (floatRunsApart (input, output, frames) && runForWith<response, false> (kernel, input, output, frames))
        return;
    runForWith<response, true> (kernel, input, output, frames);
}

[[gnu::always_inline]] inline void
runFrames (SteepKernel& kernel, const float* input, float* output, int frames) noexcept
{
    switch (kernel.response)
    {
        case highPassResponse:
            runFor<highPassResponse> (kernel, input, output, frames);
            break;
        case bandPassResponse:
            runFor<bandPassResponse> (kernel, input, output, frames);
            break;
        case notchResponse:
            runFor<notchResponse> (kernel, input, output, frames);
            break;
        default:
            runFor<0> (kernel, input, output, frames);
            break;
    }
}

#if VELMOR_HAS_SECTION_VEX_CLONE
/** processSample in the AVX encodings (see sectionVexFormAvailable). */
[[gnu::target ("avx")]] double processSampleVex (SteepKernel& kernel, double input) noexcept
{
    return processSample (kernel, input);
}

// ---- one cascade as two groups of sections in the halves of AVX registers ----
// The first five sections of a cascade (the head) run in the low 128 bits
// of each register and the last five (the tail) in the high 128 bits, the
// tail one sample behind: a step takes the head through sample n and the
// tail, on the head's output of the step before, through sample n - 1. Each
// half does the operations of runSections on its sections in their order,
// so every value is the one-section-at-a-time form's; a run of n samples
// takes n + 1 steps, the first without the tail and the last without the
// head.

constexpr int groupSections = SteepKernel::sectionsPerCascade / 2;

/** A cascade's design in both halves and its states by group: register j
    holds section j's ic1, ic2 (low half) and section j + 5's (high half). */
struct CascadeGroups
{
    __m256d icOneGains;         ///< a1, a2 in each half
    __m256d icTwoAndInputGains; ///< a2, a3 in each half
    __m256d a1;
    __m256d states[groupSections];
};

[[gnu::target ("avx")]] inline CascadeGroups loadGroups (const SteepKernel::Cascade& cascade) noexcept
{
    CascadeGroups groups{ _mm256_setr_pd (cascade.a1, cascade.a2, cascade.a1, cascade.a2),
                          _mm256_setr_pd (cascade.a2, cascade.a3, cascade.a2, cascade.a3),
                          _mm256_set1_pd (cascade.a1),
                          {} };
    for (std::size_t j = 0; j < std::size (groups.states); ++j)
        groups.states[j] = _mm256_insertf128_pd (_mm256_castpd128_pd256 (_mm_loadu_pd (cascade.states[j].data())),
                                                 _mm_loadu_pd (cascade.states[j + groupSections].data()),
                                                 1);
    return groups;
}

[[gnu::target ("avx")]] inline void storeGroups (const CascadeGroups& groups, SteepKernel::Cascade& cascade) noexcept
{
    for (std::size_t j = 0; j < std::size (groups.states); ++j)
    {
        _mm_storeu_pd (cascade.states[j].data(), _mm256_castpd256_pd128 (groups.states[j]));
        _mm_storeu_pd (cascade.states[j + groupSections].data(), _mm256_extractf128_pd (groups.states[j], 1));
    }
}

/** One step of both groups: x holds the head's input in both lanes of the
    low half and the tail's in the high half; gives each group's output the
    same way. The sections' operations are those of runSections. */
template <bool highPass, std::size_t count>
[[gnu::target ("avx"), gnu::always_inline]] inline __m256d stepSectionRegisters (
    __m256d icOneGains, __m256d icTwoAndInputGains, __m256d a1, __m256d (&states)[count], __m256d x) noexcept
{
    const __m256d negativeZero = _mm256_set1_pd (-0.0);
    const __m256d highRestGains = _mm256_setr_pd (sectionDamping, 1.0, sectionDamping, 1.0);
    for (auto& ic : states)
    {
        const __m256d icOne = _mm256_unpacklo_pd (ic, ic);
        const __m256d icTwo = _mm256_unpackhi_pd (ic, ic);
        __m256d rest = _mm256_add_pd (_mm256_mul_pd (icOneGains, icOne), _mm256_blend_pd (ic, negativeZero, 0b0101));
        rest = _mm256_sub_pd (rest, _mm256_mul_pd (icTwoAndInputGains, icTwo));
        const __m256d bandLow = _mm256_add_pd (rest, _mm256_mul_pd (icTwoAndInputGains, x));
        __m256d next;
        if constexpr (highPass)
        {
            // Lane 0 of each half: a1 x - (sqrt2 bandRest + lowRest), the sum
            // in runSections' order; the half's lane 1 is not read.
            const __m256d weighted = _mm256_mul_pd (rest, highRestGains);
            const __m256d restSum = _mm256_add_pd (weighted, _mm256_permute_pd (weighted, 0b0101));
            next = _mm256_movedup_pd (_mm256_sub_pd (_mm256_mul_pd (a1, x), restSum));
        }
        else
        {
            next = _mm256_unpackhi_pd (bandLow, bandLow);
        }
        ic = flushFourLanesBelowStateFloor (_mm256_sub_pd (_mm256_add_pd (bandLow, bandLow), ic));
        x = next;
    }
    return x;
}

template <bool highPass>
[[gnu::target ("avx"), gnu::always_inline]] inline __m256d stepGroups (CascadeGroups& groups, __m256d x) noexcept
{
    return stepSectionRegisters<highPass> (groups.icOneGains, groups.icTwoAndInputGains, groups.a1, groups.states, x);
}

/** A step's input: a sample for the head in the low half, the head's output
    of the step before (the low half of `groupOutputs`) for the tail in the
    high half. */
[[gnu::target ("avx"), gnu::always_inline]] inline __m256d groupStepInput (double headInput,
                                                                           __m256d groupOutputs) noexcept
{
    return _mm256_insertf128_pd (_mm256_set1_pd (headInput), _mm256_castpd256_pd128 (groupOutputs), 1);
}

/** The states of one group as they were before a step that group must not take. */
[[gnu::target ("avx"), gnu::always_inline]] inline void
keepGroup (CascadeGroups& groups, const __m256d (&before)[groupSections], bool keepHead) noexcept
{
    for (std::size_t j = 0; j < std::size (groups.states); ++j)
        groups.states[j] = keepHead ? _mm256_blend_pd (groups.states[j], before[j], 0b0011)
                                    : _mm256_blend_pd (groups.states[j], before[j], 0b1100);
}

/** runFor for a response that runs one cascade (the low-pass on A, the
    high-pass on B), its two groups a sample apart. With `checked`, a
    non-finite output found at a step comes after the head has taken the
    next sample from states that process would have cleared, so the run
    clears the kernel there and hands the samples from the next on to
    runFor; without, as in runForWith. */
template <bool highPass, bool checked>
[[gnu::target ("avx"), gnu::always_inline]] inline bool
runGroupsWith (SteepKernel& kernel, const float* input, float* output, int frames) noexcept
{
    constexpr int response = highPass ? highPassResponse : 0;
    if (frames <= 0)
        return true;
    SteepKernel::Cascade& cascade = highPass ? kernel.cascadeB : kernel.cascadeA;
    CascadeGroups groups = loadGroups (cascade);

    // The head alone through the first sample.
    __m256d before[groupSections];
    std::copy (std::begin (groups.states), std::end (groups.states), before);
    __m256d x = stepGroups<highPass> (groups, _mm256_set1_pd (input[0]));
    keepGroup (groups, before, false);

    for (int n = 1; n <= frames; ++n)
    {
        if (n < frames)
        {
            x = stepGroups<highPass> (groups, groupStepInput (input[n], x));
        }
        else
        {
            // The tail alone through the last sample.
            std::copy (std::begin (groups.states), std::end (groups.states), before);
            x = stepGroups<highPass> (groups, groupStepInput (0.0, x));
            keepGroup (groups, before, true);
        }
        const double y = _mm_cvtsd_f64 (_mm256_extractf128_pd (x, 1));
        if constexpr (checked)
        {
            if (!std::isfinite (y)) [[unlikely]]
            {
                kernel.reset();
                output[n - 1] = 0.0f;
                runFor<response> (kernel, input + n, output + n, frames - n);
                return true;
            }
        }
        output[n - 1] = static_cast<float> (y);
    }
    if constexpr (!checked)
        if (!floatsAllFinite (output, frames))
            return false;
    storeGroups (groups, cascade);
    return true;
}

template <bool highPass>
[[gnu::target ("avx")]] void runGroupsFor (SteepKernel& kernel, const float* input, float* output, int frames) noexcept
{
    if (floatRunsApart (input, output, frames) && runGroupsWith<highPass, false> (kernel, input, output, frames))
        return;
    runGroupsWith<highPass, true> (kernel, input, output, frames);
}

/** stepGroups for a step that only some groups take: a group that does
    not take it keeps its states. */
template <bool highPass>
[[gnu::target ("avx"), gnu::always_inline]] inline __m256d
stepSomeGroups (CascadeGroups& groups, __m256d x, bool headTakes, bool tailTakes) noexcept
{
    __m256d before[groupSections];
    std::copy (std::begin (groups.states), std::end (groups.states), before);
    x = stepGroups<highPass> (groups, x);
    if (!headTakes)
        keepGroup (groups, before, true);
    if (!tailTakes)
        keepGroup (groups, before, false);
    return x;
}

/** The tail's output of a step in both lanes. */
[[gnu::target ("avx"), gnu::always_inline]] inline __m128d tailOutput (__m256d groupOutputs) noexcept
{
    return _mm256_extractf128_pd (groupOutputs, 1);
}

/** Both cascades of the band-pass or the notch, each in its two groups. */
struct TwoCascadeGroups
{
    CascadeGroups a; ///< the low-pass cascade
    CascadeGroups b; ///< the high-pass cascade
    __m256d outputsA;
    __m256d outputsB;
};

/** Samples a two-cascade response's output lags its step: the band-pass
    runs cascade A on cascade B's output, so A's head takes the sample B's
    tail gave in the same step; the notch runs both on the input. */
constexpr int stepLag (int response) noexcept
{
    return response == bandPassResponse ? 2 : 1;
}

/** Step `step` of a two-cascade run, a group taking the step only where its
    sample lies in the run (`edge`; every group takes every other step).
    Gives the output of sample step - stepLag in `y`, or false before the
    first output. */
template <int response, bool edge>
[[gnu::target ("avx"), gnu::always_inline]] inline bool
stepTwoCascades (TwoCascadeGroups& groups, const float* input, int frames, int step, double& y) noexcept
{
    const double sample = !edge || step < frames ? static_cast<double> (input[step]) : 0.0;
    const bool inputHead = step < frames;
    const bool inputTail = step >= 1 && step <= frames;
    if constexpr (response == bandPassResponse)
    {
        const __m256d inB = groupStepInput (sample, groups.outputsB);
        groups.outputsB =
            edge ? stepSomeGroups<true> (groups.b, inB, inputHead, inputTail) : stepGroups<true> (groups.b, inB);
        const __m256d inA = _mm256_insertf128_pd (
            _mm256_castpd128_pd256 (tailOutput (groups.outputsB)), _mm256_castpd256_pd128 (groups.outputsA), 1);
        groups.outputsA =
            edge ? stepSomeGroups<false> (groups.a, inA, inputTail, step >= 2) : stepGroups<false> (groups.a, inA);
        if (step < 2)
            return false;
        y = _mm_cvtsd_f64 (tailOutput (groups.outputsA));
    }
    else
    {
        const __m256d inA = groupStepInput (sample, groups.outputsA);
        const __m256d inB = groupStepInput (sample, groups.outputsB);
        groups.outputsA =
            edge ? stepSomeGroups<false> (groups.a, inA, inputHead, inputTail) : stepGroups<false> (groups.a, inA);
        groups.outputsB =
            edge ? stepSomeGroups<true> (groups.b, inB, inputHead, inputTail) : stepGroups<true> (groups.b, inB);
        if (step < 1)
            return false;
        y = _mm_cvtsd_f64 (tailOutput (groups.outputsA)) + _mm_cvtsd_f64 (tailOutput (groups.outputsB));
    }
    return true;
}

/** runFor for the band-pass or the notch, each cascade in its two groups.
    With `checked` a non-finite output clears the kernel and hands the
    samples after it on to runFor, as in runGroupsWith. */
template <int response, bool checked>
[[gnu::target ("avx"), gnu::always_inline]] inline bool
runTwoCascadeGroupsWith (SteepKernel& kernel, const float* input, float* output, int frames) noexcept
{
    if (frames <= 0)
        return true;
    constexpr int lag = stepLag (response);
    TwoCascadeGroups groups{
        loadGroups (kernel.cascadeA), loadGroups (kernel.cascadeB), _mm256_setzero_pd(), _mm256_setzero_pd()
    };
    const int lastStep = frames + lag - 1;
    const int steadyFrom = std::min (lag, frames);
    for (int step = 0; step <= lastStep; ++step)
    {
        double y = 0.0;
        const bool steady = step >= steadyFrom && step < frames;
        const bool gives = steady ? stepTwoCascades<response, false> (groups, input, frames, step, y)
                                  : stepTwoCascades<response, true> (groups, input, frames, step, y);
        if (!gives)
            continue;
        const int n = step - lag; // the sample whose output the step gives
        if constexpr (checked)
        {
            if (!std::isfinite (y)) [[unlikely]]
            {
                kernel.reset();
                output[n] = 0.0f;
                runFor<response> (kernel, input + n + 1, output + n + 1, frames - n - 1);
                return true;
            }
        }
        output[n] = static_cast<float> (y);
    }
    if constexpr (!checked)
        if (!floatsAllFinite (output, frames))
            return false;
    storeGroups (groups.a, kernel.cascadeA);
    storeGroups (groups.b, kernel.cascadeB);
    return true;
}

template <int response>
[[gnu::target ("avx")]] void
runTwoCascadeGroups (SteepKernel& kernel, const float* input, float* output, int frames) noexcept
{
    if (floatRunsApart (input, output, frames) &&
        runTwoCascadeGroupsWith<response, false> (kernel, input, output, frames))
        return;
    runTwoCascadeGroupsWith<response, true> (kernel, input, output, frames);
}

/** runFrames in the AVX encodings, each cascade in two groups. */
[[gnu::target ("avx")]] void runFramesVex (SteepKernel& kernel, const float* input, float* output, int frames) noexcept
{
    switch (kernel.response)
    {
        case highPassResponse:
            runGroupsFor<true> (kernel, input, output, frames);
            break;
        case bandPassResponse:
            runTwoCascadeGroups<bandPassResponse> (kernel, input, output, frames);
            break;
        case notchResponse:
            runTwoCascadeGroups<notchResponse> (kernel, input, output, frames);
            break;
        default:
            runGroupsFor<false> (kernel, input, output, frames);
            break;
    }
}

// ---- one cascade of two kernels, each in its two groups, a group a lane ----
// The four groups of two kernels' cascades (the head and the tail of each,
// as in runGroupsWith) run side by side, one group in each lane of an AVX
// register: lane 0 the first kernel's head, lane 1 its tail, lane 2 the
// second kernel's head, lane 3 its tail. Each section's ic1 and ic2 are
// kept in two registers, so the section step needs no shuffle: each output
// and each state sits in the lane that reads it next. A step takes every
// head through sample n and every tail, on its head's output of the step
// before, through sample n - 1, as in runGroupsWith.
//
// Each lane does runSections' operations on its sections in their order,
// but for two that leave every value as it is and are left out: the band
// lane's + -0.0 and the high-pass rest's x 1.0 on the low part.

/** The section design of both kernels' cascades by lanes and their states
    by group: one[j] holds ic1 and two[j] ic2 of section j of each head and
    of section j + 5 of each tail. */
struct CascadeGroupLanes
{
    __m256d a1; ///< each lane its kernel's a1
    __m256d a2;
    __m256d a3;
    __m256d one[groupSections];
    __m256d two[groupSections];
};

[[gnu::target ("avx")]] inline CascadeGroupLanes loadGroupLanes (const SteepKernel::Cascade& a,
                                                                 const SteepKernel::Cascade& b) noexcept
{
    CascadeGroupLanes lanes{ _mm256_setr_pd (a.a1, a.a1, b.a1, b.a1),
                             _mm256_setr_pd (a.a2, a.a2, b.a2, b.a2),
                             _mm256_setr_pd (a.a3, a.a3, b.a3, b.a3),
                             {},
                             {} };
    for (std::size_t j = 0; j < groupSections; ++j)
    {
        // ic1, ic2 of A's and B's head section, then of their tail section.
        const __m256d heads = halvesOf (_mm_loadu_pd (a.states[j].data()), _mm_loadu_pd (b.states[j].data()));
        const __m256d tails = halvesOf (_mm_loadu_pd (a.states[j + groupSections].data()),
                                        _mm_loadu_pd (b.states[j + groupSections].data()));
        lanes.one[j] = _mm256_unpacklo_pd (heads, tails);
        lanes.two[j] = _mm256_unpackhi_pd (heads, tails);
    }
    return lanes;
}

/** The low half of v (`second` false) or its high half. */
[[gnu::target ("avx"), gnu::always_inline]] inline __m128d kernelHalf (__m256d v, bool second) noexcept
{
    return second ? _mm256_extractf128_pd (v, 1) : _mm256_castpd256_pd128 (v);
}

/** Stores one kernel's states: lanes 0 and 1 (`second` false) or 2 and 3. */
[[gnu::target ("avx")]] inline void
storeGroupLanes (const CascadeGroupLanes& lanes, bool second, SteepKernel::Cascade& cascade) noexcept
{
    for (std::size_t j = 0; j < groupSections; ++j)
    {
        _mm_storeu_pd (cascade.states[j].data(), kernelHalf (_mm256_unpacklo_pd (lanes.one[j], lanes.two[j]), second));
        _mm_storeu_pd (cascade.states[j + groupSections].data(),
                       kernelHalf (_mm256_unpackhi_pd (lanes.one[j], lanes.two[j]), second));
    }
}

/** Lanes 0 and 2 (the heads) or lanes 1 and 3 (the tails), for a step
    those groups must not take. */
constexpr int headLanes = 0b0101;
constexpr int tailLanes = 0b1010;

alignas (32) constexpr double stateMagnitudeMask[4]{ std::bit_cast<double> (0x7fffffffffffffffULL),
                                                     std::bit_cast<double> (0x7fffffffffffffffULL),
                                                     std::bit_cast<double> (0x7fffffffffffffffULL),
                                                     std::bit_cast<double> (0x7fffffffffffffffULL) };
alignas (32) constexpr double stateFloorLanes[4]{
    filterStateFloor, filterStateFloor, filterStateFloor, filterStateFloor
};

/** flushFourLanesBelowStateFloor with its two constants read from memory
    by the instructions that use them, which leaves the registers to the
    section states. */
[[gnu::target ("avx"), gnu::always_inline]] inline __m256d flushStateLanes (__m256d v) noexcept
{
    __m256d r;
    asm("vandpd %[mask], %[v], %[r]\n\t"
        "vcmpltpd %[floor], %[r], %[r]\n\t"
        "vandnpd %[v], %[r], %[r]"
        : [r] "=&x"(r)
        : [v] "x"(v), [mask] "m"(stateMagnitudeMask), [floor] "m"(stateFloorLanes));
    return r;
}

/** stepped, but for the lanes in `kept`, which keep `before`. */
template <int kept>
[[gnu::target ("avx"), gnu::always_inline]] inline __m256d keepLanes (__m256d stepped, __m256d before) noexcept
{
    if constexpr (kept == 0)
        return stepped;
    else
        return _mm256_blend_pd (stepped, before, kept);
}

/** One step of the four groups on x, each lane its group's input; gives
    each group's output in its lane. Per section:
      bandRest = a1 ic1 - a2 ic2,   lowRest = (a2 ic1 + ic2) - a3 ic2,
      band = bandRest + a2 x,       low = lowRest + a3 x,
    the next section's input low (or, as a high-pass, a1 x - (sqrt2
    bandRest + lowRest)), and the states flushed 2 band - ic1, 2 low - ic2.
    The lanes in `keptLanes` keep their states as they were. */
template <bool highPass, int keptLanes = 0>
[[gnu::target ("avx"), gnu::always_inline]] inline __m256d stepGroupLanes (CascadeGroupLanes& lanes, __m256d x) noexcept
{
    const __m256d damping = _mm256_set1_pd (sectionDamping);
    for (std::size_t j = 0; j < groupSections; ++j)
    {
        const __m256d icOne = lanes.one[j];
        const __m256d icTwo = lanes.two[j];
        const __m256d bandRest = _mm256_sub_pd (_mm256_mul_pd (lanes.a1, icOne), _mm256_mul_pd (lanes.a2, icTwo));
        const __m256d lowRest =
            _mm256_sub_pd (_mm256_add_pd (_mm256_mul_pd (lanes.a2, icOne), icTwo), _mm256_mul_pd (lanes.a3, icTwo));
        const __m256d band = _mm256_add_pd (bandRest, _mm256_mul_pd (lanes.a2, x));
        const __m256d low = _mm256_add_pd (lowRest, _mm256_mul_pd (lanes.a3, x));
        lanes.one[j] =
            keepLanes<keptLanes> (flushStateLanes (_mm256_sub_pd (_mm256_add_pd (band, band), icOne)), icOne);
        lanes.two[j] = keepLanes<keptLanes> (flushStateLanes (_mm256_sub_pd (_mm256_add_pd (low, low), icTwo)), icTwo);
        if constexpr (highPass)
            x = _mm256_sub_pd (_mm256_mul_pd (lanes.a1, x), _mm256_add_pd (_mm256_mul_pd (bandRest, damping), lowRest));
        else
            x = low;
    }
    return x;
}

/** A step's inputs: the two kernels' samples for their heads (lanes 0 and
    2) and each head's output of the step before for its tail. */
[[gnu::target ("avx"), gnu::always_inline]] inline __m256d groupLaneInputs (float a, float b, __m256d outputs) noexcept
{
    const __m256d samples = _mm256_cvtps_pd (_mm_setr_ps (a, 0.0f, b, 0.0f));
    return _mm256_unpacklo_pd (samples, outputs);
}

/** Writes the tails' outputs (lanes 1 and 3), rounded to float. */
[[gnu::target ("avx"), gnu::always_inline]] inline void
giveTailOutputs (__m256d outputs, float* outputA, float* outputB) noexcept
{
    const __m128 y = _mm256_cvtpd_ps (outputs);
    *outputA = _mm_cvtss_f32 (_mm_movehdup_ps (y));
    *outputB = _mm_cvtss_f32 (_mm_shuffle_ps (y, y, 0b11));
}

/** The lanes of v that hold finite values, as a mask (lane 0 bit 0). */
[[gnu::target ("avx"), gnu::always_inline]] inline int finiteLanes (__m256d v) noexcept
{
    const __m256d magnitudeMask = _mm256_castsi256_pd (_mm256_set1_epi64x (0x7fffffffffffffffLL));
    return _mm256_movemask_pd (_mm256_cmp_pd (
        _mm256_and_pd (v, magnitudeMask), _mm256_set1_pd (std::numeric_limits<double>::max()), _CMP_LE_OQ));
}

/** The inputs of step k of four: lanes k of a and of b for the heads, as
    groupLaneInputs gives them. */
template <int k>
[[gnu::target ("avx"), gnu::always_inline]] inline __m256d
groupLaneInputsOf (__m128 a, __m128 b, __m256d outputs) noexcept
{
    const __m256d samples = _mm256_cvtps_pd (_mm_shuffle_ps (a, b, _MM_SHUFFLE (k, k, k, k)));
    return _mm256_unpacklo_pd (samples, outputs);
}

/** Four steps from x on the two kernels' next four samples; writes the
    tails' four outputs of each kernel in one store and gives the last
    step's outputs. */
template <bool highPass>
[[gnu::target ("avx"), gnu::always_inline]] inline __m256d stepFourGroupLanes (CascadeGroupLanes& lanes,
                                                                               __m256d x,
                                                                               const float* inputA,
                                                                               const float* inputB,
                                                                               float* outputA,
                                                                               float* outputB) noexcept
{
    const __m128 a = _mm_loadu_ps (inputA);
    const __m128 b = _mm_loadu_ps (inputB);
    x = stepGroupLanes<highPass> (lanes, groupLaneInputsOf<0> (a, b, x));
    const __m128 y0 = _mm256_cvtpd_ps (x);
    x = stepGroupLanes<highPass> (lanes, groupLaneInputsOf<1> (a, b, x));
    // Lanes 1 and 3 of steps 0 and 1: A0, B0, A1, B1.
    const __m128 tails01 = _mm_shuffle_ps (y0, _mm256_cvtpd_ps (x), _MM_SHUFFLE (3, 1, 3, 1));
    x = stepGroupLanes<highPass> (lanes, groupLaneInputsOf<2> (a, b, x));
    const __m128 y2 = _mm256_cvtpd_ps (x);
    x = stepGroupLanes<highPass> (lanes, groupLaneInputsOf<3> (a, b, x));
    const __m128 tails23 = _mm_shuffle_ps (y2, _mm256_cvtpd_ps (x), _MM_SHUFFLE (3, 1, 3, 1));
    _mm_storeu_ps (outputA, _mm_shuffle_ps (tails01, tails23, _MM_SHUFFLE (2, 0, 2, 0)));
    _mm_storeu_ps (outputB, _mm_shuffle_ps (tails01, tails23, _MM_SHUFFLE (3, 1, 3, 1)));
    return x;
}

/** runForWith<response, false> for a response that runs one cascade, on two
    kernels in one pass, each kernel's cascade in its two groups a sample
    apart; a kernel whose run the checked form would take keeps its states
    and runs again alone (runFramesVex, as its own run would go on).
    The high-pass asks, as its own run does, that the outputs be finite
    floats. The low-pass asks only that its last output be a finite double,
    which is as exact. Each section's output is its low, and its ic2 becomes
    2 low - ic2, so an output that is not finite (a head's, passed on to its
    tail, too) leaves a state that is not finite; from then on
    (a2 ic1 + ic2) - a3 ic2 is NaN in every step, a flush keeps NaN, and so
    every later output is NaN. A finite last output thus means that no
    output of the run was other than finite, where the checked form would
    change nothing: a float that overflows from a finite double, and a state
    that overflows in the last step, are the same bits either way. */
template <bool highPass>
[[gnu::target ("avx")]] void runCascadePair (SteepKernel& a,
                                             const float* inputA,
                                             float* outputA,
                                             SteepKernel& b,
                                             const float* inputB,
                                             float* outputB,
                                             int frames) noexcept
{
    const auto cascadeOf = [] (SteepKernel& kernel) noexcept -> SteepKernel::Cascade&
    { return highPass ? kernel.cascadeB : kernel.cascadeA; };
    CascadeGroupLanes lanes = loadGroupLanes (cascadeOf (a), cascadeOf (b));

    // The heads alone through the first samples.
    __m256d x =
        stepGroupLanes<highPass, tailLanes> (lanes, groupLaneInputs (inputA[0], inputB[0], _mm256_setzero_pd()));
    int n = 1;
    for (; n + 4 <= frames; n += 4)
        x = stepFourGroupLanes<highPass> (lanes, x, inputA + n, inputB + n, outputA + n - 1, outputB + n - 1);
    for (; n < frames; ++n)
    {
        x = stepGroupLanes<highPass> (lanes, groupLaneInputs (inputA[n], inputB[n], x));
        giveTailOutputs (x, outputA + n - 1, outputB + n - 1);
    }
    // The tails alone through the last samples.
    x = stepGroupLanes<highPass, headLanes> (lanes, groupLaneInputs (0.0f, 0.0f, x));
    giveTailOutputs (x, outputA + frames - 1, outputB + frames - 1);

    const int finiteLastOutputs = finiteLanes (x);
    for (const auto [kernel, input, output, second] :
         { std::tuple{ &a, inputA, outputA, false }, std::tuple{ &b, inputB, outputB, true } })
    {
        const bool held =
            highPass ? floatsAllFinite (output, frames) : (finiteLastOutputs & (second ? 0b1000 : 0b0010)) != 0;
        if (held)
            storeGroupLanes (lanes, second, cascadeOf (*kernel));
        else
            runFramesVex (*kernel, input, output, frames);
    }
}

/** runCascadePair for the cascade both kernels' response runs. */
[[gnu::target ("avx")]] void runPairVex (SteepKernel& a,
                                         const float* inputA,
                                         float* outputA,
                                         SteepKernel& b,
                                         const float* inputB,
                                         float* outputB,
                                         int frames) noexcept
{
    if (a.response == highPassResponse)
        runCascadePair<true> (a, inputA, outputA, b, inputB, outputB, frames);
    else
        runCascadePair<false> (a, inputA, outputA, b, inputB, outputB, frames);
}

constexpr auto pairRun = runPairVex;
#else
constexpr StagePairForms<SteepKernel>::PairRun pairRun = nullptr;
#endif

/** True for the responses that run one cascade: the high-pass on B, any other but the band-pass and notch on A. */
constexpr bool runsOneCascade (int response) noexcept
{
    return response != bandPassResponse && response != notchResponse;
}

} // namespace

bool steepKernelsPair (const SteepKernel& a, const SteepKernel& b) noexcept
{
#if VELMOR_HAS_SECTION_VEX_CLONE
    return sectionVexFormAvailable && runsOneCascade (a.response) && runsOneCascade (b.response) &&
           (a.response == highPassResponse) == (b.response == highPassResponse);
#else
    (void) a;
    (void) b;
    return false;
#endif
}

void runSteepKernelPair (SteepKernel& a,
                         const float* inputA,
                         float* outputA,
                         SteepKernel& b,
                         const float* inputB,
                         float* outputB,
                         int frames) noexcept
{
    static constexpr StagePairForms<SteepKernel> forms{ steepKernelsPair, pairRun, runSteepKernel };
    runPairedOrAlone (forms, a, inputA, outputA, b, inputB, outputB, frames);
}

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
    CascadeLanes lanes = loadCascade (cascade);
    const double y = highPass ? runSections<true> (lanes, input) : runSections<false> (lanes, input);
    storeStates (lanes, cascade);
    return y;
}

double SteepKernel::process (double input) noexcept
{
#if VELMOR_HAS_SECTION_VEX_CLONE
    if (sectionVexFormAvailable)
        return processSampleVex (*this, input);
#endif
    return processSample (*this, input);
}

void runSteepKernel (SteepKernel& kernel, const float* input, float* output, int frames) noexcept
{
#if VELMOR_HAS_SECTION_VEX_CLONE
    if (sectionVexFormAvailable)
    {
        runFramesVex (kernel, input, output, frames);
        return;
    }
#endif
    runFrames (kernel, input, output, frames);
}

void runSteepKernelPortable (SteepKernel& kernel, const float* input, float* output, int frames) noexcept
{
    runFrames (kernel, input, output, frames);
}

bool SteepKernel::isAtRest() const noexcept
{
    return cascadeAtRest (cascadeA) && cascadeAtRest (cascadeB);
}

} // namespace velmor
