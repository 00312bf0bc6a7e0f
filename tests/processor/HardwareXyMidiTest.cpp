/*
 * Feeds MIDI to the processor in rendered blocks and checks which scene targets the hardware X and
 * Y axes move. Most tests send a message, render one block and read the moved value while it is
 * still pending; serveMessageThread then pushes it to its parameter, where it reads in plain
 * units. Learning and calibration take the same controller input but end in changed settings and a
 * saved file. The final test needs no processor and checks the stamps and words that carry scene
 * targets.
 */
#include "ProcessorTestRig.h"
#include "UserFolderSupport.h"

#include "processor/MidiXyFile.h"
#include "processor/SceneTargetWords.h"
#include "support/LayoutSound.h"

#include <gtest/gtest.h>

namespace
{

using velmor::HardwareXyAxis;

// Moves are checked as values from 0 to 1, so -1 cannot be mistaken for a real move to 0.
constexpr float notPending = -1.0f;

class HardwareXyMidi : public testing::Test
{
protected:
    // On the layout sound, whose active scene is home bank 0 (the start-up
    // sound plays the custom scene).
    void SetUp() override
    {
        velmor::test::restoreLayoutSound (processor());
        velmor::HardwareXySettings settings;
        settings.enabled = true;
        // Controller 16 drives X and 17 drives Y. Channel 0 accepts the channel 1 messages that
        // the tests send.
        settings.x = { HardwareXyAxis::sourceController, 16, 0 };
        settings.y = { HardwareXyAxis::sourceController, 17, 0 };
        // With false the settings are applied without writing the settings file; the learn test
        // relies on finding no file at its start.
        processor().applyHardwareXySettings (settings, false);
    }

    VelmoraAudioProcessor& processor() { return rig->processor; }

    // Renders exactly one block with the message at its first sample. The message thread is not
    // served here, so a moved target stays pending for the caller to check.
    void send (const juce::MidiMessage& message)
    {
        rig->midi.addEvent (message, 0);
        rig->render();
    }

    void moveX (int value) { send (juce::MidiMessage::controllerEvent (1, 16, value)); }

    /** The moved value of a target while it waits for its parameter, else notPending. */
    float pending (int scene, int target) { return processor().liveSceneTarget (scene, target, notPending); }

    // Turns the parameter's normalised value back into its own units, so a position of 1.0 reads
    // as 100. The id must name an existing parameter, because the result of getParameter is used
    // directly.
    float plain (const char* id)
    {
        return processor().getParameterTree().getParameter (id)->convertFrom0to1 (
            processor().getParameterTree().getParameter (id)->getValue());
    }

    // Declared before the rig so that it is constructed first and destroyed last: the processor
    // already looks for its settings file while it is being constructed.
    statetest::ScopedUserFolder userFolder;
    std::unique_ptr<ProcessorTestRig> rig = std::make_unique<ProcessorTestRig>();
};

TEST_F (HardwareXyMidi, AControllerMovesTheActiveScenesX)
{
    moveX (127);
    EXPECT_FLOAT_EQ (pending (0, velmor::kSceneTargetX), 1.0f) << "the layout sound keeps positions per scene, bank 0";
    EXPECT_FLOAT_EQ (pending (0, velmor::kSceneTargetY), notPending);

    serveMessageThread (*rig);
    EXPECT_FLOAT_EQ (plain ("scenePosition0X"), 100.0f);
    EXPECT_FLOAT_EQ (pending (0, velmor::kSceneTargetX), notPending) << "pushed to its parameter";
}

TEST_F (HardwareXyMidi, TheMoveRowAndDepthSceneFollowTheSceneSettings)
{
    // moveRow is the row that receives the position, depthScene the one whose depth is raised.
    // Rows 0 to 2 are the home banks, 3 the custom scene, 4 the linked pad, and a factory map
    // lands on 4 plus its number.
    struct Case
    {
        const char* label;
        float factoryMap, customEnabled, homeBank, ownXY;
        int moveRow, depthScene;
    };

    // A factory map wins over the other settings: map 4 gives row 8 although the custom scene is
    // on and own positions are off. Linked positions split the rows: the pad's row 4 moves while
    // the depth of bank 1 is raised.
    const Case cases[] = {
        { "bank 0, own positions", 0, 0, 0, 1, 0, 0 }, { "bank 2, own positions", 0, 0, 2, 1, 2, 2 },
        { "custom scene", 0, 1, 1, 1, 3, 3 },          { "linked positions move the pad", 0, 0, 1, 0, 4, 1 },
        { "factory map 2", 2, 0, 1, 1, 6, 6 },         { "factory map 4", 4, 1, 0, 0, 8, 8 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        rig->setPlain ("sceneFactoryMap", c.factoryMap);
        rig->setPlain ("sceneCustomEnabled", c.customEnabled);
        rig->setPlain ("homeSceneBank", c.homeBank);
        rig->setPlain ("sceneOwnXY", c.ownXY);
        // Auto depth acts only on a depth of 0, so the factory map depths are cleared along with
        // this one, whichever scene the case selects.
        rig->setPlain ("vectorAmount", 0.0f);
        for (int map = 1; map <= 4; ++map)
            rig->setPlain ("sceneFactory" + juce::String (map) + "Depth", 0.0f);
        // Has to come after the parameters are set and before the message, so that the block picks
        // its row from this case. The message thread is never served in this loop, yet a row moved
        // by the previous case must no longer be pending: bank 2 expects row 0 to be empty.
        processor().publishSceneTargets();

        send (juce::MidiMessage::controllerEvent (1, 17, 127));
        EXPECT_FLOAT_EQ (pending (c.moveRow, velmor::kSceneTargetY), 1.0f);
        EXPECT_FLOAT_EQ (pending (c.moveRow, velmor::kSceneTargetX), notPending);
        EXPECT_FLOAT_EQ (pending (c.depthScene, velmor::kSceneTargetDepth), 1.0f) << "auto depth raises a depth of 0";

        for (int scene = 0; scene < velmor::kSceneTargetScenes; ++scene)
        {
            if (scene == c.moveRow || scene == c.depthScene)
                continue;
            for (int target = 0; target < velmor::kSceneTargetsPerScene; ++target)
                EXPECT_FLOAT_EQ (pending (scene, target), notPending) << scene << " " << target;
        }
    }
}

TEST_F (HardwareXyMidi, AutoDepthRaisesOnlyADepthOfZero)
{
    rig->setPlain ("vectorAmount", 0.0f);
    moveX (64);
    EXPECT_FLOAT_EQ (pending (0, velmor::kSceneTargetDepth), 1.0f);
    serveMessageThread (*rig);
    EXPECT_FLOAT_EQ (plain ("vectorAmount"), 100.0f);

    rig->setPlain ("vectorAmount", 50.0f);
    moveX (70);
    EXPECT_FLOAT_EQ (pending (0, velmor::kSceneTargetDepth), notPending) << "a depth above 0 stays";
    // Pushes the pending X of 70 to its parameter, so the last part starts with nothing waiting.
    serveMessageThread (*rig);

    // Applying replaces the whole record, so the current settings are read first and only one
    // field is changed; the controller assignments from SetUp survive.
    auto settings = processor().unpackHardwareXySettings();
    settings.autoDepth = false;
    processor().applyHardwareXySettings (settings, false);
    rig->setPlain ("vectorAmount", 0.0f);
    moveX (80);
    EXPECT_FLOAT_EQ (pending (0, velmor::kSceneTargetDepth), notPending) << "auto depth off";
    EXPECT_NEAR (pending (0, velmor::kSceneTargetX), 80.0f / 127.0f, 1.0e-6f);
}

TEST_F (HardwareXyMidi, NothingMovesWhileAParameterBatchIsOpen)
{
    processor().beginParameterBatch();
    moveX (127);
    EXPECT_FLOAT_EQ (pending (0, velmor::kSceneTargetX), notPending);
    processor().endParameterBatch();

    // A value other than 127 tells the two moves apart: 100 gives about 0.787, while the move made
    // during the batch would give 1.0.
    moveX (100);
    EXPECT_NEAR (pending (0, velmor::kSceneTargetX), 100.0f / 127.0f, 1.0e-6f) << "the next move counts";
}

TEST_F (HardwareXyMidi, ARepeatedValueIsANewMove)
{
    moveX (127);
    serveMessageThread (*rig);
    // The parameter now differs from the controller's last position. If equal controller values
    // were filtered out, the second 127 would leave it at 20 instead of returning it to 100.
    rig->setPlain ("scenePosition0X", 20.0f);

    moveX (127);
    EXPECT_FLOAT_EQ (pending (0, velmor::kSceneTargetX), 1.0f);
    serveMessageThread (*rig);
    EXPECT_FLOAT_EQ (plain ("scenePosition0X"), 100.0f);
}

TEST_F (HardwareXyMidi, OtherMessagesMoveNothing)
{
    const juce::uint8 sysex[] = { 0xf0, 0x7d, 0x10, 0x10, 0xf7 };
    // Masked to seven bits, 0x90 would become 16, which is X's controller, so the data byte has to
    // be rejected rather than masked.
    const juce::uint8 wideController[] = { 0xb0, 0x90, 0x7f }; // controller 144: not a controller number
    rig->midi.addEvent (juce::MidiMessage (sysex, (int) sizeof (sysex)), 0);
    rig->midi.addEvent (juce::MidiMessage (wideController, (int) sizeof (wideController)), 0);
    // Note 16 shares its number with X's controller; only the kind of message tells them apart.
    rig->midi.addEvent (juce::MidiMessage::noteOn (1, 16, (juce::uint8) 127), 0);
    rig->midi.addEvent (juce::MidiMessage::pitchWheel (1, 16383), 0);
    // Messages cut short of their kind's length: X's controller without its
    // value, a pitch bend without its high byte.
    const juce::uint8 cutController[] = { 0xb0, 16, 0x7f };
    const juce::uint8 cutBend[] = { 0xe0, 0x7f, 0x7f };
    // The length of 2 keeps the third byte of the array out of the buffer, so the value 0x7f never
    // arrives.
    rig->midi.addEvent (cutController, 2, 0);
    rig->midi.addEvent (cutBend, 2, 0);
    rig->render();

    for (int scene = 0; scene < velmor::kSceneTargetScenes; ++scene)
        for (int target = 0; target < velmor::kSceneTargetsPerScene; ++target)
            EXPECT_FLOAT_EQ (pending (scene, target), notPending) << scene << " " << target;
}

TEST_F (HardwareXyMidi, ALearnThroughTheBlockAssignsAndSavesTheFile)
{
    // Starts from default settings, which are disabled and have no sources, so what is checked
    // below comes from the learn.
    processor().applyHardwareXySettings ({}, false);
    ASSERT_FALSE (userFolder.settingsFile().exists());

    EXPECT_EQ (processor().beginHardwareXyLearn (1), 2);
    // Axis 1 is Y. The controller goes from 0 to 127 on channel 4, and the learned axis is bound
    // to that channel as well as to controller 5.
    send (juce::MidiMessage::controllerEvent (4, 5, 0));
    send (juce::MidiMessage::controllerEvent (4, 5, 127));
    serveMessageThread (*rig);

    const auto settings = processor().unpackHardwareXySettings();
    EXPECT_TRUE (settings.enabled);
    EXPECT_EQ (settings.y.source, HardwareXyAxis::sourceController);
    EXPECT_EQ (settings.y.controller, 5);
    EXPECT_EQ (settings.y.channel, 4);
    EXPECT_EQ (processor().getHardwareXyLearnRequest(), 0u);

    const auto saved = velmor::midixy::readSettingsFile (userFolder.settingsFile());
    ASSERT_TRUE (saved.tree.isValid()) << saved.problem;
    EXPECT_EQ (velmor::hardwarexy::fromTree (saved.tree), settings);
}

TEST_F (HardwareXyMidi, ACalibrationEndsOnlyWhenEveryAxisWithASourceTravelled)
{
    EXPECT_FALSE (processor().applyPendingHardwareXy()) << "no calibration runs";
    ASSERT_TRUE (processor().beginHardwareXyCalibration());

    // X travels half its range, Y only 0.03.
    for (const int value : { 20, 84 })
        moveX (value);
    for (const int value : { 10, 13 })
        send (juce::MidiMessage::controllerEvent (1, 17, value));
    EXPECT_FLOAT_EQ (pending (0, velmor::kSceneTargetX), notPending) << "a calibration moves no scene";

    // One axis with enough travel is not enough: X covers 64 of 127 steps but Y only 3, so nothing
    // is applied and the calibration stays open.
    EXPECT_FALSE (processor().applyPendingHardwareXy());
    EXPECT_TRUE (processor().isHardwareXyCalibrating()) << "it keeps collecting";

    // Widens Y to 10 to 30. The minimum of 10 was collected before the refused attempt, so that
    // attempt must not clear the collected range.
    send (juce::MidiMessage::controllerEvent (1, 17, 30));
    EXPECT_TRUE (processor().applyPendingHardwareXy());
    EXPECT_FALSE (processor().isHardwareXyCalibrating());

    const auto settings = processor().unpackHardwareXySettings();
    EXPECT_NEAR (settings.x.minimum, 20.0f / 127.0f, 1.0f / 65535.0f);
    EXPECT_NEAR (settings.x.maximum, 84.0f / 127.0f, 1.0f / 65535.0f);
    EXPECT_NEAR (settings.y.minimum, 10.0f / 127.0f, 1.0f / 65535.0f);
    EXPECT_NEAR (settings.y.maximum, 30.0f / 127.0f, 1.0f / 65535.0f);
    EXPECT_TRUE (userFolder.settingsFile().existsAsFile());
}

TEST_F (HardwareXyMidi, AnAxisWithoutASourceKeepsItsRange)
{
    auto settings = processor().unpackHardwareXySettings();
    // A default axis has no source and can never travel, so the calibration must finish on X
    // alone.
    settings.y = {};
    processor().applyHardwareXySettings (settings, false);
    ASSERT_TRUE (processor().beginHardwareXyCalibration());

    for (const int value : { 20, 84 })
        moveX (value);
    ASSERT_TRUE (processor().applyPendingHardwareXy());

    const auto calibrated = processor().unpackHardwareXySettings();
    // The width is the difference of two stored ends, each allowed an error of 1/65535, hence
    // twice that tolerance.
    EXPECT_NEAR (calibrated.x.maximum - calibrated.x.minimum, 64.0f / 127.0f, 2.0f / 65535.0f);
    EXPECT_EQ (calibrated.y, settings.y);
}

TEST_F (HardwareXyMidi, ACalibrationNeedsAnAxisWithASource)
{
    processor().applyHardwareXySettings ({}, false);
    EXPECT_FALSE (processor().beginHardwareXyCalibration());
    EXPECT_FALSE (processor().isHardwareXyCalibrating());
}

TEST (SceneTargetStamps, TheCounterNeverHandsOutZero)
{
    // Starts two below the wrap, so the three calls give 0xffffffff, then 1 in place of 0, then 2.
    std::atomic<uint32_t> counter{ 0xfffffffeu };
    EXPECT_EQ (velmor::nextSceneTargetStamp (counter), 0xffffffffu);
    EXPECT_EQ (velmor::nextSceneTargetStamp (counter), 1u) << "0 is skipped when the counter wraps";
    EXPECT_EQ (velmor::nextSceneTargetStamp (counter), 2u);
    // The stamp fills the upper 32 bits of the word, and the value is read back from the same word
    // unchanged.
    EXPECT_EQ (velmor::stampedSceneTargetWord (3u, 1.0f) >> 32, 3u);
    EXPECT_FLOAT_EQ (velmor::sceneTargetWordValue (velmor::stampedSceneTargetWord (3u, 0.25f)), 0.25f);
}

} // namespace
