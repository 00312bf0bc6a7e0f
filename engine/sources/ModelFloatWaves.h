#pragma once

#include "engine/sources/ModelWavePrimitives.h"

#include <cstdint>
#include <type_traits>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
// Declares the AVX builtins the AVX2 form of floorOf names (the header
// enables them for its own functions only).
#include <immintrin.h>
#endif

// The classic engines' wave primitives in single precision, for one sample
// (float) or eight side by side (FloatLanes8): one AVX register holds eight
// samples where four doubles held four before. Every lane does the scalar
// form's operations in the scalar form's order, with float constants and
// without fused multiply-adds, so both forms render the same samples bit for
// bit. The gates of the harmonics (n h below the harmonic limit) and the fade
// stay in double, as the double primitives decide them. Included by the
// engines' own files and the frame only.
//
// Single precision is enough here: the sample leaves the engine as a float,
// and the sine polynomial's error in floats (a few 1e-7) lies far below the
// -118 dB the table it replaced had.

namespace velmor::floatwave
{

using FloatLanes8 = float __attribute__ ((vector_size (32)));
using FloatMask8 = int32_t __attribute__ ((vector_size (32)));
inline constexpr int laneCount = 8;

template <typename L>
inline constexpr bool isLanes = std::is_same_v<L, FloatLanes8>;

template <typename L>
using MaskOf = std::conditional_t<isLanes<L>, FloatMask8, bool>;

template <typename L>
[[gnu::always_inline]] inline L splat (float v) noexcept
{
    if constexpr (isLanes<L>)
        return FloatLanes8{} + v;
    else
        return v;
}

template <typename L>
[[gnu::always_inline]] inline L select (MaskOf<L> mask, L a, L b) noexcept
{
    return mask ? a : b;
}

template <typename L>
[[gnu::always_inline]] inline bool anyLane (MaskOf<L> mask) noexcept
{
    if constexpr (isLanes<L>)
    {
        using Half = int32_t __attribute__ ((vector_size (16)));
        Half low, high;
        __builtin_memcpy (&low, &mask, sizeof low);
        __builtin_memcpy (&high, reinterpret_cast<const char*> (&mask) + sizeof low, sizeof high);
        const Half any = low | high;
#if defined(__SSE2__)
        // A lane of a mask is all ones or all zeros, so its sign bit tells it:
        // the four sign bits of the halves' union in one movmskps, an SSE
        // instruction in either form the caller is built in.
        __m128 anyBits;
        __builtin_memcpy (&anyBits, &any, sizeof anyBits);
        return _mm_movemask_ps (anyBits) != 0;
#else
        return (any[0] | any[1] | any[2] | any[3]) != 0;
#endif
    }
    else
        return mask;
}

/** The instructions a lane render is built in: the baseline target (SSE2)
    or the AVX2 clone. The primitives are always inline, so one body ends up
    in both; where a form needs an instruction the baseline lacks, the
    caller names its own with this. */
enum class Isa
{
    baseline,
    wide
};

/** floor(x) through a truncation to a whole number, for |x| below 2^24
    (every engine phase and its multiples are). In the AVX2 form, eight lanes
    round down in one instruction; the truncation gives +0 where the
    rounding keeps a -0, and adding +0 makes that +0 and leaves every other
    value as it is, so both forms give the same bits. */
template <Isa isa = Isa::baseline, typename L>
[[gnu::always_inline]] inline L floorOf (L x) noexcept
{
    if constexpr (isLanes<L>)
    {
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
        // The builtin, not the intrinsic: an intrinsic carries its target
        // and does not inline into this function, which has none of its own;
        // the builtin is checked in the AVX2 function it ends up in.
        if constexpr (isa == Isa::wide)
        {
            constexpr int roundDown = 0x01;     // toward minus infinity
            constexpr int quietRounding = 0x08; // no inexact flag
            return __builtin_ia32_roundps256 (x, roundDown | quietRounding) + 0.0f;
        }
#endif
        using Ints = int32_t __attribute__ ((vector_size (32)));
        const FloatLanes8 whole = __builtin_convertvector(__builtin_convertvector(x, Ints), FloatLanes8);
        return whole > x ? whole - 1.0f : whole;
    }
    else
    {
        float whole = static_cast<float> (static_cast<int32_t> (x));
        if (whole > x)
            whole -= 1.0f;
        return whole;
    }
}

template <Isa isa = Isa::baseline, typename L>
[[gnu::always_inline]] inline L frac (L x) noexcept
{
    return x - floorOf<isa> (x);
}

/** sin(2 pi x): CycleSine.h's polynomial and reduction in floats. */
template <Isa isa = Isa::baseline, typename L>
[[gnu::always_inline]] inline L sinCycle (L x) noexcept
{
    constexpr auto c1 = static_cast<float> (modelwave::cyclesine::c1);
    constexpr auto c3 = static_cast<float> (modelwave::cyclesine::c3);
    constexpr auto c5 = static_cast<float> (modelwave::cyclesine::c5);
    constexpr auto c7 = static_cast<float> (modelwave::cyclesine::c7);
    constexpr auto c9 = static_cast<float> (modelwave::cyclesine::c9);
    const L r0 = x - floorOf<isa> (x + 0.5f);
    const L r = select<L> (r0 > 0.25f, 0.5f - r0, select<L> (r0 < -0.25f, -0.5f - r0, r0));
    const L t = r * r;
    return r * (c1 + t * (c3 + t * (c5 + t * (c7 + t * c9))));
}

/** modelwave::residual in floats; dt is the (clamped) step: one for every
    lane (D float) or, while the step differs from sample to sample, one a
    lane (D L). */
template <typename L, typename D = float>
[[gnu::always_inline]] inline L residual (L t, D dt) noexcept
{
    const auto head = [dt] (L x)
    {
        const L u = x / dt;
        return 2.0f * u - u * u - 1.0f;
    };
    const auto tail = [dt] (L x)
    {
        const L u = (x - 1.0f) / dt;
        return u * u + 2.0f * u + 1.0f;
    };

    const D top = 1.0f - dt;
    if constexpr (isLanes<L>)
    {
        const FloatMask8 atHead = t < dt;
        const FloatMask8 atTail = t > top;
        if (!anyLane<L> (atHead | atTail))
            return splat<L> (0.0f);
        return select<L> (atHead, head (t), select<L> (atTail, tail (t), splat<L> (0.0f)));
    }
    else
    {
        if (t < dt)
            return head (t);
        if (t > top)
            return tail (t);
        return 0.0f;
    }
}

template <typename L, typename D = float>
[[gnu::always_inline]] inline L saw (L q, D dt) noexcept
{
    return 2.0f * q - 1.0f - residual (q, dt);
}

/** The pulse of width w: one width for every lane (W float), or one a lane (W L). */
template <Isa isa = Isa::baseline, typename L, typename W, typename D = float>
[[gnu::always_inline]] inline L pulse (L q, D dt, W w) noexcept
{
    return select<L> (q < w, splat<L> (1.0f), splat<L> (-1.0f)) + residual (q, dt) - residual (frac<isa> (q - w), dt) -
           (2.0f * w - 1.0f);
}

/** The engine phase p with the band-limit reference h: h decides the gates
    in double as modelwave::HarmonicSource does, the sines are floats. With
    D L (eight samples whose references differ but fall on the same side of
    every gate), h decides the gates for every lane and laneSteps holds each
    lane's reference as the residuals read it. isa is that of the caller. */
template <typename L, typename D = float, Isa isa = Isa::baseline>
struct HarmonicSource
{
    L phase;       ///< p
    double step;   ///< h
    D laneSteps{}; ///< with D L: each lane's own h as a float

    [[gnu::always_inline]] D stepF() const noexcept
    {
        if constexpr (std::is_same_v<D, float>)
            return static_cast<float> (step);
        else
            return laneSteps;
    }

    [[gnu::always_inline]] L harmonic (int n, double offset) const noexcept
    {
        const double k = static_cast<double> (n);
        return k * step < modelwave::harmonicLimit
                   ? sinCycle<isa> (static_cast<float> (n) * phase + static_cast<float> (offset))
                   : splat<L> (0.0f);
    }
};

template <Isa isa = Isa::baseline, typename L>
[[gnu::always_inline]] inline L triangle (L q, double h) noexcept
{
    using modelwave::harmonicLimit;
    constexpr float cosineOffset = 0.25f;
    L sum = sinCycle<isa> (q + cosineOffset);
    if (3.0 * h < harmonicLimit)
        sum += sinCycle<isa> (3.0f * q + cosineOffset) * (1.0f / 9.0f);
    if (5.0 * h < harmonicLimit)
        sum += sinCycle<isa> (5.0f * q + cosineOffset) * (1.0f / 25.0f);
    if (7.0 * h < harmonicLimit)
        sum += sinCycle<isa> (7.0f * q + cosineOffset) * (1.0f / 49.0f);
    return static_cast<float> (modelwave::triangleWeight) * sum;
}

/** modelwave::classicBaseWave in floats: s the smoothed Shape (one for
    every lane, S float, or one a lane, S L, while the Shape still moves),
    fade A (F float, or L with the references of H one a lane). Each lane
    does the same operations either way. */
template <typename L, typename S, typename D = float, typename F = float, Isa isa = Isa::baseline>
[[gnu::always_inline]] inline L
classicBaseWave (int wave, const HarmonicSource<L, D, isa>& H, S s, F fade, const L* tri = nullptr) noexcept
{
    switch (wave & 3)
    {
        case 0:
            return (saw (H.phase, H.stepF()) + 0.28f * s * fade * H.harmonic (2, 0.17)) / (1.0f + 0.12f * s);
        case 1:
            return pulse<isa> (H.phase, H.stepF(), 0.5f - 0.4f * s);
        case 2:
            return (tri != nullptr ? *tri : triangle<isa> (H.phase, H.step)) + 0.23f * s * fade * H.harmonic (2, 0.25);
        default:
            return (sinCycle<isa> (H.phase) + 0.38f * s * fade * H.harmonic (3, 0.0)) / (1.0f + 0.07f * s);
    }
}

/** A phase in double to the render's floats: one value or eight. */
template <typename L>
[[gnu::always_inline]] inline L narrowPhases (const double* p) noexcept
{
    if constexpr (isLanes<L>)
    {
        using Doubles8 = double __attribute__ ((vector_size (64)));
        Doubles8 wide;
        __builtin_memcpy (&wide, p, sizeof wide);
        return __builtin_convertvector(wide, FloatLanes8);
    }
    else
        return static_cast<float> (*p);
}

} // namespace velmor::floatwave
