#pragma once

#include <cstdint>

namespace velmor
{

/** Curve laws shared by the LFOs, the modulation routes and the transfer
    shapes. Pure functions: real-time safe, callable from any thread. */

/** expm1(k x) / expm1(k) for x clamped to 0..1 and k clamped to -20..20, in
    single precision; x itself when |k| < 1e-5. Positive k starts slowly,
    negative k starts quickly. */
float expCurve (float x, float curve) noexcept;

/** A curve from 0 to 1 over t (clamped to 0..1) that bows by k (clamped to
    -1000..1000): t when |k| < 1e-5, (exp((t - 1) k) - exp(-k)) / (1 - exp(-k))
    for k > 0, expm1(t k) / expm1(k) for k < 0. */
float segmentCurve (float t, float curve) noexcept;

/** Length in beats of the tempo-synced division that a normalised position
    (0..1, non-finite counts as 0) selects. Grid 0 picks one of 27 straight,
    triplet and dotted lengths; grids 1..3 halve from 32 beats in 9 steps,
    grid 2 as triplets, grid 3 dotted. Always finite and positive. */
float syncDivisionBeats (float position, int32_t grid) noexcept;

} // namespace velmor
