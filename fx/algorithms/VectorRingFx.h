#pragma once

#include "engine/filters/VectorRingKernel.h"

#include <array>

namespace velmor
{

/** Vector Ring: a ring modulator with a sine carrier and input drive, one
    Vector Ring kernel per channel. Both channels take the same carrier
    increment and start at the same phase, so their carriers stay in step.

    Held by value in the slot engine, which prepares it, clears it on reset
    (the carriers start again at their fixed phase), configures it every 16
    samples and runs it per sample. Plain record; no allocation. */
struct VectorRingFx
{
    /** The value vector's controls. */
    enum Control
    {
        carrier = 0, ///< Hz
        drive = 1    ///< %
    };

    void prepare (double rate) noexcept;
    void clear() noexcept;

    /** CARRIER clamped to 1 Hz .. 0.44 fs (1000 Hz when not finite); drive
        gain 10^(0.009 DRIVE), 1 to about 7.94. */
    void configure (const std::array<float, 32>& v) noexcept;

    void processSample (float& left, float& right) noexcept;

    std::array<VectorRingKernel, 2> kernels{};
    float driveGain = 1.0f;
};

} // namespace velmor
