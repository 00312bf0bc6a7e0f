#include "FilterRunPassage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

// Pins the exact output and filter states of passages through the main
// filters fed in runs of frames (processMainFiltersRun) on voices of the
// default sound: the default setting, every routing and strict serial, mixes
// between 0 and 1 and moving between runs, drives away from 1 with every
// drive style, stereo, silent and subnormal inputs, inputs that turn stereo,
// zero, NaN or infinite inside a run, a routing change and its fade, captured
// nodes, a filter leaving bypass, the clean model and the ladder. Recorded
// before the run got its own path. Set VELMORA_PRINT_MAIN_FILTER_RUN=1 to
// print the hashes of the current code instead of checking them.

namespace
{

using voicetest::filter1;
using voicetest::filter2;
using voicetest::FilterRunEdit;
using voicetest::FilterRunInputs;
using voicetest::FilterRunVoice;
using voicetest::routing;
using Snapshot = velmor::EngineParameterSnapshot;

/** Something done to the voice before the run of a given chunk. */
using BetweenRuns = std::function<void (FilterRunVoice&, int chunk)>;

constexpr int chunkCount = 48;

struct RunCase
{
    const char* label;
    FilterRunEdit setUp; ///< may be empty: the default sound
    FilterRunInputs inputs;
    BetweenRuns between; ///< may be empty
    uint64_t expectedHash;
};

FilterRunEdit driven (float drive, int style)
{
    return [drive, style] (Snapshot& s)
    {
        filter1 (s).drive = drive;
        filter1 (s).driveStyle = style;
        filter2 (s).drive = drive;
        filter2 (s).driveStyle = style;
    };
}

/** Both filters out of bypass: filter 1 a resonant low-pass, filter 2 a band-pass. */
void bothFiltering (Snapshot& s)
{
    filter1 (s).mode = 0;
    filter1 (s).cutoffHz = 1200.0f;
    filter1 (s).resonance = 0.4f;
    filter2 (s).mode = 2;
    filter2 (s).cutoffHz = 700.0f;
    filter2 (s).resonance = 0.3f;
}

voicetest::OutputHash renderCase (const RunCase& c)
{
    FilterRunVoice rig (c.setUp);
    voicetest::OutputHash hash;
    std::vector<voicetest::FilterRunFrame> frames;
    std::vector<std::array<float, 2>> outputs;
    int n = 0;
    for (int chunk = 0; chunk < chunkCount; ++chunk)
    {
        if (c.between)
            c.between (rig, chunk);
        const int length = voicetest::filterRunChunkLengths[static_cast<size_t> (chunk) %
                                                             voicetest::filterRunChunkLengths.size()];
        frames.resize (static_cast<size_t> (length));
        outputs.assign (static_cast<size_t> (length), { 7.0f, 7.0f });
        std::vector<std::array<float, 2>> f1, f2, direct;
        for (int i = 0; i < length; ++i)
        {
            const auto frame = voicetest::filterRunFrameAt (c.inputs, n++);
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
        // The captured filter outputs of the run's last frame.
        for (const auto& node : { rig.voice->outputState.nodes.pairs[velmor::VoiceNodeOutputs::filter1Node],
                                  rig.voice->outputState.nodes.pairs[velmor::VoiceNodeOutputs::filter2Node] })
            for (const float x : node)
                hash.add (x);
    }
    for (const auto& unit : rig.voice->mainFilters)
        for (const uint32_t bits : voicetest::channelStateBits (unit))
            hash.addWord (bits);
    for (const float x : rig.voice->routingChangeOver.lastPair)
        hash.add (x);
    // The voice renders on from the states the runs left.
    for (int i = 0; i < 256; ++i)
    {
        const auto out = rig.renderFrame();
        hash.add (out[0]);
        hash.add (out[1]);
    }
    return hash;
}

/** Filter 1's smoothed mix set between runs, cycling through 1, 0.4, 0, 0.75. */
void movingMix (FilterRunVoice& rig, int chunk)
{
    constexpr std::array<float, 4> mixes{ 1.0f, 0.4f, 0.0f, 0.75f };
    rig.voice->ramps.mixes[0].setCurrentAndTargetValue (mixes[static_cast<size_t> (chunk / 3) % mixes.size()]);
}

/** Routing changes between runs: their fades run across the runs after them. */
void changingRouting (FilterRunVoice& rig, int chunk)
{
    auto& pair = rig.voice->params.synth.filterPair;
    if (chunk == 3)
        pair.routing = 0;
    if (chunk == 18)
        pair.routing = 2;
    if (chunk == 22)
        pair.routing = 1;
    if (chunk == 34)
        pair.routing = 3;
}

void toggledCapture (FilterRunVoice& rig, int chunk)
{
    if (chunk == 5)
        rig.voice->outputState.nodes.capture = true;
    if (chunk == 17)
        rig.voice->outputState.nodes.capture = false;
}

/** Filter 2 leaves bypass after a few runs, filter 1 enters it later (both through a parameter change). */
void bypassLeftAndEntered (FilterRunVoice& rig, int chunk)
{
    if (chunk == 6)
        rig.change (
            [] (Snapshot& s)
            {
                filter2 (s).mode = 0;
                filter2 (s).cutoffHz = 900.0f;
            });
    if (chunk == 20)
        rig.change ([] (Snapshot& s) { filter1 (s).mode = 3; });
    if (chunk == 30)
        rig.change (
            [] (Snapshot& s)
            {
                filter1 (s).mode = 0;
                filter1 (s).cutoffHz = 18000.0f;
            });
}

/** Balance and branch pan set between runs (parallel routing). */
void movingBalanceAndPan (FilterRunVoice& rig, int chunk)
{
    constexpr std::array<float, 5> balances{ 0.5f, 0.2f, 0.0f, 1.0f, 0.65f };
    constexpr std::array<float, 3> pans{ 0.0f, 0.4f, -0.7f };
    rig.voice->ramps.balance.setCurrentAndTargetValue (balances[static_cast<size_t> (chunk / 2) % balances.size()]);
    rig.voice->ramps.branchPan.setCurrentAndTargetValue (pans[static_cast<size_t> (chunk / 5) % pans.size()]);
}

const std::vector<RunCase>& runCases()
{
    using In = FilterRunInputs;
    static const std::vector<RunCase> cases{
        { "default sound", {}, In::monoFilter1, {}, 0xc81d93fbce214bcfull },
        { "default sound, mono everywhere", {}, In::monoEverywhere, {}, 0x722dafc5690b1557ull },
        { "default sound, stereo", {}, In::stereo, {}, 0x8481e88affa76846ull },
        { "default sound, inputs turning inside runs", {}, In::turning, {}, 0xab435c5bbacae15full },
        { "default sound, silent and subnormal stretches", {}, In::silentStretches, {}, 0xe635ef796014138bull },
        { "default sound, quality 2", [] (Snapshot& s) { s.synth.filterRouting.qualityMode = 2; }, In::monoFilter1, {}, 0xf108a0c7959b9b93ull },
        { "parallel", routing (0, false), In::monoEverywhere, {}, 0x5e1486ef74106a0bull },
        { "parallel, balance and pan moving", routing (0, false), In::monoEverywhere, movingBalanceAndPan, 0x7a80e5e2a7bd86edull },
        { "filter 2 into filter 1", routing (2, false), In::monoEverywhere, {}, 0xe1f014b8824fcf13ull },
        { "split", routing (3, false), In::stereo, {}, 0xa099abf65fd8ccb0ull },
        { "strict 1 to 2", routing (1, true), In::monoEverywhere, {}, 0xaac6ba2c6d9b96dfull },
        { "strict 2 to 1", routing (2, true), In::turning, {}, 0xeb85bcf2eeb93614ull },
        { "filter 1 mix 0.4", [] (Snapshot& s) { filter1 (s).mix = 0.4f; }, In::monoFilter1, {}, 0xf1205e123f49e1e7ull },
        { "filter 1 mix moving between runs", {}, In::monoEverywhere, movingMix, 0xde01a6e99b9e7f83ull },
        { "drive 1, style 0", driven (1.0f, 0), In::monoFilter1, {}, 0x846b0b9635ee8933ull },
        { "drive 1, style 1", driven (1.0f, 1), In::monoFilter1, {}, 0x61ee600441e741dbull },
        { "drive 1, style 3", driven (1.0f, 3), In::turning, {}, 0xdda900b2ba47e84dull },
        { "drive 5, style 0", driven (5.0f, 0), In::monoFilter1, {}, 0x882d70a7d59fa56full },
        { "drive 5, style 1", driven (5.0f, 1), In::monoFilter1, {}, 0xdfd27474f3779c2full },
        { "drive 5, style 2", driven (5.0f, 2), In::turning, {}, 0xfe1900a7b542d119ull },
        { "drive 5, style 3", driven (5.0f, 3), In::monoEverywhere, {}, 0x6fd190064678c11full },
        { "routing changes and their fades", {}, In::monoEverywhere, changingRouting, 0x83d0bbc3f0010e47ull },
        { "nodes captured for a while", {}, In::monoFilter1, toggledCapture, 0x9b2561cc5ca893cfull },
        { "both filters filtering", bothFiltering, In::monoEverywhere, {}, 0x978199a1e3e8247bull },
        { "both filters filtering, turning inputs", bothFiltering, In::turning, {}, 0xa7ccc214e73782b9ull },
        { "both filters filtering, stereo", bothFiltering, In::stereo, {}, 0xb1518eceacc3253full },
        { "filter 1 wet low-pass, silent stretches",
          [] (Snapshot& s)
          {
              filter1 (s).mode = 0;
              filter1 (s).cutoffHz = 3000.0f;
          },
          In::silentStretches,
          {},
          0xf97e4e45def5044bull },
        { "bypass left and entered between runs", {}, In::turning, bypassLeftAndEntered, 0x323f761ed250d7c9ull },
        { "filter 1 the ladder",
          [] (Snapshot& s)
          {
              filter1 (s).model = 1;
              filter1 (s).mode = 0;
              filter1 (s).cutoffHz = 1500.0f;
              filter1 (s).resonance = 0.5f;
          },
          In::turning,
          {},
          0x2b1bf2f4a4a6c4c0ull },
        { "both filters the ladder",
          [] (Snapshot& s)
          {
              for (auto* f : { &filter1 (s), &filter2 (s) })
              {
                  f->model = 1;
                  f->mode = 0;
                  f->cutoffHz = 2500.0f;
              }
          },
          In::monoEverywhere,
          {},
          0x1c3954a3699e00d3ull },
        { "filter 1 the OTA model", [] (Snapshot& s) { filter1 (s).model = 2; }, In::silentStretches, {}, 0x8952d58c41ec4fc3ull },
        { "stereo cutoff spread",
          [] (Snapshot& s)
          {
              filter1 (s).mode = 0;
              filter1 (s).cutoffHz = 2000.0f;
              s.synth.filterPair.cutoffSpreads = { 6.0f, 6.0f };
          },
          In::monoFilter1,
          {},
          0xe1d3db6daea88e31ull },
    };
    return cases;
}

TEST (MainFilterRunRegression, PassagesKeepTheirRecordedOutputAndStates)
{
    voicetest::expectRecordedFilterRunHashes (runCases(), "VELMORA_PRINT_MAIN_FILTER_RUN", renderCase);
}

} // namespace
