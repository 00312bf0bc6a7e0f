/*
 * Renders scripted passages through a whole SynthEngine and awkward samples through its output
 * stage alone, and folds the results into hashes that are compared with recorded ones. Each
 * passage supplies optional callbacks; playPassage() runs them between blocks and raises a content
 * key when one reports an edit. The hash depends on the whole sequence, so a change to the notes,
 * block lengths or edit positions calls for new recorded values. A final test runs the stage's two
 * ways of processing a sample side by side and compares output and state after each one.
 */
#include "engine/EngineEvent.h"
#include "engine/EngineOutputStage.h"
#include "engine/SynthEngine.h"

#include "voice/DefaultSoundSnapshot.h"
#include "voice/OutputHash.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

// Pins the exact output of the engine's last stages as the default sound
// plays through them: the voices' sum into the block at every quality, the
// empty rack applied again every block under an unchanged key, a rack slot
// turned on and off, the output stage's gain ramps, de-click and limit, in
// blocks of odd lengths. Then the output stage alone on awkward values.
namespace
{

using velmor::EngineEventType;
using velmor::EngineParameterSnapshot;
using velmor::SynthEngine;
using voicetest::noteEvent;
using voicetest::OutputHash;

constexpr double passageRate = 48000.0;
// Must be at least the longest entry of blockLengths, since it sizes both the engine's preparation
// and the output buffers.
constexpr int largestBlock = 512;
constexpr int passageBlocks = 120;
// One round is 1290 frames, so 120 blocks make 15 rounds, 19350 frames or about 0.4 seconds. The
// single-frame block checks that ramps and fades carry over between blocks.
constexpr std::array<int, 8> blockLengths{ 256, 1, 7, 97, 255, 33, 512, 129 };

/** What a passage does before a block: edits the snapshot (and says whether
    the rack part changed) or acts on the engine. */
struct PassageContext
{
    // Refers to the engine and snapshot that playPassage() owns, so a context must not be kept
    // beyond its block.
    SynthEngine& engine;
    EngineParameterSnapshot& snapshot;
    int block;
    // The callback that edits the rack has to set this. Otherwise the new contents are applied
    // under the old rack key, as if nothing had changed.
    bool rackChanged = false;
    bool synthChanged = false;
};

struct OutputPassage
{
    const char* label;
    // Either callback may be left empty; playPassage() tests it before the call.
    std::function<void (EngineParameterSnapshot&)> setup;
    std::function<void (PassageContext&)> beforeBlock;
    uint64_t expectedHash;
};

// All passages share this score. Each offset must lie inside its block: block 2 has 7 frames, so
// offset 3 fits. Note 55 stops at block 70 and starts again at 90, and it is still held when the
// passage ends.
std::vector<velmor::EngineEvent> eventsOfBlock (int block)
{
    switch (block)
    {
        case 0:
            return { noteEvent (EngineEventType::noteOn, 48, 0.8f, 0), noteEvent (EngineEventType::noteOn, 55, 0.6f, 0) };
        case 2:
            return { noteEvent (EngineEventType::noteOn, 64, 0.7f, 3) };
        case 70:
            return { noteEvent (EngineEventType::noteOff, 55, 0.0f, 5) };
        case 90:
            return { noteEvent (EngineEventType::noteOn, 55, 0.9f, 0) };
        case 110:
            return { noteEvent (EngineEventType::noteOff, 48, 0.0f, 0), noteEvent (EngineEventType::noteOff, 64, 0.0f, 2) };
        default:
            return {};
    }
}

/** Plays the passage the way the processor drives the engine: the snapshot
    applied before every block with content keys that move only with an edit. */
OutputHash playPassage (const OutputPassage& passage)
{
    // A copy of its own, so edits made by one passage do not reach the next.
    auto snapshot = std::make_unique<EngineParameterSnapshot> (voicetest::defaultSoundSnapshot());
    if (passage.setup)
        passage.setup (*snapshot);

    auto engine = std::make_unique<SynthEngine>();
    engine->prepare (passageRate, largestBlock);
    // The two keys move separately, so an edit to the rack does not present the synth part as
    // changed, nor the other way round.
    uint64_t synthKey = 1;
    uint64_t rackKey = 1;
    engine->applyParameterSnapshot (*snapshot, synthKey, rackKey);
    // Set before the first frame, so that the passages which change the gain all start from 1.
    engine->setOutputGain (1.0f);

    std::vector<float> left (largestBlock), right (largestBlock);
    OutputHash hash;
    for (int block = 0; block < passageBlocks; ++block)
    {
        // Built anew for each block, which puts both change flags back to false. The callback runs
        // before the keys are raised, so its edit and the new key reach the engine in the same
        // apply.
        PassageContext context{ *engine, *snapshot, block };
        if (passage.beforeBlock)
            passage.beforeBlock (context);
        synthKey += context.synthChanged ? 1 : 0;
        rackKey += context.rackChanged ? 1 : 0;
        engine->applyParameterSnapshot (*snapshot, synthKey, rackKey);

        // The lengths repeat every eight blocks: block 10 gives 10 % 8 = 2, so 7 frames.
        const int length = blockLengths[static_cast<size_t> (block) % blockLengths.size()];
        const auto events = eventsOfBlock (block);
        engine->renderBlock (left.data(), right.data(), length, events.empty() ? nullptr : events.data(),
                             static_cast<int> (events.size()));
        // Only the first length frames belong to this block; what lies beyond them is left from
        // longer ones. Left goes into the hash before right, so swapped channels would change it.
        for (size_t i = 0; i < static_cast<size_t> (length); ++i)
        {
            hash.add (left[i]);
            hash.add (right[i]);
        }
    }
    return hash;
}

void quality (EngineParameterSnapshot& s, int mode)
{
    s.synth.filterRouting.qualityMode = mode;
}

// Pans the first two sources to opposite sides, so that left and right differ and each channel is
// checked on its own.
void stereo (EngineParameterSnapshot& s)
{
    s.synth.sourceCore.pan[0] = -0.7f;
    s.synth.sourceCore.pan[1] = 0.5f;
}

const std::vector<OutputPassage>& outputPassages()
{
    // Built on the first call and kept, so the returned reference stays valid and both users in
    // the test see the same table.
    static const std::vector<OutputPassage> passages{
        { "the default sound", {}, {}, 0xc896d6a737d1cf7full },
        { "the default sound at quality 0", [] (EngineParameterSnapshot& s) { quality (s, 0); }, {}, 0x31d174ec9e271307ull },
        { "the default sound at quality 2", [] (EngineParameterSnapshot& s) { quality (s, 2); }, {}, 0x73f64e17562c46ebull },
        { "the default sound panned apart at quality 1", stereo, {}, 0x7c8052969d655611ull },
        { "quality 1, 2, 0 and 1 again in mid-note",
          {},
          [] (PassageContext& c)
          {
              // In order of use: 2 from block 20, 0 from block 45 and 1 from block 75.
              const int qualities[]{ 2, 0, 1 };
              if (c.block == 20 || c.block == 45 || c.block == 75)
              {
                  quality (c.snapshot, qualities[c.block == 20 ? 0 : c.block == 45 ? 1 : 2]);
                  c.synthChanged = true;
              }
          },
          0x8c5d92844edd0877ull },
        { "output gain ramps and de-clicks in mid-note",
          {},
          [] (PassageContext& c)
          {
              if (c.block == 10)
                  c.engine.setOutputGain (0.25f);
              // Blocks 10 and 11 hold 7 + 97 = 104 frames, which is how far the first ramp has
              // come when this one takes over.
              if (c.block == 12)
                  c.engine.setOutputGain (3.0f); // while the first ramp still runs
              if (c.block == 30)
                  c.engine.resetFxTails();
              if (c.block == 31)
                  c.engine.resetFxTails(); // a de-click while one fades
              if (c.block == 60)
                  c.engine.setOutputGain (1.0f + 1.0e-7f); // below the change threshold
              // Silences the output while the voices play on; the gain returns at block 95 in the
              // middle of the same notes.
              if (c.block == 80)
                  c.engine.setOutputGain (0.0f);
              if (c.block == 95)
                  c.engine.setOutputGain (1.0f);
          },
          0x67f271b0b24e2fa3ull },
        { "the output limit on a loud stereo sound",
          [] (EngineParameterSnapshot& s)
          {
              stereo (s);
              s.synth.filterPair.vectorOutputLimit = true;
          },
          [] (PassageContext& c)
          {
              if (c.block == 0)
                  c.engine.setOutputGain (4.0f);
              if (c.block == 50)
              {
                  // The limit belongs to the synth part of the snapshot, so the synth key has to
                  // move and not the rack key.
                  c.snapshot.synth.filterPair.vectorOutputLimit = false;
                  c.synthChanged = true;
              }
          },
          0xd54580081d7a6af3ull },
        { "a rack slot turned on, off and emptied in mid-note",
          {},
          [] (PassageContext& c)
          {
              auto& slot = c.snapshot.fxRack.slots[0];
              if (c.block == 15)
              {
                  slot.type = 14;
                  slot.mix = 0.4f;
              }
              // Turning the slot off keeps its type and mix, so block 60 brings the same effect
              // back. Only block 80 empties it.
              if (c.block == 40)
                  slot.enabled = false;
              if (c.block == 60)
                  slot.enabled = true;
              if (c.block == 80)
                  slot.type = 0;
              // Repeats the block numbers of the edits above. An edit added there needs its block
              // added here too.
              c.rackChanged = c.block == 15 || c.block == 40 || c.block == 60 || c.block == 80;
          },
          0x349b8a4448dac517ull },
        { "the empty rack's level match, routing and split settings in mid-note",
          {},
          [] (PassageContext& c)
          {
              auto& rack = c.snapshot.fxRack;
              // No slot is filled in this passage, so the settings change around a rack that has
              // no effect in it.
              if (c.block == 10)
                  rack.levelMatch = true;
              if (c.block == 30)
                  rack.routingMode = 1;
              if (c.block == 50)
                  rack.parallelMix = 0.3f;
              if (c.block == 65)
                  rack.routingMode = 0;
              if (c.block == 85)
                  rack.levelMatch = false;
              if (c.block == 100)
                  rack.splitFrequencyHz = 400.0f;
              c.rackChanged =
                  c.block == 10 || c.block == 30 || c.block == 50 || c.block == 65 || c.block == 85 || c.block == 100;
          },
          0x465a12cecdd0a45full },
    };
    return passages;
}

TEST (OutputPathRegression, EnginePassagesMatchTheRecordedHashes)
{
    for (const auto& passage : outputPassages())
    {
        const auto hash = playPassage (passage);
        voicetest::expectRecordedHash ("OutputPath", passage.label, hash, passage.expectedHash, 1.0e-3f);
    }
    // If two passages shared a hash, the edits of one would have left no trace in its output.
    voicetest::expectDistinctHashes (outputPassages());
}

/** Values the output stage must carry or flush: zeros of both signs,
    subnormals, the normal limits, infinities, NaN and values past the limit. */
std::vector<float> awkwardSamples()
{
    constexpr auto limits = std::numeric_limits<float>{};
    // The smallest normal float is about 1.18e-38, so 1.0e-40 and 1.0e-39 are subnormal.
    std::vector<float> values{ 0.0f,         -0.0f,         1.0e-40f,          -1.0e-40f,          limits.min(),
                               -limits.min(), limits.max(), -limits.max(),     limits.infinity(), -limits.infinity(),
                               limits.quiet_NaN(), 5.0f,    -7.0f,             1.0e-39f,           0.5f };
    // Every third sample swings up to 6 and the others up to 0.8, so neighbours jump between loud
    // and moderate levels. With the 15 values above this makes 415 samples.
    for (int i = 0; i < 400; ++i)
        values.push_back (static_cast<float> (std::sin (0.05 * i) * (i % 3 == 0 ? 6.0 : 0.8)));
    return values;
}

// Hashes the stage's inner state by its bits, which keeps 0 apart from -0 and one NaN pattern from
// another. Differences that have not reached the output yet show up here.
void addStage (OutputHash& hash, const velmor::EngineOutputStage& stage)
{
    for (const float x : { stage.gainCurrent, stage.gainTarget, stage.gainStep, stage.declickGain, stage.heldLeft,
                           stage.heldRight, stage.lastLeft, stage.lastRight })
        hash.addWord (std::bit_cast<uint32_t> (x));
    hash.addWord (static_cast<uint32_t> (stage.gainStepsLeft));
    hash.addWord (stage.declickRequested ? 1u : 0u);
}

TEST (OutputPathRegression, OutputStageOnAwkwardValuesMatchesTheRecordedHash)
{
    velmor::EngineOutputStage stage;
    stage.prepare (passageRate);
    const auto values = awkwardSamples();
    OutputHash hash;
    // The stage is not reset between rounds, so each action meets the state the earlier ones left.
    // Rounds 0, 4, 7, 9 and 11 add no action and run on with what is there.
    for (int round = 0; round < 12; ++round)
    {
        switch (round)
        {
            case 1: stage.rampGainTo (0.5f); break;
            case 2: stage.declickRequested = true; break;
            case 3: stage.rampGainTo (2.0f); break;
            case 5: stage.jumpGain (1.0f); break;
            case 6: stage.declickRequested = true; stage.rampGainTo (1.5f); break;
            case 8: stage.clearOutput(); stage.declickRequested = true; break;
            case 10: stage.jumpGain (0.0f); break;
            default: break;
        }
        // The limit is on in odd rounds only, so it switches while ramps and fades may still be
        // under way.
        const bool limit = round % 2 == 1;
        for (size_t i = 0; i < values.size(); ++i)
        {
            float left = values[i];
            // The right channel reads the list backwards. The 15 special values at the front thus
            // meet ordinary sine values on the other side, and an effect of one channel on the
            // other can show.
            float right = values[values.size() - 1 - i];
            stage.processSample (left, right, limit);
            hash.add (left);
            hash.add (right);
        }
        addStage (hash, stage);
    }
    voicetest::expectRecordedHash ("OutputPath", "the output stage on awkward values", hash, 0xcd6a365ed301e3e0ull);
}

} // namespace

namespace
{

/** A state of the output stage to start a lockstep from. */
struct StageCase
{
    const char* label;
    float gain;
    float rampTo;          ///< a ramp is started towards it when it differs from gain
    bool declickRequested;
    // Written straight into the stage, which allows values that normal use may not produce, such
    // as a negative gain or NaN.
    float declickGain;
    bool limit;
};

/** processSample (which writes out the resting stages) against
    processMovingSample (every stage) from the same state, sample by sample. */
TEST (OutputPathRegression, OutputStageRestingFormMatchesEveryStage)
{
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    // The first three cases rest and the others keep some stage moving or test where resting
    // begins. NaN matters because every ordered comparison with it is false, so a check for "at
    // most 0" and one for "not above 0" disagree on it.
    const StageCase cases[]{
        { "resting at unity", 1.0f, 1.0f, false, 0.0f, false },
        { "resting at a gain, limited", 3.5f, 3.5f, false, 0.0f, true },
        { "resting at zero gain", 0.0f, 0.0f, false, 0.0f, false },
        { "a ramp running", 1.0f, 0.2f, false, 0.0f, true },
        { "a de-click pending", 0.8f, 0.8f, true, 0.0f, false },
        { "a de-click running", 0.8f, 0.8f, false, 0.6f, true },
        { "a de-click near its floor", 1.0f, 1.0f, false, 1.1e-6f, false },
        { "a negative de-click gain", 1.0f, 1.0f, false, -0.5f, false },
        { "a NaN de-click gain", 1.0f, 1.0f, false, nan, true },
    };
    const auto values = awkwardSamples();
    for (const auto& c : cases)
    {
        velmor::EngineOutputStage resting;
        resting.prepare (passageRate);
        resting.jumpGain (c.gain);
        resting.rampGainTo (c.rampTo);
        // Unequal and not zero, so a form that skipped or swapped these two would show in the
        // compared states.
        resting.lastLeft = 0.3f;
        resting.lastRight = -0.2f;
        // Set after the gain calls, so nothing those calls do to the de-click fields can replace
        // the values of the case.
        resting.declickRequested = c.declickRequested;
        resting.declickGain = c.declickGain;
        // Copied once the state is complete, so both forms start from the same bits.
        auto moving = resting;

        for (size_t i = 0; i < values.size(); ++i)
        {
            float l1 = values[i], r1 = values[values.size() - 1 - i];
            // Samples are processed in place, so each form needs its own pair.
            float l2 = l1, r2 = r1;
            resting.processSample (l1, r1, c.limit);
            moving.processMovingSample (l2, r2, c.limit);
            // Compares bits, as a float comparison would fail on two equal NaNs and accept 0 for
            // -0.
            ASSERT_EQ (std::bit_cast<uint32_t> (l1), std::bit_cast<uint32_t> (l2)) << c.label << ", sample " << i;
            ASSERT_EQ (std::bit_cast<uint32_t> (r1), std::bit_cast<uint32_t> (r2)) << c.label << ", sample " << i;
            OutputHash a, b;
            // Checked after each sample, so a failure names the first one at which the states
            // differ, even if the outputs still agree.
            addStage (a, resting);
            addStage (b, moving);
            ASSERT_EQ (a.value, b.value) << c.label << ": states part at sample " << i;
        }
    }
}

} // namespace
