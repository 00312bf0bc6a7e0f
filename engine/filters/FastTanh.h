#pragma once

#include <algorithm>
#include <array>

#if defined(__SSE2__)
    #include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)
    #include <immintrin.h>
#endif

namespace velmor
{

namespace fastTanhFit
{
// Beyond this the fit's value rounds to +-1 in float.
inline constexpr float saturationInput = 7.90531110763549805f;

inline constexpr float a1 = 4.89352455891786e-03f;
inline constexpr float a3 = 6.37261928875436e-04f;
inline constexpr float a5 = 1.48572235717979e-05f;
inline constexpr float a7 = 5.12229709037114e-08f;
inline constexpr float a9 = -8.60467152213735e-11f;
inline constexpr float a11 = 2.00018790482477e-13f;
inline constexpr float a13 = -2.76076847742355e-16f;
inline constexpr float b0 = 4.89352518554385e-03f;
inline constexpr float b2 = 2.26843463243900e-03f;
inline constexpr float b4 = 1.18534705686654e-04f;
inline constexpr float b6 = 1.19825839466702e-06f;
} // namespace fastTanhFit

/** x clamped to +-saturationInput, as std::clamp does it (a NaN input stays
    NaN); with SSE2 in two branch-free instructions: maxss and minss return
    their second operand for a NaN. */
inline float clampToFit (float x) noexcept
{
#if defined(__SSE2__)
    return _mm_cvtss_f32 (_mm_min_ss (_mm_set_ss (fastTanhFit::saturationInput),
                                      _mm_max_ss (_mm_set_ss (-fastTanhFit::saturationInput), _mm_set_ss (x))));
#else
    return std::clamp (x, -fastTanhFit::saturationInput, fastTanhFit::saturationInput);
#endif
}

/** tanh for the filters' per-sample saturation stages: an odd 13/6 rational
    minimax fit, evaluated in float, clamped where the fit reaches 1 in float.
    Its absolute error against the exact tanh stays below 4e-7 over every float
    input (std::tanh in float is within 1.1e-7), at a fraction of the libm cost.
    It is exactly 0 at 0, odd, never beyond +-1 and monotone to within 3e-7
    (the fit ripples just below the clamp). NaN passes
    through as NaN. Real-time safe: no branches beyond the clamp, no tables. */
inline float fastTanh (float x) noexcept
{
    using namespace fastTanhFit;

    const float v = clampToFit (x);
    const float v2 = v * v;
    const float p = v * (((((((a13 * v2 + a11) * v2 + a9) * v2 + a7) * v2 + a5) * v2 + a3) * v2) + a1);
    const float q = ((b6 * v2 + b4) * v2 + b2) * v2 + b0;
    return p / q;
}

/** fastTanh of two independent inputs at once, bit for bit the same as two
    calls. With SSE2 both numerators and both denominators run as one vector
    Horner scheme: the denominators' lanes start from zero coefficients, which
    leaves their sums exactly as in the scalar form. */
inline std::array<float, 2> fastTanhPair (float a, float b) noexcept
{
#if defined(__SSE2__)
    using namespace fastTanhFit;

    const __m128 ab = _mm_unpacklo_ps (_mm_set_ss (a), _mm_set_ss (b));
    // Lanes: numerator of a, of b, denominator of a, of b. maxps and minps
    // return their second operand for a NaN, so NaN passes as in std::clamp.
    const __m128 v = _mm_min_ps (_mm_set1_ps (saturationInput),
                                 _mm_max_ps (_mm_set1_ps (-saturationInput), _mm_movelh_ps (ab, ab)));
    const __m128 v2 = _mm_mul_ps (v, v);
    __m128 s = _mm_setr_ps (a13, a13, 0.0f, 0.0f);
    s = _mm_add_ps (_mm_mul_ps (s, v2), _mm_setr_ps (a11, a11, 0.0f, 0.0f));
    s = _mm_add_ps (_mm_mul_ps (s, v2), _mm_setr_ps (a9, a9, 0.0f, 0.0f));
    s = _mm_add_ps (_mm_mul_ps (s, v2), _mm_setr_ps (a7, a7, b6, b6));
    s = _mm_add_ps (_mm_mul_ps (s, v2), _mm_setr_ps (a5, a5, b4, b4));
    s = _mm_add_ps (_mm_mul_ps (s, v2), _mm_setr_ps (a3, a3, b2, b2));
    s = _mm_add_ps (_mm_mul_ps (s, v2), _mm_setr_ps (a1, a1, b0, b0));
    // Numerators times v, denominators times 1 (exact), then divided.
    s = _mm_mul_ps (s, _mm_movelh_ps (v, _mm_set1_ps (1.0f)));
    const __m128 r = _mm_div_ps (s, _mm_movehl_ps (s, s));
    return { _mm_cvtss_f32 (r), _mm_cvtss_f32 (_mm_shuffle_ps (r, r, 1)) };
#else
    return { fastTanh (a), fastTanh (b) };
#endif
}

/** fastTanh of four independent inputs at once, bit for bit the same as
    four calls: with SSE2 one vector clamp, Horner scheme and divide, each lane
    doing the scalar form's operations in its order. */
inline void fastTanhQuad (const float* in, float* out) noexcept
{
#if defined(__SSE2__)
    using namespace fastTanhFit;

    // maxps and minps return their second operand for a NaN, as maxss and minss do.
    const __m128 v = _mm_min_ps (_mm_set1_ps (saturationInput),
                                 _mm_max_ps (_mm_set1_ps (-saturationInput), _mm_loadu_ps (in)));
    const __m128 v2 = _mm_mul_ps (v, v);
    __m128 p = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (a13), v2), _mm_set1_ps (a11));
    p = _mm_add_ps (_mm_mul_ps (p, v2), _mm_set1_ps (a9));
    p = _mm_add_ps (_mm_mul_ps (p, v2), _mm_set1_ps (a7));
    p = _mm_add_ps (_mm_mul_ps (p, v2), _mm_set1_ps (a5));
    p = _mm_add_ps (_mm_mul_ps (p, v2), _mm_set1_ps (a3));
    p = _mm_add_ps (_mm_mul_ps (p, v2), _mm_set1_ps (a1));
    p = _mm_mul_ps (v, p);
    __m128 q = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (b6), v2), _mm_set1_ps (b4));
    q = _mm_add_ps (_mm_mul_ps (q, v2), _mm_set1_ps (b2));
    q = _mm_add_ps (_mm_mul_ps (q, v2), _mm_set1_ps (b0));
    _mm_storeu_ps (out, _mm_div_ps (p, q));
#else
    for (int k = 0; k < 4; ++k)
        out[k] = fastTanh (in[k]);
#endif
}

#if defined(__SSE2__)
namespace fastTanhFit
{
/** The fit's constants four to a row, for fastTanhLanes: a register reads
    them straight from memory. */
enum LaneConstant
{
    upperClamp,
    lowerClamp,
    laneA13,
    laneA11,
    laneA9,
    laneA7,
    laneA5,
    laneA3,
    laneA1,
    laneB6,
    laneB4,
    laneB2,
    laneB0,
    laneConstantCount
};

alignas (16) inline constexpr float laneConstants[laneConstantCount][4] = {
    { saturationInput, saturationInput, saturationInput, saturationInput },
    { -saturationInput, -saturationInput, -saturationInput, -saturationInput },
    { a13, a13, a13, a13 },
    { a11, a11, a11, a11 },
    { a9, a9, a9, a9 },
    { a7, a7, a7, a7 },
    { a5, a5, a5, a5 },
    { a3, a3, a3, a3 },
    { a1, a1, a1, a1 },
    { b6, b6, b6, b6 },
    { b4, b4, b4, b4 },
    { b2, b2, b2, b2 },
    { b0, b0, b0, b0 },
};
} // namespace fastTanhFit

/** fastTanhLanes with the fit's constants read from rows, which holds
    laneConstants. A loop short of registers that passes rows the compiler
    cannot see through reads each constant as an operand from memory,
    where it would otherwise build it again from a single float. */
[[gnu::always_inline]] inline __m128 fastTanhLanesFrom (const float (*rows)[4], __m128 x) noexcept
{
    using namespace fastTanhFit;

    const auto c = [rows] (LaneConstant k) noexcept { return _mm_load_ps (rows[k]); };
    // maxps and minps return their second operand for a NaN, as maxss and minss do.
    const __m128 v = _mm_min_ps (c (upperClamp), _mm_max_ps (c (lowerClamp), x));
    const __m128 v2 = _mm_mul_ps (v, v);
    __m128 p = _mm_add_ps (_mm_mul_ps (c (laneA13), v2), c (laneA11));
    p = _mm_add_ps (_mm_mul_ps (p, v2), c (laneA9));
    p = _mm_add_ps (_mm_mul_ps (p, v2), c (laneA7));
    p = _mm_add_ps (_mm_mul_ps (p, v2), c (laneA5));
    p = _mm_add_ps (_mm_mul_ps (p, v2), c (laneA3));
    p = _mm_add_ps (_mm_mul_ps (p, v2), c (laneA1));
    p = _mm_mul_ps (v, p);
    __m128 q = _mm_add_ps (_mm_mul_ps (c (laneB6), v2), c (laneB4));
    q = _mm_add_ps (_mm_mul_ps (q, v2), c (laneB2));
    q = _mm_add_ps (_mm_mul_ps (q, v2), c (laneB0));
    return _mm_div_ps (p, q);
}

/** fastTanh in each lane of x, bit for bit the same as four calls: the
    operations of fastTanhQuad on a register. */
[[gnu::always_inline]] inline __m128 fastTanhLanes (__m128 x) noexcept
{
    return fastTanhLanesFrom (fastTanhFit::laneConstants, x);
}

/** laneConstants behind a pointer the compiler cannot see through (see fastTanhLanesFrom). */
[[gnu::always_inline]] inline const float (*opaqueLaneConstants() noexcept)[4]
{
    const float (*rows)[4] = fastTanhFit::laneConstants;
    #if defined(__GNUC__)
    asm ("" : "+r"(rows));
    #endif
    return rows;
}
#endif

#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)
/** fastTanhLanes over the eight lanes of an AVX register, for code built for
    AVX: each lane does the same operations, and no fused multiply-add. */
[[gnu::target ("avx"), gnu::always_inline]] inline __m256 fastTanhEightLanes (__m256 x) noexcept
{
    using namespace fastTanhFit;

    const float* k = &laneConstants[0][0];
    constexpr int row = 4; // floats per row of laneConstants
    const __m256 v = _mm256_min_ps (_mm256_broadcast_ss (k + row * upperClamp),
                                    _mm256_max_ps (_mm256_broadcast_ss (k + row * lowerClamp), x));
    const __m256 v2 = _mm256_mul_ps (v, v);
    __m256 p = _mm256_add_ps (_mm256_mul_ps (_mm256_broadcast_ss (k + row * laneA13), v2),
                              _mm256_broadcast_ss (k + row * laneA11));
    p = _mm256_add_ps (_mm256_mul_ps (p, v2), _mm256_broadcast_ss (k + row * laneA9));
    p = _mm256_add_ps (_mm256_mul_ps (p, v2), _mm256_broadcast_ss (k + row * laneA7));
    p = _mm256_add_ps (_mm256_mul_ps (p, v2), _mm256_broadcast_ss (k + row * laneA5));
    p = _mm256_add_ps (_mm256_mul_ps (p, v2), _mm256_broadcast_ss (k + row * laneA3));
    p = _mm256_add_ps (_mm256_mul_ps (p, v2), _mm256_broadcast_ss (k + row * laneA1));
    p = _mm256_mul_ps (v, p);
    __m256 q = _mm256_add_ps (_mm256_mul_ps (_mm256_broadcast_ss (k + row * laneB6), v2),
                              _mm256_broadcast_ss (k + row * laneB4));
    q = _mm256_add_ps (_mm256_mul_ps (q, v2), _mm256_broadcast_ss (k + row * laneB2));
    q = _mm256_add_ps (_mm256_mul_ps (q, v2), _mm256_broadcast_ss (k + row * laneB0));
    return _mm256_div_ps (p, q);
}

namespace fastTanhFit
{
/** laneConstants eight to a row, for fastTanhEightLanesFrom. */
alignas (32) inline constexpr float eightLaneConstants[laneConstantCount][8] = {
    { saturationInput, saturationInput, saturationInput, saturationInput,
      saturationInput, saturationInput, saturationInput, saturationInput },
    { -saturationInput, -saturationInput, -saturationInput, -saturationInput,
      -saturationInput, -saturationInput, -saturationInput, -saturationInput },
    { a13, a13, a13, a13, a13, a13, a13, a13 },
    { a11, a11, a11, a11, a11, a11, a11, a11 },
    { a9, a9, a9, a9, a9, a9, a9, a9 },
    { a7, a7, a7, a7, a7, a7, a7, a7 },
    { a5, a5, a5, a5, a5, a5, a5, a5 },
    { a3, a3, a3, a3, a3, a3, a3, a3 },
    { a1, a1, a1, a1, a1, a1, a1, a1 },
    { b6, b6, b6, b6, b6, b6, b6, b6 },
    { b4, b4, b4, b4, b4, b4, b4, b4 },
    { b2, b2, b2, b2, b2, b2, b2, b2 },
    { b0, b0, b0, b0, b0, b0, b0, b0 },
};
} // namespace fastTanhFit

/** fastTanhEightLanes with the fit's constants read from rows, which holds
    eightLaneConstants: as for fastTanhLanesFrom, rows the compiler cannot
    see through (opaqueEightLaneConstants) make each constant an operand
    straight from memory, where fastTanhEightLanes broadcasts it first. */
[[gnu::target ("avx"), gnu::always_inline]] inline __m256 fastTanhEightLanesFrom (const float (*rows)[8],
                                                                                __m256 x) noexcept
{
    using namespace fastTanhFit;

    // maxps and minps return their second operand for a NaN, as maxss and minss do.
    const __m256 v = _mm256_min_ps (_mm256_load_ps (rows[upperClamp]),
                                    _mm256_max_ps (_mm256_load_ps (rows[lowerClamp]), x));
    const __m256 v2 = _mm256_mul_ps (v, v);
    __m256 p = _mm256_add_ps (_mm256_mul_ps (_mm256_load_ps (rows[laneA13]), v2), _mm256_load_ps (rows[laneA11]));
    p = _mm256_add_ps (_mm256_mul_ps (p, v2), _mm256_load_ps (rows[laneA9]));
    p = _mm256_add_ps (_mm256_mul_ps (p, v2), _mm256_load_ps (rows[laneA7]));
    p = _mm256_add_ps (_mm256_mul_ps (p, v2), _mm256_load_ps (rows[laneA5]));
    p = _mm256_add_ps (_mm256_mul_ps (p, v2), _mm256_load_ps (rows[laneA3]));
    p = _mm256_add_ps (_mm256_mul_ps (p, v2), _mm256_load_ps (rows[laneA1]));
    p = _mm256_mul_ps (v, p);
    __m256 q = _mm256_add_ps (_mm256_mul_ps (_mm256_load_ps (rows[laneB6]), v2), _mm256_load_ps (rows[laneB4]));
    q = _mm256_add_ps (_mm256_mul_ps (q, v2), _mm256_load_ps (rows[laneB2]));
    q = _mm256_add_ps (_mm256_mul_ps (q, v2), _mm256_load_ps (rows[laneB0]));
    return _mm256_div_ps (p, q);
}

/** eightLaneConstants behind a pointer the compiler cannot see through. */
[[gnu::always_inline]] inline const float (*opaqueEightLaneConstants() noexcept)[8]
{
    const float (*rows)[8] = fastTanhFit::eightLaneConstants;
    asm ("" : "+r"(rows));
    return rows;
}
#endif

} // namespace velmor
