/*
 * Checks what the engine does at a control tick when a global route moves a parameter: which
 * classes of action a parameter belongs to, when the action runs and how the value returns once
 * the route is gone. Tests fill routes in the fixture's snapshot, call apply() and then render
 * exact sample counts, because ticks come every 32 samples and several checks depend on which side
 * of a tick they read. A removed route's class stays pending until one further tick has put the
 * unmodulated value back. Macro 1 at full gives a constant offset, LFO 1 a moving one.
 */
#include "../EngineEventBuilders.h"
#include "engine/SynthEngine.h"
#include "engine/modulation/ParameterModTargets.h"
#include "ParameterRowLookup.h"
#include "fx/rack/FxRack.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace
{

using velmor::EngineParameterSnapshot;
using velmor::SynthEngine;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;
// Two ticks fit in one block, so rendering tickSamples advances the engine by exactly one tick and
// a whole block by two.
constexpr int tickSamples = 32;
constexpr int lfo1Source = 1;
constexpr int macro1Source = 8;
constexpr int velocitySource = 5;

using enginetest::parameterRow;

// Parameters follow the fixed destinations in table order, so a parameter's destination is its row
// plus the first parameter destination.
int destinationOf (std::string_view id)
{
    return velmor::firstParameterModDestination + parameterRow (id);
}

//==============================================================================
struct ClassCase
{
    const char* id;
    // A bit mask in which a parameter may carry several classes: vectorMotionSmooth expects 0x82,
    // which is the 0x02 it shares with vectorMotionRateHz plus 0x80. Zero means that the row has
    // no class.
    uint32_t classes;
};

// Needs no engine, because routeClassesOfRow is called on the class itself.
class RouteClassTable : public testing::TestWithParam<ClassCase>
{
};

TEST_P (RouteClassTable, ClassifiesTheDestinationById)
{
    const auto& c = GetParam();
    EXPECT_EQ (SynthEngine::routeClassesOfRow (parameterRow (c.id)), c.classes) << c.id;
}

INSTANTIATE_TEST_SUITE_P (SynthEngine,
                          RouteClassTable,
                          testing::Values (ClassCase{ "fineCents", 0x00 },
                                           ClassCase{ "vectorMotionRateHz", 0x02 },
                                           ClassCase{ "vectorMotionSmooth", 0x82 },
                                           ClassCase{ "vectorMotionRotate", 0x82 },
                                           ClassCase{ "finishDensity", 0x04 },
                                           ClassCase{ "finishTrim", 0x04 },
                                           ClassCase{ "macro1", 0x08 },
                                           ClassCase{ "macro8", 0x08 },
                                           ClassCase{ "masterGain", 0x10 },
                                           ClassCase{ "glideMs", 0x20 },
                                           ClassCase{ "arpGate", 0x40 },
                                           ClassCase{ "seq3Gate", 0x40 },
                                           ClassCase{ "chordTranspose", 0x40 },
                                           ClassCase{ "performanceTempoBpm", 0x40 },
                                           ClassCase{ "fxSlot2StackUnisonP1V218", 0x200 },
                                           ClassCase{ "audioGraphPostSendV37", 0x00 }));

// The engine addresses these two parameters by fixed row numbers. If rows are added or moved ahead
// of them in the target table, the constants have to move too, and this test is what notices.
TEST (SynthEngine, TheRowsTheEngineReadsByNameHoldThoseNames)
{
    const auto& targets = velmor::parameterModTargets();
    EXPECT_EQ (targets[SynthEngine::masterGainTargetRow].parameterId(), "masterGain");
    EXPECT_EQ (targets[SynthEngine::postSendTargetRow].parameterId(), "audioGraphPostSendV37");
}

//==============================================================================
/** An engine at 48 kHz with a global, free-running LFO 1 and macro 1 at full. */
class EngineRouteActions : public testing::Test
{
protected:
    void SetUp() override
    {
        auto& lfo = snapshot->synth.lfoBlock.lfos[0];
        lfo.scope = 0;
        lfo.triggerMode = 0;
        lfo.retrigger = false;
        lfo.rateHz = 3.0f;
        // A full macro makes a macro route yield the same offset at each tick, so any drift in the
        // target comes from the engine and not from the source.
        snapshot->synth.noteHandling.macros[0] = 1.0f;
        engine->prepare (sampleRate, blockSize);
        engine->applyParameterSnapshot (*snapshot);
        // Gives the gain tests a known set level; a test that needs another one sets it after its
        // own apply().
        engine->setOutputGain (1.0f);
    }

    // Writes the snapshot only. Several routes can be filled in first and then go to the engine
    // together with one apply().
    void route (int index, int source, int destination, float amount)
    {
        auto& r = snapshot->synth.routes[static_cast<size_t> (index)];
        r.enabled = true;
        r.source = source;
        r.destination = destination;
        r.amount = amount;
    }

    void apply() { engine->applyParameterSnapshot (*snapshot); }

    // Renders exactly the requested count, the last block being cut short: 100 samples go out as
    // 64 and 36. Tests that stop one sample before a tick rely on this. Queued events go with the
    // first block.
    void render (int samples)
    {
        // Long renders go in blocks; the buffers are the fixture's, so a render allocates nothing.
        for (int done = 0; done < samples; done += blockSize)
        {
            const int n = std::min (blockSize, samples - done);
            engine->renderBlock (left.data(), right.data(), n, events.data(), static_cast<int> (events.size()));
            // clear() keeps the vector's capacity, so dropping the events costs no allocation or
            // release inside a counted stretch.
            events.clear();
        }
    }

    // Returns 0 both for a row without a route and for a route that currently gives 0. Tests that
    // need the route to be active therefore check the offset against a threshold first.
    float offsetOf (std::string_view id) const
    {
        const int row = parameterRow (id);
        const auto& offsets = engine->getParameterRouteOffsets();
        for (int i = 0; i < offsets.count; ++i)
            if (offsets.entries[static_cast<size_t> (i)].row == row)
                return offsets.entries[static_cast<size_t> (i)].offset;
        return 0.0f;
    }

    // Only queues the event; the note starts in the first block of the next render(). The push may
    // allocate, so it belongs before an allocation counter.
    void noteOn (int note, float velocity)
    {
        events.push_back (enginetest::noteEvent (velmor::EngineEventType::noteOn, note, 1, velocity));
    }

    std::unique_ptr<SynthEngine> engine = std::make_unique<SynthEngine>();
    std::unique_ptr<EngineParameterSnapshot> snapshot = std::make_unique<EngineParameterSnapshot>();
    std::vector<velmor::EngineEvent> events;
    std::vector<float> left = std::vector<float> (blockSize);
    std::vector<float> right = std::vector<float> (blockSize);
};

TEST_F (EngineRouteActions, AFinishRouteReconfiguresEveryTickAndOnceMoreAfterItGoes)
{
    snapshot->synth.finish.enabled = 1.0f;
    snapshot->synth.finish.width = 1.0f;
    snapshot->synth.finish.mix = 1.0f;
    snapshot->synth.finish.density = 0.2f;
    route (0, macro1Source, destinationOf ("finishDensity"), 0.5f);
    apply();

    render (1); // the first tick runs at the first sample with a route
    const float offset = offsetOf ("finishDensity");
    ASSERT_GT (offset, 0.1f);
    // A reference into the stage, so the later checks read the ramp's current target without
    // fetching it again.
    const auto& drive = engine->getFinishStage().ramps[velmor::FinishStage::driveRamp];
    EXPECT_GT (drive.target, 0.2f + 0.5f * offset);
    EXPECT_EQ (engine->getPendingRouteClasses(), 0x04u);
    const float modulatedTarget = drive.target;

    // The tick restores the snapshot: the modulated value lives only in the stage.
    EXPECT_EQ (engine->getCurrentSnapshot().synth.finish.density, 0.2f);
    // Three more ticks must leave the target exactly where it was. If a tick started from the
    // already modulated density instead of the snapshot's 0.2, the offset would pile up here.
    render (tickSamples * 3);
    EXPECT_EQ (drive.target, modulatedTarget);

    snapshot->synth.routes[0].enabled = false;
    apply();
    // One tick is enough: the class is still pending from the removed route, so the stage is
    // configured once more with the plain density and the pending mask then empties.
    render (tickSamples);
    EXPECT_FLOAT_EQ (drive.target, 0.2f);
    EXPECT_EQ (engine->getPendingRouteClasses(), 0u);

    // Nothing pending and no routes: the tick stops and its countdown stays.
    const int countdown = engine->getRouteTickCountdown();
    // The extra 5 samples matter. After a whole number of ticks a countdown that was still running
    // would be back at the same value, but after 133 samples it would be 5 off.
    render (tickSamples * 4 + 5);
    EXPECT_EQ (engine->getRouteTickCountdown(), countdown);
}

TEST_F (EngineRouteActions, TheMasterGainFollowsTheRouteAtTheBlockStartAndReturnsWhenItGoes)
{
    route (0, macro1Source, destinationOf ("masterGain"), 0.25f);
    apply();
    engine->setOutputGain (0.5f);
    render (blockSize);
    const float routed = engine->getOutputGain();
    EXPECT_GT (routed, 0.75f);

    // The block start keeps the routed level instead of stepping back to the set one.
    engine->setOutputGain (0.5f);
    // The set level is remembered but not heard while the route holds the gain, which avoids a
    // jump at each block start until the next tick.
    EXPECT_FLOAT_EQ (engine->getOutputGain(), routed);

    // As the processor does: the snapshot first, then the set level. The route
    // is gone, but its class is still pending, so the level stays routed
    // until the next tick returns it to the set one.
    snapshot->synth.routes[0].enabled = false;
    apply();
    engine->setOutputGain (0.5f);
    EXPECT_FLOAT_EQ (engine->getOutputGain(), routed);
    render (tickSamples);
    EXPECT_FLOAT_EQ (engine->getOutputGain(), 0.5f);
    // With the class no longer pending, a set level takes effect at once again.
    engine->setOutputGain (0.5f);
    EXPECT_FLOAT_EQ (engine->getOutputGain(), 0.5f);
}

TEST_F (EngineRouteActions, AGlideRouteActsAtTheNextTickNotWithinIt)
{
    snapshot->synth.noteHandling.glideSeconds = 0.1f;
    route (0, macro1Source, destinationOf ("glideMs"), 0.5f);
    apply();

    // The first tick falls on sample 0, so the next one is due at sample 32.
    render (1);
    const float routed = engine->getGlideSeconds();
    EXPECT_NE (routed, 0.1f);

    snapshot->synth.routes[0].enabled = false;
    apply();
    // Covers samples 1 to 31, the rest of the tick period, in which the routed glide time must
    // hold. The single sample after it is number 32, where the tick restores 0.1 s.
    render (tickSamples - 1);
    EXPECT_EQ (engine->getGlideSeconds(), routed);
    render (1);
    EXPECT_FLOAT_EQ (engine->getGlideSeconds(), 0.1f);
}

TEST_F (EngineRouteActions, ModulatedMotionSmoothingReachesThePlayerAtMostEveryTenMilliseconds)
{
    // A cycle lasts 1200 samples, so smoothing refreshes 480 samples apart land on clearly
    // different LFO values and each can be seen as a change.
    snapshot->synth.lfoBlock.lfos[0].rateHz = 40.0f;
    snapshot->synth.vectorMotion.smooth = 0.5f;
    snapshot->synth.vectorMotion.depthX = 0.5f;
    route (0, lfo1Source, destinationOf ("vectorMotionSmooth"), 0.4f);
    route (1, lfo1Source, destinationOf ("vectorMotionDepthX"), 0.4f);
    apply();

    // Refers to the player's live settings; the loop compares them with the last values seen after
    // each tick.
    const auto& settings = engine->getVectorMotionPlayer().currentSettings();
    float lastSmooth = settings.smooth;
    float lastDepth = settings.depthX;
    int smoothChanges = 0, depthChanges = 0;
    // Far enough in the past that the first change passes the spacing check: even at sample 0 the
    // distance is 1000.
    int lastSmoothChange = -1000;
    constexpr int holdSamples = 480; // max(32, 10 ms at 48 kHz)
    for (int tick = 0; tick < 300; ++tick)
    {
        render (tickSamples);
        if (settings.smooth != lastSmooth)
        {
            ++smoothChanges;
            const int at = tick * tickSamples;
            EXPECT_GE (at - lastSmoothChange, holdSamples) << at;
            lastSmoothChange = at;
            lastSmooth = settings.smooth;
        }
        if (settings.depthX != lastDepth)
        {
            ++depthChanges;
            lastDepth = settings.depthX;
        }
    }
    // 9,600 samples: a refresh every 480 samples for the smoothing, every tick for the depth.
    EXPECT_GE (smoothChanges, 15);
    EXPECT_LE (smoothChanges, 21);
    EXPECT_GE (depthChanges, 250);

    // The snapshot keeps the unmodulated smoothing throughout.
    EXPECT_EQ (engine->getCurrentSnapshot().synth.vectorMotion.smooth, 0.5f);
}

TEST_F (EngineRouteActions, AMacroRouteReachesTheSoundingVoicesAtEachTick)
{
    // The array counts from zero, so macros[1] is the parameter named macro2.
    snapshot->synth.noteHandling.macros[1] = 0.2f;
    snapshot->synth.lfoBlock.lfos[0].rateHz = 20.0f;
    route (0, lfo1Source, destinationOf ("macro2"), 0.5f);
    apply();
    noteOn (60, 0.8f);
    render (blockSize);

    const velmor::Voice* sounding = nullptr;
    for (int i = 0; i < SynthEngine::maxVoices; ++i)
        if (engine->getVoicePool()[i].isActive())
            sounding = &engine->getVoicePool()[i];
    ASSERT_NE (sounding, nullptr);

    std::vector<float> seen;
    for (int tick = 0; tick < 40; ++tick)
    {
        render (tickSamples);
        // The macro is limited to 0..1 after the offset is added: with an offset of -0.3 the sum
        // of -0.1 becomes 0.
        const float expected = std::clamp (0.2f + offsetOf ("macro2"), 0.0f, 1.0f);
        ASSERT_FLOAT_EQ (sounding->noteState.macros[1], expected) << tick;
        seen.push_back (expected);
    }
    // Guards against an empty pass, since a route that never moved would satisfy each comparison
    // above. The 1280 samples cover a little more than half of the LFO's 2400-sample cycle.
    EXPECT_GT (*std::max_element (seen.begin(), seen.end()) - *std::min_element (seen.begin(), seen.end()), 0.2f);
}

TEST_F (EngineRouteActions, WithTheAudioGraphThePerNoteSourcesFollowTheNewestNote)
{
    snapshot->synth.audioGraph.audioGraphEnabled = true;
    route (0, lfo1Source, destinationOf ("masterGain"), 0.1f); // a global route: the record fills every sample
    route (1, velocitySource, destinationOf ("finishDensity"), 0.1f);
    apply();

    noteOn (48, 0.3f);
    render (blockSize);
    noteOn (60, 0.9f);
    render (blockSize);

    const velmor::Voice* newest = nullptr;
    // Both notes are still held, so two voices can be active; the highest noteStamp marks the one
    // started last, whatever its place in the pool.
    for (int i = 0; i < SynthEngine::maxVoices; ++i)
        if (const auto& v = engine->getVoicePool()[i];
            v.isActive() && (newest == nullptr || v.noteStamp > newest->noteStamp))
            newest = &v;
    ASSERT_NE (newest, nullptr);
    EXPECT_EQ (newest->note, 60);
    // Only the second note's 0.9 can exceed 0.5, as the first was played at 0.3. The next check
    // then ties the engine's value to that voice's own record.
    EXPECT_GT (engine->getGlobalSources().velocity, 0.5f);
    EXPECT_EQ (engine->getGlobalSources().velocity, newest->control.sources.velocity);

    // Without the audio graph (and no FX-slot route) the engine's record keeps its start value.
    snapshot->synth.audioGraph.audioGraphEnabled = false;
    apply();
    render (blockSize);
    EXPECT_EQ (engine->getGlobalSources().velocity, 0.0f);
}

TEST_F (EngineRouteActions, TheAudioGraphPostSendIsTheConfiguredLevelMovedByItsRoute)
{
    // The graph is switched on in both halves of the snapshot, for the synth and for the FX rack.
    snapshot->synth.audioGraph.audioGraphEnabled = true;
    snapshot->fxRack.audioGraphEnabled = true;
    snapshot->fxRack.postSend = 0.3f;
    route (0, macro1Source, destinationOf ("audioGraphPostSendV37"), 0.25f);
    apply();
    render (blockSize);

    const float offset = offsetOf ("audioGraphPostSendV37");
    // Shows that the route is active, and also prepares the second half: 0.95 plus more than 0.1
    // lies above 1, so the limit is really reached.
    ASSERT_GT (offset, 0.1f);
    EXPECT_FLOAT_EQ (engine->getActiveFxRack().config.postSend, std::clamp (0.3f + offset, 0.0f, 1.0f));

    // Pushed past the top, the level stops at 1.
    snapshot->fxRack.postSend = 0.95f;
    apply();
    render (blockSize);
    EXPECT_EQ (engine->getActiveFxRack().config.postSend, 1.0f);
}

TEST_F (EngineRouteActions, AResetClearsThePendingClassesAndTheTickState)
{
    route (0, lfo1Source, destinationOf ("vectorMotionSmooth"), 0.4f);
    route (1, macro1Source, destinationOf ("macro3"), 0.5f);
    apply();
    render (blockSize);
    ASSERT_NE (engine->getPendingRouteClasses(), 0u);

    // The routes stay in the applied snapshot, so the empty state read next comes from reset()
    // alone, with no render in between to fill it again.
    engine->reset();
    EXPECT_EQ (engine->getPendingRouteClasses(), 0u);
    EXPECT_EQ (engine->getRouteTickCountdown(), 0);
    EXPECT_EQ (engine->getParameterRouteOffsets().count, 0);
}

TEST_F (EngineRouteActions, TheSceneGraphRouteEvaluatesAtMostOnceAMillisecondAndOnceMoreAfterItStops)
{
    constexpr int vectorXDestination = 27;
    constexpr int millisecond = 48;
    snapshot->synth.scene.sceneMode = 1;
    snapshot->synth.scene.vectorX = 0.5f;
    snapshot->synth.lfoBlock.lfos[0].rateHz = 40.0f;
    route (0, lfo1Source, vectorXDestination, 0.3f);
    apply();

    // Refers to the engine's current snapshot. Unlike the finish density or the smoothing, the
    // modulated pad position is visible there between ticks.
    const auto& scene = engine->getCurrentSnapshot().synth.scene;
    float last = scene.vectorX;
    // The start values keep the first change out of the result: it measures at least 1000 samples,
    // so the minimum is set by real gaps between changes.
    int changes = 0, lastChange = -1000, shortest = 1000000;
    for (int s = 0; s < 4800; ++s)
    {
        // Rendering single samples pins each change to its exact sample. The 4800 steps are 100
        // ms, four LFO cycles, with room for at most 100 evaluations a millisecond apart.
        render (1);
        if (scene.vectorX != last)
        {
            ++changes;
            shortest = std::min (shortest, s - lastChange);
            lastChange = s;
            last = scene.vectorX;
        }
    }
    EXPECT_GE (shortest, millisecond);
    EXPECT_GE (changes, 60); // the 40 Hz LFO moves the pad at nearly every allowed evaluation
    EXPECT_LE (changes, 100);

    // Without the route the next evaluation puts the pad back, and then it rests.
    snapshot->synth.routes[0].enabled = false;
    apply();
    // Two milliseconds leave room for the one evaluation that is still due after the route has
    // gone.
    render (millisecond * 2);
    EXPECT_EQ (scene.vectorX, 0.5f);
}

TEST_F (EngineRouteActions, WithoutASceneTheVectorRoutesLeaveTheSceneAlone)
{
    constexpr int vectorXDestination = 27;
    snapshot->synth.scene.sceneMode = 0;
    snapshot->synth.scene.vectorX = 0.25f;
    route (0, lfo1Source, vectorXDestination, 0.3f);
    apply();
    for (int i = 0; i < 40; ++i)
    {
        // The offset may move as it likes; with scene mode 0 the pad must read exactly 0.25 after
        // each of the 40 ticks.
        render (tickSamples);
        ASSERT_EQ (engine->getCurrentSnapshot().synth.scene.vectorX, 0.25f) << i;
    }
}

/** One route of each class, with the audio graph on and a note sounding. */
class RouteActionAllocation : public EngineRouteActions, public testing::WithParamInterface<const char*>
{
};

TEST_P (RouteActionAllocation, TheTickActionAllocatesNothing)
{
    route (0, lfo1Source, destinationOf (GetParam()), 0.3f);
    snapshot->synth.audioGraph.audioGraphEnabled = true;
    apply();
    noteOn (60, 0.7f);
    // The note start and the first two ticks run before counting begins, so the 40 ticks in the
    // loop below measure the repeated action alone.
    render (blockSize);

    velmor::test::ScopedAllocationCounter counter;
    for (int i = 0; i < 20; ++i)
        render (blockSize);
    EXPECT_EQ (counter.allocations(), 0u);
}

// audioGraphPostSendV37 is listed although its class mask is zero, because its route still changes
// the rack's send level.
INSTANTIATE_TEST_SUITE_P (SynthEngine,
                          RouteActionAllocation,
                          testing::Values ("finishDensity",
                                           "vectorMotionSmooth",
                                           "vectorMotionRateHz",
                                           "macro1",
                                           "masterGain",
                                           "glideMs",
                                           "arpGate",
                                           "chordTranspose",
                                           "fxSlot1StackUnisonP2V218",
                                           "audioGraphPostSendV37"));

} // namespace
