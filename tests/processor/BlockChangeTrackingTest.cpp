#include "ProcessorStateSupport.h"
#include "ProcessorTestRig.h"
#include "UserFolderSupport.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>

// The change tracking of the block render (a snapshot is filled only when its
// inputs moved, and an unchanged one is applied without its copies) run in
// lockstep with the full path of every block: the same edits, notes, state
// loads and preset changes must give the same samples and the same applied
// synth block in every block.
namespace
{

constexpr int lockstepBlock = 256;
constexpr float spaceReverbCode = 15.0f;

struct EditRow
{
    const char* id;
    float low;
    float high;
    bool whole; ///< a choice or switch: whole numbers only
};

constexpr std::array<EditRow, 12> editRows{ {
    { "filterCutoffHz", 200.0f, 6000.0f, false },
    { "filterResonance", 0.0f, 60.0f, false },
    { "filter2CutoffHz", 200.0f, 6000.0f, false },
    { "qualityMode", 0.0f, 2.0f, true },
    { "macro1", 0.0f, 100.0f, false },
    { "fxSlot1TypeCode", 0.0f, 1.0f, true }, // 0 empty, 1 becomes the Space Reverb below
    { "fxSlot1Mix", 0.0f, 100.0f, false },
    { "fxSlot1SpaceP2", 10.0f, 90.0f, false },
    { "fxSlot2TypeCode", 0.0f, 1.0f, true },
    { "fxSlot2Enabled", 0.0f, 1.0f, true },
    { "fxSlot2Mix", 0.0f, 100.0f, false },
    { "voiceLimit", 0.0f, 4.0f, true },
} };

/** One processor with the tracking and one without, fed the same. */
struct Lockstep
{
    statetest::ScopedUserFolder userFolder;
    ProcessorTestRig tracked;
    ProcessorTestRig reference;
    int block = 0;

    Lockstep() { reference.processor.setBlockChangeTracking (false); }

    void both (const std::function<void (ProcessorTestRig&)>& action)
    {
        action (tracked);
        action (reference);
    }

    void set (const juce::String& id, float plain)
    {
        both ([&] (ProcessorTestRig& rig) { rig.setPlain (id, plain); });
    }

    /** Sets the row's parameter on both to a random value of its range. */
    void edit (const EditRow& row, std::mt19937& random)
    {
        float value = row.low + (row.high - row.low) * std::uniform_real_distribution<float> (0.0f, 1.0f) (random);
        if (row.whole)
            value = std::round (value);
        if (juce::String (row.id).endsWith ("TypeCode"))
            value = value > 0.5f ? spaceReverbCode : 0.0f;
        set (row.id, value);
    }

    void note (bool on, int note, int offset)
    {
        const auto message =
            on ? juce::MidiMessage::noteOn (1, note, (juce::uint8) 100) : juce::MidiMessage::noteOff (1, note);
        both ([&] (ProcessorTestRig& rig) { rig.midi.addEvent (message, offset); });
    }

    /** Fewer than `most` controller messages on both, each on one of
        `numbers` at a random value and offset. */
    template <size_t count>
    void controllers (const std::array<int, count>& numbers, int most, std::mt19937& random)
    {
        const int messages = (int) (random() % (unsigned) most);
        for (int k = 0; k < messages; ++k)
        {
            const int number = numbers[random() % count];
            const auto message = juce::MidiMessage::controllerEvent (1, number, (int) (random() % 128));
            const int offset = (int) (random() % lockstepBlock);
            both ([&] (ProcessorTestRig& rig) { rig.midi.addEvent (message, offset); });
        }
    }

    /** Four blocks; then one that a state replacement overlaps, so that the
        engines keep their snapshots while the fills take `skippedEdits`;
        then `laterEdits` and eight more blocks. */
    void renderAcrossABlockWithoutApply (const std::function<void()>& skippedEdits,
                                         const std::function<void()>& laterEdits)
    {
        for (int b = 0; b < 4; ++b)
            ASSERT_TRUE (render ("before"));

        {
            using Guard = velmor::StateReplacementGuard;
            Guard::Scope trackedReplacing (const_cast<Guard&> (tracked.processor.getStateReplacementGuard()));
            Guard::Scope referenceReplacing (const_cast<Guard&> (reference.processor.getStateReplacementGuard()));
            skippedEdits();
            ASSERT_TRUE (render ("the block without apply"));
        }

        laterEdits();
        for (int b = 0; b < 8; ++b)
            ASSERT_TRUE (render ("after the block without apply"));
    }

    /** Renders one block on both; false (with a failure) at the first difference. */
    bool render (const std::string& label)
    {
        tracked.render (lockstepBlock);
        reference.render (lockstepBlock);
        ++block;

        for (int channel = 0; channel < 2; ++channel)
        {
            const auto* a = tracked.buffer.getReadPointer (channel);
            const auto* b = reference.buffer.getReadPointer (channel);
            if (std::memcmp (a, b, sizeof (float) * lockstepBlock) != 0)
            {
                ADD_FAILURE() << label << ": block " << block << " channel " << channel << " differs";
                return false;
            }
        }

        if (!velmor::SynthParameterBlock::sameBytes (tracked.applied(), reference.applied()))
        {
            ADD_FAILURE() << label << ": block " << block << " applied a different synth block";
            return false;
        }
        return true;
    }
};

TEST (BlockChangeTrackingTest, RandomEditsRenderAsTheFullPathDoes)
{
    Lockstep run;
    std::mt19937 random (20261221u);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    std::array<bool, 128> held{};

    for (int step = 0; step < 240; ++step)
    {
        const float roll = unit (random);
        if (roll < 0.3f)
        {
            run.edit (editRows[(size_t) (random() % editRows.size())], random);
        }
        else if (roll < 0.45f)
        {
            const int key = 48 + (int) (random() % 24);
            run.note (!held[(size_t) key], key, (int) (random() % lockstepBlock));
            held[(size_t) key] = !held[(size_t) key];
        }
        // Else a block in which nothing changes.

        if (!run.render ("step " + std::to_string (step)))
            return;
    }
}

TEST (BlockChangeTrackingTest, StateLoadsAndPresetChangesRenderAsTheFullPathDoes)
{
    Lockstep run;
    juce::MemoryBlock other;
    {
        ProcessorTestRig source;
        source.setPlain ("filterCutoffHz", 1200.0f);
        source.setPlain ("fxSlot1TypeCode", spaceReverbCode);
        other = statetest::save (source.processor);
    }

    run.both ([] (ProcessorTestRig& rig) { rig.processor.setRenderLock ("preserveFxTails", true); });
    run.set ("fxSlot1TypeCode", spaceReverbCode);
    run.note (true, 60, 0);
    for (int b = 0; b < 8; ++b)
        ASSERT_TRUE (run.render ("before"));

    run.both ([] (ProcessorTestRig& rig) { rig.processor.getPresetManager().loadInitPreset(); });
    for (int b = 0; b < 8; ++b)
        ASSERT_TRUE (run.render ("after the preset change"));

    // The same preset again: nothing moves but the hand-over.
    run.both ([] (ProcessorTestRig& rig) { rig.processor.getPresetManager().loadInitPreset(); });
    for (int b = 0; b < 4; ++b)
        ASSERT_TRUE (run.render ("after the same preset again"));

    run.both ([&] (ProcessorTestRig& rig) { statetest::load (rig.processor, other); });
    run.note (true, 64, 100);
    for (int b = 0; b < 8; ++b)
        ASSERT_TRUE (run.render ("after the state load"));

    run.both ([] (ProcessorTestRig& rig) { rig.processor.requestFxTailReset(); });
    ASSERT_TRUE (run.render ("tail reset"));
    run.both ([] (ProcessorTestRig& rig) { rig.processor.requestFullReset(); });
    run.note (true, 67, 10);
    for (int b = 0; b < 6; ++b)
        ASSERT_TRUE (run.render ("after the full reset"));

    run.both ([] (ProcessorTestRig& rig) { rig.processor.prepareToPlay (ProcessorTestRig::sampleRate, 512); });
    run.note (true, 69, 0);
    for (int b = 0; b < 6; ++b)
        ASSERT_TRUE (run.render ("after a new prepare"));
}

TEST (BlockChangeTrackingTest, SlotHoldsAndSingleSlotEditsRenderAsTheFullPathDoes)
{
    // Three Space Reverbs, two holding on controllers (slot 1 momentary on
    // controller 20, slot 6 latch on controller 30), and seeded edits of one
    // slot at a time between the controller blocks: a rack of which only the
    // moved slots are filled again must sound as one filled whole.
    constexpr std::array<EditRow, 9> slotEdits{ {
        { "fxSlot1SpaceP2", 10.0f, 90.0f, false },
        { "fxSlot1InputDb", -12.0f, 6.0f, false },
        { "fxSlot4SpaceP2", 10.0f, 90.0f, false },
        { "fxSlot4Enabled", 0.0f, 1.0f, true },
        { "fxSlot6Mix", 0.0f, 100.0f, false },
        { "fxSlot6OutputDb", -12.0f, 6.0f, false },
        { "fxSlot9TypeCode", 0.0f, 1.0f, true }, // 0 empty, 1 becomes the Space Reverb below
        { "fxSlot9Mix", 0.0f, 100.0f, false },
        { "fxRackParallelMix", 0.0f, 100.0f, false },
    } };
    constexpr std::array<int, 2> holdControllers{ 20, 30 };

    Lockstep run;
    for (const char* slot : { "fxSlot1", "fxSlot4", "fxSlot6" })
    {
        run.set (juce::String (slot) + "TypeCode", spaceReverbCode);
        run.set (juce::String (slot) + "Mix", 60.0f);
    }
    run.set ("fxSlot1HoldCc", static_cast<float> (holdControllers[0] + 1));
    run.set ("fxSlot6HoldCc", static_cast<float> (holdControllers[1] + 1));
    run.set ("fxSlot6HoldLatch", 1.0f);
    for (int key : { 48, 55, 64 })
        run.note (true, key, 0);

    std::mt19937 random (20261229u);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (int step = 0; step < 160; ++step)
    {
        run.controllers (holdControllers, 5, random);

        if (unit (random) < 0.35f)
        {
            run.edit (slotEdits[(size_t) (random() % slotEdits.size())], random);
        }
        if (step % 40 == 20)
            run.note (true, 60 + step / 40, 17);

        if (!run.render ("step " + std::to_string (step)))
            return;
        // The hold parameters follow their controllers in the asynchronous update.
        serveMessageThread (run.tracked, run.reference);
    }
}

TEST (BlockChangeTrackingTest, SlotsFilledInABlockWithoutApplyReachTheNextApply)
{
    // A state replacement overlapping a block keeps the old snapshot in the
    // engine while the fill has already taken slot 1's edit; the next block
    // moves only slot 4. Slot 1's edit must still reach the engine and the rack.
    Lockstep run;
    for (const char* slot : { "fxSlot1", "fxSlot4" })
    {
        run.set (juce::String (slot) + "TypeCode", spaceReverbCode);
        run.set (juce::String (slot) + "Mix", 80.0f);
    }
    run.note (true, 57, 0);
    run.renderAcrossABlockWithoutApply (
        [&]
        {
            run.set ("fxSlot1SpaceP2", 85.0f);
            run.set ("fxSlot1Mix", 20.0f);
        },
        [&] { run.set ("fxSlot4SpaceP2", 15.0f); });
}

TEST (BlockChangeTrackingTest, ModulationFilledInABlockWithoutApplyReachesTheNextApply)
{
    // A state replacement overlapping a block keeps the old snapshot in the
    // engine while the fill has already taken an LFO and a route edit; the
    // next block moves only the filter. The modulation edits must still
    // reach the engine.
    Lockstep run;
    run.set ("mod1Enabled", 1.0f);
    run.set ("mod1Amount", 50.0f);
    run.note (true, 57, 0);
    run.renderAcrossABlockWithoutApply (
        [&]
        {
            run.set ("lfo1RateHz", 7.5f);
            run.set ("mod1Amount", -80.0f);
        },
        [&] { run.set ("filterCutoffHz", 900.0f); });
}

/** Controller streams that move macros (controllers 1 and 75), the hardware
    XY pad (16 and 17: the scene target words) and three learned parameters
    (20 to 22) every block, with seeded edits between blocks, a state restore
    and a preset load, on both processors. */
template <size_t editCount>
void runControllerStorm (const std::array<const char*, 3>& learned,
                         const std::array<EditRow, editCount>& edits,
                         uint32_t seed)
{
    constexpr std::array<int, 8> stormControllers{ 1, 2, 16, 17, 20, 21, 22, 75 };

    Lockstep run;
    juce::MemoryBlock other;
    {
        ProcessorTestRig source;
        source.setPlain ("lfo1RateHz", 3.0f);
        source.setPlain ("filterCutoffHz", 700.0f);
        other = statetest::save (source.processor);
    }

    run.both (
        [&learned] (ProcessorTestRig& rig)
        {
            auto& processor = rig.processor;
            velmor::HardwareXySettings settings;
            settings.enabled = true;
            settings.x = { velmor::HardwareXyAxis::sourceController, 16, 0 };
            settings.y = { velmor::HardwareXyAxis::sourceController, 17, 0 };
            processor.applyHardwareXySettings (settings, false);
            for (int i = 0; i < 3; ++i)
            {
                processor.setParameterLearnTarget (processor.findParameterIndex (learned[(size_t) i]));
                processor.assignLearnedController (20 + i, 0);
            }
            processor.setParameterIfChanged ("macro1CC", 2.0f);
            processor.setParameterIfChanged ("macro2CC", 75.0f);
        });
    run.set ("mod1Enabled", 1.0f);
    for (int key : { 48, 60 })
        run.note (true, key, 0);

    std::mt19937 random (seed);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (int step = 0; step < 180; ++step)
    {
        run.controllers (stormControllers, 40, random);
        if (unit (random) < 0.3f)
            run.edit (edits[(size_t) (random() % edits.size())], random);
        if (step == 60)
            run.both ([&] (ProcessorTestRig& rig) { statetest::load (rig.processor, other); });
        if (step == 120)
            run.both ([] (ProcessorTestRig& rig) { rig.processor.getPresetManager().loadInitPreset(); });
        if (step % 30 == 15)
            run.note (true, 64 + step / 30, 33);

        if (!run.render ("step " + std::to_string (step)))
            return;
        serveMessageThread (run.tracked, run.reference);
    }
}

TEST (BlockChangeTrackingTest, ControllerStormsWithModulationEditsRenderAsTheFullPathDoes)
{
    // The controllers move a filter cutoff, LFO 1's rate and route 1's
    // amount, with seeded edits of modulation and other synth parameters: a
    // synth block refilled with its modulation blocks kept must be the one a
    // whole fill gives, and sound as it.
    constexpr std::array<EditRow, 8> synthEdits{ {
        { "lfo1RateHz", 0.1f, 12.0f, false },
        { "env2AttackMs", 1.0f, 800.0f, false },
        { "mod1Amount", -100.0f, 100.0f, false },
        { "mseg1DurationMs", 50.0f, 2000.0f, false },
        { "modTransfer1CountV89", 0.0f, 4.0f, true },
        { "filterCutoffHz", 200.0f, 6000.0f, false },
        { "attackMs", 1.0f, 300.0f, false },
        { "macro2", 0.0f, 100.0f, false },
    } };
    runControllerStorm ({ "filterCutoffHz", "lfo1RateHz", "mod1Amount" }, synthEdits, 20261231u);
}

TEST (BlockChangeTrackingTest, ControllerStormsOutsideTheModulationBlocksRenderAsTheFullPathDoes)
{
    // The controllers move only parameters outside the modulation blocks, so
    // most blocks reach the engine with those blocks vouched for as
    // unchanged; now and then an edit moves them (an LFO, a late envelope,
    // route 1, the last user route, an MSEG, a transfer curve), and the next
    // apply must take them.
    constexpr std::array<EditRow, 9> synthEdits{ {
        { "lfo1RateHz", 0.1f, 12.0f, false },
        { "env2AttackMs", 1.0f, 800.0f, false },
        { "mod1Amount", -100.0f, 100.0f, false },
        { "mod64Amount", -100.0f, 100.0f, false },
        { "mseg1DurationMs", 50.0f, 2000.0f, false },
        { "modTransfer16CountV89", 0.0f, 4.0f, true },
        { "filterResonance", 0.0f, 60.0f, false },
        { "releaseMs", 5.0f, 900.0f, false },
        { "macro2", 0.0f, 100.0f, false },
    } };
    runControllerStorm ({ "filterCutoffHz", "velocityAmount", "detuneCents" }, synthEdits, 5151u);
}

} // namespace
