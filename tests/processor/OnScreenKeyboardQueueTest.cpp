// The on-screen keyboard's queues: presses reach the block in order, incoming
// notes reach the display without coming back, the audio path takes neither
// the keyboard state's lock nor the heap, and a full queue keeps every release.

#include "processor/OnScreenKeyboardQueue.h"

#include "ProcessorTestRig.h"
#include "support/AllocationGuard.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{

struct Sent
{
    int sample;
    bool on;
    int channel, note;
};

// Reduces a buffer to its note messages in buffer order, which for a MidiBuffer is ascending
// sample position. Controllers are left out, and a note-on with velocity 0 reads as a release,
// because isNoteOn is false for it.
std::vector<Sent> notesOf (const juce::MidiBuffer& midi)
{
    std::vector<Sent> sent;
    for (const auto metadata : midi)
    {
        const auto message = metadata.getMessage();
        if (message.isNoteOnOrOff())
            sent.push_back ({ metadata.samplePosition, message.isNoteOn(), message.getChannel(), message.getNoteNumber() });
    }
    return sent;
}

TEST (OnScreenKeyboardQueue, PressesReachTheNextDrainAtSampleZeroInOrderOnce)
{
    juce::MidiKeyboardState keyboard;
    OnScreenKeyboardQueue queue (keyboard);
    keyboard.noteOn (1, 60, 1.0f);
    keyboard.noteOn (2, 64, 0.5f);
    keyboard.noteOff (1, 60, 0.0f);

    juce::MidiBuffer midi;
    // Placed at sample 0 before the drain. A MidiBuffer puts a new event after those already at
    // the same position, so the drained presses follow this one.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 10), 0);
    queue.drainInto (midi);
    const auto sent = notesOf (midi);
    ASSERT_EQ (sent.size(), 3u);
    const Sent expected[] = { { 0, true, 1, 60 }, { 0, true, 2, 64 }, { 0, false, 1, 60 } };
    for (size_t i = 0; i < sent.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (sent[i].sample, expected[i].sample);
        EXPECT_EQ (sent[i].on, expected[i].on);
        EXPECT_EQ (sent[i].channel, expected[i].channel);
        EXPECT_EQ (sent[i].note, expected[i].note);
    }
    EXPECT_EQ (midi.getFirstEventTime(), 0);
    EXPECT_TRUE ((*midi.begin()).getMessage().isController()) << "the host's message stays first";

    juce::MidiBuffer next;
    queue.drainInto (next);
    EXPECT_TRUE (next.isEmpty()) << "each press is sent once";
}

TEST (OnScreenKeyboardQueue, IncomingNotesReachTheDisplayWithoutComingBack)
{
    juce::MidiKeyboardState keyboard;
    OnScreenKeyboardQueue queue (keyboard);
    keyboard.noteOn (3, 55, 0.7f);
    // Empties the queue of the local press, so anything in the later drain would have to be an
    // echo of incoming notes.
    juce::MidiBuffer drained;
    queue.drainInto (drained);

    juce::MidiBuffer host;
    host.addEvent (juce::MidiMessage::noteOn (2, 62, (juce::uint8) 90), 10);
    // All-notes-off on channel 3 is what releases key 55 in the display further down.
    host.addEvent (juce::MidiMessage::allNotesOff (3), 20);
    host.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 30);
    EXPECT_TRUE (queue.queueForDisplay (host));
    EXPECT_TRUE (keyboard.isNoteOn (3, 55)) << "the audio thread does not touch the state";

    // Changes the keyboard state, which notifies its listeners just as a press does. The queue has
    // to tell these changes from presses, or the next drain would send them back.
    queue.applyToDisplay();
    EXPECT_TRUE (keyboard.isNoteOn (2, 62));
    EXPECT_FALSE (keyboard.isNoteOn (3, 55));

    juce::MidiBuffer next;
    queue.drainInto (next);
    EXPECT_TRUE (next.isEmpty()) << "incoming notes are not sent back";

    juce::MidiBuffer controllers;
    controllers.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 0);
    controllers.addEvent (juce::MidiMessage::allSoundOff (1), 1);
    // Controller 7 and all-sound-off change no key in the display, so the result is false, unlike
    // for the buffer above with its note and all-notes-off.
    EXPECT_FALSE (queue.queueForDisplay (controllers));
}

TEST (OnScreenKeyboardQueue, AFullQueueDropsNewPressesAndKeepsEveryRelease)
{
    juce::MidiKeyboardState keyboard;
    OnScreenKeyboardQueue queue (keyboard);
    constexpr int extra = 40;
    // Each press gets its own key: number i is channel 1 + i / 128, note i % 128, so 130 is
    // channel 2, note 2. This works for up to 16 x 128 = 2,048 presses.
    const int pressed = OnScreenKeyboardQueue::kCapacity + extra;
    for (int i = 0; i < pressed; ++i)
        keyboard.noteOn (1 + i / 128, i % 128, 0.8f);
    EXPECT_EQ (queue.getDroppedPresses(), extra);

    // Every release overflows the full queue; a new press of a released key
    // must not overtake its release, so it is dropped too.
    for (int i = 0; i < pressed; ++i)
        keyboard.noteOff (1 + i / 128, i % 128, 0.0f);
    keyboard.noteOn (1, 0, 0.8f);
    EXPECT_EQ (queue.getDroppedPresses(), extra + 1);

    juce::MidiBuffer midi;
    queue.drainInto (midi);
    // Last state sent for each key, indexed to match i above: channel 2, note 2 gives (2 - 1) x
    // 128 + 2 = 130.
    std::vector<int> last (16 * 128, -1); // 1 on, 0 off, -1 never sent
    int ons = 0, offs = 0;
    for (const auto& s : notesOf (midi))
    {
        last[(size_t) ((s.channel - 1) * 128 + s.note)] = s.on ? 1 : 0;
        (s.on ? ons : offs) += 1;
    }
    EXPECT_EQ (ons, OnScreenKeyboardQueue::kCapacity);
    // Includes the 40 keys whose press was dropped, so releases outnumber presses by 40.
    EXPECT_EQ (offs, pressed);
    for (int i = 0; i < pressed; ++i)
        ASSERT_EQ (last[(size_t) i], 0) << "key " << i << " ends released";

    // With the overflow sent, presses queue again.
    keyboard.noteOff (1, 0, 0.0f);
    keyboard.noteOn (1, 5, 0.8f);
    juce::MidiBuffer next;
    queue.drainInto (next);
    const auto sent = notesOf (next);
    ASSERT_EQ (sent.size(), 2u);
    EXPECT_FALSE (sent[0].on);
    EXPECT_TRUE (sent[1].on);
    EXPECT_EQ (sent[1].note, 5);
}

TEST (OnScreenKeyboardQueue, TheBlockTakesNoHeapWithKeyPresses)
{
    ProcessorTestRig rig;
    // Renders a few blocks before counting, so allocations made on first use fall outside the
    // measured block.
    for (int i = 0; i < 4; ++i)
        rig.render();
    auto& keyboard = rig.processor.getKeyboardState();
    for (int note = 40; note < 60; ++note)
        keyboard.noteOn (1, note, 0.9f);
    rig.midi.addEvent (juce::MidiMessage::noteOn (2, 70, (juce::uint8) 100), 5);

    {
        // Covers processBlock alone: the presses are queued before the count starts, and notesOf,
        // which fills a vector, runs after it ends.
        velmor::test::ScopedAllocationCounter counter;
        rig.processor.processBlock (rig.buffer, rig.midi);
        EXPECT_EQ (counter.allocations(), 0u);
        EXPECT_EQ (counter.deallocations(), 0u);
    }
    EXPECT_EQ (notesOf (rig.midi).size(), 21u) << "one host note and each key once";
    EXPECT_GT (rig.processor.getEngine().countActiveVoices(), 0);
}

TEST (OnScreenKeyboardQueue, TheBlockRunsWhileTheKeyboardStateIsLocked)
{
    // A listener runs inside the state's lock: a block rendered on another
    // thread from there must finish, so the audio path never takes that lock.
    ProcessorTestRig rig;
    rig.render();

    struct BlockInsideTheLock : juce::MidiKeyboardState::Listener
    {
        ProcessorTestRig& rig;
        bool finished = false;
        // Set by the audio thread and polled by the waiting one, hence atomic; finished is touched
        // by the calling thread alone.
        std::atomic<bool> done{ false };
        std::thread audio;
        explicit BlockInsideTheLock (ProcessorTestRig& r)
            : rig (r)
        {
        }
        void handleNoteOn (juce::MidiKeyboardState*, int, int, float) override
        {
            audio = std::thread ([this] {
                rig.processor.processBlock (rig.buffer, rig.midi);
                done.store (true);
            });
            // The wait needs an end, because a block stuck on the lock can go on only after this
            // handler returns. After 10 seconds the test fails instead of hanging.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (10);
            while (!done.load() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            finished = done.load(); // a blocked block finishes once the lock is let go
        }
        void handleNoteOff (juce::MidiKeyboardState*, int, int, float) override {}
    } listener (rig);

    auto& keyboard = rig.processor.getKeyboardState();
    keyboard.addListener (&listener);
    keyboard.noteOn (1, 60, 1.0f);
    keyboard.removeListener (&listener);
    // Joined after noteOn has returned and let go of the lock, so even a late block can finish.
    // Destroying a joinable thread would terminate the program, and the block uses the rig and the
    // listener until it ends.
    if (listener.audio.joinable())
        listener.audio.join();
    EXPECT_TRUE (listener.finished);
}

} // namespace
