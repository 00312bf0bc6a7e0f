#pragma once

#include <cstdint>

namespace velmor
{

/** A linear ramp from the current value to a target over a fixed time, for
    click-free changes of gains and mixes. Used by the processor's output
    stages, the voices, the finish stage and the effect slots.

    Plain record owned by value; every member is real-time safe (no
    allocation, no locks). One thread owns an instance. */
struct LinearRamp
{
    double sampleRate = 44100.0;
    float rampSeconds = 0.015f;
    float current = 0.0f;
    float target = 0.0f;
    float step = 0.0f;
    int32_t stepsLeft = 0;

    /** Stores the rate (at least 1 Hz, NaN gives 1) and the ramp time (at
        least 0 s, NaN gives 0). A running ramp keeps its remaining step count;
        only its step is recomputed. */
    void prepare (double newSampleRate, double newRampSeconds) noexcept;

    /** Jumps to the value with no steps left. */
    void setCurrentAndTargetValue (float value) noexcept;

    /** Starts a linear ramp towards the value over the ramp time. A value within
        1e-6 of the current target leaves a running ramp undisturbed. */
    void setTargetValue (float value) noexcept;

    /** Advances one sample and returns the new value; the last step lands on
        the target exactly. */
    float getNextValue() noexcept
    {
        if (stepsLeft <= 0)
            return current;

        current += step;

        if (--stepsLeft == 0)
            current = target;

        return current;
    }

    bool isSmoothing() const noexcept { return stepsLeft > 0; }
};

} // namespace velmor
