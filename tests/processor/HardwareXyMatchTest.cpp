/*
 * Feeds controller, pitch bend and pressure messages to the hardware XY matcher and checks which
 * axis moves, what a learn assigns and what calibration records. Settings and switches live in a
 * HardwareXyState of atomic values, and the memory of earlier messages in separate learn tables,
 * so the order of messages matters. An armed learn waits until one control has travelled far
 * enough, writes that control into its axis and clears the request. The last test runs the same
 * stream through the matcher alone and through a filter in front of it, and demands identical
 * results and memory.
 */
#include "processor/HardwareXyMatch.h"

#include "processor/HardwareXyControllerFilter.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace
{

using velmor::HardwareXyAxis;
using velmor::hardwarexy::kMessageController;
using velmor::hardwarexy::kMessagePitchBend;
using velmor::hardwarexy::kMessagePressure;

/** One message as the matcher takes it. */
struct Message
{
    int kind, channel, controller, value;
};

Message cc (int channel, int controller, int value)
{
    return { kMessageController, channel, controller, value };
}

/** A hardware XY state with its own tables, as the processor holds them. */
struct Matcher
{
    velmor::HardwareXyState state;
    std::unique_ptr<velmor::HardwareXyLearnTables> tables = std::make_unique<velmor::HardwareXyLearnTables>();

    void setAxis (int axis, HardwareXyAxis settings)
    {
        state.axisWords[axis].store (velmor::hardwarexy::sanitiseAndPack (settings));
    }

    HardwareXyAxis axis (int index) const { return velmor::hardwarexy::unpack (state.axisWords[index].load()); }

    velmor::hardwarexy::MatchResult feed (const Message& m)
    {
        return velmor::hardwarexy::match (state, *tables, m.kind, m.channel, m.controller, m.value);
    }

    /** Feeds every message; the result of the last. */
    velmor::hardwarexy::MatchResult feed (const std::vector<Message>& messages)
    {
        velmor::hardwarexy::MatchResult last;
        for (const auto& m : messages)
            last = feed (m);
        return last;
    }

    void armLearn (int axis, uint64_t generation)
    {
        // The low two bits hold the axis plus one and the generation sits above, so an armed
        // request is never 0, the value for no learn. Axis 0 in generation 1 gives 5, axis 1 gives
        // 6.
        state.learnRequest.store ((generation << 2) | (uint64_t) (axis + 1));
    }
};

//==============================================================================
struct MoveCase
{
    const char* label;
    HardwareXyAxis x;
    std::vector<Message> messages;
    bool moves;
    float expected;
};

class HardwareXyMoves : public testing::TestWithParam<MoveCase>
{
};

TEST_P (HardwareXyMoves, MapTheValueOfTheMatchingControl)
{
    const auto& c = GetParam();
    Matcher m;
    m.setAxis (0, c.x);
    m.state.enabled.store (true);

    const auto result = m.feed (c.messages);

    // Bit 0 of the mask stands for X and bit 1 for Y; only X has a source here.
    EXPECT_EQ (result.axisMask, c.moves ? 1u : 0u);
    if (c.moves)
    {
        EXPECT_NEAR (result.x, c.expected, 1.0e-5f);
    }
    EXPECT_FALSE (result.learned);
}

constexpr int controllerSource = HardwareXyAxis::sourceController;
constexpr int pairSource = HardwareXyAxis::sourceControllerPair;

// Values are scaled to 0 to 1, over 127 for one controller or pressure and over 16383 for a pair
// or pitch bend. Pair 7 with 100 and 50 on controllers 7 and 39 gives 12850 / 16383, about 0.784,
// in either order. A value outside the axis range is held at its end and still moves the axis, as
// 10 does below a range starting at 0.5. An axis on channel 0 accepts channels 1 to 16, but a
// message on channel 0 or 17 is dropped.
INSTANTIATE_TEST_SUITE_P (
    Candidates,
    HardwareXyMoves,
    testing::Values (
        MoveCase{ "seven-bit", { controllerSource, 16, 0 }, { cc (1, 16, 64) }, true, 64.0f / 127.0f },
        MoveCase{ "seven-bit at its top", { controllerSource, 16, 0 }, { cc (3, 16, 127) }, true, 1.0f },
        MoveCase{ "another controller", { controllerSource, 16, 0 }, { cc (1, 17, 64) }, false, 0.0f },
        MoveCase{ "fixed channel takes its own", { controllerSource, 16, 2 }, { cc (2, 16, 127) }, true, 1.0f },
        MoveCase{ "fixed channel ignores others", { controllerSource, 16, 2 }, { cc (3, 16, 127) }, false, 0.0f },
        MoveCase{ "channel 0", { controllerSource, 16, 0 }, { cc (0, 16, 127) }, false, 0.0f },
        MoveCase{ "channel 17", { controllerSource, 16, 0 }, { cc (17, 16, 127) }, false, 0.0f },
        MoveCase{ "controller above 127", { controllerSource, 127, 0 }, { cc (1, 128, 127) }, false, 0.0f },
        MoveCase{ "pair, most then least significant",
                  { pairSource, 7, 0 },
                  { cc (1, 7, 100), cc (1, 39, 50) },
                  true,
                  (100.0f * 128.0f + 50.0f) / 16383.0f },
        MoveCase{ "pair, least then most significant",
                  { pairSource, 7, 0 },
                  { cc (1, 39, 50), cc (1, 7, 100) },
                  true,
                  (100.0f * 128.0f + 50.0f) / 16383.0f },
        MoveCase{ "pair needs both halves", { pairSource, 7, 0 }, { cc (1, 7, 100) }, false, 0.0f },
        MoveCase{ "pair halves on different channels",
                  { pairSource, 7, 0 },
                  { cc (1, 39, 50), cc (2, 7, 100) },
                  false,
                  0.0f },
        MoveCase{ "pitch bend",
                  { HardwareXyAxis::sourcePitchBend, 0, 0 },
                  { { kMessagePitchBend, 5, 0, 12000 } },
                  true,
                  12000.0f / 16383.0f },
        MoveCase{ "channel pressure",
                  { HardwareXyAxis::sourceChannelPressure, 0, 0 },
                  { { kMessagePressure, 5, 0, 100 } },
                  true,
                  100.0f / 127.0f },
        MoveCase{ "pressure is not pitch bend",
                  { HardwareXyAxis::sourcePitchBend, 0, 0 },
                  { { kMessagePressure, 5, 0, 100 } },
                  false,
                  0.0f },
        MoveCase{ "range stretches",
                  { controllerSource, 16, 0, 0.2f, 0.8f },
                  { cc (1, 16, 64) },
                  true,
                  (64.0f / 127.0f - 0.2f) / 0.6f },
        MoveCase{ "below the range", { controllerSource, 16, 0, 0.5f, 1.0f }, { cc (1, 16, 10) }, true, 0.0f },
        MoveCase{ "inverted", { controllerSource, 16, 0, 0.0f, 1.0f, true }, { cc (1, 16, 127) }, true, 0.0f }),
    [] (const testing::TestParamInfo<MoveCase>& info)
    {
        // Test names may hold only letters, digits and underscores, so other characters are
        // dropped and spaces replaced: "seven-bit at its top" becomes sevenbit_at_its_top.
        // Capitals are dropped as well, and two labels must not end up alike.
        auto name = juce::String (info.param.label).retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789 ");
        return name.replaceCharacter (' ', '_').toStdString();
    });

TEST (HardwareXyMatch, RangeAndInversionMapAsTheAxisSays)
{
    Matcher m;
    m.setAxis (0, { controllerSource, 16, 0, 0.2f, 0.8f, true });
    m.state.enabled.store (true);

    // The limits are read back from the word because the matcher works with the rounded ones. With
    // 100 of 127 the value is 0.7874, its place in 0.2 to 0.8 is 0.979, and inverted it gives
    // about 0.021.
    const auto word = velmor::hardwarexy::unpack (m.state.axisWords[0].load());
    const float v = 100.0f / 127.0f;
    const float expected = 1.0f - (v - word.minimum) / (word.maximum - word.minimum);
    EXPECT_NEAR (m.feed (cc (1, 16, 100)).x, expected, 1.0e-6f);
}

TEST (HardwareXyMatch, PairHalvesArriveWhileNothingListensAndCountLater)
{
    // A half that comes while no axis hears it and no learn waits is still
    // remembered: the axis set afterwards, or the learn armed afterwards,
    // finds the pair whole.
    Matcher m;
    m.state.enabled.store (true);
    // Controller 39 is the second half of pair 7 (7 + 32). It moves nothing yet, but its 50 has to
    // be in the tables when 100 arrives.
    EXPECT_EQ (m.feed (cc (1, 39, 50)).axisMask, 0u);
    m.setAxis (0, { pairSource, 7, 0 });
    const auto moved = m.feed (cc (1, 7, 100));
    EXPECT_EQ (moved.axisMask, 1u);
    EXPECT_NEAR (moved.x, (100.0f * 128.0f + 50.0f) / 16383.0f, 1.0e-6f);

    Matcher learning;
    learning.feed (cc (2, 39, 0));
    learning.armLearn (1, 1);
    ASSERT_TRUE (learning.feed ({ cc (2, 7, 0), cc (2, 7, 10) }).learned);
    EXPECT_EQ (learning.axis (1).source, pairSource) << "the half seen before the learn makes it a pair";
    EXPECT_EQ (learning.axis (1).controller, 7);
}

TEST (HardwareXyMatch, BothAxesMoveFromOneControl)
{
    Matcher m;
    m.setAxis (0, { controllerSource, 16, 0 });
    m.setAxis (1, { controllerSource, 16, 0, 0.0f, 1.0f, true });
    m.state.enabled.store (true);

    const auto r = m.feed (cc (1, 16, 127));
    EXPECT_EQ (r.axisMask, 3u);
    EXPECT_FLOAT_EQ (r.x, 1.0f);
    EXPECT_FLOAT_EQ (r.y, 0.0f);
}

// `enabled` starts off here. The value is still recorded, so a reader of lastValue sees the
// control move before the axes are switched on.
TEST (HardwareXyMatch, DisabledAxesKeepTheLastValueButMoveNothing)
{
    Matcher m;
    m.setAxis (0, { controllerSource, 16, 0 });

    const auto r = m.feed (cc (1, 16, 127));
    EXPECT_EQ (r.axisMask, 0u);
    EXPECT_FLOAT_EQ (m.state.lastValue[0].load(), 1.0f);
}

TEST (HardwareXyMatch, CalibrationWidensTheObservedRangeAndMovesNothing)
{
    Matcher m;
    m.setAxis (0, { controllerSource, 16, 0 });
    m.state.enabled.store (true);
    // The extremes start crossed, minimum at 1 and maximum at 0, so that the first value replaces
    // both. The four messages then leave 20 and 90 of 127.
    m.state.observedMinimum[0].store (1.0f);
    m.state.observedMaximum[0].store (0.0f);
    m.state.calibrating.store (true);

    for (const int value : { 40, 90, 20, 60 })
        EXPECT_EQ (m.feed (cc (1, 16, value)).axisMask, 0u);

    EXPECT_FLOAT_EQ (m.state.observedMinimum[0].load(), 20.0f / 127.0f);
    EXPECT_FLOAT_EQ (m.state.observedMaximum[0].load(), 90.0f / 127.0f);
    EXPECT_FLOAT_EQ (m.state.observedMinimum[1].load(), 0.0f) << "the Y axis has no source";
}

//==============================================================================
TEST (HardwareXyLearn, TakesAControlOnceItTravelled004)
{
    Matcher m;
    m.armLearn (0, 1);

    // 5 steps of 127 are just below 0.04 of travel, 6 steps beyond it.
    EXPECT_FALSE (m.feed ({ cc (3, 1, 60), cc (3, 1, 65) }).learned);
    EXPECT_NE (m.state.learnRequest.load(), 0u);

    // With 66 the distance from 60 is 6 / 127, about 0.047. The learn then clears its request,
    // switches the axes on and takes the full range and the channel of the message, not channel 0
    // for all.
    const auto r = m.feed (cc (3, 1, 66));
    EXPECT_TRUE (r.learned);
    EXPECT_EQ (m.state.learnRequest.load(), 0u);
    EXPECT_TRUE (m.state.enabled.load());

    const auto x = m.axis (0);
    EXPECT_EQ (x.source, controllerSource);
    EXPECT_EQ (x.controller, 1);
    EXPECT_EQ (x.channel, 3);
    EXPECT_FLOAT_EQ (x.minimum, 0.0f);
    EXPECT_FLOAT_EQ (x.maximum, 1.0f);
    EXPECT_FALSE (x.inverted);
    EXPECT_EQ (m.axis (1).source, HardwareXyAxis::sourceNone) << "only the armed axis is learned";
}

TEST (HardwareXyLearn, NeverTakesReservedControllers)
{
    // In MIDI, 0 and 32 select banks, 64 is the sustain pedal, 98 to 101 choose parameter numbers
    // and 120 to 127 are channel mode messages. Even a full swing on them must not be taken as a
    // knob.
    for (const int controller : { 0, 32, 64, 98, 99, 100, 101, 120, 123, 127 })
    {
        SCOPED_TRACE (controller);
        Matcher m;
        m.armLearn (1, 1);
        EXPECT_FALSE (m.feed ({ cc (1, controller, 0), cc (1, controller, 127) }).learned);
        EXPECT_EQ (m.axis (1).source, HardwareXyAxis::sourceNone);
    }

    for (const int controller : { 1, 31, 63, 97, 102, 119 })
    {
        SCOPED_TRACE (controller);
        Matcher m;
        m.armLearn (1, 1);
        EXPECT_TRUE (m.feed ({ cc (1, controller, 0), cc (1, controller, 127) }).learned);
        EXPECT_EQ (m.axis (1).controller, controller);
    }
}

TEST (HardwareXyLearn, NeverTakesTheOtherAxissControl)
{
    struct Case
    {
        const char* label;
        HardwareXyAxis x;
        std::vector<Message> moves;
        bool learned;
    };

    // An overlap is enough to refuse, not just equality. X on channel 0 covers channel 5 as well,
    // controller 39 belongs to X's pair 7, and learning pair 7 would include the controller X
    // already uses. With X on channel 2, the same controller on channel 1 is free.
    const Case cases[] = {
        { "same controller and channel", { controllerSource, 1, 1 }, { cc (1, 1, 0), cc (1, 1, 127) }, false },
        { "X on every channel", { controllerSource, 1, 0 }, { cc (5, 1, 0), cc (5, 1, 127) }, false },
        { "X on another channel", { controllerSource, 1, 2 }, { cc (1, 1, 0), cc (1, 1, 127) }, true },
        { "a half of X's pair", { pairSource, 7, 1 }, { cc (1, 39, 0), cc (1, 39, 127) }, false },
        { "the pair of X's controller",
          { controllerSource, 7, 1 },
          { cc (1, 39, 0), cc (1, 7, 0), cc (1, 7, 127) },
          false },
        { "pitch bend of X",
          { HardwareXyAxis::sourcePitchBend, 16, 0 },
          { { kMessagePitchBend, 4, 0, 0 }, { kMessagePitchBend, 4, 0, 16383 } },
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        Matcher m;
        m.setAxis (0, c.x);
        const auto xWord = m.state.axisWords[0].load();
        m.armLearn (1, 1);
        EXPECT_EQ (m.feed (c.moves).learned, c.learned);
        EXPECT_EQ (m.axis (1).source != HardwareXyAxis::sourceNone, c.learned);
        EXPECT_EQ (m.state.axisWords[0].load(), xWord) << "the X axis stays as it was";
    }
}

// Only one half has to travel; for the other it is enough to have been seen. The axis then stores
// the lower number, 7, and not 39.
TEST (HardwareXyLearn, APairWithBothHalvesIsLearnedWhole)
{
    Matcher m;
    m.armLearn (0, 1);

    // The least significant half sits still; the most significant one travels.
    const auto r = m.feed ({ cc (2, 39, 0), cc (2, 7, 0), cc (2, 7, 10) });
    ASSERT_TRUE (r.learned);
    EXPECT_EQ (m.axis (0).source, pairSource);
    EXPECT_EQ (m.axis (0).controller, 7);
    EXPECT_EQ (m.axis (0).channel, 2);
}

TEST (HardwareXyLearn, ANewGenerationStartsTheTravelAgain)
{
    Matcher m;
    m.armLearn (0, 1);
    EXPECT_FALSE (m.feed ({ cc (1, 1, 60), cc (1, 1, 63) }).learned);

    // Re-armed: the three steps seen before no longer count.
    m.armLearn (0, 2);
    // Counted from the old start 60, the value 66 would be 6 steps and would be learned. The new
    // generation starts at 63, so 66 is 3 steps and 69 is the first to reach 6.
    EXPECT_FALSE (m.feed ({ cc (1, 1, 63), cc (1, 1, 66) }).learned);
    EXPECT_TRUE (m.feed (cc (1, 1, 69)).learned);
}

TEST (HardwareXyLearn, ACancelledLearnAssignsNothing)
{
    Matcher m;
    m.armLearn (0, 1);
    m.feed (cc (1, 1, 0));
    // Storing 0 is the whole cancellation. The next message would have completed a full travel
    // from 0 to 127, so the start seen before must no longer count.
    m.state.learnRequest.store (0);

    EXPECT_FALSE (m.feed (cc (1, 1, 127)).learned);
    EXPECT_EQ (m.axis (0).source, HardwareXyAxis::sourceNone);
    EXPECT_FALSE (m.state.enabled.load());
}

TEST (HardwareXyLearn, TravelIsKeptPerChannel)
{
    Matcher m;
    m.armLearn (0, 1);

    // The same controller on two channels never adds up to one journey.
    EXPECT_FALSE (m.feed ({ cc (1, 1, 0), cc (2, 1, 127) }).learned);
    EXPECT_TRUE (m.feed (cc (1, 1, 127)).learned);
    EXPECT_EQ (m.axis (0).channel, 1);
}

//==============================================================================
struct FilterCase
{
    const char* label;
    HardwareXyAxis x, y;
    bool enabled, calibrating;
    int learnAxis; ///< -1: no learn armed; a learn is armed again every 500 messages

    // googletest prints a parameter through this operator, so a failing case shows its label and
    // not raw bytes.
    friend std::ostream& operator<< (std::ostream& out, const FilterCase& c) { return out << c.label; }
};

class HardwareXyControllerFilterCases : public testing::TestWithParam<FilterCase>
{
};

/** A seeded controller stream (every channel, controller bytes up to 255)
    through `match` alone and through the filter's short way in front of it:
    every result, the axis words, the learn word and the tables must come out
    the same, while the short way takes most messages. */
TEST_P (HardwareXyControllerFilterCases, LeavesWhatMatchAloneLeaves)
{
    const auto& c = GetParam();
    Matcher alone, filtered;
    for (auto* m : { &alone, &filtered })
    {
        m->setAxis (0, c.x);
        m->setAxis (1, c.y);
        m->state.enabled.store (c.enabled);
        m->state.calibrating.store (c.calibrating);
    }
    velmor::hardwarexy::ControllerFilter filter (filtered.state);

    std::mt19937 random (51);
    // Controllers can go beyond 127 and values reach 140, more than MIDI allows, so the handling
    // of excess numbers is compared too.
    std::uniform_int_distribution<int> channel (1, 16), controller (0, 130), value (0, 140), wide (131, 255);
    int quiet = 0, moves = 0, learns = 0;
    constexpr int messages = 6000;
    for (int i = 0; i < messages; ++i)
    {
        // The division gives generations 1 to 12 over the 6000 messages. A new number makes each
        // arming a fresh learn, and both sides are armed before the same message.
        if (c.learnAxis >= 0 && i % 500 == 0)
            for (auto* m : { &alone, &filtered })
                m->armLearn (c.learnAxis, (uint64_t) i / 500 + 1);

        int number = controller (random);
        if (number > 127)
            number = wide (random);
        const auto m = cc (channel (random), number, value (random));
        SCOPED_TRACE (testing::Message() << "message " << i << ": channel " << m.channel << ", controller "
                                         << m.controller << ", value " << m.value);

        const auto expected = alone.feed (m);
        velmor::hardwarexy::MatchResult got;
        // When the filter takes a message, `got` keeps its default. That equals the expected
        // result only if match, too, moved no axis and learned nothing, so a message taken wrongly
        // fails at once.
        if (filter.tookQuietly (filtered.state, *filtered.tables, m.channel, m.controller, m.value))
            ++quiet;
        else
            got = filtered.feed (m);

        ASSERT_EQ (got.axisMask, expected.axisMask);
        ASSERT_EQ (got.learned, expected.learned);
        ASSERT_EQ (got.x, expected.x);
        ASSERT_EQ (got.y, expected.y);
        ASSERT_EQ (filtered.state.axisWords[0].load(), alone.state.axisWords[0].load());
        ASSERT_EQ (filtered.state.axisWords[1].load(), alone.state.axisWords[1].load());
        ASSERT_EQ (filtered.state.learnRequest.load(), alone.state.learnRequest.load());
        moves += expected.axisMask != 0 ? 1 : 0;
        learns += expected.learned ? 1 : 0;
    }

    // The tables are compared byte for byte: a message on the short way must still leave its
    // trace, or a later pair or learn would miss a half or a starting point.
    EXPECT_EQ (std::memcmp (filtered.tables.get(), alone.tables.get(), sizeof (velmor::HardwareXyLearnTables)), 0);
    for (int axis = 0; axis < 2; ++axis)
    {
        EXPECT_EQ (filtered.state.lastValue[axis].load(), alone.state.lastValue[axis].load());
        EXPECT_EQ (filtered.state.observedMinimum[axis].load(), alone.state.observedMinimum[axis].load());
        EXPECT_EQ (filtered.state.observedMaximum[axis].load(), alone.state.observedMaximum[axis].load());
    }
    // A filter that always declined would pass every comparison, so more than 3000 messages have
    // to take the short way.
    EXPECT_GT (quiet, messages / 2);
    if (c.learnAxis >= 0)
    {
        EXPECT_GT (learns, 0);
    }
    // Movement can be expected only when the axes are enabled, no calibration holds them back and
    // X has a source or a learn may supply one. Without this check, a stream that never moves
    // anything would pass.
    if (c.enabled && !c.calibrating && (c.learnAxis >= 0 || c.x.source != HardwareXyAxis::sourceNone))
    {
        EXPECT_GT (moves, 0);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Axes,
    HardwareXyControllerFilterCases,
    testing::Values (
        FilterCase{ "no axis", {}, {}, true, false, -1 },
        FilterCase{ "controller 16 everywhere and controller 17 on channel 3",
                    { controllerSource, 16, 0 },
                    { controllerSource, 17, 3 },
                    true,
                    false,
                    -1 },
        FilterCase{ "pair 7 and pair 20 on channel 2", { pairSource, 7, 0 }, { pairSource, 20, 2 }, true, false, -1 },
        FilterCase{ "pitch bend and controller 1, switched off",
                    { HardwareXyAxis::sourcePitchBend, 16, 0 },
                    { controllerSource, 1, 0 },
                    false,
                    false,
                    -1 },
        FilterCase{ "calibrating pair 2 and controller 127",
                    { pairSource, 2, 0 },
                    { controllerSource, 127, 0 },
                    true,
                    true,
                    -1 },
        // The learns take new controls now and then: the filter must hear them at once.
        FilterCase{ "learning Y beside controller 16", { controllerSource, 16, 0 }, {}, true, false, 1 },
        FilterCase{ "learning X from nothing", {}, {}, true, false, 0 }),
    [] (const testing::TestParamInfo<FilterCase>& info)
    {
        std::string name;
        // Each character that is not a letter or digit becomes an underscore, as test names
        // require. The cast matters because isalnum is undefined for negative char values.
        for (const char* p = info.param.label; *p != 0; ++p)
            name += std::isalnum ((unsigned char) *p) ? *p : '_';
        return name;
    });

} // namespace
