#pragma once

#include "engine/sources/CycleSine.h"
#include "engine/sources/ModelLanes.h"
#include "engine/sources/SourceReaders.h"
#include "engine/sources/TableRead.h"
#include "engine/sources/WavetableBank.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// The wave primitives that the modelled oscillator engines are built from:
// the polynomial step residual, gated harmonics of the engine phase, saw,
// pulse and triangle, the classic base waves, the shaped wave of the later
// engines and the antiderivative saturator. Plain inline functions on
// doubles (phases in cycles); sines are the polynomial of CycleSine.h.
// Real-time safe, no state but the saturator's memory.

namespace velmor::modelwave
{

/** Harmonics whose frequency would pass 0.45 of the rate are left out. */
inline constexpr double harmonicLimit = 0.45;
/** Every increment that reaches a primitive lies in [1e-10, 0.49]. */
inline constexpr double minimumStep = 1.0e-10;
inline constexpr double maximumStep = 0.49;
/** 8 / pi^2: the Fourier weight of a triangle's odd harmonics. */
inline constexpr double triangleWeight = 0.81056947;

/** std::clamp (x, lo, hi) for one sample or four: the same comparisons, so the same values. */
template <typename L>
[[gnu::always_inline]] inline L clampOf (L x, double lo, double hi) noexcept
{
    if constexpr (isLanes<L>)
        return select<L> (x < lo, splat<L> (lo), select<L> (hi < x, splat<L> (hi), x));
    else
        return std::clamp (x, lo, hi);
}

/** A: the fade of the classic engines' added harmonics at step h, full up
    to h = 0.15 / 7 and gone from h = 0.45 / 7, where a seventh harmonic
    reaches the harmonic limit. */
template <typename L>
[[gnu::always_inline]] inline L harmonicFade (L h) noexcept
{
    constexpr double fadeHarmonic = 7.0;
    constexpr double fadeSpan = 0.3;
    return clampOf<L> ((harmonicLimit - fadeHarmonic * h) / fadeSpan, 0.0, 1.0);
}

/** x less its floor. */
template <typename L>
[[gnu::always_inline]] inline L frac (L x) noexcept
{
    return x - floorOf (x);
}

/** The two-sample polynomial residual of a unit step at t = 0 for a phase t
    in cycles stepping dt per sample: what a naive step minus it leaves is
    band-limited to a good approximation. 0 away from the step. dt is one
    step for every lane (D double) or one a lane (D L). */
template <typename L, typename D = double>
[[gnu::always_inline]] inline L residual (L t, D dt) noexcept
{
    const auto head = [dt] (L x)
    {
        const L u = x / dt;
        return 2.0 * u - u * u - 1.0;
    };
    const auto tail = [dt] (L x)
    {
        const L u = (x - 1.0) / dt;
        return u * u + 2.0 * u + 1.0;
    };

    if constexpr (isLanes<L>)
    {
        // Most samples lie away from both edges: then every lane is 0.
        const LaneMask atHead = t < dt;
        const LaneMask atTail = t > 1.0 - dt;
        if (!anyLane<L> (atHead | atTail))
            return splat<L> (0.0);
        return select<L> (atHead, head (t), select<L> (atTail, tail (t), splat<L> (0.0)));
    }
    else
    {
        if (t < dt)
            return head (t);
        if (t > 1.0 - dt)
            return tail (t);
        return 0.0;
    }
}

/** A rising saw from -1 to 1 with its reset smoothed. */
template <typename L, typename D = double>
[[gnu::always_inline]] inline L saw (L q, D dt) noexcept
{
    return 2.0 * q - 1.0 - residual (q, dt);
}

/** A pulse of width w (high while q < w) with both edges smoothed and its
    mean removed; the step and the width are one for every lane (double) or
    one a lane (L). */
template <typename L, typename D = double, typename W = double>
[[gnu::always_inline]] inline L pulse (L q, D dt, W w) noexcept
{
    return select<L> (q < w, splat<L> (1.0), splat<L> (-1.0)) + residual (q, dt) - residual (frac (q - w), dt) -
           (2.0 * w - 1.0);
}

/** The engine phase p and band-limit reference h of one sample (or four),
    for the harmonics the engines add on top of their waves. */
template <typename L>
struct HarmonicSource
{
    L phase;     ///< p
    double step; ///< h

    /** H(n, y) = sin(2 pi (n p + y)), or 0 once n h reaches the harmonic limit. */
    [[gnu::always_inline]] L harmonic (int n, double offset) const noexcept
    {
        const double k = static_cast<double> (n);
        return k * step < harmonicLimit ? sinCycle (k * phase + offset) : splat<L> (0.0);
    }
};

/** The triangle as its odd harmonics 1, 3, 5 and 7 below the harmonic limit
    at step h: computed once per sample by the engine that reads it. */
template <typename L>
[[gnu::always_inline]] inline L triangle (L q, double h) noexcept
{
    constexpr double cosineOffset = 0.25; // sin(2 pi (x + 1/4)) is the cosine
    L sum = sinCycle (q + cosineOffset);
    if (3.0 * h < harmonicLimit)
        sum += sinCycle (3.0 * q + cosineOffset) * (1.0 / 9.0);
    if (5.0 * h < harmonicLimit)
        sum += sinCycle (5.0 * q + cosineOffset) * (1.0 / 25.0);
    if (7.0 * h < harmonicLimit)
        sum += sinCycle (7.0 * q + cosineOffset) * (1.0 / 49.0);
    return triangleWeight * sum;
}

/** The classic base wave of the engine phase (engines 1, 2, 3 and 6) for a
    Wave choice 0 saw, 1 pulse, 2 triangle, 3 sine: the wave plus a harmonic
    that grows with the smoothed Shape s and fades with A. tri is the
    sample's triangle at p where the engine has it already, else the
    triangle wave reads it here. */
template <typename L>
[[gnu::always_inline]] inline L
classicBaseWave (int wave, const HarmonicSource<L>& H, double s, double fade, const L* tri = nullptr) noexcept
{
    switch (wave & 3)
    {
        case 0:
            return (saw (H.phase, H.step) + 0.28 * s * fade * H.harmonic (2, 0.17)) / (1.0 + 0.12 * s);
        case 1:
            return pulse (H.phase, H.step, 0.5 - 0.4 * s);
        case 2:
            return (tri != nullptr ? *tri : triangle (H.phase, H.step)) + 0.23 * s * fade * H.harmonic (2, 0.25);
        default:
            return (sinCycle (H.phase) + 0.38 * s * fade * H.harmonic (3, 0.0)) / (1.0 + 0.07 * s);
    }
}

/** The band level whose rows keep every harmonic below 0.48 of the rate at
    step dt: the largest i in 0..10 with 2^i <= max(1, floor(0.48 / dt)). */
inline int32_t shapedWaveBandLevel (double dt) noexcept
{
    constexpr double keptBandFraction = 0.48;
    constexpr int32_t topLevel = WavetableFrame::levelCount - 1;
    const double n = std::floor (keptBandFraction / dt);
    int32_t level = 0;
    while (level < topLevel && static_cast<double> (int64_t{ 1 } << (level + 1)) <= n)
        ++level;
    return level;
}

/** W(q, dt, s, type): the shaped wave of the later engines at phase q with
    step dt, Shape s and a type 1 pulse, 2 triangle (the core bank's triangle
    rows, passed as core), 3 sine, any other saw. The Shape bends each wave
    without turning it into another. For one wave (double) or up to four
    side by side (Lanes: a phase, step and Shape each, one type), each lane
    with the one-wave form's values. */
template <typename L>
[[gnu::always_inline]] inline L shapedWave (L q, L dt, L s, int type, const WavetableBank& core) noexcept
{
    constexpr int coreTriangle = 1;
    dt = clampOf<L> (dt, minimumStep, maximumStep);
    const L fade = harmonicFade<L> (dt);
    const L second = select<L> (2.0 * dt >= harmonicLimit, splat<L> (0.0), splat<L> (1.0));

    switch (type)
    {
        case 1:
            return pulse (q, dt, 0.5 - 0.42 * s);
        case 2:
        {
            const auto tableAt = [&core] (double phase, double step)
            { return static_cast<double> (readTableRow (core.row (coreTriangle, shapedWaveBandLevel (step)), phase)); };
            L table;
            if constexpr (isLanes<L>)
                for (int i = 0; i < laneCount; ++i)
                    table[i] = tableAt (q[i], dt[i]);
            else
                table = tableAt (q, dt);
            return (table + 0.36 * s * fade * second * sinCycle (2.0 * q + 0.19)) / (1.0 + 0.08 * s);
        }
        case 3:
        {
            const L third = select<L> (3.0 * dt < harmonicLimit, sinCycle (3.0 * q), splat<L> (0.0));
            return (sinCycle (q) + 0.55 * s * fade * third) / (1.0 + 0.1 * s);
        }
        default:
            return (saw (q, dt) + 0.5 * s * fade * second * sinCycle (2.0 * q + 0.13)) / (1.0 + 0.16 * s);
    }
}

/** The saturator's memory of the previous sample: drive value u, its root
    sqrt(u^2 + 1), and whether they were set since the last reset; beside
    them the two constants of the last amount and bias (they change only
    with the controls). */
struct SaturatorMemory
{
    double drive = 0.0;
    double root = 0.0;
    bool primed = false;

    double cachedAmount = -1.0; ///< no amount the saturator acts at (a > 0)
    double cachedBias = 0.0;
    double gain = 0.0;       ///< e = 4.65 a + 0.35
    double biasOffset = 0.0; ///< b / sqrt(b^2 + 1)
    double makeUp = 0.0;     ///< sqrt(e^2 + 1) / e
};

/** The saturator's constants for amount a and bias b: renewed where either
    moved since the last sample. */
[[gnu::always_inline]] inline void keepSaturatorConstants (SaturatorMemory& memory, double a, double b) noexcept
{
    if (a != memory.cachedAmount || b != memory.cachedBias)
    {
        memory.cachedAmount = a;
        memory.cachedBias = b;
        memory.gain = 4.65 * a + 0.35;
        memory.biasOffset = b / std::sqrt (b * b + 1.0);
        memory.makeUp = std::sqrt (memory.gain * memory.gain + 1.0) / memory.gain;
    }
}

/** Sat(x, a, b): x blended by amount a with a bounded soft clip of
    e x + b (e = 4.65 a + 0.35, b the bias), the clip u / sqrt(u^2 + 1) taken
    in its first-order antiderivative form across the last two samples, which
    keeps the aliasing of the drive low. The clip of the bias alone is taken
    out (silence stays silent) and sqrt(e^2 + 1) / e brings a full-scale
    unbiased input back to full scale. a <= 0 passes x and forgets the memory. */
inline double saturate (SaturatorMemory& memory, double x, double a, double b) noexcept
{
    if (!(a > 0.0))
    {
        memory.primed = false;
        return x;
    }

    keepSaturatorConstants (memory, a, b);

    const double e = memory.gain;
    const double u = e * x + b;
    const double root = std::sqrt (u * u + 1.0);
    if (!memory.primed)
    {
        memory.drive = u;
        memory.root = root;
        memory.primed = true;
    }

    // (R - R') / (u - u') of the antiderivative R = sqrt(u^2 + 1), in a form
    // that stays exact when u and u' meet.
    const double y = (u + memory.drive) / (root + memory.root);
    memory.drive = u;
    memory.root = root;
    return ((y - memory.biasOffset) * memory.makeUp - x) * a + x;
}

} // namespace velmor::modelwave
