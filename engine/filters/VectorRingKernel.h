#pragma once

#include "engine/filters/FilterKernelDrive.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{

/** Kernel 9 of the clean model, Vector Ring: a ring modulator whose carrier
    is a sine at the cutoff frequency, so a tone at f comes out at f plus and
    minus the cutoff. The carrier starts at a fixed phase after every prepare
    and clear, so a note always begins alike.

    Plain record owned by a filter channel (or an effect stage of its own);
    setFrequency and process run between samples on the owner's thread and
    never allocate. */
struct VectorRingKernel
{
    /** Carrier phase (cycles) after prepare and every clear. */
    static constexpr double startPhase = 0.123;
    /** Output level that matches the ring's loudness to the other kernels'. */
    static constexpr double outputGain = 1.03175;

    double sampleRate = 48000.0;
    double phase = startPhase;
    double increment = 0.0; ///< carrier cycles per sample
    FilterKernelDrive drive;

    /** Rate at least 8 kHz; the carrier phase starts again. */
    void prepare (double rate) noexcept;

    void clearStates() noexcept { phase = startPhase; }

    /** Carrier frequency clamped to 1 Hz .. 0.44 fs; 1000 Hz when not finite. */
    void setFrequency (float frequencyHz) noexcept;

    /** Input stage, times the carrier (carrierSineOf) at its phase before
        this sample's advance. A non-finite product or phase restarts the
        carrier and gives 0. */
    float process (float input, float linearDrive) noexcept;

    /** Never: the carrier moves on a silent input, so no sample may be skipped. */
    bool restsOnSilence() const noexcept { return false; }

    /** True when `other` holds the same design and states, bit for bit, so
        that the same input gives both the same output and the same next states. */
    bool sameAs (const VectorRingKernel& other) const noexcept;

    /** Takes over the states (and design) of a twin that has just processed
        the sample this record would have processed. */
    void followTwin (const VectorRingKernel& leader) noexcept { *this = leader; }
};

} // namespace velmor
