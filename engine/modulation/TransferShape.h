#pragma once

#include "engine/snapshot/ModulationRouteRecord.h"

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

/** Loads one stored shape (count, 32 x, 32 y, 32 curves) into `shape`,
    sanitised: the count clamped to 0..32 (non-finite: 0); for each point below
    it, x clamped to 0..1 (non-finite: the previous point's x), moved to the
    nearest multiple of 1/65535 and never below the previous point's; y clamped
    to 0..1 and the curve to -1000..1000 (non-finite: 0). Points beyond the
    count keep what they held. Audio thread; no allocation. */
void copyShapeTable (TransferShape& shape, const ModTransferCurve& source) noexcept;

/** The shape's value 0..1 at x; a shape without points passes the clamped x
    through. Curves of -999 or below jump at the segment start, 999 or above
    hold until the segment end. */
float evaluatePointShape (const TransferShape& shape, float x) noexcept;

} // namespace velmor
