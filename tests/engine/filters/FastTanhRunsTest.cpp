/*
 * Runs fastTanhInEights over buffers of 0 to 35 values and checks the whole output buffer, spare
 * values included, against fastTanh or against the marker it was filled with.
 */
#include "engine/filters/FastTanh.h"
#include "engine/filters/FastTanhRuns.h"
#include "engine/filters/SectionLanes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

// The eight-at-a-time tanh run: how many values it takes for each length,
// each of them the scalar call's bits, and nothing written past them.

namespace
{

TEST (FastTanhRuns, EightsTakeEveryWholeGroupWithTheScalarBitsAndWriteNothingPast)
{
    if (!velmor::sectionVexFormAvailable)
        GTEST_SKIP() << "no AVX on this processor";
    constexpr float sentinel = -12345.0f;
    for (int count = 0; count <= 35; ++count)
    {
        SCOPED_TRACE ("count " + std::to_string (count));
        // The eight spare values leave room for one whole extra group, so a run that goes too far
        // shows up as an overwritten marker.
        std::vector<float> in (static_cast<size_t> (count) + 8), out (in.size(), sentinel);
        for (size_t k = 0; k < in.size(); ++k)
            in[k] = static_cast<float> (k % 7) * 0.9f - 2.5f;
        if (count > 3)
            in[3] = std::numeric_limits<float>::quiet_NaN();
        const int taken = velmor::fastTanhInEights (in.data(), out.data(), count);
        // The division rounds down to whole groups: 35 gives 32, and 7 gives 0.
        ASSERT_EQ (taken, count / 8 * 8);
        for (size_t k = 0; k < out.size(); ++k)
        {
            const float expected = static_cast<int> (k) < taken ? velmor::fastTanh (in[k]) : sentinel;
            // Bits are compared because the NaN at index 3 would never equal itself as a float.
            EXPECT_EQ (std::bit_cast<uint32_t> (out[k]), std::bit_cast<uint32_t> (expected)) << "value " << k;
        }
    }
}

} // namespace
