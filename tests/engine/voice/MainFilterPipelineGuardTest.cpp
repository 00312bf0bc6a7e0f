#include "FilterChainPassage.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

// Pins the exact outputs and filter states of the main filters fed in every
// run length from 1 to 300 (so every remainder of the pipelined groups, lags
// and blocks), each run after one frame through processMainFilters as a
// steady run's full frame takes it: the default sound and the other serial
// and parallel plans, inputs that turn zero, subnormal, NaN, infinite or
// stereo at every position of a group, signals quiet enough that the
// filters' values cross the flush edge, post filter states set near that
// edge or non-finite before a run, and parameter changes in the middle of
// the note. Recorded before the pipelined run's groups and the full frame's
// one-frame step changed. Set VELMORA_PRINT_MAIN_FILTER_PIPELINE=1 to print
// the current code's hashes.

namespace
{

using voicetest::ChainInputs;
using voicetest::ChainRole;
using voicetest::chainSetting;
using voicetest::FilterRunVoice;

constexpr int longestRun = 300;
constexpr ChainRole held = ChainRole::held;
constexpr ChainRole wet = ChainRole::wet;

/** What a case does to the voice before run `run`. */
using BeforeRun = void (*) (FilterRunVoice&, int run);

struct PipelineCase
{
    const char* label;
    voicetest::FilterRunEdit setUp; ///< may be empty: the default sound
    ChainInputs inputs;
    float level;       ///< every input scaled by this
    BeforeRun before;  ///< may be null
    uint64_t expectedHash;
};

/** Every 17th run, all main filter channels' post filter states set to a
    value near the flush edge or not finite. */
void edgeStates (FilterRunVoice& rig, int run)
{
    constexpr std::array<float, 8> values{ 2.0e-38f,
                                           std::numeric_limits<float>::min(),
                                           -1.5e-38f,
                                           1.0e-40f,
                                           std::numeric_limits<float>::quiet_NaN(),
                                           std::numeric_limits<float>::infinity(),
                                           -0.0f,
                                           3.0e38f };
    if (run % 17 != 3)
        return;
    const float value = values[static_cast<size_t> (run / 17) % values.size()];
    for (auto& unit : rig.voice->mainFilters)
    {
        unit.postFilterA.ic1eq = value;
        unit.postFilterA.ic2eq = -0.5f * value;
    }
}

void parameterChanges (FilterRunVoice& rig, int run)
{
    voicetest::chainParameterChanges (rig, run / 4);
}

voicetest::FilterRunFrame scaledFrame (const PipelineCase& c, int n)
{
    auto frame = voicetest::chainFrameAt (c.inputs, n);
    for (auto* pair : { &frame.filter1, &frame.filter2, &frame.direct })
        for (float& x : *pair)
            x *= c.level;
    return frame;
}

voicetest::OutputHash renderCase (const PipelineCase& c)
{
    FilterRunVoice rig (c.setUp);
    voicetest::OutputHash hash;
    int n = 0;
    for (int length = 1; length <= longestRun; ++length)
    {
        if (c.before != nullptr)
            c.before (rig, length);
        // The full frame's one frame, then the run.
        const auto full = scaledFrame (c, n++);
        const auto out = rig.voice->processMainFilters (full.filter1, full.filter2, full.direct);
        hash.add (out[0]);
        hash.add (out[1]);

        std::vector<std::array<float, 2>> f1, f2, direct, outputs (static_cast<size_t> (length), { 7.0f, 7.0f });
        for (int i = 0; i < length; ++i)
        {
            const auto frame = scaledFrame (c, n++);
            f1.push_back (frame.filter1);
            f2.push_back (frame.filter2);
            direct.push_back (frame.direct);
        }
        rig.voice->processMainFiltersRun (f1.data(), f2.data(), direct.data(), outputs.data(), length);
        for (const auto& pair : outputs)
        {
            hash.add (pair[0]);
            hash.add (pair[1]);
        }
        for (const uint32_t bits : voicetest::filterStageBits (*rig.voice))
            hash.addWord (bits);
    }
    for (int i = 0; i < 256; ++i)
    {
        const auto out = rig.renderFrame();
        hash.add (out[0]);
        hash.add (out[1]);
    }
    return hash;
}

const std::vector<PipelineCase>& pipelineCases()
{
    using In = ChainInputs;
    // Quiet enough that the low-pass values come near the smallest normal float.
    constexpr float quiet = 6.0e-38f;
    static const std::vector<PipelineCase> cases{
        { "default sound", {}, In::monoFirst, 1.0f, nullptr, 0xf56c0345f8b2b873ull },
        { "default sound, eventful", {}, In::eventful, 1.0f, nullptr, 0x1fe1b2da1a6f0a23ull },
        { "default sound, loud", {}, In::loud, 1.0f, nullptr, 0x7bc7ae05ffc01043ull },
        { "default sound, quiet", {}, In::monoFirst, quiet, nullptr, 0xfb744ab7bd216b5full },
        { "default sound, quiet and eventful", {}, In::eventful, quiet, nullptr, 0x3766070ba687b50eull },
        { "default sound, states near the edge", {}, In::monoFirst, 1.0f, edgeStates, 0x5dc7a22f5e9ff3a3ull },
        { "default sound, parameter changes", {}, In::eventful, 1.0f, parameterChanges, 0x991777d11710039eull },
        { "1 to 2, wet into wet", chainSetting (1, false, wet, wet), In::eventful, 1.0f, nullptr, 0x0acf4a2ec3dc1a96ull },
        { "1 to 2, wet into wet, quiet", chainSetting (1, false, wet, wet), In::monoBoth, quiet, nullptr, 0xbe5aaed8d9402ea7ull },
        { "1 to 2, wet into held, states near the edge", chainSetting (1, false, wet, held), In::monoBoth, 1.0f, edgeStates, 0x1f7279f2879838f3ull },
        { "1 to 2, held into wet", chainSetting (1, false, held, wet), In::eventful, 1.0f, nullptr, 0x9c4adb90b1030b15ull },
        { "1 to 2, held into held", chainSetting (1, false, held, held), In::loud, 1.0f, nullptr, 0xa96a45d7c63fa0e8ull },
        { "strict 1 to 2, wet into held", chainSetting (1, true, wet, held), In::eventful, 1.0f, nullptr, 0xda879ff100fbf368ull },
        { "strict 1 to 2, wet into wet, quiet", chainSetting (1, true, wet, wet), In::eventful, quiet, nullptr, 0x47d2028e542c827full },
        { "2 to 1, wet into held", chainSetting (2, false, held, wet), In::eventful, 1.0f, nullptr, 0x9fe523642e343135ull },
        { "strict 2 to 1, wet into wet", chainSetting (2, true, wet, wet), In::loud, 1.0f, nullptr, 0xbd457076575e69ffull },
        { "parallel, wet and held", chainSetting (0, false, wet, held), In::eventful, 1.0f, nullptr, 0x9e2d59898c0ae0ffull },
        { "parallel, wet and wet, states near the edge", chainSetting (0, false, wet, wet), In::monoBoth, 1.0f, edgeStates, 0xc0e7cf0caa221427ull },
        { "1 to 2, wet into held, mixes 0.5", chainSetting (1, false, wet, held, 0.5f, 0.5f), In::eventful, 1.0f, nullptr, 0xf454266b221035f1ull },
    };
    return cases;
}

TEST (MainFilterPipelineGuard, EveryRunLengthKeepsItsRecordedOutputsAndStates)
{
    voicetest::expectRecordedFilterRunHashes (pipelineCases(), "VELMORA_PRINT_MAIN_FILTER_PIPELINE", renderCase);
}

} // namespace
