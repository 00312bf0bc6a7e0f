// The MODULATION page's LFO and envelope controls: what each is bound to, knobs
// moving their parameters and following them back, the LFO and ENV pages, the
// envelope mode's enablement, the handlers of the LFO wave, trigger and rate and
// of the envelope trigger, ENV 5 to 8 with their audio follow face, the activity
// strip, sampled rectangles, and a click through the window's peer.

#include "EditorTestSupport.h"
#include "ParameterValues.h"
#include "PeerClicks.h"
#include "PixelProbes.h"

#include "ui/modulation/ExtraEnvelopePanel.h"
#include "ui/modulation/ModulationGenerators.h"
#include "ui/modulation/VelmoraEnvelopeActivity.h"
#include "ui/shell/drawing/VelmoraPageBackground.h"
#include "ui/shell/editor/ModulationPageControls.h"
#include "ui/shell/editor/ModulationPageLayout.h"

namespace
{
using velmor::ui::ModulationGeneratorControls;
using velmor::ui::ModulationPageControls;
// Used both to show the page and to fetch its component, so the visibility checks look at the page
// that was opened.
constexpr int modulationPage = 3;

// Fixture for the page's generator controls. Tests call open first, then reach the page's controls
// and the generators inside them through page and controls, which dereference without a check.
// Parameters are read and written as plain values through plain and set.
class ModulationGeneratorsTest : public velmor::test::EditorFixture
{
protected:
    void TearDown() override
    {
        closeEditor();
        EditorFixture::TearDown();
    }
    VelmoraAudioProcessorEditor& open()
    {
        auto& e = openEditor();
        e.showPage (modulationPage);
        return e;
    }
    ModulationPageControls& page (VelmoraAudioProcessorEditor& e) { return *e.getModulationPageControls(); }
    ModulationGeneratorControls& controls (VelmoraAudioProcessorEditor& e) { return *page (e).generators; }
    juce::AudioProcessorValueTreeState& tree() { return processor->getParameterTree(); }
    float plain (const juce::String& id) { return velmor::test::plainValue (tree(), id, -12345.0f); }
    void set (const juce::String& id, float value)
    {
        // An ASSERT inside a helper leaves only the helper. A write to an unknown id is reported
        // with that id, and the calling test carries on.
        ASSERT_TRUE (velmor::test::setPlainValue (tree(), id, value)) << id;
    }
    juce::String undoName() { return processor->getUndoManager().getUndoDescription(); }
    // Gives the message loop three turns of 10 ms. triggerClick and some control updates arrive as
    // messages, so a check made straight after them could still see the old state.
    void settle()
    {
        for (int i = 0; i < 3; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    bool shows (VelmoraAudioProcessorEditor& e, const juce::Component& c)
    {
        // Tests visibility up to the page component. These editors are not on the desktop, where
        // JUCE's isShowing would return false for each component; the test with a real window does
        // use isShowing.
        return velmor::test::isVisibleBelow (c, *e.getPageComponent (modulationPage));
    }
};

// ---------------------------------------------------------------------------
// Bindings

TEST_F (ModulationGeneratorsTest, EachControlIsBoundToItsParameter)
{
    auto& e = open();
    auto& c = controls (e);
    struct Case
    {
        const char* componentId;
        // The ids follow no single pattern: LFO 1 to 4 use plain names such as lfo1PhaseDegrees,
        // LFO 5 to 8 use versioned ones such as lfo5PhaseV6, and ENV 1 has ids without any
        // envelope number, such as sustainPercent.
        const char* parameterId;
    };
    // Knobs carry their parameter id as their name; menus carry the id they stand for.
    const std::vector<Case> cases{
        { "generator.lfo1.phase", "lfo1PhaseDegrees" },
        { "generator.lfo4.phase", "lfo4PhaseDegrees" },
        { "generator.lfo5.phase", "lfo5PhaseV6" },
        { "generator.lfo6.SkewV7", "lfo6SkewV7" },
        { "generator.lfo8.SlewMsV7", "lfo8SlewMsV7" },
        { "generator.lfo7.AmountV6", "lfo7AmountV6" },
        { "generator.lfo2.rate", "lfo2RateHz" },
        { "generator.lfo5.rate", "lfo5RateV6" },
        { "mod.env1.sustainPercent", "sustainPercent" },
        { "mod.env1.ampEnvLoopSpeed", "ampEnvLoopSpeed" },
        { "mod.env1.velocityAmount", "velocityAmount" },
        { "generator.lfo3.scope", "lfo3Scope" },
        { "generator.lfo6.syncRate", "lfo6SyncDivisionV7" },
        { "generator.lfo1.rateMode", "lfo1TempoSync" },
        { "generator.lfo8.polarity", "lfo8PolarityV7" },
        { "generator.lfo4.wave", "lfo4Wave" },
        { "generator.lfo5.trigger", "lfo5RetriggerV6" },
    };
    for (const auto& k : cases)
    {
        // The lookup goes by component id and the comparison by component name, so a control wired
        // to the wrong parameter is reported under its own id.
        auto* component = findById (k.componentId);
        ASSERT_NE (component, nullptr) << k.componentId;
        EXPECT_EQ (component->getName(), k.parameterId) << k.componentId;
    }
    // The envelope knob table by slot: ENV 2 to 4 in nine-knob blocks, then the shared rows.
    const std::vector<std::pair<int, const char*>> slots{
        { 20, "env2AttackMs" },  { 28, "env2Velocity" },  { 31, "env3DecayMs" },   { 32, "env3Sustain" },
        { 46, "env4Velocity" },  { 47, "lfo1Amount" },    { 53, "env4Amount" },    { 57, "lfo4Skew" },
        { 58, "env2DelayMs" },   { 63, "env4LoopSpeed" }, { 64, "ampEnvDelayMs" }, { 76, "lfo5RateV6" },
        { 103, "lfo8SlewMsV7" },
    };
    // Slots in the knob array are fixed positions that other code indexes. ENV 2 begins at 20, ENV
    // 3 at 29 and ENV 4 at 38, so ENV 3's sustain is 23 + 9 = 32 and ENV 4's ninth knob is 46.
    // Inserting a knob in the middle would shift everything after it.
    for (const auto& [slot, id] : slots)
        EXPECT_EQ (c.knobs[(size_t) slot].getName(), id) << slot;
    EXPECT_EQ (findById ("mod.ampEnvLoop"), &c.loopButtons[0]);
    EXPECT_EQ (findById ("detail.env3Loop"), &c.loopButtons[2]);
    // The mode menus are not in envelope order: ENV 1 sits at index 3 and ENV 3 at index 1, unlike
    // loopButtons, where index 0 is ENV 1 and index 2 is ENV 3.
    EXPECT_EQ (findById ("generator.env1.mode"), &c.envelopeModes[3]);
    EXPECT_NE (findById ("detail.envProgress.4"), nullptr);
    EXPECT_NE (findById ("mod.envProgress.1"), nullptr);
    EXPECT_EQ (c.choices[24].getNumItems(), 2) << "RETRIGGER rows";
    // Each LFO owns a run of menus beginning at firstChoiceOf with a zero-based LFO number. Offset
    // 0 is the wave, 1 the trigger and 4 the division, whose 33 rows end at index 32.
    EXPECT_EQ (c.choices[(size_t) ModulationGeneratorControls::firstChoiceOf (2) + 4].getNumItems(), 33) << "DIV";
    EXPECT_EQ (c.choices[(size_t) ModulationGeneratorControls::firstChoiceOf (2) + 4].getItemText (32), "16/1 T");
}

TEST_F (ModulationGeneratorsTest, AKnobMovesItsParameterAndFollowsItBack)
{
    // Drives a sample of knobs both ways. The value sent back differs from the one the knob was
    // moved to, so the second check cannot pass on the knob's earlier position.
    auto& e = open();
    auto& c = controls (e);
    struct Case
    {
        int slot;
        const char* id;
        double moved, back;
    };
    const std::vector<Case> cases{
        { 1, "lfo1PhaseDegrees", 90.0, 180.0 }, // LFO 1 PHASE
        { 56, "lfo3Skew", 40.0, -20.0 },        // LFO 3 SKEW
        { 23, "env2Sustain", 35.0, 70.0 },      // ENV 2 SUSTAIN
        { 69, "releaseMs", 800.0, 120.0 },      // ENV 1 / AMP RELEASE
        { 102, "lfo8FadeInMsV7", 250.0, 40.0 }, // LFO 8 FADE
        { 62, "env3LoopSpeed", 50.0, -50.0 },   // ENV 3 LOOP SPEED
    };
    for (const auto& k : cases)
    {
        auto& knob = c.knobs[(size_t) k.slot];
        knob.setValue (k.moved, juce::sendNotificationSync);
        EXPECT_NEAR (plain (k.id), k.moved, 0.5) << k.id;
        set (k.id, (float) k.back);
        // The route from parameter to knob may go through the message loop, while the knob's own
        // write above was synchronous and needed no wait.
        settle();
        EXPECT_NEAR (knob.getValue(), k.back, 0.5) << k.id;
    }
    // A level knob writes the newer level parameter.
    c.knobs[47].setValue (60.0, juce::sendNotificationSync);
    // Slot 47 carries the name lfo1Amount, yet moving it writes lfo1LevelV47, so this knob's name
    // does not tell which parameter it changes.
    EXPECT_NEAR (plain ("lfo1LevelV47"), 60.0f, 0.5f);
    // The cycle gate and the LOOP toggle.
    c.gateSliders[1].setValue (25.0, juce::sendNotificationSync);
    // The gate sliders begin with ENV 2, so index 1 belongs to ENV 3.
    EXPECT_NEAR (plain ("env3CycleGateV68"), 25.0f, 0.5f);
    // The starting state is read rather than assumed, so the toggle check holds whatever the
    // default is.
    const bool looping = plain ("env3Loop") >= 0.5f;
    c.loopButtons[2].triggerClick();
    settle();
    EXPECT_EQ (plain ("env3Loop") >= 0.5f, !looping);
}

// ---------------------------------------------------------------------------
// Pages and enablement

TEST_F (ModulationGeneratorsTest, TheLfoAndEnvPagesShowTheOtherSet)
{
    auto& e = open();
    auto& c = controls (e);
    auto& p = page (e);
    // View 0 holds the LFOs and view 1 the envelopes. Each has two pages of its own, and this test
    // checks that flipping one leaves the other where it was.
    e.showModulationView (0);
    // Starts from page 1 whatever was shown before. With two pages, one press of Next is enough to
    // leave the second.
    if (p.lfoPageLabel.getText().startsWith ("2"))
        p.lfoNext.triggerClick();
    settle();
    EXPECT_TRUE (shows (e, *findById ("generator.lfo1.rate")));
    EXPECT_FALSE (shows (e, *findById ("generator.lfo5.rate")));
    p.lfoNext.triggerClick();
    settle();
    EXPECT_FALSE (shows (e, *findById ("generator.lfo1.rate")));
    EXPECT_TRUE (shows (e, *findById ("generator.lfo5.rate")));
    EXPECT_TRUE (shows (e, c.cycleModes[7]));
    EXPECT_FALSE (shows (e, c.shapeButtons[0]));
    // The same panel place now edits LFO 5: moving its PHASE writes the versioned id.
    auto* phase = findAs<juce::Slider> ("generator.lfo5.phase");
    ASSERT_NE (phase, nullptr);
    // Both sets share the same places on the page, and only visibility decides which one can be
    // edited. The write below to lfo5PhaseV6 shows that the visible knob belongs to LFO 5.
    EXPECT_EQ (phase->getBounds(), findById ("generator.lfo1.phase")->getBounds());
    phase->setValue (45.0, juce::sendNotificationSync);
    EXPECT_NEAR (plain ("lfo5PhaseV6"), 45.0f, 0.5f);

    // ENV page: ENV 1 - 4 controls or only ENV 5 to 8, with the subtitle; the LFO page stays.
    e.showModulationView (1);
    EXPECT_TRUE (shows (e, c.envelopePageLabel));
    EXPECT_FALSE (shows (e, p.lfoPageLabel));
    if (c.envelopePageLabel.getText().startsWith ("2"))
        c.envelopeNext.triggerClick();
    EXPECT_EQ (c.envelopePageLabel.getText(), "1 / 2  |  ENV 1 - 4");
    EXPECT_TRUE (shows (e, c.knobs[64]));
    EXPECT_FALSE (shows (e, *c.extraPanel));
    // Pushes the pending knob values into the state before the actions are counted. Otherwise they
    // could be recorded between the two counts and look like an undo action of the page button.
    juce::ignoreUnused (tree().copyState()); // the knob moves above are recorded now
    const int steps = processor->getUndoManager().getNumActionsInCurrentTransaction();
    c.envelopePrevious.triggerClick(); // both buttons flip the page
    settle();
    // The page number is a property of the state tree, not a parameter, so it travels with the
    // saved state and the host does not see it.
    EXPECT_EQ ((int) tree().state.getProperty ("uiEnvPage"), 1);
    EXPECT_EQ (c.envelopePageLabel.getText(), "2 / 2  |  ENV 5 - 8");
    // The background is taken as the page's first child, so it has to stay at the back, where the
    // controls are drawn over it.
    const auto* background =
        dynamic_cast<VelmoraPageBackground*> (e.getPageComponent (modulationPage)->getChildComponent (0));
    ASSERT_NE (background, nullptr);
    EXPECT_EQ (background->getSubtitle(), "ENV 5 | ENV 6 | ENV 7 | ENV 8");
    EXPECT_TRUE (shows (e, *c.extraPanel));
    // On the second page the panel for ENV 5 to 8 replaces everything else in the envelope view; a
    // sibling left visible would be drawn over it or take its clicks.
    for (auto* child : p.views[ModulationPageControls::envelopeView].getChildren())
        EXPECT_EQ (child->isVisible(), child == c.extraPanel.get()) << child->getComponentID();
    EXPECT_EQ (processor->getUndoManager().getNumActionsInCurrentTransaction(), steps) << "the page is no undo step";
    // The cards edit ENV 5 to 8.
    auto& card = c.extraPanel->getCard (1);
    // Cards count from 0 within the panel, while getEnvelopeIndex counts from 0 across all
    // envelopes: card 1 is index 5, which is ENV 6.
    EXPECT_EQ (card.getEnvelopeIndex(), 5);
    card.getDial (ExtraEnvelopePanel::Card::attackDial).getSlider().setValue (300.0, juce::sendNotificationSync);
    EXPECT_NEAR (plain ("env6AttackMs"), 300.0f, 1.0f);
    EXPECT_EQ (findById ("mod.env.graph8"), &c.extraPanel->getCard (3).getEditor());
    // The LFO view keeps its own page.
    e.showModulationView (0);
    EXPECT_TRUE (shows (e, *findById ("generator.lfo5.rate")));
    // Pressed while the LFO view is showing. The button must flip the envelope page back to the
    // first and also bring the envelope view forward.
    c.envelopeNext.triggerClick();
    settle();
    EXPECT_EQ (e.getModulationView(), 1);
    EXPECT_TRUE (shows (e, c.knobs[64]));
    EXPECT_FALSE (shows (e, *c.extraPanel));
}

TEST_F (ModulationGeneratorsTest, AStoredEnvPageOutsideItsRangeShowsTheNearestPage)
{
    // The page is read from a state property that may hold anything, so it is limited on the way
    // in: 7 becomes 1, -2 becomes 0, and text that is not a number counts as 0.
    auto& e = open();
    auto& c = controls (e);
    for (const auto& [stored, shown] :
         std::vector<std::pair<juce::var, int>>{ { 7, 1 }, { -2, 0 }, { "x", 0 }, { 1, 1 } })
    {
        tree().state.setProperty ("uiEnvPage", stored, nullptr);
        e.showModulationView (1);
        EXPECT_EQ (c.envelopePage, shown) << stored.toString();
        EXPECT_EQ (c.extraPanel->isVisible(), shown == 1) << stored.toString();
    }
    // The buttons only ever store 0 or 1.
    tree().state.setProperty ("uiEnvPage", 9, nullptr);
    // The stored 9 counts as the second page, so flipping gives 0. Working on the raw number
    // instead would store a value outside the range again.
    c.envelopeNext.triggerClick();
    settle();
    EXPECT_EQ ((int) tree().state.getProperty ("uiEnvPage"), 0);
}

TEST_F (ModulationGeneratorsTest, AdModeDisablesTheSustainStagesButNeverVelAmount)
{
    // Checks which envelope controls are available in each mode, then how ENV 2's trigger menu
    // reflects two different parameters.
    auto& e = open();
    auto& c = controls (e);
    e.showModulationView (1);
    struct Case
    {
        int envelope;
        const char* prefix;
    };
    for (const auto& k : std::vector<Case>{ { 0, "ampEnv" }, { 2, "env3" } })
    {
        // The panel description maps a position within an envelope to a slot in the shared knob
        // array, so the same positions can be checked for ENV 1 and ENV 3 although their knobs lie
        // in different blocks.
        const auto panel = velmor::ui::modulationpage::envelopePanel (k.envelope);
        const auto knob = [&] (int i) -> juce::Component& { return c.knobs[(size_t) panel.knobs[(size_t) i]]; };
        const auto caption = [&] (int i) -> juce::Component&
        { return c.knobCaptions[(size_t) panel.knobs[(size_t) i]]; };
        // AD mode is tried first and ADSR second, so the later pass also proves that the stages
        // are enabled again and not just disabled once.
        for (const float mode : { 1.0f, 0.0f })
        {
            set (juce::String (k.prefix) + "ADMode", mode);
            // The refresh is called directly, which keeps the check independent of any timer.
            e.refreshAmpEnvelopeSection();
            for (const int i : { 4, 5, 8 }) // SUSTAIN, RELEASE, R CURVE
            {
                EXPECT_EQ (knob (i).isEnabled(), mode < 0.5f) << k.prefix << " " << i;
                EXPECT_EQ (caption (i).isEnabled(), mode < 0.5f) << k.prefix << " " << i;
            }
            for (const int i : { 1, 3, 10 }) // ATTACK, DECAY, VEL AMOUNT
                EXPECT_TRUE (knob (i).isEnabled()) << k.prefix << " " << i;
        }
        for (const float loop : { 0.0f, 1.0f })
        {
            set (juce::String (k.prefix) + "Loop", loop);
            e.refreshAmpEnvelopeSection();
            // LOOP SPEED depends on the loop switch and not on the mode, hence a separate pass.
            EXPECT_EQ (knob (11).isEnabled(), loop >= 0.5f) << k.prefix;
        }
    }
    // The mode menu is bound: choosing AD writes the mode.
    c.envelopeModes[1].setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (plain ("env3ADMode"), 1.0f);

    // ENV 2's trigger: a stored grain trigger shows its item, a cycle trigger shows the gate.
    set ("env2GrainTriggerV227", 3.0f);
    e.refreshAmpEnvelopeSection();
    // One menu stands for two parameters. Trigger source n is item n + 1, so source 2 is item 3; a
    // stored grain trigger of 3 shows as item 10 and takes over the display.
    EXPECT_EQ (c.envelopeTriggers[0].getSelectedId(), 10);
    // The menu's name changes to the parameter it currently represents, so code that identifies
    // controls by name reaches the right one.
    EXPECT_EQ (c.envelopeTriggers[0].getName(), "env2GrainTriggerV227");
    EXPECT_FALSE (c.gateSliders[0].isVisible());
    set ("env2GrainTriggerV227", 0.0f);
    set ("env2TriggerSourceV24", 2.0f);
    e.refreshAmpEnvelopeSection();
    EXPECT_EQ (c.envelopeTriggers[0].getSelectedId(), 3);
    // The cycle gate appears for this trigger source and was hidden under the grain trigger above,
    // so the row is laid out according to the stored choice.
    EXPECT_TRUE (c.gateSliders[0].isVisible());
    EXPECT_TRUE (c.gateCaptions[0].isVisible());
}

// ---------------------------------------------------------------------------
// Handlers

TEST_F (ModulationGeneratorsTest, WaveAndTriggerPicksWriteTheirParameters)
{
    // The wave and trigger menus each stand for several parameters. Every pick has to set the ones
    // it needs and clear those that would override it, without disturbing the rest.
    auto& e = open();
    auto& c = controls (e);
    const auto wave = [&] (int lfo) -> juce::ComboBox&
    { return c.choices[(size_t) ModulationGeneratorControls::firstChoiceOf (lfo)]; };
    const auto trigger = [&] (int lfo) -> juce::ComboBox&
    { return c.choices[(size_t) ModulationGeneratorControls::firstChoiceOf (lfo) + 1]; };
    set ("lfo2Wave", 1.0f);
    set ("lfo2ShapeCircuitV55", 0.0f);
    wave (1).setSelectedItemIndex (7, juce::sendNotificationSync); // Lorenz
    EXPECT_EQ (plain ("lfo2LorenzV73"), 1.0f);
    // Lorenz is a switch laid over the wave. The stored wave of 1 survives under it.
    EXPECT_EQ (plain ("lfo2Wave"), 1.0f) << "Lorenz writes only its own switch";
    EXPECT_EQ (plain ("lfo2ShapeCircuitV55"), 0.0f);
    wave (1).setSelectedItemIndex (5, juce::sendNotificationSync); // Sample & Hold
    // Leaving Lorenz must clear its switch, or it would go on hiding the new choice. Sample & Hold
    // is itself an extension value of 2 laid over the wave, so lfo2Wave is again left at 1.
    EXPECT_EQ (plain ("lfo2LorenzV73"), 0.0f);
    EXPECT_EQ (plain ("lfo2WaveExtension"), 2.0f);
    EXPECT_EQ (plain ("lfo2Wave"), 1.0f) << "the stored wave stays";
    EXPECT_EQ (wave (1).getSelectedItemIndex(), 5) << "the menu shows what the parameters say";
    wave (1).setSelectedItemIndex (0, juce::sendNotificationSync); // Sine
    EXPECT_EQ (plain ("lfo2Wave"), 0.0f);
    // Sine is a basic wave, so the extension must return to 0; left at 2, the menu would still
    // read Sample & Hold.
    EXPECT_EQ (plain ("lfo2WaveExtension"), 0.0f);
    wave (5).setSelectedItemIndex (4, juce::sendNotificationSync); // Saw Down on LFO 6
    EXPECT_EQ (plain ("lfo6WaveV6"), 4.0f);
    wave (5).setSelectedItemIndex (6, juce::sendNotificationSync); // Continuous Morph
    EXPECT_EQ (plain ("lfo6ShapeCircuitV55"), 1.0f);
    // Continuous Morph is another overlay: the Saw Down stored just before stays at 4 underneath.
    EXPECT_EQ (plain ("lfo6WaveV6"), 4.0f);
    settle();
    EXPECT_EQ (c.shapeButtons[5].getButtonText(), "MORPH");

    set ("lfo3Retrigger", 1.0f);
    trigger (2).setSelectedItemIndex (2, juce::sendNotificationSync); // Transport
    EXPECT_EQ (plain ("lfo3TransportRetrigger"), 1.0f);
    // Transport adds its own switch on top of the retrigger, so both are on afterwards, while the
    // first-note switch stays off.
    EXPECT_EQ (plain ("lfo3Retrigger"), 1.0f) << "Transport keeps the retrigger";
    EXPECT_EQ (plain ("lfo3FirstNoteV205"), 0.0f);
    trigger (6).setSelectedItemIndex (3, juce::sendNotificationSync); // First Note on LFO 7
    EXPECT_EQ (plain ("lfo7FirstNoteV205"), 1.0f);
    EXPECT_EQ (plain ("lfo7TransportRetriggerV7"), 0.0f);
    trigger (6).setSelectedItemIndex (0, juce::sendNotificationSync);
    EXPECT_EQ (plain ("lfo7RetriggerV6"), 0.0f);
    // The first item has to clear the first-note switch as well as the retrigger, since First Note
    // was chosen just before.
    EXPECT_EQ (plain ("lfo7FirstNoteV205"), 0.0f);
}

TEST_F (ModulationGeneratorsTest, TheDivisionPickResetsTheVectorBeatsButARestoreDoesNot)
{
    // The same menu changes for two reasons: a user's pick must clear the vector beats, while a
    // parameter change that merely moves the menu must keep them. A handler that could not tell
    // the two apart would wipe restored settings.
    auto& e = open();
    auto& c = controls (e);
    auto& division = c.choices[(size_t) ModulationGeneratorControls::firstChoiceOf (0) + 4];
    set ("lfo1VectorSyncBeatsV88", 4.0f);
    const float stored = plain ("lfo1VectorSyncBeatsV88");
    // If the beats were already 0 here, the final check for 0 would prove nothing.
    ASSERT_GT (stored, 0.0f);
    // A division arriving from the parameter (automation, a restored state) keeps the beats.
    set ("lfo1SyncDivision", (float) ((division.getSelectedItemIndex() + 3) % 33));
    settle();
    EXPECT_EQ (plain ("lfo1VectorSyncBeatsV88"), stored);
    // Stepping by one modulo 33 always lands on a different row, wrapping from 32 to 0. A combo
    // box does not notify when the selection stays the same.
    division.setSelectedItemIndex ((division.getSelectedItemIndex() + 1) % 33, juce::sendNotificationSync);
    EXPECT_EQ (plain ("lfo1VectorSyncBeatsV88"), 0.0f);
}

TEST_F (ModulationGeneratorsTest, RateKnobsWriteTheRateAsOneStep)
{
    // Covers the meanings a rate knob can take: a frequency written to the extended rate, a bare
    // position while synced, and a frequency converted into a position.
    auto& e = open();
    auto& c = controls (e);
    set ("lfo1UseRateHz2", 0.0f);
    // A negative base means no reference position is in use, so the knob takes the plain frequency
    // route.
    set ("lfo1RateBaseV6", -1.0f);
    auto& rate = c.knobs[(size_t) ModulationGeneratorControls::rateKnobOf (0)];
    rate.setValue (3.5, juce::sendNotificationSync);
    EXPECT_EQ (plain ("lfo1UseRateHz2"), 1.0f) << "the extended rate is switched on first";
    EXPECT_NEAR (plain ("lfo1RateHz2"), 3.5f, 0.01f);
    EXPECT_EQ (undoName(), "Set LFO frequency");

    // With a reference rate position set and tempo sync on, the knob is that position.
    set ("lfo6RateBaseV6", 0.25f);
    set ("lfo6TempoSyncV7", 1.0f);
    e.showModulationView (0);
    // Called directly because the meaning, caption and range of the knob follow from the
    // parameters just set, and the knob must be switched over before it is moved.
    velmor::ui::syncLfoControls (c, tree());
    const int slot = ModulationGeneratorControls::rateKnobOf (5);
    EXPECT_EQ (c.knobCaptions[(size_t) slot].getText(), "RATE POS");
    EXPECT_NEAR (c.knobs[(size_t) slot].getValue(), 0.25, 0.001);
    c.knobs[(size_t) slot].setValue (0.6, juce::sendNotificationSync);
    EXPECT_NEAR (plain ("lfo6RateBaseV6"), 0.6f, 0.001f);
    // Free running under the extended law: Hz written as the law's position.
    set ("lfo6TempoSyncV7", 0.0f);
    set ("lfo6RateLawV199", 1.0f);
    velmor::ui::syncLfoControls (c, tree());
    EXPECT_EQ (c.knobCaptions[(size_t) slot].getText(), "RATE");
    // The range has grown to 200 Hz and the knob shows a frequency again. It still writes
    // lfo6RateBaseV6, a position from 0 to 1, so the value has to be converted on the way.
    EXPECT_EQ (c.knobs[(size_t) slot].getMaximum(), 200.0);
    c.knobs[(size_t) slot].setValue (20.0, juce::sendNotificationSync);
    EXPECT_NEAR (plain ("lfo6RateBaseV6"), (float) velmor::ui::lfoRateHzToNormalised (20.0), 0.001f);
    // The ends of the conversion are exact: 0.01 Hz maps to 0 and 200 Hz to 1.
    EXPECT_NEAR (velmor::ui::lfoRateHzToNormalised (0.01), 0.0, 1e-9);
    EXPECT_NEAR (velmor::ui::lfoRateHzToNormalised (200.0), 1.0, 1e-9);
}

TEST_F (ModulationGeneratorsTest, AnEnvelopeTriggerPickIsOneStepThatWritesOnlyWhatChanges)
{
    auto& e = open();
    auto& c = controls (e);
    struct Case
    {
        // Each pick sets one parameter and returns the other to 0. Item 10 gives grain 3 and
        // source 0, item 4 gives grain 0 and source 3, and item 1 clears both. The order makes
        // each case undo what the one before it left.
        int item;
        float grain, source;
    };
    for (const auto& k : std::vector<Case>{ { 10, 3.0f, 0.0f }, { 4, 0.0f, 3.0f }, { 1, 0.0f, 0.0f } })
    {
        c.envelopeTriggers[1].setSelectedId (k.item, juce::sendNotificationSync);
        EXPECT_EQ (plain ("env3GrainTriggerV227"), k.grain) << k.item;
        EXPECT_EQ (plain ("env3TriggerSourceV24"), k.source) << k.item;
        EXPECT_EQ (undoName(), "Change envelope trigger");
    }
    // The stored choice again writes nothing: the step stays empty.
    struct Counter : juce::AudioProcessorParameter::Listener
    {
        int changes = 0;
        void parameterValueChanged (int, float) override { ++changes; }
        // Gestures are counted along with values, so a pick that opened and closed a gesture
        // without changing anything would still be noticed.
        void parameterGestureChanged (int, bool) override { ++changes; }
    } counter;
    auto* grain = tree().getParameter ("env3GrainTriggerV227");
    auto* source = tree().getParameter ("env3TriggerSourceV24");
    grain->addListener (&counter);
    source->addListener (&counter);
    // Selected silently, so the direct call below is what performs the write. In that call the 2
    // is the zero-based envelope number, ENV 3, whose menu is at index 1; it is not the item id.
    c.envelopeTriggers[1].setSelectedId (2, juce::dontSendNotification);
    velmor::ui::applyEnvelopeTriggerChoice (c, *processor, 2);
    const int afterChange = counter.changes;
    EXPECT_GT (afterChange, 0);
    velmor::ui::applyEnvelopeTriggerChoice (c, *processor, 2);
    EXPECT_EQ (counter.changes, afterChange);
    // The counter is a local object, so it has to be detached from both parameters before it goes
    // out of scope.
    grain->removeListener (&counter);
    source->removeListener (&counter);
    // Unknown envelopes and an empty menu do nothing.
    velmor::ui::applyEnvelopeTriggerChoice (c, *processor, 0);
    velmor::ui::applyEnvelopeTriggerChoice (c, *processor, 9);
    // Id 0 means nothing is selected. The menu at index 2 belongs to envelope 3, so this call
    // passes the envelope check and has to stop at the empty menu.
    c.envelopeTriggers[2].setSelectedId (0, juce::dontSendNotification);
    velmor::ui::applyEnvelopeTriggerChoice (c, *processor, 3);
}

// ---------------------------------------------------------------------------
// ENV 5 to 8 and the activity strip

TEST_F (ModulationGeneratorsTest, ExtraEnvelopeCardsFollowModeLoopAndAudioFollow)
{
    // Checks the dials' availability first and the audio follow face second, on one card, with
    // refresh called by hand wherever a parameter is set from outside.
    auto& e = open();
    auto& c = controls (e);
    e.showModulationView (1);
    // Stored before the click, so the button flips from 0 to 1 and the extra panel is certain to
    // come up.
    tree().state.setProperty ("uiEnvPage", 0, nullptr);
    c.envelopeNext.triggerClick();
    settle();
    ASSERT_TRUE (shows (e, *c.extraPanel));
    auto& card = c.extraPanel->getCard (2); // ENV 7
    using Card = ExtraEnvelopePanel::Card;
    set ("env7ADMode", 1.0f);
    set ("env7Loop", 0.0f);
    card.refresh();
    // The first three depend on the mode and LOOP SPEED on the loop switch. Both parameters are
    // set together here, so all four go off now and come back on together below.
    for (const int i : { Card::sustainDial, Card::releaseDial, Card::releaseCurveDial, Card::loopSpeedDial })
        EXPECT_FALSE (card.getDial (i).isEnabled()) << i;
    EXPECT_TRUE (card.getDial (Card::velocityDial).isEnabled());
    set ("env7ADMode", 0.0f);
    set ("env7Loop", 1.0f);
    card.refresh();
    for (const int i : { Card::sustainDial, Card::releaseDial, Card::releaseCurveDial, Card::loopSpeedDial })
        EXPECT_TRUE (card.getDial (i).isEnabled()) << i;

    // AUDIO FOLLOW switches the face at once: input and follow dials, BASE LEVEL and VEL AMOUNT moved up.
    set ("env7AudioFollowModeV219", 0.0f);
    card.refresh();
    EXPECT_FALSE (card.isFollowingAudio());
    EXPECT_TRUE (card.getEditor().isVisible());
    EXPECT_FALSE (card.getInputBox().isVisible());
    card.getAudioFollowButton().triggerClick();
    // triggerClick posts its click, so the loop must run briefly before the parameter and the face
    // can be checked.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    EXPECT_EQ (plain ("env7AudioFollowModeV219"), 1.0f);
    EXPECT_TRUE (card.isFollowingAudio());
    EXPECT_FALSE (card.getEditor().isVisible());
    EXPECT_FALSE (card.getModeBox().isVisible());
    EXPECT_TRUE (card.getInputBox().isVisible());
    EXPECT_FALSE (card.getDial (Card::attackDial).isVisible());
    EXPECT_TRUE (card.getDial (Card::baseLevelDial).isVisible());
    EXPECT_TRUE (card.getFollowDial (3).isVisible());
    // Six columns share the card's width inside margins of 14. At a width of 770 a column is 742 /
    // 6 = 123 pixels in whole numbers, and the sixth begins at 14 + 5 * 123 = 629.
    const int a = (card.getWidth() - 28) / 6;
    EXPECT_EQ (card.getDial (Card::velocityDial).getBounds(), juce::Rectangle<int> (14 + 5 * a, 180, a, 90));
    card.getInputBox().setSelectedId (7, juce::sendNotificationSync);
    // Item ids start at 1 and parameter values at 0, so item 7 stores 6.
    EXPECT_EQ (plain ("env7AudioFollowInputV219"), 6.0f);
    // Host automation turning it off: the card's refresh (its panel's timer, while showing) restores the face.
    set ("env7AudioFollowModeV219", 0.0f);
    card.refresh();
    EXPECT_FALSE (card.isFollowingAudio());
    EXPECT_TRUE (card.getEditor().isVisible());
    // On the normal face the dial sits 84 pixels lower, at 264. Switching back must restore the
    // position and not only the visibility.
    EXPECT_EQ (card.getDial (Card::velocityDial).getY(), 180 + 84);
}

TEST (ExtraEnvelopePanelRules, GridCellsAndTheRetriggerCaption)
{
    // Two columns with a gap of 20 and two rows with a gap of 14: (600 - 20) / 2 = 290 wide and
    // (400 - 14) / 2 = 193 high, so the second column starts at 310 and the second row at 207.
    EXPECT_EQ (ExtraEnvelopePanel::cardArea (600, 400, 0), juce::Rectangle<int> (0, 0, 290, 193));
    EXPECT_EQ (ExtraEnvelopePanel::cardArea (600, 400, 1), juce::Rectangle<int> (310, 0, 290, 193));
    EXPECT_EQ (ExtraEnvelopePanel::cardArea (600, 400, 2), juce::Rectangle<int> (0, 207, 290, 193));
    EXPECT_EQ (ExtraEnvelopePanel::cardArea (600, 400, 3), juce::Rectangle<int> (310, 207, 290, 193));
    for (const int width : { 356, 770, 1000 })
    {
        // The caption is placed from the card's right edge, so the distance must hold at any
        // width; at 356 its right end is at 56.
        const auto caption = ExtraEnvelopePanel::Card::retriggerCaptionArea (width, 386);
        EXPECT_EQ (caption.getRight() + 10, width - 290) << "10 px left of the box";
    }
}

TEST (EnvelopeActivityRules, LitCellsAndTheirProgress)
{
    struct Case
    {
        bool active;
        int stage, lit;
    };
    // Stage numbers are not cell numbers: stage 6 lights cell 0, the delay, and stages 1 to 5
    // light the cell of the same number. Stages 0 and 9 light nothing, and neither does an
    // inactive envelope whatever its stage.
    for (const auto& k : std::vector<Case>{
             { false, 3, -1 }, { true, 6, 0 }, { true, 1, 1 }, { true, 5, 5 }, { true, 0, -1 }, { true, 9, -1 } })
        EXPECT_EQ (VelmoraEnvelopeActivity::litCell (k.active, k.stage), k.lit) << k.active << " " << k.stage;
    // Six cells divide 600 pixels into steps of 100. Cell 2 starts at 10 + 200 = 210 and is 97
    // wide, leaving a gap of 3.
    const auto cell = VelmoraEnvelopeActivity::cellArea ({ 10.0f, 5.0f, 600.0f, 10.0f }, 2);
    EXPECT_FLOAT_EQ (cell.getX(), 210.0f);
    EXPECT_FLOAT_EQ (cell.getWidth(), 97.0f);

    // Painted: only the lit cell carries the bar colour, half filled at progress 0.5.
    VelmoraEnvelopeActivity strip;
    // The text is white and the bar red, so a pixel of text or background cannot be taken for the
    // bar by the red-against-green test below.
    strip.setColour (juce::Label::textColourId, juce::Colours::white);
    strip.setColour (juce::Slider::thumbColourId, juce::Colours::red);
    strip.setBounds (0, 0, 600, 20);
    strip.active = true;
    strip.stage = 6;
    strip.progress = 0.5f;
    strip.level = 1.0f;
    const auto image = strip.createComponentSnapshot (strip.getLocalBounds(), true, 1.0f);
    const auto reddish = [&] (int x)
    {
        // Samples the bottom row of the 20 pixel strip. At half progress the first cell is filled
        // to about x 48, so 20 is inside the fill, 80 is still in the cell but past it, and 150
        // belongs to the second cell.
        const auto p = image.getPixelAt (x, 19);
        return p.getRed() > 2 * p.getGreen() + 40;
    };
    EXPECT_TRUE (reddish (20)) << "inside the filled half of DELAY";
    EXPECT_FALSE (reddish (80)) << "past the half";
    EXPECT_FALSE (reddish (150)) << "ATTACK is not lit";
    // Stage, progress and level keep their values, so the active flag alone has to put the bar
    // out.
    strip.active = false;
    const auto dim = strip.createComponentSnapshot (strip.getLocalBounds(), true, 1.0f);
    EXPECT_FALSE (dim.getPixelAt (20, 19).getRed() > 2 * dim.getPixelAt (20, 19).getGreen() + 40);
}

// ---------------------------------------------------------------------------
// Layout and the real window

TEST_F (ModulationGeneratorsTest, SampledRectanglesFollowTheLayoutRules)
{
    // The expected rectangles are written as card origin plus offset. The second column begins at
    // 20 + 770 + 20 = 810 and the second row at 110 + 350 + 20 = 480. LFO 1's cycle menu ends at
    // 644 + 132 = 776, which is 14 inside the card's right edge of 790.
    auto& e = open();
    auto& c = controls (e);
    e.showModulationView (0);
    struct Case
    {
        const char* id;
        juce::Rectangle<int> bounds;
    };
    // LFO 1 card (20, 110, 770, 350), LFO 4 card (810, 480); ENV 2 card (810, 110); ENV 1 / AMP (20, 110).
    const std::vector<Case> cases{
        { "generator.lfo1.cycleMode", { 20 + 770 - 146, 117, 132, 24 } },
        { "generator.lfo1.shapeDesign", { 20 + 770 - 234, 117, 80, 24 } },
        { "generator.lfo4.wave", { 810 + 341, 480 + 64, 193, 30 } },
        { "generator.lfo4.polarity", { 810 + 341 + 209, 480 + 184, 193, 30 } },
        { "generator.env2.mode", { 810 + 770 - 242, 117, 142, 22 } },
        { "detail.env2Loop", { 810 + 770 - 82, 117, 68, 22 } },
        { "detail.envProgress.2", { 824, 289, 742, 10 } },
        { "generator.env2.trigger", { 890, 466, 142, 24 } },
        { "generator.env2.gateWidth", { 1086, 466, 166, 24 } },
        { "mod.ampEnvLoop", { 20 + 770 - 82, 117, 68, 22 } },
        { "mod.env.extraPage", { 20, 110, 1560, 786 } },
        { "mod.env.page", { 1328, 70, 204, 28 } },
    };
    for (const auto& k : cases)
    {
        auto* component = findById (k.id);
        ASSERT_NE (component, nullptr) << k.id;
        EXPECT_EQ (component->getBounds(), k.bounds) << k.id;
    }
    // The knob cells: LFO 2's seven knobs in one row, ENV 3's twelve in two.
    const auto lfo = velmor::ui::modulationpage::lfoPanel (1);
    const auto& skewCaption = c.knobCaptions[(size_t) lfo.knobs[3]];
    // Knobs and captions are checked for lying inside their cell and not for exact places, so
    // their sizes may change as long as they do not spill into a neighbour.
    EXPECT_TRUE (lfo.knobCells[3].contains (c.knobs[(size_t) lfo.knobs[3]].getBounds()));
    EXPECT_TRUE (lfo.knobCells[3].contains (skewCaption.getBounds()));
    EXPECT_EQ (skewCaption.getText(), "SKEW");
    const auto env = velmor::ui::modulationpage::envelopePanel (2);
    EXPECT_TRUE (env.knobCells[11].contains (c.knobs[(size_t) env.knobs[11]].getBounds()));
    EXPECT_EQ (c.knobs[(size_t) env.knobs[11]].getName(), "env3LoopSpeed");
    EXPECT_EQ (c.knobCaptions[(size_t) env.knobs[0]].getText(), "DELAY");
}

TEST_F (ModulationGeneratorsTest, UnderTheDisplayPeerClicksOpenTheEnvViewAndItsSecondPage)
{
    // The one test here with a window on the desktop, so clicks travel through the peer's hit
    // testing. A control covered by another component would miss its click, which direct handler
    // calls cannot show.
    auto& e = openEditorOnDesktop();
    e.showPage (modulationPage);
    auto& p = page (e);
    auto& c = controls (e);
    // Page and view are fixed before the first click, since either could otherwise start on the
    // side the test means to switch to.
    tree().state.setProperty ("uiEnvPage", 0, nullptr);
    e.showModulationView (0);
    const auto click = [&] (juce::Component& target) { velmor::test::clickThroughPeer (e, target); };
    ASSERT_FALSE (c.knobs[64].isShowing());
    click (p.viewButtons[1]);
    ASSERT_EQ (e.getModulationView(), 1);
    EXPECT_TRUE (c.knobs[64].isShowing());
    EXPECT_TRUE (c.envelopeModes[0].isShowing());
    velmor::test::keepArtefact (e.createComponentSnapshot (e.getLocalBounds()), "modulation", "envelopes");
    const bool looping = plain ("env4Loop") >= 0.5f;
    click (c.loopButtons[3]);
    EXPECT_EQ (plain ("env4Loop") >= 0.5f, !looping);
    click (c.envelopeNext);
    EXPECT_TRUE (c.extraPanel->isShowing());
    EXPECT_FALSE (c.knobs[64].isShowing());
    // While the panel shows, its timer turns a card to its audio follow face.
    auto& card = c.extraPanel->getCard (0);
    set ("env5AudioFollowModeV219", 1.0f);
    // No refresh is called here, because the panel's own timer is what is being tested. The loop
    // waits in slices of 20 ms for at most about 200 ms and stops as soon as the face has changed.
    for (int i = 0; i < 10 && !card.isFollowingAudio(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_TRUE (card.isFollowingAudio());
    EXPECT_TRUE (card.getInputBox().isShowing());
    velmor::test::keepArtefact (e.createComponentSnapshot (e.getLocalBounds()), "modulation", "envelopes-5-8");
    click (p.viewButtons[0]);
    // The LFO page was not fixed at the start, so the wave menu of either set is proof enough that
    // the LFO view is back.
    EXPECT_TRUE (findById ("generator.lfo1.wave")->isShowing() || findById ("generator.lfo5.wave")->isShowing());
}
} // namespace
