/*
 * Runs each channel through a kernel of its own, with one design from four shared controls, so
 * left and right have equal settings but separate state.
 */
#include "fx/algorithms/VectorFormantsFx.h"

namespace velmor
{

void VectorFormantsFx::prepare (double rate)
{
    for (auto& kernel : kernels)
        kernel.prepare (rate);
}

void VectorFormantsFx::clear() noexcept
{
    // The next configure blends the design anew, as after prepare.
    for (auto& kernel : kernels)
    {
        kernel.clearState();
        // Controls are scaled by 0.01 in configure, so -1 matches no setting from 0 to 100 %.
        kernel.cachedPosition = kernel.cachedStructure = kernel.cachedResonance = kernel.cachedDriveAmount = -1.0f;
    }
}

void VectorFormantsFx::configure (const std::array<float, 32>& v) noexcept
{
    for (auto& kernel : kernels)
        kernel.design (v[vowel] * 0.01f, v[structure] * 0.01f, v[resonance] * 0.01f, v[drive] * 0.01f);
}

void VectorFormantsFx::processSample (float& left, float& right) noexcept
{
    left = kernels[0].process (left);
    right = kernels[1].process (right);
}

} // namespace velmor
