/*
 * Runs the same four pairs of floats through velmor::scaleFlushedPairs, which takes all four with
 * their scales in one call, and through a local loop that treats one pair at a time. Each case
 * starts both sides from its own copy of the input, since both work in place. The results are
 * compared as bit patterns, so the sign of a zero and the bits of a NaN count as part of the
 * answer.
 */
#include "engine/sources/FloatFlush.h"
#include "engine/voice/SourcePairFlush.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <limits>

namespace
{

using Pairs = std::array<std::array<float, 2>, 4>;

/** The one-pair form the source finish used before: a scale of 0 clears the
    pair, any other scale multiplies and flushes each value. */
void scaleFlushedReference (std::array<float, 2>& pair, float scale)
{
    // A scale of -0 also compares equal to 0 and clears the pair to +0. The branch matters for
    // non-finite input: infinity * 0 would be NaN, while the clear gives 0. A NaN scale fails the
    // comparison and goes on to the multiplication.
    if (scale == 0.0f)
    {
        pair = {};
        return;
    }
    pair[0] = velmor::flushFloat (pair[0] * scale);
    pair[1] = velmor::flushFloat (pair[1] * scale);
}

constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float quietNan = std::numeric_limits<float>::quiet_NaN();
constexpr float smallestNormal = std::numeric_limits<float>::min();
constexpr float subnormal = std::numeric_limits<float>::denorm_min();

struct FlushCase
{
    const char* label;
    Pairs pairs;
    // scales[i] belongs to pairs[i].
    std::array<float, 4> scales;
};

TEST (SourcePairFlush, MatchesTheOnePairFormBitForBit)
{
    // In the denormal case 1.0e-19 * 1.0e-19 is 1.0e-38, just under the smallest normal float of
    // about 1.18e-38, while 1.0e-20 * 1.0e-10 stays normal beside a subnormal partner.
    const std::array<FlushCase, 8> cases{ {
        { "plain values", { { { 0.5f, -0.25f }, { 1.0f, 2.0f }, { -3.0f, 0.125f }, { 0.75f, -0.75f } } },
          { 0.5f, 1.0f, 0.3f, 2.0f } },
        { "a scale of 0 clears every value", { { { 0.5f, -0.25f }, { infinity, quietNan }, { -0.0f, subnormal }, { 1.0f, -1.0f } } },
          { 0.0f, 0.0f, 0.0f, -0.0f } },
        { "non-finite values and scales", { { { infinity, -infinity }, { quietNan, 1.0f }, { 1.0f, 2.0f }, { 0.0f, -0.0f } } },
          { 1.0f, 0.5f, quietNan, infinity } },
        { "products in the denormal range", { { { smallestNormal, -smallestNormal }, { subnormal, -subnormal }, { 1.0e-30f, 1.0e-20f }, { 1.0e-19f, -1.0e-19f } } },
          { 0.5f, 4.0f, 1.0e-10f, 1.0e-19f } },
        { "signed zeros", { { { -0.0f, 0.0f }, { -0.0f, -0.0f }, { 0.0f, 0.0f }, { -0.0f, 1.0f } } },
          { 1.0f, -1.0f, 0.5f, -2.0f } },
        { "overflow to infinity", { { { 3.0e38f, -3.0e38f }, { 1.0f, 1.0f }, { 2.0f, 2.0f }, { 3.0e38f, 1.0f } } },
          { 10.0f, 1.0f, 1.0f, 2.0f } },
        { "untouched pairs with a gain", { { { 0.0f, 0.0f }, { 0.0f, 0.0f }, { 0.0f, 0.0f }, { 0.0f, 0.0f } } },
          { 0.7f, quietNan, infinity, 0.0f } },
        { "each pair takes its own scale", { { { 1.0f, 1.0f }, { 1.0f, 1.0f }, { 1.0f, 1.0f }, { 1.0f, 1.0f } } },
          { 0.1f, 0.2f, 0.3f, 0.4f } },
    } };

    for (const auto& c : cases)
    {
        Pairs expected = c.pairs;
        for (size_t i = 0; i < expected.size(); ++i)
            scaleFlushedReference (expected[i], c.scales[i]);

        Pairs actual = c.pairs;
        velmor::scaleFlushedPairs (actual, c.scales);

        // A plain float comparison would fail on equal NaNs and would accept -0 for +0.
        for (size_t i = 0; i < actual.size(); ++i)
            for (size_t k = 0; k < 2; ++k)
                EXPECT_EQ (std::bit_cast<uint32_t> (actual[i][k]), std::bit_cast<uint32_t> (expected[i][k]))
                    << c.label << ": pair " << i << " value " << k;
    }
}

} // namespace
