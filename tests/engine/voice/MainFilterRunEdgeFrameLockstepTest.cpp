#include "FilterRunPassage.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

// The default sound's main filters in runs of frames against the per-frame
// path on twin voices, with a frame the straight loop must not take (zero,
// subnormal, NaN, infinite, stereo) at each position of a four-frame group,
// in filter 1's input, filter 2's input or the direct pair, in runs of 1 to 5,
// 15 to 17 and 128 frames; and stretches of the smallest normal inputs,
// which the loop takes without flushing their tanh; and post filter states
// that overflow, are not finite, subnormal or -0 at the start of a run, which
// the loop must flush as the per-frame path does.

namespace
{

using voicetest::FilterRunVoice;
using Frames = std::vector<std::array<float, 2>>;

constexpr std::array<int, 9> runLengths{ 1, 2, 3, 4, 5, 15, 16, 17, 128 };
constexpr int groupFrames = 4;

enum class Target
{
    filter1,
    filter2,
    direct
};

struct EdgeCase
{
    const char* label;
    Target target;
    float left;
    float right;
    bool tinyStretch; ///< every frame of the run a small normal input, not only the edge frames
    float presetState = 0.0f; ///< when not 0: the post filters' states set to it (and its negative) before each run
    size_t firstPresetChannel = 0; ///< 2: only filter 2's channels
};

constexpr float smallestNormal = std::numeric_limits<float>::min();
constexpr float largestSubnormal = std::numeric_limits<float>::min() - std::numeric_limits<float>::denorm_min();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

const std::vector<EdgeCase>& edgeCases()
{
    static const std::vector<EdgeCase> cases{
        { "zero", Target::filter1, 0.0f, 0.0f, false },
        { "minus zero", Target::filter1, -0.0f, -0.0f, false },
        { "largest subnormal", Target::filter1, largestSubnormal, largestSubnormal, false },
        { "smallest subnormal", Target::filter1, -std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min(), false },
        { "smallest normal", Target::filter1, smallestNormal, smallestNormal, false },
        { "minus smallest normal", Target::filter1, -smallestNormal, -smallestNormal, false },
        { "NaN", Target::filter1, nan, nan, false },
        { "infinite", Target::filter1, inf, inf, false },
        { "minus infinite", Target::filter1, -inf, -inf, false },
        { "stereo", Target::filter1, 0.25f, std::nextafter (0.25f, 1.0f), false },
        { "NaN into filter 2", Target::filter2, nan, nan, false },
        { "subnormal into filter 2", Target::filter2, largestSubnormal, largestSubnormal, false },
        { "infinite into filter 2", Target::filter2, inf, inf, false },
        { "NaN direct", Target::direct, nan, nan, false },
        { "infinite direct", Target::direct, -inf, -inf, false },
        { "smallest normals with a zero", Target::filter1, 0.0f, 0.0f, true },
        { "smallest normals with a subnormal", Target::filter1, largestSubnormal, largestSubnormal, true },
        { "states that overflow", Target::filter1, 0.0f, 0.0f, false, 3.0e38f },
        { "NaN states", Target::filter1, 0.0f, 0.0f, false, nan },
        { "infinite states", Target::filter1, 0.0f, 0.0f, false, inf },
        { "subnormal states", Target::filter1, 0.0f, 0.0f, false, largestSubnormal },
        { "minus zero states", Target::filter1, 0.0f, 0.0f, false, -0.0f },
        { "smallest normal states", Target::filter1, 0.0f, 0.0f, false, smallestNormal },
        { "NaN states in filter 2", Target::filter1, 0.0f, 0.0f, false, nan, 2 },
        { "infinite states in filter 2", Target::filter1, 0.0f, 0.0f, false, -inf, 2 },
        { "states in filter 2 that overflow", Target::filter1, 0.0f, 0.0f, false, -3.0e38f, 2 },
        { "subnormal states in filter 2", Target::filter1, 0.0f, 0.0f, false, -largestSubnormal, 2 },
    };
    return cases;
}

/** Filter 1's input of a healthy mono frame n, or with tinyStretch a normal within a few steps of the smallest. */
float monoInputAt (int n, bool tinyStretch)
{
    if (tinyStretch)
        return (n % 2 == 0 ? 1.0f : -1.0f) * smallestNormal * static_cast<float> (1 + n % 7);
    return 0.3f * std::sin (0.05f * static_cast<float> (n)) + 0.01f;
}

uint32_t bitsOf (float x)
{
    return std::bit_cast<uint32_t> (x);
}

/** Sets every main filter channel's post filter states, as a state a run must
    take over whatever it holds; a value of +0 leaves them. */
void presetStates (velmor::Voice& voice, float value, size_t firstChannel)
{
    if (std::bit_cast<uint32_t> (value) == 0u)
        return;
    for (size_t k = firstChannel; k < voice.mainFilters.size(); ++k)
    {
        voice.mainFilters[k].postFilterA.ic1eq = value;
        voice.mainFilters[k].postFilterA.ic2eq = -value;
    }
}

/** The first thing that differs between the voices' filter stages, or null. */
const char* firstDifference (const velmor::Voice& a, const velmor::Voice& b)
{
    for (size_t k = 0; k < a.mainFilters.size(); ++k)
    {
        if (voicetest::channelStateBits (a.mainFilters[k]) != voicetest::channelStateBits (b.mainFilters[k]))
            return "channel states";
        if (a.mainFilters[k].changeCounts() != b.mainFilters[k].changeCounts())
            return "channel counts";
    }
    if (!voicetest::sameBitsOf (a.routingChangeOver.lastPair, b.routingChangeOver.lastPair))
        return "routing fade";
    return nullptr;
}

class MainFilterRunEdgeFrame : public ::testing::TestWithParam<size_t>
{
};

TEST_P (MainFilterRunEdgeFrame, RunsAgreeWithThePerFramePathAtEveryPositionOfAGroup)
{
    const auto& c = edgeCases()[GetParam()];
    SCOPED_TRACE (c.label);
    FilterRunVoice run ({});
    FilterRunVoice single ({});

    int n = 0;
    for (const int length : runLengths)
        for (int position = 0; position < groupFrames; ++position)
        {
            SCOPED_TRACE ("run of " + std::to_string (length) + ", position " + std::to_string (position));
            Frames f1, f2, direct;
            for (int i = 0; i < length; ++i, ++n)
            {
                const float x = monoInputAt (n, c.tinyStretch);
                std::array<std::array<float, 2>, 3> frame{ { { x, x }, { 0.0f, 0.0f }, { 0.0f, 0.0f } } };
                // The edge frame at this position of the first and of the last group.
                const bool edge = i % groupFrames == position && (i < groupFrames || i + groupFrames >= length);
                if (edge)
                    frame[static_cast<size_t> (c.target)] = { c.left, c.right };
                f1.push_back (frame[0]);
                f2.push_back (frame[1]);
                direct.push_back (frame[2]);
            }
            presetStates (*run.voice, c.presetState, c.firstPresetChannel);
            presetStates (*single.voice, c.presetState, c.firstPresetChannel);
            Frames expected (f1.size()), ran (f1.size(), { 5.0f, 5.0f });
            for (size_t i = 0; i < f1.size(); ++i)
                expected[i] = single.voice->processMainFilters (f1[i], f2[i], direct[i]);
            run.voice->processMainFiltersRun (f1.data(), f2.data(), direct.data(), ran.data(), length);

            for (size_t i = 0; i < expected.size(); ++i)
            {
                ASSERT_EQ (bitsOf (ran[i][0]), bitsOf (expected[i][0])) << "frame " << i;
                ASSERT_EQ (bitsOf (ran[i][1]), bitsOf (expected[i][1])) << "frame " << i;
            }
            const char* difference = firstDifference (*run.voice, *single.voice);
            ASSERT_EQ (difference, nullptr) << difference << " differ";
        }

    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE (voicetest::sameBitsOf (run.renderFrame(), single.renderFrame())) << "rendered frame " << i;
}

INSTANTIATE_TEST_SUITE_P (Frames,
                          MainFilterRunEdgeFrame,
                          ::testing::Range<size_t> (0, edgeCases().size()),
                          [] (const ::testing::TestParamInfo<size_t>& info) { return std::to_string (info.param); });

} // namespace
