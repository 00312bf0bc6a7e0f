/*
 * Renders fixed passages through the whole engine and compares hashes of the audio and of the
 * display records with recorded values. Each table row gives a setup, a starting sound, a
 * publishing interval, a chord size and two expected hashes. playPassage turns a row into an
 * engine and 64 blocks of events, choosing before each block whether it publishes and hashing the
 * display record after it. Further tests check that shown voices still use steady runs and that
 * the rows' recorded hashes differ.
 */
#include "engine/EngineEvent.h"
#include "engine/SynthEngine.h"
#include "engine/modulation/ModSources.h"

#include "DefaultSoundSnapshot.h"
#include "OutputHash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace
{

using velmor::EngineEventType;
using velmor::EngineParameterSnapshot;
using voicetest::HashedRender;
using voicetest::noteEvent;
using voicetest::OutputHash;

/** Pins the exact output and every published display record of passages
    played while the editor shows live state: the newest voice fills its
    display record on the last frame of every publishing block, and its
    modulators are read there. Default sound and per-voice LFOs, routed and
    unrouted, smoothed, sample-and-hold and delayed; publishing every block
    and every few blocks; a retrigger and a release. */

constexpr int heldBlocks = 48;
constexpr int retriggerBlock = 21;
// The note-offs go out in this block, which leaves blocks 37 to 63, 27 of the 64, to play the
// release.
constexpr int releaseBlock = 37;
constexpr int releasedBlocks = 16;
constexpr int osc1Pan = 7;

// Rows are filled by position, and publishEvery and notes are neighbouring ints, so swapping them
// still compiles: 1, 8 means every block publishes and eight notes play.
struct PublishingCase
{
    const char* label;
    std::function<void (EngineParameterSnapshot&)> setup;
    bool defaultSound;
    int publishEvery; ///< blocks: 1 publishes every block
    int notes;
    uint64_t expectedHash;
    uint64_t expectedDisplayHash;
};

// Four of the six rows use these settings, one of them through routedLfo, so a change to a value
// here touches the recordings of all four.
void lfoShapes (EngineParameterSnapshot& s)
{
    auto& lfos = s.synth.lfoBlock.lfos;
    lfos[0].waveform = 1;
    lfos[0].rateHz = 3.7f;
    lfos[1].waveform = 5;
    lfos[1].rateHz = 11.0f;
    lfos[2].waveform = 2;
    lfos[2].rateHz = 0.9f;
    lfos[2].smoothingSeconds = 0.01f;
    lfos[3].waveform = 3;
    lfos[3].rateHz = 5.3f;
    lfos[3].delaySeconds = 0.05f;
}

// The row using this matches the first unrouted row in starting sound, interval and note count, so
// the route alone sets the two apart.
void routedLfo (EngineParameterSnapshot& s)
{
    lfoShapes (s);
    voicetest::addRoute (s, velmor::modSourceLfo1, osc1Pan, 0.4f);
}

const std::vector<PublishingCase>& publishingCases()
{
    static const std::vector<PublishingCase> cases{
        { "default sound, 8 held notes, every block publishes",
          [] (EngineParameterSnapshot&) {},
          true,
          1,
          8,
          0x2bd96c0886be493bull,
          0x3ee8a12461508f9dull },
        { "default sound, 3 notes, every third block publishes",
          [] (EngineParameterSnapshot&) {},
          true,
          3,
          3,
          0xcc66932d08f88e43ull,
          0xf5dbb052ff4bd76cull },
        { "unrouted per-voice LFOs, every block publishes",
          lfoShapes,
          false,
          1,
          2,
          0x7d2277cb742994cfull,
          0x8f87ddfe824c8954ull },
        { "unrouted per-voice LFOs, every second block publishes",
          lfoShapes,
          false,
          2,
          1,
          0x52ca336a9c86100bull,
          0xcd98e43ba198902cull },
        { "LFO 1 routed, the others unrouted, every block publishes",
          routedLfo,
          false,
          1,
          2,
          0xa6b73945b0fa8d79ull,
          0xad0ceefe1ca403e1ull },
        { "default sound with unrouted LFOs, every fifth block publishes",
          [] (EngineParameterSnapshot& s) { lfoShapes (s); },
          true,
          5,
          4,
          0x4eafee1478b40d7bull,
          0x2461c746185a8deaull },
    };
    return cases;
}

// Keeps the engine alive after the passage, so that its voices and audio hash can still be read.
// The display has a hash of its own, which lets a failure show which of the two moved.
struct PublishingRender
{
    std::unique_ptr<HashedRender> render;
    OutputHash displayHash;
    uint64_t steadyFramesWhileShown = 0;
};

std::unique_ptr<EngineParameterSnapshot> caseSnapshot (const PublishingCase& c)
{
    // Both branches give a snapshot owned by this case. The default sound is a shared static, so
    // it is copied before setup edits it; otherwise one row's LFOs would reach the next.
    auto snapshot = c.defaultSound ? std::make_unique<EngineParameterSnapshot> (voicetest::defaultSoundSnapshot())
                                   : HashedRender::startingSnapshot();
    c.setup (*snapshot);
    return snapshot;
}

/** Frames the voices rendered through steady runs while their display record was valid. */
uint64_t steadyFramesOfShownVoices (const velmor::SynthEngine& engine)
{
    uint64_t frames = 0;
    const auto& pool = engine.getVoicePool();
    // Validity is taken as it stands at the call, which playPassage makes after the last block.
    for (int i = 0; i < velmor::SynthEngine::maxVoices; ++i)
        if (pool[i].displayStateValid)
            frames += pool[i].steadyRunFrames;
    return frames;
}

void publishIfDue (PublishingRender& out, int block, int publishEvery)
{
    auto& engine = *out.render->engine;
    // Has to be set before the block is rendered, since the choice is for that block. Block 0 is
    // always due; an interval of 5 publishes blocks 0, 5 and so on to 60, 13 in all.
    engine.setDisplaySnapshotEnabled (block % publishEvery == 0);
}

// Runs after every block, including those that were not due, so a record that changes when it
// should stand still also alters the hash.
void hashDisplay (PublishingRender& out)
{
    const auto record = out.render->engine->readDisplaySnapshot();
    for (const uint32_t word : record.words)
        out.displayHash.addWord (word);
}

PublishingRender playPassage (const PublishingCase& c)
{
    PublishingRender out;
    // The case snapshot is a temporary that is destroyed at the end of this statement.
    out.render = std::make_unique<HashedRender> (*caseSnapshot (c));
    constexpr int lowestNote = 48;
    constexpr float velocity = 0.8f;

    std::vector<velmor::EngineEvent> chord;
    // Notes lie two semitones apart from 48 upwards, so eight notes reach 62.
    for (int k = 0; k < c.notes; ++k)
        chord.push_back (noteEvent (EngineEventType::noteOn, lowestNote + 2 * k, velocity, 0));

    const int blocks = heldBlocks + releasedBlocks;
    for (int b = 0; b < blocks; ++b)
    {
        std::vector<velmor::EngineEvent> events;
        if (b == 0)
            events = chord;
        // Strikes note 48 again while the whole chord is still held, 16 blocks before the
        // note-offs.
        if (b == retriggerBlock)
            events.push_back (noteEvent (EngineEventType::noteOn, lowestNote, velocity, 77));
        if (b == releaseBlock)
            for (int k = 0; k < c.notes; ++k)
                events.push_back (noteEvent (EngineEventType::noteOff, lowestNote + 2 * k, 0.0f, 5 + k));

        publishIfDue (out, b, c.publishEvery);
        out.render->renderBlock (events);
        hashDisplay (out);
    }
    out.steadyFramesWhileShown = steadyFramesOfShownVoices (*out.render->engine);
    return out;
}

class DisplayPublishingRegression : public ::testing::TestWithParam<size_t>
{
};

TEST_P (DisplayPublishingRegression, AudioAndDisplayRecordsMatchTheRecording)
{
    const auto& c = publishingCases()[GetParam()];
    const auto played = playPassage (c);
    voicetest::expectRecordedHash ("audio", c.label, played.render->hash, c.expectedHash, 1.0e-3f);
    voicetest::expectRecordedHash ("display", c.label, played.displayHash, c.expectedDisplayHash);
}

INSTANTIATE_TEST_SUITE_P (Passages, DisplayPublishingRegression, ::testing::Range<size_t> (0, 6));

// The shown voice keeps its steady runs: the display reads it only in the
// publishing frame, which every run stops short of.
TEST (DisplayPublishingSteadyRuns, TheShownVoicesOfTheDefaultSoundRenderSteadyRuns)
{
    // Three rows start from the default sound, and each is played afresh here. The hashes alone
    // would still match if the steady runs stopped being taken, so this count is what notices it.
    for (const auto& c : publishingCases())
        if (c.defaultSound)
            EXPECT_GT (playPassage (c).steadyFramesWhileShown, 0u) << c.label;
}

// Equal hashes in two rows would point to a value copied between them or a setup without effect.
TEST (DisplayPublishingRegressionTable, EveryPassageRecordsItsOwnHashes)
{
    voicetest::expectDistinctHashes (publishingCases());
}

} // namespace
