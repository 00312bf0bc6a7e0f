#pragma once

#include <cmath>
#include <limits>

namespace velmor
{

/** The sine and cosine of a balance or mix angle, recomputed only when the
    angle changes: the controls that set it rest most of the time, while the
    models weigh two signals by it every sample. Plain record; audio thread. */
struct FxAngleWeights
{
    float angle = std::numeric_limits<float>::quiet_NaN();
    float sine = 0.0f;
    float cosine = 1.0f;

    const FxAngleWeights& of (float newAngle) noexcept
    {
        if (!(newAngle == angle))
        {
            angle = newAngle;
            sine = std::sin (newAngle);
            cosine = std::cos (newAngle);
        }
        return *this;
    }
};

} // namespace velmor
