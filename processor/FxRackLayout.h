#pragma once

#include <array>

namespace velmor
{

/** The rack order from the stored "position" values of rack positions 1..16:
    a value outside 0..15, or one an earlier position already took, falls back
    to the position's own index, then to the lowest free index, so that the
    order stays a permutation whenever the stored values allow it. */
std::array<int, 16> repairFxRackOrder (const std::array<int, 16>& storedPositions) noexcept;

} // namespace velmor
