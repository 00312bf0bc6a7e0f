#include "engine/sources/HalfbandOversampler2x.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmor
{

namespace
{

/** All-pass coefficients of the two polyphase branches. */
constexpr double branchA[3]{ 0.04536216434896102, 0.33714968797907396, 0.7080641363635387 };
constexpr double branchB[3]{ 0.1680874812345023, 0.5223778543083539, 0.8974455911727723 };

/** States below this are dropped so that no denormal tail remains. */
constexpr double stateFloor = 1.0e-25;

#if defined(__SSE2__)
/** Both branches side by side: lane 0 runs branch A, lane 1 branch B, each
    with the same double precision operations in the same order as a chain
    on its own (y = c x + s, s = x - c y, a state below the floor in
    magnitude becomes +0, NaN is kept). */
__m128d allpassChainPair (double (&statesA)[3], double (&statesB)[3], __m128d x) noexcept
{
    const __m128d magnitudeMask = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffLL));
    const __m128d floor = _mm_set1_pd (stateFloor);
    __m128d in = x;

    for (int i = 0; i < 3; ++i)
    {
        const __m128d c = _mm_set_pd (branchB[i], branchA[i]);
        const __m128d state = _mm_loadh_pd (_mm_load_sd (&statesA[i]), &statesB[i]);
        const __m128d y = _mm_add_pd (_mm_mul_pd (c, in), state);
        const __m128d s = _mm_sub_pd (in, _mm_mul_pd (c, y));
        const __m128d small = _mm_cmplt_pd (_mm_and_pd (s, magnitudeMask), floor);
        const __m128d kept = _mm_andnot_pd (small, s);
        _mm_storel_pd (&statesA[i], kept);
        _mm_storeh_pd (&statesB[i], kept);
        in = y;
    }

    return in;
}
#endif

double allpassChain (const double (&coefficients)[3], double (&states)[3], double x) noexcept
{
    double in = x;

    for (int i = 0; i < 3; ++i)
    {
        const double y = coefficients[i] * in + states[i];
        double s = in - coefficients[i] * y;
        if (std::abs (s) < stateFloor)
            s = 0.0;
        states[i] = s;
        in = y;
    }

    return in;
}

} // namespace

void HalfbandOversampler2x::upsample (double x, double& first, double& second) noexcept
{
#if defined(__SSE2__)
    const __m128d out = allpassChainPair (upStatesA, upStatesB, _mm_set1_pd (x));
    first = _mm_cvtsd_f64 (out);
    second = _mm_cvtsd_f64 (_mm_unpackhi_pd (out, out));
#else
    upsampleOneBranchAtATime (x, first, second);
#endif
}

double HalfbandOversampler2x::downsample (double a, double b) noexcept
{
#if defined(__SSE2__)
    const __m128d out = allpassChainPair (downStatesA, downStatesB, _mm_set_pd (b, a));
    const double outA = _mm_cvtsd_f64 (out);
    const double outB = _mm_cvtsd_f64 (_mm_unpackhi_pd (out, out));
    const double result = (outA + delayedBranch) * 0.5;
    delayedBranch = outB;
    return result;
#else
    return downsampleOneBranchAtATime (a, b);
#endif
}

void HalfbandOversampler2x::upsampleOneBranchAtATime (double x, double& first, double& second) noexcept
{
    first = allpassChain (branchA, upStatesA, x);
    second = allpassChain (branchB, upStatesB, x);
}

double HalfbandOversampler2x::downsampleOneBranchAtATime (double a, double b) noexcept
{
    const double outA = allpassChain (branchA, downStatesA, a);
    const double outB = allpassChain (branchB, downStatesB, b);
    const double result = (outA + delayedBranch) * 0.5;
    delayedBranch = outB;
    return result;
}

} // namespace velmor
