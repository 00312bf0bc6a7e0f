#pragma once

#include "engine/sources/TableRead.h"
#include "fx/algorithms/FxDelayLine.h"

#include <array>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmor
{

/** Windowed-sinc low-pass interpolators for reading delay memory at a moving,
    fractional position without aliasing: 9 cutoff classes x 64 fractional
    phases x 16 taps. Class c has the cutoff `cutoffs[c]` in cycles per
    sample; phase j stands for a fractional offset of j / 64 sample. Every
    (class, phase) row sums to 1, so a read keeps DC level.

    One table for the whole process, built once and only read afterwards. */
struct ResamplingKernelTable
{
    static constexpr int classCount = 9;
    static constexpr int phaseCount = 64;
    static constexpr int tapCount = 16;
    /** The tap that sits on the read position at phase 0; the kernel spans
        8 samples towards the past and 7 towards the present of it. */
    static constexpr int centreTap = 7;
    static constexpr std::array<double, classCount> cutoffs{ 0.48, 0.4, 0.32, 0.25, 0.2, 0.16, 0.12, 0.1, 0.08 };

    alignas (64) float values[classCount][phaseCount][tapCount];

    const float* row (int kernelClass, int phase) const noexcept { return values[kernelClass][phase]; }
};

/** The shared table, built on the first call under the language's thread-safe
    one-time initialisation of a function-local static. Every slot engine
    calls it in prepare, so the audio thread only ever finds it complete. */
const ResamplingKernelTable* getResamplingKernelTable() noexcept;

/** Pitch ratios up to this (about +0.34 semitone) read delay memory with the
    plain linear or cubic interpolators: the little they fold back stays
    inaudible, and the kernel's 16 taps are saved. */
inline constexpr double kPlainReadMaxRatio = 1.02;

/** The cutoff class for reading at a pitch ratio: the largest of the nine
    cutoffs not above 0.45 / max(ratio, 1) (the top one, 0.08, below that).
    A ratio that is not finite counts as 1. */
int resamplingKernelClass (double ratio) noexcept;

/** Where a read at a fractional delay d sits in the kernel: tap k of `row`
    weighs the sample at delay `delay` + 7 - k, where `delay` = ceil(d), so
    the kernel's centre (tap 7 plus the phase's fraction) falls on d. */
struct WindowedSincPosition
{
    int32_t delay = 0;
    const float* row = nullptr;
};

/** The phase row and centre delay of a read at a finite delay d (within the
    range of a 32-bit delay) with a kernel class. */
inline WindowedSincPosition
windowedSincPosition (const ResamplingKernelTable& table, double delay, int kernelClass) noexcept
{
    constexpr int phases = ResamplingKernelTable::phaseCount;
    const double n = -floorFast (-delay); // ceil without a library call
    const int phase = static_cast<int> ((n - delay) * phases);
    return { static_cast<int32_t> (n),
             table.row (kernelClass, phase < 0 ? 0 : (phase >= phases ? phases - 1 : phase)) };
}

/** The sum of row[k] x[k] over the 16 taps, added as a fixed tree: the
    products k and k + 8, then those sums k and k + 4, then (0 + 2) + (1 + 3).
    The SSE path takes the same IEEE steps in four lanes, so both give the
    same sum bit for bit. */
inline float applyResamplingKernel (const float* row, const float* x) noexcept
{
#if defined(__SSE2__)
    const __m128 a = _mm_add_ps (_mm_mul_ps (_mm_loadu_ps (row), _mm_loadu_ps (x)),
                                 _mm_mul_ps (_mm_loadu_ps (row + 8), _mm_loadu_ps (x + 8)));
    const __m128 b = _mm_add_ps (_mm_mul_ps (_mm_loadu_ps (row + 4), _mm_loadu_ps (x + 4)),
                                 _mm_mul_ps (_mm_loadu_ps (row + 12), _mm_loadu_ps (x + 12)));
    const __m128 c = _mm_add_ps (a, b);
    const __m128 d = _mm_add_ps (c, _mm_movehl_ps (c, c));
    return _mm_cvtss_f32 (_mm_add_ss (d, _mm_shuffle_ps (d, d, 1)));
#else
    float p[ResamplingKernelTable::tapCount];
    for (int k = 0; k < ResamplingKernelTable::tapCount; ++k)
        p[k] = row[k] * x[k];
    for (int k = 0; k < 8; ++k)
        p[k] += p[k + 8];
    for (int k = 0; k < 4; ++k)
        p[k] += p[k + 4];
    return (p[0] + p[2]) + (p[1] + p[3]);
#endif
}

/** The 16-tap anti-aliased read of a delay line at delay d (1 = the newest
    sample) with the kernel class of pitch ratio r. Taps outside the written
    samples read 0; a delay that is not finite reads 0. Audio thread. */
float readWindowedSinc (double delay, double ratio, const FxDelayLine& line) noexcept;

/** The same read with the kernel class already chosen and the table at
    hand (a caller that reads many times at one ratio); inline, since such
    callers read several times per sample. */
inline float
readWindowedSinc (double delay, int kernelClass, const FxDelayLine& line, const ResamplingKernelTable& table) noexcept
{
    constexpr int taps = ResamplingKernelTable::tapCount;
    // Beyond these bounds every tap lies outside the written samples.
    if (line.size <= 0 || !(delay > -taps) || !(delay < line.writtenCount + taps))
        return 0.0f;
    const auto at = windowedSincPosition (table, delay, kernelClass);
    const int32_t oldest = at.delay + ResamplingKernelTable::centreTap;
    // Every tap written and side by side in storage (the usual case): tap k
    // is first + k. Only taps that straddle the storage's end read one by one.
    if (oldest - (taps - 1) >= 1 && oldest <= line.writtenCount)
    {
        int32_t first = line.writePosition - oldest;
        if (first < 0)
            first += line.size;
        if (first + (taps - 1) < line.size)
            return applyResamplingKernel (at.row, line.samples + first);
    }
    float x[taps];
    for (int k = 0; k < taps; ++k)
        x[k] = line.read (oldest - k);
    return applyResamplingKernel (at.row, x);
}

} // namespace velmor
