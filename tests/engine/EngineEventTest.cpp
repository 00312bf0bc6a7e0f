/*
 * Pins the contract of the engine's event types: the memory layout and type codes, the default
 * state, the MIDI value conversions, the bounded list and buffer, and the cursor that hands events
 * over during a block. The cursor tests walk a block sample by sample and record which note comes
 * out where. The cursor goes strictly by list order, so an event that is not yet due holds back
 * those behind it, even if their own offsets have passed.
 */
#include "engine/EngineEvent.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace
{

using velmor::EngineEvent;
using velmor::EngineEventType;

TEST (EngineEvent, IsSevenWordsInTheFixedOrder)
{
    // Seven fields of four bytes make 28 with no padding; code that reads events as raw words
    // depends on both the size and the offsets below.
    EXPECT_EQ (sizeof (EngineEvent), 28u);
    EXPECT_EQ (offsetof (EngineEvent, type), 0u);
    EXPECT_EQ (offsetof (EngineEvent, note), 4u);
    EXPECT_EQ (offsetof (EngineEvent, channel), 8u);
    EXPECT_EQ (offsetof (EngineEvent, velocity), 12u);
    EXPECT_EQ (offsetof (EngineEvent, value), 16u);
    EXPECT_EQ (offsetof (EngineEvent, sampleOffset), 20u);
    EXPECT_EQ (offsetof (EngineEvent, controller), 24u);
}

TEST (EngineEvent, TypeCodesAreFixed)
{
    // The numbers are written out rather than taken from the enum, so reordering or inserting an
    // enumerator fails here.
    const std::pair<EngineEventType, int> codes[] = {
        { EngineEventType::noteOn, 0 },          { EngineEventType::noteOff, 1 },     { EngineEventType::allNotes, 2 },
        { EngineEventType::modWheel, 3 },        { EngineEventType::channelPressure, 4 },
        { EngineEventType::polyPressure, 5 },    { EngineEventType::pitchBend, 6 },   { EngineEventType::timbre, 7 },
        { EngineEventType::sustain, 8 },         { EngineEventType::controller, 9 },  { EngineEventType::macroValue, 10 },
        { EngineEventType::memberPressure, 11 }, { EngineEventType::zonePitchBend, 12 },
    };

    for (const auto& [type, code] : codes)
        EXPECT_EQ (static_cast<int> (type), code);
}

// The default type is noteOff, code 1 and not 0, and the channel is 1, so zeroed memory is not a
// default event.
void expectDefault (const EngineEvent& event)
{
    EXPECT_EQ (event.eventType(), EngineEventType::noteOff);
    EXPECT_EQ (event.note, 0);
    EXPECT_EQ (event.channel, 1);
    EXPECT_EQ (event.velocity, 0.0f);
    EXPECT_EQ (event.value, 0.0f);
    EXPECT_EQ (event.sampleOffset, 0);
    EXPECT_EQ (event.controller, 0);
}

TEST (EngineEvent, DefaultIsNoteOffOnChannelOne)
{
    expectDefault (EngineEvent {});
}

TEST (EngineEvent, InitPutsExactlyTheGivenCountIntoTheDefaultState)
{
    EngineEvent events[4];
    // Each field gets a value that differs from its default, type 0 being noteOn, so a field that
    // initEngineEvents leaves out shows up.
    for (auto& event : events)
        event = { 0, 60, 5, 1.0f, 0.5f, 17, 64 };

    velmor::initEngineEvents (events, 3);
    for (int i = 0; i < 3; ++i)
        expectDefault (events[i]);
    EXPECT_EQ (events[3].note, 60);

    // A count of 0 must write nothing: the fourth event, also left alone by the call for three,
    // keeps note 60.
    velmor::initEngineEvents (events + 3, 0);
    EXPECT_EQ (events[3].note, 60);
}

TEST (EngineEvent, PitchBendMapsBothEndsAndTheCentreExactly)
{
    struct Case
    {
        int raw;
        float expected;
    };
    // The two halves have different scales, because 8192 steps lie below the centre and 8191 above
    // it. So 4096 gives -4096 / 8192 = -0.5, while 16383 gives 8191 / 8191 = 1. Raw values outside
    // 0 to 16383 are clamped to the ends.
    const Case cases[] = {
        { 0, -1.0f }, { 8192, 0.0f }, { 16383, 1.0f }, { 4096, -0.5f }, { 8192 + 8191, 1.0f }, { -5, -1.0f }, { 20000, 1.0f },
    };

    for (const auto& c : cases)
        EXPECT_EQ (velmor::pitchBendValueFromMidi (c.raw), c.expected) << "raw " << c.raw;

    EXPECT_NEAR (velmor::pitchBendValueFromMidi (8193), 1.0f / 8191.0f, 1e-9f);
    EXPECT_NEAR (velmor::pitchBendValueFromMidi (8191), -1.0f / 8192.0f, 1e-9f);
}

TEST (EngineEvent, ControllerValuesAreSevenBitOver127)
{
    EXPECT_EQ (velmor::controllerValueFromMidi (0), 0.0f);
    EXPECT_EQ (velmor::controllerValueFromMidi (127), 1.0f);
    EXPECT_FLOAT_EQ (velmor::controllerValueFromMidi (64), 64.0f / 127.0f);
    // Values above 127 are clamped: 200 gives 1, not 200 / 127.
    EXPECT_EQ (velmor::controllerValueFromMidi (200), 1.0f);
}

TEST (EngineEventList, KeepsTheFirst1024AndDropsTheRest)
{
    auto list = std::make_unique<velmor::EngineEventList>();
    ASSERT_EQ (velmor::EngineEventList::capacity, 1024);

    for (int i = 0; i < 1025; ++i)
    {
        EngineEvent event;
        event.note = i % 128;
        event.sampleOffset = i;
        // Append reports whether the event was stored. The calls for i = 0 to 1023 return true,
        // and the one for i = 1024 finds the list full and returns false.
        EXPECT_EQ (list->append (event), i < 1024) << "append " << i;
    }

    EXPECT_EQ (list->count, 1024);
    // The offset equals the append index, so this shows that the last slot holds event 1023 and
    // was not overwritten by the rejected one.
    EXPECT_EQ (list->events[1023].sampleOffset, 1023);

    list->clear();
    EXPECT_EQ (list->count, 0);
    EXPECT_TRUE (list->append (EngineEvent {}));
}

TEST (EngineEventBuffer, StartsEmptyWith128DefaultEvents)
{
    velmor::EngineEventBuffer buffer;
    EXPECT_EQ (buffer.count, 0);
    EXPECT_EQ (buffer.events.size(), 128u);
    for (const auto& event : buffer.events)
        expectDefault (event);
}

//==============================================================================
EngineEvent at (int offset, int note)
{
    EngineEvent event;
    event.type = static_cast<int> (EngineEventType::noteOn);
    event.note = note;
    event.sampleOffset = offset;
    return event;
}

/** Which event (by note) the cursor hands over at which sample of a block. */
std::vector<std::pair<int, int>> deliveries (const std::vector<EngineEvent>& list, int blockLength)
{
    std::vector<std::pair<int, int>> delivered;
    // The cursor is given a pointer and a count, so the list has to outlive it.
    velmor::EngineEventCursor cursor (list.data(), static_cast<int> (list.size()));

    // Asks once per sample in rising order, as a render loop would. Events whose turn has not come
    // by the last sample are missing from the result.
    for (int s = 0; s < blockLength; ++s)
        cursor.consumeDue (s, [&] (const EngineEvent& event) { delivered.emplace_back (s, event.note); });

    return delivered;
}

struct CursorCase
{
    std::string label;
    std::vector<EngineEvent> list;
    int blockLength;
    std::vector<std::pair<int, int>> expected; // (sample, note)
};

class EngineEventCursorTable : public testing::TestWithParam<CursorCase>
{
};

// For offsets 5, 2, 6 nothing comes out at sample 2, because the event for 5 is first in the list.
// At sample 5 it is delivered together with the one behind it, and the third follows at 6.
TEST_P (EngineEventCursorTable, DeliversInListOrderAtTheDueSample)
{
    const auto& c = GetParam();
    EXPECT_EQ (deliveries (c.list, c.blockLength), c.expected);
}

// The label becomes part of the test name, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P (
    Cases, EngineEventCursorTable,
    testing::Values (
        CursorCase { "empty", {}, 8, {} },
        CursorCase { "inOrder", { at (0, 1), at (3, 2), at (7, 3) }, 8, { { 0, 1 }, { 3, 2 }, { 7, 3 } } },
        CursorCase { "sameOffsetKeepsListOrder", { at (2, 10), at (2, 11), at (2, 12) }, 4, { { 2, 10 }, { 2, 11 }, { 2, 12 } } },
        CursorCase { "outOfOrderWaitsForTheEarlierEvent", { at (5, 1), at (2, 2), at (6, 3) }, 8, { { 5, 1 }, { 5, 2 }, { 6, 3 } } },
        CursorCase { "pastTheBlockIsNeverDelivered", { at (1, 1), at (8, 2), at (20, 3) }, 8, { { 1, 1 } } },
        CursorCase { "anEventPastTheBlockHoldsBackLaterOnes", { at (9, 1), at (2, 2) }, 8, {} },
        CursorCase { "negativeOffsetIsDueAtOnce", { at (-3, 1) }, 2, { { 0, 1 } } },
        CursorCase { "oneSampleBlock", { at (0, 1), at (0, 2), at (1, 3) }, 1, { { 0, 1 }, { 0, 2 } } }),
    [] (const testing::TestParamInfo<CursorCase>& info) { return info.param.label; });

TEST (EngineEventCursor, NullListOrNegativeCountDeliversNothing)
{
    // This event is due from sample 0 on, so the negative count alone must keep it from being
    // delivered.
    const EngineEvent one = at (0, 1);
    int delivered = 0;

    // The count claims five events behind a null pointer; the cursor has to treat the list as
    // empty instead of reading it.
    velmor::EngineEventCursor nullList (nullptr, 5);
    nullList.consumeDue (100, [&] (const EngineEvent&) { ++delivered; });

    velmor::EngineEventCursor negative (&one, -1);
    negative.consumeDue (100, [&] (const EngineEvent&) { ++delivered; });

    EXPECT_EQ (delivered, 0);
}

} // namespace
