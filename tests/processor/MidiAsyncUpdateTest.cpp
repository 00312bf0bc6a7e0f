// What controllers do through whole blocks: parameters bound in the mapping
// table, FX slot hold controllers, macro and modulation-controller learns and
// MIDI-driven macros, each written back by the asynchronous update.

#include "ProcessorTestRig.h"
#include "UserFolderSupport.h"

#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

namespace
{

class MidiAsyncUpdate : public testing::Test
{
protected:
    VelmoraAudioProcessor& processor() { return rig->processor; }

    juce::RangedAudioParameter* parameter (const juce::String& id)
    {
        return processor().getParameterTree().getParameter (id);
    }

    float plain (const juce::String& id) { return parameter (id)->convertFrom0to1 (parameter (id)->getValue()); }

    void controller (int number, int value, int channel = 1)
    {
        rig->midi.addEvent (juce::MidiMessage::controllerEvent (channel, number, value), 0);
    }

    /** One block with the queued MIDI, then the message thread's update. */
    void renderAndUpdate()
    {
        rig->render();
        serveMessageThread (*rig);
    }

    /** Binds the parameter to the controller the way the editor's learn mode does. */
    void bind (const juce::String& id, int number)
    {
        processor().setParameterLearnTarget (processor().findParameterIndex (id));
        controller (number, 0);
        renderAndUpdate();
        ASSERT_EQ (processor().getMidiMappingWord (number) >> 32, (uint64_t) processor().findParameterIndex (id) + 1u);
    }

    statetest::ScopedUserFolder userFolder;
    std::unique_ptr<ProcessorTestRig> rig = std::make_unique<ProcessorTestRig>();
};

TEST_F (MidiAsyncUpdate, ABoundControllerSetsItsParameter)
{
    bind ("filterCutoffHz", 21);

    controller (21, 64);
    renderAndUpdate();
    EXPECT_NEAR (parameter ("filterCutoffHz")->getValue(), 64.0f / 127.0f, 1.0e-6f);

    controller (21, 127);
    renderAndUpdate();
    EXPECT_FLOAT_EQ (parameter ("filterCutoffHz")->getValue(), 1.0f);
    EXPECT_EQ (processor().getMidiMappingWord (21) & 0xffffffffu, 0u) << "the value was taken";
}

TEST_F (MidiAsyncUpdate, ControllersTheInputFilterDropsFeedNothing)
{
    bind ("filterCutoffHz", 21);
    const float before = parameter ("filterCutoffHz")->getValue();

    rig->setPlain ("midiInputMode", 1.0f);    // one channel
    rig->setPlain ("midiInputChannel", 0.0f); // channel 1
    controller (21, 127, 2);
    renderAndUpdate();
    EXPECT_FLOAT_EQ (parameter ("filterCutoffHz")->getValue(), before);

    controller (21, 127, 1);
    renderAndUpdate();
    EXPECT_FLOAT_EQ (parameter ("filterCutoffHz")->getValue(), 1.0f);
}

TEST_F (MidiAsyncUpdate, TenThousandControllersApplyTheNewestValueWithoutAllocating)
{
    bind ("filterCutoffHz", 21);
    bind ("velocityAmount", 22);

    // A block with every mechanism armed first, so that lazily grown queues are in place.
    auto settings = processor().unpackHardwareXySettings();
    settings.enabled = true;
    settings.x = { velmor::HardwareXyAxis::sourceController, 16, 0 };
    processor().applyHardwareXySettings (settings, false);
    rig->setPlain ("macro2CC", 23.0f);
    rig->setPlain ("fxSlot1TypeCode", 15.0f);
    rig->setPlain ("fxSlot1HoldCc", 25.0f);
    controller (16, 1);
    renderAndUpdate();

    processor().beginHardwareXyLearn (1);
    processor().beginMacroCcLearn (4);
    for (int i = 0; i < 10000; ++i)
    {
        const int number = 16 + i % 10;
        controller (number, (i * 7) % 128);
    }
    controller (21, 42);
    controller (22, 100);
    rig->buffer.setSize (2, ProcessorTestRig::blockSize, false, false, true);

    {
        velmor::test::ScopedAllocationCounter counter;
        processor().processBlock (rig->buffer, rig->midi);
        EXPECT_EQ (counter.allocations(), 0u);
    }
    rig->midi.clear();
    serveMessageThread (*rig);

    // Within the parameters' own steps, far closer than the neighbouring controller values.
    constexpr float stepTolerance = 1.0e-4f;
    EXPECT_NEAR (parameter ("filterCutoffHz")->getValue(), 42.0f / 127.0f, stepTolerance);
    EXPECT_NEAR (parameter ("velocityAmount")->getValue(), 100.0f / 127.0f, stepTolerance);
    EXPECT_TRUE (rig->bufferIsFinite());
}

//==============================================================================
struct HoldCase
{
    const char* label;
    float typeCode;
    const char* holdId;
    bool latch;
    std::vector<int> presses; ///< controller values in turn, each in its own block
    std::vector<float> holds; ///< the hold control after each
};

class FxSlotHolds : public MidiAsyncUpdate, public testing::WithParamInterface<HoldCase>
{
};

TEST_P (FxSlotHolds, FollowTheirController)
{
    const auto& c = GetParam();
    rig->setPlain ("fxSlot3TypeCode", c.typeCode);
    rig->setPlain ("fxSlot3HoldCc", 21.0f); // controller 20
    rig->setPlain ("fxSlot3HoldLatch", c.latch ? 1.0f : 0.0f);

    for (size_t i = 0; i < c.presses.size(); ++i)
    {
        SCOPED_TRACE (i);
        controller (20, c.presses[i]);
        renderAndUpdate();
        EXPECT_FLOAT_EQ (plain (c.holdId), c.holds[i]);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Types,
    FxSlotHolds,
    testing::Values (HoldCase{ "space momentary", 15.0f, "fxSlot3SpaceP7", false, { 127, 0, 100, 63 }, { 1, 0, 1, 0 } },
                     HoldCase{ "space latch", 15.0f, "fxSlot3SpaceP7", true, { 127, 0, 127, 0, 0 }, { 1, 1, 0, 0, 0 } },
                     HoldCase{ "buffer momentary", 22.0f, "fxSlot3BufferP6", false, { 127, 0 }, { 1, 0 } },
                     HoldCase{ "spectral latch", 23.0f, "fxSlot3SpectralP1", true, { 64, 10, 90 }, { 1, 1, 0 } },
                     HoldCase{ "a type without hold", 16.0f, "fxSlot3SpaceP7", false, { 127 }, { 0 } }),
    [] (const testing::TestParamInfo<HoldCase>& info)
    { return juce::String (info.param.label).replaceCharacter (' ', '_').toStdString(); });

//==============================================================================
/** Three slots hold on controllers: slots 1 (momentary) and 3 (latch) share
    controller 20, which is also bound to the cutoff; slot 5 (latch) holds on
    controller 30. Each block's stream mixes them with unbound controllers. */
struct SharedHoldSlot
{
    const char* typeId;
    float typeCode;
    float holdCc;
    bool latch;
    const char* holdId;
};

constexpr SharedHoldSlot sharedHoldSlots[] = { { "fxSlot1TypeCode", 15.0f, 21.0f, false, "fxSlot1SpaceP7" },
                                               { "fxSlot3TypeCode", 22.0f, 21.0f, true, "fxSlot3BufferP6" },
                                               { "fxSlot5TypeCode", 23.0f, 31.0f, true, "fxSlot5SpectralP1" } };

class SharedHoldControllers : public MidiAsyncUpdate
{
protected:
    void SetUp() override
    {
        for (int n : { 1, 3, 5 })
            rig->setPlain ("fxSlot" + juce::String (n) + "HoldLatch", n == 1 ? 0.0f : 1.0f);
        for (const auto& slot : sharedHoldSlots)
        {
            rig->setPlain (slot.typeId, slot.typeCode);
            rig->setPlain (juce::String (slot.typeId).replace ("TypeCode", "HoldCc"), slot.holdCc);
        }
        bind ("filterCutoffHz", 20);
    }

    /** The holds after one block of controllers, as each message would leave
        them taken one at a time: a momentary hold follows its controller, a
        latch toggles on each press. */
    void expectHoldsAfter (const std::vector<std::pair<int, int>>& block)
    {
        for (const auto& [number, value] : block)
        {
            controller (number, value);
            for (size_t s = 0; s < std::size (sharedHoldSlots); ++s)
            {
                const auto& slot = sharedHoldSlots[s];
                const bool pressed = value >= 64;
                if (number + 1 != (int) slot.holdCc || pressed == pressedFlags[s])
                    continue;
                pressedFlags[s] = pressed;
                if (!slot.latch || pressed)
                    holdStates[s] = slot.latch ? !holdStates[s] : pressed;
            }
            if (number == 20)
                lastCutoffValue = value;
        }
        renderAndUpdate();

        for (size_t s = 0; s < std::size (sharedHoldSlots); ++s)
            EXPECT_FLOAT_EQ (plain (sharedHoldSlots[s].holdId), holdStates[s] ? 1.0f : 0.0f) << sharedHoldSlots[s].holdId;
        EXPECT_NEAR (parameter ("filterCutoffHz")->getValue(), (float) lastCutoffValue / 127.0f, 1.0e-4f)
            << "the hold controller still feeds its bound parameter";
    }

    std::array<bool, std::size (sharedHoldSlots)> pressedFlags{}, holdStates{};
    int lastCutoffValue = 0;
};

TEST_F (SharedHoldControllers, FollowEveryMessageOfTheBlock)
{
    const std::vector<std::vector<std::pair<int, int>>> blocks = {
        { { 20, 127 } },                                    // both slots on 20 press; the latch toggles on
        { { 20, 0 }, { 31, 127 }, { 30, 127 } },            // the momentary lets go; slot 5 latches
        { { 20, 127 }, { 21, 0 }, { 20, 0 }, { 20, 100 } }, // two presses in one block: the latch toggles twice
        { { 30, 0 }, { 30, 64 }, { 19, 127 } },             // 64 counts as pressed
        { { 30, 63 }, { 20, 63 } },                         // 63 lets go of both
    };
    for (size_t b = 0; b < blocks.size(); ++b)
    {
        SCOPED_TRACE (b);
        expectHoldsAfter (blocks[b]);
    }

    // A seeded stream around the hold controllers, many messages a block.
    juce::Random random (51);
    for (int b = 0; b < 12; ++b)
    {
        SCOPED_TRACE ("stream block " + juce::String (b));
        std::vector<std::pair<int, int>> block;
        for (int i = 0; i < 200; ++i)
            block.emplace_back (18 + random.nextInt (14), random.nextInt (128));
        expectHoldsAfter (block);
    }
}

TEST_F (MidiAsyncUpdate, AHoldReachesTheRackBeforeItsParameter)
{
    rig->setPlain ("fxSlot1TypeCode", 15.0f);
    rig->setPlain ("fxSlot1HoldCc", 21.0f);

    controller (20, 127);
    rig->render();
    const auto& slot = processor().getAppliedSnapshot().fxRack.slots[0];
    const auto* settings = slot.settingsFor (slot.type);
    ASSERT_NE (settings, nullptr);
    EXPECT_FLOAT_EQ (settings->controlValues[6], 1.0f) << "the pending hold word wins in the block";
    EXPECT_FLOAT_EQ (plain ("fxSlot1SpaceP7"), 0.0f) << "the parameter follows on the message thread";

    serveMessageThread (*rig);
    EXPECT_FLOAT_EQ (plain ("fxSlot1SpaceP7"), 1.0f);
}

//==============================================================================
TEST_F (MidiAsyncUpdate, AMacroLearnTakesTheNextControllerAndMovesTheMacro)
{
    processor().beginMacroCcLearn (2);

    // The sustain pedal and the all-off controllers are never learned.
    for (const int skipped : { 64, 120, 123 })
        controller (skipped, 127);
    renderAndUpdate();
    ASSERT_EQ (processor().currentLearnTarget(), 2);

    controller (30, 127);
    renderAndUpdate();
    EXPECT_EQ (processor().currentLearnTarget(), -1);
    EXPECT_EQ (processor().macroCcNumber (2), 30);
    EXPECT_FLOAT_EQ (plain ("macro3"), 100.0f) << "the learned controller moved the macro";

    // From now on the macro follows its controller.
    controller (30, 0);
    renderAndUpdate();
    EXPECT_FLOAT_EQ (plain ("macro3"), 0.0f);

    // Between MIDI moves the macro follows its parameter again.
    rig->setPlain ("macro3", 40.0f);
    rig->render();
    EXPECT_NEAR (processor().getAppliedSnapshot().synth.noteHandling.macros[2], 0.4f, 1.0e-6f);
}

TEST_F (MidiAsyncUpdate, TheModulationControllerLearnWritesItsParameter)
{
    processor().beginModulationCcLearn();
    processor().beginMacroCcLearn (0);

    controller (74, 50);
    renderAndUpdate();
    EXPECT_EQ (processor().modulationCcNumber(), 74);
    EXPECT_EQ (processor().macroCcNumber (0), 74) << "both learns waited and both took the controller";
    EXPECT_FALSE (processor().isModulationCcLearnActive());
}

TEST_F (MidiAsyncUpdate, TheSustainPedalDrivesNoMacro)
{
    rig->setPlain ("macro1CC", 65.0f); // controller 64
    controller (64, 127);
    renderAndUpdate();
    EXPECT_FLOAT_EQ (plain ("macro1"), 0.0f);
}

TEST_F (MidiAsyncUpdate, ControllersAboveTheMidiRangeAreIgnored)
{
    processor().beginMacroCcLearn (1);
    processor().beginModulationCcLearn();
    const juce::uint8 wide[] = { 0xb0, 0x85, 0x40 }; // controller 133
    rig->midi.addEvent (juce::MidiMessage (wide, (int) sizeof (wide)), 0);
    renderAndUpdate();

    EXPECT_EQ (processor().currentLearnTarget(), 1);
    EXPECT_TRUE (processor().isModulationCcLearnActive());
}

} // namespace
