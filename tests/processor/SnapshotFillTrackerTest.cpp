/*
 * Moves the inputs of a snapshot fill one at a time or in seeded random runs, and checks what
 * SnapshotFillTracker reports for each. A tracker watches a processor's parameters and is handed a
 * context. inputsChanged compares both with what it last saw, remembers the new state and answers
 * by part: synth, rack, modulation and a mask of rack slots. Because asking also remembers, the
 * order of calls matters: the first answer covers everything, and a test takes it before its moves
 * unless it wants a full fill. The random runs feed those answers to the refill functions and
 * compare the blocks with ones filled whole from defaults.
 */
#include "ProcessorTestRig.h"

#include "processor/ParameterIndexMap.h"
#include "processor/SnapshotFillTracker.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <tuple>
#include <vector>

// The tracker that lets a block keep its snapshot: each input of the fill,
// moved on its own, must count as a change exactly once.
namespace
{

// The context holds the addresses of generation, scene and pushed in this same object. A move that
// stores into one of them therefore reaches the tracker at the next check without touching the
// context itself.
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

    // Asking consumes the change: inputsChanged remembers what it compared, so a second call with
    // no move between returns false. Call it once per move, or keep its result.
    bool check() { return tracker.inputsChanged (context).any(); }
};

// One named move. The label goes into failure messages, since all the moves of a table run in one
// loop and the line number alone would not tell them apart.
struct MoveCase
{
    const char* label;
    std::function<void (TrackerRig&)> move;
};

// The moves run in order on a single rig and none is undone, so each must leave a value that
// differs from the one before it. The macro set to -0 relies on this: the earlier macro move
// writes index 7, so index 0 still holds its starting value.
const std::vector<MoveCase>& moveCases()
{
    // Two entries are about how values are compared. 0.0f == -0.0f is true, so the sign change is
    // noticed only by a comparison of bits. NaN differs from itself under !=, so a plain
    // comparison would report the NaN tempo again at every later check.
    static const std::vector<MoveCase> cases{
        { "a synth parameter", [] (TrackerRig& t) { t.rig.setPlain ("filterCutoffHz", 1234.0f); } },
        { "an effect parameter", [] (TrackerRig& t) { t.rig.setPlain ("fxSlot7Mix", 12.0f); } },
        { "the last parameter of the layout",
          [] (TrackerRig& t)
          {
              // The end of the layout is where a watch list that stops one short would show.
              auto* last = t.rig.processor.getParameters().getLast();
              // The value jumps to the far end of the normalised range so that it must differ: 0.7
              // goes to 0, while 0.5 or less goes to 1.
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
        // Asked before the move, so that a true answer after it can come from this move alone and
        // not from something left by the previous one.
        EXPECT_FALSE (t.check()) << move.label << ": nothing moved";
        move.move (t);
        EXPECT_TRUE (t.check()) << move.label;
        // For the NaN tempo this is the harder half: the remembered NaN has to count as equal to
        // the NaN still in the context.
        EXPECT_FALSE (t.check()) << move.label << ": the moved value is remembered";
    }
}

// Sorts inputs by the part that reads them: a slot's mix goes to the rack, the filter cutoff to
// the synth block, and the send level and the rack order to both.
TEST (SnapshotFillTrackerTest, AnEffectParameterMovesTheRackAloneAndTheContextBothParts)
{
    TrackerRig t;
    // Takes the first answer, which reports everything, so that the checks below see single moves.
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

    // A context field, unlike the parameter moves above, is written straight into the struct. No
    // listener hears of it, so the tracker has to find it by comparing the context it is given.
    t.context.fxRackOrder[3] = 9;
    changes = t.tracker.inputsChanged (t.context);
    EXPECT_TRUE (changes.synth && changes.rack);
}

// The bool beside each move is the expected rack answer. A field wrongly left out of the rack
// would leave it stale, and one wrongly added would refill it for nothing, so both directions are
// checked with EXPECT_EQ.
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
        // Moves pile up on the one rig. The earlier ones are already remembered, so the answer
        // still belongs to this move.
        move.move (t);
        const auto changes = t.tracker.inputsChanged (t.context);
        EXPECT_TRUE (changes.synth) << move.label;
        EXPECT_EQ (changes.rack, rack) << move.label;
        EXPECT_FALSE (t.tracker.inputsChanged (t.context).any()) << move.label << ": the moved value is remembered";
    }

    // No input has moved since the last answer, so both parts can be reported here only because
    // forget dropped what was remembered.
    t.tracker.forget();
    const auto changes = t.tracker.inputsChanged (t.context);
    EXPECT_TRUE (changes.synth && changes.rack) << "a forgotten tracker fills both parts";
}

// Backs the sorting by parameter id with the fill itself. If fillSynthBlock read a parameter that
// isFxRackParameter claims for the rack, the tracker would keep an outdated synth block after that
// parameter moved.
TEST (SnapshotFillTrackerTest, NoEffectSlotParameterReachesTheSynthBlock)
{
    // Every parameter the tracker leaves to the rack alone, moved on its own,
    // leaves a fresh fill's synth block as it was.
    ProcessorTestRig rig;
    // A reference to the live cache, so the fills in the loop see each new parameter value without
    // fetching it again.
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
        // Parameters that are not ranged, or that the synth block may read, are passed over. The
        // comparison below would rightly differ for the latter.
        if (ranged == nullptr || !velmor::SnapshotFillTracker::isFxRackParameter (ranged->getParameterID()))
            continue;

        const float before = ranged->getValue();
        ranged->setValueNotifyingHost (before > 0.5f ? 0.0f : 1.0f);
        // The block goes back to its default bytes before each fill, as the baseline began. A
        // field that the fill leaves alone then cannot carry a value over from the parameter
        // before.
        velmor::SynthParameterBlock::copyBytes (*moved, velmor::SynthParameterBlock{});
        velmor::fillSynthBlock (*moved, values, context, cache);
        // Put back before the next parameter is tried, so the baseline stays valid and a
        // difference points at one id.
        ranged->setValueNotifyingHost (before);

        EXPECT_TRUE (velmor::SynthParameterBlock::sameBytes (*baseline, *moved)) << ranged->getParameterID();
        ++checked;
    }
    // Guards against a loop that passes because it skipped everything: 16 slots with ten
    // parameters each make 160, and more than that must have been compared.
    EXPECT_GT (checked, 16 * 10);
}

TEST (SnapshotFillTrackerTest, WatchesEveryParameterAndForgetsOnRequest)
{
    TrackerRig t;
    // One watched value for each parameter of the processor, including those that no fill may
    // read.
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

// The slot is the number after the "fxSlot" prefix, less one, and -1 stands for no slot.
// "fxSlot007Mix" reads as 7 and gives 6, "fxSlot16" needs no text after its number and gives 15,
// while 0, 17 and 160 are outside 1 to 16 and give -1.
TEST (SnapshotFillTrackerTest, EachSlotParameterNamesItsOwnSlot)
{
    // 4294967313 is 2^32 + 17: a number past the slots does not wrap into them.
    const std::vector<std::pair<const char*, int>> cases{
        { "fxSlot1Mix", 0 },       { "fxSlot1TypeCode", 0 }, { "fxSlot10Mix", 9 },
        { "fxSlot16SpaceP7", 15 }, { "fxSlot12HoldCc", 11 }, { "fxSlot17Mix", -1 },
        { "fxSlot0Mix", -1 },      { "fxSlotMix", -1 },      { "fxSlot", -1 },
        { "filterCutoffHz", -1 },  { "fxSendDb", -1 },       { "fxSlot007Mix", 6 },
        { "fxSlot16", 15 },        { "fxSlot160Mix", -1 },   { "fxSlot4294967313Mix", -1 },
    };
    for (const auto& [id, slot] : cases)
        EXPECT_EQ (velmor::SnapshotFillTracker::fxSlotOfParameter (id), slot) << id;

    // Shorter than the prefix, empty, or the prefix in another case: no FX rack id at all.
    for (const char* id : { "fxSlo", "", "FxSlot1Mix" })
    {
        // The two functions must agree here: an id refused as a rack parameter must not be given a
        // slot either.
        EXPECT_FALSE (velmor::SnapshotFillTracker::isFxRackParameter (id)) << id;
        EXPECT_EQ (velmor::SnapshotFillTracker::fxSlotOfParameter (id), -1) << id;
    }
}

// Checks the slot mask, in which bit n stands for slot n + 1. A mask of 0 with rack set means that
// the rack moved outside its slots, as with the send level or the routing mode.
TEST (SnapshotFillTrackerTest, ARackInputMovesOnlyTheSlotsThatReadIt)
{
    using Tracker = velmor::SnapshotFillTracker;
    // Each row holds the move, the expected synth answer and the expected mask. Slot 7 is bit 6,
    // so 64. Slots 1 and 2 give 1 + 2 = 3. Hold word 3 belongs to the fourth slot and gives 8, and
    // the tempo touches them all.
    const std::vector<std::tuple<MoveCase, bool, uint32_t>> cases{
        { { "slot 7's mix", [] (TrackerRig& t) { t.rig.setPlain ("fxSlot7Mix", 12.0f); } }, false, 1u << 6 },
        { { "slot 12's mix", [] (TrackerRig& t) { t.rig.setPlain ("fxSlot12Mix", 33.0f); } }, false, 1u << 11 },
        { { "slot 16's type", [] (TrackerRig& t) { t.rig.setPlain ("fxSlot16TypeCode", 15.0f); } }, false, 1u << 15 },
        { { "two slots at once",
            [] (TrackerRig& t)
            {
                // Both parameters move before a single check, so the answer has to gather the two
                // bits and not keep just the last.
                t.rig.setPlain ("fxSlot1Mix", 20.0f);
                t.rig.setPlain ("fxSlot2Mix", 20.0f);
            } },
          false,
          3u },
        { { "the send level", [] (TrackerRig& t) { t.rig.setPlain ("fxSendDb", -6.0f); } }, true, 0u },
        { { "a hold word", [] (TrackerRig& t) { t.context.fxHoldWords[3] = 29; } }, true, 1u << 3 },
        { { "the tempo", [] (TrackerRig& t) { t.context.tempoBpm = 133.0; } }, true, Tracker::allSlots },
        { { "the routing mode", [] (TrackerRig& t) { t.context.fxRoutingMode = 1; } }, true, 0u },
        { { "a slot branch", [] (TrackerRig& t) { t.context.fxSlotBranches[9] = 2; } }, true, 0u },
        { { "the rack order", [] (TrackerRig& t) { std::swap (t.context.fxRackOrder[4], t.context.fxRackOrder[8]); } },
          true,
          0u },
    };

    TrackerRig t;
    EXPECT_EQ (t.tracker.inputsChanged (t.context).slots, Tracker::allSlots) << "the first fill takes every slot";
    for (const auto& [move, synth, slots] : cases)
    {
        move.move (t);
        const auto changes = t.tracker.inputsChanged (t.context);
        // Holds for every row of the table, including those whose mask is 0, so a caller must look
        // at rack and not at the mask to decide whether to refill.
        EXPECT_TRUE (changes.rack) << move.label;
        EXPECT_EQ (changes.synth, synth) << move.label;
        EXPECT_EQ (changes.slots, slots) << move.label;
        EXPECT_FALSE (t.tracker.inputsChanged (t.context).any()) << move.label << ": the moved value is remembered";
    }

    t.tracker.forget();
    EXPECT_EQ (t.tracker.inputsChanged (t.context).slots, Tracker::allSlots) << "a forgotten tracker fills every slot";
}

// The mask is right only if the slots it leaves out need no refill. This test proves that on the
// data: partial lives through the whole run and takes just the reported parts, so one missed slot
// leaves old bytes that a later comparison finds.
TEST (SnapshotFillTrackerTest, RefillingTheMovedSlotsGivesTheWholeFill)
{
    // Seeded runs of moves of every kind the rack reads (any slot parameter
    // of five slots to a random value, Space Reverbs with their hold words,
    // tempo, routing, order, branches, shared levels); after each the rack
    // filled only where the tracker says it moved must equal a whole fill
    // byte for byte.
    TrackerRig t;
    const auto& values = t.rig.processor.getParameterValueCache();
    const auto defaults = std::make_unique<velmor::FxRackConfiguration>();
    const auto partial = std::make_unique<velmor::FxRackConfiguration>();
    const auto whole = std::make_unique<velmor::FxRackConfiguration>();

    // Zero-based slots, so these are slots 1, 3, 6, 10 and 16. Few slots mean that moves often
    // land on the same one again, and both ends of the rack are included.
    constexpr std::array<int, 5> slots{ 0, 2, 5, 9, 15 };
    std::vector<juce::RangedAudioParameter*> slotParameters;
    for (auto* parameter : t.rig.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (const int slot = velmor::SnapshotFillTracker::fxSlotOfParameter (ranged->getParameterID());
                std::find (slots.begin(), slots.end(), slot) != slots.end())
                slotParameters.push_back (ranged);
    // fxSlotOfParameter gives -1 for other parameters, which is not in the list, so they drop out
    // above. More than 5 * 10 = 50 must remain for the random moves to be worth running.
    ASSERT_GT (slotParameters.size(), slots.size() * 10);

    // The fixed seed makes a run repeatable, so a failing step can be reached again under the same
    // standard library.
    std::mt19937 random (20261229u);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    // Returns a zero-based index, which suits the context arrays directly. The move that builds a
    // parameter id adds 1 to it.
    const auto anySlot = [&] { return (size_t) slots[random() % slots.size()]; };
    const std::vector<std::function<void()>> moves{
        [&] { slotParameters[random() % slotParameters.size()]->setValueNotifyingHost (unit (random)); },
        [&] { t.rig.setPlain ("fxSlot" + juce::String ((int) anySlot() + 1) + "TypeCode", 15.0f); },
        [&] {
            // The hold word changes independently of the slot's type, so a slot may get a hold
            // word before, after or without its TypeCode move.
            t.context.fxHoldWords[anySlot()] = std::array<int, 3>{ 0, 28, 29 }[random() % 3];
        },
        [&] { t.context.tempoBpm = 60.0 + (double) (random() % 120); },
        [&] { t.context.fxRoutingMode = (int) (random() % 3); },
        [&] { std::swap (t.context.fxRackOrder[random() % 16], t.context.fxRackOrder[random() % 16]); },
        [&] { t.context.fxSlotBranches[anySlot()] = (int) (random() % 3); },
        [&] { t.rig.setPlain ("fxSendDb", -24.0f + 30.0f * unit (random)); },
        [&] { t.context.macroValues[0] = unit (random); }, // the synth block's alone
    };

    for (int step = 0; step < 400; ++step)
    {
        // From 0 to 3 moves. With 0, the tracker should report nothing and the untouched partial
        // must still match. With several, one answer must cover them all.
        const int count = (int) (random() % 4);
        for (int k = 0; k < count; ++k)
            moves[random() % moves.size()]();

        // At step 0 this is the tracker's first answer, which reports every slot, so partial
        // receives a full fill before anything relies on its older contents.
        const auto changes = t.tracker.inputsChanged (t.context);
        if (changes.rack)
            velmor::refillFxRackConfiguration (*partial, *defaults, values, t.context, changes.slots);
        *whole = *defaults;
        // Filled from fresh defaults at each step, so whole depends on the present inputs and not
        // on the steps before.
        velmor::fillFxRackConfiguration (*whole, values, t.context);

        // Slots are compared one by one first, so that a failure names the slot, counted from 1.
        // The comparison of the entire struct afterwards can then fail only outside them.
        for (size_t n = 0; n < whole->slots.size(); ++n)
            ASSERT_EQ (std::memcmp (&partial->slots[n], &whole->slots[n], sizeof (whole->slots[n])), 0)
                << "step " << step << ": slot " << n + 1;
        ASSERT_EQ (std::memcmp (partial.get(), whole.get(), sizeof (*whole)), 0)
            << "step " << step << ": outside the slots";
    }
}

// The modulation answer is a narrower one inside the synth answer: each row that expects
// modulation also expects synth, while the amp envelope, a macro or the tempo moves the synth
// block and leaves the modulation blocks as they are.
TEST (SnapshotFillTrackerTest, OnlyTheModulationBlocksInputsRefillThem)
{
    // Each move alone: whether it moves the synth block, and whether it moves
    // the modulation blocks (which then are filled again from their defaults).
    struct Case
    {
        const char* label;
        std::function<void (TrackerRig&)> move;
        bool synth;
        // The same answer is later handed to refillSynthBlock. A false that should be true would
        // keep outdated modulation blocks, and the reverse would merely cost time.
        bool modulation;
    };
    const std::vector<Case> cases{
        { "an LFO rate", [] (TrackerRig& t) { t.rig.setPlain ("lfo3RateHz", 7.5f); }, true, true },
        { "a late envelope's attack", [] (TrackerRig& t) { t.rig.setPlain ("env7AttackMs", 300.0f); }, true, true },
        { "an MSEG duration", [] (TrackerRig& t) { t.rig.setPlain ("mseg2DurationMs", 900.0f); }, true, true },
        { "a route amount", [] (TrackerRig& t) { t.rig.setPlain ("mod64Amount", 40.0f); }, true, true },
        { "a transfer curve", [] (TrackerRig& t) { t.rig.setPlain ("modTransfer16CountV89", 3.0f); }, true, true },
        { "the mod wheel's controller", [] (TrackerRig& t) { t.rig.setPlain ("modMidiCcNumber", 11.0f); }, true, true },
        { "a route range", [] (TrackerRig& t) { t.context.routeRanges[5].maximum = 0.5f; }, true, true },
        { "the amp envelope", [] (TrackerRig& t) { t.rig.setPlain ("attackMs", 120.0f); }, true, false },
        { "a follower", [] (TrackerRig& t) { t.rig.setPlain ("env6AudioFollowGainV219", 6.0f); }, true, false },
        { "a filter cutoff", [] (TrackerRig& t) { t.rig.setPlain ("filterCutoffHz", 900.0f); }, true, false },
        { "a macro", [] (TrackerRig& t) { t.context.macroValues[2] = 0.75f; }, true, false },
        { "a scene target word", [] (TrackerRig& t) { t.scene[4][0].store (91); }, true, false },
        { "the batch generation", [] (TrackerRig& t) { t.generation.fetch_add (2); }, true, false },
        { "an effect slot", [] (TrackerRig& t) { t.rig.setPlain ("fxSlot2Mix", 33.0f); }, false, false },
        { "the tempo", [] (TrackerRig& t) { t.context.tempoBpm = 97.0; }, true, false },
    };

    TrackerRig t;
    EXPECT_TRUE (t.tracker.inputsChanged (t.context).modulation) << "the first check fills everything";
    for (const auto& c : cases)
    {
        c.move (t);
        const auto changes = t.tracker.inputsChanged (t.context);
        EXPECT_EQ (changes.synth, c.synth) << c.label;
        EXPECT_EQ (changes.modulation, c.modulation) << c.label;
        EXPECT_FALSE (t.tracker.inputsChanged (t.context).any()) << c.label << ": the move is remembered";
    }

    t.tracker.forget();
    EXPECT_TRUE (t.tracker.inputsChanged (t.context).modulation) << "a forgotten tracker fills everything";
}

// The counterpart of the rack run for the synth block. The block partial is carried from step to
// step, and changes.modulation decides whether its modulation blocks are filled again or kept.
TEST (SnapshotFillTrackerTest, RefillingTheSynthBlockGivesTheWholeFill)
{
    // Seeded runs of moves of what the synth block reads: its modulation
    // parameters, any other synth parameter, macros, scene target words, route
    // ranges, the batch generation (an open batch keeps the scene), the
    // audition. After each, the block refilled where the tracker says it moved
    // must equal a whole fill byte for byte.
    TrackerRig t;
    const auto& values = t.rig.processor.getParameterValueCache();
    const auto defaults = std::make_unique<velmor::SynthParameterBlock>();
    const auto partial = std::make_unique<velmor::SynthParameterBlock>();
    const auto whole = std::make_unique<velmor::SynthParameterBlock>();
    // One cache for each path. A fill can leave state in its cache for the next one, and with a
    // shared cache the whole fill could hide or cause a difference in the partial one.
    velmor::SnapshotBatchCache partialCache, wholeCache;

    const auto modulation = velmor::SnapshotFillTracker::modulationValuesOf (values);
    std::vector<juce::RangedAudioParameter*> modulationParameters, otherParameters;
    for (auto* parameter : t.rig.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr || velmor::SnapshotFillTracker::isFxRackParameter (ranged->getParameterID()))
            continue;
        const auto* raw = t.rig.processor.getParameterTree().getRawParameterValue (ranged->getParameterID());
        // Matched by the address of the raw value, not by id: modulationValuesOf yields pointers
        // into the same parameter storage that getRawParameterValue returns.
        const bool read = std::find (modulation.begin(), modulation.end(), raw) != modulation.end();
        (read ? modulationParameters : otherParameters).push_back (ranged);
    }
    // These also protect the random picks below, where an empty list would mean a remainder by
    // zero.
    ASSERT_GT (modulationParameters.size(), 1000u);
    ASSERT_GT (otherParameters.size(), 1000u);

    std::mt19937 random (20261230u);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    const auto any = [&] (const std::vector<juce::RangedAudioParameter*>& from)
    { return from[random() % from.size()]; };
    // Listing a move twice doubles its odds. Of the ten entries, two move the modulation blocks (a
    // modulation parameter and a route range), and the other eight should let them be kept.
    const std::vector<std::function<void()>> moves{
        [&] { any (modulationParameters)->setValueNotifyingHost (unit (random)); },
        [&] { any (otherParameters)->setValueNotifyingHost (unit (random)); },
        [&] { any (otherParameters)->setValueNotifyingHost (unit (random)); },
        [&] { t.context.macroValues[random() % t.context.macroValues.size()] = unit (random); },
        [&] { t.context.macroValues[random() % t.context.macroValues.size()] = unit (random); },
        [&] {
            t.scene[random() % velmor::kSceneTargetScenes][random() % velmor::kSceneTargetsPerScene].store (random() %
                                                                                                            1024);
        },
        [&] {
            t.pushed[random() % velmor::kSceneTargetScenes][random() % velmor::kSceneTargetsPerScene].store (random() %
                                                                                                             4);
        },
        [&]
        {
            // One entry changes two fields of the same range: the switch flips, and the minimum
            // lands between -0.5 and 0.5.
            auto& range = t.context.routeRanges[random() % t.context.routeRanges.size()];
            range.enabled = !range.enabled;
            range.minimum = unit (random) - 0.5f;
        },
        [&] { t.generation.fetch_add (1); },
        [&]
        {
            t.context.auditionMotion = !t.context.auditionMotion;
            t.context.auditionSpanSeconds = 2.0f;
            t.context.auditionProgress = unit (random);
        },
    };

    // Counts the steps in which the synth block was refilled while its modulation blocks were
    // kept, which is the shortcut this run is about.
    int keptSteps = 0;
    for (int step = 0; step < 500; ++step)
    {
        const int count = (int) (random() % 3);
        for (int k = 0; k < count; ++k)
            moves[random() % moves.size()]();

        // The first answer has modulation set, so partial starts with every block filled. Later
        // steps may keep blocks because of that.
        const auto changes = t.tracker.inputsChanged (t.context);
        if (changes.synth)
            velmor::refillSynthBlock (*partial, *defaults, values, t.context, partialCache, changes.modulation);
        keptSteps += changes.synth && !changes.modulation ? 1 : 0;
        velmor::SynthParameterBlock::copyBytes (*whole, *defaults);
        velmor::fillSynthBlock (*whole, values, t.context, wholeCache);

        ASSERT_TRUE (velmor::SynthParameterBlock::sameBytes (*partial, *whole)) << "step " << step;
    }
    // Without this floor the run could pass by refilling everything at nearly every step, and the
    // kept blocks would hardly be tested.
    EXPECT_GT (keptSteps, 100) << "the run must refill with the modulation blocks kept often";
}

} // namespace

namespace
{

// The list is a shortcut for sorting parameters, so it must not alter any answer. The tracker
// given no list serves as the check on the other two.
TEST (SnapshotFillTrackerTest, TheLayoutsListGivesTheVerdictsOfParametersTestedOneByOne)
{
    // Three trackers on one processor: one given the index map's list, one
    // given no list (each parameter tested), one given a list that is not
    // the processor's (two entries exchanged), which it must not use. Every
    // parameter moved alone must give all three the same verdict.
    ProcessorTestRig rig;
    auto& processor = rig.processor;
    const auto& values = processor.getParameterValueCache();

    // build takes the parameter list and bindRawValues then looks up the value behind each one, so
    // they run in this order before any tracker is given the map.
    ParameterIndexMap map;
    map.build (processor.getParameters());
    map.bindRawValues (processor.getParameterTree());
    ASSERT_EQ (map.parameters.size(), processor.getParameters().size());
    // The list exchanged between a synth parameter and an effect slot's, so
    // that a tracker using it would count both for the wrong parts.
    int firstSlotParameter = 0;
    // Stops at the first effect slot parameter and relies on the layout having one.
    while (!velmor::SnapshotFillTracker::isFxRackParameter (map.parameters[firstSlotParameter]->paramID))
        ++firstSlotParameter;
    // Makes the exchange a real one: entry 0 belongs to the synth side and the found entry to the
    // rack. Were entry 0 a slot parameter, the search would stop at 0 and the swap would change
    // nothing.
    ASSERT_FALSE (velmor::SnapshotFillTracker::isFxRackParameter (map.parameters[0]->paramID));
    auto exchanged = map.parameters;
    exchanged.swap (0, firstSlotParameter);

    velmor::SnapshotFillTracker given, tested, refused;
    given.watch (processor, map.parameters, map.rawValues, values);
    tested.watch (processor, {}, map.rawValues, values);
    refused.watch (processor, exchanged, map.rawValues, values);
    EXPECT_EQ (given.watchedValueCount(), processor.getParameters().size());
    EXPECT_EQ (tested.watchedValueCount(), processor.getParameters().size());

    // Left alone for the whole test, so every change reported after the first answer comes from a
    // parameter.
    velmor::SnapshotFillContext context;
    // Asks each tracker exactly once per call. All three then remember the same state, and none
    // falls a move behind the others.
    const auto verdicts = [&]
    {
        std::vector<velmor::SnapshotFillTracker::Changes> all;
        for (auto* tracker : { &given, &tested, &refused })
            all.push_back (tracker->inputsChanged (context));
        return all;
    };
    verdicts();

    int moved = 0, rackOnly = 0;
    const auto& parameters = processor.getParameters();
    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* parameter = parameters[i];
        const float before = parameter->getValue();
        parameter->setValueNotifyingHost (before > 0.5f ? 0.0f : 1.0f);
        // Nothing moved if the parameter settled on its old value, so it is left out of the count
        // and no answer needs to be taken.
        if (parameter->getValue() == before)
            continue;

        const auto all = verdicts();
        // Starts at 1 because the tracker with the map's list, at index 0, is the reference. This
        // checks agreement, while the other tests check that the answers are right.
        for (size_t k = 1; k < all.size(); ++k)
        {
            EXPECT_EQ (all[k].synth, all[0].synth) << i << " tracker " << k;
            EXPECT_EQ (all[k].rack, all[0].rack) << i << " tracker " << k;
            EXPECT_EQ (all[k].slots, all[0].slots) << i << " tracker " << k;
            EXPECT_EQ (all[k].modulation, all[0].modulation) << i << " tracker " << k;
        }
        ++moved;
        rackOnly += all[0].rack && !all[0].synth ? 1 : 0;

        parameter->setValueNotifyingHost (before);
        // Putting the value back is a move too. Its answer is taken and dropped here, or it would
        // be mixed into the next parameter's.
        verdicts();
    }
    // The floors show that the loop did its work: over 20000 parameters really moved, and over 160
    // of them reached the rack alone.
    EXPECT_GT (moved, 20000);
    EXPECT_GT (rackOnly, 16 * 10);
}

} // namespace
