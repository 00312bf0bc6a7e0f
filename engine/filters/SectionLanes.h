#pragma once

#include "engine/filters/StateFloor.h"

#include <emmintrin.h>
#include <immintrin.h>

#include <bit>
#include <cstdint>
#include <limits>

namespace velmor
{

#if defined(__SSE2__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VELMOR_HAS_SECTION_VEX_CLONE 1

/** True where the processor and the system support AVX, for the stages'
    clones of their sample steps in the three-operand AVX encodings (which
    save the register copies the two-operand SSE forms need; only 128-bit
    lanes and no fused multiply-add, so every value is the SSE form's). */
inline bool detectSectionVexForm() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx") != 0;
}

inline const bool sectionVexFormAvailable = detectSectionVexForm();
#else
#define VELMOR_HAS_SECTION_VEX_CLONE 0
#endif

/** Both lanes flushed as flushBelowStateFloor flushes one value: a lane whose
    magnitude is below filterStateFloor becomes +0; NaN stays. */
[[gnu::always_inline]] inline __m128d flushLanesBelowStateFloor (__m128d v) noexcept
{
    const __m128d magnitudeMask = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffLL));
    const __m128d tiny = _mm_cmplt_pd (_mm_and_pd (v, magnitudeMask), _mm_set1_pd (filterStateFloor));
    return _mm_andnot_pd (tiny, v);
}

/** One trapezoidal state-variable section with its states s1, s2 in lanes
    0 and 1 of `s`, on the input x held in both lanes; stateGains holds a1,
    a2 and inputGains a2, a3 (lane 0, lane 1). Gives band in lane 0 and low
    in lane 1,
      band = s1 a1 + (x - s2) a2,   low = s1 a2 + s2 + (x - s2) a3,
    and leaves the flushed states 2 band - s1 and 2 low - s2 in `s`: the
    same operations in the same order as one value at a time (the band lane
    adds -0.0 where the low lane adds s2, which leaves every value as it is). */
[[gnu::always_inline]] inline __m128d
advanceSectionLanes (__m128d& s, __m128d stateGains, __m128d inputGains, __m128d x) noexcept
{
    const __m128d sOne = _mm_unpacklo_pd (s, s);
    const __m128d sTwo = _mm_unpackhi_pd (s, s);
    const __m128d bandLow = _mm_add_pd (_mm_add_pd (_mm_mul_pd (sOne, stateGains), _mm_move_sd (s, _mm_set_sd (-0.0))),
                                        _mm_mul_pd (_mm_sub_pd (x, sTwo), inputGains));
    s = flushLanesBelowStateFloor (_mm_sub_pd (_mm_add_pd (bandLow, bandLow), s));
    return bandLow;
}

#if VELMOR_HAS_SECTION_VEX_CLONE
/** flushLanesBelowStateFloor on the four lanes of an AVX register. */
[[gnu::target ("avx"), gnu::always_inline]] inline __m256d flushFourLanesBelowStateFloor (__m256d v) noexcept
{
    const __m256d magnitudeMask = _mm256_castsi256_pd (_mm256_set1_epi64x (0x7fffffffffffffffLL));
    const __m256d tiny =
        _mm256_cmp_pd (_mm256_and_pd (v, magnitudeMask), _mm256_set1_pd (filterStateFloor), _CMP_LT_OS);
    return _mm256_andnot_pd (tiny, v);
}

/** advanceSectionLanes for two sections side by side, the first's states
    in the low half of `s` and the second's in the high half, each half's
    gains and input likewise: every lane's operations those of
    advanceSectionLanes. */
[[gnu::target ("avx"), gnu::always_inline]] inline __m256d
advanceSectionPairLanes (__m256d& s, __m256d stateGains, __m256d inputGains, __m256d x) noexcept
{
    const __m256d sOne = _mm256_unpacklo_pd (s, s);
    const __m256d sTwo = _mm256_unpackhi_pd (s, s);
    const __m256d bandLow = _mm256_add_pd (
        _mm256_add_pd (_mm256_mul_pd (sOne, stateGains), _mm256_blend_pd (s, _mm256_set1_pd (-0.0), 0b0101)),
        _mm256_mul_pd (_mm256_sub_pd (x, sTwo), inputGains));
    s = flushFourLanesBelowStateFloor (_mm256_sub_pd (_mm256_add_pd (bandLow, bandLow), s));
    return bandLow;
}

/** One register for a pair of records: `low` in its low half and `high` in its high half. */
[[gnu::target ("avx"), gnu::always_inline]] inline __m256d halvesOf (__m128d low, __m128d high) noexcept
{
    return _mm256_insertf128_pd (_mm256_castpd128_pd256 (low), high, 1);
}
#endif

/** advanceSectionLanes on states kept in memory: two adjacent doubles. */
[[gnu::always_inline]] inline __m128d
runSectionLanes (double* states, __m128d stateGains, __m128d inputGains, __m128d x) noexcept
{
    __m128d s = _mm_loadu_pd (states);
    const __m128d bandLow = advanceSectionLanes (s, stateGains, inputGains, x);
    _mm_storeu_pd (states, s);
    return bandLow;
}

/** True when none of the `count` floats from `values` is infinite or NaN;
    four at a time. */
[[gnu::always_inline]] inline bool floatsAllFinite (const float* values, int count) noexcept
{
    const __m128 magnitudeMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128 largest = _mm_set1_ps (std::numeric_limits<float>::max());
    __m128 finite = _mm_castsi128_ps (_mm_set1_epi32 (-1));
    int i = 0;
    for (; i + 4 <= count; i += 4)
        finite = _mm_and_ps (finite, _mm_cmple_ps (_mm_and_ps (_mm_loadu_ps (values + i), magnitudeMask), largest));
    constexpr uint32_t exponentMask = 0x7f800000u;
    uint32_t anyInfiniteExponent = 0u;
    for (; i < count; ++i)
        anyInfiniteExponent |=
            static_cast<uint32_t> ((std::bit_cast<uint32_t> (values[i]) & exponentMask) == exponentMask);
    return _mm_movemask_ps (finite) == 0xf && anyInfiniteExponent == 0u;
}

/** True when the runs of `count` floats from `a` and from `b` share none. */
inline bool floatRunsApart (const float* a, const float* b, int count) noexcept
{
    const auto first = reinterpret_cast<std::uintptr_t> (a);
    const auto second = reinterpret_cast<std::uintptr_t> (b);
    const auto bytes = static_cast<std::uintptr_t> (count) * sizeof (float);
    return first + bytes <= second || second + bytes <= first;
}

/** True when two runs' inputs and outputs of `count` floats share none but
    what the two inputs share: what a paired run of two records takes. */
inline bool stageRunsApart (
    const float* inputA, const float* outputA, const float* inputB, const float* outputB, int count) noexcept
{
    return floatRunsApart (inputA, outputA, count) && floatRunsApart (inputB, outputB, count) &&
           floatRunsApart (inputA, outputB, count) && floatRunsApart (inputB, outputA, count) &&
           floatRunsApart (outputA, outputB, count);
}

/** A stage's paired run, the check of the two records it takes and its own
    run of one record (see ResponseStageRuns.h). */
template <typename Record>
struct StagePairForms
{
    bool (*pairs) (const Record&, const Record&) noexcept;
    using PairRun = void (*) (Record&, const float*, float*, Record&, const float*, float*, int) noexcept;
    PairRun pairRun; ///< null without AVX
    void (*alone) (Record&, const float*, float*, int) noexcept;
};

/** The paired run where the check takes both records, there are frames and
    the runs lie apart (stageRunsApart); otherwise each record's own run. */
template <typename Record>
inline void runPairedOrAlone (const StagePairForms<Record>& forms,
                              Record& a,
                              const float* inputA,
                              float* outputA,
                              Record& b,
                              const float* inputB,
                              float* outputB,
                              int frames) noexcept
{
    if (forms.pairRun != nullptr && frames > 0 && forms.pairs (a, b) &&
        stageRunsApart (inputA, outputA, inputB, outputB, frames))
    {
        forms.pairRun (a, inputA, outputA, b, inputB, outputB, frames);
        return;
    }
    forms.alone (a, inputA, outputA, frames);
    forms.alone (b, inputB, outputB, frames);
}

// The stages' runs check once a run rather than once a sample: a run
// without the checks works on the design and states held in registers,
// writes every output and keeps those states only when its outputs are all
// finite floats and the states its sample checks read are finite at the
// end. Those states, once not finite, stay so, and a non-finite value gives
// a non-finite float, so then no sample would have cleared the stage and
// every value is the checked run's. Otherwise the stage is as it was and the
// run with a check each sample takes the inputs again, as it does at once
// when the output overwrites them (floatRunsApart false). A float that
// overflows from a finite value only sends the run to the checked form too.

} // namespace velmor
