#pragma once

#include <cmath>

namespace velmor
{

/** The linear drive gain the kernel engine sets hand their filter kernels
    for a DRIVE of 0..100 %: 10^(0.009 DRIVE), 1 to about 7.94, which the
    kernels' input stage turns back into an amount of DRIVE / 100. A value
    that is not finite gives 1 (no drive). */
inline float kernelSetDriveGain (float drivePercent) noexcept
{
    const float gain = std::pow (10.0f, 0.009f * drivePercent);
    return std::isfinite (gain) ? gain : 1.0f;
}

} // namespace velmor
