#include "engine/filters/SectionLanes.h"
#include "engine/voice/VoiceTwinInputLanes.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

// The twin head inputs four frames at a time against a frame-by-frame
// reference: a frame holds when its two channels (summed with the other
// filter's with strict) have the same bits and are normal floats. The run
// takes the leading groups of four that hold whole, their left values; the
// whole-run form takes its groups of eight all or none.

namespace
{

using Frames = std::vector<std::array<float, 2>>;

constexpr int frameCount = 13; ///< three groups of four and one frame over
constexpr float sentinel = -12345.0f;

bool isNormalFloat (float x)
{
    const uint32_t exponent = std::bit_cast<uint32_t> (x) & 0x7f800000u;
    return exponent != 0u && exponent != 0x7f800000u;
}

/** True when a frame's two channels (summed with strict) have the same bits and are normal floats. */
bool frameHolds (std::array<float, 2> own, std::array<float, 2> other, bool strict)
{
    const float left = strict ? own[0] + other[0] : own[0];
    const float right = strict ? own[1] + other[1] : own[1];
    return std::bit_cast<uint32_t> (left) == std::bit_cast<uint32_t> (right) && isNormalFloat (left);
}

/** The frames from the first that hold, one at a time. */
int leadingFramesThatHold (const Frames& own, const Frames& other, bool strict)
{
    int k = 0;
    while (k < frameCount && frameHolds (own[k], other[k], strict))
        ++k;
    return k;
}

/** One frame that breaks (or, for the last rows, keeps) the run. */
struct OddFrame
{
    const char* name;
    std::array<float, 2> own;
    std::array<float, 2> other; ///< read with strict only
    bool strict;
};

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float largest = std::numeric_limits<float>::max();
constexpr float smallest = std::numeric_limits<float>::min();

const std::array<OddFrame, 14> oddFrames{ {
    { "channels one step apart", { 0.5f, 0.50000006f }, {}, false },
    { "both zero", { 0.0f, 0.0f }, {}, false },
    { "zero and minus zero", { 0.0f, -0.0f }, {}, false },
    { "both subnormal", { 1.0e-40f, 1.0e-40f }, {}, false },
    { "both infinite", { inf, inf }, {}, false },
    { "both NaN", { std::bit_cast<float> (0x7fc00000u), std::bit_cast<float> (0x7fc00000u) }, {}, false },
    { "largest normal holds", { largest, largest }, {}, false },
    { "smallest normal holds", { -smallest, -smallest }, {}, false },
    { "strict: sum overflows", { largest, largest }, { largest, largest }, true },
    { "strict: other channels apart", { 0.25f, 0.25f }, { 0.5f, 0.75f }, true },
    { "strict: sum cancels to zero", { 0.25f, 0.25f }, { -0.25f, -0.25f }, true },
    { "strict: sum subnormal", { 2.0e-38f, 2.0e-38f }, { -1.9e-38f, -1.9e-38f }, true },
    { "strict: sum NaN", { inf, inf }, { -inf, -inf }, true },
    { "strict: own apart, sums the same", { 1.0f, 0.5f }, { 0.0f, 0.5f }, true },
} };

TEST (VoiceTwinInputLanes, TakesTheLeadingGroupsOfFourThatHoldWholeWithTheirLeftValues)
{
    if (!velmor::sectionVexFormAvailable)
        GTEST_SKIP() << "no AVX on this processor";
    for (const auto& odd : oddFrames)
        for (int at = 0; at < frameCount; ++at)
        {
            SCOPED_TRACE (std::string (odd.name) + " at frame " + std::to_string (at));
            Frames own (frameCount), other (frameCount);
            for (int k = 0; k < frameCount; ++k)
            {
                const float v = 0.1f + 0.03f * static_cast<float> (k) * (k % 2 == 0 ? 1.0f : -1.0f);
                own[k] = { v, v };
                other[k] = { 0.2f - v, 0.2f - v };
            }
            own[at] = odd.own;
            other[at] = odd.other;
            std::vector<float> inputs (frameCount, sentinel);
            const int taken = odd.strict ? velmor::takenTwinInputsInFours<true> (
                                               own.data(), other.data(), frameCount, inputs.data())
                                         : velmor::takenTwinInputsInFours<false> (
                                               own.data(), other.data(), frameCount, inputs.data());
            const int holding = leadingFramesThatHold (own, other, odd.strict);
            ASSERT_EQ (taken, holding / 4 * 4);
            for (int k = 0; k < frameCount; ++k)
            {
                const float expected = k >= taken ? sentinel : odd.strict ? own[k][0] + other[k][0] : own[k][0];
                EXPECT_EQ (std::bit_cast<uint32_t> (inputs[k]), std::bit_cast<uint32_t> (expected)) << "frame " << k;
            }
        }
}

TEST (VoiceTwinInputLanes, WholeEightsTakeTheGroupsOnlyWhenEveryFrameHoldsAndWriteNothingPast)
{
    if (!velmor::sectionVexFormAvailable)
        GTEST_SKIP() << "no AVX on this processor";
    constexpr int frames = 24; ///< three groups of eight
    for (const auto& odd : oddFrames)
        for (const int count : { 0, 7, 8, 15, 16, 23, 24 })
            for (int at = 0; at < frames; ++at)
            {
                SCOPED_TRACE (std::string (odd.name) + ", " + std::to_string (count) + " frames, odd frame " +
                              std::to_string (at));
                Frames own (frames), other (frames);
                for (int k = 0; k < frames; ++k)
                {
                    const float v = 0.1f + 0.03f * static_cast<float> (k) * (k % 2 == 0 ? 1.0f : -1.0f);
                    own[k] = { v, v };
                    other[k] = { 0.2f - v, 0.2f - v };
                }
                own[at] = odd.own;
                other[at] = odd.other;
                std::vector<float> inputs (frames, sentinel);
                const int taken =
                    odd.strict
                        ? velmor::wholeTwinInputsInEights<true> (own.data(), other.data(), count, inputs.data())
                        : velmor::wholeTwinInputsInEights<false> (own.data(), other.data(), count, inputs.data());
                const int whole = count / 8 * 8;
                ASSERT_EQ (taken, at >= whole || frameHolds (odd.own, odd.other, odd.strict) ? whole : 0);
                for (int k = 0; k < frames; ++k)
                {
                    if (k < whole && taken == 0)
                        continue; // written, but not taken
                    const float expected = k >= whole ? sentinel : odd.strict ? own[k][0] + other[k][0] : own[k][0];
                    EXPECT_EQ (std::bit_cast<uint32_t> (inputs[k]), std::bit_cast<uint32_t> (expected))
                        << "frame " << k;
                }
            }
}

} // namespace
