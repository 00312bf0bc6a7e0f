#pragma once

#include "engine/filters/ContourSection.h"
#include "engine/filters/FilterKernelDrive.h"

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

    bool restsOnSilence() const noexcept { return section.atRest(); }
};

} // namespace velmor
