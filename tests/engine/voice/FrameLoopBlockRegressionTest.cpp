#include "engine/EngineEvent.h"
#include "engine/SynthEngine.h"
#include "processor/VelmoraAudioProcessor.h"

#include "DefaultSoundSnapshot.h"
#include "OutputHash.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace
{

using voicetest::expectDistinctHashes;
using voicetest::expectRecordedHash;
using voicetest::noteEvent;
using voicetest::OutputHash;

using Snapshot = velmor::EngineParameterSnapshot;
using SnapshotEdit = std::function<void (Snapshot&)>;
using Type = velmor::EngineEventType;

/** Pins the exact output of the voices' frame loop over passages that the
    engine renders in blocks of changing, often odd, sizes: the blocks without
    events take the engine's whole-block path, where every voice renders its
    run of output samples at once; the blocks with events render the voices'
    runs between their events. The passages start from the processor's default sound or from the
    engine's one-source sound and move what the loop decides per output
    sample: the quality, the half-band path and its change-over against the
    anti-alias pick path, the hold a driven nonlinear filter re-arms, the
    source graph's sends, glides, the motion control's drift, a note that
    ends inside a block, and voice steals. */
constexpr double sampleRate = 48000.0;
constexpr int maxBlock = 512;

/** The block sizes the held parts of a passage cycle through. */
constexpr std::array<int, 9> oddSizes{ 1, 7, 33, 129, 256, 3, 255, 64, 511 };

using voicetest::defaultSoundSnapshot;

/** The engine's one-source sound with 16 voices. */
Snapshot oneSourceSnapshot()
{
    Snapshot snapshot;
    snapshot.synth.filterPair.voiceLimit = 16;
    snapshot.synth.sourceSwitches.sourceEnabled[0] = true;
    return snapshot;
}

/** One block of a passage: its size, its events and a change of the
    parameters applied before it (may be empty). */
struct Block
{
    int size;
    std::vector<velmor::EngineEvent> events;
    SnapshotEdit change;
};

using Script = std::vector<Block>;

/** `count` blocks without events, cycling through the odd sizes from `phase`. */
void addHeldBlocks (Script& script, int count, size_t phase = 0)
{
    for (int b = 0; b < count; ++b)
        script.push_back ({ oddSizes[(phase + static_cast<size_t> (b)) % oddSizes.size()], {}, {} });
}

/** The same blocks with a centred pitch bend at offset 0 in each empty one:
    the bend changes nothing, but every block has an event, and the engine
    renders them one sample at a time (see renderCase). */
Script perSampleCopy (Script script)
{
    for (auto& block : script)
        if (block.events.empty())
        {
            auto bend = noteEvent (Type::pitchBend, 0, 0.0f, 0);
            bend.value = 0.0f;
            block.events.push_back (bend);
        }
    return script;
}

struct BlockCase
{
    const char* label;
    bool defaultSound; ///< else the engine's one-source sound
    SnapshotEdit start;
    std::function<Script()> script;
    uint64_t expectedHash;
};

OutputHash renderCase (const BlockCase& c, bool perSample)
{
    auto snapshot = std::make_unique<Snapshot> (c.defaultSound ? defaultSoundSnapshot() : oneSourceSnapshot());
    if (c.start)
        c.start (*snapshot);

    auto engine = std::make_unique<velmor::SynthEngine>();
    engine->prepare (sampleRate, maxBlock);
    engine->applyParameterSnapshot (*snapshot);
    engine->setOutputGain (1.0f);
    engine->setVoiceRunsBetweenEvents (! perSample);

    std::vector<float> left (maxBlock), right (maxBlock);
    OutputHash hash;
    const auto script = perSample ? perSampleCopy (c.script()) : c.script();
    for (const auto& block : script)
    {
        if (block.change)
        {
            block.change (*snapshot);
            engine->applyParameterSnapshot (*snapshot);
        }
        engine->renderBlock (left.data(),
                             right.data(),
                             block.size,
                             block.events.empty() ? nullptr : block.events.data(),
                             static_cast<int> (block.events.size()));
        for (size_t i = 0; i < static_cast<size_t> (block.size); ++i)
        {
            hash.add (left[i]);
            hash.add (right[i]);
        }
    }
    return hash;
}

velmor::EngineEvent on (int note, float velocity, int offset)
{
    return noteEvent (Type::noteOn, note, velocity, offset);
}

velmor::EngineEvent off (int note, int offset)
{
    return noteEvent (Type::noteOff, note, 0.0f, offset);
}

/** Two notes held over odd whole blocks, a third entering, all released
    inside one block and the release played out over odd blocks. */
Script heldChord()
{
    Script script{ { 200, { on (45, 0.9f, 0), on (57, 0.6f, 31) }, {} } };
    addHeldBlocks (script, 18);
    script.push_back ({ 100, { on (69, 1.0f, 77) }, {} });
    addHeldBlocks (script, 18, 4);
    script.push_back ({ 160, { off (45, 3), off (57, 40), off (69, 101) }, {} });
    addHeldBlocks (script, 40, 2);
    return script;
}

/** heldChord with a change before the 10th held block and another before the 24th. */
Script heldChordWith (SnapshotEdit change, SnapshotEdit laterChange)
{
    auto script = heldChord();
    script[10].change = std::move (change);
    if (laterChange)
        script[24].change = std::move (laterChange);
    return script;
}

void shortRelease (Snapshot& s)
{
    s.synth.noteHandling.ampEnvelope.releaseSeconds = 0.004f;
}

void drivenFilter (Snapshot& s)
{
    s.synth.filterPair.filter1.model = 4;
    s.synth.filterPair.filter1.mix = 0.7f;
}

void glide (Snapshot& s, int voiceMode, float seconds)
{
    s.synth.noteHandling.voiceMode = voiceMode;
    s.synth.noteHandling.glideSeconds = seconds;
    s.synth.noteHandling.glideOnDetached = true;
}

void quality (Snapshot& s, int mode)
{
    s.synth.filterRouting.qualityMode = mode;
}

const std::vector<BlockCase>& blockCases()
{
    static const std::vector<BlockCase> cases{
        { "default sound at its own quality", true, {}, heldChord, 0x2953748cf47e7aebull },
        { "default sound at quality 0", true, [] (Snapshot& s) { quality (s, 0); }, heldChord, 0x9e8612d499a592ebull },
        { "default sound at quality 2", true, [] (Snapshot& s) { quality (s, 2); }, heldChord, 0xeed139ba48e2588full },
        { "default sound through qualities 2, 0 and 1 between blocks",
          true,
          {},
          [] { return heldChordWith ([] (Snapshot& s) { quality (s, 2); }, [] (Snapshot& s) { quality (s, 0); }); },
          0xc605a3f948b6ee9full },
        { "default sound ending inside whole blocks after a short release",
          true,
          shortRelease,
          heldChord,
          0xb93e1e8acf6565a7ull },
        { "one-source sound at quality 1", false, {}, heldChord, 0x75b9db47d326b1afull },
        { "one-source sound at quality 0 ending inside whole blocks",
          false,
          [] (Snapshot& s)
          {
              quality (s, 0);
              shortRelease (s);
          },
          heldChord,
          0x4d8ae4fd23f2acdbull },
        { "driven filter's hold runs out and re-arms inside whole blocks",
          false,
          drivenFilter,
          []
          {
              return heldChordWith ([] (Snapshot& s) { s.synth.filterPair.filter1.mix = 0.0f; },
                                    [] (Snapshot& s) { s.synth.filterPair.filter1.mix = 0.4f; });
          },
          0x4a209e916985df2full },
        { "driven filter 2 at quality 2 switched to a linear model and back",
          false,
          [] (Snapshot& s)
          {
              quality (s, 2);
              s.synth.filterPair.filter2.model = 8;
              s.synth.filterPair.filter2.mix = 0.6f;
              s.synth.filterPair.balance = 0.7f;
          },
          []
          {
              return heldChordWith ([] (Snapshot& s) { s.synth.filterPair.filter2.model = 0; },
                                    [] (Snapshot& s) { s.synth.filterPair.filter2.model = 8; });
          },
          0xfe2e02c6acbf2917ull },
        { "default sound with a driven filter switched off mid-note",
          true,
          drivenFilter,
          [] { return heldChordWith ([] (Snapshot& s) { s.synth.filterPair.filter1.mode = 3; }, {}); },
          0xa86b01ca45c815b3ull },
        { "source graph sends at quality 2, switched off and on",
          false,
          [] (Snapshot& s)
          {
              quality (s, 2);
              s.synth.audioGraph.audioGraphEnabled = true;
              s.synth.audioGraph.voiceSend = 0.5f;
              drivenFilter (s);
          },
          []
          {
              return heldChordWith ([] (Snapshot& s) { s.synth.audioGraph.audioGraphEnabled = false; },
                                    [] (Snapshot& s) { s.synth.audioGraph.audioGraphEnabled = true; });
          },
          0xa8fbb29ad913aecbull },
        { "default sound with the source graph at qualities 1 and 2, then off",
          true,
          [] (Snapshot& s)
          {
              s.synth.audioGraph.audioGraphEnabled = true;
              s.synth.audioGraph.voiceSend = 0.7f;
          },
          []
          {
              return heldChordWith ([] (Snapshot& s) { quality (s, 2); },
                                    [] (Snapshot& s) { s.synth.audioGraph.audioGraphEnabled = false; });
          },
          0x64ab1e2efc395687ull },
        { "mono glide over whole blocks",
          false,
          [] (Snapshot& s) { glide (s, 1, 0.4f); },
          heldChord,
          0xc72f4893db9b35a3ull },
        { "default sound legato glide at quality 2",
          true,
          [] (Snapshot& s)
          {
              glide (s, 2, 0.25f);
              quality (s, 2);
          },
          heldChord,
          0x2c864a84ba31b837ull },
        { "motion drift changed between blocks",
          true,
          [] (Snapshot& s) { s.synth.scene.soundDnaMotion = 0.8f; },
          []
          {
              return heldChordWith ([] (Snapshot& s) { s.synth.scene.soundDnaMotion = 0.0f; },
                                    [] (Snapshot& s) { s.synth.scene.soundDnaMotion = 0.35f; });
          },
          0xd792fb8591eef14full },
        { "voices stolen from a limit of two",
          true,
          [] (Snapshot& s)
          {
              s.synth.filterPair.voiceLimit = 2;
              quality (s, 0);
          },
          heldChord,
          0xd032ede41e75a8cfull },
        { "one-source sound stolen from a limit of two at quality 2",
          false,
          [] (Snapshot& s)
          {
              s.synth.filterPair.voiceLimit = 2;
              quality (s, 2);
              drivenFilter (s);
          },
          heldChord,
          0x005ab4565595a37full },
    };
    return cases;
}

class FrameLoopBlockRegression : public ::testing::TestWithParam<size_t>
{
};

TEST_P (FrameLoopBlockRegression, WholeBlocksRenderTheRecordedOutputExactly)
{
    const auto& c = blockCases()[GetParam()];
    expectRecordedHash ("frame loop blocks", c.label, renderCase (c, false), c.expectedHash, 0.0f);
}

TEST_P (FrameLoopBlockRegression, PerSampleBlocksRenderAsTheWholeBlocks)
{
    // The per-sample path renders every voice one output sample at a time;
    // a bend of 0 in every block changes nothing else. The mono modes take
    // the per-sample path in every block, and there the bend restarts glides.
    const auto& c = blockCases()[GetParam()];
    auto snapshot = std::make_unique<Snapshot> (c.defaultSound ? defaultSoundSnapshot() : oneSourceSnapshot());
    if (c.start)
        c.start (*snapshot);
    if (snapshot->synth.noteHandling.voiceMode != 0)
        GTEST_SKIP() << "a mono mode has no whole-block path";

    const auto whole = renderCase (c, false);
    const auto perSample = renderCase (c, true);
    EXPECT_EQ (perSample.value, whole.value) << c.label;
}

TEST (FrameLoopBlockRegressionCases, DifferentPassagesRenderDifferentOutput)
{
    expectDistinctHashes (blockCases());
}

INSTANTIATE_TEST_SUITE_P (Passages, FrameLoopBlockRegression, ::testing::Range<size_t> (0, blockCases().size()));

} // namespace
