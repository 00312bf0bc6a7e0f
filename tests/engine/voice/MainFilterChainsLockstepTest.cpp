#include "FilterChainPassage.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

// The main filters fed in runs of frames against processMainFilters frame by
// frame on twin voices, with either filter held in bypass or fully wet in
// every serial plan, strict or not, and the parallel plan; inputs that turn
// zero, subnormal, NaN, infinite or stereo inside a run, or stop only the
// second filter's input; saturating inputs; post filter states set to NaN,
// infinities, subnormals, -0 or values that overflow before a run; parameter
// changes in the middle of the note. After every run the outputs and every
// filter state must be the same bits, and the straight loop must have taken
// its share of the frames.

namespace
{

using voicetest::ChainInputs;
using voicetest::ChainRole;
using voicetest::chainSetting;
using voicetest::FilterRunVoice;
using Frames = std::vector<std::array<float, 2>>;

constexpr int chunkCount = 80;
constexpr ChainRole held = ChainRole::held;
constexpr ChainRole wet = ChainRole::wet;

struct ChainLockstepCase
{
    const char* label;
    voicetest::FilterRunEdit setUp; ///< may be empty: the default sound
    ChainInputs inputs;
    voicetest::ChainBetweenRuns between; ///< may be empty
    int straightPercent;                 ///< the least share of the frames the straight loop must take
};

/** Before some runs, every main filter channel's post filter states set to
    values a run must take over as the per-frame path does. */
void presetStates (FilterRunVoice& rig, int chunk)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr std::array<float, 7> values{ std::numeric_limits<float>::quiet_NaN(),
                                           inf,
                                           1.0e-40f,
                                           -0.0f,
                                           3.0e38f,
                                           std::numeric_limits<float>::min(),
                                           -inf };
    if (chunk % 10 != 4)
        return;
    const float value = values[static_cast<size_t> (chunk / 10) % values.size()];
    // Alternately the first pair's, the second pair's or both pairs' channels.
    const size_t first = chunk % 30 == 14 ? 2 : 0;
    const size_t last = chunk % 30 == 24 ? 2 : 4;
    for (size_t k = first; k < last; ++k)
    {
        rig.voice->mainFilters[k].postFilterA.ic1eq = value;
        rig.voice->mainFilters[k].postFilterA.ic2eq = -value;
    }
}

const std::vector<ChainLockstepCase>& lockstepCases()
{
    using In = ChainInputs;
    const float nearOne = std::nextafter (1.0f, 0.0f);
    static const std::vector<ChainLockstepCase> cases{
        { "default sound", {}, In::monoFirst, {}, 95 },
        { "default sound, eventful", {}, In::eventful, {}, 70 },
        { "default sound, loud", {}, In::loud, {}, 70 },
        { "default sound, states preset", {}, In::monoFirst, presetStates, 95 },
        { "default sound, parameter changes", {}, In::eventful, voicetest::chainParameterChanges, 20 },
        { "1 to 2, held into wet", chainSetting (1, false, held, wet), In::eventful, {}, 60 },
        { "1 to 2, held into wet, states preset", chainSetting (1, false, held, wet), In::monoBoth, presetStates, 95 },
        { "1 to 2, wet into held", chainSetting (1, false, wet, held), In::eventful, {}, 55 },
        { "1 to 2, wet into wet", chainSetting (1, false, wet, wet), In::loud, {}, 60 },
        { "2 to 1, held into held", chainSetting (2, false, held, held), In::eventful, {}, 45 },
        { "2 to 1, held into wet", chainSetting (2, false, wet, held), In::eventful, {}, 45 },
        { "2 to 1, wet into held", chainSetting (2, false, held, wet), In::loud, {}, 45 },
        { "strict 1 to 2, held into held", chainSetting (1, true, held, held), In::eventful, {}, 45 },
        { "strict 1 to 2, held into wet", chainSetting (1, true, held, wet), In::eventful, {}, 45 },
        { "strict 1 to 2, wet into held", chainSetting (1, true, wet, held), In::eventful, {}, 40 },
        { "strict 2 to 1, held into wet", chainSetting (2, true, wet, held), In::loud, {}, 45 },
        { "strict 2 to 1, held into wet, states preset", chainSetting (2, true, wet, held), In::monoBoth, presetStates, 95 },
        { "parallel, held and held", chainSetting (0, false, held, held), In::eventful, {}, 60 },
        { "parallel, held and wet", chainSetting (0, false, held, wet), In::eventful, {}, 60 },
        { "1 to 2, held into wet, mixes near 1", chainSetting (1, false, held, wet, nearOne, nearOne), In::eventful, {}, 60 },
        { "1 to 2, held into wet, mix 0.999", chainSetting (1, false, held, wet, 1.0f, 0.999f), In::loud, {}, 60 },
        { "2 to 1, held into wet, mixes near 1", chainSetting (2, false, wet, held, nearOne, nearOne), In::eventful, {}, 45 },
        { "1 to 2, held into wet, parameter changes", chainSetting (1, false, held, wet), In::eventful, voicetest::chainParameterChanges, 35 },
    };
    return cases;
}

uint32_t bitsOf (float x)
{
    return std::bit_cast<uint32_t> (x);
}

bool sameCounts (const velmor::Voice& a, const velmor::Voice& b)
{
    for (size_t k = 0; k < a.mainFilters.size(); ++k)
        if (a.mainFilters[k].changeCounts() != b.mainFilters[k].changeCounts())
            return false;
    return true;
}

class MainFilterChainsLockstep : public ::testing::TestWithParam<size_t>
{
};

TEST_P (MainFilterChainsLockstep, RunsAgreeWithThePerFramePathBitForBit)
{
    const auto& c = lockstepCases()[GetParam()];
    SCOPED_TRACE (c.label);
    FilterRunVoice run (c.setUp);
    FilterRunVoice single (c.setUp);

    int n = 0, frames = 0, straightFrames = 0;
    for (int chunk = 0; chunk < chunkCount; ++chunk)
    {
        if (c.between)
        {
            c.between (run, chunk);
            c.between (single, chunk);
        }
        const int length =
            voicetest::chainChunkLengths[static_cast<size_t> (chunk) % voicetest::chainChunkLengths.size()];
        Frames f1, f2, direct;
        for (int i = 0; i < length; ++i)
        {
            const auto frame = voicetest::chainFrameAt (c.inputs, n++);
            f1.push_back (frame.filter1);
            f2.push_back (frame.filter2);
            direct.push_back (frame.direct);
        }
        Frames expected (static_cast<size_t> (length)), ran (static_cast<size_t> (length), { 5.0f, 5.0f });
        for (size_t i = 0; i < expected.size(); ++i)
            expected[i] = single.voice->processMainFilters (f1[i], f2[i], direct[i]);

        // Odd runs take processMainFiltersRun's steps one by one to count the
        // frames the straight loop takes; even runs call it whole.
        if (chunk % 2 == 1)
        {
            frames += length;
            for (int i = 0; i < length;)
            {
                const auto k = static_cast<size_t> (i);
                const int done = run.voice->runSettledMainFilters (&f1[k], &f2[k], &direct[k], &ran[k], length - i);
                if (done == 0)
                    ran[k] = run.voice->processMainFilters (f1[k], f2[k], direct[k]);
                straightFrames += done;
                i += done > 0 ? done : 1;
            }
        }
        else
            run.voice->processMainFiltersRun (f1.data(), f2.data(), direct.data(), ran.data(), length);

        for (size_t i = 0; i < expected.size(); ++i)
        {
            ASSERT_EQ (bitsOf (ran[i][0]), bitsOf (expected[i][0])) << "run " << chunk << ", frame " << i;
            ASSERT_EQ (bitsOf (ran[i][1]), bitsOf (expected[i][1])) << "run " << chunk << ", frame " << i;
        }
        ASSERT_EQ (voicetest::filterStageBits (*run.voice), voicetest::filterStageBits (*single.voice))
            << "filter states differ after run " << chunk;
        ASSERT_TRUE (sameCounts (*run.voice, *single.voice)) << "channel counts differ after run " << chunk;
    }

    EXPECT_GE (100 * straightFrames, c.straightPercent * frames)
        << "the straight loop took " << straightFrames << " of " << frames;

    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE (voicetest::sameBitsOf (run.renderFrame(), single.renderFrame())) << "rendered frame " << i;
}

INSTANTIATE_TEST_SUITE_P (Settings,
                          MainFilterChainsLockstep,
                          ::testing::Range<size_t> (0, lockstepCases().size()),
                          [] (const ::testing::TestParamInfo<size_t>& info) { return std::to_string (info.param); });

} // namespace
