// The zone voice's reads in lanes against the reading rule taken one frame
// at a time: for every alignment of a run of heads against the zone's last
// sample and the rows' end, the sums must carry the same bits.

#include "engine/sources/ZoneReadLanes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace
{

using velmor::zonelanes::addPlainReads;
using velmor::zonelanes::addPlainReadsPortable;
using velmor::zonelanes::ZoneRows;

/** The reading rule: a point outside [0, length) reads 0; else the sample at
    trunc (point) and its successor, held at the zone's last sample and 0
    past the rows, interpolated in float. */
float ruleRead (const std::vector<float>& row, long long lastIndex, double position)
{
    const auto length = static_cast<long long> (row.size());
    if (!(position >= 0.0) || position >= static_cast<double> (length))
        return 0.0f;
    const auto i = static_cast<long long> (position);
    const long long j = std::min (i + 1, lastIndex);
    const float a = row[static_cast<size_t> (i)];
    const float b = j >= 0 && j < length ? row[static_cast<size_t> (j)] : 0.0f;
    return a + (b - a) * static_cast<float> (position - static_cast<double> (i));
}

struct ReadCase
{
    const char* label;
    long long lastIndex;
    double first; ///< the first head
    double step;
};

/** Rows of 40 samples; heads that cross the zone's last sample, the rows' end, or 0. */
const ReadCase readCases[] = {
    { "up to the zone's last sample inside the rows", 25, 18.3, 0.37 },
    { "up to the rows' end, the zone ending with them", 39, 31.1, 0.41 },
    { "past the rows' end, the zone ending beyond them", 60, 33.7, 0.53 },
    { "backwards past the rows' first sample", 39, 3.2, -0.29 },
    { "a whole step: every point on a sample", 39, 20.0, 1.0 },
    { "a zone with no samples before the rows", -1, 0.5, 0.7 },
};

uint64_t bitsOf (double x)
{
    return std::bit_cast<uint64_t> (x);
}

class ZoneReadLanes : public ::testing::TestWithParam<ReadCase>
{
};

TEST_P (ZoneReadLanes, AddTheFramesReadingRuleBitForBit)
{
    const auto& c = GetParam();
    std::vector<float> left (40);
    std::vector<float> right (40);
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = std::sin (0.7f * static_cast<float> (i)) * 0.9f;
        right[i] = std::cos (0.3f * static_cast<float> (i)) * -0.6f;
    }
    const ZoneRows rows{ left.data(), right.data(), static_cast<long long> (left.size()), c.lastIndex };
    constexpr float level = 0.731f;

    // Both forms; every start of the run against the crossing and every
    // count, so that the crossing falls in each lane of a group of four and
    // in the tail.
    for (const bool portable : { true, false })
        for (int skip = 0; skip < 8; ++skip)
            for (int count = 1; count <= 24; ++count)
            {
                std::vector<double> heads (static_cast<size_t> (count));
                double p = c.first + skip * c.step;
                for (auto& h : heads)
                {
                    h = p;
                    p += c.step;
                }
                std::vector<double> sumsLeft (heads.size(), 0.25);
                std::vector<double> sumsRight (heads.size(), -0.5);
                std::vector<double> monoSums (heads.size(), 0.25);
                (portable ? addPlainReadsPortable<false>
                          : addPlainReads<false>) (rows, heads.data(), count, level, sumsLeft.data(), sumsRight.data());
                (portable ? addPlainReadsPortable<true>
                          : addPlainReads<true>) (rows, heads.data(), count, level, monoSums.data(), nullptr);
                for (size_t k = 0; k < heads.size(); ++k)
                {
                    const double wantLeft = 0.25 + static_cast<double> (ruleRead (left, c.lastIndex, heads[k]) * level);
                    const double wantRight =
                        -0.5 + static_cast<double> (ruleRead (right, c.lastIndex, heads[k]) * level);
                    const std::string where = std::string (c.label) + (portable ? " (SSE2 form)" : "") + ": start " +
                                              std::to_string (skip) + ", count " + std::to_string (count) + ", frame " +
                                              std::to_string (k);
                    ASSERT_EQ (bitsOf (sumsLeft[k]), bitsOf (wantLeft)) << where;
                    ASSERT_EQ (bitsOf (sumsRight[k]), bitsOf (wantRight)) << where;
                    ASSERT_EQ (bitsOf (monoSums[k]), bitsOf (wantLeft)) << where << " (one row)";
                }
            }
}

INSTANTIATE_TEST_SUITE_P (Cases, ZoneReadLanes, ::testing::ValuesIn (readCases));

TEST (ZoneReadLanesHostile, PointsThatAreNotNumbersOrHugeReadZero)
{
    std::vector<float> row (16, 0.5f);
    const ZoneRows rows{ row.data(), row.data(), 16, 15 };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double heads[8] = { nan, 1.5, 1.0e300, -1.0e300, 2.5, -0.5, std::numeric_limits<double>::infinity(), 3.0 };
    const double want[8] = { 0.0, 0.5, 0.0, 0.0, 0.5, 0.0, 0.0, 0.5 };
    for (const bool portable : { true, false })
    {
        double sums[8] = {};
        (portable ? addPlainReadsPortable<true> : addPlainReads<true>) (rows, heads, 8, 1.0f, sums, nullptr);
        for (size_t k = 0; k < 8; ++k)
            EXPECT_EQ (sums[k], want[k]) << "frame " << k << (portable ? " (SSE2 form)" : "");
    }
}

} // namespace
