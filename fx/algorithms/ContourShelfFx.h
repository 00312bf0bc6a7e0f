#pragma once

#include "engine/filters/ContourShelfKernel.h"

#include <array>

namespace velmor
{

/** Contour Shelf: a resonant high shelf per channel (the Contour Shelf
    kernel of the filter family). "CUT / BOOST" sets the shelf gain with a
    cubic law: the band is cut away at 0 %, the input passes unchanged at
    50 % and the band is nine times as loud at 100 %; drive and amount are
    shared by both channels.

    Held by value in the slot engine, which prepares it, clears it on reset,
    configures it every 16 samples and runs it per sample. The kernels skip
    unchanged designs. Plain record; no allocation. */
struct ContourShelfFx
{
    /** The value vector's controls. */
    enum Control
    {
        cutoff = 0,    ///< Hz, limited by the kernel to 0.44 fs
        resonance = 1, ///< %
        drive = 2,     ///< %
        cutBoost = 3   ///< %
    };

    void prepare (double rate) noexcept;
    void clear() noexcept;
    void configure (const std::array<float, 32>& v) noexcept;
    void processSample (float& left, float& right) noexcept;

    std::array<ContourShelfKernel, 2> kernels{};
    float driveGain = 1.0f;
    float cutBoostAmount = 0.5f;
};

} // namespace velmor
