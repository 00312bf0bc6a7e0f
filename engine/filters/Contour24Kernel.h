#pragma once

#include "engine/filters/ContourSection.h"
#include "engine/filters/FilterKernelDrive.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace velmor
{

/** Kernel 11 of the clean model, Contour 24: two state-variable sections in
    series, the first resonant, the second at most critically damped, each
    cross-faded from low-pass through notch to high-pass by the balance (0 low-
    pass, 0.5 a notch at the cutoff, 1 high-pass).

    Plain record owned by a filter channel (or an effect stage or a response
    graph of its own); design and process run between samples on the owner's
    thread and never allocate. */
struct Contour24Kernel
{
    std::array<ContourSection, 2> sections;
    float quality = 0.5f;
    float secondQuality = 0.5f;
    double sampleRate = 48000.0;
    FilterKernelDrive drive;
    float cachedCutoffHz = -1.0f;
    float cachedResonance = -1.0f;

    /** Rate at least 8 kHz; clears the states and the design caches. */
    void prepare (double rate) noexcept;

    void clearStates() noexcept
    {
        for (auto& section : sections)
            section.clearStates();
    }

    /** Cutoff clamped to 1 Hz .. 0.44 fs (1000 Hz when not finite),
        resonance to 0..0.995 (0 when not finite); returns the second
        section's Q, min(Q, 1). */
    float design (float cutoffHz, float resonance) noexcept;

    /** Input stage, then both sections at the balance (0..1; 0 when not
        finite). A section whose state turns non-finite is cleared and the
        sample gives 0. */
    float process (float input, float linearDrive, float balance) noexcept;

    /** True when `other` holds the same design and states, bit for bit, so
        that the same input gives both the same output and the same next states. */
    bool sameAs (const Contour24Kernel& other) const noexcept;

    /** Takes over the states (and design) of a twin that has just processed
        the sample this record would have processed. */
    void followTwin (const Contour24Kernel& leader) noexcept { *this = leader; }

    bool restsOnSilence() const noexcept { return sections[0].atRest() && sections[1].atRest(); }
};

inline float Contour24Kernel::process (float input, float linearDrive, float balance) noexcept
{
    drive.follow (linearDrive);
    double x = drive.shape (static_cast<double> (input));
    const double b = std::isfinite (balance) ? std::clamp (static_cast<double> (balance), 0.0, 1.0) : 0.0;
    const double highShare = std::min (2.0 * b, 1.0);
    const double lowShare = std::min (2.0 - 2.0 * b, 1.0);

    for (auto& section : sections)
    {
        const auto out = section.step (x);
        if (!section.settleStates())
        {
            section.clearStates();
            return 0.0f;
        }
        x = out.high * highShare + out.low * lowShare;
    }
    return static_cast<float> (x);
}

} // namespace velmor
