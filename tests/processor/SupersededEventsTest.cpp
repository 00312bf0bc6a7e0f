// The thinning of a block's event list to the newest value of each
// controller: which events stay, in which order, and which never go.

#include "processor/SupersededEvents.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{

using velmor::EngineEvent;
using velmor::EngineEventType;

// The number lands in controller for controller changes and all-notes events, and in note for the
// other kinds. The field left out keeps the default of EngineEvent.
EngineEvent makeEvent (EngineEventType type, int channel, int number, float value, int offset)
{
    EngineEvent event;
    event.type = static_cast<int32_t> (type);
    event.channel = channel;
    event.value = value;
    event.sampleOffset = offset;
    if (type == EngineEventType::controller || type == EngineEventType::allNotes)
        event.controller = number;
    else
        event.note = number;
    return event;
}

// Short names for the table: kind, channel, number.
EngineEvent cc (int channel, int number, float value, int offset = 0)
{
    return makeEvent (EngineEventType::controller, channel, number, value, offset);
}
EngineEvent wheel (int channel, float value, int offset = 0)
{
    return makeEvent (EngineEventType::modWheel, channel, 0, value, offset);
}
EngineEvent macro (int channel, int index, float value, int offset = 0)
{
    return makeEvent (EngineEventType::macroValue, channel, index, value, offset);
}
EngineEvent of (EngineEventType type, int channel, int number, float value = 0.5f, int offset = 0)
{
    return makeEvent (type, channel, number, value, offset);
}

struct ThinningCase
{
    // Becomes part of the test's name through the lambda at the end of the table, so it must be
    // unique and hold only letters, digits and underscores.
    std::string name;
    std::vector<EngineEvent> events;
    std::vector<int> kept; ///< indices into events, in order
};

class SupersededEventsCases : public ::testing::TestWithParam<ThinningCase>
{
};

TEST_P (SupersededEventsCases, KeepsTheNewestValueOfEachStretch)
{
    const auto& c = GetParam();
    // The thinning works in place, so it runs on a copy and c.events stays whole for the indices
    // in kept to point into.
    auto events = c.events;
    // Survivors are moved to the front and their number is returned. The empty row passes a length
    // of 0, where data() may be null.
    const int count = velmor::dropSupersededEvents (events.data(), static_cast<int> (events.size()));

    // An assertion that ends the test, since the loop below uses count to index kept and a larger
    // count would run past its end.
    ASSERT_EQ (count, static_cast<int> (c.kept.size()));
    for (int i = 0; i < count; ++i)
    {
        const auto& expected = c.events[(size_t) c.kept[(size_t) i]];
        const auto& got = events[(size_t) i];
        EXPECT_EQ (got.type, expected.type) << "kept event " << i;
        EXPECT_EQ (got.channel, expected.channel) << "kept event " << i;
        EXPECT_EQ (got.note, expected.note) << "kept event " << i;
        EXPECT_EQ (got.controller, expected.controller) << "kept event " << i;
        EXPECT_EQ (got.value, expected.value) << "kept event " << i;
        EXPECT_EQ (got.sampleOffset, expected.sampleOffset) << "kept event " << i;
    }
}

// The boundaries sit at sample 100, between the wheel moves at 50 and 150 in the table. Rows that
// leave the other offsets at 0 are out of time order, so there the place in the list, not the
// sample, has to part the stretches.
const EngineEvent noteOn = of (EngineEventType::noteOn, 1, 60, 0.8f, 100);
const EngineEvent noteOff = of (EngineEventType::noteOff, 1, 60, 0.0f, 100);
const EngineEvent pedal = of (EngineEventType::sustain, 1, 0, 1.0f, 100);
const EngineEvent allOff = makeEvent (EngineEventType::allNotes, 1, 123, 0.0f, 100);

// Each row lists its events and the indices that stay. In eachStretchStartsAfresh the events at 1
// and 4 are notes: index 2 gives way to 3, since both set controller 8, and 5 gives way to 7,
// while 0 stays although 7 sets the same controller later, as two notes lie between them. The
// result keeps list order, so the survivors are 0, 1, 3, 4, 6 and 7.
INSTANTIATE_TEST_SUITE_P (
    Lists,
    SupersededEventsCases,
    ::testing::Values (
        ThinningCase{ "empty", {}, {} },
        ThinningCase{ "one", { cc (1, 7, 0.1f) }, { 0 } },
        ThinningCase{ "aControllersNewestValueStaysAtItsOwnSample",
                      { cc (1, 7, 0.1f, 10), cc (1, 7, 0.2f, 20), cc (1, 7, 0.3f, 30) },
                      { 2 } },
        ThinningCase{ "channelsAndNumbersStayApart",
                      { cc (1, 7, 0.1f), cc (2, 7, 0.2f), cc (1, 8, 0.3f), cc (1, 7, 0.4f), cc (2, 7, 0.5f) },
                      { 2, 3, 4 } },
        ThinningCase{ "channelZeroIsNotChannelOne", { cc (0, 7, 0.1f), cc (1, 7, 0.2f) }, { 0, 1 } },
        ThinningCase{ "aNoteStartKeepsTheValueBeforeIt",
                      { wheel (1, 0.1f, 10), wheel (1, 0.2f, 50), noteOn, wheel (1, 0.3f, 150), wheel (1, 0.4f, 200) },
                      { 1, 2, 4 } },
        ThinningCase{ "noteEndPedalAndAllNotesEndAStretch",
                      { cc (1, 7, 0.1f), noteOff, cc (1, 7, 0.2f), pedal, cc (1, 7, 0.3f), allOff, cc (1, 7, 0.4f) },
                      { 0, 1, 2, 3, 4, 5, 6 } },
        ThinningCase{ "eachStretchStartsAfresh",
                      { cc (1, 7, 0.1f),
                        noteOn,
                        cc (1, 8, 0.2f),
                        cc (1, 8, 0.3f),
                        noteOff,
                        cc (1, 7, 0.4f),
                        cc (1, 8, 0.5f),
                        cc (1, 7, 0.6f) },
                      { 0, 1, 3, 4, 6, 7 } },
        ThinningCase{ "pedalsAndNotesAreNeverDropped", { pedal, pedal, noteOn, noteOn }, { 0, 1, 2, 3 } },
        ThinningCase{ "macrosHoldOneValueWhateverTheChannel",
                      { macro (1, 2, 0.1f), macro (5, 2, 0.2f), macro (1, 3, 0.3f) },
                      { 1, 2 } },
        ThinningCase{ "everyChannelKindHoldsOneValuePerChannel",
                      { of (EngineEventType::channelPressure, 1, 0, 0.1f),
                        of (EngineEventType::pitchBend, 1, 0, 0.1f),
                        of (EngineEventType::timbre, 1, 0, 0.1f),
                        of (EngineEventType::memberPressure, 2, 0, 0.1f),
                        of (EngineEventType::zonePitchBend, 1, 0, 0.1f),
                        wheel (1, 0.1f),
                        of (EngineEventType::channelPressure, 1, 0, 0.2f),
                        of (EngineEventType::pitchBend, 1, 0, 0.2f),
                        of (EngineEventType::timbre, 1, 0, 0.2f),
                        of (EngineEventType::memberPressure, 2, 0, 0.2f),
                        of (EngineEventType::zonePitchBend, 1, 0, 0.2f) },
                      { 5, 6, 7, 8, 9, 10 } },
        ThinningCase{ "kindsDoNotSupersedeEachOther",
                      { wheel (1, 0.1f), cc (1, 1, 0.1f), of (EngineEventType::timbre, 1, 0, 0.1f) },
                      { 0, 1, 2 } },
        ThinningCase{ "polyPressureHoldsOneValuePerNote",
                      { of (EngineEventType::polyPressure, 1, 60, 0.1f),
                        of (EngineEventType::polyPressure, 1, 61, 0.2f),
                        of (EngineEventType::polyPressure, 1, 60, 0.3f) },
                      { 1, 2 } },
        ThinningCase{ "channelsOutsideTheRangeAreNeverDropped",
                      { cc (17, 7, 0.1f), cc (17, 7, 0.2f), cc (-1, 7, 0.3f), cc (-1, 7, 0.4f) },
                      { 0, 1, 2, 3 } },
        ThinningCase{ "unknownKindsAreNeverDropped",
                      { makeEvent (static_cast<EngineEventType> (40), 1, 0, 0.1f, 0),
                        makeEvent (static_cast<EngineEventType> (40), 1, 0, 0.2f, 0) },
                      { 0, 1 } }),
    [] (const auto& info) { return info.param.name; });

TEST (SupersededEvents, ADenseStreamThinsToOneEventPerControllerAndKeepsItsNotes)
{
    // 10,000 controller events on 16 channels around a note start: what
    // stays is the newest value of each channel's controller on either
    // side of the note, the note between them.
    std::vector<EngineEvent> events;
    for (int i = 0; i < 10000; ++i)
    {
        // Goes in ahead of controller event 5000, so 5,000 controller events lie on each side of
        // the note.
        if (i == 5000)
            events.push_back (of (EngineEventType::noteOn, 1, 60, 0.8f, i / 20));
        // Channel and number run through all 16 * 128 = 2,048 pairs before one repeats, so the
        // 5,000 events on a side meet each pair at least twice. The offset puts twenty events on a
        // sample, from sample 0 to 499.
        events.push_back (cc (1 + i % 16, (i / 16) % 128, static_cast<float> (i % 128) / 127.0f, i / 20));
    }

    const int count = velmor::dropSupersededEvents (events.data(), static_cast<int> (events.size()));
    // 2,048 survivors before the note and 2,048 after it, plus the note, make 4,097. The first
    // group fills indices 0 to 2,047, which puts the note at index 2,048.
    ASSERT_EQ (count, 2 * 16 * 128 + 1);
    EXPECT_EQ (events[16 * 128].eventType(), EngineEventType::noteOn);
    for (int i = 1; i < count; ++i)
        EXPECT_LE (events[(size_t) i - 1].sampleOffset, events[(size_t) i].sampleOffset) << "order kept at " << i;
}

TEST (SupersededEvents, LongAndShortListsKeepTheSameEvents)
{
    // A boundary parts the stretches on either side of it, so a list thinned
    // alone keeps what it keeps as the head of a longer list. Lists of up to
    // 1,024 events and longer ones are thinned by different code; seeded
    // lists of every kind, channel and number (boundaries, out-of-range
    // channels and unknown kinds included) must come out alike.
    std::mt19937 random (1151);
    std::uniform_int_distribution<int> kind (0, 13), channel (-1, 17), number (0, 9), length (2, 1024);
    const auto draw = [&]
    {
        auto event = of (static_cast<EngineEventType> (kind (random)), channel (random), number (random));
        event.controller = number (random);
        event.value = static_cast<float> (random() % 1000);
        return event;
    };

    for (int round = 0; round < 40; ++round)
    {
        SCOPED_TRACE (round);
        // Round 0 uses exactly 1,024 events, the longest list that the short-list code still
        // takes; the other rounds draw a length from 2 to 1,024.
        std::vector<EngineEvent> head ((size_t) (round == 0 ? 1024 : length (random)));
        for (auto& event : head)
            event = draw();
        // Mostly controllers in the last rounds: long stretches.
        if (round >= 30)
            for (auto& event : head)
                if (random() % 8 != 0)
                    event = cc (1 + (int) (random() % 3), (int) (random() % 5), static_cast<float> (random() % 100));

        // Resizing to the returned count cuts off what lies behind the survivors, so alone.size()
        // is the number of events to compare.
        auto alone = head;
        alone.resize ((size_t) velmor::dropSupersededEvents (alone.data(), (int) alone.size()));

        auto longer = head;
        // Without this boundary a controller value among the 1,100 events drawn after it could
        // supersede one in the head, and the two results would rightly differ. Even the shortest
        // head of 2 makes 1,103 events, past the 1,024 limit, so the long-list code runs in each
        // round.
        longer.push_back (of (EngineEventType::noteOn, 1, 60));
        for (int i = 0; i < 1100; ++i)
            longer.push_back (draw());
        const int longCount = velmor::dropSupersededEvents (longer.data(), (int) longer.size());
        // The kept boundary alone makes this list longer, and the check also keeps the index
        // alone.size() used below inside the survivors.
        ASSERT_GT (longCount, (int) alone.size());

        for (size_t i = 0; i < alone.size(); ++i)
        {
            // Compares the raw bytes of the whole struct, so a change to any field shows. The loop
            // stops at the first difference, because a missing or extra event would shift those
            // after it and repeat the same failure.
            EXPECT_EQ (std::memcmp (&alone[i], &longer[i], sizeof (EngineEvent)), 0) << "event " << i;
            if (std::memcmp (&alone[i], &longer[i], sizeof (EngineEvent)) != 0)
                break;
        }
        EXPECT_EQ (longer[alone.size()].eventType(), EngineEventType::noteOn) << "the boundary follows the head";
    }
}

} // namespace
