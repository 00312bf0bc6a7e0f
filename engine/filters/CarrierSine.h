#pragma once

#include <array>
#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace velmor
{

// The sine of a carrier phase in cycles (carrierSineInto below) and its steps.

namespace carrierSine
{
/** 1.5 * 2^52: adding it rounds a double below 2^51 in magnitude to a whole
    number and leaves that number in the low bits of the sum's mantissa. */
inline constexpr double roundingShift = 0x1.8p52;

/** pi/2 as a head of 27 significant bits (so that the head times 26 bits
    is exact) and the rest. */
inline constexpr double quarterTurnHead = 0x1.921fb54p0;
inline constexpr double quarterTurnRest = 0x1.10b4611a62633p-30;

/** Keeps a double's 26 upper significant bits. */
inline constexpr uint64_t upperBitsMask = 0xfffffffff8000000ull;

/** (pi/2 r - sin (pi/2 r)) / r^3 as a polynomial in s = r^2 on 0 .. 1/4,
    lowest power first (a Chebyshev fit; its error stays below 5e-20). */
inline constexpr std::array<double, 7> sineTerms{ 0x1.4abbce625be53p-1,   -0x1.466bc6775aae1p-4, 0x1.32d2cce62b872p-8,
                                                  -0x1.50783486facaap-13, 0x1.e3074d2614b2dp-19, -0x1.e8f036bcd3237p-25,
                                                  0x1.6cc577dadd922p-31 };

/** (1 - cos (pi/2 r) - r^2) / r^2 as a polynomial in s = r^2 on 0 .. 1/4,
    lowest power first (a Chebyshev fit; its error stays below 5e-19). */
inline constexpr std::array<double, 7> cosineTerms{ 0x1.de9e64df22ef3p-3,  -0x1.03c1f081b5ac0p-2,
                                                    0x1.55d3c7e3cb241p-6,  -0x1.e1f5068688d5bp-11,
                                                    0x1.a6d1eef479be1p-16, -0x1.f9ce245cada0bp-22,
                                                    0x1.b2f3eb054afcdp-28 };

// The steps take and give their lane values by reference: a 256-bit lane
// type never crosses a call by value in code built without AVX (whose
// calling convention it would change), and every step inlines.

/** A double's 26 upper significant bits. */
inline void upperBitsInto (const double& x, double& out) noexcept
{
    out = std::bit_cast<double> (std::bit_cast<uint64_t> (x) & upperBitsMask);
}

/** The quarter turn k (in the low bits of `shifted`) picks the cosine when
    odd and turns the sign when its bit 1 is set. */
inline void byQuarterInto (const double& shifted, const double& sine, const double& cosine, double& out) noexcept
{
    const uint64_t k = std::bit_cast<uint64_t> (shifted);
    const double v = (k & 1u) != 0 ? cosine : sine;
    out = std::bit_cast<double> (std::bit_cast<uint64_t> (v) ^ ((k & 2u) << 62));
}

#if defined(__SSE2__)
/** The bits of two and of four doubles, for the lane forms of the two steps above. */
typedef int64_t PairBits __attribute__ ((vector_size (16)));
typedef int64_t QuadBits __attribute__ ((vector_size (32)));

template <class Bits, class V>
[[gnu::always_inline]] inline void upperBitsOfLanes (const V& x, V& out) noexcept
{
    out = (V) ((Bits) x & static_cast<int64_t> (upperBitsMask));
}

template <class Bits, class V>
[[gnu::always_inline]] inline void byQuarterOfLanes (const V& shifted, const V& sine, const V& cosine, V& out) noexcept
{
    const Bits k = (Bits) shifted;
    const Bits odd = -(k & 1);
    const Bits sign = (k & 2) << 62;
    out = (V) (((odd & (Bits) cosine) | (~odd & (Bits) sine)) ^ sign);
}

[[gnu::always_inline]] inline void upperBitsInto (const __m128d& x, __m128d& out) noexcept
{
    upperBitsOfLanes<PairBits> (x, out);
}

[[gnu::always_inline]] inline void
byQuarterInto (const __m128d& shifted, const __m128d& sine, const __m128d& cosine, __m128d& out) noexcept
{
    byQuarterOfLanes<PairBits> (shifted, sine, cosine, out);
}

[[gnu::always_inline]] inline void upperBitsInto (const __m256d& x, __m256d& out) noexcept
{
    upperBitsOfLanes<QuadBits> (x, out);
}

[[gnu::always_inline]] inline void
byQuarterInto (const __m256d& shifted, const __m256d& sine, const __m256d& cosine, __m256d& out) noexcept
{
    byQuarterOfLanes<QuadBits> (shifted, sine, cosine, out);
}
#endif

/** c[0] + s c[1] + s^2 c[2] + ..., by Horner's rule from the highest power. */
template <class V, std::size_t n>
[[gnu::always_inline]] inline void polynomialInto (const V& s, const std::array<double, n>& c, V& out) noexcept
{
    V sum = s * c[n - 1] + c[n - 2];
    for (std::size_t i = n - 2; i-- > 0;)
        sum = sum * s + c[i];
    out = sum;
}
} // namespace carrierSine

/** sin (2 pi phase) of a carrier phase in cycles, to within one unit in the
    last place of the exactly rounded sine for every phase in 0 .. 1 (the
    range a carrier's fractional phase keeps), and for any phase whose
    magnitude is below 2^49 (the reduction stays exact there).

    The phase is reduced exactly: four times the phase is split into its
    nearest whole quarter turn k and a remainder r in -0.5 .. 0.5 (both
    steps exact in doubles), and sin (2 pi phase) is one of
    +-sin (pi/2 r) and +-cos (pi/2 r) by k. Each of the two is a fitted
    polynomial in r^2 with its leading terms carried exactly: the product
    of pi/2 and r as a 27-bit head times r's 26 upper bits, and 1 - r^2 as
    the difference with its rounding error recovered, so the only sizeable
    rounding is the last addition's.

    One form for a double and for lanes of doubles: every lane takes the
    same double operations in the same order, so a carrier's sine has the
    same bits whichever form computes it. No fused multiply-add (the forms
    must agree). A NaN or infinite phase gives NaN. The sine goes
    into `sine`; each lane of a lane type holds its own phase. Real-time
    safe. */
template <class V>
[[gnu::always_inline]] inline void carrierSineInto (const V& phase, V& sine) noexcept
{
    using namespace carrierSine;
    const V quarters = phase * 4.0;
    const V shifted = quarters + roundingShift;
    const V r = quarters - (shifted - roundingShift);
    V head;
    upperBitsInto (r, head);
    const V rest = r - head;
    const V s = r * r;

    V sineTerm;
    polynomialInto (s, sineTerms, sineTerm);
    const V sineTail = (quarterTurnHead * rest + quarterTurnRest * r) - (r * s) * sineTerm;
    const V sineOfR = quarterTurnHead * head + sineTail;

    V cosineTerm;
    polynomialInto (s, cosineTerms, cosineTerm);
    const V headSquared = head * head;
    const V cosineHead = 1.0 - headSquared;
    const V cosineHeadError = (1.0 - cosineHead) - headSquared;
    const V cosineTail = ((head + head) * rest + rest * rest) + s * cosineTerm;
    const V cosineOfR = cosineHead + (cosineHeadError - cosineTail);

    byQuarterInto (shifted, sineOfR, cosineOfR, sine);
}

inline double carrierSineOf (double phase) noexcept
{
    double sine;
    carrierSineInto (phase, sine);
    return sine;
}

#if defined(__SSE2__)
[[gnu::always_inline]] inline __m128d carrierSineOf (__m128d phase) noexcept
{
    __m128d sine;
    carrierSineInto (phase, sine);
    return sine;
}
#endif

} // namespace velmor
