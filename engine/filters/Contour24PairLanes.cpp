#include "engine/filters/Contour24PairLanes.h"

#include "engine/filters/Contour24Kernel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VELMOR_CONTOUR24_LANES 1
#else
#define VELMOR_CONTOUR24_LANES 0
#endif

// Contour 24 runs two ContourSections in a chain: a record's second section
// takes the first's output of the same sample. Run as written, each sample
// waits for both sections one after the other. Here the second sections run
// one sample behind the first: in each step the first sections take sample t
// and the second sections sample t - 1, whose input the first sections gave
// in the step before, so that all four section steps of two records share
// one register. Each lane does what ContourSection::step, settleStates and
// the balance's mix do for its section, in their order (no fused
// multiply-add), so each record's outputs and states are its own run's.

namespace velmor
{

Contour24PairStart startContour24Pair (const FilterKernelRunFrames& a, const FilterKernelRunFrames& b) noexcept
{
    a.bank.heldRecords |= heldRecordBit::contour24;
    b.bank.heldRecords |= heldRecordBit::contour24;
    a.bank.contour24.drive.follow (a.settings.drive);
    b.bank.contour24.drive.follow (b.settings.drive);
    const auto balanceOf = [] (float balance) noexcept
    { return std::isfinite (balance) ? std::clamp (static_cast<double> (balance), 0.0, 1.0) : 0.0; };
    const double firstBalance = balanceOf (a.settings.balance), secondBalance = balanceOf (b.settings.balance);
    return { .firstDrive = a.bank.contour24.drive,
             .secondDrive = b.bank.contour24.drive,
             .firstHigh = std::min (2.0 * firstBalance, 1.0),
             .secondHigh = std::min (2.0 * secondBalance, 1.0),
             .firstLow = std::min (2.0 - 2.0 * firstBalance, 1.0),
             .secondLow = std::min (2.0 - 2.0 * secondBalance, 1.0) };
}

#if VELMOR_CONTOUR24_LANES

namespace
{

/** Magnitudes below this become +0 (ContourSection::settleStates). */
constexpr double sectionFloor = 1.0e-30;

/** Lanes 0 and 1 from low, lanes 2 and 3 from high. */
[[gnu::target ("avx"), gnu::always_inline]] inline __m256d joined (__m128d low, __m128d high) noexcept
{
    return _mm256_insertf128_pd (_mm256_castpd128_pd256 (low), high, 1);
}

/** In each lane, where's lanes of a and the other lanes of b. */
[[gnu::target ("avx"), gnu::always_inline]] inline __m256d selected (__m256d where, __m256d a, __m256d b) noexcept
{
    return _mm256_or_pd (_mm256_and_pd (where, a), _mm256_andnot_pd (where, b));
}

/** All ones in each lane whose value is finite: infinities and NaN make a product with 0 NaN. */
[[gnu::target ("avx"), gnu::always_inline]] inline __m256d finiteLanes (__m256d x) noexcept
{
    const __m256d zero = _mm256_setzero_pd();
    return _mm256_cmp_pd (_mm256_mul_pd (x, zero), zero, _CMP_EQ_OQ);
}

/** Values below `least` in magnitude become +0 in each lane. */
[[gnu::target ("avx"), gnu::always_inline]] inline __m256d floored (__m256d x, __m256d least) noexcept
{
    const __m256d magnitude = _mm256_castsi256_pd (_mm256_set1_epi64x (0x7fffffffffffffffLL));
    return _mm256_and_pd (x, _mm256_cmp_pd (_mm256_and_pd (x, magnitude), least, _CMP_NLT_US));
}

/** The first record's value in lane 0 to first, the second's in lane 1 to second. */
[[gnu::target ("avx"), gnu::always_inline]] inline void storeOutputs (__m128d y, float* first, float* second) noexcept
{
    const __m128 outputs = _mm_cvtpd_ps (y);
    *first = _mm_cvtss_f32 (outputs);
    *second = _mm_cvtss_f32 (_mm_shuffle_ps (outputs, outputs, _MM_SHUFFLE (1, 1, 1, 1)));
}

/** Both sections of two records, lane 0 the first record's first section,
    lane 1 the second record's first section, lanes 2 and 3 their second
    sections, with what the second sections take from the step before. */
struct SectionLanes
{
    __m256d a1, a2, a3, k;
    __m256d ic1, ic2;
    __m256d highShare, lowShare; ///< each record's shares of the balance in its lanes
    /** The first sections' mixed outputs of the step before: the second sections' inputs. */
    __m128d carried = _mm_setzero_pd();
    /** Which of those first sections kept their states; before the first
        sample none, as no second section has a sample to take. */
    __m128d carriedKept = _mm_setzero_pd();

    /** One step: the first sections on x where firstTaken (all ones) and the
        second sections on the carried outputs. A section whose states are not
        finite clears them, the others floor theirs; a section whose step is
        not taken keeps its states as they were. Returns the second sections'
        outputs, 0 for a record whose first or second section cleared. */
    [[gnu::target ("avx"), gnu::always_inline]] __m128d step (__m128d x, __m128d firstTaken) noexcept
    {
        const __m256d two = _mm256_set1_pd (2.0);
        const __m256d input = joined (x, carried);
        const __m256d diff = _mm256_sub_pd (input, ic2);
        const __m256d band = _mm256_add_pd (_mm256_mul_pd (a1, ic1), _mm256_mul_pd (a2, diff));
        const __m256d low = _mm256_add_pd (_mm256_add_pd (ic2, _mm256_mul_pd (a2, ic1)), _mm256_mul_pd (a3, diff));
        const __m256d high = _mm256_sub_pd (_mm256_sub_pd (input, _mm256_mul_pd (k, band)), low);
        const __m256d mixed = _mm256_add_pd (_mm256_mul_pd (high, highShare), _mm256_mul_pd (low, lowShare));
        __m256d nextIc1 = _mm256_sub_pd (_mm256_mul_pd (two, band), ic1);
        __m256d nextIc2 = _mm256_sub_pd (_mm256_mul_pd (two, low), ic2);
        const __m256d kept = _mm256_and_pd (finiteLanes (nextIc1), finiteLanes (nextIc2));
        const __m256d least = _mm256_set1_pd (sectionFloor);
        nextIc1 = floored (_mm256_and_pd (nextIc1, kept), least);
        nextIc2 = floored (_mm256_and_pd (nextIc2, kept), least);
        const __m256d taken = joined (firstTaken, carriedKept);
        if (_mm256_movemask_pd (_mm256_and_pd (kept, taken)) != 0xf)
        {
            // A first section that cleared stops its record's sample there:
            // its second section does not take it (ContourSection's chain in
            // Contour24Kernel::process returns first).
            nextIc1 = selected (taken, nextIc1, ic1);
            nextIc2 = selected (taken, nextIc2, ic2);
        }
        ic1 = nextIc1;
        ic2 = nextIc2;
        const __m128d outputKept = _mm_and_pd (_mm256_extractf128_pd (kept, 1), carriedKept);
        carried = _mm256_castpd256_pd128 (mixed);
        carriedKept = _mm256_castpd256_pd128 (kept);
        return _mm_and_pd (_mm256_extractf128_pd (mixed, 1), outputKept);
    }
};

} // namespace

[[gnu::target ("avx")]] void
runContour24PairLanes (const FilterKernelRunFrames& a, const FilterKernelRunFrames& b, int frames) noexcept
{
    if (frames <= 0)
        return;
    const Contour24PairStart start = startContour24Pair (a, b);
    auto& first = a.bank.contour24;
    auto& second = b.bank.contour24;
    const __m128d allOnes = _mm_castsi128_pd (_mm_set1_epi64x (-1));
    const auto& f = first.sections;
    const auto& s = second.sections;
    SectionLanes q{ .a1 = _mm256_setr_pd (f[0].a1, s[0].a1, f[1].a1, s[1].a1),
                    .a2 = _mm256_setr_pd (f[0].a2, s[0].a2, f[1].a2, s[1].a2),
                    .a3 = _mm256_setr_pd (f[0].a3, s[0].a3, f[1].a3, s[1].a3),
                    .k = _mm256_setr_pd (f[0].k, s[0].k, f[1].k, s[1].k),
                    .ic1 = _mm256_setr_pd (f[0].ic1, s[0].ic1, f[1].ic1, s[1].ic1),
                    .ic2 = _mm256_setr_pd (f[0].ic2, s[0].ic2, f[1].ic2, s[1].ic2),
                    .highShare = _mm256_setr_pd (start.firstHigh, start.secondHigh, start.firstHigh, start.secondHigh),
                    .lowShare = _mm256_setr_pd (start.firstLow, start.secondLow, start.firstLow, start.secondLow) };
    // The first step has no second-section sample to give; each later step
    // gives the sample before it.
    q.step (_mm_setr_pd (start.firstDrive.shape (static_cast<double> (a.input[0])),
                         start.secondDrive.shape (static_cast<double> (b.input[0]))),
            allOnes);
    for (int t = 1; t < frames; ++t)
    {
        const __m128d y = q.step (_mm_setr_pd (start.firstDrive.shape (static_cast<double> (a.input[t])),
                                               start.secondDrive.shape (static_cast<double> (b.input[t]))),
                                  allOnes);
        storeOutputs (y, a.output + t - 1, b.output + t - 1);
    }
    // The second sections' last sample; the first sections stand.
    storeOutputs (q.step (_mm_setzero_pd(), _mm_setzero_pd()), a.output + frames - 1, b.output + frames - 1);

    alignas (32) double ic1[4], ic2[4];
    _mm256_store_pd (ic1, q.ic1);
    _mm256_store_pd (ic2, q.ic2);
    first.sections[0].ic1 = ic1[0];
    second.sections[0].ic1 = ic1[1];
    first.sections[1].ic1 = ic1[2];
    second.sections[1].ic1 = ic1[3];
    first.sections[0].ic2 = ic2[0];
    second.sections[0].ic2 = ic2[1];
    first.sections[1].ic2 = ic2[2];
    second.sections[1].ic2 = ic2[3];
}

#endif

} // namespace velmor
