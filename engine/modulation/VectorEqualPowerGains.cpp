/*
 * Turns a pad position into four corner gains whose squares sum to 1 at full depth, while lower
 * depths move every gain towards 1.
 */
#include "engine/modulation/VectorEqualPowerGains.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

std::array<float, 4> vectorEqualPowerGains (float x, float y, float depth) noexcept
{
    x = std::clamp (x, 0.0f, 1.0f);
    y = std::clamp (y, 0.0f, 1.0f);
    depth = std::clamp (depth, 0.0f, 1.0f);

    const std::array<float, 4> weights{ (1.0f - x) * y, x * y, (1.0f - x) * (1.0f - y), x * (1.0f - y) };

    std::array<float, 4> gains{};
    // At the pad's centre each gain is 0.5 at depth 1 and 0.75 at depth 0.5.
    for (size_t corner = 0; corner < gains.size(); ++corner)
        gains[corner] = (std::sqrt (std::max (weights[corner], 0.0f)) - 1.0f) * depth + 1.0f;
    return gains;
}

} // namespace velmor
