#include "engine/voice/VoiceKernelTailLanes.h"
#include "engine/filters/FastTanh.h"
#include "engine/filters/SectionLanes.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

// The kernel pair's mixed outputs eight frames at a time against the scalar
// steps: each frame's dry mix and its tanh with the scalar bits, the run
// stopping before the first group of eight with a mixed value that is not a
// normal float, and nothing written from there on.

namespace
{

constexpr float sentinel = -12345.0f;
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float largest = std::numeric_limits<float>::max();
constexpr float smallest = std::numeric_limits<float>::min();
const float nan = std::bit_cast<float> (0x7fc00000u);

bool isNormalFloat (float x)
{
    const uint32_t exponent = std::bit_cast<uint32_t> (x) & 0x7f800000u;
    return exponent != 0u && exponent != 0x7f800000u;
}

/** The scalar step: the kernel pair's dry mix of one frame. */
float mixedFrame (float x, float y, float mix)
{
    return (y - x) * mix + x;
}

/** One frame's input and path sample that stops (or, for the rows marked, keeps) the run. */
struct OddFrame
{
    const char* name;
    float x;
    float y;
    bool holds;
};

const std::array<OddFrame, 11> oddFrames{ {
    { "mixed to zero", 0.25f, -0.25f, false }, // at mix 0.5: 0.25 + (-0.5) 0.5 = 0
    { "minus zero input and sample", -0.0f, -0.0f, false },
    { "mixed subnormal", 1.0e-39f, 1.0e-39f, false },
    { "difference overflows", -largest, largest, false },
    { "infinite sample", 0.5f, inf, false },
    { "NaN sample", 0.5f, nan, false },
    { "NaN input", nan, 0.5f, false },
    { "infinite input beside its negation", inf, -inf, false },
    { "largest normal holds", largest, largest, true },
    { "smallest normal holds", -smallest, -smallest, true },
    { "mix rounds near the smallest normal", 2.0f * smallest, 0.0f, true }, // 2 min - 2 min 0.5 = min
} };

TEST (VoiceKernelTailLanes, TakesTheLeadingGroupsOfEightWithTheScalarMixAndTanh)
{
    if (!velmor::sectionVexFormAvailable)
        GTEST_SKIP() << "no AVX on this processor";
    constexpr float mix = 0.5f;
    for (const auto& odd : oddFrames)
        for (const int count : { 0, 7, 8, 9, 16, 31, 64 })
            for (int at = 0; at <= count; ++at)
            {
                SCOPED_TRACE (std::string (odd.name) + ", " + std::to_string (count) + " frames, odd frame " +
                              std::to_string (at));
                std::vector<float> x (static_cast<size_t> (count) + 8), y (x.size());
                for (size_t k = 0; k < x.size(); ++k)
                {
                    x[k] = 0.3f - 0.07f * static_cast<float> (k % 9);
                    y[k] = -0.8f + 0.19f * static_cast<float> (k % 11);
                }
                x[static_cast<size_t> (at)] = odd.x;
                y[static_cast<size_t> (at)] = odd.y;
                ASSERT_EQ (isNormalFloat (mixedFrame (odd.x, odd.y, mix)), odd.holds);
                std::vector<float> mixed (x.size(), sentinel), tanhs (x.size(), sentinel);
                const int taken =
                    velmor::mixedTailInputsInEights (x.data(), y.data(), mix, count, mixed.data(), tanhs.data());
                int holding = 0;
                while (holding < count && isNormalFloat (mixedFrame (x[holding], y[holding], mix)))
                    ++holding;
                ASSERT_EQ (taken, holding / 8 * 8);
                for (int k = 0; k < static_cast<int> (x.size()); ++k)
                {
                    const float m = mixedFrame (x[k], y[k], mix);
                    const float expectedMixed = k < taken ? m : sentinel;
                    const float expectedTanh = k < taken ? velmor::fastTanh (m) : sentinel;
                    EXPECT_EQ (std::bit_cast<uint32_t> (mixed[k]), std::bit_cast<uint32_t> (expectedMixed))
                        << "frame " << k;
                    EXPECT_EQ (std::bit_cast<uint32_t> (tanhs[k]), std::bit_cast<uint32_t> (expectedTanh))
                        << "frame " << k;
                }
            }
}

TEST (VoiceKernelTailLanes, EachMixTakesItsOwnRoundingOfTheDifference)
{
    if (!velmor::sectionVexFormAvailable)
        GTEST_SKIP() << "no AVX on this processor";
    // Seeded inputs and samples of every size against mixes whose product
    // with the difference rounds, and the settled ends 0 and 1, where
    // (y - x) 1 + x is not y in general: any other form of the mix (y mix +
    // x (1 - mix), a fused multiply-add) rounds some frames apart.
    constexpr int frames = 256;
    std::vector<float> x (frames), y (frames), mixed (frames), tanhs (frames);
    uint32_t seed = 0x2545f491u;
    const auto next = [&seed]
    {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float> (seed >> 8) / 16777216.0f; // [0, 1)
    };
    for (int k = 0; k < frames; ++k)
    {
        const float scale = k % 3 == 0 ? 1.0e-3f : k % 3 == 1 ? 1.0f : 40.0f;
        x[k] = (2.0f * next() - 1.0f) * scale;
        y[k] = (2.0f * next() - 1.0f) * (k % 5 == 0 ? 100.0f : 1.0f);
    }
    for (const float mix : { 0.0f, 1.0f, 0.3f, 0.7071068f, 1.0e-3f })
    {
        SCOPED_TRACE ("mix " + std::to_string (mix));
        ASSERT_EQ (velmor::mixedTailInputsInEights (x.data(), y.data(), mix, frames, mixed.data(), tanhs.data()),
                   frames);
        for (int k = 0; k < frames; ++k)
        {
            EXPECT_EQ (std::bit_cast<uint32_t> (mixed[k]), std::bit_cast<uint32_t> (mixedFrame (x[k], y[k], mix)))
                << "frame " << k;
            EXPECT_EQ (std::bit_cast<uint32_t> (tanhs[k]), std::bit_cast<uint32_t> (velmor::fastTanh (mixed[k])))
                << "frame " << k;
        }
    }
}

} // namespace
