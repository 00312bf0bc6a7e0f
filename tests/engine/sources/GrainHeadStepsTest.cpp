// A head's exact stretch (a grain's read head, the cloud's scan): every head
// a stretch claims must be the one the chain of rounded adds reaches, bit for
// bit, at each step; a stretch must not stop far short of its binade's edge;
// and the heads it cannot vouch for (ties, edges, tiny or huge heads,
// non-finite values) get none.

#include "engine/sources/GrainHeadSteps.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace
{

using velmor::grainheads::exactHeadSteps;

/** The first step k in 1 .. steps where the chain of adds from position
    parts from position + k * amount, or 0. */
int firstPartingStep (double position, double advance, double amount, int steps)
{
    double chain = position;
    for (int k = 1; k <= steps; ++k)
    {
        chain += advance;
        const double closed = position + static_cast<double> (k) * amount;
        if (std::bit_cast<uint64_t> (chain) != std::bit_cast<uint64_t> (closed))
            return k;
    }
    return 0;
}

/** The chain's head after k adds. */
double chainAfter (double position, double advance, int k)
{
    for (int i = 0; i < k; ++i)
        position += advance;
    return position;
}

struct HeadCase
{
    const char* label;
    double position;
    double advance;
    int most;
    int lowestSteps; ///< the stretch covers at least these steps
    int highestSteps;
};

constexpr double tiny = std::numeric_limits<double>::denorm_min();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

const std::vector<HeadCase> headCases{
    { "inside a binade, the whole count", 12345.678, 0.59460355750136, 256, 256, 256 },
    { "backwards inside a binade", 12345.678, -2.3784142300054421, 256, 256, 256 },
    { "up to the binade's top: stops a spacing short of 16384", 16000.25, 0.75, 1000, 511, 511 },
    { "down to the binade's foot: stops a spacing above 8192", 8200.0, -1.0, 100, 7, 7 },
    // Spacing 2^-39 in [8192, 16384): from 8193 the exact sum falls 0.3 spacings
    // under 8192, where the finer grid below rounds it to half a spacing under.
    { "down to the binade's foot by an advance rounding under it", 8195.0, -(1.0 + 0.3 * 0x1p-39), 64, 2, 2 },
    { "a standing head", 3000.5, 0.0, 64, 64, 64 },
    { "an advance under half a spacing leaves the head", 3000.5, tiny, 64, 64, 64 },
    // In [2, 4) the spacing is 2^-51: 0.25 + 2^-52 lies halfway between two multiples.
    { "a halfway advance", 2.5, 0.25 + 0x1p-52, 64, 0, 0 },
    { "a head below one", 0.75, 0.01, 64, 0, 0 },
    { "a negative head, moving up: stops a spacing short of -64", -100.0, 1.0, 64, 35, 35 },
    { "a negative head, moving down", -3000.25, -0.59460355750136, 64, 64, 64 },
    { "a negative head below minus one", -0.5, -0.01, 64, 0, 0 },
    { "a head from 2^52 on", 0x1p52, 1.0, 64, 0, 0 },
    { "a head that is not a number", nan, 1.0, 64, 0, 0 },
    { "an advance that is not a number", 100.0, nan, 64, 0, 0 },
    { "an infinite advance", 100.0, inf, 64, 0, 0 },
    { "the first step leaves the binade", 1023.5, 1.0, 64, 0, 0 },
    { "no steps asked", 100.0, 1.0, 0, 0, 0 },
};

class GrainHeadSteps : public ::testing::TestWithParam<size_t>
{
};

TEST_P (GrainHeadSteps, AStretchLandsWhereTheChainLandsAndIsAsLongAsItsCase)
{
    const auto& c = headCases[GetParam()];
    SCOPED_TRACE (c.label);
    const auto stretch = exactHeadSteps (c.position, c.advance, c.most);
    EXPECT_GE (stretch.steps, c.lowestSteps);
    EXPECT_LE (stretch.steps, c.highestSteps);
    EXPECT_EQ (firstPartingStep (c.position, c.advance, stretch.amount, stretch.steps), 0);
}

INSTANTIATE_TEST_SUITE_P (Cases, GrainHeadSteps, ::testing::Range<size_t> (0, headCases.size()));

/** Seeded heads over a sample's length with advances of every size and
    sign, many near halfway points and binade edges: each stretch is exact
    at every step, and one that ends before the count asked ends within two
    spacings of its binade's edge. */
TEST (GrainHeadStepsSweep, EveryStretchIsExactAndEndsOnlyAtItsBinadesEdge)
{
    std::mt19937_64 random (0x6a09e667f3bcc908u);
    std::uniform_real_distribution<double> heads (1.0, 50000.0);
    std::bernoulli_distribution below (0.2);
    std::uniform_real_distribution<double> sizes (-6.0, 6.0);
    std::uniform_int_distribution<int> counts (1, 300);
    int stretches = 0;
    for (int trial = 0; trial < 20000; ++trial)
    {
        double position = heads (random);
        double advance = sizes (random);
        switch (trial % 4)
        {
            case 1: // an advance near halfway between two of the head's spacings
            {
                const double spacing = std::ldexp (1.0, std::ilogb (position) - 52);
                advance = (std::round (advance / spacing) + 0.5) * spacing + (trial % 8 - 4) * tiny;
                break;
            }
            case 2: // a head near a binade's edge
                position = std::ldexp (1.0, std::ilogb (position) + (trial % 8 < 4 ? 1 : 0)) - advance * (trial % 5);
                break;
            case 3: // a tiny advance
                advance = std::ldexp (advance, -40 - trial % 20);
                break;
            default:
                break;
        }
        if (below (random))
            position = -position;
        const int most = counts (random);
        const auto stretch = exactHeadSteps (position, advance, most);
        ASSERT_LE (stretch.steps, most);
        ASSERT_EQ (firstPartingStep (position, advance, stretch.amount, stretch.steps), 0)
            << "head " << position << " advance " << advance;
        if (stretch.steps > 0)
            ++stretches;
        if (stretch.steps == 0 || stretch.steps == most)
            continue;
        // Short of the count: the next head is within two spacings of the
        // start's binade edge, or past it.
        const double next = chainAfter (position, advance, stretch.steps + 1);
        const double lo = std::ldexp (1.0, std::ilogb (position));
        const double spacing = std::ldexp (lo, -52);
        const double magnitude = std::abs (next);
        ASSERT_TRUE (magnitude <= lo + 2.0 * spacing || magnitude >= 2.0 * lo - 2.0 * spacing || (next < 0.0) != (position < 0.0))
            << "head " << position << " advance " << advance << " steps " << stretch.steps;
    }
    // Most trials give a stretch, so the checks above saw many.
    EXPECT_GT (stretches, 8000);
}

} // namespace
