// A play head's reads in lanes against the reading rule taken one frame at a
// time: for every alignment of a run of heads against the last index and the
// rows' end, the sums (and the written frames) must carry the same bits, in
// the SSE2 form and in the form the processor takes.

#include "engine/sources/SampleReadLanes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace
{

using velmor::readlanes::SampleRows;

/** The reading rule: a point outside [0, length) reads 0; else the sample at
    trunc (point) and its successor, held at the last index and 0 past the
    rows, interpolated in float. */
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

/** Rows of 40 samples; heads that cross the last index, the rows' end, or 0. */
const ReadCase readCases[] = {
    { "up to a zone's last sample inside the rows", 25, 18.3, 0.37 },
    { "up to the rows' end, the last index with them", 39, 31.1, 0.41 },
    { "past the rows' end, the last index beyond them", 60, 33.7, 0.53 },
    { "backwards past the rows' first sample", 39, 3.2, -0.29 },
    { "a whole step: every point on a sample", 39, 20.0, 1.0 },
    { "a last index before the rows", -1, 0.5, 0.7 },
};

uint64_t bitsOf (double x)
{
    return std::bit_cast<uint64_t> (x);
}

uint32_t bitsOf (float x)
{
    return std::bit_cast<uint32_t> (x);
}

/** One form of the reads: the two summing and the two writing functions. */
struct Form
{
    const char* name;
    void (*addStereo) (const SampleRows&, const double*, int, float, double*, double*) noexcept;
    void (*addMono) (const SampleRows&, const double*, int, float, double*, double*) noexcept;
    void (*writeStereo) (const SampleRows&, const double*, int, float, float*, float*) noexcept;
    void (*writeMono) (const SampleRows&, const double*, int, float, float*, float*) noexcept;
};

const Form forms[] = {
    { "the SSE2 form",
      velmor::readlanes::addScaledReadsPortable<false>,
      velmor::readlanes::addScaledReadsPortable<true>,
      velmor::readlanes::writeScaledReadsPortable<false>,
      velmor::readlanes::writeScaledReadsPortable<true> },
    { "the processor's form",
      velmor::readlanes::addScaledReads<false>,
      velmor::readlanes::addScaledReads<true>,
      velmor::readlanes::writeScaledReads<false>,
      velmor::readlanes::writeScaledReads<true> },
};

class SampleReadLanes : public ::testing::TestWithParam<ReadCase>
{
};

TEST_P (SampleReadLanes, FollowTheFramesReadingRuleBitForBit)
{
    const auto& c = GetParam();
    std::vector<float> left (40);
    std::vector<float> right (40);
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = std::sin (0.7f * static_cast<float> (i)) * 0.9f;
        right[i] = std::cos (0.3f * static_cast<float> (i)) * -0.6f;
    }
    const SampleRows rows{ left.data(), right.data(), static_cast<long long> (left.size()), c.lastIndex };
    constexpr float level = 0.731f;

    // Every start of the run against the crossing and every count, so that
    // the crossing falls in each lane of a group of four and in the tail.
    for (const auto& form : forms)
        for (int skip = 0; skip < 8; ++skip)
            for (int count = 1; count <= 24; ++count)
            {
                const auto frames = static_cast<size_t> (count);
                std::vector<double> heads (frames);
                double p = c.first + skip * c.step;
                for (auto& h : heads)
                {
                    h = p;
                    p += c.step;
                }
                std::vector<double> sumsLeft (frames, 0.25);
                std::vector<double> sumsRight (frames, -0.5);
                std::vector<double> monoSums (frames, 0.25);
                std::vector<float> outLeft (frames, 99.0f);
                std::vector<float> outRight (frames, 99.0f);
                std::vector<float> monoOut (frames, 99.0f);
                form.addStereo (rows, heads.data(), count, level, sumsLeft.data(), sumsRight.data());
                form.addMono (rows, heads.data(), count, level, monoSums.data(), nullptr);
                form.writeStereo (rows, heads.data(), count, level, outLeft.data(), outRight.data());
                form.writeMono (rows, heads.data(), count, level, monoOut.data(), nullptr);
                for (size_t k = 0; k < frames; ++k)
                {
                    const float l = ruleRead (left, c.lastIndex, heads[k]) * level;
                    const float r = ruleRead (right, c.lastIndex, heads[k]) * level;
                    const std::string where = std::string (c.label) + ", " + form.name + ": start " +
                                              std::to_string (skip) + ", count " + std::to_string (count) + ", frame " +
                                              std::to_string (k);
                    ASSERT_EQ (bitsOf (sumsLeft[k]), bitsOf (0.25 + static_cast<double> (l))) << where;
                    ASSERT_EQ (bitsOf (sumsRight[k]), bitsOf (-0.5 + static_cast<double> (r))) << where;
                    ASSERT_EQ (bitsOf (monoSums[k]), bitsOf (0.25 + static_cast<double> (l))) << where << " (one row)";
                    ASSERT_EQ (bitsOf (outLeft[k]), bitsOf (l)) << where << " (written)";
                    ASSERT_EQ (bitsOf (outRight[k]), bitsOf (r)) << where << " (written)";
                    ASSERT_EQ (bitsOf (monoOut[k]), bitsOf (l)) << where << " (written, one row)";
                }
            }
}

INSTANTIATE_TEST_SUITE_P (Cases, SampleReadLanes, ::testing::ValuesIn (readCases));

TEST (SampleReadLanesHostile, PointsThatAreNotNumbersOrHugeReadZero)
{
    std::vector<float> row (16, 0.5f);
    const SampleRows rows{ row.data(), row.data(), 16, 15 };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double heads[8] = { nan, 1.5, 1.0e300, -1.0e300, 2.5, -0.5, std::numeric_limits<double>::infinity(), 3.0 };
    const float want[8] = { 0.0f, 0.5f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.5f };
    for (const auto& form : forms)
    {
        double sums[8] = {};
        float out[8] = {};
        form.addMono (rows, heads, 8, 1.0f, sums, nullptr);
        form.writeMono (rows, heads, 8, 1.0f, out, nullptr);
        for (size_t k = 0; k < 8; ++k)
        {
            EXPECT_EQ (sums[k], want[k]) << "frame " << k << ", " << form.name;
            EXPECT_EQ (out[k], want[k]) << "frame " << k << ", " << form.name << " (written)";
        }
    }
}

} // namespace
