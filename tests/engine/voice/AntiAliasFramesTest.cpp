/*
 * Checks that antiAliasFramePair, which takes a group of up to four frames for two filters at
 * once, gives the same bits as calling process on each filter sample by sample. Both paths start
 * from equal filters and run through one long list of awkward inputs, keeping their state from
 * step to step. Outputs and filter states are compared after each step, so a difference is caught
 * where it first arises.
 */
#include "engine/voice/VoiceRecords.h"
#include "engine/voice/VoiceSampleRenderSteps.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace
{

using velmor::AntiAliasFilter;

// Comparing bits tells 0.0 from -0.0 and lets a NaN equal an identical NaN, neither of which a
// float comparison does.
uint32_t bits (float x)
{
    return std::bit_cast<uint32_t> (x);
}

/** Inputs that reach every branch of the flush: normal values, zeros of both
    signs, subnormals, the largest and smallest normals, infinities and NaN,
    and a decay into silence. */
std::vector<float> awkwardInputs()
{
    constexpr auto limits = std::numeric_limits<float>{};
    // For float, min() is the smallest positive normal value, not the most negative one; 1.0e-40
    // lies below it and is subnormal.
    std::vector<float> values{ 0.0f,  -0.0f, 1.0e-40f, -1.0e-40f, limits.min(),       -limits.min(),
                               1.0f,  -1.0f, limits.max(), -limits.max(), limits.infinity(), -limits.infinity(),
                               limits.quiet_NaN(), 3.0e38f, 0.5f };
    // The fixed seed makes every run use the same signal.
    std::mt19937 random (7);
    std::uniform_real_distribution<float> signal (-1.5f, 1.5f);
    for (int i = 0; i < 4000; ++i)
        values.push_back (signal (random));

    // An impulse ringing out into silence takes the states through the subnormal range.
    values.push_back (1.0f);
    values.insert (values.end(), 6000, 0.0f);
    return values;
}

void expectSameState (const AntiAliasFilter& a, const AntiAliasFilter& b, size_t step, const char* side)
{
    for (size_t k = 0; k < 2; ++k)
        for (size_t j = 0; j < 2; ++j)
            ASSERT_EQ (bits (a.sections[k].state[j]), bits (b.sections[k].state[j]))
                << side << " step " << step << " section " << k << " state " << j;
}

class AntiAliasFrames : public ::testing::TestWithParam<int>
{
};

TEST_P (AntiAliasFrames, TheFramePathMatchesProcessBitForBit)
{
    const int factor = GetParam();
    std::array<AntiAliasFilter, 2> reference{};
    std::array<AntiAliasFilter, 2> framed{};
    reference[0].prepare (48000.0, factor);
    reference[1].prepare (44100.0, factor); // the sides may differ: each keeps its own coefficients
    // Copied after prepare, so both paths begin with the same coefficients and state.
    framed = reference;

    const auto inputs = awkwardInputs();
    const auto count = static_cast<size_t> (factor >= 4 ? 4 : factor >= 2 ? 2 : 1);
    // The list has 15 + 4000 + 1 + 6000 = 10016 values; with four frames a step the last start is
    // 10008, which keeps both indexes below in range.
    for (size_t start = 0; start + 2 * count <= inputs.size(); start += count)
    {
        std::array<float, 4> left{};
        std::array<float, 4> right{};
        std::array<float, 2> expected{};
        for (size_t i = 0; i < count; ++i)
        {
            left[i] = inputs[start + i];
            // The right side reads the list backwards, so the two filters get different inputs in
            // the same step and a mix-up of sides shows.
            right[i] = inputs[inputs.size() - 1 - start - i];
            // Every sample goes through process, but only the result of the last one in the group
            // is kept, as the pair call returns one value per side.
            expected = { reference[0].process (left[i]), reference[1].process (right[i]) };
        }

        const auto output = velmor::sampleRender::antiAliasFramePair (framed, left, right, static_cast<int> (count));
        ASSERT_EQ (bits (output[0]), bits (expected[0])) << "left, step " << start;
        ASSERT_EQ (bits (output[1]), bits (expected[1])) << "right, step " << start;
        expectSameState (framed[0], reference[0], start, "left");
        expectSameState (framed[1], reference[1], start, "right");
    }
}

INSTANTIATE_TEST_SUITE_P (Factors, AntiAliasFrames, ::testing::Values (1, 2, 4));

TEST (AntiAliasFramesEdges, NoFramesGiveSilenceAndLeaveTheState)
{
    std::array<AntiAliasFilter, 2> filters{};
    filters[0].prepare (48000.0, 2);
    filters[1].prepare (48000.0, 2);
    // One sample gives the left filter some history, so a state that was cleared or advanced could
    // be noticed.
    filters[0].process (0.7f);
    const auto before = filters;

    // With a count of 0 the inputs of 1.0 must have no effect on the output or the states.
    const auto output = velmor::sampleRender::antiAliasFramePair (filters, { 1.0f }, { 1.0f }, 0);
    EXPECT_EQ (bits (output[0]), bits (0.0f));
    EXPECT_EQ (bits (output[1]), bits (0.0f));
    expectSameState (filters[0], before[0], 0, "left");
    expectSameState (filters[1], before[1], 0, "right");
}

} // namespace
