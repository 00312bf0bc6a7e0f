#pragma once

#include "engine/sources/CycleSine.h"
#include "engine/sources/FactoryCoreTables.h"
#include "engine/sources/ModelEngineSteps.h"
#include "engine/sources/ModelWavePrimitives.h"

#include <algorithm>
#include <cmath>

// What the architecture engines (7..12) share: the shaped wave W on the
// factory core bank's triangle, the fades that retreat their added
// harmonics toward Nyquist, and the clock ratios of their second
// oscillators. Included by the engines' own files only.

namespace velmor::architecture
{

using modelwave::frac;
using modelwave::harmonicLimit;
using modelwave::Lanes;
using modelwave::maximumStep;
using modelwave::minimumStep;

/** Wave types of W: the pulse is type 1. */
inline constexpr int pulseType = 1;

inline double sin1 (double x) noexcept
{
    return modelwave::sinCycle (x);
}

/** sin1 of four phases side by side, each lane with sin1's value. */
[[gnu::always_inline]] inline Lanes sin1 (Lanes x) noexcept
{
    return modelwave::sinCycle (x);
}

inline double clampStep (double dt) noexcept
{
    return std::clamp (dt, minimumStep, maximumStep);
}

inline double unitClamp (double x) noexcept
{
    return std::clamp (x, 0.0, 1.0);
}

/** The factory core bank whose triangle rows W's type 2 reads (built once, constant). */
inline const WavetableBank& coreBank() noexcept
{
    static const WavetableBank& core = *getFactoryCoreTables();
    return core;
}

/** W(q, dt, s, type) of the architecture engines. */
inline double shaped (double q, double dt, double s, int type) noexcept
{
    return modelwave::shapedWave (q, dt, s, type, coreBank());
}

/** W of up to four oscillators of one type side by side: lane i at phase
    q[i], step dt[i] and Shape s[i], each with shaped's value. The lane
    helpers are always inline: a four-lane value never crosses a call, whose
    convention would differ between the AVX2 loop and the baseline one. */
[[gnu::always_inline]] inline Lanes shaped (Lanes q, Lanes dt, Lanes s, int type) noexcept
{
    return modelwave::shapedWave (q, dt, s, type, coreBank());
}

/** std::min (x, hi) in every lane: the same comparison, so the same values. */
[[gnu::always_inline]] inline Lanes minOf (Lanes x, double hi) noexcept
{
    return modelwave::select<Lanes> (hi < x, modelwave::splat<Lanes> (hi), x);
}

/** clamp((0.45 - n h) / 0.35, 0, 1): 1 for low pitches, 0 once the n-th
    harmonic reaches the limit; for one sample (double) or four (Lanes). */
template <typename L>
[[gnu::always_inline]] inline L harmonicReach (double n, L h) noexcept
{
    constexpr double reachSpan = 0.35;
    return modelwave::clampOf<L> ((harmonicLimit - n * h) / reachSpan, 0.0, 1.0);
}

/** True where a second harmonic would pass the limit. */
inline bool secondHarmonicAbove (double h) noexcept
{
    return 2.0 * h >= harmonicLimit;
}

/** The ratio of a tune control 0..1 over -24..+24 semitones. */
inline double tuneRatio (double control) noexcept
{
    return std::exp2 ((48.0 * control - 24.0) / 12.0);
}

/** clamp((0.49 - x) / 0.06, 0, 1): an upper oscillator fades out as its step nears 0.49. */
inline double upperFade (double x) noexcept
{
    constexpr double fadeSpan = 0.06;
    return unitClamp ((maximumStep - x) / fadeSpan);
}

} // namespace velmor::architecture
