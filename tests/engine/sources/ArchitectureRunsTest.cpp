#include "engine/sources/ArchitectureRuns.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace
{

using velmor::modelwave::SaturatorMemory;

//==============================================================================
// The saturator across a run gives what saturate gives sample by sample

struct SaturateCase
{
    const char* label;
    int samples;
    bool primed;
    /** Where set, the amount of this sample is replaced (0 passes x and unprimes the memory). */
    int oddSample = -1;
    double oddAmount = 0.0;
    /** The amount and bias hold for the run (the settled case) instead of moving a sample each. */
    bool held = false;
};

const SaturateCase saturateCases[]{
    { "empty run", 0, true },
    { "shorter than four, unprimed", 3, false },
    { "four, unprimed: the first pairs with itself", 4, false },
    { "a long moving run, primed", 61, true },
    { "a long held run, unprimed", 64, false, -1, 0.0, true },
    { "an amount of 0 inside the second four unprimes the memory there", 13, true, 6, 0.0 },
    { "an amount of 0 as the last of a four", 16, false, 7, 0.0 },
    { "a negative amount in the tail", 10, true, 9, -0.25 },
    { "a NaN amount inside the first four", 9, true, 1, std::numeric_limits<double>::quiet_NaN() },
};

class SaturateRun : public testing::TestWithParam<SaturateCase>
{
};

TEST_P (SaturateRun, GivesTheSamplesAndMemoryOfSaturateOneByOne)
{
    const auto& c = GetParam();
    std::mt19937 random (17);
    std::uniform_real_distribution<double> input (-1.6, 1.6);
    std::uniform_real_distribution<double> amounts (0.05, 1.0);
    const auto n = static_cast<size_t> (c.samples);
    std::vector<double> x (n), a (n), b (n);
    for (size_t m = 0; m < n; ++m)
    {
        x[m] = input (random);
        a[m] = c.held ? 0.42 : amounts (random);
        b[m] = c.held ? 0.03 : 0.1 * amounts (random);
    }
    if (c.oddSample >= 0)
        a[static_cast<size_t> (c.oddSample)] = c.oddAmount;

    SaturatorMemory one;
    if (c.primed)
        velmor::modelwave::saturate (one, 0.3, 0.5, 0.02);
    SaturatorMemory run = one;

    std::vector<double> expected (n), got (n);
    for (size_t m = 0; m < n; ++m)
        expected[m] = velmor::modelwave::saturate (one, x[m], a[m], b[m]);
    velmor::architecture::saturateRun (run, x.data(), a.data(), b.data(), got.data(), c.samples);

    for (size_t m = 0; m < n; ++m)
        ASSERT_EQ (std::bit_cast<uint64_t> (got[m]), std::bit_cast<uint64_t> (expected[m]))
            << c.label << ": sample " << m;
    EXPECT_EQ (run.primed, one.primed) << c.label;
    EXPECT_EQ (std::bit_cast<uint64_t> (run.drive), std::bit_cast<uint64_t> (one.drive)) << c.label;
    EXPECT_EQ (std::bit_cast<uint64_t> (run.root), std::bit_cast<uint64_t> (one.root)) << c.label;
    // The kept constants decide whether the next sample renews them: they must be the last sample's.
    EXPECT_EQ (std::bit_cast<uint64_t> (run.cachedAmount), std::bit_cast<uint64_t> (one.cachedAmount)) << c.label;
    EXPECT_EQ (std::bit_cast<uint64_t> (run.cachedBias), std::bit_cast<uint64_t> (one.cachedBias)) << c.label;
    EXPECT_EQ (std::bit_cast<uint64_t> (run.makeUp), std::bit_cast<uint64_t> (one.makeUp)) << c.label;
}

INSTANTIATE_TEST_SUITE_P (Cases, SaturateRun, testing::ValuesIn (saturateCases));

} // namespace
