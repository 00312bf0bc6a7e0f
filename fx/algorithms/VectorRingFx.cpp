/*
 * Gives both kernels the same carrier frequency and turns the drive percentage into one gain,
 * which processSample passes to each kernel along with its channel's sample.
 */
#include "fx/algorithms/VectorRingFx.h"

#include "fx/algorithms/KernelSetDrive.h"

namespace velmor
{

void VectorRingFx::prepare (double rate) noexcept
{
    for (auto& kernel : kernels)
        kernel.prepare (rate);
    // The gain stays at unity until the next configure.
    driveGain = 1.0f;
}

void VectorRingFx::clear() noexcept
{
    for (auto& kernel : kernels)
        kernel.clearStates();
}

void VectorRingFx::configure (const std::array<float, 32>& v) noexcept
{
    for (auto& kernel : kernels)
        kernel.setFrequency (v[carrier]);
    driveGain = kernelSetDriveGain (v[drive]);
}

void VectorRingFx::processSample (float& left, float& right) noexcept
{
    left = kernels[0].process (left, driveGain);
    right = kernels[1].process (right, driveGain);
}

} // namespace velmor
