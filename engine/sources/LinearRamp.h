#pragma once

namespace velmor
{

/** A linear ramp from the current value to a target over a fixed time.
    Plain record; real-time safe. */
struct LinearRamp
{
    double sampleRate = 44100.0;
    double rampSeconds = 0.015;
    float current = 0.0f;
    float target = 0.0f;
    float step = 0.0f;
    int stepsLeft = 0;

    /** Sets the rate (at least 1 Hz) and the ramp time (at least 0 s). */
    void prepare (double newSampleRate, double newRampSeconds) noexcept;

    /** Jumps to the value with no steps left. */
    void setCurrentAndTargetValue (float value) noexcept;

    /** Starts a linear ramp towards the value over the ramp time. */
    void setTargetValue (float value) noexcept;

    /** Advances one sample and returns the new value. */
    float getNextValue() noexcept;

    bool isSmoothing() const noexcept { return stepsLeft > 0; }
};

} // namespace velmor
