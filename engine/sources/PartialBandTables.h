#pragma once

#include <array>

namespace velmor
{

/** Per-partial tables of the Overtone engine, indexed by partial number
    n - 1 for n = 1..256: the slot among the 64 partial levels (n - 1 up to
    32, then 31 + (32/3) log2(n / 32), so partial 256 maps to 63) and the
    weight n^0.68. Built once per process on first use (thread-safe),
    read-only afterwards. */
struct PartialBandTables
{
    static constexpr int partialCount = 256;

    std::array<double, partialCount> bandSlot{};
    std::array<double, partialCount> weight{};
};

/** The process-wide tables; the oscillator unit's prepare forces them. */
const PartialBandTables& getPartialBandTables() noexcept;

} // namespace velmor
