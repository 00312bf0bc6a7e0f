#pragma once

#include "fx/algorithms/KernelSetDrive.h"

#include <array>

namespace velmor
{

/** The stereo frame of an engine set that runs one Contour kernel per
    channel with the controls CUTOFF (Hz), RESONANCE (%), DRIVE (%) and an
    amount (%) that the kernel's process takes (Contour 24's morph, Contour
    Shelf's cut/boost). Both channels take the same design, drive gain and
    amount and keep their own states; the kernels skip unchanged designs.

    Held by value in the slot engine, which prepares it, clears it on reset,
    configures it every 16 samples and runs it per sample. Plain record; no
    allocation. `Kernel` has prepare (rate), design (cutoff,
    resonance) and process (x, drive gain, amount). */
template <typename Kernel>
struct ContourKernelPairFx
{
    /** The value vector's controls. */
    enum Control
    {
        cutoff = 0,    ///< Hz, limited by the kernel to 0.44 fs
        resonance = 1, ///< %
        drive = 2,     ///< %
        amount = 3     ///< %
    };

    void prepare (double rate) noexcept
    {
        for (auto& kernel : kernels)
            kernel.prepare (rate);
    }

    /** States cleared and design caches forgotten, as after prepare: the
        next configure designs anew at the same rate. */
    void clear() noexcept
    {
        for (auto& kernel : kernels)
            kernel.prepare (kernel.sampleRate);
    }

    void configure (const std::array<float, 32>& v) noexcept
    {
        for (auto& kernel : kernels)
            kernel.design (v[cutoff], v[resonance] * 0.01f);
        driveGain = kernelSetDriveGain (v[drive]);
        amountValue = v[amount] * 0.01f;
    }

    void processSample (float& left, float& right) noexcept
    {
        left = kernels[0].process (left, driveGain, amountValue);
        right = kernels[1].process (right, driveGain, amountValue);
    }

    std::array<Kernel, 2> kernels{};
    float driveGain = 1.0f;
    float amountValue = 0.5f; ///< the amount control x 0.01
};

} // namespace velmor
