/*
 * Maps a mode number and the control vector onto one kernel per channel; both get the same design,
 * drive gain and variation, which hold until the next configure.
 */
#include "fx/algorithms/ContourStateFx.h"

#include "fx/algorithms/KernelSetDrive.h"

#include <algorithm>

namespace velmor
{

void ContourStateFx::prepare (double rate) noexcept
{
    for (auto& kernel : kernels)
        kernel.prepare (rate);
}

void ContourStateFx::clear() noexcept
{
    // As after prepare: the next configure designs anew at the same rate.
    for (auto& kernel : kernels)
        kernel.prepare (kernel.sampleRate);
}

void ContourStateFx::configure (const std::array<float, 32>& v, int mode) noexcept
{
    // Modes out of range take the nearest end: 7 becomes 5, which gives response 2 with two
    // stages, while 2 gives response 1 with one.
    const int m = std::clamp (mode, 0, 5);
    for (auto& kernel : kernels)
        kernel.design (responseOf (m), twoStagesOf (m), v[cutoff], v[resonance] * 0.01f);
    driveGain = kernelSetDriveGain (v[drive]);
    variationAmount = v[variation] * 0.01f;
}

void ContourStateFx::processSample (float& left, float& right) noexcept
{
    left = kernels[0].process (left, driveGain, variationAmount);
    right = kernels[1].process (right, driveGain, variationAmount);
}

} // namespace velmor
