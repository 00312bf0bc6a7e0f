#pragma once

#include "engine/sources/FloatFlush.h"

#include <cstdint>

namespace velmor
{

/** A topology-preserving state-variable filter (trapezoidal integration),
    shared by the filter channel and its kernels, the sample resonators, the
    source tone control, the voice and several effects.

    The owner writes `mode` directly before processing: 0 low-pass,
    1 high-pass, 2 band-pass, 3 bypass, 4 notch, 5 peak. Plain record owned
    by value; all members are real-time safe. One thread owns an instance. */
struct StateVariableFilter
{
    static constexpr int32_t lowPass = 0;
    static constexpr int32_t highPass = 1;
    static constexpr int32_t bandPass = 2;
    static constexpr int32_t bypass = 3;
    static constexpr int32_t notch = 4;
    static constexpr int32_t peak = 5;

    float cutoff = 0.0f;
    float q = 0.0f;
    bool parametersValid = false;
    double sampleRate = 44100.0;
    int32_t mode = lowPass;
    float a1 = 1.0f;
    float a2 = 0.0f;
    float a3 = 0.0f;
    float k = 2.0f;
    float ic1eq = 0.0f;
    float ic2eq = 0.0f;

    /** Stores the rate (at least 1 Hz), clears both states and marks the
        coefficients stale. */
    void setSampleRate (double newSampleRate) noexcept;

    /** Clears both states; coefficients stay. */
    void reset() noexcept;

    /** Clamps the cutoff to 1 Hz .. 0.45 x rate and Q to 0.05 .. 50, and
        recomputes the coefficients only when the clamped pair changed. */
    void setParameters (float cutoffHz, float quality) noexcept;

    /** The filter channel's form: resonance 0..1 maps to Q 0.5..20 and the
        cutoff is first clamped to 10 Hz .. 0.45 x rate. */
    void setNormalisedParameters (float cutoffHz, float resonance) noexcept;

    /** One sample in the current mode. Non-finite and subnormal inputs count
        as 0; states and output are flushed. Bypass leaves the states alone.
        Inline: the filter channel's per-sample path runs it in its own loop. */
    float processSample (float input) noexcept;
};

inline float StateVariableFilter::processSample (float input) noexcept
{
    const float x = flushFloat (input);

    if (mode == bypass)
        return x;

    const float diff = x - ic2eq;
    const float band = a1 * ic1eq + a2 * diff;
    const float low = ic2eq + a2 * ic1eq + a3 * diff;
    ic1eq = flushFloat (2.0f * band - ic1eq);
    ic2eq = flushFloat (2.0f * low - ic2eq);

    if (mode == lowPass) // the common mode, ahead of the others
        return flushFloat (low);
    switch (mode)
    {
        case highPass:
            return flushFloat (x - k * band - low);
        case bandPass:
            return flushFloat (band);
        case notch:
            return flushFloat (x - k * band);
        case peak:
            return flushFloat (x + 0.5f * (2.0f - k) * band);
        default:
            return x;
    }
}

} // namespace velmor
