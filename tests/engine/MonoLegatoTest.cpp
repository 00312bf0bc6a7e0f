/*
 * Plays notes into a SynthEngine in its single-voice modes and inspects the first voice of the
 * pool after each block. The helpers each render a whole block of 64 samples, so pitches, phases
 * and glide counters have already moved on when a test reads them, and the expected values allow
 * for that. Changes to the shared snapshot take effect when useMode applies it. Several tests
 * write directly into the voice to put it in a known state before the next event.
 */
#include "EngineEventBuilders.h"
#include "engine/SynthEngine.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{

using velmor::EngineEvent;
using velmor::EngineEventType;
using velmor::EngineParameterSnapshot;
using velmor::Envelope;
using velmor::SynthEngine;
using velmor::Voice;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;
// Tests that also cover polyphonic play pass 0 as the mode.
constexpr int voiceModeMono = 1;
constexpr int voiceModeLegato = 2;
constexpr int retriggerFull = 0;
constexpr int retriggerEnvelope = 1;
constexpr int retriggerLegato = 2;
constexpr int noteC = 60;
constexpr int noteE = 64;
constexpr int noteG = 67;

// Puts the channel last with a default of 1. The builder it calls takes the channel before the
// velocity, so the two orders are easy to mix up.
EngineEvent noteEvent (EngineEventType type, int note, float velocity, int channel = 1)
{
    return enginetest::noteEvent (type, note, channel, velocity);
}

using enginetest::valueEvent;
/** An engine in mono or legato play: what the note logic makes of the first
    voice, observed after the block whose events it handled. */
class MonoLegato : public testing::Test
{
protected:
    void SetUp() override { engine->prepare (sampleRate, blockSize); }

    // Applies the whole snapshot and not just these two values, so a test edits other fields first
    // and then calls this.
    void useMode (int voiceMode, int retriggerMode = retriggerFull)
    {
        snapshot->synth.noteHandling.voiceMode = voiceMode;
        snapshot->synth.noteHandling.retriggerMode = retriggerMode;
        engine->applyParameterSnapshot (*snapshot);
    }

    // Renders one full block even when the list is empty.
    void send (const std::vector<EngineEvent>& events)
    {
        engine->renderBlock (left.data(), right.data(), blockSize, events.data(), static_cast<int> (events.size()));
    }

    void press (int note, float velocity = 0.8f, int channel = 1)
    {
        send ({ noteEvent (EngineEventType::noteOn, note, velocity, channel) });
    }
    void lift (int note, int channel = 1) { send ({ noteEvent (EngineEventType::noteOff, note, 0.0f, channel) }); }
    // Channel 0 reaches the notes of all channels used here, while a channel number limits the
    // event to that channel.
    void allNotes (int controller, int channel = 0)
    {
        send ({ valueEvent (EngineEventType::allNotes, channel, 0.0f, controller) });
    }
    void pedal (float value) { send ({ valueEvent (EngineEventType::sustain, 1, value) }); }

    /** Events come first in a block; the voice then renders this many frames of it. */
    int framesPerBlock() { return blockSize * mono().oversamplingFactor; }

    // A reference into the engine's own pool, so writing through it changes the voice that sounds.
    Voice& mono() { return engine->getVoicePool()[0]; }

    /** Puts the amplitude envelope where a held note settles, so that a restart shows. */
    void settleAmplitude()
    {
        // A new note would leave the sustain stage for its attack. If the stage still reads
        // sustain after the next press, the envelope was not restarted.
        auto& amp = mono().envelopes[0];
        amp.stage = Envelope::sustain;
        amp.level = 0.75f;
    }

    // Both are made anew for each test, so stamps, held keys and random generators start fresh.
    std::unique_ptr<SynthEngine> engine = std::make_unique<SynthEngine>();
    std::unique_ptr<EngineParameterSnapshot> snapshot = std::make_unique<EngineParameterSnapshot>();
    std::vector<float> left = std::vector<float> (blockSize, 0.0f);
    std::vector<float> right = std::vector<float> (blockSize, 0.0f);
};

//==============================================================================
TEST_F (MonoLegato, LastNotePriorityReturnsToTheHeldNoteWithItsVelocity)
{
    useMode (voiceModeLegato);
    press (noteC, 0.3f);
    settleAmplitude();

    press (noteE, 0.9f);
    EXPECT_EQ (mono().note, noteE);
    EXPECT_EQ (mono().envelopes[0].stage, Envelope::sustain) << "legato play does not restart the envelope";
    EXPECT_FLOAT_EQ (mono().velocity, 0.9f);
    EXPECT_EQ (engine->countActiveVoices(), 1);

    // C was never lifted, so it is still in the list of held keys and the voice returns to it.
    lift (noteE);
    EXPECT_EQ (mono().note, noteC);
    EXPECT_FLOAT_EQ (mono().velocity, 0.3f) << "C returns with the velocity it was pressed with";
    EXPECT_TRUE (mono().keyHeld);
    EXPECT_EQ (mono().envelopes[0].stage, Envelope::sustain);

    lift (noteC);
    EXPECT_FALSE (mono().keyHeld);
    EXPECT_NE (mono().envelopes[0].stage, Envelope::sustain) << "the last key up releases the voice";
    EXPECT_FALSE (mono().envelopes[0].gate);
}

TEST_F (MonoLegato, ReleasingAKeyThatDoesNotSoundChangesNothing)
{
    useMode (voiceModeLegato);
    press (noteC);
    press (noteE);
    press (noteG);
    // Each start or change of note gives the voice a new stamp, so an equal stamp proves that
    // lifting E did not touch the voice at all.
    const auto stamp = mono().noteStamp;

    lift (noteE);
    EXPECT_EQ (mono().note, noteG);
    EXPECT_EQ (mono().noteStamp, stamp);

    // E was pressed after C but has been lifted since, so the return skips it. Going back to C
    // counts as a new change of note and raises the stamp.
    lift (noteG);
    EXPECT_EQ (mono().note, noteC) << "back to the most recently pressed key still down";
    EXPECT_GT (mono().noteStamp, stamp);
}

TEST_F (MonoLegato, AllNotesPlayOnTheFirstVoiceWithRisingStamps)
{
    useMode (voiceModeMono);
    for (int k = 0; k < 5; ++k)
    {
        press (48 + k);
        // The keys are never lifted, so four of the five presses are changes on a sounding voice,
        // and these count as well. The first stamp of a new engine is 1.
        EXPECT_EQ (mono().noteStamp, static_cast<uint64_t> (k + 1));
    }
    EXPECT_EQ (engine->countActiveVoices(), 1);
    for (int i = 1; i < SynthEngine::maxVoices; ++i)
        ASSERT_FALSE (engine->getVoicePool()[i].isActive()) << "voice " << i;
}

TEST_F (MonoLegato, ANoteOffOnAnotherChannelLeavesTheVoiceAlone)
{
    useMode (voiceModeMono);
    press (noteC, 0.8f, 2);
    // A held key is known by note and channel together, so the same note number on channel 3
    // matches nothing.
    lift (noteC, 3);
    EXPECT_TRUE (mono().keyHeld);
    lift (noteC, 2);
    EXPECT_FALSE (mono().keyHeld);
}

//==============================================================================
struct RetriggerCase
{
    // Appears in failure messages; the test names are the case numbers.
    const char* label;
    int voiceMode;
    int retriggerMode;
    bool envelopeRestarts;
    bool oscillatorsRestart;
};

class MonoRetrigger : public MonoLegato, public testing::WithParamInterface<RetriggerCase>
{
};

TEST_P (MonoRetrigger, TheModeDecidesWhatALegatoChangeRestarts)
{
    const auto& c = GetParam();
    useMode (c.voiceMode, c.retriggerMode);
    press (noteC);
    settleAmplitude();
    // A planted phase, so that after the press it can be told whether the unit ran on or was set
    // anew.
    mono().sourceUnits (0)[0].phase = 0.4;

    press (noteE);
    EXPECT_EQ (mono().note, noteE);
    EXPECT_EQ (mono().envelopes[0].stage != Envelope::sustain, c.envelopeRestarts) << c.label;
    // A unit that kept running has moved on from 0.4 by the frames of the block.
    const auto& unit = mono().sourceUnits (0)[0];
    // Uses the increment after the press, which is that of E, because the event comes before the
    // block is rendered. Whole cycles drop out: 0.4 plus 1.3 cycles would give 0.7.
    const double continued = std::fmod (0.4 + framesPerBlock() * unit.phaseIncrement, 1.0);
    EXPECT_EQ (std::abs (unit.phase - continued) > 1.0e-6, c.oscillatorsRestart) << c.label;
}

// An unknown policy number such as 7 acts like full retrigger. In legato mode neither the envelope
// nor the oscillators restart even under the full policy.
INSTANTIATE_TEST_SUITE_P (
    Cases,
    MonoRetrigger,
    testing::Values (RetriggerCase{ "mono full", voiceModeMono, retriggerFull, true, true },
                     RetriggerCase{ "mono envelope", voiceModeMono, retriggerEnvelope, true, false },
                     RetriggerCase{ "mono legato", voiceModeMono, retriggerLegato, false, false },
                     RetriggerCase{ "mono unknown policy", voiceModeMono, 7, true, true },
                     RetriggerCase{ "legato mode ignores the policy", voiceModeLegato, retriggerFull, false, false }),
    [] (const auto& info) { return std::to_string (info.index); });

//==============================================================================
TEST_F (MonoLegato, ADetachedNoteGlidesOnlyWithTheDetachedOption)
{
    snapshot->synth.noteHandling.glideSeconds = 0.1f;

    // Without the option: a new note after a release starts at its own pitch.
    useMode (voiceModeMono);
    press (noteC);
    lift (noteC);
    press (noteG);
    // Exact equality, since a voice that does not glide is set to its pitch and not moved towards
    // it.
    EXPECT_EQ (mono().glidePitch[0], static_cast<double> (noteG));
    EXPECT_EQ (mono().glideFramesLeft, 0);

    // With it: from where the releasing voice stands.
    snapshot->synth.noteHandling.glideOnDetached = true;
    useMode (voiceModeMono);
    press (noteC);
    // A pitch that belongs to neither C (60) nor G (67), so the start of the glide shows where it
    // was taken from. The first element is the present pitch and the second the one it runs to.
    mono().glidePitch = { 61.25, 61.25 }; // the voice stands at 61.25, no glide running
    mono().glideFramesLeft = 0;
    lift (noteC);
    press (noteG);
    // The glide starts near 61.25 (the rendered blocks move it on a little)
    // rather than at C or G, and runs towards G.
    const int glideFrames = static_cast<int> (0.1 * mono().renderRate);
    // A margin of two blocks is left for the frames already rendered. A glide that had not been
    // started would have 0 frames left.
    EXPECT_GT (mono().glideFramesLeft, glideFrames - 2 * framesPerBlock());
    EXPECT_GT (mono().glidePitch[0], 61.25);
    EXPECT_LT (mono().glidePitch[0], 61.25 + 3 * framesPerBlock() * mono().glideStep);
    EXPECT_EQ (mono().glidePitch[1], static_cast<double> (noteG));

    // From the last note when the voice has gone idle meanwhile.
    lift (noteG);
    // Resetting the amplitude envelope makes the voice idle without playing out its release.
    mono().envelopes[0].reset();
    press (noteE);
    // The glide now starts at the last note, G, and runs down to E, so the step is negative. One
    // block has been rendered since the press.
    EXPECT_NEAR (mono().glidePitch[0], noteG + framesPerBlock() * mono().glideStep, 1.0e-9);
}

TEST_F (MonoLegato, ALegatoChangeGlidesFromThePresentPitch)
{
    snapshot->synth.noteHandling.glideSeconds = 0.2f;
    useMode (voiceModeLegato);
    press (noteC);
    EXPECT_EQ (mono().glideFramesLeft, 0) << "the first note has nothing to glide from";

    press (noteE);
    EXPECT_DOUBLE_EQ (mono().glidePitch[0], noteC + framesPerBlock() * mono().glideStep);
    EXPECT_EQ (mono().glideFramesLeft, static_cast<int> (0.2 * mono().renderRate) - framesPerBlock());
    // From C to E is 4 semitones, spread evenly over the frames in 0.2 s. At a render rate of
    // 48000 that would be 9600 frames.
    EXPECT_DOUBLE_EQ (mono().glideStep, 4.0 / (0.2 * mono().renderRate));
}

//==============================================================================
TEST_F (MonoLegato, AllNotesOffUnderThePedalKeepsTheVoiceUntilThePedalLifts)
{
    useMode (voiceModeMono);
    pedal (1.0f);
    press (noteC);
    press (noteE);

    // Acts like lifting each key: the keys are gone, but the pedal keeps the gate open, so the
    // release waits for the pedal.
    allNotes (123);
    EXPECT_TRUE (mono().isActive());
    EXPECT_FALSE (mono().keyHeld);
    EXPECT_TRUE (mono().envelopes[0].gate) << "still sounding under the pedal";

    pedal (0.0f);
    EXPECT_FALSE (mono().envelopes[0].gate);
}

TEST_F (MonoLegato, AllNotesOffOfAnotherChannelKeepsItsKeysForFallBack)
{
    useMode (voiceModeLegato);
    press (noteC, 0.5f, 2);
    press (noteE, 0.5f, 1);

    // Removes just the keys of channel 1. E was sounding, so the voice falls back to C as if E had
    // been lifted, and takes over its channel.
    allNotes (123, 1);
    EXPECT_EQ (mono().note, noteC) << "the voice changes to the key still held on channel 2";
    EXPECT_EQ (mono().channel, 2);
    EXPECT_TRUE (mono().keyHeld);
}

TEST_F (MonoLegato, AllSoundOffSilencesTheVoiceAndForgetsTheKeys)
{
    useMode (voiceModeLegato);
    press (noteC);
    press (noteE);

    allNotes (120);
    EXPECT_FALSE (mono().isActive());

    // If the old keys were still in the list, lifting G would bring one of them back. A voice that
    // releases instead shows that the list is empty.
    press (noteG);
    lift (noteG);
    EXPECT_FALSE (mono().keyHeld) << "C was forgotten: the voice releases instead of returning";
    EXPECT_NE (mono().note, noteC);
}

TEST_F (MonoLegato, ChangingTheVoiceModeForgetsTheHeldKeys)
{
    useMode (voiceModeMono);
    press (noteC);
    press (noteE);

    useMode (voiceModeLegato);
    EXPECT_FALSE (mono().isActive()) << "a mode change silences the voices";

    press (noteG);
    lift (noteG);
    EXPECT_EQ (mono().note, noteG) << "C and E were forgotten: G releases instead of falling back";
    EXPECT_FALSE (mono().keyHeld);
}

TEST_F (MonoLegato, ANonFiniteVelocityIsKeptAsZeroForTheFallBack)
{
    useMode (voiceModeLegato);
    press (noteC, std::numeric_limits<float>::quiet_NaN());
    press (noteE, 0.8f);
    // The stored velocity can be seen after a return, because E has meanwhile replaced the
    // velocity on the voice.
    lift (noteE);
    EXPECT_EQ (mono().note, noteC);
    EXPECT_EQ (mono().velocity, 0.0f);
}

TEST_F (MonoLegato, PitchBendFollowsTheMonoVoice)
{
    snapshot->synth.noteHandling.pitchBendRange = 12.0f;
    useMode (voiceModeMono);
    // Sent while nothing sounds, so the engine must remember the bend and give it to the next
    // voice: 0.5 of a range of 12 is 6 semitones.
    send ({ valueEvent (EngineEventType::pitchBend, 1, 0.5f) });
    press (noteC);
    EXPECT_EQ (mono().noteState.pitchBendSemitones, 6.0f);
    press (noteE);
    EXPECT_EQ (mono().noteState.pitchBendSemitones, 6.0f);
}

TEST_F (MonoLegato, EveryVoiceStartDrawsTheSharedPairAndConsumesTheStride)
{
    for (int mode : { 0, voiceModeMono, voiceModeLegato })
    {
        snapshot->synth.randomStreams.vectorNoteRandom = true;
        useMode (mode);
        // Renders a block without events, so the generator is copied below after the engine has
        // run with the new settings.
        send ({});

        for (int k = 0; k < 2; ++k) // a start, then (in mono play) a legato change
        {
            // A copy, so drawing from it leaves the engine's generator where it is and predicts
            // what the next start will draw.
            auto expected = engine->getRandomGenerators()[0];
            const double u1 = static_cast<double> (expected()) * 0x1p-64;
            const double u2 = static_cast<double> (expected()) * 0x1p-64;
            // Two numbers are already drawn, so skipping the stride less 2 makes the total equal
            // to the stride. The stride must be at least 2, or the cast would turn a negative
            // number into a huge one.
            expected.discard (static_cast<unsigned long long> (snapshot->synth.randomStreams.noteRandomStride - 2));

            press (noteC + k);
            EXPECT_EQ (engine->getRandomGenerators()[0], expected) << "mode " << mode << " note " << k;

            // Searches by note, because in mode 0 the second note takes another voice while the
            // first still sounds.
            const Voice* started = nullptr;
            for (int i = 0; i < SynthEngine::maxVoices; ++i)
                if (engine->getVoicePool()[i].isActive() && engine->getVoicePool()[i].note == noteC + k)
                    started = &engine->getVoicePool()[i];
            ASSERT_NE (started, nullptr);
            // Maps 0 to 1 onto -1 to 1, so a draw of 0.75 becomes 0.5.
            EXPECT_NEAR (started->noteState.randomValues[1], 2.0 * u1 - 1.0, 1.0e-6) << "mode " << mode;
            EXPECT_NEAR (started->noteState.randomValues[2], 2.0 * u2 - 1.0, 1.0e-6) << "mode " << mode;
        }
        // Silences the voices, so that the search in the next mode finds none left from this one.
        allNotes (120);
    }
}

TEST_F (MonoLegato, A4PlayedThroughTheEngineTunesTheUnitsTo440Hz)
{
    for (int mode : { 0, voiceModeMono, voiceModeLegato })
    {
        useMode (mode);
        press (69);
        const Voice& voice = engine->getVoicePool()[0];
        ASSERT_TRUE (voice.isActive()) << "mode " << mode;
        for (int s = 0; s < Voice::sourceCount; ++s)
        {
            EXPECT_EQ (voice.sourceUnits (s)[0].frequency, 440.0) << "mode " << mode << " source " << s;
            // The increment is in cycles per rendered frame, so it is divided by the voice's
            // render rate, which includes oversampling, and not by the sample rate.
            EXPECT_EQ (voice.sourceUnits (s)[0].phaseIncrement, 440.0 / voice.renderRate) << "mode " << mode;
        }
        allNotes (120);
    }
}

TEST_F (MonoLegato, AVelocityZeroNoteOnStartsTheMonoVoice)
{
    useMode (voiceModeMono);
    // MIDI treats a note-on with velocity 0 as a note-off. The engine's own event does not: the
    // voice starts, with a velocity of 0.
    press (noteC, 0.0f);
    EXPECT_TRUE (mono().isActive());
    EXPECT_EQ (mono().note, noteC);
    EXPECT_EQ (mono().velocity, 0.0f);
}

TEST_F (MonoLegato, MonoNoteEventsAllocateNothing)
{
    useMode (voiceModeLegato);
    // One block that goes through a start, a legato change, a return to the held key and the final
    // release.
    const std::vector<EngineEvent> events{ noteEvent (EngineEventType::noteOn, noteC, 0.5f),
                                           noteEvent (EngineEventType::noteOn, noteE, 0.5f),
                                           noteEvent (EngineEventType::noteOff, noteE, 0.0f),
                                           noteEvent (EngineEventType::noteOff, noteC, 0.0f) };
    // Lets allocations made on first use happen before the counter starts. The second pass sends
    // the same list, so building it is not counted either.
    send (events); // warm up

    velmor::test::ScopedAllocationCounter counter;
    send (events);
    EXPECT_EQ (counter.allocations(), 0u);
}

} // namespace
