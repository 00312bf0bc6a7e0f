#pragma once

namespace velmor
{

/** The gain of unit `index` of a vector stack of `count` units (clamped to
    1..16) at a blend of 0..1: the centre row for the centre unit (the middle
    one of an odd count, either middle one of an even count), the side row
    for the others, interpolated by a monotone piecewise cubic over the blends
    0, 0.5, 0.75 and 1. With the stack-level switch on, every unit except the
    centre of an odd count is raised by 5 dB. Pure, real-time safe. */
float unisonVoiceGain (int count, int index, float blend, bool stackLevel) noexcept;

/** The chord layout's gain of unit `index` (0..6; unit 3 is the centre) at a
    chord balance of 0..1: the monotone cubic of the nine-point table row. */
float chordLayoutGain (int index, float balance) noexcept;

/** The chord layout's pan position of unit `index` (indices above 6 take unit 6). */
float chordLayoutPosition (int index) noexcept;

} // namespace velmor
