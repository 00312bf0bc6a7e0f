/*
 * Feeds a SynthEngine hand-built blocks of events and reads its voice pool to see which voice a
 * note takes, when that voice releases and which channel values reach it. The fixture owns the
 * engine, a parameter snapshot and the output buffers; a test edits the snapshot, hands it over
 * with apply() and then sends events one block at a time. Engine state carries over from block to
 * block, so the order of the calls in a test decides voice indices, stamps and envelope stages.
 * Two tables drive the stealing and pitch bend checks, and the last test counts allocations while
 * notes start and stop.
 */
#include "EngineEventBuilders.h"
#include "engine/SynthEngine.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <ostream>
#include <string>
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
constexpr int blockSize = 256;
// The stealing cases start up to 64 notes from here, 30 to 93, which stays clear of the extra note
// 100 they end with.
constexpr int firstNote = 30;

using enginetest::noteEvent;
using enginetest::valueEvent;

// GoogleTest builds a new fixture for each test, so stamps, held keys, pedals and stored
// controller values start fresh.
class NoteAllocation : public testing::Test
{
protected:
    // Only prepares the engine. The snapshot is not applied here, so a test edits it first and
    // then calls apply() itself.
    void SetUp() override { engine->prepare (sampleRate, blockSize); }

    /** Applies the fixture's snapshot after a test changed it. */
    void apply() { engine->applyParameterSnapshot (*snapshot); }

    /** Renders one block with the events; the output buffers exist beforehand so that nothing here allocates. */
    void send (const std::vector<EngineEvent>& events)
    {
        // An empty list gives a count of 0, and data() may then be null. The block is always
        // rendered at its full 256 frames.
        engine->renderBlock (left.data(), right.data(), blockSize, events.data(), static_cast<int> (events.size()));
    }

    // Each of these helpers renders a whole block, so two calls in a row lie 256 frames apart.
    // Events that must fall into the same block go through send() together.
    void play (int note, int channel = 1) { send ({ noteEvent (EngineEventType::noteOn, note, channel) }); }
    void stop (int note, int channel = 1) { send ({ noteEvent (EngineEventType::noteOff, note, channel) }); }
    void pedal (int channel, float value) { send ({ valueEvent (EngineEventType::sustain, channel, value) }); }

    // Returns a reference into the pool, which lets VoiceStealing write envelope levels straight
    // into a voice. The index is not checked, so a -1 from voiceOf() has to be caught before it
    // gets here.
    Voice& voice (int index) { return engine->getVoicePool()[index]; }

    /** The index of the first sounding voice playing the note on the channel, or -1. */
    int voiceOf (int note, int channel = 1)
    {
        // A voice in its release stage still counts as active and is found. When two voices play
        // the same note and channel, the lower index wins, which need not be the newer voice.
        for (int i = 0; i < SynthEngine::maxVoices; ++i)
            if (voice (i).isActive() && voice (i).note == note && voice (i).channel == channel)
                return i;
        return -1;
    }

    // Counts the duplicates that voiceOf() hides behind its first match, which is how replaced and
    // layered notes are told apart.
    int soundingCount (int note, int channel)
    {
        int count = 0;
        for (int i = 0; i < SynthEngine::maxVoices; ++i)
            count += voice (i).isActive() && voice (i).note == note && voice (i).channel == channel ? 1 : 0;
        return count;
    }

    // Held by pointer so that a test can swap in a new engine halfway. SetUp() does not run again
    // for that one, so the test has to prepare it.
    std::unique_ptr<SynthEngine> engine = std::make_unique<SynthEngine>();
    // Edits stay in the snapshot from one apply() to the next, so a test states only the fields
    // that change.
    std::unique_ptr<EngineParameterSnapshot> snapshot = std::make_unique<EngineParameterSnapshot>();
    std::vector<float> left = std::vector<float> (blockSize, 0.0f);
    std::vector<float> right = std::vector<float> (blockSize, 0.0f);
};

//==============================================================================
TEST_F (NoteAllocation, AChordOfSixteenNotesSoundsSixteenVoicesWithRisingStamps)
{
    apply();
    std::vector<EngineEvent> chord;
    // The channels cycle through 1, 2 and 3: note 60 is on channel 1, 61 on 2, 62 on 3 and 63 on 1
    // again. The lookup below has to use the same formula.
    for (int k = 0; k < 16; ++k)
        chord.push_back (noteEvent (EngineEventType::noteOn, 60 + k, 1 + k % 3, 0.5f));
    send (chord);

    EXPECT_EQ (engine->countActiveVoices(), 16);
    for (int k = 0; k < 16; ++k)
    {
        const int index = voiceOf (60 + k, 1 + k % 3);
        ASSERT_GE (index, 0) << "note " << 60 + k;
        // Stamps count note starts from 1 on a fresh engine, so note 60 carries 1 and note 75
        // carries 16, although all of them arrive in one block.
        EXPECT_EQ (voice (index).noteStamp, static_cast<uint64_t> (k + 1));
        EXPECT_EQ (voice (index).velocity, 0.5f);
        EXPECT_TRUE (voice (index).keyHeld);
    }
}

TEST_F (NoteAllocation, FixedVelocityReplacesTheVelocityAndLevelZeroDropsTheNote)
{
    snapshot->synth.velocity.fixedVelocityEnabled = true;
    // A fixed level of 0 suppresses the note, unlike an event velocity of 0, which still starts a
    // voice.
    snapshot->synth.velocity.fixedVelocityLevel = 0;
    apply();
    play (60);
    EXPECT_EQ (engine->countActiveVoices(), 0);
    // isKeyHeld() takes the channel first and the note second, the reverse of play() and
    // voiceOf().
    EXPECT_FALSE (engine->isKeyHeld (1, 60)) << "a dropped note-on leaves the tables untouched";

    snapshot->synth.velocity.fixedVelocityLevel = 300;
    apply();
    play (61);
    ASSERT_GE (voiceOf (61), 0);
    // 300 becomes 127, and 127 / 127 is exactly 1, so an exact comparison works here.
    EXPECT_EQ (voice (voiceOf (61)).velocity, 1.0f) << "the level is clamped to 127";

    snapshot->synth.velocity.fixedVelocityLevel = 64;
    apply();
    play (62);
    ASSERT_GE (voiceOf (62), 0);
    // 64 / 127 is about 0.504 and has no exact float form, hence the comparison with a small
    // tolerance.
    EXPECT_FLOAT_EQ (voice (voiceOf (62)).velocity, 64.0f / 127.0f);
}

// MIDI itself reads a note-on with velocity 0 as a note-off. The engine does not do so for its own
// events, so such a translation has to happen before the event is built.
TEST_F (NoteAllocation, AVelocityZeroNoteOnStillStartsAVoice)
{
    apply();
    send ({ noteEvent (EngineEventType::noteOn, 64, 1, 0.0f) });
    ASSERT_GE (voiceOf (64), 0);
    EXPECT_EQ (voice (voiceOf (64)).velocity, 0.0f);
}

//==============================================================================
struct StealCase
{
    // Shown in failure messages only. GoogleTest allows just letters, digits and underscores in
    // test names, so the suite names its cases by index instead.
    std::string label;
    // The hard ceiling: once this many voices sound, the next note takes one of them even if its
    // key is still held.
    int voiceLimit;
    // The softer ceiling: once it is reached, a releasing or key-up voice is taken although idle
    // ones exist, but a voice with its key held is left alone.
    int voiceBudget;
    int notes;                           ///< voice k plays firstNote + k, started in order
    std::vector<std::pair<int, float>> releasedVoices; ///< voice and the envelope level it releases from
    std::vector<int> keyUpVoices;        ///< key up but held by the pedal
    int expectedVoice;                   ///< -1: the first idle voice beyond the played ones
    // Counts the new note too. Stealing from 8 voices leaves 8, while taking an idle voice makes
    // 9.
    int expectedSounding;
};

// GoogleTest finds this overload by argument-dependent lookup. Without it a failing case would be
// printed as raw bytes.
void PrintTo (const StealCase& c, std::ostream* os) { *os << c.label; }

// NoteAllocation already derives from testing::Test, so only the parameter interface is added and
// all the fixture's helpers stay usable.
class VoiceStealing : public NoteAllocation, public testing::WithParamInterface<StealCase>
{
};

// Sets up held, releasing and key-up voices in three steps, then starts one more note and checks
// which index it lands on.
TEST_P (VoiceStealing, TheNextNoteTakesTheExpectedVoice)
{
    const auto& c = GetParam();
    snapshot->synth.filterPair.voiceLimit = c.voiceLimit;
    apply();
    engine->setVoiceBudget (c.voiceBudget);

    // One note per block on a fresh engine puts firstNote + k into voice k with stamp k + 1. The
    // indices in the case table rest on this.
    for (int k = 0; k < c.notes; ++k)
        play (firstNote + k);

    // These keys go up while the pedal is still up, so their voices enter release. After the pedal
    // event below they would only be held.
    for (const auto& [index, level] : c.releasedVoices)
    {
        stop (firstNote + index);
        // Also confirms that the voice index and the note belong together. If they did not, the
        // level written next would go to the wrong voice, so the case stops here.
        ASSERT_EQ (voice (index).envelopes[0].stage, Envelope::release) << c.label;
    }

    // The release levels are set just before the block whose events come
    // first in it, so that no rendered frame moves them before the stealing walk.
    for (const auto& [index, level] : c.releasedVoices)
        voice (index).envelopes[0].level = level;

    const int newNote = 100;
    // The pedal goes down ahead of the note-offs, so the lifted keys become key-up voices that
    // still sound. With the order reversed they would be releasing and rank differently.
    std::vector<EngineEvent> events { valueEvent (EngineEventType::sustain, 1, 1.0f) };
    for (int index : c.keyUpVoices)
        events.push_back (noteEvent (EngineEventType::noteOff, firstNote + index));
    // Comes last, so that the choice of a voice sees the pedal and all the lifted keys.
    events.push_back (noteEvent (EngineEventType::noteOn, newNote));
    send (events);

    const int taken = voiceOf (newNote);
    // With voices 0 to notes - 1 in use, the first idle index equals the number of notes: after 5
    // notes it is voice 5.
    EXPECT_EQ (taken, c.expectedVoice < 0 ? c.notes : c.expectedVoice) << c.label;
    EXPECT_EQ (engine->countActiveVoices(), c.expectedSounding) << c.label;
    // Only note starts advance the stamp. After 8 notes the new one gets 9, however many keys were
    // lifted between.
    EXPECT_EQ (voice (taken).noteStamp, static_cast<uint64_t> (c.notes + 1)) << c.label;
    EXPECT_TRUE (voice (taken).keyHeld) << c.label;
}

// The cases fix the ranking: the quietest releasing voice first, then the oldest key-up voice,
// then, only at the hard limit, the oldest voice of all. At levels 0.4, 0.2 and 0.2 for voices 3,
// 5 and 6 the tie goes to 5, the older of the two. Key-up voices 6 and 3 are lifted in that order,
// yet 3 is taken, because the start of the note counts and not the moment its key went up.
INSTANTIATE_TEST_SUITE_P (
    Cases,
    VoiceStealing,
    testing::Values (
        StealCase { "limit 8: the oldest voice although its key is held", 8, 64, 8, {}, {}, 0, 8 },
        StealCase { "limit 8: the releasing voice with the lowest level", 8, 64, 8, { { 3, 0.4f }, { 5, 0.2f }, { 6, 0.2f } }, {}, 5, 8 },
        StealCase { "limit 8: a releasing voice before an older key-up voice", 8, 64, 8, { { 4, 0.5f } }, { 1 }, 4, 8 },
        StealCase { "limit 16 budget 8: the releasing voice although idle voices exist", 16, 8, 8, { { 2, 0.3f } }, { 0 }, 2, 8 },
        StealCase { "limit 16 budget 8: the oldest key-up voice", 16, 8, 8, {}, { 6, 3 }, 3, 8 },
        StealCase { "limit 16 budget 8: an idle voice when no candidate exists", 16, 8, 8, {}, {}, -1, 9 },
        StealCase { "limit 16 budget 8: below the budget an idle voice", 16, 8, 5, {}, { 1 }, -1, 6 },
        StealCase { "limit 64: the 65th note steals the oldest voice", 64, 64, 64, {}, {}, 0, 64 },
        StealCase { "limit 64: the 65th note takes the quietest release", 64, 64, 64, { { 40, 0.1f }, { 10, 0.6f } }, {}, 40, 64 }),
    [] (const testing::TestParamInfo<StealCase>& info) { return "case" + std::to_string (info.index); });

//==============================================================================
TEST_F (NoteAllocation, ReplaceVoiceKeepsOneVoicePerKeyAndChannel)
{
    // With this on, a note-on takes the place of a voice with the same note and channel, even one
    // that is already releasing. The same note on channel 2 keeps its own voice.
    snapshot->synth.filterPair.repeatedNote = true;
    apply();
    play (60);
    stop (60);
    play (60);
    play (60, 2);

    EXPECT_EQ (soundingCount (60, 1), 1);
    EXPECT_EQ (soundingCount (60, 2), 1);
    EXPECT_EQ (engine->countActiveVoices(), 2);

    snapshot->synth.filterPair.repeatedNote = false;
    apply();
    play (60);
    // One voice from before the switch plus the new one. Turning replacement off affects later
    // note-ons and leaves the sounding voice alone.
    EXPECT_EQ (soundingCount (60, 1), 2) << "layered tails keep the older voice";
}

TEST_F (NoteAllocation, ThePedalHoldsReleasedKeysUntilItGoesUp)
{
    apply();
    play (60);
    play (64);
    pedal (1, 1.0f);
    stop (60);

    // The index is kept for the checks after the pedal goes up, since the voice stays in its slot
    // while it sounds and releases.
    const int held = voiceOf (60);
    ASSERT_GE (held, 0);
    EXPECT_FALSE (voice (held).keyHeld);
    EXPECT_NE (voice (held).envelopes[0].stage, Envelope::release) << "the pedal keeps the note sounding";

    // A value a little under one half already counts as pedal up; the switch does not wait for 0.
    pedal (1, 0.49f);
    EXPECT_EQ (voice (held).envelopes[0].stage, Envelope::release);
    EXPECT_NE (voice (voiceOf (64)).envelopes[0].stage, Envelope::release) << "a held key stays";
}

TEST_F (NoteAllocation, ThePedalOnChannelZeroCoversEveryChannel)
{
    apply();
    play (50, 3);
    play (51, 16);
    // In a sustain event, channel 0 addresses all sixteen channels. The two notes sit on channels
    // 3 and 16, so the top end of the range is covered as well.
    pedal (0, 1.0f);
    for (int channel = 1; channel <= 16; ++channel)
        EXPECT_TRUE (engine->isSustainOn (channel)) << channel;

    stop (50, 3);
    stop (51, 16);
    EXPECT_NE (voice (voiceOf (50, 3)).envelopes[0].stage, Envelope::release);

    pedal (0, 0.0f);
    for (int channel = 1; channel <= 16; ++channel)
        EXPECT_FALSE (engine->isSustainOn (channel)) << channel;
    EXPECT_EQ (voice (voiceOf (50, 3)).envelopes[0].stage, Envelope::release);
    EXPECT_EQ (voice (voiceOf (51, 16)).envelopes[0].stage, Envelope::release);
}

TEST_F (NoteAllocation, AllNotesOffSparesKeyUpVoicesAndAllSoundOffSilences)
{
    apply();
    play (60);
    play (62);
    play (64, 2);
    // The pedal goes down, up and down again around the note-off for 62. That voice starts
    // releasing when the pedal lifts, and the second press does not catch it again. Note 66 is
    // lifted under the second press and so stays held.
    pedal (1, 1.0f);
    stop (62);
    pedal (1, 0.0f);
    pedal (1, 1.0f);
    play (66);
    stop (66);

    // 123 is the MIDI controller number for All Notes Off. It acts like lifting the held keys of
    // channel 1, so the pedal still applies to them.
    auto allNotes = valueEvent (EngineEventType::allNotes, 1, 0.0f, 123);
    send ({ allNotes });

    EXPECT_FALSE (voice (voiceOf (60)).keyHeld);
    EXPECT_NE (voice (voiceOf (60)).envelopes[0].stage, Envelope::release) << "held by the pedal of channel 1";
    EXPECT_EQ (voice (voiceOf (62)).envelopes[0].stage, Envelope::release);
    EXPECT_NE (voice (voiceOf (66)).envelopes[0].stage, Envelope::release) << "a key already up is not touched";
    EXPECT_TRUE (voice (voiceOf (64, 2)).keyHeld) << "another channel is not touched";

    // 120 is All Sound Off. It ends the voices within this very block, pedal or not, instead of
    // sending them through their release.
    send ({ valueEvent (EngineEventType::allNotes, 0, 0.0f, 120) });
    EXPECT_EQ (engine->countActiveVoices(), 0);
}

TEST_F (NoteAllocation, ANoteOffReleasesOnlyItsNoteAndChannel)
{
    apply();
    play (60, 1);
    play (60, 2);
    // Carries a release velocity of its own, so that the check below can follow it into the voice.
    send ({ noteEvent (EngineEventType::noteOff, 60, 1, 0.25f) });

    EXPECT_EQ (voice (voiceOf (60, 1)).envelopes[0].stage, Envelope::release);
    EXPECT_EQ (voice (voiceOf (60, 1)).releaseVelocity, 0.25f);
    EXPECT_TRUE (voice (voiceOf (60, 2)).keyHeld);
}

//==============================================================================
struct BendCase
{
    std::string label;
    // In the cases, modes 0 and 1 use the channel's bend alone, while 2 and 3 add the zone bend
    // scaled by masterRange.
    int midiInputMode;
    // The test writes this one number into both range fields, so a case need not know which of
    // them its mode reads.
    float range;       ///< bend range, or member range with MPE
    float masterRange;
    float bend;
    float zoneBend;
    float expectedSemitones;
};

void PrintTo (const BendCase& c, std::ostream* os) { *os << c.label; }

// Each case runs on a fresh engine, so no bend is left over from the case before.
class BendMapping : public NoteAllocation, public testing::WithParamInterface<BendCase>
{
};

TEST_P (BendMapping, BendReachesSoundingAndNewVoicesInSemitones)
{
    const auto& c = GetParam();
    auto& noteHandling = snapshot->synth.noteHandling;
    noteHandling.midiInputMode = c.midiInputMode;
    noteHandling.pitchBendRange = c.range;
    noteHandling.mpeMemberBendRange = c.range;
    noteHandling.mpeMasterBendRange = c.masterRange;
    apply();

    play (60, 2);
    // The zone bend goes to channel 1 and the notes play on channel 2, so with MPE on it has to
    // cross channels to reach them.
    send ({ valueEvent (EngineEventType::zonePitchBend, 1, c.zoneBend), valueEvent (EngineEventType::pitchBend, 2, c.bend) });
    // Started after the bend, this voice can only get it from what the engine has stored for the
    // channel.
    play (67, 2);

    EXPECT_FLOAT_EQ (voice (voiceOf (60, 2)).noteState.pitchBendSemitones, c.expectedSemitones) << c.label;
    EXPECT_FLOAT_EQ (voice (voiceOf (67, 2)).noteState.pitchBendSemitones, c.expectedSemitones) << c.label;
}

// The half bend gives -0.5 * 12 = -6 and ignores the zone bend, as MPE is off. Full bends in MPE
// give 96 + 24 = 120, cut to 96. The master alone gives 0 * 48 - 1 * 2 = -2, and a bend of 5 is
// first cut to 1, which gives 2.
INSTANTIATE_TEST_SUITE_P (
    Cases,
    BendMapping,
    testing::Values (BendCase { "full bend, range 48", 0, 48.0f, 0.0f, 1.0f, 0.0f, 48.0f },
                     BendCase { "half bend down, range 12", 1, 12.0f, 24.0f, -0.5f, 1.0f, -6.0f },
                     BendCase { "MPE sum clamped to 96", 2, 96.0f, 24.0f, 1.0f, 1.0f, 96.0f },
                     BendCase { "MPE sum clamped to -96", 3, 96.0f, 24.0f, -1.0f, -1.0f, -96.0f },
                     BendCase { "MPE master bend alone", 3, 48.0f, 2.0f, 0.0f, -1.0f, -2.0f },
                     BendCase { "bend beyond 1 is clamped", 0, 2.0f, 0.0f, 5.0f, 0.0f, 2.0f }),
    [] (const testing::TestParamInfo<BendCase>& info) { return "case" + std::to_string (info.index); });

TEST_F (NoteAllocation, ZoneBendOnlyMovesVoicesWithMpeOn)
{
    // A range of 12 makes a leaked zone bend visible as 12 semitones where 0 is expected.
    snapshot->synth.noteHandling.mpeMasterBendRange = 12.0f;
    apply();
    play (60, 4);
    send ({ valueEvent (EngineEventType::zonePitchBend, 1, 1.0f) });
    EXPECT_EQ (voice (voiceOf (60, 4)).noteState.pitchBendSemitones, 0.0f);
}

//==============================================================================
TEST_F (NoteAllocation, ExpressionReachesTheVoicesOfItsChannel)
{
    apply();
    play (60, 1);
    play (62, 2);
    send ({ valueEvent (EngineEventType::modWheel, 1, 0.75f), valueEvent (EngineEventType::channelPressure, 2, 2.0f),
            valueEvent (EngineEventType::timbre, 2, 0.5f), valueEvent (EngineEventType::memberPressure, 1, 0.25f) });

    auto polyPressure = valueEvent (EngineEventType::polyPressure, 2, 0.5f);
    // Poly pressure addresses a single note, so the event needs its note as well as its channel.
    polyPressure.note = 62;
    auto macro = valueEvent (EngineEventType::macroValue, 1, 0.375f);
    // Macro events carry the macro's index in the note field; 12 is past the end and lands on 7.
    macro.note = 12;
    send ({ polyPressure, macro });

    const auto& first = voice (voiceOf (60, 1));
    const auto& second = voice (voiceOf (62, 2));
    EXPECT_EQ (first.expressionInputs[0], 0.75f);
    EXPECT_EQ (second.expressionInputs[0], 0.0f);
    EXPECT_EQ (second.expressionInputs[1], 1.0f) << "values are clamped to 0..1";
    EXPECT_EQ (second.expressionInputs[2], 0.5f);
    EXPECT_EQ (second.expressionInputs[3], 0.5f);
    EXPECT_EQ (first.noteState.memberPressure, 0.25f);
    EXPECT_EQ (second.noteState.memberPressure, 0.0f);
    EXPECT_EQ (first.noteState.macros[7], 0.375f) << "the macro index is clamped to 7";
    // The macro was sent on channel 1 and also shows on channel 2, unlike the pressure and wheel
    // values, which stay on their channel.
    EXPECT_EQ (second.noteState.macros[7], 0.375f);
}

TEST_F (NoteAllocation, AnUnselectedControllerOnlyUpdatesTheTable)
{
    // Input 4 of a voice follows the one controller number chosen here; other numbers are stored
    // but leave the input alone.
    snapshot->synth.envelopeBlock.modMidiCcNumber = 2;
    apply();
    play (60);
    send ({ valueEvent (EngineEventType::controller, 1, 0.5f, 7) });
    EXPECT_EQ (voice (voiceOf (60)).expressionInputs[4], 0.0f);

    send ({ valueEvent (EngineEventType::controller, 1, 0.25f, 2) });
    EXPECT_EQ (voice (voiceOf (60)).expressionInputs[4], 0.25f);

    snapshot->synth.envelopeBlock.modMidiCcNumber = 7;
    apply();
    play (61);
    // Controller 7 was sent while 2 was selected. The new voice picks up the stored 0.5, not the
    // 0.25 that came later on controller 2.
    EXPECT_EQ (voice (voiceOf (61)).expressionInputs[4], 0.5f) << "the stored value is seen once selected";
}

TEST_F (NoteAllocation, AControllerValueIsStoredClampedWhereItsChannelAndNumberPointAndReachesTheSelectingVoices)
{
    struct Case
    {
        const char* what;
        int channel;
        int controller;
        float value;
        int storedChannel;    ///< 1..16
        int storedController; ///< 0..127
        float stored;
        bool soundingVoiceTakesIt; ///< the event's own channel and number name the sounding voice's
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Two rules meet here. Storage clamps the address, so channel 23 is kept under 16 and number
    // -5 under 0, but a sounding voice reacts only when the event names its channel and number
    // exactly. Values are clamped to 0..1, except that NaN and infinity both become 0.
    const Case cases[] = {
        { "plain", 3, 20, 0.375f, 3, 20, 0.375f, true },
        { "last channel and number", 16, 127, 0.5f, 16, 127, 0.5f, true },
        { "number 0", 5, 0, 0.25f, 5, 0, 0.25f, true },
        { "channel 0 counts as 1", 0, 40, 0.625f, 1, 40, 0.625f, false },
        { "channel past 16", 23, 41, 0.75f, 16, 41, 0.75f, false },
        { "channel 17, just past 16", 17, 42, 0.3125f, 16, 42, 0.3125f, false },
        { "negative number", 2, -5, 0.125f, 2, 0, 0.125f, false },
        { "number past 127", 2, 300, 0.875f, 2, 127, 0.875f, false },
        { "number 128, just past 127", 2, 128, 0.4375f, 2, 127, 0.4375f, false },
        { "value above 1", 4, 50, 1.5f, 4, 50, 1.0f, true },
        { "negative value", 4, 51, -0.5f, 4, 51, 0.0f, true },
        { "not a number", 4, 52, nan, 4, 52, 0.0f, true },
        { "infinite", 4, 53, inf, 4, 53, 0.0f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new engine drops the voices and controller values of the previous case. It needs its
        // own prepare(), since SetUp() ran only for the first one.
        engine = std::make_unique<SynthEngine>();
        engine->prepare (sampleRate, blockSize);
        snapshot->synth.envelopeBlock.modMidiCcNumber = c.storedController;
        apply();
        play (60, c.storedChannel);
        // A bystander on another channel: 2 when the case stores under channel 1, otherwise 1.
        play (62, c.storedChannel == 1 ? 2 : 1);
        auto first = valueEvent (EngineEventType::controller, c.channel, 0.5f, c.controller);
        auto newest = valueEvent (EngineEventType::controller, c.channel, c.value, c.controller);
        // Places the second value later in the block, so the last value sent is the one that must
        // remain.
        newest.sampleOffset = 7;
        send ({ first, newest });

        ASSERT_GE (voiceOf (60, c.storedChannel), 0);
        // For channel 23 the voice on 16 stays at 0, although the value has already been stored
        // for channel 16.
        EXPECT_EQ (voice (voiceOf (60, c.storedChannel)).expressionInputs[4], c.soundingVoiceTakesIt ? c.stored : 0.0f)
            << "a sounding voice";
        EXPECT_EQ (voice (voiceOf (62, c.storedChannel == 1 ? 2 : 1)).expressionInputs[4], 0.0f)
            << "another channel's voice";

        play (64, c.storedChannel);
        ASSERT_GE (voiceOf (64, c.storedChannel), 0);
        EXPECT_EQ (voice (voiceOf (64, c.storedChannel)).expressionInputs[4], c.stored) << "a voice started later";
    }
}

//==============================================================================
TEST_F (NoteAllocation, StartingAndStoppingNotesAllocatesNothing)
{
    snapshot->synth.filterPair.voiceLimit = 64;
    apply();
    // Rendered before counting begins, so anything the first block after apply() allocates is left
    // out of the count.
    send ({});

    std::vector<EngineEvent> events;
    for (int k = 0; k < 80; ++k)
    {
        auto on = noteEvent (EngineEventType::noteOn, 20 + k, 1 + k % 16);
        // Offsets rise from 0 to 79 and stay inside the block of 256. The 80 notes exceed the
        // limit of 64, so the last 16 must steal.
        on.sampleOffset = k;
        events.push_back (on);
    }
    std::vector<EngineEvent> releases;
    // Every second note is released. Where a note was stolen before, its note-off finds no voice,
    // and that path must not allocate either.
    for (int k = 0; k < 80; k += 2)
    {
        auto off = noteEvent (EngineEventType::noteOff, 20 + k, 1 + k % 16);
        off.sampleOffset = k;
        releases.push_back (off);
    }
    releases.push_back (valueEvent (EngineEventType::sustain, 0, 1.0f));
    releases.push_back (valueEvent (EngineEventType::allNotes, 0, 0.0f, 123));
    releases.push_back (valueEvent (EngineEventType::sustain, 0, 0.0f));

    // Starts only after both event lists are built, because push_back allocates. send() itself
    // works in buffers that already exist.
    velmor::test::ScopedAllocationCounter counter;
    send (events);
    send (releases);
    EXPECT_EQ (counter.allocations(), 0u);
    // Releasing voices still count as active, so the number stands at the limit after the
    // note-offs.
    EXPECT_EQ (engine->countActiveVoices(), 64);
}

} // namespace
