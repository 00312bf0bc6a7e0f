#pragma once

#include "engine/sources/FloatFlush.h"

#include <cstdint>

namespace velmor
{

/** The anti-alias low-pass of a path that runs a nonlinearity at a multiple
    of the sample rate and keeps every factor-th sample: a fourth-order
    Butterworth low-pass of two biquad sections (transposed direct form II),
    designed at the oversampled rate with its corner at 0.45 of the base rate.

    One record per channel of its owner (Fuzz / Drive holds two). The caller
    runs process once per sub-sample, `factor` times per base-rate sample,
    and keeps the last output. Zero, subnormal and non-finite values become
    +0 at every step, so one bad sample cannot stick in the state; at
    factor 1 the filter is a bit-exact pass.

    Plain record; prepare while the owner is not processing, process on the
    audio thread (no allocation, no locks). */
struct OversamplingFilter
{
    struct Section
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float s1 = 0.0f, s2 = 0.0f;
    };

    int32_t factor = 1;
    Section first, second;

    /** The factor for a quality setting: 4 from quality 4 on, 2 for 2 and 3, else 1. */
    static int32_t factorForQuality (int quality) noexcept;

    /** Chooses the factor, designs both sections for the oversampled rate
        (coefficients in double precision, stored as single) and clears the
        state. At factor 1 only the state is cleared. */
    void prepare (double sampleRate, int quality) noexcept;

    /** Clears both sections' states. */
    void clear() noexcept;

    /** One sub-sample through both sections; the input itself at factor 1.
        Inline: the oversampled paths run it four times per channel and sample. */
    float process (float x) noexcept
    {
        if (factor == 1)
            return x;
        return runSection (second, runSection (first, flushFloat (x)));
    }

private:
    static float runSection (Section& s, float x) noexcept
    {
        const float y = flushFloat (s.b0 * x + s.s1);
        s.s1 = flushFloat (s.b1 * x - s.a1 * y + s.s2);
        s.s2 = flushFloat (s.b2 * x - s.a2 * y);
        return y;
    }
};

} // namespace velmor
