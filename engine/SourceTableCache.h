#pragma once

#include <array>
#include <cstdint>

namespace velmor
{

/** The table data one source shares between all voices; cleared whenever the
    source's bank changes. */
struct SourceTableCache
{
    static constexpr int tableBytes = 8192;
    static constexpr int tailBytes = 1032;

    uint64_t tag = 0;
    std::array<uint8_t, tableBytes> table{};
    std::array<uint8_t, tailBytes> tail{};

    void clear() noexcept
    {
        tag = 0;
        table.fill (0);
        tail.fill (0);
    }
};

} // namespace velmor
