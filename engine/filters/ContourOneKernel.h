#pragma once

#include "engine/filters/FilterKernelDrive.h"

namespace velmor
{

/** Kernel 14 of the clean model, Contour One: a drive-shaped one-pole pair
    (low-pass, or high-pass on the high-pass response) on the mean of this and
    the previous input.

    Plain record owned by a filter channel; design and process run between
    samples on the owner's thread and never allocate. */
struct ContourOneKernel
{
    double sampleRate = 48000.0;
    double coefficient = 0.0654381656;
    double state = 0.0;
    double previousInput = 0.0;
    FilterKernelDrive drive;
    float cachedCutoffHz = -1.0f;
    bool highPass = false;

    /** Rate clamped to 8 kHz .. 384 kHz by the channel; clears the states and the caches. */
    void prepare (double clampedRate) noexcept;

    void clearStates() noexcept
    {
        state = 0.0;
        previousInput = 0.0;
    }

    /** High-pass on response 1, else low-pass; cutoff clamped to 1 Hz .. 0.44 fs
        (1000 Hz when not finite). */
    void design (int response, float cutoffHz) noexcept;

    /** Input stage, then the pair. A non-finite state or output clears the
        pair and gives 0. */
    float process (float input, float linearDrive) noexcept;

    bool restsOnSilence() const noexcept { return state == 0.0 && previousInput == 0.0; }
};

} // namespace velmor
