/*
 * Checks how MIDI messages turn into engine events, and how blocks of MIDI are walked and scanned
 * beforehand. Table rows hold input settings, a message and the events it should give; the
 * parameterised tests build a MidiInputContext from the settings, convert into a fixed-capacity
 * event list and compare by position, so event order counts. Sustain and macro state lives in a
 * MidiConversionState that a caller keeps between messages, and the tests begin with their own.
 * Later tests hold a faster route for controllers against the whole conversion, and the in-place
 * buffer readers against JUCE's own iterator.
 */
#include "processor/MidiToEngineEvents.h"
#include "processor/MidiMessageBytes.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace
{

using velmor::EngineEventType;
using velmor::MidiInputContext;

// One event a row should give. The test compares note and controller for each event, so leaving
// them at 0 claims that the converter leaves them at 0 too.
struct ExpectedEvent
{
    EngineEventType type;
    int channel;
    // Not compared for a noteOn row: there the test reads the event's velocity instead, which is
    // why those rows write 0.
    float value;
    int note = 0;
    int controller = 0;
};

// One row of the conversion table. An empty expected list means that the message must be dropped.
struct MidiCase
{
    // Also the source of the test's name once punctuation has become underscores, so two labels
    // must differ in more than punctuation.
    const char* label;
    int mode;         ///< midiInputMode
    int channelIndex; ///< midiInputChannel (0-based)
    // One less than the number of member channels: 3 in the lower zone gives four members,
    // channels 2 to 5. The rows outside the zone modes pass 14.
    int memberIndex;  ///< mpeMemberChannels (0-based)
    juce::MidiMessage message;
    std::vector<ExpectedEvent> expected;

    // GoogleTest prints a parameter through this operator, so a failing row shows its label rather
    // than a dump of raw bytes.
    friend std::ostream& operator<< (std::ostream& out, const MidiCase& c) { return out << c.label; }
};

// The values of the mode parameter as fromParameters reads them; they must stay in step with it,
// since the rows pass them on as plain numbers.
constexpr int allChannels = 0, oneChannel = 1, lowerZone = 2, upperZone = 3;
// The rows send data value 100, which scales to 100 / 127, about 0.787. It is neither 0 nor 1, so
// a switch-like event (1.0) can be told from a scaled one.
constexpr float v100 = 100.0f / 127.0f;

// Builds the same event for each channel from first to last, both included, in rising order. For 2
// to 5 that is four events. The controller field stays 0, so a caller that expects controller
// events must fill it in.
std::vector<ExpectedEvent> replicated (EngineEventType type, int first, int last, float value)
{
    std::vector<ExpectedEvent> events;
    for (int channel = first; channel <= last; ++channel)
        events.push_back ({ type, channel, value });
    return events;
}

std::vector<MidiCase> midiCases()
{
    using M = juce::MidiMessage;
    using T = EngineEventType;
    // A controller with a meaning of its own gives its plain controller event first and the
    // special one after it. Controller 1 at 100 on channel 7, for example, gives controller then
    // modWheel. The plain event's value is fixed at v100, so rows using this helper must send 100.
    auto ccAnd = [] (int cc, int channel, std::vector<ExpectedEvent> rest)
    {
        std::vector<ExpectedEvent> events{ { T::controller, channel, v100, 0, cc } };
        events.insert (events.end(), rest.begin(), rest.end());
        return events;
    };

    // The rows cover all-channel mode, the single channel and both zones. The neighbours of
    // special cases matter as well: controllers 119 and 121 lie beside the all-off numbers 120 and
    // 123 and must stay plain controllers.
    std::vector<MidiCase> cases{
        { "note-on", allChannels, 0, 14, M::noteOn (3, 60, (juce::uint8) 127), { { T::noteOn, 3, 0.0f, 60 } } },
        { "note-on velocity 0 is a note-off",
          allChannels,
          0,
          14,
          M::noteOn (2, 61, (juce::uint8) 0),
          { { T::noteOff, 2, 0.0f, 61 } } },
        { "note-off", allChannels, 0, 14, M::noteOff (5, 62, (juce::uint8) 64), { { T::noteOff, 5, 0.0f, 62 } } },
        { "pitch bend down", allChannels, 0, 14, M::pitchWheel (1, 0), { { T::pitchBend, 1, -1.0f } } },
        { "pitch bend centre", allChannels, 0, 14, M::pitchWheel (1, 8192), { { T::pitchBend, 1, 0.0f } } },
        { "pitch bend up", allChannels, 0, 14, M::pitchWheel (1, 16383), { { T::pitchBend, 1, 1.0f } } },
        { "channel pressure",
          allChannels,
          0,
          14,
          M::channelPressureChange (4, 100),
          { { T::channelPressure, 4, v100 } } },
        { "poly aftertouch",
          allChannels,
          0,
          14,
          M::aftertouchChange (4, 70, 100),
          { { T::polyPressure, 4, v100, 70 } } },
        { "any controller",
          allChannels,
          0,
          14,
          M::controllerEvent (7, 20, 100),
          { { T::controller, 7, v100, 0, 20 } } },
        { "mod wheel", allChannels, 0, 14, M::controllerEvent (7, 1, 100), ccAnd (1, 7, { { T::modWheel, 7, v100 } }) },
        { "sustain down",
          allChannels,
          0,
          14,
          M::controllerEvent (2, 64, 100),
          ccAnd (64, 2, { { T::sustain, 2, 1.0f } }) },
        { "timbre", allChannels, 0, 14, M::controllerEvent (2, 74, 100), ccAnd (74, 2, { { T::timbre, 2, v100 } }) },
        { "all notes off", allChannels, 0, 14, M::allNotesOff (9), { { T::allNotes, 9, 0.0f, 0, 123 } } },
        { "all sound off", allChannels, 0, 14, M::allSoundOff (9), { { T::allNotes, 9, 0.0f, 0, 120 } } },
        { "channel mode passes its channel",
          oneChannel,
          4,
          14,
          M::noteOn (5, 60, (juce::uint8) 127),
          { { T::noteOn, 5, 0.0f, 60 } } },
        { "channel mode drops other channels", oneChannel, 4, 14, M::noteOn (6, 60, (juce::uint8) 127), {} },
        { "lower zone member note",
          lowerZone,
          0,
          3,
          M::noteOn (3, 60, (juce::uint8) 127),
          { { T::noteOn, 3, 0.0f, 60 } } },
        { "lower zone ignores notes on its master", lowerZone, 0, 3, M::noteOn (1, 60, (juce::uint8) 127), {} },
        { "lower zone drops channels outside it", lowerZone, 0, 3, M::noteOn (6, 60, (juce::uint8) 127), {} },
        { "lower zone master bend", lowerZone, 0, 3, M::pitchWheel (1, 16383), { { T::zonePitchBend, 1, 1.0f } } },
        { "lower zone member pressure",
          lowerZone,
          0,
          3,
          M::channelPressureChange (2, 100),
          { { T::memberPressure, 2, v100 } } },
        { "lower zone master pressure reaches every member",
          lowerZone,
          0,
          3,
          M::channelPressureChange (1, 100),
          replicated (T::channelPressure, 2, 5, v100) },
        { "upper zone master is channel 16", upperZone, 0, 2, M::noteOn (16, 60, (juce::uint8) 127), {} },
        { "upper zone member note",
          upperZone,
          0,
          2,
          M::noteOn (14, 60, (juce::uint8) 127),
          { { T::noteOn, 14, 0.0f, 60 } } },
        { "upper zone master sustain is for every channel",
          upperZone,
          0,
          2,
          M::controllerEvent (16, 64, 100),
          []
          {
              // Member index 2 means three members, which count down from 15 in the upper zone:
              // channels 13 to 15. The master's controller is copied to each of them.
              auto e = replicated (T::controller, 13, 15, v100);
              for (auto& x : e)
                  x.controller = 64;
              // The pedal itself is not copied per member: one sustain event on channel 0 stands
              // for all channels, and it comes after the copies.
              e.push_back ({ T::sustain, 0, 1.0f });
              return e;
          }() },
        { "zone master timbre makes no timbre event",
          lowerZone,
          0,
          3,
          M::controllerEvent (1, 74, 100),
          []
          {
              // Member index 3 gives channels 2 to 5, so four controller events and nothing more.
              // A timbre event here would make the count wrong and fail the row.
              auto e = replicated (T::controller, 2, 5, v100);
              for (auto& x : e)
                  x.controller = 74;
              return e;
          }() },
        { "reset all controllers is a plain controller",
          allChannels,
          0,
          14,
          M::controllerEvent (3, 121, 100),
          { { T::controller, 3, v100, 0, 121 } } },
        { "the last plain controller",
          allChannels,
          0,
          14,
          M::controllerEvent (3, 119, 100),
          { { T::controller, 3, v100, 0, 119 } } },
        { "program change makes no event", allChannels, 0, 14, M::programChange (3, 20), {} },
        { "system exclusive makes no event", allChannels, 0, 14, M::createSysExMessage ("\x90\x40\x7f", 3), {} },
        { "song position makes no event", allChannels, 0, 14, M::songPositionPointer (64), {} },
        { "zone master poly aftertouch is dropped", lowerZone, 0, 3, M::aftertouchChange (1, 70, 100), {} },
        { "zone master note-off is not played", lowerZone, 0, 3, M::noteOff (1, 60, (juce::uint8) 0), {} },
        { "zone master all-off is for every channel",
          lowerZone,
          0,
          3,
          M::allNotesOff (1),
          { { T::allNotes, 0, 0.0f, 0, 123 } } },
    };
    return cases;
}

// Empty because each row brings its own settings; the class gives the suite its name and its
// parameter type.
class MidiToEngineEvents : public testing::TestWithParam<MidiCase>
{
};

// Converts one message with fresh state and an empty list, so no row depends on another. The
// sample offset of 17 is not zero, which shows that the converter passes it on rather than leaving
// a default.
TEST_P (MidiToEngineEvents, MakesTheExpectedEvents)
{
    const auto& c = GetParam();
    const auto context =
        MidiInputContext::fromParameters ((float) c.mode, (float) c.channelIndex, (float) c.memberIndex);
    velmor::MidiConversionState state;
    velmor::EngineEventList events;

    velmor::convertMidiMessage (c.message, 17, context, state, events);

    // Has to be fatal: the loop below indexes the expected list by the converter's count, and a
    // longer result would read past its end.
    ASSERT_EQ (events.count, (int) c.expected.size());
    for (int i = 0; i < events.count; ++i)
    {
        const auto& event = events.events[(size_t) i];
        const auto& expected = c.expected[(size_t) i];
        // The event keeps its type as an int, hence the cast of the enum.
        EXPECT_EQ (event.type, (int) expected.type) << "event " << i;
        EXPECT_EQ (event.channel, expected.channel) << "event " << i;
        EXPECT_EQ (event.sampleOffset, 17);
        // A note-on carries its strength in velocity, not in value. The message's own float
        // velocity is the reference, so 127 must arrive as 1.0.
        if (expected.type == EngineEventType::noteOn)
            EXPECT_FLOAT_EQ (event.velocity, c.message.getFloatVelocity());
        else
            EXPECT_FLOAT_EQ (event.value, expected.value) << "event " << i;
        // Compared for events without a note as well, where both sides must be 0.
        EXPECT_EQ (event.note, expected.note) << "event " << i;
        EXPECT_EQ (event.controller, expected.controller) << "event " << i;
    }
}

// Runs the conversion test once for each row of midiCases(); adding a row there is enough to add a
// test.
INSTANTIATE_TEST_SUITE_P (Cases,
                          MidiToEngineEvents,
                          testing::ValuesIn (midiCases()),
                          [] (const auto& info)
                          {
                              // Test names may hold only letters, digits and underscores, so other
                              // characters are replaced: "note-on velocity 0 is a note-off"
                              // becomes note_on_velocity_0_is_a_note_off.
                              std::string name;
                              // isalnum is undefined for negative values, so the character is cast
                              // to unsigned char before it is tested.
                              for (const char* c = info.param.label; *c != 0; ++c)
                                  name += std::isalnum ((unsigned char) *c) ? *c : '_';
                              return name;
                          });

// Tests the zones at both ends of their size range, fifteen members and one. The member parameter
// is one less than the count.
TEST (MidiInputContext, ZoneLayoutsFollowTheMemberCount)
{
    // Member index 14 means fifteen members. The lower zone counts up from its master on channel
    // 1, so they fill channels 2 to 16.
    const auto lower = MidiInputContext::fromParameters (2.0f, 0.0f, 14.0f);
    EXPECT_EQ (lower.masterChannel, 1);
    EXPECT_EQ (lower.firstMember, 2);
    EXPECT_EQ (lower.lastMember, 16);

    // The upper zone counts down from its master on channel 16. With a single member, first and
    // last are both 15.
    const auto upper = MidiInputContext::fromParameters (3.0f, 0.0f, 0.0f);
    EXPECT_EQ (upper.masterChannel, 16);
    EXPECT_EQ (upper.firstMember, 15);
    EXPECT_EQ (upper.lastMember, 15);

    // In all-channel mode the channel and member settings have no effect: channel index 5 must not
    // narrow the input to channel 6.
    const auto omni = MidiInputContext::fromParameters (0.0f, 5.0f, 3.0f);
    EXPECT_FALSE (omni.isZone());
    for (int channel = 1; channel <= 16; ++channel)
        EXPECT_TRUE (omni.accepts (channel));
}

// The mask has one bit per channel at position channel - 1, and the state carries it from one
// message to the next.
TEST (MidiConversion, SustainMaskFollowsThePedalPerChannel)
{
    const auto context = MidiInputContext::fromParameters (0.0f, 0.0f, 14.0f);
    velmor::MidiConversionState state;
    velmor::EngineEventList events;

    velmor::convertMidiMessage (juce::MidiMessage::controllerEvent (3, 64, 127), 0, context, state, events);
    // 64 is the lowest value that counts as pedal down, so channel 5 joins channel 3 in the mask:
    // bits 4 and 2.
    velmor::convertMidiMessage (juce::MidiMessage::controllerEvent (5, 64, 64), 0, context, state, events);
    EXPECT_EQ (state.sustainMask, (1u << 2) | (1u << 4));

    // 63 is the highest value that counts as pedal up. It clears bit 2 alone; channel 5 keeps its
    // pedal.
    velmor::convertMidiMessage (juce::MidiMessage::controllerEvent (3, 64, 63), 0, context, state, events);
    EXPECT_EQ (state.sustainMask, 1u << 4);
}

// A controller assigned to a macro yields a second event and also updates the live macro values
// held in the state.
TEST (MidiConversion, AssignedControllerDrivesItsMacro)
{
    const auto context = MidiInputContext::fromParameters (0.0f, 0.0f, 14.0f);
    velmor::MidiConversionState state;
    // Assignments are stored as controller + 1 so that 0 can mean none; 21 in slot 2 therefore
    // ties controller 20 to the macro with index 2.
    state.macroControllers[2] = 21; // controller 20
    velmor::EngineEventList events;

    velmor::convertMidiMessage (juce::MidiMessage::controllerEvent (1, 20, 127), 0, context, state, events);

    // The plain controller event comes first and is kept even though the controller is assigned.
    // Fatal, because event 1 is read next.
    ASSERT_EQ (events.count, 2);
    EXPECT_EQ (events.events[1].type, (int) EngineEventType::macroValue);
    // A macro event carries the macro's index in its note field.
    EXPECT_EQ (events.events[1].note, 2);
    EXPECT_FLOAT_EQ (state.macroLiveValues[2], 1.0f);
    // The bit position is the macro's index itself, with no offset of one as the sustain mask has
    // for its 1-based channels.
    EXPECT_EQ (state.macroDrivenMask, 1u << 2);
    EXPECT_TRUE (state.macroChanged);
}

// The list has a fixed capacity, and events beyond it are dropped rather than written past the
// end.
TEST (MidiConversion, AFullListDropsFurtherEvents)
{
    const auto context = MidiInputContext::fromParameters (0.0f, 0.0f, 14.0f);
    velmor::MidiConversionState state;
    velmor::EngineEventList events;

    // Each note-on makes one event, so ten more than fit are sent. The remainder by 128 keeps the
    // note numbers within a data byte.
    for (int i = 0; i < velmor::EngineEventList::capacity + 10; ++i)
        velmor::convertMidiMessage (
            juce::MidiMessage::noteOn (1, i % 128, (juce::uint8) 100), 0, context, state, events);

    EXPECT_EQ (events.count, velmor::EngineEventList::capacity);
}

// Raw bytes can end early. The converter must judge a message by the length it is given, not by
// what happens to lie behind it in memory.
TEST (MidiConversion, AChannelMessageShorterThanItsKindMakesNoEvent)
{
    struct Case
    {
        const char* label;
        // Three bytes are present in each row, so reading too far finds a 0 here and would make an
        // event where none is due.
        std::array<uint8_t, 3> bytes;
        // How many of the bytes belong to the message; this alone separates most cut rows from
        // their whole partners.
        int numBytes;
        int events;
    };
    // Cut and whole messages stand side by side: 0xb2, 7, 0 gives nothing at length 2 and one
    // event at length 3. Channel pressure has a single data byte, so it is whole at length 2 and
    // cut only at length 1.
    const Case cases[] = {
        { "controller without its value", { 0xb2, 7, 0 }, 2, 0 },
        { "whole controller", { 0xb2, 7, 0 }, 3, 1 },
        { "all notes off without its value", { 0xb2, 123, 0 }, 2, 0 },
        { "note-on without its velocity", { 0x92, 60, 0 }, 2, 0 },
        { "whole note-on", { 0x92, 60, 90 }, 3, 1 },
        { "pitch bend without its high byte", { 0xe2, 0, 0 }, 2, 0 },
        { "whole pitch bend", { 0xe2, 0, 64 }, 3, 1 },
        { "poly pressure without its value", { 0xa2, 60, 0 }, 2, 0 },
        { "channel pressure status alone", { 0xd2, 0, 0 }, 1, 0 },
        { "whole channel pressure", { 0xd2, 50, 0 }, 2, 1 },
    };

    const auto context = MidiInputContext::fromParameters (0.0f, 0.0f, 14.0f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Fresh state and list for each row, so that the count belongs to this message alone.
        velmor::MidiConversionState state;
        velmor::EngineEventList events;
        velmor::convertMidiBytes (
            c.bytes.data(), c.numBytes, 0, context, state, events, [] (const velmor::EngineEvent&) { return true; });
        EXPECT_EQ (events.count, c.events);
        // Rows without events have nothing to read at index 0. The low four bits of each status
        // byte here are 2, which is channel 3 counted from 1.
        if (events.count > 0)
        {
            EXPECT_EQ (events.events[0].channel, 3);
        }
    }
}

// Takes JUCE's iterator as the reference and checks that forEachMidiMessage and MidiMessageReader
// give the same bytes, lengths, positions and order.
TEST (MidiBufferWalk, ReadsEveryMessageInPlaceAsTheBuffersIteratorDoes)
{
    using M = juce::MidiMessage;
    // Events are added out of time order on purpose. The buffer sorts by sample position and keeps
    // the order of adding among equals, so three events at 5 and two at 7 test both rules.
    juce::MidiBuffer midi;
    midi.addEvent (M::controllerEvent (2, 7, 100), 5);
    midi.addEvent (M::noteOn (1, 60, (juce::uint8) 90), 0);
    midi.addEvent (M::createSysExMessage ("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a", 10), 5);
    midi.addEvent (M::programChange (3, 20), 7);
    midi.addEvent (M::midiClock(), 7);
    // The array holds a whole controller, but only two bytes are passed on, so 99 must not show up
    // in anything read from the buffer.
    const juce::uint8 controller[] = { 0xb4, 74, 99 };
    midi.addEvent (controller, 2, 9); // two bytes of a controller
    // A position far from the others, on the last channel.
    midi.addEvent (M::pitchWheel (16, 12345), 511);
    midi.addEvent (M::controllerEvent (1, 1, 1), 5); // after the others at sample 5

    // A copy of one message as a reader saw it. Copying lets the lists be compared after the walk,
    // without relying on pointers into the buffer.
    struct Seen
    {
        std::vector<uint8_t> bytes;
        int samplePosition;
        // Comparing the vectors compares their lengths too, so a message padded to three bytes
        // would not equal its two-byte original.
        bool operator== (const Seen& other) const
        {
            return bytes == other.bytes && samplePosition == other.samplePosition;
        }
    };
    std::vector<Seen> expected, walked;
    for (const auto metadata : midi)
        expected.push_back ({ { metadata.data, metadata.data + metadata.numBytes }, metadata.samplePosition });

    velmor::forEachMidiMessage (midi,
                                [&] (const uint8_t* bytes, int numBytes, int samplePosition)
                                {
                                    walked.push_back ({ { bytes, bytes + numBytes }, samplePosition });
                                    // A short message reads as zeros up to three bytes.
                                    for (int k = numBytes; k < 3; ++k)
                                        EXPECT_EQ (bytes[k], 0) << "byte " << k << " of message " << walked.size();
                                });

    // Eight events were added. Pinning the number shows that the buffer kept the cut controller,
    // and that the comparison is not between two empty lists.
    ASSERT_EQ (expected.size(), 8u);
    EXPECT_TRUE (walked == expected);
    // By position the order is one event at 0, three at 5, two at 7 and then the cut controller at
    // 9, which puts it at index 6.
    EXPECT_EQ (walked[6].bytes.size(), 2u) << "the cut controller keeps its own length";

    // The reader the block's conversion uses reads alike.
    std::vector<Seen> read;
    // next() has to return true before the reader's fields are used; it moves on to a message and
    // returns false at the end.
    for (velmor::MidiMessageReader reader (midi); reader.next();)
    {
        read.push_back ({ { reader.bytes, reader.bytes + reader.numBytes }, reader.samplePosition });
        for (int k = reader.numBytes; k < 3; ++k)
            EXPECT_EQ (reader.bytes[k], 0) << "byte " << k << " of message " << read.size();
    }
    EXPECT_TRUE (read == expected);
    // With no events the very first next() must already return false.
    EXPECT_FALSE (velmor::MidiMessageReader (juce::MidiBuffer{}).next());

    int calls = 0;
    velmor::forEachMidiMessage (juce::MidiBuffer{}, [&calls] (const uint8_t*, int, int) { ++calls; });
    EXPECT_EQ (calls, 0);
}

// The scan sums up a whole buffer in two flags: whether something starts to play, and whether an
// all-off message occurs.
TEST (MidiPreScan, FindsPlayIntentAndAllOff)
{
    // Neither event starts anything: a note-on with velocity 0 is a note-off, and a pedal value of
    // 10 is below the threshold of 64.
    juce::MidiBuffer quiet;
    quiet.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 0), 0);
    quiet.addEvent (juce::MidiMessage::controllerEvent (1, 64, 10), 1);
    EXPECT_FALSE (velmor::preScanMidi (quiet).playIntent);

    // A pressed pedal is play intent even without a note, and all sound off counts as an all-off.
    // Both flags can be set by the same buffer.
    juce::MidiBuffer playing;
    playing.addEvent (juce::MidiMessage::controllerEvent (1, 64, 100), 0);
    playing.addEvent (juce::MidiMessage::allSoundOff (1), 3);
    const auto scan = velmor::preScanMidi (playing);
    EXPECT_TRUE (scan.playIntent);
    EXPECT_TRUE (scan.allOffSeen);

    // Note-on and all-off bytes inside other messages are neither.
    juce::MidiBuffer others;
    others.addEvent (juce::MidiMessage::createSysExMessage ("\x90\x40\x7f\xb0\x7b", 5), 0);
    others.addEvent (juce::MidiMessage::aftertouchChange (1, 64, 127), 1);
    // Controller 122 sits directly below all notes off (123), so a range test that is one too wide
    // would be caught here.
    others.addEvent (juce::MidiMessage::controllerEvent (16, 123 - 1, 127), 2);
    others.addEvent (juce::MidiMessage::pitchWheel (1, 16383), 3);
    const auto otherScan = velmor::preScanMidi (others);
    EXPECT_FALSE (otherScan.playIntent);
    EXPECT_FALSE (otherScan.allOffSeen);

    // Every channel counts: a note-on on 16, all notes off on 16.
    juce::MidiBuffer lastChannel;
    // Velocity 1 is the smallest that still makes a note-on. Channel 16 has the highest status
    // bytes of both kinds, 0x9f and 0xbf.
    lastChannel.addEvent (juce::MidiMessage::noteOn (16, 60, (juce::uint8) 1), 0);
    lastChannel.addEvent (juce::MidiMessage::allNotesOff (16), 0);
    const auto lastScan = velmor::preScanMidi (lastChannel);
    EXPECT_TRUE (lastScan.playIntent);
    EXPECT_TRUE (lastScan.allOffSeen);
}

TEST (MidiKeyboardMessages, OnlyNotesAndAllNotesOffCount)
{
    // The messages a juce::MidiKeyboardState reads, found after a stretch of
    // controllers; the keyboard state's own tests give the expected verdict.
    using M = juce::MidiMessage;
    // All sound off is in the list because it must not count, although all notes off does. The
    // note-on with velocity 0 does count, being a note message.
    const M rows[] = {
        M::noteOn (3, 60, (juce::uint8) 100),
        M::noteOn (3, 60, (juce::uint8) 0),
        M::noteOff (16, 60),
        M::allNotesOff (2),
        M::allSoundOff (2),
        M::controllerEvent (1, 7, 100),
        M::aftertouchChange (1, 60, 10),
        M::channelPressureChange (1, 10),
        M::pitchWheel (1, 100),
        M::programChange (1, 5),
        M::createSysExMessage ("\x90\x40\x7f", 3),
    };
    for (const auto& message : rows)
    {
        juce::MidiBuffer midi;
        // Twenty controllers, numbered 0 to 19 at samples 0 to 19, run through all sixteen
        // channels. None is a keyboard message, so the buffer must give false until the row's
        // message follows at sample 30.
        for (int i = 0; i < 20; ++i)
            midi.addEvent (M::controllerEvent (1 + i % 16, i, 64), i);
        EXPECT_FALSE (velmor::holdsKeyboardMessages (midi));
        midi.addEvent (message, 30);
        // The scan has to look past the controllers to the last event; stopping early would give
        // false for the note rows.
        EXPECT_EQ (velmor::holdsKeyboardMessages (midi), message.isNoteOnOrOff() || message.isAllNotesOff())
            << message.getDescription();
    }
    EXPECT_FALSE (velmor::holdsKeyboardMessages (juce::MidiBuffer{}));
}

} // namespace

//==============================================================================
struct SingleEventCase
{
    const char* label;
    int mode, channelIndex, memberIndex;
    std::array<int, velmor::MidiConversionState::macroCount> macroControllers; ///< controller + 1, 0 none
    // Counts only controllers 0 to 127. It also guards against a short way that takes nothing,
    // which would pass all the comparisons without making any.
    int takenPairs; ///< channel and controller pairs the short way takes

    friend std::ostream& operator<< (std::ostream& out, const SingleEventCase& c) { return out << c.label; }
};

class SingleEventControllers : public testing::TestWithParam<SingleEventCase>
{
};

/** Every channel and controller byte with values inside and beyond seven
    bits: where the short way takes a message it must make exactly the event
    the whole conversion makes and move nothing else. */
TEST_P (SingleEventControllers, MakeWhatTheWholeConversionMakes)
{
    const auto& c = GetParam();
    const auto context =
        MidiInputContext::fromParameters ((float) c.mode, (float) c.channelIndex, (float) c.memberIndex);
    // The starting state is not all defaults, so a conversion that clears or rewrites a field
    // shows up in the checks below.
    velmor::MidiConversionState before;
    before.macroControllers = c.macroControllers;
    // Bits 1 and 8: the pedal is down on channels 2 and 9.
    before.sustainMask = 0x0102;
    before.macroLiveValues[1] = 0.25f;
    // Built once from the context and the macro assignments, before any message; takes() then
    // answers for each channel and controller.
    const auto single = velmor::midievents::singleEventControllers (context, before);

    int taken = 0;
    for (int channel = 1; channel <= 16; ++channel)
        for (int controller = 0; controller < 256; ++controller)
        {
            // Pairs left to the whole conversion are not compared here; the total at the end
            // notices if there are too many or too few of them.
            if (!single.takes (channel, controller))
                continue;
            // Numbers of 128 and above are no valid controllers. If one is taken it is still
            // compared, but it stays out of the total.
            if (controller < 128)
                ++taken;
            // 63 and 64 lie on either side of the pedal threshold, 0 and 127 are the ends of the
            // range, and 200 does not fit in seven bits.
            for (int value : { 0, 1, 63, 64, 100, 127, 200 })
            {
                SCOPED_TRACE (testing::Message()
                              << "channel " << channel << ", controller " << controller << ", value " << value);
                // The status byte carries the channel counted from 0, so channel 16 gives 0xbf.
                const std::array<uint8_t, 3> bytes{ (uint8_t) (0xb0 + channel - 1),
                                                    (uint8_t) controller,
                                                    (uint8_t) value };
                // A new copy for each value, so that changes from one message cannot hide or cause
                // a difference in the next.
                auto whole = before;
                velmor::EngineEventList wholeEvents, shortEvents;
                velmor::convertMidiBytes (
                    bytes.data(), 3, 17, context, whole, wholeEvents, [] (const velmor::EngineEvent&) { return true; });
                velmor::midievents::appendSingleControllerEvent (controller, value, channel, 17, shortEvents);

                // Both counts must be 1 before the first events are compared. A pair that makes
                // two events in the whole conversion must not be taken.
                ASSERT_EQ (wholeEvents.count, 1);
                ASSERT_EQ (shortEvents.count, 1);
                // Compares the raw bytes of the events, so fields this test does not name are
                // covered, and floats must agree to the last bit.
                EXPECT_EQ (std::memcmp (&wholeEvents.events[0], &shortEvents.events[0], sizeof (velmor::EngineEvent)),
                           0);
                // The short way gets no state at all, so it is right only where the whole
                // conversion leaves the state as it was.
                EXPECT_EQ (whole.sustainMask, before.sustainMask);
                EXPECT_EQ (whole.macroLiveValues, before.macroLiveValues);
                EXPECT_EQ (whole.macroDrivenMask, before.macroDrivenMask);
                EXPECT_EQ (whole.macroMovedMask, before.macroMovedMask);
                EXPECT_EQ (whole.macroChanged, before.macroChanged);
            }
        }
    EXPECT_EQ (taken, c.takenPairs);
}

// The totals are channels times plain controllers. Five of 128 are special, leaving 123. Macros on
// 0, 20, 74 and 127 remove only three more, as 74 is already special and the second 20 adds
// nothing: 120 each, 1920 over 16 channels. Member index 6 gives seven channels, 2 to 8.
INSTANTIATE_TEST_SUITE_P (Inputs,
                          SingleEventControllers,
                          testing::Values (
                              // Of 128 controllers the mod wheel, the pedal, timbre and the two all-offs make more.
                              SingleEventCase{ "all channels, no macro", allChannels, 0, 14, {}, 16 * 123 },
                              SingleEventCase{ "all channels, macros on 0, 20, 74, 127 and 20 again",
                                               allChannels,
                                               0,
                                               14,
                                               { 1, 21, 0, 75, 128, 21, 0, 0 },
                                               16 * 120 },
                              SingleEventCase{ "channel 5 alone", oneChannel, 4, 14, { 0, 3, 0, 0, 0, 0, 0, 0 }, 122 },
                              // The master channel copies its controllers to the members: never the short way.
                              SingleEventCase{ "lower zone, members 2 to 8", lowerZone, 0, 6, {}, 7 * 123 },
                              SingleEventCase{ "upper zone, members 1 to 15", upperZone, 0, 14, {}, 15 * 123 },
                              SingleEventCase{
                                  "lower zone, member 2 alone", lowerZone, 0, 0, { 0, 0, 0, 0, 0, 0, 0, 8 }, 122 }),
                          [] (const testing::TestParamInfo<SingleEventCase>& info)
                          {
                              std::string name;
                              for (const char* p = info.param.label; *p != 0; ++p)
                                  name += std::isalnum ((unsigned char) *p) ? *p : '_';
                              return name;
                          });

/** The short way's event value for every byte a controller's value may hold,
    and for values from outside: the value the whole conversion gives it,
    bit for bit, 0..127 clamped. */
TEST (SingleControllerEvent, TakesTheValueOfEveryDataByteAsTheConversionDoes)
{
    // Runs past both ends of 0 to 127: -3 must give the value for 0, and 260 the value for 127.
    for (int value = -3; value <= 260; ++value)
    {
        SCOPED_TRACE (testing::Message() << "value " << value);
        velmor::EngineEventList events;
        velmor::midievents::appendSingleControllerEvent (7, value, 3, 11, events);
        ASSERT_EQ (events.count, 1);
        // The expected value comes from the shared conversion function rather than a formula
        // repeated here; the two end values are pinned after the loop.
        const float expected = velmor::controllerValueFromMidi (value);
        EXPECT_EQ (std::memcmp (&events.events[0].value, &expected, sizeof (float)), 0)
            << events.events[0].value << " vs " << expected;
        EXPECT_EQ (events.events[0].controller, 7);
        EXPECT_EQ (events.events[0].channel, 3);
        EXPECT_EQ (events.events[0].sampleOffset, 11);
    }
    EXPECT_EQ (velmor::controllerValueFromMidi (127), 1.0f);
    EXPECT_EQ (velmor::controllerValueFromMidi (0), 0.0f);
}
