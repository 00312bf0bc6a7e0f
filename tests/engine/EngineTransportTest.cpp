/*
 * Runs the whole engine through host transport changes and checks which modulators and note
 * generators respond. Tests fill a snapshot, apply it, report a tempo, position and play state,
 * render fixed blocks and then read LFO, arpeggiator or voice state from the engine. The change
 * from stopped to playing is what counts as a start, so the play state reported before matters to
 * each check. One fixture covers global LFOs and the arpeggiator, the other a held note with
 * modulators per voice, run once for each combination of trigger modes. Another test counts heap
 * use while generated notes render.
 */
#include "EngineEventBuilders.h"
#include "engine/SynthEngine.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <vector>

namespace
{

using velmor::EngineEvent;
using velmor::EngineEventType;
using velmor::EngineParameterSnapshot;
using velmor::SynthEngine;

// One block lasts about 5.3 ms, and 187.5 blocks make a second. At 120 BPM a beat is 24000
// samples.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

/** An engine with engine LFO 1 in transport trigger mode and LFO 2 free
    running, both global so that they run every sample. */
class EngineTransport : public testing::Test
{
protected:
    void SetUp() override
    {
        auto& lfos = snapshot->synth.lfoBlock.lfos;
        lfos[0].scope = 0;
        lfos[0].triggerMode = 2;
        lfos[0].rateHz = 3.0f;
        lfos[1].scope = 0;
        lfos[1].triggerMode = 0;
        // Both LFOs run at the same rate, so the trigger mode is the only setting that differs
        // between them.
        lfos[1].rateHz = 3.0f;
        engine->prepare (sampleRate, blockSize);
        engine->applyParameterSnapshot (*snapshot);
        engine->setOutputGain (1.0f);
    }

    // Events go into the first block only. Later blocks get a null pointer with a count of 0, so a
    // note is not sent again with each block.
    void render (int blocks, const std::vector<EngineEvent>& events = {})
    {
        for (int b = 0; b < blocks; ++b)
            engine->renderBlock (left.data(),
                                 right.data(),
                                 blockSize,
                                 b == 0 ? events.data() : nullptr,
                                 b == 0 ? static_cast<int> (events.size()) : 0);
    }

    std::unique_ptr<SynthEngine> engine = std::make_unique<SynthEngine>();
    std::unique_ptr<EngineParameterSnapshot> snapshot = std::make_unique<EngineParameterSnapshot>();
    std::vector<float> left = std::vector<float> (blockSize), right = std::vector<float> (blockSize);
};

TEST_F (EngineTransport, TransportStartRestartsOnlyTransportTriggeredLfos)
{
    // Reports a stopped transport first, so that the later call with true is a real change of
    // state.
    engine->syncToHostTransport (120.0, 0.0, false);
    // 20 x 256 = 5120 samples at 3 Hz move both LFOs on by 0.32 of a cycle, well past the 0.01
    // checked below and short of a full turn.
    render (20);
    const double freePhase = engine->getLfo (1).phase;
    ASSERT_GT (engine->getLfo (0).phase, 0.01);
    ASSERT_GT (freePhase, 0.01);

    engine->syncToHostTransport (120.0, 0.0, true);
    // Read before any block is rendered, while the phase still equals its start value exactly.
    EXPECT_EQ (engine->getLfo (0).phase, engine->getLfo (0).startPhase);
    EXPECT_GT (engine->getLfo (1).phase, 0.01);

    // Playing on is no new start.
    render (20);
    // 5120 samples at 24000 per beat are about 0.213 beats, so the reported position agrees with
    // the audio rendered since the start and is no jump.
    engine->syncToHostTransport (120.0, 20.0 * blockSize / 24000.0, true);
    EXPECT_GT (engine->getLfo (0).phase, 0.01);
}

TEST_F (EngineTransport, HostTempoReachesTheArpeggiatorClampedAndNanGives120)
{
    engine->syncToHostTransport (1.0e9, 0.0, true);
    EXPECT_EQ (engine->getArpSequencer().tempoBpm, 400.0);
    // The tempo stands at 400 from the call above, so 120 must come from the handling of NaN and
    // is no leftover.
    engine->syncToHostTransport (std::nan (""), 0.0, true);
    EXPECT_EQ (engine->getArpSequencer().tempoBpm, 120.0);
    // The free tempo has a lower limit as well: 10 is raised to 20, and beatsPerSample follows the
    // raised value, 20 / 2880000.
    engine->setFreeTempo (10.0);
    EXPECT_EQ (engine->getArpSequencer().tempoBpm, 20.0);
    EXPECT_DOUBLE_EQ (engine->getArpSequencer().beatsPerSample, 20.0 / (sampleRate * 60.0));
}

TEST_F (EngineTransport, BlockWithoutHostPositionLeavesTheGrid)
{
    engine->syncToHostTransport (120.0, 4.0, true);
    EXPECT_TRUE (engine->getArpSequencer().synced);
    // No syncToHostTransport() call follows, which is how a block without a host position looks to
    // the engine.
    engine->beginHostTransportBlock();
    EXPECT_FALSE (engine->getArpSequencer().synced);
    EXPECT_FALSE (engine->getArpSequencer().playing);
    EXPECT_EQ (engine->getArpSequencer().lastGridStep, velmor::ArpSequencer::noGridStep);
}

TEST_F (EngineTransport, ArpeggiatorPlaysVoicesAndTheEngineNeverHoldsThePedal)
{
    snapshot->synth.arpSequencer.arpEnabled = true;
    engine->applyParameterSnapshot (*snapshot);
    engine->setFreeTempo (120.0);

    using enginetest::noteEvent;
    using enginetest::valueEvent;
    // The pedal goes down before the keys. With the arpeggiator on, the engine's own sustain state
    // has to stay off, or generated notes would be held.
    render (1,
            { valueEvent (EngineEventType::sustain, 1, 1.0f),
              noteEvent (EngineEventType::noteOn, 60),
              noteEvent (EngineEventType::noteOn, 64) });
    EXPECT_FALSE (engine->isSustainOn (1));
    EXPECT_EQ (engine->countActiveVoices(), 1); // one generated note at a time
    render (30);                                // past the second step (6000 samples)
    EXPECT_GE (engine->countActiveVoices(), 1);
    EXPECT_FALSE (engine->isSustainOn (1));
}

TEST_F (EngineTransport, GeneratedNotesRenderWithoutAllocating)
{
    using enginetest::noteEvent;
    // Filled before counting begins, so the growth of these vectors is not counted; the passage
    // only passes them by reference.
    std::vector<EngineEvent> keys, releases;
    for (int k = 0; k < 16; ++k)
    {
        keys.push_back (noteEvent (EngineEventType::noteOn, 48 + k));
        releases.push_back (noteEvent (EngineEventType::noteOff, 48 + k));
    }

    // Chords over four octaves at 1/32 with four ratchets a step, a host
    // jump, then both generators off with the keys held (flush and replay).
    const auto playPassage = [&]
    {
        auto& arp = snapshot->synth.arpSequencer;
        arp.arpEnabled = arp.seqEnabled = arp.chordEnabled = true;
        arp.arpOctaves = 4;
        arp.arpRate = arp.seqRate = 3;
        for (auto& step : arp.steps)
            step.ratchet = 4;
        engine->applyParameterSnapshot (*snapshot);
        engine->syncToHostTransport (120.0, 0.0, true);
        render (40, keys);
        // Only 40 blocks, about 0.43 beats, have been rendered since position 0, so beat 8 is a
        // jump while playing.
        engine->syncToHostTransport (120.0, 8.0, true);
        render (4);
        // The keys are still down here, so the engine must end the generated notes and take over
        // the held keys itself.
        arp.arpEnabled = arp.seqEnabled = false;
        engine->applyParameterSnapshot (*snapshot);
        render (4);
        // Releasing all the keys lets the second pass begin with none held, like the first.
        render (20, releases);
    };

    playPassage(); // warm-up: the voices' first notes
    // Counts from here on, so only the second pass is measured. Freeing memory while rendering
    // fails the test just as allocating does.
    velmor::test::ScopedAllocationCounter counter;
    playPassage();
    EXPECT_EQ (counter.allocations(), 0u);
    EXPECT_EQ (counter.deallocations(), 0u);
}

//==============================================================================
/** One passage per case: a note held with the transport stopped, then a
    transport start. Per voice: LFO 1 and MSEG 1 in the case's trigger modes,
    MSEG 2 note-retriggered, ENV 2 started by LFO 1's cycles and ENV 3 by
    MSEG 1's. LFO 1 at 0.5 Hz and MSEG 1 over 4 s do not wrap by themselves
    in the passage, so only a restart can start the two envelopes. */
struct TransportCase
{
    // Becomes part of the test name, so it must be unique in the list and use only letters, digits
    // and underscores.
    const char* name;
    int32_t lfoMode;
    int32_t msegMode;
    bool envelopesStart; ///< the transport start restarts ENV 2 and ENV 3
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the same
// namespace as TransportCase. Failures then show the case name instead of raw bytes.
void PrintTo (const TransportCase& c, std::ostream* out)
{
    *out << c.name;
}

class VoiceTransport : public testing::TestWithParam<TransportCase>
{
protected:
    void SetUp() override
    {
        auto& b = snapshot->synth;
        b.sourceSwitches.sourceEnabled[0] = true;
        // Full sustain keeps the held note, and with it the voice under test, sounding through the
        // whole passage.
        b.noteHandling.ampEnvelope.sustain = 1.0f;

        auto& lfo = b.lfoBlock.lfos[0];
        lfo.scope = perVoice;
        lfo.triggerMode = GetParam().lfoMode;
        lfo.rateHz = 0.5f;

        auto& first = b.msegs[0];
        first.scope = perVoice;
        first.retriggerMode = GetParam().msegMode;
        first.mode = 1; // loop
        first.rateMode = 0;
        first.durationSeconds = 4.0f;
        b.msegs[1].scope = perVoice;
        b.msegs[1].retriggerMode = 1;

        // The first entry belongs to ENV 2 and the second to ENV 3.
        b.contours.triggerSource = { 1, 5, 0 }; // "LFO 1 cycle", "MSEG 1 cycle"
        for (int n = 2; n <= 3; ++n)
        {
            auto& env = b.envelopeBlock.envelope (n);
            env.attackSeconds = 0.001f;
            // Full sustain keeps a started envelope away from idle, so the check two blocks later
            // can still see that it started.
            env.sustain = 1.0f;
        }

        engine->prepare (sampleRate, blockSize);
        engine->applyParameterSnapshot (*snapshot);
        engine->setOutputGain (1.0f);
    }

    // Reports the transport before each block, with the current value of playing. A test must
    // therefore set playing along with its own call to syncToHostTransport(), or the next block
    // would report a stop.
    void render (int blocks, const std::vector<EngineEvent>& events = {})
    {
        for (int b = 0; b < blocks; ++b)
        {
            engine->syncToHostTransport (120.0, 0.0, playing);
            engine->renderBlock (left.data(),
                                 right.data(),
                                 blockSize,
                                 b == 0 ? events.data() : nullptr,
                                 b == 0 ? static_cast<int> (events.size()) : 0);
        }
    }

    // Returns the first active voice as a reference into the pool, so it can be read again after
    // more rendering. ADD_FAILURE() is used because fatal assertions need a void function; voice 0
    // is returned just to have a valid reference.
    velmor::Voice& soundingVoice()
    {
        auto& pool = engine->getVoicePool();
        for (int i = 0; i < velmor::VoicePool::voiceCount; ++i)
            if (pool[i].isActive())
                return pool[i];
        ADD_FAILURE() << "no voice sounds";
        return pool[0];
    }

    // Envelope numbers start at 1 and the array at 0, so ENV 2 is element 1. catchUp() comes first
    // so that the stage matches the samples already rendered, which means that reading also
    // changes the voice.
    static int32_t stageOf (velmor::Voice& voice, int env)
    {
        auto& envelope = voice.envelopes[static_cast<size_t> (env - 1)];
        envelope.catchUp();
        return envelope.stage;
    }

    static constexpr int32_t perVoice = 1;
    bool playing = false;
    std::unique_ptr<SynthEngine> engine = std::make_unique<SynthEngine>();
    std::unique_ptr<EngineParameterSnapshot> snapshot = std::make_unique<EngineParameterSnapshot>();
    std::vector<float> left = std::vector<float> (blockSize), right = std::vector<float> (blockSize);
};

TEST_P (VoiceTransport, ATransportStartRestartsTransportModulatorsAndTheEnvelopesOnTheirCycles)
{
    using enginetest::noteEvent;
    const auto& c = GetParam();

    render (1, { noteEvent (EngineEventType::noteOn, 60) });
    // 188 blocks in all are 48128 samples, just over a second: half a cycle at 0.5 Hz and a
    // quarter of 4 s. The bounds of 0.4 and 0.2 below leave room under both values.
    render (187); // about a second: LFO 1 half way, MSEG 1 a quarter of the way
    auto& voice = soundingVoice();
    // Both envelopes must be idle before the start; otherwise finding them active afterwards would
    // prove nothing.
    ASSERT_EQ (stageOf (voice, 2), velmor::Envelope::idle) << "ENV 2 waits for its cycle";
    ASSERT_EQ (stageOf (voice, 3), velmor::Envelope::idle) << "ENV 3 waits for its cycle";
    voice.catchUpMsegs();
    const double msegBefore = voice.msegs.position (0);
    const double noteMsegBefore = voice.msegs.position (1);
    ASSERT_GT (msegBefore, 0.2);
    ASSERT_GT (noteMsegBefore, 0.2);

    playing = true;
    // Called without rendering, so the restarted phase and position can be compared with their
    // exact start values before they move on.
    engine->syncToHostTransport (120.0, 0.0, true);
    voice.catchUpMsegs();
    voice.lfos[0].catchUp();
    if (c.lfoMode == velmor::Lfo::transportRetrigger)
        EXPECT_EQ (voice.lfos[0].phase, voice.lfos[0].startPhase);
    else
        EXPECT_GT (voice.lfos[0].phase, 0.4);
    if (c.msegMode == 2)
        EXPECT_EQ (voice.msegs.position (0), 0.0);
    else
        EXPECT_GE (voice.msegs.position (0), msegBefore);
    EXPECT_GE (voice.msegs.position (1), noteMsegBefore) << "a note-retriggered MSEG ignores the transport";

    // A restart reaches the envelopes during rendering, so their stages are read only after these
    // blocks.
    render (2);
    const bool lfoRestarted = c.lfoMode == velmor::Lfo::transportRetrigger;
    const bool msegRestarted = c.msegMode == 2;
    // Comparing with the flag checks both directions: the envelope starts if its source restarted
    // and stays idle if not.
    EXPECT_EQ (stageOf (voice, 2) != velmor::Envelope::idle, lfoRestarted) << "ENV 2 on LFO 1's cycle";
    EXPECT_EQ (stageOf (voice, 3) != velmor::Envelope::idle, msegRestarted) << "ENV 3 on MSEG 1's cycle";
    // The case flag stands for both envelopes together. With "lfoOnly" ENV 2 does start, yet the
    // flag is false.
    EXPECT_EQ (lfoRestarted && msegRestarted, c.envelopesStart);

    // Playing on is no new start: the envelopes run on, the MSEG moves.
    render (20);
    voice.catchUpMsegs();
    if (msegRestarted)
        EXPECT_GT (voice.msegs.position (0), 0.0);
}

// The two mixed cases show that each envelope follows its own source: in "lfoOnly" only ENV 2 may
// start, in "msegOnly" only ENV 3.
INSTANTIATE_TEST_SUITE_P (Modes,
                          VoiceTransport,
                          testing::Values (TransportCase{ "transport", velmor::Lfo::transportRetrigger, 2, true },
                                           TransportCase{ "free", 0, 0, false },
                                           TransportCase{ "lfoOnly", velmor::Lfo::transportRetrigger, 1, false },
                                           TransportCase{ "msegOnly", 1, 2, false }),
                          [] (const testing::TestParamInfo<TransportCase>& info) { return info.param.name; });

} // namespace
