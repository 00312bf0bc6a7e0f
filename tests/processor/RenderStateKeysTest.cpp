/*
 * Checks the settings the processor keeps as plain properties of its state tree: editor
 * appearance, render overrides and render locks. Values go in through the setters, or straight
 * into the tree, and are read back both raw and through the getters, so limits on writing and on
 * reading are tested apart. A listener counts which writes tell the host that the project changed.
 * The last test carries the keys to a second processor through a saved block.
 */
#include "ProcessorStateSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace
{

/** Counts the host notifications of non-parameter state changes. */
struct HostChangeCounter : juce::AudioProcessorListener
{
    // Goes up only for changes flagged as non-parameter state; other processor changes pass
    // uncounted.
    int stateChanges = 0;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.nonParameterStateChanged)
            ++stateChanges;
    }
};

class RenderStateKeys : public testing::Test
{
protected:
    void SetUp() override { processor.addListener (&host); }
    void TearDown() override { processor.removeListener (&host); }

    // The fallback 999 is no expected value in these tests, so a key that was never written cannot
    // pass for a stored one.
    int stored (const char* key)
    {
        return static_cast<int> (processor.getParameterTree().state.getProperty (key, 999));
    }

    VelmoraAudioProcessor processor;
    // Destroyed before the processor, being declared after it, which is why TearDown takes it off
    // the listener list.
    HostChangeCounter host;
};

// One write and its outcome: the setter and getter are member pointers, so a single loop can drive
// different keys.
struct EditorKeyCase
{
    const char* label;
    void (VelmoraAudioProcessor::*set) (int);
    int (VelmoraAudioProcessor::*get)() const;
    const char* key;
    int written;
    int expected;
};

TEST_F (RenderStateKeys, EditorKeysAreLimitedWhenWritten)
{
    using P = VelmoraAudioProcessor;
    // The skin is clamped, 20 to 14 and -2 to 0, but the atmosphere is not: 9 gives 1, which is
    // binary 1001 with its low three bits kept.
    const EditorKeyCase cases[]{
        { "skinAbove", &P::setUiSkin, &P::getUiSkin, "uiSkin", 20, 14 },
        { "skinBelow", &P::setUiSkin, &P::getUiSkin, "uiSkin", -2, 0 },
        { "skinInside", &P::setUiSkin, &P::getUiSkin, "uiSkin", 7, 7 },
        { "atmosphereMasked", &P::setUiVectorAtmosphere, &P::getUiVectorAtmosphere, "uiVectorAtmosphere", 9, 1 },
        { "surfaceStyle", &P::setUiVectorSurfaceStyle, &P::getUiVectorSurfaceStyle, "uiVectorSurfaceStyle", 3, 1 },
        { "visualQuality", &P::setUiVisualQuality, &P::getUiVisualQuality, "uiVisualQuality", 8, 4 },
    };

    for (const auto& c : cases)
    {
        (processor.*c.set) (c.written);
        // The raw property is checked as well, since a getter that limits on reading would hide an
        // unlimited value in the tree.
        EXPECT_EQ (stored (c.key), c.expected) << c.label;
        EXPECT_EQ ((processor.*c.get)(), c.expected) << c.label;
    }

    EXPECT_EQ (host.stateChanges, 0) << "editor appearance keys do not mark the project modified";
    processor.getParameterTree().copyState();
    EXPECT_FALSE (processor.getUndoManager().canUndo()) << "state keys are written without undo";
}

TEST_F (RenderStateKeys, EditorKeysReadTheirDefaultsAndLimitStoredValues)
{
    // Nothing has been written yet, so these are the values the getters give for absent keys.
    EXPECT_EQ (processor.getUiSkin(), 0);
    EXPECT_EQ (processor.getUiVectorAtmosphere(), 7);
    EXPECT_EQ (processor.getUiVisualQuality(), 2);
    EXPECT_FALSE (processor.getUiInstrumentAutoPlay());
    EXPECT_TRUE (processor.getUiWavetableAudition());

    auto& state = processor.getParameterTree().state;
    // Writing to the tree directly goes round the setter, so only the getter's own limit can bring
    // -3 up to 0.
    state.setProperty ("uiSkin", -3, nullptr);
    EXPECT_EQ (processor.getUiSkin(), 0);

    // Numbers far outside int, and text that is not a whole number, still give a skin of 0..14.
    const std::array<std::pair<juce::var, int>, 7> skins{ { { 1.0e9, 14 },
                                                            { 1.0e30, 14 },
                                                            { -1.0e30, 0 },
                                                            { std::nan (""), 0 },
                                                            { "15", 14 },
                                                            { "1e9", 0 },
                                                            { "purple", 0 } } };
    // Text counts only when all of it is a whole number: "15" is read and clamped to 14, while
    // "1e9" gives 0 and not the 1 that its leading digit would suggest. The huge doubles must be
    // limited before any conversion to int, which is undefined outside int's range.
    for (const auto& [stored, expected] : skins)
    {
        state.setProperty ("uiSkin", stored, nullptr);
        EXPECT_EQ (processor.getUiSkin(), expected) << stored.toString();
    }
}

TEST_F (RenderStateKeys, PolyphonyOverrideTakesOnlyTheVoiceChoices)
{
    // A count that is not a voice choice is stored as -1, no override, and not rounded to a
    // neighbouring choice.
    processor.setPolyphonyOverride (12);
    EXPECT_EQ (stored ("polyphonyOverride"), -1);
    EXPECT_EQ (processor.getPolyphonyOverride(), -1);

    processor.setPolyphonyOverride (32);
    EXPECT_EQ (stored ("polyphonyOverride"), 32);
    EXPECT_EQ (processor.getPolyphonyOverride(), 32);
    EXPECT_EQ (host.stateChanges, 2) << "notified also for the refused value";
}

TEST_F (RenderStateKeys, QualityOverridesAcceptMinusOneToTwo)
{
    // One past the top falls back to -1 instead of being clamped to 2.
    processor.setRenderQualityOverride (3);
    EXPECT_EQ (processor.getRenderQualityOverride(), -1);
    processor.setRenderQualityOverride (2);
    EXPECT_EQ (stored ("renderQualityOverride"), 2);

    processor.setEngineQualityOverride (1);
    EXPECT_EQ (processor.getEngineQualityOverride(), 1);
    // Taken after the first write, so the comparison shows whether repeating the same value
    // notifies again.
    const int notified = host.stateChanges;
    processor.setEngineQualityOverride (1);
    EXPECT_EQ (host.stateChanges, notified) << "an unchanged engine override does nothing";
    processor.setEngineQualityOverride (5);
    EXPECT_EQ (stored ("engineQualityOverride"), -1);
}

TEST_F (RenderStateKeys, QualityAndVoiceChoicesGoToTheParameterWithoutAnOverride)
{
    VELMORA_REQUIRE_PARAMETERS (processor, "qualityMode", "voiceLimit")

    processor.setQualityMode (5);
    EXPECT_EQ (statetest::plainValue (processor, "qualityMode"), 2.0f);

    // Remembered because a refused count must leave the parameter as it was, whatever its default.
    const float voicesBefore = statetest::plainValue (processor, "voiceLimit");
    processor.setVoiceLimit (12);
    EXPECT_EQ (statetest::plainValue (processor, "voiceLimit"), voicesBefore) << "12 is not a voice choice";
    processor.setVoiceLimit (64);
    // The parameter holds the index of the choice, not the count: 64 voices is index 4.
    EXPECT_EQ (statetest::plainValue (processor, "voiceLimit"), 4.0f);
}

TEST_F (RenderStateKeys, QualityAndVoiceChoicesGoToTheOverrideWhileOneIsSet)
{
    VELMORA_REQUIRE_PARAMETERS (processor, "qualityMode", "voiceLimit")
    const float quality = statetest::plainValue (processor, "qualityMode");
    const float voices = statetest::plainValue (processor, "voiceLimit");

    // 0 is a real override, as only -1 means none, so the next call must change the override and
    // leave the parameter alone.
    processor.setEngineQualityOverride (0);
    processor.setQualityMode (2);
    EXPECT_EQ (processor.getEngineQualityOverride(), 2);

    processor.setPolyphonyOverride (8);
    processor.setVoiceLimit (16);
    EXPECT_EQ (processor.getPolyphonyOverride(), 16);

    EXPECT_EQ (statetest::plainValue (processor, "qualityMode"), quality);
    EXPECT_EQ (statetest::plainValue (processor, "voiceLimit"), voices);
}

TEST_F (RenderStateKeys, RenderLocksAcceptOnlyTheirSixKeys)
{
    processor.setRenderLock ("lockSomething", true);
    EXPECT_FALSE (processor.getParameterTree().state.hasProperty ("lockSomething"));
    EXPECT_EQ (host.stateChanges, 0);

    // These five and the tail lock below each notify once, which makes the six counted at the end;
    // the refused key added none.
    for (const char* key : { "lockMaster", "lockQuality", "lockPolyphony", "lockMidi", "lockFx" })
    {
        processor.setRenderLock (key, true);
        EXPECT_TRUE (processor.getStateBool (key)) << key;
    }

    processor.setRenderLock ("preserveFxTails", true);
    EXPECT_TRUE (processor.isPreservingFxTails());
    EXPECT_EQ (host.stateChanges, 6);
}

TEST_F (RenderStateKeys, WavetableAuditionNotifiesOnlyWhenItChanges)
{
    // The audition is on by default, so this is no change: the host hears nothing and the key
    // stays absent.
    processor.setUiWavetableAudition (true);
    EXPECT_EQ (host.stateChanges, 0);
    EXPECT_FALSE (processor.getParameterTree().state.hasProperty ("uiWavetableAudition"));

    processor.setUiWavetableAudition (false);
    EXPECT_FALSE (processor.getUiWavetableAudition());
    EXPECT_EQ (host.stateChanges, 1);

    // Off is already the default here, yet the count still rises from 1 to 2.
    processor.setUiInstrumentAutoPlay (false);
    EXPECT_EQ (host.stateChanges, 2) << "auto-play notifies every time";
}

TEST_F (RenderStateKeys, KeysTravelWithTheStateBlock)
{
    processor.setUiSkin (11);
    processor.setPolyphonyOverride (4);
    processor.setRenderLock ("preserveFxTails", true);

    // A new processor starts with skin 0, so the 11 read below can only have come from the block.
    VelmoraAudioProcessor restored;
    statetest::load (restored, statetest::save (processor));
    EXPECT_EQ (restored.getUiSkin(), 11);
    EXPECT_EQ (restored.getPolyphonyOverride(), 4);
    EXPECT_TRUE (restored.isPreservingFxTails());
}

} // namespace
