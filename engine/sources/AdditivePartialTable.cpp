/*
 * Works out each partial's gain and axis position in double precision, and hands every caller a
 * reference to one shared float table.
 */
#include "engine/sources/AdditivePartialTable.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace
{

/** +2 dB as a gain. */
constexpr double topGain = 1.2589254118;
constexpr double gainSlope = -0.6;
/** Nine octaves of partials span the profile axis (2^9 = 512). */
constexpr double octavesOnAxis = 9.0;

std::array<AdditivePartialRow, additivePartialRows> buildTable() noexcept
{
    std::array<AdditivePartialRow, additivePartialRows> rows{};
    for (int i = 0; i < additivePartialRows; ++i)
    {
        // Partials count from 1, so row 0 gets log2(1) = 0 rather than minus infinity.
        const double n = i + 1.0;
        // The cap acts on partial 1 alone (1.259 becomes 1); partial 2 gets about 0.83, at 1/9 of
        // the axis.
        rows[static_cast<size_t> (i)] = { static_cast<float> (std::min (1.0, topGain * std::pow (n, gainSlope))),
                                          static_cast<float> (std::log2 (n) / octavesOnAxis) };
    }
    return rows;
}

} // namespace

const std::array<AdditivePartialRow, additivePartialRows>& additivePartialTable() noexcept
{
    // The first call bears the cost of all the pow and log2 evaluations.
    static const auto table = buildTable();
    return table;
}

} // namespace velmor
