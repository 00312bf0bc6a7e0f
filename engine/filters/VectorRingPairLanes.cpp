#include "engine/filters/VectorRingPairLanes.h"

#include "engine/filters/CarrierSine.h"
#include "engine/filters/VectorRingKernel.h"

#if defined(__SSE2__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VELMOR_RING_LANES 1
#else
#define VELMOR_RING_LANES 0
#endif

// A ring carrier's phase steps on by itself: only a restart (a product or
// phase that is not finite) makes it depend on the input. So the phases of
// two frames are known before either frame's sine, and the two frames of
// both records take their sines in one register. When a lane of the pair
// would restart, the two frames run again one at a time from the phases
// they started with, which is what each record's own run does. Each lane
// does VectorRingKernel::process's double operations in their order (no
// fused multiply-add), so each record's outputs and phase are its run's.

namespace velmor
{

#if VELMOR_RING_LANES

namespace
{

/** The phase one sample on in each lane: its fractional part after the step. */
[[gnu::target ("avx"), gnu::always_inline]] inline __m128d advanced (__m128d phase, __m128d increment) noexcept
{
    const __m128d stepped = _mm_add_pd (phase, increment);
    return _mm_sub_pd (stepped, _mm_floor_pd (stepped));
}

/** Both records' inputs through their drives; shaped false when neither
    drive shapes (the inputs go in as they are). */
template <bool shaped>
struct BothInputs
{
    const float* first;
    const float* second;
    FilterKernelDrive firstDrive, secondDrive;

    /** Frame i, the first record's in lane 0. */
    [[gnu::target ("avx"), gnu::always_inline]] __m128d at (int i) const noexcept
    {
        if constexpr (shaped)
            return _mm_setr_pd (firstDrive.shape (static_cast<double> (first[i])),
                                secondDrive.shape (static_cast<double> (second[i])));
        else
            return _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (first + i), _mm_load_ss (second + i)));
    }

    /** Frames i and i + 1 as [first i, first i+1, second i, second i+1]. */
    [[gnu::target ("avx"), gnu::always_inline]] __m256d twoAt (int i) const noexcept
    {
        if constexpr (shaped)
            return _mm256_setr_pd (firstDrive.shape (static_cast<double> (first[i])),
                                   firstDrive.shape (static_cast<double> (first[i + 1])),
                                   secondDrive.shape (static_cast<double> (second[i])),
                                   secondDrive.shape (static_cast<double> (second[i + 1])));
        else
            return _mm256_cvtps_pd (_mm_castsi128_ps (
                _mm_unpacklo_epi64 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (first + i)),
                                    _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (second + i)))));
    }
};

/** A bit set for each lane whose x is finite (infinities and NaN times 0 are NaN). */
[[gnu::target ("avx"), gnu::always_inline]] inline int finiteMaskOf (__m128d x) noexcept
{
    const __m128d zero = _mm_setzero_pd();
    return _mm_movemask_pd (_mm_cmpeq_pd (_mm_mul_pd (x, zero), zero));
}

[[gnu::target ("avx"), gnu::always_inline]] inline int finiteMaskOf (__m256d x) noexcept
{
    const __m256d zero = _mm256_setzero_pd();
    return _mm256_movemask_pd (_mm256_cmp_pd (_mm256_mul_pd (x, zero), zero, _CMP_EQ_OQ));
}

/** One frame of both records (VectorRingKernel::process in each lane) on
    their shaped inputs x; the phases step on, or start again in a lane
    whose product or phase is not finite (whose output is then 0). */
[[gnu::target ("avx"), gnu::always_inline]] inline void
frameOfBoth (__m128d x, __m128d& phase, __m128d increment, float* first, float* second) noexcept
{
    __m128d y = _mm_mul_pd (_mm_mul_pd (carrierSineOf (phase), x), _mm_set1_pd (VectorRingKernel::outputGain));
    phase = advanced (phase, increment);
    const __m128d zero = _mm_setzero_pd();
    const __m128d kept =
        _mm_and_pd (_mm_cmpeq_pd (_mm_mul_pd (y, zero), zero), _mm_cmpeq_pd (_mm_mul_pd (phase, zero), zero));
    if (_mm_movemask_pd (kept) != 0x3)
    {
        const __m128d start = _mm_set1_pd (VectorRingKernel::startPhase);
        phase = _mm_or_pd (_mm_and_pd (kept, phase), _mm_andnot_pd (kept, start));
        y = _mm_and_pd (y, kept);
    }
    const __m128 outputs = _mm_cvtpd_ps (y);
    *first = _mm_cvtss_f32 (outputs);
    *second = _mm_cvtss_f32 (_mm_movehdup_ps (outputs));
}

template <bool shaped>
[[gnu::target ("avx")]] void
runBothRecords (const FilterKernelRunFrames& a, const FilterKernelRunFrames& b, int frames) noexcept
{
    auto& first = a.bank.vectorRing;
    auto& second = b.bank.vectorRing;
    const BothInputs<shaped> inputs{ a.input, b.input, first.drive, second.drive };
    const __m128d increment = _mm_setr_pd (first.increment, second.increment);
    const __m256d gain = _mm256_set1_pd (VectorRingKernel::outputGain);
    __m128d phase = _mm_setr_pd (first.phase, second.phase);
    int i = 0;
    for (; i + 2 <= frames; i += 2)
    {
        const __m128d next = advanced (phase, increment);
        const __m128d after = advanced (next, increment);
        // [a i, a i+1, b i, b i+1], as the inputs.
        const __m256d phases = _mm256_insertf128_pd (
            _mm256_castpd128_pd256 (_mm_unpacklo_pd (phase, next)), _mm_unpackhi_pd (phase, next), 1);
        __m256d carrier;
        carrierSineInto (phases, carrier);
        const __m256d y = _mm256_mul_pd (_mm256_mul_pd (carrier, inputs.twoAt (i)), gain);
        // A phase that is not finite stays so one step on, so `after`
        // finite means `next` was.
        if (finiteMaskOf (y) == 0xf && finiteMaskOf (after) == 0x3)
        {
            const __m128 outputs = _mm256_cvtpd_ps (y);
            _mm_storel_pi (reinterpret_cast<__m64*> (a.output + i), outputs);
            _mm_storeh_pi (reinterpret_cast<__m64*> (b.output + i), outputs);
            phase = after;
            continue;
        }
        for (const int j : { i, i + 1 })
            frameOfBoth (inputs.at (j), phase, increment, a.output + j, b.output + j);
    }
    if (i < frames)
        frameOfBoth (inputs.at (i), phase, increment, a.output + i, b.output + i);
    first.phase = _mm_cvtsd_f64 (phase);
    second.phase = _mm_cvtsd_f64 (_mm_unpackhi_pd (phase, phase));
}

} // namespace

void runVectorRingPairLanes (const FilterKernelRunFrames& a, const FilterKernelRunFrames& b, int frames) noexcept
{
    if (frames <= 0)
        return;
    a.bank.heldRecords |= heldRecordBit::vectorRing;
    b.bank.heldRecords |= heldRecordBit::vectorRing;
    auto& first = a.bank.vectorRing;
    auto& second = b.bank.vectorRing;
    first.drive.follow (a.settings.drive);
    second.drive.follow (b.settings.drive);
    const auto shapes = [] (const FilterKernelDrive& drive) noexcept
    { return drive.preGain > FilterKernelDrive::transparentBelow; };
    if (shapes (first.drive) || shapes (second.drive))
        runBothRecords<true> (a, b, frames);
    else
        runBothRecords<false> (a, b, frames);
}

#endif

} // namespace velmor
