/*
 * Checks how the engine and its voices run their MSEGs: how fast the position advances, what
 * restarts it, how it follows the tempo and where an envelope waits. An MSEG with global scope is
 * read from the engine itself, a per-voice one from the first voice in the pool, which needs a
 * note to run. Settings go into the fixture's snapshot and take effect with apply(); after that,
 * positions follow from the number of rendered samples divided by the duration. A voice may hold
 * frames it has counted but not yet stepped, so the tests call catchUpMsegs() before reading its
 * position.
 */
#include "engine/SynthEngine.h"

#include "../EngineEventBuilders.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace
{

using enginetest::noteEvent;
using velmor::EngineEventType;
using velmor::EngineParameterSnapshot;
using velmor::SynthEngine;

constexpr double sampleRate = 48000.0;
// At 48 kHz a block is 5 ms, and the sample counts the tests render are whole multiples of it.
constexpr int blockSize = 240;
constexpr int globalScope = 0;
constexpr int loopMode = 1;
constexpr int envelopeMode = 2;
constexpr int note = 60;
constexpr int filter1Cutoff = 3;

/** Renders whole blocks; the events go with the first one. */
void renderBlocks (SynthEngine& engine, int samples, std::vector<velmor::EngineEvent> events)
{
    std::vector<float> left (blockSize), right (blockSize);
    // A length that is no multiple of the block size is rounded up: 250 samples would render 480.
    for (int done = 0; done < samples; done += blockSize)
    {
        engine.renderBlock (left.data(),
                            right.data(),
                            blockSize,
                            events.empty() ? nullptr : events.data(),
                            static_cast<int> (events.size()));
        // Without this the same note events would be sent again with each following block.
        events.clear();
    }
}

/** An engine at 48 kHz whose MSEGs the tests set up through the snapshot. */
class EngineMseg : public testing::Test
{
protected:
    void SetUp() override
    {
        snapshot->synth.sourceSwitches.sourceEnabled[0] = true;
        engine->prepare (sampleRate, blockSize);
    }

    // Returns the snapshot's settings, not the running MSEG; a change does nothing in the engine
    // until apply().
    velmor::MsegSettings& mseg (int k) { return snapshot->synth.msegs[static_cast<size_t> (k)]; }

    void apply() { engine->applyParameterSnapshot (*snapshot); }

    void render (int samples, std::vector<velmor::EngineEvent> events = {})
    {
        renderBlocks (*engine, samples, std::move (events));
    }

    // Only edits the snapshot, so the caller still has to apply it to whichever engine should have
    // the route.
    void routeMseg1ToCutoff()
    {
        auto& route = snapshot->synth.routes[0];
        route.enabled = true;
        route.source = velmor::modSourceMseg1;
        route.destination = filter1Cutoff;
        route.amount = 0.5f;
    }

    velmor::Voice& firstVoice() { return engine->getVoicePool()[0]; }

    std::unique_ptr<SynthEngine> engine = std::make_unique<SynthEngine>();
    std::unique_ptr<EngineParameterSnapshot> snapshot = std::make_unique<EngineParameterSnapshot>();
};

TEST_F (EngineMseg, AGlobalMsegStepsOncePerSampleAndShowsItsPosition)
{
    mseg (0).scope = globalScope;
    mseg (0).mode = loopMode;
    mseg (0).durationSeconds = 1.0f;
    apply();
    engine->setDisplaySnapshotEnabled (true);

    // 12000 samples of a one-second shape at 48 kHz are a quarter of the way, so the position is
    // 0.25.
    render (12000);
    EXPECT_NEAR (engine->getMseg (0).position, 0.25, 1.0e-9);
    const auto display = engine->readDisplaySnapshot();
    EXPECT_FLOAT_EQ (display.getFloat (velmor::EngineDisplaySnapshot::msegPositionWord), 0.25f);
    EXPECT_EQ (display.getFloat (velmor::EngineDisplaySnapshot::msegPositionWord + 1), -1.0f)
        << "a per-voice MSEG shows nothing while no voice sounds";

    // Exactly one more turn of the loop: 60000 / 48000 is 1.25, which wraps to 0.25 again.
    render (48000);
    EXPECT_NEAR (engine->getMseg (0).position, 0.25, 1.0e-9) << "a loop over the whole shape comes round";
    EXPECT_EQ (engine->getMseg (1).position, 0.0) << "an unread per-voice MSEG does not run in the engine";
}

TEST_F (EngineMseg, ANoteOnRestartsANoteRetriggeredGlobalMsegAndAFreeOneRunsOn)
{
    for (int k : { 0, 1 })
    {
        mseg (k).scope = globalScope;
        mseg (k).mode = loopMode;
        mseg (k).durationSeconds = 10.0f;
    }
    // Mode 0 runs free; MSEG 0 keeps its default mode, which restarts on a note.
    mseg (1).retriggerMode = 0;
    apply();

    render (4800);
    render (blockSize, { noteEvent (EngineEventType::noteOn, note) });
    // One step is 1 / 480000. The restarted MSEG has made 240 steps and stands at 0.0005, while
    // the free one has made 5040 and stands at 0.0105.
    const double step = 1.0 / (10.0 * sampleRate);
    EXPECT_NEAR (engine->getMseg (0).position, blockSize * step, 1.0e-12);
    EXPECT_NEAR (engine->getMseg (1).position, (4800 + blockSize) * step, 1.0e-12);
}

TEST_F (EngineMseg, ATransportStartRestartsATransportRetriggeredMseg)
{
    mseg (0).scope = globalScope;
    mseg (0).retriggerMode = 2;
    mseg (1).scope = globalScope;
    apply();

    // Reports a stopped transport first, so that the later call is a change from stopped to
    // running.
    engine->syncToHostTransport (120.0, 0.0, false);
    render (9600);
    ASSERT_GT (engine->getMseg (0).position, 0.0);
    engine->syncToHostTransport (120.0, 0.0, true);
    // Read without rendering in between: the restart happens inside the sync call itself, not at
    // the next block.
    EXPECT_EQ (engine->getMseg (0).position, 0.0);
    EXPECT_GT (engine->getMseg (1).position, 0.0) << "a note-retriggered MSEG ignores the transport";
}

TEST_F (EngineMseg, SyncedMsegsFollowTheTempoInTheEngineAndTheVoices)
{
    for (int k : { 0, 1 })
    {
        mseg (k).rateMode = 1;
        mseg (k).syncDivision = 2; // one bar
    }
    mseg (0).scope = globalScope;
    apply();
    render (blockSize, { noteEvent (EngineEventType::noteOn, note) }); // the voice takes the blocks

    // The voice's MSEG is compared at its own sample rate, so the test does not depend on voices
    // running at the engine's rate.
    const double voiceRate = firstVoice().msegs[1].sampleRate;
    // A bar of four beats at 120 BPM lasts 2 s. At 60 BPM it lasts 4 s, and at the 400 BPM limit 4
    // * 60 / 400 = 0.6 s.
    EXPECT_DOUBLE_EQ (engine->getMseg (0).increment, 1.0 / (2.0 * sampleRate));
    EXPECT_DOUBLE_EQ (firstVoice().msegs[1].increment, 1.0 / (2.0 * voiceRate));

    engine->setFreeTempo (60.0);
    EXPECT_DOUBLE_EQ (engine->getMseg (0).increment, 1.0 / (4.0 * sampleRate));
    EXPECT_DOUBLE_EQ (firstVoice().msegs[1].increment, 1.0 / (4.0 * voiceRate));

    engine->setFreeTempo (2000.0);
    EXPECT_DOUBLE_EQ (engine->getMseg (0).increment, 1.0 / (0.6 * sampleRate)) << "400 BPM at most";
}

TEST_F (EngineMseg, APerVoiceMsegKeepsItsTimeWhetherARouteReadsItOrNot)
{
    mseg (0).mode = loopMode;
    mseg (0).durationSeconds = 1.0f;
    apply();
    render (14400, { noteEvent (EngineEventType::noteOn, note) });

    // Changes the shared snapshot after the first engine took it over. Since apply() is not called
    // again, that engine goes on without the route and only the second one gets it.
    routeMseg1ToCutoff();
    auto routed = std::make_unique<SynthEngine>();
    routed->prepare (sampleRate, blockSize);
    routed->applyParameterSnapshot (*snapshot);
    renderBlocks (*routed, 14400, { noteEvent (EngineEventType::noteOn, note) });

    // Both voices may hold counted frames at the block's end (a route read
    // only by the control update leaves the frames between updates unread).
    auto& unread = firstVoice();
    auto& read = routed->getVoicePool()[0];
    unread.catchUpMsegs();
    read.catchUpMsegs();
    // 14400 of 48000 samples are 0.3 of the one-second loop.
    EXPECT_NEAR (unread.msegs[0].position, 0.3, 1.0e-9);
    EXPECT_NEAR (read.msegs[0].position, unread.msegs[0].position, 1.0e-12);
}

TEST_F (EngineMseg, APerVoiceEnvelopeMsegWaitsAtItsSustainPointUntilTheKeyIsReleased)
{
    mseg (0).mode = envelopeMode;
    mseg (0).durationSeconds = 0.1f;
    apply();
    engine->setDisplaySnapshotEnabled (true);

    // Twice the 0.1 s duration, so an envelope that did not wait would have reached its end. The
    // eight points lie seven equal steps apart, which puts the fifth at 4/7.
    render (9600, { noteEvent (EngineEventType::noteOn, note) });
    auto& voice = firstVoice();
    voice.catchUpMsegs();
    EXPECT_EQ (voice.msegs[0].position, 4.0 / 7.0) << "point 5 of 8, the default sustain point";
    EXPECT_FLOAT_EQ (engine->readDisplaySnapshot().getFloat (velmor::EngineDisplaySnapshot::msegPositionWord),
                     static_cast<float> (4.0 / 7.0));

    render (9600, { noteEvent (EngineEventType::noteOff, note) });
    voice.catchUpMsegs();
    EXPECT_EQ (voice.msegs[0].position, 1.0);
}

TEST_F (EngineMseg, MsegsPhaseStreamsAndReleaseDrawsAllocateNothing)
{
    mseg (0).mode = loopMode;
    mseg (1).scope = globalScope;
    mseg (2).mode = envelopeMode;
    mseg (2).usePointTimes = true;
    routeMseg1ToCutoff();
    auto& streams = snapshot->synth.randomStreams;
    streams.vectorNoteRandom = true;
    streams.osc1PhaseStream = true;
    streams.noisePhaseStream = true;
    streams.noteOffRandomDraws = 16;
    streams.referenceRandomReleaseSeconds = 0.5f;
    apply();
    render (blockSize, { noteEvent (EngineEventType::noteOn, note) });

    std::vector<float> left (blockSize), right (blockSize);
    std::array<velmor::EngineEvent, 16> events{};
    // Note n + 1 starts before note n stops: on 61, off 60, on 62, off 61, and so on. The loop
    // ends with 68 still held, so a voice is sounding when the changed snapshot arrives.
    for (int n = 0; n < 8; ++n)
    {
        events[static_cast<size_t> (2 * n)] = noteEvent (EngineEventType::noteOn, note + 1 + n);
        events[static_cast<size_t> (2 * n + 1)] = noteEvent (EngineEventType::noteOff, note + n);
    }
    // The copy is allocated before the counter starts, leaving only the engine's own work inside
    // the counted stretch.
    auto changed = std::make_unique<EngineParameterSnapshot> (*snapshot);
    changed->synth.msegs[0].durationSeconds = 0.7f;

    velmor::test::ScopedAllocationCounter counter;
    // Each event gets a block of its own, so the counted stretch holds eight note starts and eight
    // releases in turn.
    for (const auto& event : events)
        engine->renderBlock (left.data(), right.data(), blockSize, &event, 1);
    engine->applyParameterSnapshot (*changed);
    for (int block = 0; block < 4; ++block)
        engine->renderBlock (left.data(), right.data(), blockSize, nullptr, 0);
    EXPECT_EQ (counter.allocations(), 0u);
}

} // namespace
