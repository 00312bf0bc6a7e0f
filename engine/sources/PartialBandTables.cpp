/*
 * Builds, on first use, a slot position and a weight for each partial, then hands out the same
 * tables.
 */
#include "engine/sources/PartialBandTables.h"

#include <cmath>

namespace velmor
{

namespace
{

/** Partials up to this one get a level slot of their own. */
constexpr double linearPartials = 32.0;
constexpr double slotsPerOctave = 32.0 / 3.0;
constexpr double weightExponent = 0.68;

PartialBandTables buildTables() noexcept
{
    PartialBandTables t;
    for (int i = 0; i < PartialBandTables::partialCount; ++i)
    {
        const double n = i + 1.0;
        // Partial 32 lands on slot 31 by either formula, so the two join without a jump; partial
        // 64, one octave up, gets about 41.67.
        t.bandSlot[static_cast<size_t> (i)] =
            n <= linearPartials ? n - 1.0 : (linearPartials - 1.0) + slotsPerOctave * std::log2 (n / linearPartials);
        t.weight[static_cast<size_t> (i)] = std::pow (n, weightExponent);
    }
    return t;
}

} // namespace

const PartialBandTables& getPartialBandTables() noexcept
{
    static const PartialBandTables tables = buildTables();
    return tables;
}

} // namespace velmor
