#pragma once

#include "engine/filters/FilterKernelDrive.h"
#include "engine/sources/StateVariableFilter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace velmor
{

/** Kernel 1 of the clean model, Vector SVF: one or two state-variable
    sections (low-pass, high-pass or band-pass) whose Q and output level follow
    a measured tuning table over resonance, so that the resonance sounds the
    same with one or two sections and the level stays even as it rises.

    Plain record owned by a filter channel (or by an effect stage or a response
    graph of its own); prepare sizes nothing, design and process run between
    samples on the owner's thread and never allocate. */
struct VectorSvfKernel
{
    std::array<StateVariableFilter, 2> sections;
    double sampleRate = 48000.0;
    int32_t response = 3; ///< 3: not designed yet
    bool twoSections = false;
    float cachedCutoffHz = -1.0f;
    float cachedResonance = -1.0f;
    float outputGain = 1.0f;
    FilterKernelDrive drive;
    float sectionQ = 0.5f;

    /** Rate at least 8 kHz; clears the states and the design caches. */
    void prepare (double rate) noexcept;

    void clearStates() noexcept;

    /** Response 0 LP, 1 HP, 2 BP; cutoff clamped to 1 Hz .. 0.44 fs (1000 Hz
        when not finite), resonance to 0..1 (0 when not finite). Recomputes
        only when one of the four inputs changed. */
    void design (int newResponse, bool newTwoSections, float cutoffHz, float resonance) noexcept;

    /** Input stage, section 1, section 2 with two sections, output gain. */
    float process (float input, float linearDrive) noexcept;

    /** True when `other` holds the same design and states, bit for bit, so
        that the same input gives both the same output and the same next states. */
    bool sameAs (const VectorSvfKernel& other) const noexcept;

    /** Takes over the states (and design) of a twin that has just processed
        the sample this record would have processed. */
    void followTwin (const VectorSvfKernel& leader) noexcept { *this = leader; }

    /** True when a silent input gives silence and moves no state. */
    bool restsOnSilence() const noexcept;
};

/** One point of the Vector SVF tuning table: the section Q and the level
    (dB) that make the measured response at that resonance. */
struct VectorSvfTuningPoint
{
    double qRatio;
    double levelDb;
};

/** Tuning rows by response (LP, HP, BP) and section count (one, two), each at
    resonance 0, 0.3, 0.6 and 0.9. */
using VectorSvfTuningRow = std::array<VectorSvfTuningPoint, 4>;
extern const std::array<VectorSvfTuningRow, 6> vectorSvfTuning;

inline float VectorSvfKernel::process (float input, float linearDrive) noexcept
{
    // The sections flush their own states; one that arrives non-finite
    // (written from outside) clears the kernel.
    if (!std::isfinite (sections[0].ic1eq + sections[0].ic2eq + sections[1].ic1eq + sections[1].ic2eq))
    {
        clearStates();
        return 0.0f;
    }
    drive.follow (linearDrive);
    float y = sections[0].processSample (drive.shape (input));
    if (twoSections)
        y = sections[1].processSample (y);
    return y * outputGain;
}

} // namespace velmor
