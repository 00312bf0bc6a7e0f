#pragma once

#include "engine/sources/ModelLanes.h"
#include "engine/sources/ModelWavePrimitives.h"

#include <cmath>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

// The antiderivative saturator of ModelWavePrimitives.h over a run of
// samples whose inputs do not depend on its outputs (a finishing stage
// without feedback): the drives and their roots four at a time, then each
// sample's quotient with the pair before it. Every lane does saturate's
// operations in its order (no fused multiply-adds), so a run gives what the
// calls one by one give, bit for bit. Included by the engines' own files.

namespace velmor::modelwave
{

namespace saturatorrun
{

/** The longest run: the finishing stages hand on runs between two filter designs (at most 32 samples). */
inline constexpr int maximumRun = 64;

#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target ("avx2")]] inline Lanes sqrtWide (Lanes x) noexcept
{
    return reinterpret_cast<Lanes> (_mm256_sqrt_pd (reinterpret_cast<__m256d> (x)));
}
#endif

/** The square roots of four lanes, correctly rounded as std::sqrt's. */
template <bool wide>
[[gnu::always_inline]] inline Lanes sqrtLanes (Lanes x) noexcept
{
#if defined(__x86_64__) && defined(__GNUC__)
    if constexpr (wide)
        return sqrtWide (x);
    else
    {
        alignas (32) double v[laneCount];
        std::memcpy (v, &x, sizeof v);
        _mm_store_pd (v, _mm_sqrt_pd (_mm_load_pd (v)));
        _mm_store_pd (v + 2, _mm_sqrt_pd (_mm_load_pd (v + 2)));
        Lanes y;
        std::memcpy (&y, v, sizeof y);
        return y;
    }
#else
    Lanes y;
    for (int j = 0; j < laneCount; ++j)
        y[j] = std::sqrt (x[j]);
    return y;
#endif
}

/** saturate (memory, x[m], a, b) for m = 0 .. n - 1 (n <= maximumRun, a > 0) into y. */
template <bool wide>
[[gnu::always_inline]] inline void
saturateRun (SaturatorMemory& memory, const double* x, double* y, int n, double a, double b) noexcept
{
    if (n <= 0)
        return;
    // The first sample the one-by-one way: it refreshes the constants and primes the memory.
    y[0] = saturate (memory, x[0], a, b);

    // drive[m] and root[m] hold sample m's pair; [0] the first sample's.
    alignas (32) double drive[maximumRun + laneCount];
    alignas (32) double root[maximumRun + laneCount];
    drive[0] = memory.drive;
    root[0] = memory.root;
    const double e = memory.gain;
    int m = 1;
    for (; m + laneCount <= n; m += laneCount)
    {
        Lanes v;
        std::memcpy (&v, x + m, sizeof v);
        const Lanes u = e * v + b;
        const Lanes r = sqrtLanes<wide> (u * u + 1.0);
        std::memcpy (drive + m, &u, sizeof u);
        std::memcpy (root + m, &r, sizeof r);
    }
    for (; m < n; ++m)
    {
        const double u = e * x[m] + b;
        drive[m] = u;
        root[m] = std::sqrt (u * u + 1.0);
    }

    const double offset = memory.biasOffset;
    const double makeUp = memory.makeUp;
    m = 1;
    for (; m + laneCount <= n; m += laneCount)
    {
        Lanes u, before, r, rootBefore, v;
        std::memcpy (&u, drive + m, sizeof u);
        std::memcpy (&before, drive + m - 1, sizeof before);
        std::memcpy (&r, root + m, sizeof r);
        std::memcpy (&rootBefore, root + m - 1, sizeof rootBefore);
        std::memcpy (&v, x + m, sizeof v);
        const Lanes q = (u + before) / (r + rootBefore);
        const Lanes out = ((q - offset) * makeUp - v) * a + v;
        std::memcpy (y + m, &out, sizeof out);
    }
    for (; m < n; ++m)
    {
        const double q = (drive[m] + drive[m - 1]) / (root[m] + root[m - 1]);
        y[m] = ((q - offset) * makeUp - x[m]) * a + x[m];
    }
    memory.drive = drive[n - 1];
    memory.root = root[n - 1];
}

[[gnu::noinline]] inline void
saturateRunBaseline (SaturatorMemory& memory, const double* x, double* y, int n, double a, double b) noexcept
{
    saturateRun<false> (memory, x, y, n, a, b);
}

#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target ("avx2")]] [[gnu::noinline]] inline void
saturateRunWide (SaturatorMemory& memory, const double* x, double* y, int n, double a, double b) noexcept
{
    saturateRun<true> (memory, x, y, n, a, b);
}
#endif

} // namespace saturatorrun

/** saturate (memory, x[m], a, b) for m = 0 .. n - 1 into y (n <= 64, a > 0),
    in AVX2 instructions where wide is set: the same values either way. */
inline void
saturateRun (SaturatorMemory& memory, const double* x, double* y, int n, double a, double b, bool wide) noexcept
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (wide)
    {
        saturatorrun::saturateRunWide (memory, x, y, n, a, b);
        return;
    }
#endif
    (void) wide;
    saturatorrun::saturateRunBaseline (memory, x, y, n, a, b);
}

} // namespace velmor::modelwave
