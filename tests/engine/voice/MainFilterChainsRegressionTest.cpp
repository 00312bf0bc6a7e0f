#include "FilterChainPassage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

// Pins the exact outputs and filter states of passages through the main
// filters fed in runs of frames (processMainFiltersRun) with either filter
// held in bypass or fully wet: the serial plans both ways and strict, the
// parallel plan, mixes near 1, inputs that turn zero, subnormal, NaN,
// infinite or stereo inside a run, a second filter whose input stops while
// the first one's does not, saturating inputs and parameter changes in the
// middle of the note. The states are hashed after every run. Recorded before
// the held filters' chains ran side by side. Set
// VELMORA_PRINT_MAIN_FILTER_CHAINS=1 to print the current code's hashes.

namespace
{

using voicetest::ChainInputs;
using voicetest::ChainRole;
using voicetest::chainSetting;
using voicetest::FilterRunVoice;

constexpr int chunkCount = 70;
constexpr ChainRole held = ChainRole::held;
constexpr ChainRole wet = ChainRole::wet;
const float nearOne = std::nextafter (1.0f, 0.0f);

struct ChainCase
{
    const char* label;
    voicetest::FilterRunEdit setUp; ///< may be empty: the default sound
    ChainInputs inputs;
    voicetest::ChainBetweenRuns between; ///< may be empty
    uint64_t expectedHash;
};

voicetest::OutputHash renderCase (const ChainCase& c)
{
    FilterRunVoice rig (c.setUp);
    voicetest::OutputHash hash;
    int n = 0;
    for (int chunk = 0; chunk < chunkCount; ++chunk)
    {
        if (c.between)
            c.between (rig, chunk);
        const int length =
            voicetest::chainChunkLengths[static_cast<size_t> (chunk) % voicetest::chainChunkLengths.size()];
        std::vector<std::array<float, 2>> f1, f2, direct, outputs (static_cast<size_t> (length), { 7.0f, 7.0f });
        for (int i = 0; i < length; ++i)
        {
            const auto frame = voicetest::chainFrameAt (c.inputs, n++);
            f1.push_back (frame.filter1);
            f2.push_back (frame.filter2);
            direct.push_back (frame.direct);
        }
        rig.voice->processMainFiltersRun (f1.data(), f2.data(), direct.data(), outputs.data(), length);
        for (const auto& out : outputs)
        {
            hash.add (out[0]);
            hash.add (out[1]);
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

const std::vector<ChainCase>& chainCases()
{
    using In = ChainInputs;
    static const std::vector<ChainCase> cases{
        { "default sound", {}, In::monoFirst, {}, 0xa9ab41679682a74bull },
        { "default sound, eventful", {}, In::eventful, {}, 0x8adefa1080507208ull },
        { "default sound, loud", {}, In::loud, {}, 0x00fbffe8392bee7aull },
        { "default sound, parameter changes", {}, In::eventful, voicetest::chainParameterChanges, 0xb09d262b896b136eull },
        { "1 to 2, held into held", chainSetting (1, false, held, held), In::eventful, {}, 0xf610cc68efbeab5eull },
        { "1 to 2, held into wet", chainSetting (1, false, held, wet), In::eventful, {}, 0xc50d63e36c03638bull },
        { "1 to 2, wet into held", chainSetting (1, false, wet, held), In::eventful, {}, 0xe27c4d4d62bede65ull },
        { "1 to 2, wet into wet", chainSetting (1, false, wet, wet), In::eventful, {}, 0xc4bdd006e27e4d08ull },
        { "2 to 1, held into held", chainSetting (2, false, held, held), In::eventful, {}, 0xf1974bf562d06882ull },
        { "2 to 1, wet into held", chainSetting (2, false, held, wet), In::eventful, {}, 0xdf75be2add894564ull },
        { "2 to 1, held into wet", chainSetting (2, false, wet, held), In::eventful, {}, 0x31ec6f5c406437c8ull },
        { "strict 1 to 2, held into held", chainSetting (1, true, held, held), In::eventful, {}, 0x5bb5a95c29563767ull },
        { "strict 1 to 2, held into wet", chainSetting (1, true, held, wet), In::eventful, {}, 0x1e0798c1e632e36aull },
        { "strict 1 to 2, wet into held", chainSetting (1, true, wet, held), In::eventful, {}, 0x28e519a3dff59f56ull },
        { "strict 2 to 1, held into held", chainSetting (2, true, held, held), In::eventful, {}, 0x5bb5a95c29563767ull },
        { "strict 2 to 1, held into wet", chainSetting (2, true, wet, held), In::eventful, {}, 0x8f58fb471ffad841ull },
        { "strict 2 to 1, wet into wet", chainSetting (2, true, wet, wet), In::loud, {}, 0x8a3eeb783b1473daull },
        { "parallel, held and held", chainSetting (0, false, held, held), In::eventful, {}, 0x44fcf2272ea60fcbull },
        { "parallel, held and wet", chainSetting (0, false, held, wet), In::eventful, {}, 0x132737dc483c9b8aull },
        { "parallel, wet and wet", chainSetting (0, false, wet, wet), In::monoBoth, {}, 0x6c60ffce8f6b29c3ull },
        { "1 to 2, held into wet, mixes near 1", chainSetting (1, false, held, wet, nearOne, nearOne), In::eventful, {}, 0x825441198b9739adull },
        { "1 to 2, held into wet, mix 0.999", chainSetting (1, false, held, wet, 1.0f, 0.999f), In::loud, {}, 0xc8763d2d135e69faull },
        { "2 to 1, held into wet, mixes near 1", chainSetting (2, false, wet, held, nearOne, nearOne), In::eventful, {}, 0xb907cfaf604f1932ull },
        { "1 to 2, held into wet, parameter changes", chainSetting (1, false, held, wet), In::eventful, voicetest::chainParameterChanges, 0xc7ba7bc7fbccc4f4ull },
        { "strict 2 to 1, parameter changes", chainSetting (2, true, held, held), In::monoBoth, voicetest::chainParameterChanges, 0x50ce485b30977a6full },
    };
    return cases;
}

TEST (MainFilterChainsRegression, PassagesKeepTheirRecordedOutputsAndStates)
{
    voicetest::expectRecordedFilterRunHashes (chainCases(), "VELMORA_PRINT_MAIN_FILTER_CHAINS", renderCase);
}

} // namespace
