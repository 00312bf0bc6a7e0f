// The refresh of module visuals at the timer rate: a visual repaints when what
// it shows changed and never otherwise, and the values the refresh reads
// through its ids resolved once agree with the picture's reads by id.

#include "ui/modulation/ModuleVisualRefresh.h"
#include "RepaintCounter.h"
#include "engine/EngineDisplaySnapshot.h"
#include "processor/VelmoraAudioProcessor.h"
#include "ui/modulation/LfoPreview.h"
#include "ui/modulation/VelmoraEnvelopeEditor.h"
#include "ui/shell/controls/PropertyKeys.h"
#include "ui/shell/visuals/VelmoraModuleVisual.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace
{
using velmor::test::RepaintCounter;

// Calls refreshLfoPreview by hand in place of a timer and counts the repaints that follow. A test
// sets parameters, makes a visual whose first refresh is already done, changes something and looks
// at what one more refresh causes. Order matters: values set before makeVisual are the baseline,
// values set after it are the change under test. The last table instead compares the rate and
// vector position stored by a refresh with the same rules fed by parameterValue.
struct Setting
{
    const char* id;
    float value;
};

// Has no gtest base of its own, because plain and parameterised tests share it. Were it derived
// from ::testing::Test, the classes that add TestWithParam would inherit Test twice.
class RefreshFixture
{
protected:
    // Takes the value in the parameter's own units and normalises it for the host call. An unknown
    // id is a fatal failure that leaves only this helper, so the calling test carries on after it.
    void setPlain (const char* id, float value)
    {
        auto* p = processor.getParameterTree().getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    /** A visible visual whose repaints are counted; its first refresh is done. */
    std::unique_ptr<VelmoraModuleVisual> makeVisual (int kind, int index)
    {
        // Size and visibility come before the refresh because JUCE drops repaints of empty or
        // hidden components. The first refresh takes in the starting values; the count is cleared
        // after it so that this setup does not show up in a test.
        auto visual = std::make_unique<VelmoraModuleVisual> (processor, kind, index);
        visual->setBounds (0, 0, 300, 160);
        visual->setVisible (true);
        counter = &velmor::test::countRepaints (*visual);
        refresh (*visual);
        counter->count = 0;
        return visual;
    }

    // Used for every kind of visual in these tests, not just LFO pictures, although the function
    // it calls is named after the LFO preview. Pass live as true to have the snapshot's engine
    // values shown.
    void refresh (VelmoraModuleVisual& visual, bool live = false)
    {
        velmor::ui::refreshLfoPreview (visual, snapshot, live);
    }

    // Clears the count first, so repaints from a parameter change, a rename or a new parent are
    // left out and the result belongs to this one refresh. Needs a visual from makeVisual, which
    // sets the counter.
    int repaintsOf (VelmoraModuleVisual& visual)
    {
        counter->count = 0;
        refresh (visual);
        return counter->count;
    }

    VelmoraAudioProcessor processor;
    velmor::EngineDisplaySnapshot snapshot{};
    // Not owned; it follows the visual made last. A test that makes a second visual can no longer
    // count the first one's repaints through repaintsOf.
    RepaintCounter* counter = nullptr;
};

// The setup puts the visual into the mode in which the change can be seen: with sceneFactoryMap at
// 2, for example, the position comes from the sceneFactory2 ids, so moving sceneFactory2X must
// repaint.
struct RepaintCase
{
    const char* name;
    int kind, index;
    std::optional<Setting> setup; // applied before the visual is made
    Setting change;               // something the visual shows
};

class ModuleVisualRepaints : public RefreshFixture, public ::testing::TestWithParam<RepaintCase>
{
};

TEST_P (ModuleVisualRepaints, OnlyWhenWhatItShowsChanges)
{
    const auto& c = GetParam();
    // Must run before the visual is made; applied later, the setup itself would count as a change
    // and spoil the first expectation of zero.
    if (c.setup.has_value())
        setPlain (c.setup->id, c.setup->value);
    auto visual = makeVisual (c.kind, c.index);
    EXPECT_EQ (repaintsOf (*visual), 0) << "nothing changed";
    setPlain ("masterGain", -3.0f);
    EXPECT_EQ (repaintsOf (*visual), 0) << "a parameter the visual does not show";
    // The new value has to differ from the one already shown, or no repaint follows. Keep this in
    // mind when adding a row or altering a parameter's default.
    setPlain (c.change.id, c.change.value);
    EXPECT_EQ (repaintsOf (*visual), 1) << c.change.id << " changed";
    EXPECT_EQ (repaintsOf (*visual), 0) << "once per change";
}

// Indices count from 0 while the ids count from 1: index 2 goes with lfo3, osc3 and env3. The two
// curve rows first raise the point count to 4, which brings the changed points 2 and 3 inside it.
INSTANTIATE_TEST_SUITE_P (
    Kinds,
    ModuleVisualRepaints,
    ::testing::Values (
        RepaintCase{ "VectorX", 0, 0, std::nullopt, { "vectorX", 80.0f } },
        RepaintCase{ "FactorySceneThroughTheShownPosition",
                     1,
                     0,
                     Setting{ "sceneFactoryMap", 2.0f },
                     { "sceneFactory2X", 31.0f } },
        RepaintCase{ "OwnBankPosition", 0, 0, Setting{ "sceneOwnXY", 1.0f }, { "scenePosition0Y", 12.0f } },
        RepaintCase{ "FxSlotType", 2, 0, std::nullopt, { "fxSlot3TypeCode", 14.0f } },
        RepaintCase{ "FilterRouting", 2, 0, std::nullopt, { "filterRouting", 2.0f } },
        RepaintCase{ "WarpOfOscillatorC", 3, 2, std::nullopt, { "osc3WarpAmount", 40.0f } },
        RepaintCase{ "UnisonCurve", 4, 0, std::nullopt, { "unisonCurve", 100.0f } },
        RepaintCase{ "MacroLevel", 6, 0, std::nullopt, { "macro3", 70.0f } },
        RepaintCase{ "OlderLfoCurvePoint", 7, 2, Setting{ "lfo3CustomCountV2", 4.0f }, { "lfo3CustomY2V2", 40.0f } },
        RepaintCase{ "NewerLfoCurvePoint", 7, 5, Setting{ "lfo6CountV6", 4.0f }, { "lfo6Curve3V6", 30.0f } },
        RepaintCase{ "LfoRateThroughThePreview", 7, 1, std::nullopt, { "lfo2RateHz", 5.0f } },
        RepaintCase{ "NewerLfoSync", 7, 6, std::nullopt, { "lfo7TempoSyncV7", 1.0f } },
        RepaintCase{ "LfoLorenzMode", 7, 0, std::nullopt, { "lfo1LorenzV73", 1.0f } },
        RepaintCase{ "StepGate", 8, 0, std::nullopt, { "seq5Gate", 20.0f } },
        RepaintCase{ "EnvelopeDecay", 9, 2, std::nullopt, { "env3DecayMs", 900.0f } },
        RepaintCase{ "FxChainSlotEnabled", 10, 0, std::nullopt, { "fxSlot2Enabled", 0.0f } }),
    [] (const auto& info) { return std::string (info.param.name); });

class ModuleVisualRefreshTest : public RefreshFixture, public ::testing::Test
{
};

TEST_F (ModuleVisualRefreshTest, CurvePointsPastTheCountAreNotShown)
{
    setPlain ("lfo3CustomCountV2", 2.0f);
    auto visual = makeVisual (VelmoraModuleVisual::lfoWave, 2);
    setPlain ("lfo3CustomY5V2", 40.0f);
    EXPECT_EQ (repaintsOf (*visual), 0) << "point 5 of 2";
    // The count now takes in point 5, whose value was changed earlier without a repaint. Both
    // differences reach the picture in a single repaint.
    setPlain ("lfo3CustomCountV2", 5.0f);
    EXPECT_EQ (repaintsOf (*visual), 1);
}

TEST_F (ModuleVisualRefreshTest, AnEnvelopeVisualShowsItsOwnEnvelopesStage)
{
    // The engine writes ENV n's level, progress and stage at words 4 + 3 (n - 1):
    // give each envelope a stage of its own and see which one each visual takes.
    for (int e = 0; e < 8; ++e)
    {
        // For e = 2 this fills words 10, 11 and 12 with level 0.3, progress 0.5 and stage 3. As
        // level and stage differ per envelope, a wrong offset or stride would show up as another
        // envelope's numbers.
        snapshot.setFloat (4 + 3 * e, 0.1f * (float) (e + 1));
        snapshot.setFloat (5 + 3 * e, 0.5f);
        snapshot.setInt (6 + 3 * e, e + 1);
    }
    snapshot.setInt (velmor::EngineDisplaySnapshot::versionWord, 2);

    for (int index = 0; index < 4; ++index)
    {
        auto visual = makeVisual (VelmoraModuleVisual::envelopeHost, index);
        ASSERT_NE (visual->getEnvelopeEditor(), nullptr);
        // makeVisual has refreshed without live data, so this call is the one that hands the
        // snapshot to the hosted editor.
        refresh (*visual, true);
        const auto& shown = visual->getEnvelopeEditor()->getLiveDisplay();
        EXPECT_TRUE (visual->getEnvelopeEditor()->isLiveDisplayShown());
        EXPECT_EQ (shown.stage, index + 1) << "ENV " << index + 1;
        EXPECT_FLOAT_EQ (shown.x, 0.1f * (float) (index + 1)) << "ENV " << index + 1;
    }
}

TEST_F (ModuleVisualRefreshTest, MacroNamesAndColoursRepaintTheMacroCards)
{
    auto visual = makeVisual (VelmoraModuleVisual::macroCards, 0);
    // Macro indices count from 0 and the stored properties from 1: index 2 is the name3 edited
    // further down.
    processor.setMacroName (2, "Wobble");
    EXPECT_EQ (repaintsOf (*visual), 1) << "the macro block appears with a new name";
    EXPECT_EQ (repaintsOf (*visual), 0);
    processor.setMacroName (2, "Wobble 2");
    EXPECT_EQ (repaintsOf (*visual), 1) << "a name in the block the visual found before";
    processor.setMacroColour (5, 3);
    EXPECT_EQ (repaintsOf (*visual), 1) << "a colour";
    processor.setMacroName (4, processor.macroName (4));
    EXPECT_EQ (repaintsOf (*visual), 0) << "the same name again";

    // A state that replaces the tree (as a loaded preset does) brings its own block.
    auto replaced = processor.getParameterTree().copyState();
    // copyState gives a separate tree, so the edit below stays out of the live state until
    // replaceState. The block exists in it because the renames above have already created it.
    auto block = replaced.getChildWithName ("Macro2State");
    ASSERT_TRUE (block.isValid());
    block.setProperty ("name3", "Swell", nullptr);
    processor.getParameterTree().replaceState (replaced);
    ASSERT_EQ (processor.macroName (2), "Swell");
    EXPECT_EQ (repaintsOf (*visual), 1) << "the new state's block is read";
    // A visual that still held the block of the old tree would miss this rename, since the
    // processor now writes to the new one.
    processor.setMacroName (2, "Swell 2");
    EXPECT_EQ (repaintsOf (*visual), 1) << "and followed after the replacement";
}

TEST_F (ModuleVisualRefreshTest, AFrameOnAnAncestorIsReadAndWins)
{
    juce::Component host;
    auto visual = makeVisual (VelmoraModuleVisual::unisonSpread, 0);
    host.addAndMakeVisible (*visual);
    auto frame = std::make_unique<juce::DynamicObject>();
    frame->setProperty ("unisonCurve", 55.0);
    // juce::var takes over the released object and counts its references, so the frame lives as
    // long as the property holds it.
    host.getProperties().set (velmor::ui::property::effectiveFrame, juce::var (frame.release()));
    EXPECT_EQ (repaintsOf (*visual), 1) << "the frame's value is shown";
    // The live value moves to 90 while the frame still says 55. Removing the frame then changes
    // the shown value from 55 to 90, which is the one repaint expected below.
    setPlain ("unisonCurve", 90.0f);
    EXPECT_EQ (repaintsOf (*visual), 0) << "the live value is hidden behind the frame";
    host.getProperties().remove (velmor::ui::property::effectiveFrame);
    EXPECT_EQ (repaintsOf (*visual), 1) << "without the frame the live value shows";
    host.removeChildComponent (visual.get());
}

TEST_F (ModuleVisualRefreshTest, FxOrderChangesRepaintTheSignalFlow)
{
    // Two effects are the least that can change places. A negative return means that the effect
    // was not added, and the order test would then prove nothing.
    ASSERT_GE (processor.addFxEffect (12, 0), 0);
    ASSERT_GE (processor.addFxEffect (13, 0), 0);
    auto visual = makeVisual (VelmoraModuleVisual::signalFlow, 0);
    const auto first = processor.getActiveFxSlotAt (0);
    ASSERT_GE (first, 0);
    processor.reorderFxChain (first, 1);
    // Guards the premise: had the reorder left the chain as it was, a missing repaint would be
    // correct and the next line would mislead.
    ASSERT_NE (processor.getActiveFxSlotAt (0), first);
    EXPECT_EQ (repaintsOf (*visual), 1) << "the chain order is shown";
    EXPECT_EQ (repaintsOf (*visual), 0);
}

/** The shown vector position and the LFO preview rate are what the picture's
    rules give from reads by id, frames included. */
struct RuleCase
{
    const char* name;
    std::vector<Setting> settings;
    std::vector<Setting> frame; // published on the visual's parent
};

class RefreshAgreesWithTheRules : public RefreshFixture, public ::testing::TestWithParam<RuleCase>
{
};

TEST_P (RefreshAgreesWithTheRules, VectorPositionAndLfoRate)
{
    const auto& c = GetParam();
    for (const auto& s : c.settings)
        setPlain (s.id, s.value);
    juce::Component host;
    auto frame = std::make_unique<juce::DynamicObject>();
    for (const auto& s : c.frame)
        frame->setProperty (s.id, s.value);
    // Rows without frame values still publish an empty frame, so their reads also pass through a
    // host that has one.
    host.getProperties().set (velmor::ui::property::effectiveFrame, juce::var (frame.release()));

    // Indices 1 and 5 stand for lfo2 and lfo6, whose ids are spelt differently (lfo2RateHz,
    // lfo6RateV6). Rows in the table therefore set those two LFOs; settings for another one would
    // not be looked at.
    for (const int lfo : { 1, 5 })
    {
        VelmoraModuleVisual visual (processor, VelmoraModuleVisual::lfoWave, lfo);
        host.addAndMakeVisible (visual);
        refresh (visual);
        // Reads through the visual at the moment of the call, so the expected rate sees the same
        // frame and live values as the refresh just done.
        const auto byId = [&visual] (const juce::String& id) { return visual.parameterValue (id); };
        EXPECT_FLOAT_EQ (visual.previewRate,
                         velmor::ui::effectiveLfoRateHz (byId, visual.lfoPrefix(), processor.getTempoBpm()))
            << "LFO " << lfo + 1;
        host.removeChildComponent (&visual);
    }
    VelmoraModuleVisual visual (processor, VelmoraModuleVisual::motionTrajectory, 0);
    host.addAndMakeVisible (visual);
    refresh (visual);
    const auto expected =
        velmor::ui::currentVectorPosition ([&visual] (const juce::String& id) { return visual.parameterValue (id); });
    EXPECT_FLOAT_EQ (visual.shownVectorPosition.x, expected.x);
    EXPECT_FLOAT_EQ (visual.shownVectorPosition.y, expected.y);
    host.removeChildComponent (&visual);
}

// The last row sends its map number through the frame because a frame value does not pass through
// a parameter's range, as a value given to setPlain does. That lets 7 reach the rule unchanged.
INSTANTIATE_TEST_SUITE_P (
    Table,
    RefreshAgreesWithTheRules,
    ::testing::Values (
        RuleCase{ "Defaults", {}, {} },
        RuleCase{ "PlainPositionAndRates",
                  { { "vectorX", 20.0f }, { "vectorY", 70.0f }, { "lfo2RateHz", 3.0f }, { "lfo6RateV6", 7.0f } },
                  {} },
        RuleCase{ "SecondRateAndOwnBank",
                  { { "lfo2UseRateHz2", 1.0f },
                    { "lfo2RateHz2", 11.0f },
                    { "sceneOwnXY", 1.0f },
                    { "homeSceneBank", 2.0f },
                    { "scenePosition2X", 65.0f },
                    { "scenePosition2Y", 15.0f } },
                  {} },
        RuleCase{ "SyncedAndFactoryScene",
                  { { "lfo2TempoSync", 1.0f },
                    { "lfo6TempoSyncV7", 1.0f },
                    { "lfo6SyncDivisionV7", 3.0f },
                    { "sceneFactoryMap", 3.0f },
                    { "sceneFactory3X", 44.0f },
                    { "sceneFactory3Y", 81.0f } },
                  {} },
        RuleCase{ "FramesOverrideTheLiveValues",
                  { { "vectorX", 20.0f } },
                  { { "vectorX", 90.0f }, { "lfo2RateHz", 9.0f }, { "lfo6RateV6", 0.5f } } },
        RuleCase{ "AFrameMapsAFactorySceneBeyondTheTable", {}, { { "sceneFactoryMap", 7.0f } } }),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace
