/*
 * Plays one passage through pairs of SynthEngines and compares their samples, to show that
 * rendering voices in long runs between events gives what rendering sample by sample gives. A
 * table of controller cases feeds the parameterised test: a row decides the sound, the event list
 * of each block and a hand-made VoiceEventReach. Both engines of a pair must get their blocks in
 * the same order, since each block carries on from the state the last one left. The later tests
 * need no engine: they ask eventReachesVoices and nextVoiceEventSample directly which events end a
 * run and at which sample.
 */
#include "engine/EngineEvent.h"
#include "engine/SynthEngine.h"
#include "engine/VoiceEventReach.h"
#include "engine/modulation/ModSources.h"

#include "voice/DefaultSoundSnapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{

/** Controllers in the middle of voice runs: a run goes on past an event that
    reaches no sounding voice and ends at one that does. Two engines play the
    same passage: the reference renders blocks with events sample by sample,
    the other in runs. Every output sample must be bit for bit the same; the
    table's last column says whether the runs end at the controllers, which
    the reach table below checks directly. */
using Snapshot = velmor::EngineParameterSnapshot;
using Type = velmor::EngineEventType;
using Event = velmor::EngineEvent;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
// 24 blocks of 256 samples are 6144 samples, or 128 ms at 48 kHz. Block 0 carries the chord and
// the other 23 carry the controllers.
constexpr int passageBlocks = 24;
// With the spacing in blockEvents the sixth event lands on 17 + 5 * 39 = 212, inside a block of
// 256. An eighth would land on 290, past the end.
constexpr int controllersPerBlock = 6;
constexpr int bothCutoffs = 36;
constexpr int modulationController = 2; ///< the snapshot's CC source number

// For Type::macroValue the note field holds the macro's index counted from 0, not a key.
Event controllerEvent (Type type, int offset, float value, int channel, int controller = 0, int note = 0)
{
    Event e;
    e.type = static_cast<int32_t> (type);
    e.sampleOffset = offset;
    e.value = value;
    e.channel = channel;
    e.controller = controller;
    e.note = note;
    return e;
}

// The channel is not set and stays at Event's own default; reachOfCase and the case table take the
// chord to be on channel 1.
Event noteOn (int note, int offset)
{
    Event e;
    e.type = static_cast<int32_t> (Type::noteOn);
    e.note = note;
    e.velocity = 0.8f;
    e.sampleOffset = offset;
    return e;
}

/** A route from source to both filters' cutoffs. */
void routeToCutoff (Snapshot& snapshot, int source)
{
    // Route slot 0 is the one written, so a second call on the same snapshot replaces the first
    // route instead of adding to it.
    auto& route = snapshot.synth.routes[0];
    route.enabled = true;
    route.source = source;
    route.destination = bothCutoffs;
    route.amount = -0.6f;
}

// One row drives both checks: routeSource shapes the sound; type, controller and channel shape the
// events; endsRuns is the answer expected from eventReachesVoices. The audio has to match
// whichever way endsRuns goes.
struct ControllerCase
{
    const char* label;
    int routeSource;      ///< 0: the sound has no route
    Type type;
    int controller;       ///< for controller events
    int channel;
    bool endsRuns;        ///< whether the runs must end at these events
};

const std::vector<ControllerCase>& controllerCases()
{
    // Neighbouring rows differ in one condition. The modulation controller ends runs with a CC
    // route on channel 1, but not without that route, nor on channel 5 where no note sounds. Pitch
    // bend needs no route: it reaches on channel 1 and passes on channel 3. The local static is
    // built on the first call, so the rows are ready whenever googletest asks for their number or
    // names.
    static const std::vector<ControllerCase> cases{
        { "unbound controller", 0, Type::controller, 20, 1, false },
        { "unbound controller under a wheel route", velmor::modSourceModWheel, Type::controller, 20, 1, false },
        { "learned controller (a parameter write later, no voice input)", 0, Type::controller, 74, 1, false },
        { "modulation controller read by a route", velmor::modSourceMidiCc, Type::controller, modulationController, 1,
          true },
        { "modulation controller without a route", 0, Type::controller, modulationController, 1, false },
        { "modulation controller on a channel without notes", velmor::modSourceMidiCc, Type::controller,
          modulationController, 5, false },
        { "mod wheel read by a route", velmor::modSourceModWheel, Type::modWheel, 0, 1, true },
        { "mod wheel without a route", 0, Type::modWheel, 0, 1, false },
        { "macro read by a route", velmor::modSourceMacro1, Type::macroValue, 0, 1, true },
        { "macro without a route", 0, Type::macroValue, 0, 1, false },
        { "pitch bend on the notes' channel", 0, Type::pitchBend, 0, 1, true },
        { "pitch bend on another channel", 0, Type::pitchBend, 0, 3, false },
        { "channel pressure read by a route", velmor::modSourceChannelPressure, Type::channelPressure, 0, 1, true },
    };
    return cases;
}

// Both engines of a pair are set up here, so in the lockstep test they differ in nothing but the
// runs flag.
std::unique_ptr<velmor::SynthEngine> makeEngine (const Snapshot& snapshot, bool runs)
{
    auto engine = std::make_unique<velmor::SynthEngine>();
    engine->prepare (sampleRate, blockSize);
    engine->applyParameterSnapshot (snapshot);
    engine->setOutputGain (1.0f);
    engine->setVoiceRunsBetweenEvents (runs);
    return engine;
}

/** Each block after the chord carries controllers at spread offsets with values that move. */
std::vector<Event> blockEvents (const ControllerCase& c, int block)
{
    std::vector<Event> events;
    // The chord has block 0 to itself, so the controllers from block 1 on meet voices that have
    // already started.
    if (block == 0)
    {
        for (int note : { 45, 52, 57, 64 })
            events.push_back (noteOn (note, 0));
        return events;
    }
    for (int k = 0; k < controllersPerBlock; ++k)
    {
        const int offset = 17 + k * 39;
        // The running index goes up by one per event, across block borders too, so neighbouring
        // values always differ. Block 1 gives 0.6, 0.7, 0.8, 0.9, 1.0 and then 0.0.
        const float step = static_cast<float> ((block * controllersPerBlock + k) % 11) / 10.0f;
        // A bend runs from -1 to 1 where the other types run from 0 to 1: a step of 0.6 becomes a
        // bend of 0.2.
        const float value = c.type == Type::pitchBend ? 2.0f * step - 1.0f : step;
        // The note of 0 makes a macro event address the first macro, the one the table's macro
        // route reads.
        events.push_back (controllerEvent (c.type, offset, value, c.channel, c.controller, 0));
    }
    return events;
}

/** The reach the engine takes for the case's sound: four notes on channel 1,
    read by their routes when the sound has one. */
velmor::VoiceEventReach reachOfCase (const ControllerCase& c)
{
    // Channel n is bit n of a mask. The chord sounds with or without a route, so the sounding bit
    // is set in every case, while the reading bit and anyReading follow the route.
    velmor::VoiceEventReach reach;
    reach.soundingChannels = 1u << 1;
    reach.readingChannels = c.routeSource != 0 ? 1u << 1 : 0u;
    reach.anyReading = c.routeSource != 0;
    reach.modulationController = modulationController;
    return reach;
}

// Stricter than ==, which would accept 0.0 against -0.0, and it also lets two NaNs with the same
// bits count as equal.
bool sameBits (float a, float b)
{
    return std::bit_cast<uint32_t> (a) == std::bit_cast<uint32_t> (b);
}

class ControllerRunLockstepTest : public ::testing::TestWithParam<size_t>
{
};

TEST_P (ControllerRunLockstepTest, RunsEndOnlyWhereAControllerReachesAVoice)
{
    const auto& c = controllerCases()[GetParam()];
    SCOPED_TRACE (c.label);

    auto snapshot = std::make_unique<Snapshot> (voicetest::defaultSoundSnapshot());
    if (c.routeSource != 0)
        routeToCutoff (*snapshot, c.routeSource);

    // Block 0 would give a note-on here, so the controller comes from block 1. One event stands
    // for all, since a case's controllers share type, channel and number and differ in value and
    // offset.
    EXPECT_EQ (velmor::eventReachesVoices (blockEvents (c, 1).front(), reachOfCase (c)), c.endsRuns);

    auto reference = makeEngine (*snapshot, false);
    auto runs = makeEngine (*snapshot, true);

    std::vector<float> leftA (blockSize), rightA (blockSize), leftB (blockSize), rightB (blockSize);
    float peak = 0.0f;
    for (int b = 0; b < passageBlocks; ++b)
    {
        const auto events = blockEvents (c, b);
        reference->renderBlock (leftA.data(), rightA.data(), blockSize, events.data(), static_cast<int> (events.size()));
        runs->renderBlock (leftB.data(), rightB.data(), blockSize, events.data(), static_cast<int> (events.size()));

        for (size_t i = 0; i < static_cast<size_t> (blockSize); ++i)
        {
            // Two silent engines would match bit for bit, so the loudest reference sample is kept
            // and checked after the loop.
            peak = std::max ({ peak, std::abs (leftA[i]), std::abs (rightA[i]) });
            // A fatal check: the first differing sample ends the test, as each later one would
            // probably differ too and bury the place where it began.
            ASSERT_TRUE (sameBits (leftA[i], leftB[i]) && sameBits (rightA[i], rightB[i]))
                << "block " << b << " sample " << i << ": " << leftA[i] << " vs " << leftB[i];
        }
    }

    EXPECT_GT (peak, 1.0e-3f) << "the passage must sound";
}

// Range excludes its end, so the parameters are the indexes 0 to size - 1, and a row added to the
// table is run without a change here.
INSTANTIATE_TEST_SUITE_P (Controllers,
                          ControllerRunLockstepTest,
                          ::testing::Range (size_t { 0 }, controllerCases().size()),
                          [] (const ::testing::TestParamInfo<size_t>& info)
                          {
                              // Googletest accepts letters, digits and underscores in these names
                              // and needs them unique, so labels must still differ once other
                              // characters become underscores: "mod wheel without a route" turns
                              // into "mod_wheel_without_a_route". The cast is needed because
                              // isalnum is undefined for negative char values.
                              std::string name;
                              for (const char* p = controllerCases()[info.param].label; *p != '\0'; ++p)
                                  name += std::isalnum (static_cast<unsigned char> (*p)) != 0 ? *p : '_';
                              return name;
                          });

/** A route that moves the sound keeps the test honest: the wheel route must
    change the output, or the lockstep above could not tell a late event. */
TEST (ControllerRunLockstep, TheWheelRouteMovesTheSound)
{
    auto snapshot = std::make_unique<Snapshot> (voicetest::defaultSoundSnapshot());
    routeToCutoff (*snapshot, velmor::modSourceModWheel);
    auto still = makeEngine (*snapshot, true);
    auto moved = makeEngine (*snapshot, true);

    std::vector<float> left (blockSize), right (blockSize), movedLeft (blockSize), movedRight (blockSize);
    // blockEvents reads just type, channel and controller from this row; the route itself is set
    // on the snapshot above.
    const ControllerCase wheel{ "wheel", velmor::modSourceModWheel, Type::modWheel, 0, 1, true };
    double difference = 0.0;
    for (int b = 0; b < passageBlocks; ++b)
    {
        const auto chord = blockEvents (wheel, 0);
        const auto events = blockEvents (wheel, b);
        // This engine gets the chord and then no events, so the wheel is the one thing that sets
        // the two outputs apart. The count of 4 must match the notes blockEvents puts in block 0.
        still->renderBlock (left.data(), right.data(), blockSize, b == 0 ? chord.data() : nullptr, b == 0 ? 4 : 0);
        moved->renderBlock (movedLeft.data(), movedRight.data(), blockSize, events.data(), static_cast<int> (events.size()));
        for (size_t i = 0; i < static_cast<size_t> (blockSize); ++i)
            difference += std::abs (left[i] - movedLeft[i]);
    }
    EXPECT_GT (difference, 1.0e-2);
}

/** Controllers the voices read, at spread samples and several at one sample,
    in runs and sample by sample. The second engine has a bend of 0 on a
    channel without notes after each controller: it changes nothing, but no
    two controllers follow each other in its list. A controller that took
    effect before its sample, or after, shows as a difference. */
TEST (ControllerRunLockstep, ControllersInARowTakeEffectAtTheirOwnSamples)
{
    auto snapshot = std::make_unique<Snapshot> (voicetest::defaultSoundSnapshot());
    routeToCutoff (*snapshot, velmor::modSourceMidiCc);

    // Covers the first and the last sample of a block, two and three events on one sample,
    // neighbouring samples and wide gaps. The offsets rise, so each event falls due at its own
    // offset.
    const int offsets[] = { 0, 0, 1, 2, 2, 2, 40, 41, 97, 200, 255, 255 };
    // The lists are compared within one mode at a time; the test above compares the modes with
    // each other.
    for (const bool runs : { false, true })
    {
        SCOPED_TRACE (runs ? "in runs" : "sample by sample");
        auto inARow = makeEngine (*snapshot, runs);
        auto apart = makeEngine (*snapshot, runs);
        std::vector<float> leftA (blockSize), rightA (blockSize), leftB (blockSize), rightB (blockSize);
        double moved = 0.0;
        for (int b = 0; b < passageBlocks; ++b)
        {
            std::vector<Event> row, spaced;
            if (b == 0)
                for (int note : { 45, 52, 57, 64 })
                    row.push_back (noteOn (note, 0));
            spaced = row;
            for (size_t k = 0; b > 0 && k < std::size (offsets); ++k)
            {
                // Steps of 5 modulo 11 keep events on one sample apart in value: in block 1 the
                // first two, both at sample 0, carry 0.7 and 0.1, so their order matters.
                const float value = static_cast<float> ((b * 7 + static_cast<int> (k) * 5) % 11) / 10.0f;
                // The voices' controller, another number and another channel take turns.
                const int controller = k % 3 == 1 ? 21 : modulationController;
                // Controller 2 on channel 1 falls to k = 0, 2, 5, 6, 8 and 9. The event at k = 7
                // has both the other number and the other channel.
                const int channel = k % 4 == 3 ? 2 : 1;
                row.push_back (controllerEvent (Type::controller, offsets[k], value, channel, controller));
                spaced.push_back (row.back());
                // The bend shares its controller's offset, so it separates the list entries
                // without moving any due sample.
                spaced.push_back (controllerEvent (Type::pitchBend, offsets[k], 0.0f, 3));
            }

            inARow->renderBlock (leftA.data(), rightA.data(), blockSize, row.data(), static_cast<int> (row.size()));
            apart->renderBlock (
                leftB.data(), rightB.data(), blockSize, spaced.data(), static_cast<int> (spaced.size()));
            for (size_t i = 0; i < static_cast<size_t> (blockSize); ++i)
            {
                // Sums each left sample's distance from the first of its block, which stays 0 for
                // silence or a constant level.
                moved += std::abs (leftA[i] - leftA[0]);
                ASSERT_TRUE (sameBits (leftA[i], leftB[i]) && sameBits (rightA[i], rightB[i]))
                    << "block " << b << " sample " << i << ": " << leftA[i] << " vs " << leftB[i];
            }
        }
        EXPECT_GT (moved, 1.0e-2) << "the passage must sound and move";
    }
}

TEST (VoiceEventReach, EveryEventReachesWhileTheDisplayReadsTheVoices)
{
    velmor::VoiceEventReach reach;
    reach.everyEvent = true;
    EXPECT_TRUE (velmor::eventReachesVoices (controllerEvent (Type::controller, 0, 0.5f, 1, 20), reach));
}

TEST (VoiceEventReach, EngineRoutesOnTheWheelOrAMacroMakeThemReach)
{
    velmor::VoiceEventReach reach;
    EXPECT_FALSE (velmor::eventReachesVoices (controllerEvent (Type::modWheel, 0, 0.5f, 1), reach));
    // Bit n stands for modulation source n. The one is widened to 64 bits before the shift, as a
    // plain int could not hold the higher source numbers.
    reach.globalSources = uint64_t{ 1 } << velmor::modSourceModWheel;
    EXPECT_TRUE (velmor::eventReachesVoices (controllerEvent (Type::modWheel, 0, 0.5f, 1), reach));

    // Assigning replaces the wheel's bit with that of the macro at index 2, so the event with note
    // 1 must pass and the one with note 2 must reach.
    reach.globalSources = uint64_t{ 1 } << (velmor::modSourceMacro1 + 2);
    EXPECT_FALSE (velmor::eventReachesVoices (controllerEvent (Type::macroValue, 0, 0.5f, 1, 0, 1), reach));
    EXPECT_TRUE (velmor::eventReachesVoices (controllerEvent (Type::macroValue, 0, 0.5f, 1, 0, 2), reach));
}

TEST (VoiceEventReach, NotesPedalAndChannelsOutsideTheMasksAlwaysReach)
{
    const velmor::VoiceEventReach none;
    EXPECT_TRUE (velmor::eventReachesVoices (noteOn (60, 0), none));
    EXPECT_TRUE (velmor::eventReachesVoices (controllerEvent (Type::sustain, 0, 1.0f, 1), none));
    // Channels 40 and -1 have no bit in a 32-bit mask, and shifting by them would be undefined.
    // They count as reaching, which costs a shorter run but never delays an event.
    EXPECT_TRUE (velmor::eventReachesVoices (controllerEvent (Type::pitchBend, 0, 0.5f, 40), none));
    EXPECT_TRUE (velmor::eventReachesVoices (controllerEvent (Type::channelPressure, 0, 0.5f, -1), none));
}

TEST (VoiceEventReach, ARunEndsWhereTheFirstReachingEventFallsDue)
{
    velmor::VoiceEventReach reach;
    reach.soundingChannels = 1u << 1;
    // Taken in list order: the bend listed after an event at 90 falls due at 90.
    const std::vector<Event> events{ controllerEvent (Type::controller, 10, 0.1f, 1, 20),
                                     controllerEvent (Type::controller, 90, 0.2f, 1, 21),
                                     controllerEvent (Type::pitchBend, 40, 0.3f, 1),
                                     controllerEvent (Type::pitchBend, 120, 0.4f, 1) };
    velmor::EngineEventCursor cursor (events.data(), static_cast<int> (events.size()));
    // The two controllers pass, but they carry the due sample to 90. The bend at 40 comes after
    // them in the list, so it falls due at max(90, 40) = 90 and ends the run.
    EXPECT_EQ (velmor::nextVoiceEventSample (cursor, 0, 256, reach), 90);
    EXPECT_EQ (velmor::nextVoiceEventSample (cursor, 0, 64, reach), 64) << "none falls due within the block";
    // Events before the cursor's position are already taken, which leaves just the bend at 120.
    cursor.position = 3;
    EXPECT_EQ (velmor::nextVoiceEventSample (cursor, 0, 256, reach), 120);
    // A run is at least one sample long: from sample 150 the bend at 120 falls due at max(151,
    // 120) = 151.
    EXPECT_EQ (velmor::nextVoiceEventSample (cursor, 150, 256, reach), 151) << "an overdue event ends the next sample";
    // Position 4 is the end of the list, so the run goes on to the end of the block.
    cursor.position = 4;
    EXPECT_EQ (velmor::nextVoiceEventSample (cursor, 0, 256, reach), 256);
}

// Compares nextVoiceEventSample with a plain walk that asks eventReachesVoices about one event
// after another. Any shortcut for passing over controllers must give the same sample as this walk.
TEST (VoiceEventReach, TheRunEndsAtTheFirstEventThatReachesWhenEachIsAskedInTurn)
{
    // A stream of controllers with a few other events among them, asked of
    // records that take or pass over controllers in every way.
    std::vector<Event> events;
    // Offsets go from 0 to 117 in steps of 3, channels cycle through 1 to 3 and numbers through 18
    // to 22, so number and channel pair up in all 15 ways.
    for (int k = 0; k < 40; ++k)
        events.push_back (controllerEvent (Type::controller, 3 * k, 0.5f, 1 + k % 3, 18 + k % 5));
    // The bend at 70 lands behind the controller at 72, so it falls due at 72. A record with
    // channel 2 sounding and no channel reading, started at position 0 and sample 0, must
    // therefore give 72.
    events.insert (events.begin() + 25, controllerEvent (Type::pitchBend, 70, 0.3f, 2));
    // Counted after the first insertion, index 33 lies between the controllers at 93 and 96, so
    // the note-on at 95 keeps the order.
    events.insert (events.begin() + 33, noteOn (64, 95));

    const auto reachOf = [] (bool every, int controller, uint32_t reading, uint32_t sounding)
    {
        velmor::VoiceEventReach reach;
        reach.everyEvent = every;
        reach.modulationController = controller;
        reach.readingChannels = reading;
        reach.soundingChannels = sounding;
        return reach;
    };
    // Number 99 occurs in no event, so the last record has a reading channel but no controller
    // that matches it.
    const velmor::VoiceEventReach reaches[] = {
        reachOf (false, 0, 0, 0),
        reachOf (true, 0, 0, 0),
        reachOf (true, 20, 0, 0),
        reachOf (false, 20, 1u << 2, 0),
        reachOf (false, 22, 1u << 3, 0),
        reachOf (false, 20, 0, 1u << 2),
        reachOf (false, 99, 1u << 1, 1u << 2),
    };

    for (size_t r = 0; r < std::size (reaches); ++r)
        for (int position : { 0, 1, 12, 26, 34 })
            for (int firstSample : { 0, 40, 100 })
            {
                SCOPED_TRACE (testing::Message()
                              << "reach " << r << ", position " << position << ", from " << firstSample);
                int expected = 256;
                // Starting one past firstSample lets overdue events fall due on the next sample,
                // and the maximum below keeps due from ever going back.
                int due = firstSample + 1;
                for (size_t i = (size_t) position; i < events.size(); ++i)
                {
                    due = std::max (due, events[i].sampleOffset);
                    if (due >= 256)
                        break;
                    if (velmor::eventReachesVoices (events[i], reaches[r]))
                    {
                        expected = due;
                        break;
                    }
                }
                velmor::EngineEventCursor cursor (events.data(), static_cast<int> (events.size()));
                cursor.position = position;
                EXPECT_EQ (velmor::nextVoiceEventSample (cursor, firstSample, 256, reaches[r]), expected);
            }
}

} // namespace
