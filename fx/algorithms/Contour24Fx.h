#pragma once

#include "engine/filters/Contour24Kernel.h"

#include <array>

namespace velmor
{

/** Contour 24: two cascaded state-variable sections per channel (the
    Contour 24 kernel of the filter family), each blended from low-pass (0)
    through a notch (0.5) to high-pass (1) by the shared "LP / NOTCH / HP"
    control; the drive and the blend are shared by both channels.

    Held by value in the slot engine, which prepares it, clears it on reset,
    configures it every 16 samples and runs it per sample. The kernels skip
    unchanged designs. Plain record; no allocation. */
struct Contour24Fx
{
    /** The value vector's controls. */
    enum Control
    {
        cutoff = 0,    ///< Hz, limited by the kernel to 0.44 fs
        resonance = 1, ///< %
        drive = 2,     ///< %
        morph = 3      ///< %: 0 low-pass, 50 notch, 100 high-pass
    };

    void prepare (double rate) noexcept;
    void clear() noexcept;
    void configure (const std::array<float, 32>& v) noexcept;
    void processSample (float& left, float& right) noexcept;

    std::array<Contour24Kernel, 2> kernels{};
    float driveGain = 1.0f;
    float morphAmount = 0.5f;
};

} // namespace velmor
