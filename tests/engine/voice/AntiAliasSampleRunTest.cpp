/*
 * Checks that antiAliasSampleRun, which filters a run of stereo frames and writes one output per
 * sample, gives the same bits as process() called frame by frame. A reference pair of filters and
 * a copy of it start from equal states and take the same frames in consecutive runs, so outputs
 * and states must still agree after each run. A separate test passes a count of zero and expects
 * outputs and states to stay as they were.
 */
#include "engine/voice/VoiceRecords.h"
#include "engine/voice/VoiceSampleRenderSteps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace
{

using velmor::AntiAliasFilter;

uint32_t bits (float x)
{
    return std::bit_cast<uint32_t> (x);
}

/** Normal values, zeros of both signs, subnormals, the normal limits,
    infinities, NaN, noise and an impulse ringing out through the subnormal range. */
std::vector<float> awkwardInputs()
{
    constexpr auto limits = std::numeric_limits<float>{};
    std::vector<float> values{
        0.0f,  -0.0f,        1.0e-40f,      -1.0e-40f,         limits.min(),       -limits.min(),      1.0f,
        -1.0f, limits.max(), -limits.max(), limits.infinity(), -limits.infinity(), limits.quiet_NaN(), 3.0e38f,
        0.5f
    };
    std::mt19937 random (11);
    std::uniform_real_distribution<float> signal (-1.5f, 1.5f);
    for (int i = 0; i < 3000; ++i)
        values.push_back (signal (random));
    values.push_back (1.0f);
    values.insert (values.end(), 5000, 0.0f);
    return values;
}

struct RunCase
{
    int factor;          ///< the filters' oversampling factor (1: the filters pass frames through)
    int framesPerSample; ///< frames per output sample
    int samplesPerRun;
};

class AntiAliasSampleRun : public ::testing::TestWithParam<RunCase>
{
};

TEST_P (AntiAliasSampleRun, RunsMatchProcessFrameByFrameBitForBit)
{
    const auto c = GetParam();
    std::array<AntiAliasFilter, 2> reference{};
    reference[0].prepare (48000.0, c.factor);
    reference[1].prepare (44100.0, c.factor); // each side keeps its own coefficients
    // Copied after prepare(), so both pairs hold the same coefficients and state when the first
    // run begins.
    auto run = reference;

    const auto inputs = awkwardInputs();
    const auto n = static_cast<size_t> (c.framesPerSample);
    const auto samples = static_cast<size_t> (c.samplesPerRun);
    std::vector<std::array<float, 2>> frames (samples * n);
    std::vector<std::array<float, 2>> out (samples);

    // The filters are not reset between runs, so state carries over. A rest too short for a full
    // run is dropped: of the 8016 inputs, runs of 64 samples at 2 frames use 62 * 128 = 7936 and
    // leave 80.
    for (size_t start = 0; start + samples * n <= inputs.size(); start += samples * n)
    {
        std::vector<std::array<float, 2>> expected (samples);
        for (size_t f = 0; f < samples * n; ++f)
        {
            // The right side reads the signal backwards, so input 0 on the left meets input 8015
            // on the right, and the special values of one side run beside the zero tail of the
            // other.
            frames[f] = { inputs[start + f], inputs[inputs.size() - 1 - start - f] };
            // Later frames overwrite their sample's slot, so the last one counts: at 4 frames per
            // sample, frames 0 to 3 write expected[0] and frame 3's output stays.
            expected[f / n] = { reference[0].process (frames[f][0]), reference[1].process (frames[f][1]) };
        }

        velmor::sampleRender::antiAliasSampleRun (run, frames.data(), c.samplesPerRun, c.framesPerSample, out.data());
        for (size_t i = 0; i < samples; ++i)
        {
            // Compared as bits, since as floats a NaN would differ from itself and -0 would equal
            // +0.
            ASSERT_EQ (bits (out[i][0]), bits (expected[i][0])) << "left, input " << start << ", sample " << i;
            ASSERT_EQ (bits (out[i][1]), bits (expected[i][1])) << "right, input " << start << ", sample " << i;
        }
        // Checking the states after each run shows a wrong state in the run that caused it, even
        // where the outputs still agree.
        for (size_t side = 0; side < 2; ++side)
            for (size_t k = 0; k < 2; ++k)
                for (size_t j = 0; j < 2; ++j)
                    ASSERT_EQ (bits (run[side].sections[k].state[j]), bits (reference[side].sections[k].state[j]))
                        << "side " << side << ", input " << start << ", section " << k << ", state " << j;
    }
}

INSTANTIATE_TEST_SUITE_P (Runs,
                          AntiAliasSampleRun,
                          ::testing::Values (RunCase{ 2, 2, 1 },
                                             RunCase{ 2, 2, 2 },
                                             RunCase{ 2, 2, 3 },
                                             RunCase{ 2, 2, 64 },
                                             RunCase{ 4, 4, 1 },
                                             RunCase{ 4, 4, 5 },
                                             RunCase{ 4, 4, 64 },
                                             RunCase{ 2, 1, 7 },
                                             RunCase{ 1, 2, 9 }));

TEST (AntiAliasSampleRunEdges, AnEmptyRunLeavesTheStateAndTheOutputs)
{
    std::array<AntiAliasFilter, 2> filters{};
    filters[0].prepare (48000.0, 2);
    filters[1].prepare (48000.0, 2);
    filters[0].process (0.7f);
    const auto before = filters;

    const std::array<float, 2> frame{ 1.0f, 1.0f };
    std::array<float, 2> out{ 0.25f, 0.5f };
    velmor::sampleRender::antiAliasSampleRun (filters, &frame, 0, 2, &out);
    EXPECT_EQ (out[0], 0.25f);
    EXPECT_EQ (out[1], 0.5f);
    for (size_t side = 0; side < 2; ++side)
        for (size_t k = 0; k < 2; ++k)
            EXPECT_EQ (filters[side].sections[k].state, before[side].sections[k].state);
}

} // namespace
