#pragma once

#include "engine/filters/ContourStateKernel.h"

#include <array>

namespace velmor
{

/** Contour State: an interpolated two-step state-variable circuit per
    channel (the Contour State kernel of the filter family) in six modes,
    "Low 12", "Low 24", "High 12", "High 24", "Band 12" and "Band 24": the
    mode pair picks the response, the odd modes run a second, less resonant
    stage. "VARIATION" lifts the output from 1 / (4 R + 1) to unity.

    Held by value in the slot engine, which prepares it, clears it on reset,
    configures it every 16 samples and runs it per sample. Plain record; no
    allocation. */
struct ContourStateFx
{
    /** The value vector's controls. */
    enum Control
    {
        cutoff = 0,    ///< Hz, limited by the kernel to 0.44 fs
        resonance = 1, ///< %
        drive = 2,     ///< %
        variation = 3  ///< %
    };

    /** The kernel response of a mode: 0 low for modes 0..1, 1 high for 2..3, 2 band for 4..5. */
    static int responseOf (int mode) noexcept { return mode >= 4 ? 2 : (mode >= 2 ? 1 : 0); }
    /** The odd modes run two stages. */
    static bool twoStagesOf (int mode) noexcept { return (mode & 1) != 0; }

    void prepare (double rate) noexcept;
    void clear() noexcept;
    void configure (const std::array<float, 32>& v, int mode) noexcept;
    void processSample (float& left, float& right) noexcept;

    std::array<ContourStateKernel, 2> kernels{};
    float driveGain = 1.0f;
    float variationAmount = 0.0f;
};

} // namespace velmor
