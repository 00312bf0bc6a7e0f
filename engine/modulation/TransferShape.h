#pragma once

#include <array>
#include <cstdint>

namespace velmor
{

/** One of the 16 transfer shapes that routes apply to a source or a via: up
    to 32 points with x non-decreasing in 0..1 (multiples of 1/65535), y in
    0..1 and the curve (-1000..1000) of the segment starting at each point. */
struct TransferShape
{
    static constexpr int maxPoints = 32;

    int32_t count = 0;
    std::array<float, maxPoints> x{};
    std::array<float, maxPoints> y{};
    std::array<float, maxPoints> curve{};
};

/** The shape's value 0..1 at x; a shape without points passes the clamped x
    through. Curves of -999 or below jump at the segment start, 999 or above
    hold until the segment end. */
float evaluatePointShape (const TransferShape& shape, float x) noexcept;

} // namespace velmor
