/*
 * Filters left and right with one kernel each under the same cutoff, resonance, drive gain and
 * cut/boost amount, which configure sets and which hold until its next call.
 */
#include "fx/algorithms/ContourShelfFx.h"

#include "fx/algorithms/KernelSetDrive.h"

namespace velmor
{

void ContourShelfFx::prepare (double rate) noexcept
{
    for (auto& kernel : kernels)
        kernel.prepare (rate);
}

void ContourShelfFx::clear() noexcept
{
    for (auto& kernel : kernels)
        kernel.clearStates();
}

void ContourShelfFx::configure (const std::array<float, 32>& v) noexcept
{
    for (auto& kernel : kernels)
        kernel.design (v[cutoff], v[resonance] * 0.01f);
    driveGain = kernelSetDriveGain (v[drive]);
    // Turns percent into a fraction, so the middle position 50 becomes 0.5.
    cutBoostAmount = v[cutBoost] * 0.01f;
}

void ContourShelfFx::processSample (float& left, float& right) noexcept
{
    left = kernels[0].process (left, driveGain, cutBoostAmount);
    right = kernels[1].process (right, driveGain, cutBoostAmount);
}

} // namespace velmor
