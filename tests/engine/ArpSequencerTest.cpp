/*
 * Drives ArpSequencer one sample at a time and compares the events it emits with the sample on
 * which they should appear. ArpHarness owns the sequencer, its output buffer and the log: keys and
 * controllers go in through send, run ticks the sequencer, and both empty the buffer into the log,
 * which of, notesOn and onsetGaps then query. Many tests configure first and run one tick, since a
 * mode switch is flushed on the next tick and would otherwise mix with the notes under test. Some
 * read or set the sequencer's public state directly to reach cases that timing alone would not
 * show.
 */
#include "engine/ArpSequencer.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

using velmor::ArpSequencer;
using velmor::ArpSequencerSettings;
using velmor::EngineEvent;
using velmor::EngineEventBuffer;
using velmor::EngineEventType;

// At 120 BPM a beat is 48000 * 60 / 120 = 24000 samples and a sixteenth 6000, the step length many
// counts below build on.
constexpr double sampleRate = 48000.0;
constexpr int c4 = 60, e4 = 64, g4 = 67;

// An emitted event with the number of ticks completed before it, so output from a key press and
// from the tick that follows it carry the same sample.
struct Logged
{
    int sample = 0;
    EngineEvent event;
};

/** Drives an arpeggiator as the block render does: the events of a sample
    first, then its tick, logging everything it passes on with the sample. */
class ArpHarness
{
public:
    ArpHarness()
    {
        arp->sampleRate = sampleRate;
        arp->setTempo (120.0);
        arp->clearNotes();
    }

    void configure (const ArpSequencerSettings& s) { arp->configure (s); }

    void send (
        EngineEventType type, int note, int channel = 1, float velocity = 0.8f, float value = 0.0f, int controller = 0)
    {
        EngineEvent event;
        event.type = static_cast<int> (type);
        event.note = note;
        event.channel = channel;
        event.velocity = velocity;
        event.value = value;
        event.controller = controller;
        sendEvent (event);
    }

    void sendEvent (const EngineEvent& event)
    {
        arp->handleEvent (event, buffer);
        drain();
    }

    void press (int note, int channel = 1) { send (EngineEventType::noteOn, note, channel); }
    void release (int note, int channel = 1) { send (EngineEventType::noteOff, note, channel, 0.0f); }

    // sample goes up only after the drain, so a tick's output is stamped with that tick's own
    // index. Once run returns, the last tick was at sample - 1.
    void run (int samples)
    {
        for (int i = 0; i < samples; ++i)
        {
            arp->tick (buffer);
            drain();
            ++sample;
        }
    }

    std::vector<Logged> of (EngineEventType type) const
    {
        std::vector<Logged> found;
        for (const auto& entry : log)
            if (entry.event.type == static_cast<int> (type))
                found.push_back (entry);
        return found;
    }

    std::vector<int> notesOn() const
    {
        std::vector<int> notes;
        for (const auto& entry : of (EngineEventType::noteOn))
            notes.push_back (entry.event.note);
        return notes;
    }

    std::vector<int> onsetGaps() const
    {
        const auto ons = of (EngineEventType::noteOn);
        std::vector<int> gaps;
        for (size_t i = 1; i < ons.size(); ++i)
            gaps.push_back (ons[i].sample - ons[i - 1].sample);
        return gaps;
    }

    std::unique_ptr<ArpSequencer> arp = std::make_unique<ArpSequencer>();
    EngineEventBuffer buffer;
    std::vector<Logged> log;
    int sample = 0;

private:
    // Clearing the buffer gives the next call its full room. Tests that need a crowded buffer push
    // into it themselves and either tick the sequencer directly or refill it before each run.
    void drain()
    {
        for (int i = 0; i < buffer.count; ++i)
            log.push_back ({ sample, buffer.events[static_cast<size_t> (i)] });
        buffer.clear();
    }
};

ArpSequencerSettings arpOn (int mode = 0, int rate = 2)
{
    ArpSequencerSettings s;
    s.arpEnabled = true;
    s.arpMode = mode;
    s.arpRate = rate;
    return s;
}

//==============================================================================
struct ModeCase
{
    const char* name;
    int mode;
    int octaves;
    bool chord;
    std::vector<int> presses;
    std::vector<int> expected;
};

class ArpModeSequence : public testing::TestWithParam<ModeCase>
{
};

TEST_P (ArpModeSequence, PlaysTheNotesOfTheModeInOrder)
{
    const auto& c = GetParam();
    ArpHarness h;
    auto s = arpOn (c.mode);
    s.arpOctaves = c.octaves;
    s.chordEnabled = c.chord;
    h.configure (s);
    h.run (1); // the mode switch flushes first

    for (int note : c.presses)
        h.press (note);
    // Steps fall at 0, 6000, 12000 and so on after the presses. Six expected notes run 35999
    // ticks, so the sixth at 30000 is in and a seventh at 36000 is not, which makes the comparison
    // exact in length too.
    h.run (6000 * static_cast<int> (c.expected.size()) - 1);

    EXPECT_EQ (h.notesOn(), c.expected);
}

// The Up case presses G first to show that the order comes from pitch, while mode 4 keeps press
// order. UpDown over several keys turns without repeating its top or bottom note. The chord adds
// 4, 7 and 12 semitones to each key, and in mode 4 all four notes of the first key come before
// those of the second.
INSTANTIATE_TEST_SUITE_P (
    Modes,
    ArpModeSequence,
    testing::Values (ModeCase{ "Up", 0, 1, false, { g4, c4, e4 }, { c4, e4, g4, c4, e4, g4 } },
                     ModeCase{ "Down", 1, 1, false, { c4, e4, g4 }, { g4, e4, c4, g4, e4, c4 } },
                     ModeCase{ "UpDown", 2, 1, false, { c4, e4, g4 }, { c4, e4, g4, e4, c4, e4, g4 } },
                     ModeCase{ "UpDownOneKey", 2, 1, false, { c4 }, { c4, c4, c4 } },
                     ModeCase{ "OrderFollowsPresses", 4, 1, false, { g4, c4, e4 }, { g4, c4, e4, g4 } },
                     ModeCase{ "TwoOctavesUp", 0, 2, false, { c4 }, { c4, c4 + 12, c4, c4 + 12 } },
                     ModeCase{ "ChordUp", 0, 1, true, { c4 }, { c4, e4, g4, c4 + 12, c4 } },
                     ModeCase{ "ChordOrderKeepsChordIndexWithinAKey",
                               4,
                               1,
                               true,
                               { e4, c4 },
                               { e4, e4 + 4, e4 + 7, e4 + 12, c4, e4, g4, c4 + 12 } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (ArpSequencer, ChordMemoryOverTwoOctavesPoolsEightNotesPerKey)
{
    ArpHarness h;
    auto s = arpOn();
    s.arpOctaves = 2;
    s.chordEnabled = true;
    h.configure (s);
    h.press (c4);
    h.arp->rebuildPool();
    // Four chord notes in two octaves make eight entries. C an octave up appears twice, as the
    // chord's top note and as the root of the second octave, so the pool keeps duplicates.
    EXPECT_EQ (h.arp->poolLength, 8);
    h.press (g4);
    h.arp->rebuildPool();
    ASSERT_EQ (h.arp->poolLength, 16);

    // Sorted by note, ties by press order and chord index.
    for (int i = 1; i < h.arp->poolLength; ++i)
        EXPECT_LE (h.arp->notePool[static_cast<size_t> (i - 1)].note, h.arp->notePool[static_cast<size_t> (i)].note);
}

TEST (ArpSequencer, RandomModeDrawsFromTheSeededGenerator)
{
    ArpHarness h;
    h.configure (arpOn (3));
    h.run (1);
    h.press (c4);
    h.press (e4);
    h.press (g4);
    h.run (6000 * 32 - 1);

    // Each draw advances the 32-bit LCG twice per step (index, then probability).
    uint32_t state = ArpSequencer::randomSeed;
    const std::vector<int> pool{ c4, e4, g4 };
    std::vector<int> expected;
    for (int i = 0; i < 32; ++i)
    {
        // Mirrors one step of the generator in wrapping 32-bit arithmetic. The upper 24 bits
        // become a fraction from 0 up to but excluding 1, and times 3 this truncates to an index:
        // a fraction of 0.5 gives 1.5, index 1, E.
        state = state * 1664525u + 1013904223u;
        expected.push_back (pool[static_cast<size_t> (static_cast<int> ((state >> 8) * (1.0 / 16777216.0) * 3) % 3)]);
        // The probability draw happens on these steps too, though none of them is dropped; leaving
        // it out would shift the later note choices.
        state = state * 1664525u + 1013904223u;
    }
    EXPECT_EQ (h.notesOn(), expected);
}

//==============================================================================
struct StepCase
{
    const char* name;
    int rate;
    float swing;
    double tempo;
    std::vector<int> gaps;
};

class ArpStepLength : public testing::TestWithParam<StepCase>
{
};

TEST_P (ArpStepLength, OnsetsFollowRateSwingAndTempo)
{
    const auto& c = GetParam();
    ArpHarness h;
    auto s = arpOn (0, c.rate);
    s.arpSwing = c.swing;
    h.arp->setTempo (c.tempo);
    h.configure (s);
    h.run (1);
    h.press (c4);
    int total = 0;
    for (int gap : c.gaps)
        total += gap;
    // The extra tick takes in the onset that closes the last gap: three gaps of 6000 need ticks 0
    // to 18000, four onsets in all.
    h.run (total + 1);

    EXPECT_EQ (h.onsetGaps(), c.gaps);
}

// Swing lengthens the first step of a pair by half the swing amount and shortens the second
// equally: at 0.5, 6000 * 1.25 = 7500, then 4500, still 12000 together. The tempo is held to 20 to
// 400 BPM, so 1.0e9 gives 48000 * 60 / 400 / 4 = 1800 and 5 BPM gives a quarter of 144000, while a
// NaN falls back to 120.
INSTANTIATE_TEST_SUITE_P (Rates,
                          ArpStepLength,
                          testing::Values (StepCase{ "Sixteenth120", 2, 0.0f, 120.0, { 6000, 6000, 6000 } },
                                           StepCase{ "SwingHalf", 2, 0.5f, 120.0, { 7500, 4500, 7500, 4500 } },
                                           StepCase{ "SwingMost", 2, 0.75f, 120.0, { 8250, 3750 } },
                                           StepCase{ "Quarter", 0, 0.0f, 120.0, { 24000, 24000 } },
                                           StepCase{ "Eighth90", 1, 0.0f, 90.0, { 16000, 16000 } },
                                           StepCase{ "ThirtySecond", 3, 0.0f, 120.0, { 3000, 3000 } },
                                           StepCase{ "EighthTriplet", 4, 0.0f, 120.0, { 8000, 8000 } },
                                           StepCase{ "SixteenthTriplet", 5, 0.0f, 120.0, { 4000, 4000 } },
                                           StepCase{ "TempoAboveRangeIs400", 2, 0.0f, 1.0e9, { 1800, 1800 } },
                                           StepCase{ "TempoNotFiniteIs120", 2, 0.0f, std::nan (""), { 6000, 6000 } },
                                           StepCase{ "TempoBelowRangeIs20", 0, 0.0f, 5.0, { 144000 } }),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
ArpSequencerSettings sequencerOn (int length)
{
    ArpSequencerSettings s;
    s.seqEnabled = true;
    s.seqLength = length;
    return s;
}

TEST (ArpSequencer, RatchetFourSplitsASixThousandSampleStep)
{
    ArpHarness h;
    auto s = sequencerOn (1);
    s.steps[0].ratchet = 4;
    h.configure (s);
    h.run (1);
    h.press (c4);
    // Ticks 0 to 6000: four ratchets at 0, 1500, 3000 and 4500, plus the first note of the next
    // step at 6000. With a length of 1 that is step 0 again.
    h.run (6001);

    const auto ons = h.of (EngineEventType::noteOn);
    ASSERT_EQ (ons.size(), 5u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (ons[i + 1].sample - ons[i].sample, 1500);

    // Every ratchet note ends (gate 0.8 of 1500) before the next one starts.
    const auto offs = h.of (EngineEventType::noteOff);
    ASSERT_GE (offs.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (offs[i].sample - ons[i].sample, 1200);
        EXPECT_LE (offs[i].sample, ons[i + 1].sample);
    }
}

TEST (ArpSequencer, ProbabilityZeroSilencesTheStepButAdvancesThePattern)
{
    ArpHarness h;
    auto s = sequencerOn (2);
    s.arpEnabled = true; // Up over C and E, with the sequencer's steps
    s.arpGate = 1.0f;
    s.steps[0].gate = 1.0f;
    s.steps[1].probability = 0.0f;
    s.steps[1].mod = 0.5f;
    h.configure (s);
    h.run (1);
    h.press (c4);
    h.press (e4);
    h.run (6000 * 3);

    // Step 0 plays C; step 1 takes E from the pattern but stays silent; step 2 plays C again.
    const auto ons = h.of (EngineEventType::noteOn);
    ASSERT_EQ (ons.size(), 2u);
    EXPECT_EQ (ons[0].event.note, c4);
    EXPECT_EQ (ons[1].event.note, c4);
    EXPECT_EQ (ons[1].sample - ons[0].sample, 12000);

    // The silent step still sends its mod value to Macro 8.
    const auto macros = h.of (EngineEventType::macroValue);
    ASSERT_EQ (macros.size(), 3u);
    EXPECT_EQ (macros[1].event.note, 7);
    EXPECT_FLOAT_EQ (macros[1].event.value, 0.5f);
}

TEST (ArpSequencer, ProbabilityZeroCutsThePlayingNote)
{
    ArpHarness h;
    auto s = sequencerOn (2);
    s.steps[0].gate = 1.0f;
    s.steps[1].probability = 0.0f;
    h.configure (s);
    h.run (1);
    h.press (c4);
    const int start = h.sample;
    // The silent step is due at offset 6000, the second of the two ticks run further down, so the
    // note is still sounding here.
    h.run (5999);
    ASSERT_TRUE (h.arp->notePlaying);
    // A note that would outlast the step (as after a tempo change on the
    // host's grid): the silent step must still end it.
    h.arp->gateCountdown = 100000;
    h.run (2);
    EXPECT_FALSE (h.arp->notePlaying);
    EXPECT_EQ (h.arp->gateCountdown, 0);
    const auto offs = h.of (EngineEventType::noteOff);
    ASSERT_EQ (offs.size(), 1u);
    EXPECT_EQ (offs[0].sample, start + 6000);
    EXPECT_EQ (h.arp->sequencerPosition, 0);
    EXPECT_EQ (h.of (EngineEventType::noteOn).size(), 1u);
}

TEST (ArpSequencer, SequencerAloneFollowsTheMostRecentKeyWithStepPitch)
{
    ArpHarness h;
    auto s = sequencerOn (2);
    s.steps[1].pitch = 7;
    h.configure (s);
    h.run (1);
    h.press (c4);
    h.press (e4);
    // Both keys are down before the first tick, so C never sounds: step 0 plays E, 64, and step 1
    // adds 7 for 71.
    h.run (6000 * 2);
    EXPECT_EQ (h.notesOn(), (std::vector<int>{ e4, e4 + 7 }));
}

TEST (ArpSequencer, HoldSingleSustainsOneNoteAndASecondKeyRestarts)
{
    ArpHarness h;
    auto s = arpOn();
    s.holdSingle = true;
    h.configure (s);
    h.run (1);
    h.press (c4);
    h.run (6000 * 4);
    EXPECT_EQ (h.notesOn(), (std::vector<int>{ c4 }));
    EXPECT_TRUE (h.of (EngineEventType::noteOff).empty());

    // 24001 ticks have passed and the steps began at sample 1, so this runs 2999 more to sample
    // 27000, well away from a step boundary. A restart that waited for the next step would miss
    // pressedAt.
    h.run (3000 - h.sample % 6000); // halfway through a step
    const int pressedAt = h.sample;
    h.press (g4);
    h.run (1);
    const auto ons = h.of (EngineEventType::noteOn);
    ASSERT_EQ (ons.size(), 2u);
    EXPECT_EQ (ons[1].sample, pressedAt);
    EXPECT_EQ (ons[1].event.note, c4); // the pattern starts again from its first note
}

TEST (ArpSequencer, HoldSingleNoteEndsWithItsKey)
{
    ArpHarness h;
    auto s = arpOn();
    s.holdSingle = true;
    h.configure (s);
    h.run (1);
    h.press (c4);
    h.run (20000);
    h.release (c4);
    h.run (1);
    const auto offs = h.of (EngineEventType::noteOff);
    ASSERT_EQ (offs.size(), 1u);
    EXPECT_EQ (offs[0].sample, h.sample - 1);
}

//==============================================================================
TEST (ArpSequencer, TurningOffWithKeysHeldCutsThenReplaysThemPlain)
{
    ArpHarness h;
    h.configure (arpOn());
    h.run (1);
    h.log.clear();
    h.press (c4);
    h.press (e4);
    h.send (EngineEventType::sustain, 0, 1, 0.0f, 1.0f);
    h.press (g4);
    h.release (g4); // kept only by the pedal
    h.run (100);

    // While the arpeggiator runs the engine sees the pedal up.
    const auto pedals = h.of (EngineEventType::sustain);
    ASSERT_EQ (pedals.size(), 1u);
    EXPECT_EQ (pedals[0].event.value, 0.0f);

    h.log.clear();
    // Default settings switch the generators off, but the sequencer stays active until the next
    // tick has flushed and replayed the held keys.
    h.configure (ArpSequencerSettings{});
    EXPECT_TRUE (h.arp->isActive());
    h.run (1);

    // The pedal is coded as channel * 10 + value, so 11 is channel 1 down and 10 is channel 1 up.
    std::vector<std::pair<int, int>> seen; // type, note (or channel for the pedal)
    for (const auto& entry : h.log)
        seen.emplace_back (entry.event.type,
                           entry.event.type == static_cast<int> (EngineEventType::sustain)
                               ? entry.event.channel * 10 + static_cast<int> (entry.event.value)
                               : entry.event.note);

    std::vector<std::pair<int, int>> expected;
    expected.emplace_back (1, c4); // the generated note stops
    expected.emplace_back (2, 0);  // all sound off
    for (int ch = 1; ch <= 16; ++ch)
        expected.emplace_back (8, ch * 10);
    // The pedal has to return before the notes: G was already released, so its note-on is followed
    // at once by a note-off, and only a pedal that is down keeps it sounding.
    expected.emplace_back (8, 11); // the pedal of channel 1 comes back
    expected.emplace_back (0, c4);
    expected.emplace_back (0, e4);
    expected.emplace_back (0, g4);
    expected.emplace_back (1, g4); // released into the engine's pedal
    EXPECT_EQ (seen, expected);
    EXPECT_FALSE (h.arp->isActive());
}

TEST (ArpSequencer, ChordNoteSharedByTwoKeysSoundsOnceUntilBothAreReleased)
{
    ArpHarness h;
    ArpSequencerSettings s;
    s.chordEnabled = true;
    h.configure (s);
    h.run (1);
    h.log.clear();

    h.press (c4); // 60 64 67 72
    h.press (e4); // 64 68 71 76: 64 already sounds
    EXPECT_EQ (h.notesOn(), (std::vector<int>{ 60, 64, 67, 72, 68, 71, 76 }));

    h.release (c4);
    std::vector<int> offs;
    for (const auto& entry : h.of (EngineEventType::noteOff))
        offs.push_back (entry.event.note);
    // 64 is missing because E still holds it as its root. It goes off with E below, where the list
    // also repeats these three because the log is not cleared in between.
    EXPECT_EQ (offs, (std::vector<int>{ 60, 67, 72 }));

    h.release (e4);
    offs.clear();
    for (const auto& entry : h.of (EngineEventType::noteOff))
        offs.push_back (entry.event.note);
    EXPECT_EQ (offs, (std::vector<int>{ 60, 67, 72, 64, 68, 71, 76 }));
}

TEST (ArpSequencer, WithoutGeneratorsKeysPassThroughClamped)
{
    ArpHarness h;
    // Out-of-range input is pulled to the nearest limit: note 200 to 127 and -5 to 0, channel 17
    // to 16 and 0 to 1, velocity 1.5 to 1; a NaN velocity becomes 0. The note-off has to be
    // limited the same way, or it would not match the note sent on as 127.
    h.send (EngineEventType::noteOn, 200, 17, std::nanf (""));
    h.send (EngineEventType::noteOn, -5, 0, 1.5f);
    h.send (EngineEventType::noteOff, 200, 17);
    ASSERT_EQ (h.log.size(), 3u);
    EXPECT_EQ (h.log[0].event.note, 127);
    EXPECT_EQ (h.log[0].event.channel, 16);
    EXPECT_EQ (h.log[0].event.velocity, 0.0f);
    EXPECT_EQ (h.log[1].event.note, 0);
    EXPECT_EQ (h.log[1].event.channel, 1);
    EXPECT_EQ (h.log[1].event.velocity, 1.0f);
    EXPECT_EQ (h.log[2].event.type, static_cast<int> (EngineEventType::noteOff));
    EXPECT_EQ (h.log[2].event.note, 127);
}

TEST (ArpSequencer, UnknownEventTypesAreIgnored)
{
    ArpHarness h;
    for (int type : { 13, 14, 1000, -1 })
    {
        EngineEvent event;
        event.type = type;
        h.sendEvent (event);
    }
    EXPECT_TRUE (h.log.empty());

    h.send (EngineEventType::pitchBend, 0, 1, 0.0f, 0.5f);
    EXPECT_EQ (h.log.size(), 1u); // ordinary expression passes unchanged
}

TEST (ArpSequencer, NanSustainValueIsPedalOff)
{
    ArpHarness h;
    h.configure (arpOn());
    h.run (1);
    h.send (EngineEventType::sustain, 0, 1, 0.0f, 1.0f);
    h.press (c4);
    h.release (c4);
    h.arp->rebuildPool();
    EXPECT_EQ (h.arp->poolLength, 1); // kept by the pedal
    h.send (EngineEventType::sustain, 0, 1, 0.0f, std::nanf (""));
    h.arp->rebuildPool();
    EXPECT_EQ (h.arp->poolLength, 0);
}

TEST (ArpSequencer, AllNotesOffDropsKeysButKeepsPedalKeptOnes)
{
    ArpHarness h;
    h.configure (arpOn());
    h.run (1);
    h.log.clear();
    h.press (c4);
    h.press (e4, 2);
    h.send (EngineEventType::sustain, 0, 2, 0.0f, 1.0f);
    // Controller 123 is MIDI all notes off, which respects the pedal; 120 below is all sound off,
    // which empties the pool regardless and is passed on. Channel 0 reaches keys on channels 1 and
    // 2 alike.
    h.send (EngineEventType::allNotes, 0, 0, 0.0f, 0.0f, 123);
    h.arp->rebuildPool();
    ASSERT_EQ (h.arp->poolLength, 1); // channel 2's pedal keeps E
    EXPECT_EQ (h.arp->notePool[0].note, e4);
    EXPECT_TRUE (h.of (EngineEventType::allNotes).empty()); // consumed while generating

    h.send (EngineEventType::allNotes, 0, 0, 0.0f, 0.0f, 120);
    h.arp->rebuildPool();
    EXPECT_EQ (h.arp->poolLength, 0);
    EXPECT_EQ (h.of (EngineEventType::allNotes).size(), 1u);
}

//==============================================================================
TEST (EngineEventBuffer, PushDropsBeyondOneHundredTwentyEight)
{
    auto buffer = std::make_unique<EngineEventBuffer>();
    EngineEvent event;
    for (int i = 0; i < 200; ++i)
    {
        event.note = i;
        buffer->push (event);
    }
    EXPECT_EQ (buffer->count, 128);
    EXPECT_EQ (buffer->events[127].note, 127);
}

TEST (ArpSequencer, ModeSwitchFlushWaitsForRoomInTheBuffer)
{
    ArpHarness h;
    h.configure (arpOn());
    EngineEvent filler;
    for (int i = 0; i < 111; ++i)
        h.buffer.push (filler);

    // Ticks directly, since run would drain the buffer. 111 events leave 17 of 128 slots free, as
    // many as this flush writes, yet the tick waits: a flush may also have to stop a playing note,
    // which makes 18.
    h.arp->tick (h.buffer);
    EXPECT_EQ (h.buffer.count, 111); // nothing added: the flush would not fit
    EXPECT_TRUE (h.arp->modeSwitched);
    EXPECT_TRUE (h.arp->isActive());

    h.buffer.count = 110;
    h.arp->tick (h.buffer);
    EXPECT_FALSE (h.arp->modeSwitched);
    EXPECT_EQ (h.buffer.count, 127); // all sound off and 16 pedal resets
    EXPECT_EQ (h.buffer.events[110].type, static_cast<int> (EngineEventType::allNotes));
}

TEST (ArpSequencer, ReplayResumesAcrossSamplesWhenTheBufferIsFull)
{
    ArpHarness h;
    auto s = arpOn();
    s.chordEnabled = true;
    // Keys lie two semitones apart, but the channel cycles through three, so keys sharing a
    // channel are six apart and their four notes, such as 10 to 13 and 16 to 19 on channel 1,
    // never meet.
    s.chordIntervals = { 0, 1, 2, 3 }; // no two keys share an output note
    h.configure (s);
    h.run (1);
    constexpr int keys = 40;
    for (int k = 0; k < keys; ++k)
        h.press (10 + 2 * k, 1 + k % 3);
    h.run (10);

    auto off = s;
    off.arpEnabled = false;
    h.configure (off);
    h.log.clear();

    // Each sample the buffer arrives with 100 events already in it.
    EngineEvent filler;
    filler.type = static_cast<int> (EngineEventType::controller);
    int samples = 0;
    // Each tick has 128 - 100 = 28 free slots for 160 note-ons, so the replay needs at least six
    // ticks and must remember where it stopped. The limit of 100 ends the loop if it never
    // finishes.
    while (h.arp->isActive() && samples < 100)
    {
        while (h.buffer.count < 100)
            h.buffer.push (filler);
        h.run (1);
        ++samples;
    }

    EXPECT_FALSE (h.arp->isActive());
    EXPECT_GT (samples, 2);
    // 40 keys with four notes each: a smaller or larger number would mean notes lost or repeated
    // when the replay resumed.
    EXPECT_EQ (h.of (EngineEventType::noteOn).size(), static_cast<size_t> (keys * 4));
}

//==============================================================================
TEST (ArpSequencer, HostPositionJumpResyncsAndSmallDriftOnlyStores)
{
    ArpHarness h;
    h.configure (arpOn());
    h.run (1);
    h.press (c4);
    h.arp->followHostTransport (0.0, true);
    h.run (100);
    ASSERT_TRUE (h.arp->notePlaying);
    const int64_t step = h.arp->lastGridStep;
    const double beat = h.arp->beatPosition;

    h.arp->followHostTransport (beat + 0.25, true);
    EXPECT_EQ (h.arp->lastGridStep, step);
    EXPECT_EQ (h.arp->beatPosition, beat + 0.25);
    EXPECT_FALSE (h.arp->flushPending);

    // Measured from the position just stored, so the jump is 0.3501 beats. It drops the grid step,
    // ends the gate and asks for a flush, none of which the 0.25 above did.
    h.arp->followHostTransport (beat + 0.25 + 0.3501, true);
    EXPECT_EQ (h.arp->lastGridStep, ArpSequencer::noGridStep);
    EXPECT_EQ (h.arp->gateCountdown, 0);
    EXPECT_TRUE (h.arp->flushPending);
    EXPECT_TRUE (h.arp->isActive());

    // A play state change resyncs as well.
    h.run (1);
    h.arp->followHostTransport (h.arp->beatPosition, false);
    EXPECT_EQ (h.arp->lastGridStep, ArpSequencer::noGridStep);
}

TEST (ArpSequencer, UnusableHostPositionKeepsThePreviousBeat)
{
    ArpHarness h;
    h.configure (arpOn());
    h.arp->followHostTransport (3.0, true);
    // The last two are finite, but as grid steps they would not fit the 64-bit integer of
    // lastGridStep, and converting such a value is undefined.
    for (double bad : { std::nan (""), HUGE_VAL, -HUGE_VAL, 1.0e300, -1.0e19 })
    {
        h.arp->followHostTransport (bad, true);
        EXPECT_EQ (h.arp->beatPosition, 3.0) << bad;
    }
    h.press (c4);
    h.run (10); // the grid arithmetic never sees the bad position
    // Beat 3.0 at four sixteenths per beat is step 12, and ten samples do not reach the next.
    EXPECT_EQ (h.arp->lastGridStep, 12);
}

TEST (ArpSequencer, LeavingTheHostTransportClearsTheGrid)
{
    ArpHarness h;
    h.configure (arpOn());
    h.run (1);
    h.press (c4);
    h.arp->followHostTransport (0.0, true);
    h.run (10);
    h.arp->leaveHostTransport();
    EXPECT_EQ (h.arp->lastGridStep, ArpSequencer::noGridStep);
    EXPECT_EQ (h.arp->stepCountdown, 0);
    EXPECT_FALSE (h.arp->synced);
}

struct GridCase
{
    const char* name;
    double startBeat;
    float swing;
    std::vector<int> onsets;
};

class ArpHostGrid : public testing::TestWithParam<GridCase>
{
};

TEST_P (ArpHostGrid, StepsLandOnTheHostsSixteenthGrid)
{
    const auto& c = GetParam();
    ArpHarness h;
    auto s = arpOn();
    s.arpSwing = c.swing;
    h.configure (s);
    h.run (1);
    h.press (c4);
    h.arp->followHostTransport (c.startBeat, true);
    const int start = h.sample;
    // The tolerance below lets the last onset come one sample late, so the run must include the
    // tick at back() + 1.
    h.run (c.onsets.back() + 2);

    // The host's beat position advances by a rounded beats-per-sample, so a
    // grid line may land one sample late.
    const auto ons = h.of (EngineEventType::noteOn);
    ASSERT_EQ (ons.size(), c.onsets.size());
    for (size_t i = 0; i < ons.size(); ++i)
        EXPECT_NEAR (ons[i].sample - start, c.onsets[i], 1) << i;
}

// MidStep starts 0.1 beats in, 2400 samples: the pressed key sounds at once, and the next line at
// 0.25 beats, sample 6000, is 3600 away. With swing 0.5 the second sixteenth of a pair comes 1500
// late, at 7500 and 19500, while the line at 12000 stays.
INSTANTIATE_TEST_SUITE_P (Grid,
                          ArpHostGrid,
                          testing::Values (GridCase{ "FromZero", 0.0, 0.0f, { 0, 6000, 12000, 18000 } },
                                           GridCase{ "MidStep", 0.1, 0.0f, { 0, 3600, 9600 } },
                                           GridCase{ "Swing", 0.0, 0.5f, { 0, 7500, 12000, 19500 } }),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST (ArpSequencer, TickAndEventsAllocateNothing)
{
    ArpHarness h;
    auto s = sequencerOn (4);
    s.arpEnabled = true;
    s.chordEnabled = true;
    s.arpOctaves = 4;
    s.arpRate = 3;
    s.steps[1].ratchet = 4;
    h.configure (s);
    // Reserved before counting starts, because growing the log would be counted as if the
    // sequencer had allocated.
    h.log.reserve (100000);

    velmor::test::ScopedAllocationCounter counter;
    for (int k = 0; k < 16; ++k)
        h.press (40 + k);
    h.run (48000);
    h.send (EngineEventType::sustain, 0, 0, 0.0f, 1.0f);
    for (int k = 0; k < 16; ++k)
        h.release (40 + k);
    // Switches off while the pedal still keeps the 16 released keys, which brings the flush and
    // replay under the counter as well.
    h.configure (ArpSequencerSettings{});
    h.run (100);
    EXPECT_EQ (counter.allocations(), 0u);
}

} // namespace
