#pragma once

#include <array>
#include <cstdint>

namespace velmor
{

/** One frame of glide: while frames are left the current pitch (entry 0)
    moves one step towards the target (entry 1) and lands on it exactly at the
    last step. Returns true when the pitch is to be recomputed: whenever the
    new frames-left count is a multiple of the control interval, 0 included.
    No frames left: nothing moves and it returns false. */
bool advanceGlide (std::array<double, 2>& pitch, double step, int32_t& framesLeft, int32_t interval) noexcept;

/** The pitch offset in semitones of a source's octave contour: the base
    (clamped -4..+4) and the contour (non-finite: 0) pick one of nine octaves,
    each 0.125 of contour one octave up or down; a contour of 0 gives 0. */
float octaveContourSemitones (int octaveBase, float contour) noexcept;

/** The noise source's direct sample clock ratio of a pitch position
    (clamped 0..1, non-finite: 0.5): 2^-16 at 0, 1 at 0.5, 16 at 1. */
float noiseSampleClockRatio (float pitchPosition) noexcept;

/** The velocity that modulation routes read: expCurve(velocity, curve) x
    (1 - floor) + floor when the curve or the floor is non-zero, else the raw
    velocity. */
float shapedVelocity (float velocity, float floor, float curve) noexcept;

/** The square-root level law: (clamp (sqrt (clamp (level, 0, 1)) + offset, 0, 1))^2, 0 for non-finite inputs. */
float modulatedLevel (float level, float offset) noexcept;

/** A ratio-tuned frequency: min (|q x reference + offset|, 200000) Hz with q
    the ratio clamped -1..64, replaced by 2^(q - 1) below 1 (0 is 1/2, -1 is
    1/4). A non-finite ratio counts as 1, a non-finite offset as 0. */
double ratioTunedHz (double referenceHz, float ratio, float offsetHz) noexcept;

} // namespace velmor
