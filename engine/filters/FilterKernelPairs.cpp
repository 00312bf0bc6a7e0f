#include "engine/filters/FilterKernelPairs.h"

#include "engine/filters/Contour24PairLanes.h"
#include "engine/filters/FilterKernelRunSteps.h"
#include "engine/filters/VectorFormantRun.h"
#include "engine/filters/VectorRingPairLanes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <type_traits>

#if defined(__SSE2__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VELMOR_KERNEL_PAIRS_AVX 1
#else
#define VELMOR_KERNEL_PAIRS_AVX 0
#endif

// Two records of one kernel over the same frames, side by side. A kernel's
// sample waits on its own states from the sample before, so a record alone
// runs at the latency of its recurrence; two records' recurrences in the
// lanes of one register take the time of one. Each lane does the float
// operations its record's own run does, in their order, so each record's
// outputs and states are those of its run alone. No fused multiply-add: the
// AVX forms compute every value the SSE2 runs compute.

namespace velmor
{
namespace
{

using PairRun = void (*) (const FilterKernelRunFrames&, const FilterKernelRunFrames&, int) noexcept;
using PairCheck = bool (*) (const FilterKernelBank&, const FilterKernelBank&) noexcept;

/** Two records of the ladder, the Resonant chain, Vector Ring, Contour 24
    or Contour Shelf always pair: each record's lanes take its own design, drive and balance. */
bool alwaysPair (const FilterKernelBank&, const FilterKernelBank&) noexcept
{
    return true;
}

/** Two formant records pair when their resonators fill as many registers. */
bool vectorFormantsPair (const FilterKernelBank& a, const FilterKernelBank& b) noexcept
{
    return formantKernelsRunPaired (a.vectorFormants, b.vectorFormants);
}

/** The formant row's run on both records: each follows its drive and
    design, then the two run side by side (each alone if the designs now
    fill different registers). */
void runVectorFormantsPair (const FilterKernelRunFrames& a, const FilterKernelRunFrames& b, int frames) noexcept
{
    if (frames <= 0)
        return;
    followVectorFormantsDesign (a.bank, a.settings);
    followVectorFormantsDesign (b.bank, b.settings);
    runVectorFormantFramesPair (
        { a.bank.vectorFormants, a.input, a.output }, { b.bank.vectorFormants, b.input, b.output }, frames);
}

#if defined(__SSE2__)

/** The kernel's row run of each record on its frames from the one it stands
    at (`done`, `secondDone`): for records that did not settle together. */
void runEachAlone (FilterKernel kernel,
                   const FilterKernelRunFrames& a,
                   int done,
                   const FilterKernelRunFrames& b,
                   int secondDone,
                   int frames) noexcept
{
    const auto& row = filterKernelRows[static_cast<std::size_t> (kernel)];
    row.run (a.bank, a.settings, a.input + done, a.output + done, frames - done);
    row.run (b.bank, b.settings, b.input + secondDone, b.output + secondDone, frames - secondDone);
}

/** A section of two Vector SVF records in the lanes of one register, the
    states [ic1, ic2] of the first record in lanes 0 and 1 and of the second
    in lanes 2 and 3: each lane does what the run of one record does in its
    lane (SvfSectionLanes, FilterKernels.cpp), band = -0 + a1 ic1 + a2 diff
    and low = (ic2 + a2 ic1) + a3 diff side by side, the next states and the
    outputs flushed. */
template <int mode>
struct SvfSectionPair
{
    __m128 fromIc1;  ///< [a1, a2] of each record
    __m128 fromDiff; ///< [a2, a3] of each record
    __m128 k;        ///< each record's k in both of its lanes
    __m128 states;

    SvfSectionPair (const StateVariableFilter& a, const StateVariableFilter& b) noexcept
        : fromIc1 (_mm_setr_ps (a.a1, a.a2, b.a1, b.a2))
        , fromDiff (_mm_setr_ps (a.a2, a.a3, b.a2, b.a3))
        , k (_mm_setr_ps (a.k, a.k, b.k, b.k))
        , states (_mm_setr_ps (a.ic1eq, a.ic2eq, b.ic1eq, b.ic2eq))
    {
    }

    void store (StateVariableFilter& a, StateVariableFilter& b) const noexcept
    {
        alignas (16) std::array<float, 4> s;
        _mm_store_ps (s.data(), states);
        a.ic1eq = s[0];
        a.ic2eq = s[1];
        b.ic1eq = s[2];
        b.ic2eq = s[3];
    }

    /** One sample of both records on the flushed inputs x (each record's in
        both of its lanes); returns the flushed outputs the same way. */
    [[gnu::always_inline]] __m128 process (__m128 x) noexcept
    {
        const __m128 ic1 = _mm_shuffle_ps (states, states, _MM_SHUFFLE (2, 2, 0, 0));
        const __m128 ic2 = _mm_shuffle_ps (states, states, _MM_SHUFFLE (3, 3, 1, 1));
        const __m128 diff = _mm_sub_ps (x, ic2);
        const __m128 bandLanes = _mm_castsi128_ps (_mm_setr_epi32 (-1, 0, -1, 0));
        const __m128 base = _mm_or_ps (_mm_andnot_ps (bandLanes, ic2), _mm_and_ps (bandLanes, _mm_set1_ps (-0.0f)));
        const __m128 bandLow = _mm_add_ps (_mm_add_ps (base, _mm_mul_ps (fromIc1, ic1)), _mm_mul_ps (fromDiff, diff));
        states = flushedLanes (_mm_sub_ps (_mm_add_ps (bandLow, bandLow), states));
        if constexpr (mode == StateVariableFilter::lowPass)
        {
            const __m128 flushed = flushedLanes (bandLow);
            return _mm_shuffle_ps (flushed, flushed, _MM_SHUFFLE (3, 3, 1, 1));
        }
        else if constexpr (mode == StateVariableFilter::bandPass)
        {
            const __m128 flushed = flushedLanes (bandLow);
            return _mm_shuffle_ps (flushed, flushed, _MM_SHUFFLE (2, 2, 0, 0));
        }
        else
        {
            const __m128 band = _mm_shuffle_ps (bandLow, bandLow, _MM_SHUFFLE (2, 2, 0, 0));
            const __m128 low = _mm_shuffle_ps (bandLow, bandLow, _MM_SHUFFLE (3, 3, 1, 1));
            return flushedLanes (_mm_sub_ps (_mm_sub_ps (x, _mm_mul_ps (k, band)), low));
        }
    }
};

/** Each record's check of VectorSvfKernel::process, in its order: the sum
    (ic1 + ic2) + ic1' + ic2' of both sections' states finite, as all ones in
    both of the record's lanes. */
[[gnu::always_inline]] inline __m128 svfStatesFinite (__m128 first, __m128 second) noexcept
{
    __m128 sum = _mm_add_ps (first, _mm_shuffle_ps (first, first, _MM_SHUFFLE (3, 3, 1, 1)));
    sum = _mm_add_ps (sum, second);
    sum = _mm_add_ps (sum, _mm_shuffle_ps (second, second, _MM_SHUFFLE (3, 3, 1, 1)));
    const __m128 zero = _mm_setzero_ps();
    const __m128 finite = _mm_cmpeq_ps (_mm_mul_ps (sum, zero), zero);
    return _mm_shuffle_ps (finite, finite, _MM_SHUFFLE (2, 2, 0, 0));
}

/** runVectorSvfLanes (FilterKernels.cpp) of two records whose sections run
    in one mode, from `from` on, their drives settled. */
template <int mode>
void runVectorSvfPairLanes (const FilterKernelRunFrames& a,
                            const FilterKernelRunFrames& b,
                            int from,
                            int frames) noexcept
{
    auto& first = a.bank.vectorSvf;
    auto& second = b.bank.vectorSvf;
    const FilterKernelDrive firstDrive = first.drive, secondDrive = second.drive;
    const bool twoSections = first.twoSections;
    const __m128 outputGains = _mm_setr_ps (first.outputGain, first.outputGain, second.outputGain, second.outputGain);
    SvfSectionPair<mode> one (first.sections[0], second.sections[0]);
    SvfSectionPair<mode> two (first.sections[1], second.sections[1]);
    for (int i = from; i < frames; ++i)
    {
        const __m128 kept = svfStatesFinite (one.states, two.states);
        const float x = firstDrive.shape (a.input[i]);
        const float z = secondDrive.shape (b.input[i]);
        __m128 y = one.process (flushedLanes (_mm_setr_ps (x, x, z, z)));
        if (twoSections)
            y = two.process (y);
        y = _mm_mul_ps (y, outputGains);
        // A record whose states were not finite clears them and outputs 0
        // in place of its sample.
        if (_mm_movemask_ps (kept) != 0xf)
        {
            one.states = _mm_and_ps (one.states, kept);
            two.states = _mm_and_ps (two.states, kept);
            y = _mm_and_ps (y, kept);
        }
        a.output[i] = _mm_cvtss_f32 (y);
        b.output[i] = _mm_cvtss_f32 (_mm_movehl_ps (y, y));
    }
    one.store (first.sections[0], second.sections[0]);
    two.store (first.sections[1], second.sections[1]);
}

/** True when two Vector SVF records run their sections in lanes in the same
    mode and section count, which their designs set. */
bool vectorSvfsPair (const FilterKernelBank& a, const FilterKernelBank& b) noexcept
{
    const auto& first = a.vectorSvf;
    const auto& second = b.vectorSvf;
    const int mode = first.sections[0].mode;
    return (mode == StateVariableFilter::lowPass || mode == StateVariableFilter::highPass ||
            mode == StateVariableFilter::bandPass) &&
           first.sections[1].mode == mode && second.sections[0].mode == mode && second.sections[1].mode == mode &&
           first.twoSections == second.twoSections;
}

/** The Vector SVF's run (runVectorSvf) on two records that vectorSvfsPair
    takes: each settles its drive on its own first samples; from the same
    frame they then run paired, and otherwise each runs the rest alone. */
void runVectorSvfPair (const FilterKernelRunFrames& a, const FilterKernelRunFrames& b, int frames) noexcept
{
    const int done = settleVectorSvfDrive (a.bank, a.settings, a.input, a.output, frames);
    const int secondDone = settleVectorSvfDrive (b.bank, b.settings, b.input, b.output, frames);
    switch (done == secondDone && done < frames ? a.bank.vectorSvf.sections[0].mode : -1)
    {
        case StateVariableFilter::lowPass:
            runVectorSvfPairLanes<StateVariableFilter::lowPass> (a, b, done, frames);
            return;
        case StateVariableFilter::highPass:
            runVectorSvfPairLanes<StateVariableFilter::highPass> (a, b, done, frames);
            return;
        case StateVariableFilter::bandPass:
            runVectorSvfPairLanes<StateVariableFilter::bandPass> (a, b, done, frames);
            return;
        default:
            break;
    }
    // The row's run again from where each stands: a record whose states are
    // finite settles on one sample as the lanes would run it.
    runEachAlone (FilterKernel::vectorSvf, a, done, b, secondDone, frames);
}

/** Each lane's x finite, as all ones: infinities and NaN make a product with 0 NaN. */
[[gnu::always_inline]] inline __m128d finiteLanesOf (__m128d x) noexcept
{
    const __m128d zero = _mm_setzero_pd();
    return _mm_cmpeq_pd (_mm_mul_pd (x, zero), zero);
}

/** Values below `least` in magnitude become +0 in each lane. */
[[gnu::always_inline]] inline __m128d flooredLanes (__m128d x, __m128d least) noexcept
{
    const __m128d magnitude = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffLL));
    return _mm_and_pd (x, _mm_cmpnlt_pd (_mm_and_pd (x, magnitude), least));
}

/** The first record's value in lane 0, the second's in lane 1. */
[[gnu::always_inline]] inline void storeLanes (__m128d y, float* first, float* second) noexcept
{
    const __m128 outputs = _mm_cvtpd_ps (y);
    *first = _mm_cvtss_f32 (outputs);
    *second = _mm_cvtss_f32 (_mm_shuffle_ps (outputs, outputs, _MM_SHUFFLE (1, 1, 1, 1)));
}

/** Two Contour One records pair when both are low-passes or both high-passes. */
bool contourOnesPair (const FilterKernelBank& a, const FilterKernelBank& b) noexcept
{
    return a.contourOne.highPass == b.contourOne.highPass;
}

/** Contour One's run (runContourOne) on two records of one response, the
    first record in lane 0 and the second in lane 1: ContourOneKernel::process
    in each lane, in its order. A record whose state or output is not finite
    clears its pair and outputs 0; the other goes on. */
template <bool highPass>
void runContourOnePairLanes (const FilterKernelRunFrames& a, const FilterKernelRunFrames& b, int frames) noexcept
{
    auto& first = a.bank.contourOne;
    auto& second = b.bank.contourOne;
    // The drive stands over a run: following it on every sample changes nothing after the first.
    first.drive.follow (a.settings.drive);
    second.drive.follow (b.settings.drive);
    const FilterKernelDrive firstDrive = first.drive, secondDrive = second.drive;
    const __m128d c = _mm_setr_pd (first.coefficient, second.coefficient);
    const __m128d half = _mm_set1_pd (0.5);
    const __m128d least = _mm_set1_pd (ContourOneKernel::stateFloor);
    __m128d state = _mm_setr_pd (first.state, second.state);
    __m128d previous = _mm_setr_pd (first.previousInput, second.previousInput);
    for (int i = 0; i < frames; ++i)
    {
        const __m128d u = _mm_setr_pd (firstDrive.shape (static_cast<double> (a.input[i])),
                                       secondDrive.shape (static_cast<double> (b.input[i])));
        const __m128d h1 = _mm_sub_pd (_mm_mul_pd (_mm_add_pd (u, previous), half), state);
        const __m128d m = _mm_add_pd (_mm_mul_pd (h1, c), state);
        const __m128d next = _mm_add_pd (_mm_mul_pd (_mm_sub_pd (u, m), c), m);
        __m128d y;
        if constexpr (highPass)
            y = _mm_mul_pd (_mm_add_pd (h1, _mm_sub_pd (u, m)), half);
        else
            y = _mm_mul_pd (_mm_add_pd (state, m), half);
        const __m128d kept = _mm_and_pd (finiteLanesOf (next), finiteLanesOf (y));
        state = next;
        previous = u;
        if (_mm_movemask_pd (kept) != 0x3)
        {
            state = _mm_and_pd (state, kept);
            previous = _mm_and_pd (previous, kept);
            y = _mm_and_pd (y, kept);
        }
        state = flooredLanes (state, least);
        storeLanes (y, a.output + i, b.output + i);
    }
    first.state = _mm_cvtsd_f64 (state);
    second.state = _mm_cvtsd_f64 (_mm_unpackhi_pd (state, state));
    first.previousInput = _mm_cvtsd_f64 (previous);
    second.previousInput = _mm_cvtsd_f64 (_mm_unpackhi_pd (previous, previous));
}

void runContourOnePair (const FilterKernelRunFrames& a, const FilterKernelRunFrames& b, int frames) noexcept
{
    if (frames <= 0)
        return;
    a.bank.heldRecords |= heldRecordBit::contourOne;
    b.bank.heldRecords |= heldRecordBit::contourOne;
    if (a.bank.contourOne.highPass)
        runContourOnePairLanes<true> (a, b, frames);
    else
        runContourOnePairLanes<false> (a, b, frames);
}

/** ContourSection::settleStates' floor: states below it in magnitude become 0. */
constexpr double contourSectionFloor = 1.0e-30;

/** A ContourSection of two records, the first record's coefficients and
    states in lane 0 and the second's in lane 1: ContourSection::step and
    settleStates in each lane, in their order. */
struct ContourSectionPair
{
    __m128d a1, a2, a3, k;
    __m128d ic1, ic2;

    ContourSectionPair (const ContourSection& first, const ContourSection& second) noexcept
        : a1 (_mm_setr_pd (first.a1, second.a1))
        , a2 (_mm_setr_pd (first.a2, second.a2))
        , a3 (_mm_setr_pd (first.a3, second.a3))
        , k (_mm_setr_pd (first.k, second.k))
        , ic1 (_mm_setr_pd (first.ic1, second.ic1))
        , ic2 (_mm_setr_pd (first.ic2, second.ic2))
    {
    }

    void store (ContourSection& first, ContourSection& second) const noexcept
    {
        first.ic1 = _mm_cvtsd_f64 (ic1);
        first.ic2 = _mm_cvtsd_f64 (ic2);
        second.ic1 = _mm_cvtsd_f64 (_mm_unpackhi_pd (ic1, ic1));
        second.ic2 = _mm_cvtsd_f64 (_mm_unpackhi_pd (ic2, ic2));
    }

    struct Outputs
    {
        __m128d low, band, high;
    };

    /** One step of both records; band and low use the old states. */
    [[gnu::always_inline]] Outputs step (__m128d x) noexcept
    {
        const __m128d two = _mm_set1_pd (2.0);
        const __m128d diff = _mm_sub_pd (x, ic2);
        const __m128d band = _mm_add_pd (_mm_mul_pd (a1, ic1), _mm_mul_pd (a2, diff));
        const __m128d low = _mm_add_pd (_mm_add_pd (ic2, _mm_mul_pd (a2, ic1)), _mm_mul_pd (a3, diff));
        ic1 = _mm_sub_pd (_mm_mul_pd (two, band), ic1);
        ic2 = _mm_sub_pd (_mm_mul_pd (two, low), ic2);
        return { low, band, _mm_sub_pd (_mm_sub_pd (x, _mm_mul_pd (k, band)), low) };
    }

    /** Each record's states finite, as all ones in its lane. */
    [[gnu::always_inline]] __m128d finiteLanes() const noexcept
    {
        return _mm_and_pd (finiteLanesOf (ic1), finiteLanesOf (ic2));
    }

    /** Clears the states of the record whose lane `kept` holds 0 in, then
        floors both records' states as settleStates does. */
    [[gnu::always_inline]] void settle (__m128d kept) noexcept
    {
        const __m128d least = _mm_set1_pd (contourSectionFloor);
        ic1 = flooredLanes (_mm_and_pd (ic1, kept), least);
        ic2 = flooredLanes (_mm_and_pd (ic2, kept), least);
    }
};

/** In each lane, `where`'s lanes of a and the other lanes of b. */
[[gnu::always_inline]] inline __m128d selectLanes (__m128d where, __m128d a, __m128d b) noexcept
{
    return _mm_or_pd (_mm_and_pd (where, a), _mm_andnot_pd (where, b));
}

/** Contour Shelf's run (runContourShelf) on two records: each settles its
    caches on its own first samples; from the same frame they run paired,
    otherwise each runs the rest alone. A record whose input or states are
    not finite clears its section and outputs 0; the other goes on. */
void runContourShelfPair (const FilterKernelRunFrames& a, const FilterKernelRunFrames& b, int frames) noexcept
{
    const int done = settleContourShelfCaches (a.bank, a.settings, a.input, a.output, frames);
    const int secondDone = settleContourShelfCaches (b.bank, b.settings, b.input, b.output, frames);
    if (done != secondDone)
    {
        runEachAlone (FilterKernel::contourShelf, a, done, b, secondDone, frames);
        return;
    }
    auto& first = a.bank.contourShelf;
    auto& second = b.bank.contourShelf;
    const FilterKernelDrive firstDrive = first.drive, secondDrive = second.drive;
    // Each record's shelf: its gain less one where it is not 1 and its balance
    // is finite, else the driven input passes as it is.
    const auto shelfOf = [] (float balance) noexcept
    { return std::isfinite (balance) ? ContourShelfKernel::shelfGainFor (balance) : 1.0; };
    const double firstGain = shelfOf (a.settings.balance), secondGain = shelfOf (b.settings.balance);
    const __m128d gainLessOne = _mm_setr_pd (firstGain - 1.0, secondGain - 1.0);
    const __m128d shelved = _mm_cmpneq_pd (_mm_setr_pd (firstGain, secondGain), _mm_set1_pd (1.0));
    ContourSectionPair sections (first.section, second.section);
    for (int i = done; i < frames; ++i)
    {
        const float in = a.input[i];
        const float other = b.input[i];
        const __m128d inputsFinite =
            finiteLanesOf (_mm_setr_pd (static_cast<double> (in), static_cast<double> (other)));
        const __m128d x =
            _mm_setr_pd (firstDrive.shape (static_cast<double> (in)), secondDrive.shape (static_cast<double> (other)));
        const auto out = sections.step (x);
        const __m128d kept = _mm_and_pd (inputsFinite, sections.finiteLanes());
        sections.settle (kept);
        const __m128d y = selectLanes (shelved, _mm_add_pd (x, _mm_mul_pd (gainLessOne, out.high)), x);
        storeLanes (_mm_and_pd (y, kept), a.output + i, b.output + i);
    }
    sections.store (first.section, second.section);
}

/** Contour 24's run (runContour24) on two records: ContourSectionPair's two
    sections, each record in its lane with its own shares of the balance. A
    record whose first section's states are not finite clears that section
    and outputs 0, its second section not stepped; one whose second
    section's are not clears the second. The other record goes on. */
void runContour24Pair (const FilterKernelRunFrames& a, const FilterKernelRunFrames& b, int frames) noexcept
{
    if (frames <= 0)
        return;
    const Contour24PairStart start = startContour24Pair (a, b);
    auto& first = a.bank.contour24;
    auto& second = b.bank.contour24;
    const FilterKernelDrive firstDrive = start.firstDrive, secondDrive = start.secondDrive;
    const __m128d highShare = _mm_setr_pd (start.firstHigh, start.secondHigh);
    const __m128d lowShare = _mm_setr_pd (start.firstLow, start.secondLow);
    const auto mixed = [&] (const ContourSectionPair::Outputs& out) noexcept
    { return _mm_add_pd (_mm_mul_pd (out.high, highShare), _mm_mul_pd (out.low, lowShare)); };
    ContourSectionPair one (first.sections[0], second.sections[0]);
    ContourSectionPair two (first.sections[1], second.sections[1]);
    for (int i = 0; i < frames; ++i)
    {
        const __m128d x = _mm_setr_pd (firstDrive.shape (static_cast<double> (a.input[i])),
                                       secondDrive.shape (static_cast<double> (b.input[i])));
        const __m128d firstOut = mixed (one.step (x));
        const __m128d firstKept = one.finiteLanes();
        one.settle (firstKept);
        const __m128d ic1 = two.ic1, ic2 = two.ic2;
        const __m128d y = mixed (two.step (firstOut));
        const __m128d secondKept = two.finiteLanes();
        two.settle (secondKept);
        if (_mm_movemask_pd (firstKept) != 0x3)
        {
            two.ic1 = selectLanes (firstKept, two.ic1, ic1);
            two.ic2 = selectLanes (firstKept, two.ic2, ic2);
        }
        storeLanes (_mm_and_pd (y, _mm_and_pd (firstKept, secondKept)), a.output + i, b.output + i);
    }
    one.store (first.sections[0], second.sections[0]);
    two.store (first.sections[1], second.sections[1]);
}

/** Two Contour State records pair in the same response and section count, which their designs set. */
bool contourStatesPair (const FilterKernelBank& a, const FilterKernelBank& b) noexcept
{
    return a.contourState.response == b.contourState.response &&
           a.contourState.twoSections == b.contourState.twoSections;
}

/** ContourStateKernel::byResponse in each lane: 1 high-pass, 2 band-pass, any other low-pass. */
template <int response>
[[gnu::always_inline]] inline __m128d contourStateOutput (__m128d low, __m128d high, __m128d band) noexcept
{
    if constexpr (response == 1)
        return high;
    else if constexpr (response == 2)
        return band;
    else
        return low;
}

/** Contour State's samples (runContourStateSections) of two records of one
    response and section count from `from` on, their caches settled, the
    first record's states in lane 0 and the second's in lane 1. A record
    whose input, states or output are not finite clears both its sections
    and outputs 0; the other goes on. Without `shaped` both drives leave
    their inputs as they are, and the loop calls nothing. */
template <int response, int sectionCount, bool shaped>
void runContourStatePairLanes (const FilterKernelRunFrames& a,
                               const FilterKernelRunFrames& b,
                               int from,
                               int frames) noexcept
{
    auto& first = a.bank.contourState;
    auto& second = b.bank.contourState;
    const FilterKernelDrive firstDrive = first.drive, secondDrive = second.drive;
    const __m128d outputGain = _mm_setr_pd (first.outputGain, second.outputGain);
    const __m128d frequency = _mm_setr_pd (first.frequency, second.frequency);
    const std::array<__m128d, 2> damping{ _mm_setr_pd (first.damping1, second.damping1),
                                          _mm_setr_pd (first.damping2, second.damping2) };
    const __m128d half = _mm_set1_pd (0.5);
    const __m128d least = _mm_set1_pd (ContourStateKernel::stateFloor);
    std::array<__m128d, 2> low, band, previous;
    for (std::size_t n = 0; n < 2; ++n)
    {
        low[n] = _mm_setr_pd (first.sections[n].low, second.sections[n].low);
        band[n] = _mm_setr_pd (first.sections[n].band, second.sections[n].band);
        previous[n] = _mm_setr_pd (first.sections[n].previous, second.sections[n].previous);
    }
    for (int i = from; i < frames; ++i)
    {
        const __m128d inputs = _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (a.input + i), _mm_load_ss (b.input + i)));
        // Each value the record checks, times 0, summed: +-0 where all are
        // finite, NaN where any is not (the lanes' finite checks in one).
        const __m128d zero = _mm_setzero_pd();
        __m128d checked = _mm_mul_pd (inputs, zero);
        __m128d x = inputs;
        if constexpr (shaped)
            x = _mm_setr_pd (firstDrive.shape (_mm_cvtsd_f64 (inputs)),
                             secondDrive.shape (_mm_cvtsd_f64 (_mm_unpackhi_pd (inputs, inputs))));
        for (std::size_t n = 0; n < sectionCount; ++n)
        {
            const __m128d q = damping[n];
            low[n] = _mm_add_pd (low[n], _mm_mul_pd (frequency, band[n]));
            const __m128d h1 = _mm_sub_pd (_mm_sub_pd (_mm_mul_pd (_mm_add_pd (x, previous[n]), half), low[n]),
                                           _mm_mul_pd (q, band[n]));
            band[n] = _mm_add_pd (band[n], _mm_mul_pd (frequency, h1));
            const __m128d o1 = contourStateOutput<response> (low[n], h1, band[n]);
            low[n] = _mm_add_pd (low[n], _mm_mul_pd (frequency, band[n]));
            const __m128d h2 = _mm_sub_pd (_mm_sub_pd (x, low[n]), _mm_mul_pd (q, band[n]));
            band[n] = _mm_add_pd (band[n], _mm_mul_pd (frequency, h2));
            const __m128d o2 = contourStateOutput<response> (low[n], h2, band[n]);
            previous[n] = x;
            const __m128d out = _mm_mul_pd (_mm_add_pd (o1, o2), half);
            checked =
                _mm_add_pd (_mm_add_pd (_mm_add_pd (checked, _mm_mul_pd (low[n], zero)), _mm_mul_pd (band[n], zero)),
                            _mm_mul_pd (out, zero));
            low[n] = flooredLanes (low[n], least);
            band[n] = flooredLanes (band[n], least);
            x = out;
        }
        __m128d y = _mm_mul_pd (x, outputGain);
        const __m128d kept = _mm_cmpeq_pd (checked, zero);
        if (_mm_movemask_pd (kept) != 0x3)
        {
            for (std::size_t n = 0; n < 2; ++n)
            {
                low[n] = _mm_and_pd (low[n], kept);
                band[n] = _mm_and_pd (band[n], kept);
                previous[n] = _mm_and_pd (previous[n], kept);
            }
            y = _mm_and_pd (y, kept);
        }
        storeLanes (y, a.output + i, b.output + i);
    }
    for (std::size_t n = 0; n < 2; ++n)
    {
        first.sections[n] = { _mm_cvtsd_f64 (low[n]), _mm_cvtsd_f64 (band[n]), _mm_cvtsd_f64 (previous[n]) };
        second.sections[n] = { _mm_cvtsd_f64 (_mm_unpackhi_pd (low[n], low[n])),
                               _mm_cvtsd_f64 (_mm_unpackhi_pd (band[n], band[n])),
                               _mm_cvtsd_f64 (_mm_unpackhi_pd (previous[n], previous[n])) };
    }
}

template <int response>
void runContourStatePairOn (const FilterKernelRunFrames& a,
                            const FilterKernelRunFrames& b,
                            int from,
                            int frames) noexcept
{
    const auto shapes = [] (const FilterKernelDrive& drive) noexcept
    { return drive.preGain > FilterKernelDrive::transparentBelow; };
    const bool shaped = shapes (a.bank.contourState.drive) || shapes (b.bank.contourState.drive);
    const bool twoSections = a.bank.contourState.twoSections;
    if (shaped)
        twoSections ? runContourStatePairLanes<response, 2, true> (a, b, from, frames)
                    : runContourStatePairLanes<response, 1, true> (a, b, from, frames);
    else
        twoSections ? runContourStatePairLanes<response, 2, false> (a, b, from, frames)
                    : runContourStatePairLanes<response, 1, false> (a, b, from, frames);
}

/** Contour State's run (runContourState) on two records that
    contourStatesPair takes: each settles its caches on its own first
    samples; from the same frame they run paired, otherwise each runs the
    rest alone. */
void runContourStatePair (const FilterKernelRunFrames& a, const FilterKernelRunFrames& b, int frames) noexcept
{
    const int done = settleContourStateCaches (a.bank, a.settings, a.input, a.output, frames);
    const int secondDone = settleContourStateCaches (b.bank, b.settings, b.input, b.output, frames);
    if (done != secondDone)
    {
        runEachAlone (FilterKernel::contourState, a, done, b, secondDone, frames);
        return;
    }
    if (done == frames)
        return;
    switch (a.bank.contourState.response)
    {
        case 1:
            runContourStatePairOn<1> (a, b, done, frames);
            break;
        case 2:
            runContourStatePairOn<2> (a, b, done, frames);
            break;
        default:
            runContourStatePairOn<0> (a, b, done, frames);
            break;
    }
}

#endif

#if VELMOR_KERNEL_PAIRS_AVX

bool detectAvx() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx") != 0;
}

const bool avxAvailable = detectAvx();

/** [a0, a1] of the first record in lanes 0 and 1, [b0, b1] of the second in lanes 2 and 3. */
[[gnu::target ("avx"), gnu::always_inline]] inline __m256d halvesOf (const double* a, const double* b) noexcept
{
    return _mm256_insertf128_pd (_mm256_castpd128_pd256 (_mm_loadu_pd (a)), _mm_loadu_pd (b), 1);
}

/** a in lanes 0 and 1, b in lanes 2 and 3. */
[[gnu::target ("avx"), gnu::always_inline]] inline __m256d spreadOf (double a, double b) noexcept
{
    return _mm256_setr_pd (a, a, b, b);
}

/** The four double states of two records stepped by their LinearKernelMap<4>
    (the ladder's and the Resonant chain's sample), [s0, s1] and [s2, s3] of
    the first record in lanes 0 and 1 of two registers and of the second in
    lanes 2 and 3: each lane does the map's sum for its state in the order
    the SSE2 run of one record does it (FourStates, FilterKernels.cpp). The
    output's sum runs in every lane, each record's in both of its own. */
class FourStatesPair
{
public:
    [[gnu::target ("avx"), gnu::always_inline]] FourStatesPair (const LinearKernelMap<4>& a,
                                                                const std::array<double, 4>& first,
                                                                const LinearKernelMap<4>& b,
                                                                const std::array<double, 4>& second) noexcept
        : outputFromInput (spreadOf (a.outputFromInput, b.outputFromInput))
        , low (halvesOf (first.data(), second.data()))
        , high (halvesOf (first.data() + 2, second.data() + 2))
    {
        for (std::size_t half = 0; half < 2; ++half)
        {
            fromInput[half] = halvesOf (a.fromInput.data() + 2 * half, b.fromInput.data() + 2 * half);
            for (std::size_t j = 0; j < 4; ++j)
                fromStates[j][half] = halvesOf (a.fromStates[j].data() + 2 * half, b.fromStates[j].data() + 2 * half);
        }
        for (std::size_t j = 0; j < 4; ++j)
            outputFromStates[j] = spreadOf (a.outputFromStates[j], b.outputFromStates[j]);
    }

    /** One sample of both records on the shaped inputs xs (spreadOf); returns the outputs. */
    [[gnu::target ("avx"), gnu::always_inline]] __m256d advance (__m256d xs) noexcept
    {
        const __m256d s0 = _mm256_unpacklo_pd (low, low);
        const __m256d s1 = _mm256_unpackhi_pd (low, low);
        const __m256d s2 = _mm256_unpacklo_pd (high, high);
        const __m256d s3 = _mm256_unpackhi_pd (high, high);
        const auto& c = outputFromStates;
        const __m256d y =
            _mm256_add_pd (_mm256_add_pd (_mm256_add_pd (_mm256_mul_pd (outputFromInput, xs), _mm256_mul_pd (c[0], s0)),
                                          _mm256_add_pd (_mm256_mul_pd (c[1], s1), _mm256_mul_pd (c[2], s2))),
                           _mm256_mul_pd (c[3], s3));
        const auto& a = fromStates;
        low =
            _mm256_add_pd (_mm256_add_pd (_mm256_add_pd (_mm256_mul_pd (fromInput[0], xs), _mm256_mul_pd (a[0][0], s0)),
                                          _mm256_add_pd (_mm256_mul_pd (a[1][0], s1), _mm256_mul_pd (a[2][0], s2))),
                           _mm256_mul_pd (a[3][0], s3));
        high =
            _mm256_add_pd (_mm256_add_pd (_mm256_add_pd (_mm256_mul_pd (fromInput[1], xs), _mm256_mul_pd (a[0][1], s0)),
                                          _mm256_add_pd (_mm256_mul_pd (a[1][1], s1), _mm256_mul_pd (a[2][1], s2))),
                           _mm256_mul_pd (a[3][1], s3));
        return y;
    }

    /** Each record's finite check (FourStates::finite) as all ones in both
        of its lanes: any state infinite or NaN makes a product with 0 NaN. */
    [[gnu::target ("avx"), gnu::always_inline]] __m256d finiteLanes() const noexcept
    {
        const __m256d zero = _mm256_setzero_pd();
        const __m256d sum = _mm256_add_pd (_mm256_mul_pd (low, zero), _mm256_mul_pd (high, zero));
        return _mm256_cmp_pd (_mm256_hadd_pd (sum, sum), zero, _CMP_EQ_OQ);
    }

    /** States below the floor in magnitude become +0 (FourStates::floor). */
    [[gnu::target ("avx"), gnu::always_inline]] void floor (__m256d least) noexcept
    {
        const __m256d magnitude = _mm256_castsi256_pd (_mm256_set1_epi64x (0x7fffffffffffffffLL));
        low = _mm256_and_pd (low, _mm256_cmp_pd (_mm256_and_pd (low, magnitude), least, _CMP_NLT_US));
        high = _mm256_and_pd (high, _mm256_cmp_pd (_mm256_and_pd (high, magnitude), least, _CMP_NLT_US));
    }

    /** Clears the states of the record whose lanes `kept` holds 0 in. */
    [[gnu::target ("avx"), gnu::always_inline]] void keepOnly (__m256d kept) noexcept
    {
        low = _mm256_and_pd (low, kept);
        high = _mm256_and_pd (high, kept);
    }

    [[gnu::target ("avx"), gnu::always_inline]] void store (std::array<double, 4>& first,
                                                            std::array<double, 4>& second) const noexcept
    {
        _mm_storeu_pd (first.data(), _mm256_castpd256_pd128 (low));
        _mm_storeu_pd (first.data() + 2, _mm256_castpd256_pd128 (high));
        _mm_storeu_pd (second.data(), _mm256_extractf128_pd (low, 1));
        _mm_storeu_pd (second.data() + 2, _mm256_extractf128_pd (high, 1));
    }

private:
    __m256d fromInput[2];
    __m256d fromStates[4][2]; ///< [state j][half]
    __m256d outputFromInput;
    __m256d outputFromStates[4];
    __m256d low;
    __m256d high;
};

/** The ladder's and the Resonant chain's run (runLinearChain) on two records
    of the member `member` (its bit `held`): the drive follows on the first
    sample, then each shaped input through the map. The ladder checks its
    states and then floors them; the Resonant chain (floorFirst) floors them
    and then checks them and its output. A record that fails its check
    clears and outputs 0; the other goes on. */
template <auto member, uint16_t held, bool floorFirst>
[[gnu::target ("avx")]] void
runLinearChainPair (const FilterKernelRunFrames& a, const FilterKernelRunFrames& b, int frames) noexcept
{
    if (frames <= 0)
        return;
    a.bank.heldRecords |= held;
    b.bank.heldRecords |= held;
    auto& first = a.bank.*member;
    auto& second = b.bank.*member;
    first.drive.follow (a.settings.drive);
    second.drive.follow (b.settings.drive);
    const FilterKernelDrive firstDrive = first.drive;
    const FilterKernelDrive secondDrive = second.drive;
    FourStatesPair states (first.map, first.states, second.map, second.states);
    const __m256d least = _mm256_set1_pd (std::remove_reference_t<decltype (first)>::stateFloor);
    const __m256d zero = _mm256_setzero_pd();
    for (int i = 0; i < frames; ++i)
    {
        const double x = firstDrive.shape (static_cast<double> (a.input[i]));
        const double z = secondDrive.shape (static_cast<double> (b.input[i]));
        __m256d y = states.advance (spreadOf (x, z));
        if constexpr (floorFirst)
            states.floor (least);
        __m256d kept = states.finiteLanes();
        if constexpr (floorFirst)
            kept = _mm256_and_pd (kept, _mm256_cmp_pd (_mm256_mul_pd (y, zero), zero, _CMP_EQ_OQ));
        if (_mm256_movemask_pd (kept) != 0xf)
        {
            states.keepOnly (kept);
            y = _mm256_and_pd (y, kept);
        }
        if constexpr (!floorFirst)
            states.floor (least);
        const __m128 outputs = _mm256_cvtpd_ps (y); // [a, a, b, b]
        a.output[i] = _mm_cvtss_f32 (outputs);
        b.output[i] = _mm_cvtss_f32 (_mm_movehl_ps (outputs, outputs));
    }
    states.store (first.states, second.states);
}

/** Contour 24's paired run: with AVX both sections of both records in one
    register (runContour24PairLanes), else the two records in SSE2 lanes. */
void runContour24PairHere (const FilterKernelRunFrames& a, const FilterKernelRunFrames& b, int frames) noexcept
{
    if (avxAvailable)
        runContour24PairLanes (a, b, frames);
    else
        runContour24Pair (a, b, frames);
}

constexpr PairRun ladderPair = runLinearChainPair<&FilterKernelBank::vectorLadder, heldRecordBit::vectorLadder, false>;
constexpr PairRun resonantPair =
    runLinearChainPair<&FilterKernelBank::vectorResonant, heldRecordBit::vectorResonant, true>;

#endif

#if defined(__SSE2__)
/** A kernel's paired run, the check of the two records it takes, and whether it needs AVX. */
struct PairRow
{
    PairRun run = nullptr;
    PairCheck pairs = nullptr;
    bool needsAvx = false;
};

/** The paired runs by kernel number; none where a kernel has none. */
constexpr std::array<PairRow, filterKernelCount> pairRows{ {
    {},                                          // none
    { runVectorSvfPair, vectorSvfsPair, false }, // Vector SVF
#if VELMOR_KERNEL_PAIRS_AVX
    { ladderPair, alwaysPair, true },   // Vector ladder 6
    { ladderPair, alwaysPair, true },   // 12
    { ladderPair, alwaysPair, true },   // 18
    { ladderPair, alwaysPair, true },   // 24
    { resonantPair, alwaysPair, true }, // Vector Resonant A
    { resonantPair, alwaysPair, true }, // E
    { resonantPair, alwaysPair, true }, // M
#else
    {},
    {},
    {},
    {},
    {},
    {},
    {},
#endif
#if VELMOR_KERNEL_PAIRS_AVX
    { runVectorRingPairLanes, alwaysPair, true }, // Vector Ring
#else
    {},
#endif
    { runVectorFormantsPair, vectorFormantsPair, false }, // Vector Formants
#if VELMOR_KERNEL_PAIRS_AVX
    { runContour24PairHere, alwaysPair, false }, // Contour 24
#else
    { runContour24Pair, alwaysPair, false }, // Contour 24
#endif
    { runContourShelfPair, alwaysPair, false },        // Contour Shelf
    { runContourStatePair, contourStatesPair, false }, // Contour State
    { runContourOnePair, contourOnesPair, false },     // Contour One
} };
static_assert (static_cast<int> (FilterKernel::vectorLadder1) == 2 &&
               static_cast<int> (FilterKernel::vectorResonantM) == 8);
#endif

} // namespace

bool filterKernelsRunPaired (int kernel, const FilterKernelBank& a, const FilterKernelBank& b) noexcept
{
#if defined(__SSE2__)
    if (kernel < 0 || kernel >= filterKernelCount)
        return false;
    const PairRow& row = pairRows[static_cast<std::size_t> (kernel)];
#if VELMOR_KERNEL_PAIRS_AVX
    const bool avx = avxAvailable;
#else
    const bool avx = false;
#endif
    return row.run != nullptr && (avx || !row.needsAvx) && row.pairs (a, b);
#else
    (void) kernel;
    (void) a;
    (void) b;
    return false;
#endif
}

void runFilterKernelPair (int kernel,
                          const FilterKernelRunFrames& a,
                          const FilterKernelRunFrames& b,
                          int frames) noexcept
{
#if defined(__SSE2__)
    pairRows[static_cast<std::size_t> (kernel)].run (a, b, frames);
#else
    (void) kernel;
    (void) a;
    (void) b;
    (void) frames;
#endif
}

} // namespace velmor
