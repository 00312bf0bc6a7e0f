#pragma once

#include <array>
#include <cstdint>

namespace velmor
{

/** The evaluated modulation of parameter destinations for one application:
    one entry per target row (destination id minus 93), each row at most once,
    in the order the rows were first met; each offset lies in -1..1. */
struct ParameterModOffsets
{
    static constexpr int maxEntries = 72;

    struct Entry
    {
        int32_t row = 0;
        float offset = 0.0f;
    };

    std::array<Entry, maxEntries> entries{};
    int32_t count = 0;
};

} // namespace velmor
