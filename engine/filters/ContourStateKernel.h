#pragma once

#include "engine/filters/FilterKernelDrive.h"

#include <array>
#include <cstdint>

namespace velmor
{

/** Kernel 13 of the clean model, Contour State: a resonant Chamberlin
    state-variable filter evaluated twice per sample (the first half on the
    mean of this and the previous input), one section or two. With two the
    second section is the less resonant one. The balance lifts the level from
    1 / (4 R + 1) at 0 to 1 at 1, R the resonance.

    Plain record owned by a filter channel (or an effect stage or a response
    graph of its own); design and process run between samples on the owner's
    thread and never allocate. */
struct ContourStateKernel
{
    struct Section
    {
        double low = 0.0;
        double band = 0.0;
        double previous = 0.0;
    };

    std::array<Section, 2> sections;
    double damping1 = 2.0;
    double damping2 = 2.0;
    double sampleRate = 48000.0;
    double frequency = 0.0; ///< f = 2 sin(pi fc / (2 fs))
    FilterKernelDrive drive;
    double outputGain = 1.0;
    float cachedCutoffHz = -1.0f;
    float cachedResonance = -1.0f;
    float cachedBalance = -1.0f;
    int32_t response = 0; ///< 0 low-pass, 1 high-pass, 2 band-pass
    bool twoSections = false;

    /** Rate clamped to 8 kHz .. 384 kHz (48 kHz when not a number); clears the
        states and the design caches. */
    void prepare (double rate) noexcept;

    void clearStates() noexcept { sections = {}; }

    /** Response and section count are taken on every call (a response
        outside 0..2 becomes 0); cutoff clamped to 1 Hz .. 0.44 fs (1000 Hz
        when not finite), resonance to 0..0.995 (0 when not finite). */
    void design (int newResponse, bool newTwoSections, float cutoffHz, float resonance) noexcept;

    /** Input stage, the sections, the balance's output gain (balance 0..1; 0
        when not finite). A non-finite input or state clears both sections and
        gives 0; a drive not above 1 or not finite leaves the input as it is. */
    float process (float input, float linearDrive, float balance) noexcept;

    bool restsOnSilence() const noexcept
    {
        for (const auto& s : sections)
            if (s.low != 0.0 || s.band != 0.0 || s.previous != 0.0)
                return false;
        return true;
    }
};

} // namespace velmor
