#pragma once

#include <algorithm>

namespace velmor::readlanes
{

/** The rows a play head reads and their bounds: a point reads 0 outside
    [0, length), and its successor is held at lastIndex (a zone's last
    sample, or the sample's) and reads 0 past the rows. */
struct SampleRows
{
    const float* left;
    const float* right;
    long long length;
    long long lastIndex;

    /** Linear interpolation at one point on one row: the samples at
        trunc (point) and its successor, the fraction in float. */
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

/** A play head's points from heads[count] on, four steps at a time while
    the fourth stays below limit: a step of 0 or more never lowers the
    head, so none of the four reaches limit. Each point is the last plus
    step, as a frame-by-frame chain makes it; position is left at the next
    point. Returns the new count (at most frames); the caller takes the
    frame that would reach limit on its own. */
[[gnu::always_inline]] inline int
stepHeadsBelow (double& position, double step, double limit, double* heads, int count, int frames) noexcept
{
    double p = position;
    for (; count + 4 <= frames; count += 4)
    {
        const double p1 = p + step;
        const double p2 = p1 + step;
        const double p3 = p2 + step;
        const double p4 = p3 + step;
        if (!(p4 < limit))
            break;
        heads[count] = p;
        heads[count + 1] = p1;
        heads[count + 2] = p2;
        heads[count + 3] = p3;
        p = p4;
    }
    position = p;
    return count;
}

/** The reads of a play head at count points (one a frame), each scaled by
    level and added in double to that frame's sums: the zone voice's frame
    by frame. Four frames whose points all have their successor inside the
    zone and the rows go in lanes (each lane the scalar frame's operations
    on the same values, so the same bits), in AVX registers where the
    processor has them; any other frame is read on its own. With mono only
    the left row is read and sumsRight is not touched (it may be null).
    Audio thread; no state. */
template <bool mono>
void addScaledReads (
    const SampleRows& rows, const double* heads, int count, float level, double* sumsLeft, double* sumsRight) noexcept;

/** The same reads, each scaled by level and written as a float to that
    frame's outputs (the plain sample player's frames). */
template <bool mono>
void writeScaledReads (
    const SampleRows& rows, const double* heads, int count, float level, float* left, float* right) noexcept;

/** addScaledReads and writeScaledReads in their SSE2 form whatever the
    processor supports (the tests compare both forms). */
template <bool mono>
void addScaledReadsPortable (
    const SampleRows& rows, const double* heads, int count, float level, double* sumsLeft, double* sumsRight) noexcept;
template <bool mono>
void writeScaledReadsPortable (
    const SampleRows& rows, const double* heads, int count, float level, float* left, float* right) noexcept;

} // namespace velmor::readlanes
