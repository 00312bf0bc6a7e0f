// The on-screen keyboard and the block's MIDI: the keyboard's notes join the
// host's messages, and the host's notes and all-notes-off reach the keyboard
// state, whether or not a controller stream fills the block.

#include "ProcessorTestRig.h"

#include "processor/VelmoraKeyboardLatch.h"

#include <functional>
#include <vector>

namespace
{

using juce::MidiMessage;

struct KeyboardCase
{
    const char* label;
    /** What the block before the checked one leaves on the keyboard. */
    std::function<void (juce::MidiKeyboardState&)> before;
    /** The on-screen keys pressed or let go for the checked block. */
    std::function<void (juce::MidiKeyboardState&)> keys;
    std::vector<MidiMessage> host; ///< the host's messages besides the controller stream
    bool stream;                   ///< 200 controllers on 16 channels join the host's messages
    int noteOnsJoined;             ///< note-ons in the block's MIDI beyond the host's
    int noteOffsJoined;
    int channel, note;
    bool heldAfter; ///< the keyboard state's verdict on that key after the block
};

int countOf (const juce::MidiBuffer& midi, bool noteOns)
{
    int count = 0;
    for (const auto metadata : midi)
    {
        const auto message = metadata.getMessage();
        count += noteOns ? (message.isNoteOn() ? 1 : 0) : (message.isNoteOff() ? 1 : 0);
    }
    return count;
}

const std::vector<KeyboardCase>& keyboardCases()
{
    using State = juce::MidiKeyboardState;
    const auto nothing = [] (State&) {};
    static const std::vector<KeyboardCase> cases{
        { "an on-screen key in a controller stream",
          nothing,
          [] (State& s) { s.noteOn (1, 50, 1.0f); },
          {},
          true,
          1,
          0,
          1,
          50,
          true },
        { "an on-screen key in a quiet block",
          nothing,
          [] (State& s) { s.noteOn (1, 50, 1.0f); },
          {},
          false,
          1,
          0,
          1,
          50,
          true },
        { "an on-screen key let go in a controller stream",
          [] (State& s) { s.noteOn (4, 57, 0.5f); },
          [] (State& s) { s.noteOff (4, 57, 0.0f); },
          {},
          true,
          0,
          1,
          4,
          57,
          false },
        { "a host note in a controller stream",
          nothing,
          nothing,
          { MidiMessage::noteOn (2, 62, (juce::uint8) 90) },
          true,
          0,
          0,
          2,
          62,
          true },
        { "a host all notes off in a controller stream",
          [] (State& s) { s.noteOn (3, 55, 0.7f); },
          nothing,
          { MidiMessage::allNotesOff (3) },
          true,
          0,
          0,
          3,
          55,
          false },
        { "a host note beside an on-screen key",
          nothing,
          [] (State& s) { s.noteOn (1, 48, 1.0f); },
          { MidiMessage::noteOn (2, 62, (juce::uint8) 90) },
          true,
          1,
          0,
          1,
          48,
          true },
    };
    return cases;
}

TEST (KeyboardMidi, OnScreenKeysAndHostNotesMeetInTheBlock)
{
    for (const auto& c : keyboardCases())
    {
        SCOPED_TRACE (c.label);
        ProcessorTestRig rig;
        auto& keyboard = rig.processor.getKeyboardState();
        c.before (keyboard);
        rig.render();

        c.keys (keyboard);
        int hostNoteOns = 0, hostNoteOffs = 0;
        for (const auto& message : c.host)
        {
            rig.midi.addEvent (message, 100);
            hostNoteOns += message.isNoteOn() ? 1 : 0;
            hostNoteOffs += message.isNoteOff() ? 1 : 0;
        }
        if (c.stream)
            for (int i = 0; i < 200; ++i)
                rig.midi.addEvent (MidiMessage::controllerEvent (1 + i % 16, 20 + i % 40, i % 128), i * 2);

        rig.processor.processBlock (rig.buffer, rig.midi);
        // The message thread shows the block's incoming notes on the keyboard.
        rig.processor.getKeyboardLatch().getOnScreenQueue().applyToDisplay();

        EXPECT_EQ (countOf (rig.midi, true) - hostNoteOns, c.noteOnsJoined);
        EXPECT_EQ (countOf (rig.midi, false) - hostNoteOffs, c.noteOffsJoined);
        EXPECT_EQ (keyboard.isNoteOn (c.channel, c.note), c.heldAfter);
        if (c.noteOnsJoined > 0)
        {
            EXPECT_GT (rig.processor.getEngine().countActiveVoices(), 0) << "the joined note plays";
        }
        rig.midi.clear();
    }
}

TEST (KeyboardMidi, AnOnScreenKeyInTheBlockIsAnIntentToPlay)
{
    // A key pressed and let go before the block reaches the block's MIDI
    // only through the keyboard's queue: the block must count its note-on as
    // an intent to play, as it counts a host's, and hold the editor note back.
    for (const bool pressed : { false, true })
    {
        SCOPED_TRACE (pressed ? "a key pressed and let go" : "no key");
        ProcessorTestRig rig;
        rig.render();
        ASSERT_TRUE (rig.processor.queueUiNote (69, 100));
        if (pressed)
        {
            rig.processor.getKeyboardState().noteOn (1, 50, 1.0f);
            rig.processor.getKeyboardState().noteOff (1, 50, 0.0f);
        }
        for (int i = 0; i < 100; ++i)
            rig.midi.addEvent (MidiMessage::controllerEvent (1 + i % 16, 20 + i % 40, i % 128), i * 2);

        rig.render();
        EXPECT_EQ (rig.processor.getEngine().isKeyHeld (16, 69), !pressed);
    }
}

} // namespace
