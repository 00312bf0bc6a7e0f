#include "ProcessorTestRig.h"

#include "processor/SnapshotFillTracker.h"

#include <functional>
#include <limits>
#include <memory>
#include <vector>

// The tracker that lets a block keep its snapshot: each input of the fill,
// moved on its own, must count as a change exactly once.
namespace
{

struct TrackerRig
{
    ProcessorTestRig rig;
    velmor::SnapshotFillTracker tracker; ///< stops listening before the rig's processor goes
    velmor::SnapshotFillContext context;
    std::atomic<uint64_t> generation{ 0 };
    velmor::SceneTargetWords scene{};
    velmor::SceneTargetWords pushed{};

    TrackerRig()
    {
        tracker.watch (rig.processor.getParameterTree(), rig.processor.getParameterValueCache());
        context.batchGeneration = &generation;
        context.sceneTargets = &scene;
        context.pushedSceneTargets = &pushed;
    }

    bool check() { return tracker.inputsChanged (context).any(); }
};

struct MoveCase
{
    const char* label;
    std::function<void (TrackerRig&)> move;
};

const std::vector<MoveCase>& moveCases()
{
    static const std::vector<MoveCase> cases{
        { "a synth parameter", [] (TrackerRig& t) { t.rig.setPlain ("filterCutoffHz", 1234.0f); } },
        { "an effect parameter", [] (TrackerRig& t) { t.rig.setPlain ("fxSlot7Mix", 12.0f); } },
        { "the last parameter of the layout",
          [] (TrackerRig& t)
          {
              auto* last = t.rig.processor.getParameters().getLast();
              last->setValueNotifyingHost (last->getValue() > 0.5f ? 0.0f : 1.0f);
          } },
        { "the tempo", [] (TrackerRig& t) { t.context.tempoBpm = 121.0; } },
        { "the quality", [] (TrackerRig& t) { t.context.qualityMode = 2; } },
        { "the voice limit", [] (TrackerRig& t) { t.context.voiceLimit = 32; } },
        { "a macro", [] (TrackerRig& t) { t.context.macroValues[7] = 0.25f; } },
        { "a macro from 0 to -0", [] (TrackerRig& t) { t.context.macroValues[0] = -0.0f; } },
        { "the routing mode", [] (TrackerRig& t) { t.context.fxRoutingMode = 1; } },
        { "a slot branch", [] (TrackerRig& t) { t.context.fxSlotBranches[15] = 2; } },
        { "the rack order", [] (TrackerRig& t) { std::swap (t.context.fxRackOrder[0], t.context.fxRackOrder[1]); } },
        { "a hold word", [] (TrackerRig& t) { t.context.fxHoldWords[3] = 29; } },
        { "a route range switch", [] (TrackerRig& t) { t.context.routeRanges[63].enabled = true; } },
        { "a route range minimum", [] (TrackerRig& t) { t.context.routeRanges[10].minimum = 0.1f; } },
        { "a route range maximum", [] (TrackerRig& t) { t.context.routeRanges[0].maximum = 0.9f; } },
        { "the audition", [] (TrackerRig& t) { t.context.auditionMotion = true; } },
        { "the audition span", [] (TrackerRig& t) { t.context.auditionSpanSeconds = 4.0f; } },
        { "the audition progress", [] (TrackerRig& t) { t.context.auditionProgress = 0.5f; } },
        { "the batch generation", [] (TrackerRig& t) { t.generation.fetch_add (1); } },
        { "a scene target word", [] (TrackerRig& t) { t.scene[8][2].store (77); } },
        { "a pushed scene target word", [] (TrackerRig& t) { t.pushed[0][0].store (5); } },
        { "a NaN tempo", [] (TrackerRig& t) { t.context.tempoBpm = std::numeric_limits<double>::quiet_NaN(); } },
    };
    return cases;
}

TEST (SnapshotFillTrackerTest, EveryInputMovedAloneCountsAsOneChange)
{
    TrackerRig t;
    EXPECT_TRUE (t.check()) << "the first check always fills";
    for (const auto& move : moveCases())
    {
        EXPECT_FALSE (t.check()) << move.label << ": nothing moved";
        move.move (t);
        EXPECT_TRUE (t.check()) << move.label;
        EXPECT_FALSE (t.check()) << move.label << ": the moved value is remembered";
    }
}

TEST (SnapshotFillTrackerTest, AnEffectParameterMovesTheRackAloneAndTheContextBothParts)
{
    TrackerRig t;
    t.tracker.inputsChanged (t.context);

    t.rig.setPlain ("fxSlot3Mix", 40.0f);
    auto changes = t.tracker.inputsChanged (t.context);
    EXPECT_TRUE (changes.rack);
    EXPECT_FALSE (changes.synth);

    t.rig.setPlain ("filterCutoffHz", 2000.0f);
    changes = t.tracker.inputsChanged (t.context);
    EXPECT_TRUE (changes.synth);
    EXPECT_FALSE (changes.rack);

    t.rig.setPlain ("fxSendDb", -3.0f); // read by both fills
    changes = t.tracker.inputsChanged (t.context);
    EXPECT_TRUE (changes.synth && changes.rack);

    t.context.fxRackOrder[3] = 9;
    changes = t.tracker.inputsChanged (t.context);
    EXPECT_TRUE (changes.synth && changes.rack);
}

TEST (SnapshotFillTrackerTest, OnlyTheRacksOwnContextFieldsRefillTheRack)
{
    // Each context input moved alone: the synth block always takes it, the
    // rack only when its fill reads the field.
    const std::vector<std::pair<MoveCase, bool>> cases{
        { { "the tempo", [] (TrackerRig& t) { t.context.tempoBpm = 97.0; } }, true },
        { { "the routing mode", [] (TrackerRig& t) { t.context.fxRoutingMode = 2; } }, true },
        { { "a slot branch", [] (TrackerRig& t) { t.context.fxSlotBranches[4] = 1; } }, true },
        { { "the rack order", [] (TrackerRig& t) { std::swap (t.context.fxRackOrder[2], t.context.fxRackOrder[5]); } },
          true },
        { { "a hold word", [] (TrackerRig& t) { t.context.fxHoldWords[0] = 28; } }, true },
        { { "a macro", [] (TrackerRig& t) { t.context.macroValues[1] = 0.75f; } }, false },
        { { "a scene target word", [] (TrackerRig& t) { t.scene[4][0].store (91); } }, false },
        { { "a pushed scene target word", [] (TrackerRig& t) { t.pushed[2][1].store (13); } }, false },
        { { "the batch generation", [] (TrackerRig& t) { t.generation.fetch_add (2); } }, false },
        { { "the quality", [] (TrackerRig& t) { t.context.qualityMode = 0; } }, false },
        { { "the voice limit", [] (TrackerRig& t) { t.context.voiceLimit = 8; } }, false },
        { { "a route range", [] (TrackerRig& t) { t.context.routeRanges[5].maximum = 0.5f; } }, false },
        { { "the audition progress", [] (TrackerRig& t) { t.context.auditionProgress = 0.25f; } }, false },
    };

    TrackerRig t;
    t.tracker.inputsChanged (t.context);
    for (const auto& [move, rack] : cases)
    {
        move.move (t);
        const auto changes = t.tracker.inputsChanged (t.context);
        EXPECT_TRUE (changes.synth) << move.label;
        EXPECT_EQ (changes.rack, rack) << move.label;
        EXPECT_FALSE (t.tracker.inputsChanged (t.context).any()) << move.label << ": the moved value is remembered";
    }

    t.tracker.forget();
    const auto changes = t.tracker.inputsChanged (t.context);
    EXPECT_TRUE (changes.synth && changes.rack) << "a forgotten tracker fills both parts";
}

TEST (SnapshotFillTrackerTest, NoEffectSlotParameterReachesTheSynthBlock)
{
    // Every parameter the tracker leaves to the rack alone, moved on its own,
    // leaves a fresh fill's synth block as it was.
    ProcessorTestRig rig;
    const auto& values = rig.processor.getParameterValueCache();
    velmor::SnapshotFillContext context;
    velmor::SnapshotBatchCache cache;
    auto baseline = std::make_unique<velmor::SynthParameterBlock>();
    auto moved = std::make_unique<velmor::SynthParameterBlock>();
    velmor::fillSynthBlock (*baseline, values, context, cache);

    int checked = 0;
    for (auto* parameter : rig.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr || !velmor::SnapshotFillTracker::isFxRackParameter (ranged->getParameterID()))
            continue;

        const float before = ranged->getValue();
        ranged->setValueNotifyingHost (before > 0.5f ? 0.0f : 1.0f);
        velmor::SynthParameterBlock::copyBytes (*moved, velmor::SynthParameterBlock{});
        velmor::fillSynthBlock (*moved, values, context, cache);
        ranged->setValueNotifyingHost (before);

        EXPECT_TRUE (velmor::SynthParameterBlock::sameBytes (*baseline, *moved)) << ranged->getParameterID();
        ++checked;
    }
    EXPECT_GT (checked, 16 * 10);
}

TEST (SnapshotFillTrackerTest, WatchesEveryParameterAndForgetsOnRequest)
{
    TrackerRig t;
    EXPECT_EQ (t.tracker.watchedValueCount(), t.rig.processor.getParameters().size());

    t.check();
    EXPECT_FALSE (t.check());
    t.tracker.forget();
    EXPECT_TRUE (t.check()) << "a forgotten tracker fills again";
    EXPECT_FALSE (t.check());

    // A value set to the value it has is no change.
    t.rig.setPlain ("filterCutoffHz", 555.0f);
    EXPECT_TRUE (t.check());
    t.rig.setPlain ("filterCutoffHz", 555.0f);
    EXPECT_FALSE (t.check());
}

} // namespace
