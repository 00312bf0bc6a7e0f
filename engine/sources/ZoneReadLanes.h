#pragma once

#include <algorithm>

namespace velmor::zonelanes
{

/** The rows a zone voice reads and their bounds: a point reads 0 outside
    [0, length), and its successor is held at lastIndex (the zone's last
    sample) and reads 0 past the rows. */
struct ZoneRows
{
    const float* left;
    const float* right;
    long long length;
    long long lastIndex;

    /** The zone reader's linear interpolation at one point on one row. */
    [[gnu::always_inline]] float read (const float* row, double position) const noexcept
    {
        if (!(position >= 0.0) || position >= static_cast<double> (length))
            return 0.0f;
        const auto i = static_cast<long long> (position);
        const long long j = std::min (i + 1, lastIndex);
        const auto t = static_cast<float> (position - static_cast<double> (i));
        const float a = row[i];
        const float b = j >= 0 && j < length ? row[j] : 0.0f;
        return a + (b - a) * t;
    }
};

/** One frame's reads at a point, scaled by level and added in double to the
    sums (the right ones left alone with mono). */
template <bool mono>
[[gnu::always_inline]] inline void
addFrameRead (const ZoneRows& rows, double position, float level, double& sumLeft, double& sumRight) noexcept
{
    sumLeft += static_cast<double> (rows.read (rows.left, position) * level);
    if constexpr (!mono)
        sumRight += static_cast<double> (rows.read (rows.right, position) * level);
}

/** The reads of a zone voice at count points (its heads, one a frame),
    each scaled by level and added in double to that frame's sums: the
    zone reader's operations frame by frame. Four frames whose points all
    have their successor inside the zone and the rows go in lanes (each
    lane the scalar frame's operations on the same values, so the same
    bits), in AVX registers where the processor has them; any other frame
    is read on its own. With mono only the left row is read and sumsRight
    is not touched (it may be null). Audio thread; no state. */
template <bool mono>
void addPlainReads (
    const ZoneRows& rows, const double* heads, int count, float level, double* sumsLeft, double* sumsRight) noexcept;

/** addPlainReads in its SSE2 form whatever the processor supports (the tests compare both forms). */
template <bool mono>
void addPlainReadsPortable (
    const ZoneRows& rows, const double* heads, int count, float level, double* sumsLeft, double* sumsRight) noexcept;

/** True where addPlainReads takes its AVX form. */
bool zoneReadsTakeAvx() noexcept;

} // namespace velmor::zonelanes
