#pragma once

#include <array>
#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmor
{

/** sin (2 pi phase) of a carrier phase in cycles, to within one unit in the
    last place of the exactly rounded sine for every phase in 0 .. 1 (the
    range a carrier's fractional phase keeps), and for any phase whose
    magnitude is below 2^49.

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
    must agree). A NaN or infinite phase gives NaN. Real-time safe. */
template <class V>
V carrierSineOf (V phase) noexcept;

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

/** A double's 26 upper significant bits. */
inline double upperBitsOf (double x) noexcept
{
    return std::bit_cast<double> (std::bit_cast<uint64_t> (x) & upperBitsMask);
}

/** The quarter turn k (in the low bits of `shifted`) picks the cosine when
    odd and turns the sign when its bit 1 is set. */
inline double byQuarterOf (double shifted, double sine, double cosine) noexcept
{
    const uint64_t k = std::bit_cast<uint64_t> (shifted);
    const double v = (k & 1u) != 0 ? cosine : sine;
    return std::bit_cast<double> (std::bit_cast<uint64_t> (v) ^ ((k & 2u) << 62));
}

#if defined(__SSE2__)
[[gnu::always_inline]] inline __m128d upperBitsOf (__m128d x) noexcept
{
    return _mm_and_pd (x, _mm_castsi128_pd (_mm_set1_epi64x (static_cast<long long> (upperBitsMask))));
}

[[gnu::always_inline]] inline __m128d byQuarterOf (__m128d shifted, __m128d sine, __m128d cosine) noexcept
{
    const __m128i k = _mm_castpd_si128 (shifted);
    const __m128d odd = _mm_castsi128_pd (_mm_sub_epi64 (_mm_setzero_si128(), _mm_and_si128 (k, _mm_set1_epi64x (1))));
    const __m128d v = _mm_or_pd (_mm_and_pd (odd, cosine), _mm_andnot_pd (odd, sine));
    const __m128i sign = _mm_slli_epi64 (_mm_and_si128 (k, _mm_set1_epi64x (2)), 62);
    return _mm_xor_pd (v, _mm_castsi128_pd (sign));
}
#endif

/** c[0] + s c[1] + s^2 c[2] + ..., by Horner's rule from the highest power. */
template <class V, std::size_t n>
[[gnu::always_inline]] inline V polynomialOf (V s, const std::array<double, n>& c) noexcept
{
    V sum = s * c[n - 1] + c[n - 2];
    for (std::size_t i = n - 2; i-- > 0;)
        sum = sum * s + c[i];
    return sum;
}
} // namespace carrierSine

template <class V>
[[gnu::always_inline]] inline V carrierSineOf (V phase) noexcept
{
    using namespace carrierSine;
    const V quarters = phase * 4.0;
    const V shifted = quarters + roundingShift;
    const V r = quarters - (shifted - roundingShift);
    const V head = upperBitsOf (r);
    const V rest = r - head;
    const V s = r * r;

    const V sineTail = (quarterTurnHead * rest + quarterTurnRest * r) - (r * s) * polynomialOf (s, sineTerms);
    const V sine = quarterTurnHead * head + sineTail;

    const V headSquared = head * head;
    const V cosineHead = 1.0 - headSquared;
    const V cosineHeadError = (1.0 - cosineHead) - headSquared;
    const V cosineTail = ((head + head) * rest + rest * rest) + s * polynomialOf (s, cosineTerms);
    const V cosine = cosineHead + (cosineHeadError - cosineTail);

    return byQuarterOf (shifted, sine, cosine);
}

} // namespace velmor
