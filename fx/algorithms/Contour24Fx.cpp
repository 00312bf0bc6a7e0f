/*
 * Passes each channel through its own kernel, so filter states stay separate while cutoff,
 * resonance, drive gain and morph are common to both.
 */
#include "fx/algorithms/Contour24Fx.h"

#include "fx/algorithms/KernelSetDrive.h"

namespace velmor
{

void Contour24Fx::prepare (double rate) noexcept
{
    for (auto& kernel : kernels)
        kernel.prepare (rate);
}

void Contour24Fx::clear() noexcept
{
    for (auto& kernel : kernels)
        kernel.clearStates();
}

void Contour24Fx::configure (const std::array<float, 32>& v) noexcept
{
    for (auto& kernel : kernels)
        kernel.design (v[cutoff], v[resonance] * 0.01f);
    // Takes the drive control unscaled, unlike resonance and morph, where 50 becomes 0.5.
    driveGain = kernelSetDriveGain (v[drive]);
    morphAmount = v[morph] * 0.01f;
}

void Contour24Fx::processSample (float& left, float& right) noexcept
{
    left = kernels[0].process (left, driveGain, morphAmount);
    right = kernels[1].process (right, driveGain, morphAmount);
}

} // namespace velmor
