#pragma once

#include "engine/filters/FilterKernelDrive.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

/** Kernel 14 of the clean model, Contour One: a drive-shaped one-pole pair
    (low-pass, or high-pass on the high-pass response) on the mean of this and
    the previous input.

    Plain record owned by a filter channel; design and process run between
    samples on the owner's thread and never allocate. */
struct ContourOneKernel
{
    /** The state below this magnitude becomes 0 (no denormal tails). */
    static constexpr double stateFloor = 1.0e-30;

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

    /** True when `other` holds the same design and states, bit for bit, so
        that the same input gives both the same output and the same next states. */
    bool sameAs (const ContourOneKernel& other) const noexcept;

    /** Takes over the states (and design) of a twin that has just processed
        the sample this record would have processed. */
    void followTwin (const ContourOneKernel& leader) noexcept { *this = leader; }

    bool restsOnSilence() const noexcept { return state == 0.0 && previousInput == 0.0; }
};

inline float ContourOneKernel::process (float input, float linearDrive) noexcept
{
    drive.follow (linearDrive);
    const double u = drive.shape (static_cast<double> (input));

    const double c = coefficient;
    const double oldState = state;
    const double h1 = (u + previousInput) * 0.5 - oldState;
    const double m = h1 * c + oldState;
    const double newState = (u - m) * c + m;
    previousInput = u;
    state = newState;
    if (!std::isfinite (newState))
    {
        clearStates();
        return 0.0f;
    }

    const double out = highPass ? (h1 + (u - m)) * 0.5 : (oldState + m) * 0.5;
    if (!std::isfinite (out))
    {
        clearStates();
        return 0.0f;
    }
    if (std::abs (state) < stateFloor)
        state = 0.0;
    return static_cast<float> (out);
}

} // namespace velmor
