#pragma once

#include "engine/filters/ContourSection.h"
#include "engine/filters/FilterKernelDrive.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

/** Kernel 12 of the clean model, Contour Shelf: a resonant high shelf. The
    balance sets the shelf gain, 0 at balance 0, 1 (the driven input itself)
    at 0.5 and 9 at 1, applied to the high-pass part of one resonant
    state-variable section.

    Plain record owned by a filter channel (or an effect stage or a response
    graph of its own); design and process run between samples on the owner's
    thread and never allocate. */
struct ContourShelfKernel
{
    /** Shelf gain of a balance 0..1: 0 at 0, 1 at 0.5, 9 at 1, cubic on both sides. */
    static double shelfGainFor (double balance) noexcept
    {
        constexpr double boostCurve = 8.0; // 1 + 8 c^3 above the centre of the balance, 9 at its end
        const double c = 2.0 * std::clamp (balance, 0.0, 1.0) - 1.0;
        const double cube = c * c * c;
        return c < 0.0 ? 1.0 + cube : 1.0 + boostCurve * cube;
    }

    double sampleRate = 48000.0;
    ContourSection section; ///< a1, a2, a3, k and the states
    double quality = 0.5;
    FilterKernelDrive drive;
    float cachedCutoffHz = -1.0f;
    float cachedResonance = -1.0f;

    /** Rate at least 8 kHz (48 kHz when not a number); clears the states and
        the design caches. */
    void prepare (double rate) noexcept;

    void clearStates() noexcept { section.clearStates(); }

    /** Cutoff clamped to 1 Hz .. 0.44 fs (1000 Hz when not finite),
        resonance to 0..0.995 (0 when not finite). */
    void design (float cutoffHz, float resonance) noexcept;

    /** Input stage, the section, then the shelf gain of the balance. A non-
        finite input or state clears the section and gives 0; a non-finite
        drive counts as 1, a non-finite balance passes the driven input. */
    float process (float input, float linearDrive, float balance) noexcept;

    /** True when `other` holds the same design and states, bit for bit, so
        that the same input gives both the same output and the same next states. */
    bool sameAs (const ContourShelfKernel& other) const noexcept;

    /** Takes over the states (and design) of a twin that has just processed
        the sample this record would have processed. */
    void followTwin (const ContourShelfKernel& leader) noexcept { *this = leader; }

    bool restsOnSilence() const noexcept { return section.atRest(); }
};

inline float ContourShelfKernel::process (float input, float linearDrive, float balance) noexcept
{
    if (!std::isfinite (input))
    {
        clearStates();
        return 0.0f;
    }
    drive.follow (std::isfinite (linearDrive) ? linearDrive : 1.0f);
    const double x = drive.shape (static_cast<double> (input));
    const auto out = section.step (x);
    if (!section.settleStates())
    {
        clearStates();
        return 0.0f;
    }
    if (!std::isfinite (balance))
        return static_cast<float> (x);

    const double gain = shelfGainFor (balance);
    return static_cast<float> (gain != 1.0 ? x + (gain - 1.0) * out.high : x);
}

} // namespace velmor
