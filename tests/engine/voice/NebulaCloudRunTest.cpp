/*
 * Checks that rendering a wavetable cloud in blocks gives the same bits as rendering it frame by
 * frame, and that a block makes no heap allocation. Each case builds a pseudo-random bank, brings
 * a cloud to its starting state and copies it; one copy then goes through renderWavetableCloudRun
 * and the other through renderWavetable. Grains, random generator and flags carry over from run to
 * run, so a slip in one run can also show in the frames after it.
 */
#include "engine/voice/NebulaCloudRun.h"
#include "engine/voice/NebulaCloud.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{

using velmor::NebulaCloudState;
using velmor::WavetableBank;

/** A bank whose rows differ at every step, frame and level (a fixed pseudo-random pattern). */
std::unique_ptr<WavetableBank> patternBank (int frames)
{
    auto bank = std::make_unique<WavetableBank>();
    bank->frames.resize (static_cast<size_t> (frames));
    uint32_t state = 2024u;
    for (auto& frame : bank->frames)
        for (auto& level : frame.levels)
            for (auto& value : level)
            {
                // The product wraps modulo 2^32, as unsigned arithmetic does. The top 24 bits fit
                // a float exactly, and scaling by 2^-23 less 1 gives values in [-1, 1): a state of
                // 0x80000000 yields 0.
                state = state * 1664525u + 1013904223u;
                value = static_cast<float> (state >> 8) * (1.0f / 8388608.0f) - 1.0f;
            }
    return bank;
}

template <typename T>
bool sameBits (const T& a, const T& b)
{
    // Stricter than ==: 0 and -0 differ, while a NaN matches a NaN of the same bits. T must be
    // trivially copyable for its bytes to stand for its value.
    return std::memcmp (&a, &b, sizeof (T)) == 0;
}

/** Where the cloud stands before the passage. */
enum class Start
{
    fresh,     ///< never rendered: the first frame seeds the grains
    rendered,  ///< a few frames rendered already
    layerMode, ///< set up by the layer renderer last: the first frame re-seeds
};

struct RunCase
{
    const char* label;
    int bankFrames, grains;
    float spread, travel, lengthMs;
    double rate;
    // Needs at least one entry: the warm-up reads hz[0] and the runs index modulo the size.
    std::vector<double> hz; ///< one per run, in turn
    float position, pan;
    Start start;
};

/** The run form against one renderWavetable call a frame: twin clouds
    render the same passage, runs of odd lengths (the frequency, position
    and pan standing in each, moving between them), and must give the same
    bits at every frame and leave the same state. Short grains respawn
    inside the runs, several at one frame where the grains start together. */
TEST (NebulaCloudRun, RunsRenderAsOneCallAFrame)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<RunCase> cases{
        { "four grains, 15 ms", 4, 4, 0.65f, 0.35f, 15.0f, 48000.0, { 220.0 }, 0.3f, 0.0f, Start::fresh },
        { "six grains at 2x, moving pitch",
          5,
          6,
          1.0f,
          1.0f,
          20.0f,
          96000.0,
          { 440.0, 441.5, 300.0 },
          0.6f,
          -0.4f,
          Start::rendered },
        { "eight grains at 4x, hard right",
          3,
          8,
          1.0f,
          1.0f,
          15.0f,
          192000.0,
          { 3000.0 },
          1.0f,
          1.0f,
          Start::rendered },
        { "a one-frame bank, hard left", 1, 8, 0.3f, 1.0f, 15.0f, 48000.0, { 55.0 }, 0.0f, -1.0f, Start::fresh },
        { "an empty bank", 0, 4, 0.65f, 0.35f, 15.0f, 48000.0, { 220.0 }, 0.3f, 0.0f, Start::rendered },
        { "a NaN position", 3, 4, 0.65f, 0.35f, 15.0f, 48000.0, { 330.0 }, nan, 0.2f, Start::rendered },
        { "no spread or travel, long grains",
          4,
          8,
          0.0f,
          0.0f,
          250.0f,
          48000.0,
          { 110.0 },
          0.25f,
          0.0f,
          Start::rendered },
        { "above the band limit, then NaN and infinite",
          2,
          4,
          0.65f,
          0.35f,
          15.0f,
          48000.0,
          { 30000.0, std::nan (""), inf, 500.0 },
          0.5f,
          0.0f,
          Start::rendered },
        { "after the layer renderer", 4, 6, 0.65f, 0.35f, 15.0f, 96000.0, { 220.0 }, 0.4f, 0.3f, Start::layerMode },
        { "no grains", 4, 0, 0.65f, 0.35f, 15.0f, 48000.0, { 220.0 }, 0.4f, 0.3f, Start::rendered },
    };
    // The lengths sum to 1939, so 24 runs pass through the table three times, 5817 frames. As 8
    // and 3 share no factor, each length meets each step of the three-run pan cycle once. No
    // length may exceed the 1000 frames of the output buffers.
    const std::array<size_t, 8> runLengths{ 1, 7, 129, 33, 512, 2, 255, 1000 };
    constexpr int runs = 24;

    for (const auto& c : cases)
    {
        const auto bank = patternBank (c.bankFrames);
        NebulaCloudState cloud;
        cloud.sampleRate = c.rate;
        cloud.grainCount = c.grains;
        // With no grains the division would give an infinite gain, hence the fixed 1. Four grains
        // give 1 / sqrt (1.6254), about 0.784.
        cloud.gain = c.grains > 0 ? 1.0f / std::sqrt (0.40635f * static_cast<float> (c.grains)) : 1.0f;
        cloud.spread = c.spread;
        cloud.travel = c.travel;
        cloud.grainLengthMs = c.lengthMs;
        cloud.generatorState = 0x4E454255u + static_cast<uint32_t> (c.bankFrames * 131 + c.grains);
        if (c.start == Start::rendered)
            for (int k = 0; k < 37; ++k)
            {
                float l = 0.0f, r = 0.0f;
                cloud.renderWavetable (*bank, c.hz[0], 0.5f, 0.0f, l, r);
            }
        if (c.start == Start::layerMode)
        {
            // The flags alone are enough: a cloud marked as initialised by the layer renderer must
            // seed its grains anew at the next wavetable frame.
            cloud.initialised = true;
            cloud.layerMode = true;
        }
        // Copied once the start is set up, so that both clouds hold the same grains and generator
        // state; an earlier copy would miss the warm-up frames.
        NebulaCloudState reference = cloud;

        std::vector<float> left (1000), right (1000);
        size_t frame = 0;
        for (int run = 0; run < runs; ++run)
        {
            const size_t n = runLengths[static_cast<size_t> (run) % runLengths.size()];
            const double hz = c.hz[static_cast<size_t> (run) % c.hz.size()];
            // The remainder keeps a moving position below 1: a base of 0.3 comes to 0.1 at run 8,
            // and a base of 1 starts from 0.
            const float position = std::isnan (c.position) ? c.position : std::fmod (c.position + 0.1f * run, 1.0f);
            const float pan = run % 3 == 2 ? -c.pan : c.pan;
            velmor::renderWavetableCloudRun (cloud, *bank, hz, position, pan, left.data(), right.data(), n);
            for (size_t k = 0; k < n; ++k, ++frame)
            {
                float l = 0.0f, r = 0.0f;
                reference.renderWavetable (*bank, hz, position, pan, l, r);
                // The first differing frame ends the whole test, since the clouds may have parted
                // for good by then.
                ASSERT_TRUE (sameBits (left[k], l) && sameBits (right[k], r))
                    << c.label << ": frame " << frame << " (run " << run << ", frame " << k << " of " << n
                    << "): " << left[k] << ", " << right[k] << " against " << l << ", " << r;
            }
        }
        EXPECT_TRUE (sameBits (cloud.grains, reference.grains)) << c.label << ": the grains";
        EXPECT_EQ (cloud.generatorState, reference.generatorState) << c.label;
        // Compared by bits, because EXPECT_EQ fails a NaN against itself.
        EXPECT_TRUE (sameBits (cloud.cachedBaseHz, reference.cachedBaseHz)) << c.label;
        EXPECT_EQ (cloud.initialised, reference.initialised) << c.label;
        EXPECT_EQ (cloud.layerMode, reference.layerMode) << c.label;
    }
}

TEST (NebulaCloudRun, RunAllocatesNothing)
{
    const auto bank = patternBank (4);
    NebulaCloudState cloud;
    cloud.sampleRate = 48000.0;
    cloud.grainCount = 8;
    cloud.grainLengthMs = 15.0f;
    std::array<float, 700> left{}, right{};
    // Declared after the bank, cloud and buffers, so that building them is not counted. The cloud
    // has not rendered yet, so the seeding of its grains is.
    velmor::test::ScopedAllocationCounter counter;
    velmor::renderWavetableCloudRun (cloud, *bank, 330.0, 0.4f, 0.1f, left.data(), right.data(), left.size());
    EXPECT_EQ (counter.allocations(), 0u);
}

} // namespace
