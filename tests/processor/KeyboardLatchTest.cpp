/*
 * Drives the latch from its two sides: note events sent through filterEvent, which answers whether
 * an event goes on and may rewrite its type in place, and keys toggled on a
 * juce::MidiKeyboardState. The table cases run a short event sequence through a fresh latch and
 * compare the answers, the types and the held count at the end. The single tests cover the
 * held-note limit, the queued releases and re-strikes, the link with the keyboard state and the
 * absence of allocations.
 */
#include "processor/VelmoraKeyboardLatch.h"

#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using velmor::EngineEvent;
using velmor::EngineEventType;

// Sets these four fields and leaves the rest of the event as its default construction does. The
// type is stored as an int32_t, so the tests read it back through eventType().
EngineEvent noteEvent (EngineEventType type, int channel, int note, float velocity = 0.8f)
{
    EngineEvent e;
    e.type = (int32_t) type;
    e.channel = channel;
    e.note = note;
    e.velocity = velocity;
    return e;
}

constexpr auto on = EngineEventType::noteOn;
constexpr auto off = EngineEventType::noteOff;
constexpr auto allOff = EngineEventType::allNotes;

struct Step
{
    EngineEventType type;
    int channel, note;
    bool passes;             ///< what the filter answers
    EngineEventType becomes; ///< the event's type afterwards
};

// heldAfter is compared once, after the last step, so a case that needs the count in between has
// to end there.
struct FilterCase
{
    const char* name;
    bool latchOn;
    std::vector<Step> steps;
    int heldAfter;
};

// Holds no state: the test body builds its own keyboard and latch, so notes held in one case
// cannot reach the next.
class LatchFilter : public ::testing::TestWithParam<FilterCase>
{
};

TEST_P (LatchFilter, PassesDropsAndTurnsEvents)
{
    const auto& c = GetParam();
    juce::MidiKeyboardState keyboard;
    // Declared after the keyboard it works on, so it is destroyed first.
    VelmoraKeyboardLatch latch (keyboard);
    latch.setEnabled (c.latchOn);

    for (size_t i = 0; i < c.steps.size(); ++i)
    {
        const auto& step = c.steps[i];
        // A copy that can change, since filterEvent may turn it: in "a second press releases" the
        // third step goes in as a note-on and comes out as a note-off.
        auto event = noteEvent (step.type, step.channel, step.note);
        EXPECT_EQ (latch.filterEvent (event), step.passes) << c.name << " step " << i;
        EXPECT_EQ (event.eventType(), step.becomes) << c.name << " step " << i;
    }
    EXPECT_EQ (latch.getHeldNoteCount(), c.heldAfter) << c.name;
}

// Trace of "a second press releases": the first note-on holds (1, 60), its note-off is dropped,
// the second note-on becomes a note-off and ends the hold, and the last note-off passes because
// nothing is held, leaving 0.
INSTANTIATE_TEST_SUITE_P (
    Cases,
    LatchFilter,
    ::testing::Values (
        FilterCase{ "latch off passes everything", false, { { on, 1, 60, true, on }, { off, 1, 60, true, off } }, 0 },
        FilterCase{
            "a latched note-off is swallowed", true, { { on, 1, 60, true, on }, { off, 1, 60, false, off } }, 1 },
        FilterCase{ "a second press releases",
                    true,
                    { { on, 1, 60, true, on },
                      { off, 1, 60, false, off },
                      { on, 1, 60, true, off },
                      { off, 1, 60, true, off } },
                    0 },
        FilterCase{ "channels are held apart", true, { { on, 1, 60, true, on }, { on, 2, 60, true, on } }, 2 },
        FilterCase{ "an all-off on a channel clears that channel",
                    true,
                    { { on, 1, 60, true, on }, { on, 2, 62, true, on }, { allOff, 2, 0, true, allOff } },
                    1 },
        FilterCase{ "an all-off on channel 0 clears every channel",
                    true,
                    { { on, 1, 60, true, on }, { on, 16, 62, true, on }, { allOff, 0, 0, true, allOff } },
                    0 },
        FilterCase{ "channel 0 bypasses the latch", true, { { on, 0, 60, true, on }, { off, 0, 60, true, off } }, 0 },
        FilterCase{
            "channel 17 bypasses the latch", true, { { on, 17, 60, true, on }, { off, 17, 60, true, off } }, 0 },
        FilterCase{
            "notes above 127 bypass the latch", true, { { on, 1, 128, true, on }, { off, 1, 128, true, off } }, 0 }),
    [] (const auto& info)
    {
        // GoogleTest accepts only letters, digits and underscores here, so spaces and hyphens go:
        // "channel 0 bypasses the latch" becomes "channel0bypassesthelatch". Names must still
        // differ from each other once stripped.
        juce::String name (info.param.name);
        return name.retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789").toStdString();
    });

TEST (KeyboardLatch, TheHundredAndTwentyNinthNoteIsDropped)
{
    juce::MidiKeyboardState keyboard;
    VelmoraKeyboardLatch latch (keyboard);
    latch.setEnabled (true);

    for (int i = 0; i < 128; ++i)
    {
        // Gives 128 different keys: i = 63 is channel 1 note 63, i = 64 is channel 2 note 0. A
        // repeated key would release a note instead of adding one.
        auto event = noteEvent (on, 1 + i / 64, i % 64);
        ASSERT_TRUE (latch.filterEvent (event)) << i;
    }
    // Channel 3 is unused so far, so this press needs a new place rather than matching a held
    // note.
    auto extra = noteEvent (on, 3, 10);
    EXPECT_FALSE (latch.filterEvent (extra));
    EXPECT_EQ (latch.getHeldNoteCount(), 128);

    // A release still reaches every held note.
    auto release = noteEvent (on, 1, 5);
    EXPECT_TRUE (latch.filterEvent (release));
    EXPECT_EQ (release.eventType(), off);
}

TEST (KeyboardLatch, ReleaseAndRestrikeQueueTheHeldNotes)
{
    juce::MidiKeyboardState keyboard;
    VelmoraKeyboardLatch latch (keyboard);
    latch.setEnabled (true);
    auto a = noteEvent (on, 1, 60, 0.5f), b = noteEvent (on, 3, 67, 0.25f);
    latch.filterEvent (a);
    latch.filterEvent (b);

    velmor::EngineEventList queue;
    latch.releaseIntoQueue (queue, false);
    EXPECT_EQ (queue.count, 0) << "nothing to do without a release or a new sound";

    // Asking for a new sound gives two events for each held note, a note-off and then a note-on,
    // so two notes make four events and the second note's note-on is at index 3.
    latch.releaseIntoQueue (queue, true);
    ASSERT_EQ (queue.count, 4);
    EXPECT_EQ (queue.events[0].eventType(), off);
    EXPECT_EQ (queue.events[1].eventType(), on);
    // The velocity is the one of the original press, so the test gives each note its own.
    EXPECT_FLOAT_EQ (queue.events[1].velocity, 0.5f);
    EXPECT_EQ (queue.events[3].channel, 3);
    EXPECT_FLOAT_EQ (queue.events[3].velocity, 0.25f);
    EXPECT_EQ (latch.getHeldNoteCount(), 2) << "re-struck notes stay latched";

    queue.clear();
    // Takes no queue: the note-offs come out of the next releaseIntoQueue, even when that call
    // does not ask for a new sound.
    latch.releaseAll();
    latch.releaseIntoQueue (queue, false);
    ASSERT_EQ (queue.count, 2);
    EXPECT_EQ (queue.events[0].eventType(), off);
    EXPECT_EQ (queue.events[1].eventType(), off);
    queue.clear();
    latch.releaseIntoQueue (queue, true);
    EXPECT_EQ (queue.count, 0) << "released notes are forgotten";
}

TEST (KeyboardLatch, KeyboardTogglesHoldAndReleaseAKey)
{
    juce::MidiKeyboardState keyboard;
    VelmoraKeyboardLatch latch (keyboard);
    latch.setEnabled (true);

    // The velocity lies above JUCE's 0 to 1 range; the key must still go down and be latched.
    latch.toggleKey (1, 64, 2.0f);
    EXPECT_TRUE (keyboard.isNoteOn (1, 64));
    EXPECT_EQ (latch.getEditorLatchedChannel (64), 1);

    // The block takes the injected note-on; the second click's note-off must pass.
    auto pressed = noteEvent (on, 1, 64);
    EXPECT_TRUE (latch.filterEvent (pressed));
    latch.toggleKey (1, 64, 1.0f);
    EXPECT_FALSE (keyboard.isNoteOn (1, 64));
    // 0 means that no channel is latched for this key, which is unambiguous because the keyboard
    // state's channels start at 1.
    EXPECT_EQ (latch.getEditorLatchedChannel (64), 0);
    auto released = noteEvent (off, 1, 64);
    EXPECT_TRUE (latch.filterEvent (released)) << "the key's own release is not swallowed";
    EXPECT_EQ (latch.getHeldNoteCount(), 0);
}

TEST (KeyboardLatch, KeyboardNoteOffClearsTheKeysChannelOnly)
{
    juce::MidiKeyboardState keyboard;
    VelmoraKeyboardLatch latch (keyboard);
    latch.setEnabled (true);
    // Latched on channel 2, so that a mix-up with the default-looking channel 1 would show.
    latch.toggleKey (2, 50, 1.0f);

    keyboard.noteOff (3, 50, 0.0f); // another channel: nothing
    EXPECT_EQ (latch.getEditorLatchedChannel (50), 2);
    keyboard.noteOff (2, 50, 0.0f);
    EXPECT_EQ (latch.getEditorLatchedChannel (50), 0);
}

TEST (KeyboardLatch, AudioSideDoesNotAllocate)
{
    juce::MidiKeyboardState keyboard;
    VelmoraKeyboardLatch latch (keyboard);
    latch.setEnabled (true);
    velmor::EngineEventList queue;

    // Starts counting after the keyboard, latch and queue exist, so only the work below is
    // measured and not their construction.
    velmor::test::ScopedAllocationCounter counter;
    for (int note = 0; note < 40; ++note)
    {
        auto event = noteEvent (on, 1, note);
        latch.filterEvent (event);
        auto release = noteEvent (off, 1, note);
        latch.filterEvent (release);
    }
    latch.releaseIntoQueue (queue, true);
    EXPECT_EQ (counter.allocations(), 0u);
    // 40 held notes, each with a note-off and a note-on, make 80; this also proves that the
    // counted calls did real work.
    EXPECT_EQ (queue.count, 80);
}

} // namespace
