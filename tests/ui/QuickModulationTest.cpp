// Drag-to-modulate from the MOD row: drops and clicks on the drop targets over
// the knobs write routes through the route writer, refusals show their reason
// and write nothing, clicks on an assigned target remove its link; and the
// MIDI learn overlays that cover the bound sliders while learning.

#include "MatrixRouteFixture.h"
#include "PeerClicks.h"

#include "processor/MidiMappingState.h"
#include "ui/modulation/ModulationRouteScope.h"
#include "ui/modulation/QuickModulation.h"
#include "ui/modulation/VelmoraModulationTargetOverlay.h"
#include "ui/shell/controls/PanelSupport.h"
#include "ui/shell/editor/ModulationPageControls.h"

namespace
{
constexpr int lfo1 = 1, env2 = 3;
constexpr int filter1Cutoff = 3, lfo2Rate = 62;
constexpr int synthPage = 2, modulationPage = 3;

/** A button of the editor's chrome by its component id. */
juce::Button& button (VelmoraAudioProcessorEditor& e, const juce::String& id)
{
    // The cast gives null both for an unknown id and for a component that is not a button.
    // Throwing then fails the test at once with the id in the message, and callers can use the
    // returned reference without a check.
    auto* b = dynamic_cast<juce::Button*> (e.getContentHost().findChildWithID (id));
    if (b == nullptr)
        throw std::runtime_error (("no button " + id).toStdString());
    return *b;
}

// Opens the editor on a chosen page and offers two ways to reach the drop targets: overlayFor()
// finds one, drop() hands it a source without any mouse movement. sources() gives a snapshot to
// compare before and after.
class QuickModulationTest : public velmor::test::MatrixRouteFixture
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first, since set() works on what it prepares. Fixing both
        // LFO scopes makes the refusals predictable: with these values LFO 2 RATE turns ENV 2 away
        // but accepts LFO 1.
        MatrixRouteFixture::SetUp();
        set ("lfo1Scope", 0.0f);
        set ("lfo2Scope", 0.0f);
    }

    VelmoraAudioProcessorEditor& open (int page)
    {
        auto& e = openEditorOnDesktop();
        e.showPage (page);
        if (page == modulationPage)
            e.showModulationView (0);
        // Comes after the page changes, so that the undo steps and descriptions the tests look at
        // belong to their own actions and not to opening the editor.
        settleUndo();
        return e;
    }

    // Looks for a target whose knob is showing, since a destination number alone does not say that
    // its knob is on the current page. The overlay's own visibility is not asked for, because
    // overlays stay hidden until assignment begins. The editor keeps ownership; null means nothing
    // matched.
    static VelmoraModulationTargetOverlay* overlayFor (VelmoraAudioProcessorEditor& e, int d)
    {
        for (auto& o : e.getModulationTargetOverlays())
            if (o->getDestination() == d && o->getTarget() != nullptr && o->getTarget()->isShowing())
                return o.get();
        return nullptr;
    }

    // Calls the overlay as a drag container would, asking for interest before dropping. The ASSERT
    // leaves only this helper, so a caller carries on after a refused description with the failure
    // already recorded.
    static void drop (VelmoraModulationTargetOverlay& overlay, int source)
    {
        const juce::DragAndDropTarget::SourceDetails details (
            velmor::ui::modSourceDescription (source), &overlay, juce::Point<int>());
        ASSERT_TRUE (overlay.isInterestedInDragSource (details));
        overlay.itemDropped (details);
    }

    /** Every route's source, so that a refusal can be shown to write nothing. */
    std::vector<float> sources()
    {
        // Route numbers start at 1 in the parameter ids, so entry 0 of the result belongs to
        // "mod1Source".
        std::vector<float> all;
        for (int r = 1; r <= velmor::ui::numMatrixRoutes; ++r)
            all.push_back (plain ("mod" + juce::String (r) + "Source"));
        return all;
    }
};

// Accepted are plain digits after the prefix with a value from 1 to 48; leading zeros are fine, so
// "007" gives 7. Signs, spaces, trailing letters, a missing number and another prefix all give -1,
// as does a number too large for an int, which must not wrap into the valid range.
TEST (ModulationSourceDescription, OnlyAPlainSourceIdInRangeIsAccepted)
{
    const std::vector<std::pair<const char*, int>> cases{
        { "velmor-mod-source:1", 1 },   { "velmor-mod-source:48", 48 }, { "velmor-mod-source:007", 7 },
        { "velmor-mod-source:0", -1 },  { "velmor-mod-source:49", -1 }, { "velmor-mod-source:", -1 },
        { "velmor-mod-source:-3", -1 }, { "velmor-mod-source:+3", -1 }, { "velmor-mod-source:3a", -1 },
        { "velmor-mod-source: 3", -1 }, { "fx-slot:3", -1 },            { "", -1 },
        { "velmor-mod-source:99999999999", -1 },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ (velmor::ui::parseModSourceDescription (text), expected) << text;
    EXPECT_EQ (velmor::ui::parseModSourceDescription (velmor::ui::modSourceDescription (17)), 17);
}

// The destination says which kind of knob it is and the parameter id says which LFO that knob
// edits at present. Rates start at 61 and phases at 81, so 61 with "lfo3RateHz" becomes 61 + 2 =
// 63 and 81 with "lfo4PhaseDegrees" becomes 81 + 3 = 84. An id of the wrong kind, a fifth LFO or a
// parameter that is no LFO's gives 0, while destinations that are not LFO knobs, such as 3 and 65,
// pass through unchanged.
TEST (QuickModulationLfoKnob, AnLfoKnobModulatesTheLfoItEditsNow)
{
    const std::vector<std::tuple<int, const char*, int>> cases{
        { 61, "lfo3RateHz", 63 },   { 64, "lfo1RateHz2", 61 },    { 81, "lfo4PhaseDegrees", 84 },
        { 85, "lfo2Amount", 86 },   { 61, "lfo5RateHz", 0 },      { 61, "lfo2PhaseDegrees", 0 },
        { 82, "lfo2RateHz", 0 },    { 61, "attackMs", 0 },        { 61, "lfo", 0 },
        { 3, "filter1Cutoff", 3 },  { 65, "anything", 65 },
    };
    for (const auto& [d, id, expected] : cases)
        EXPECT_EQ (velmor::ui::resolveLfoOwnDestination (d, id), expected) << d << " " << id;
}

TEST_F (QuickModulationTest, ADropCreatesTheRouteAndASecondDropReusesIt)
{
    auto& e = open (synthPage);
    auto* cutoff = overlayFor (e, filter1Cutoff);
    ASSERT_NE (cutoff, nullptr) << "the SYNTH page's FILTER 1 CUTOFF knob has a drop target";
    // The overlay is a sibling of its knob with equal bounds, so both rectangles are in the same
    // coordinates and the target covers the knob exactly.
    EXPECT_EQ (cutoff->getParentComponent(), cutoff->getTarget()->getParentComponent());
    EXPECT_EQ (cutoff->getBounds(), cutoff->getTarget()->getBounds());

    drop (*cutoff, lfo1);
    EXPECT_EQ (plain ("mod1Source"), (float) lfo1);
    EXPECT_EQ (plain ("mod1Destination"), (float) filter1Cutoff);
    EXPECT_EQ (plain ("mod1Enabled"), 1.0f);
    EXPECT_TRUE (e.getStatusText().startsWith ("MOD 1: LFO 1 -> ")) << e.getStatusText();
    EXPECT_EQ (processor->getUndoManager().getUndoDescription(), "Assign modulation route");
    EXPECT_EQ (e.getQuickModulationRow()->selectedSource(), lfo1);
    EXPECT_FALSE (e.isModulationAssignMode()) << "a drop without Ctrl leaves no assign mode behind";

    // The same source and destination again must find the existing route; taking the next free one
    // would double the modulation.
    drop (*cutoff, lfo1);
    const auto all = sources();
    EXPECT_EQ (std::count (all.begin(), all.end(), (float) lfo1), 1) << "the second drop reuses route 1";
    EXPECT_EQ (plain ("mod2Source"), 0.0f);

    // Two drops need exactly two undos. If a drop were split into several steps, route 1 would
    // still hold its source here.
    processor->getUndoManager().undo();
    processor->getUndoManager().undo();
    EXPECT_EQ (plain ("mod1Source"), 0.0f) << "each drop undoes as one step";
}

TEST_F (QuickModulationTest, ARefusedDropShowsItsReasonAndWritesNothing)
{
    auto& e = open (modulationPage);
    auto* rate = overlayFor (e, lfo2Rate);
    ASSERT_NE (rate, nullptr) << "LFO 2 RATE has a drop target";
    // The snapshot covers all routes, so a source written to a later free route would be noticed
    // as well as one in route 1.
    const auto before = sources();
    drop (*rate, env2);
    EXPECT_EQ (sources(), before);
    EXPECT_EQ (e.getStatusText(), "ROUTE BLOCKED / " + velmor::ui::lfoScopeHint (lfo2Rate));
    // The status label on the modulation page has to repeat the editor's own status text.
    EXPECT_EQ (e.getModulationPageControls()->status.getText(), e.getStatusText());

    // A disabled control refuses as inactive.
    auto* knob = rate->getTarget();
    knob->setEnabled (false);
    // LFO 1 is a source this knob accepts while enabled, so the refusal can only come from its
    // disabled state.
    drop (*rate, lfo1);
    EXPECT_EQ (e.getStatusText(), "ROUTE BLOCKED: this control is inactive in the current mode.");
    EXPECT_EQ (sources(), before);
    knob->setEnabled (true);

    // A description that names no source is not taken at all.
    const juce::DragAndDropTarget::SourceDetails other ("velmor-mod-source:0", rate, {});
    EXPECT_FALSE (rate->isInterestedInDragSource (other));
}

TEST_F (QuickModulationTest, AssignModeShowsTheTargetsAndScopeTooltips)
{
    auto& e = open (modulationPage);
    auto* rate = overlayFor (e, lfo2Rate);
    ASSERT_NE (rate, nullptr);
    EXPECT_FALSE (rate->isVisible()) << "targets hide until assignment is possible";

    auto& row = *e.getQuickModulationRow();
    // Item ids in the source box are the source number plus 1, so ENV 2 with source 3 is item 4.
    // The synchronous notification makes the row react before the next line runs.
    row.source.setSelectedId (env2 + 1, juce::sendNotificationSync);
    button (e, "quickMod.assign").onClick();
    EXPECT_TRUE (e.isModulationAssignMode());
    EXPECT_EQ (row.dragButton.getButtonText(), "SELECT TARGET");
    EXPECT_TRUE (rate->isVisible());
    EXPECT_TRUE (rate->isAssignMode());
    // An unsuitable target still shows in assign mode, but it is marked as incompatible and its
    // tooltip gives the reason.
    EXPECT_FALSE (rate->isScopeCompatible()) << "a per-voice ENV 2 cannot drive a global LFO's rate";
    EXPECT_EQ (rate->getTooltip(), row.source.getText() + " > LFO 2 RATE / " + velmor::ui::lfoScopeHint (lfo2Rate));
    EXPECT_TRUE (e.getStatusText().startsWith ("SELECT TARGET: ENV 2")) << e.getStatusText();

    // Changing the source while assigning keeps the mode on and judges the targets anew, so the
    // same knob becomes compatible without arming again.
    row.source.setSelectedId (lfo1 + 1, juce::sendNotificationSync);
    EXPECT_TRUE (rate->isScopeCompatible());
    EXPECT_TRUE (rate->getTooltip().endsWith ("Release here to assign, or click. Hold Ctrl to add more targets; "
                                              "release Ctrl to finish."));

    // The button is a toggle: pressing it a second time without having chosen a target cancels.
    button (e, "quickMod.assign").onClick();
    EXPECT_FALSE (e.isModulationAssignMode());
    EXPECT_EQ (e.getStatusText(), "MOD ASSIGNMENT CANCELLED");
    EXPECT_FALSE (rate->isVisible());
    EXPECT_EQ (row.dragButton.getButtonText(), "DRAG MOD");
}

TEST_F (QuickModulationTest, ClicksThroughTheWindowAssignAndThenRemoveTheLink)
{
    auto& e = open (synthPage);
    auto* cutoff = overlayFor (e, filter1Cutoff);
    ASSERT_NE (cutoff, nullptr);
    auto& row = *e.getQuickModulationRow();
    ASSERT_EQ (row.selectedSource(), lfo1) << "LFO 1 is selected to begin with";

    // These clicks go through the window, so they also prove that the button and the overlay are
    // what the mouse really hits at that spot; drop() and onClick() would not show that.
    velmor::test::clickThroughPeer (e, row.dragButton);
    ASSERT_TRUE (e.isModulationAssignMode()) << "a click on DRAG MOD arms assignment";
    ASSERT_TRUE (cutoff->isVisible());
    velmor::test::clickThroughPeer (e, *cutoff);
    EXPECT_EQ (plain ("mod1Source"), (float) lfo1);
    EXPECT_EQ (plain ("mod1Destination"), (float) filter1Cutoff);
    EXPECT_FALSE (e.isModulationAssignMode()) << "a plain click ends assign mode after the assignment";

    // The first assignment ended the mode, so it has to be armed again before the target can be
    // clicked. The link now exists, which turns the same click into a removal.
    velmor::test::clickThroughPeer (e, row.dragButton);
    ASSERT_TRUE (cutoff->isVisible());
    EXPECT_TRUE (cutoff->isAssigned()) << "the linked destination shows as assigned";
    EXPECT_EQ ((bool) cutoff->getProperties()[velmor::ui::modAssignedFromSourceProperty], true);
    velmor::test::clickThroughPeer (e, *cutoff);
    EXPECT_EQ (plain ("mod1Source"), 0.0f) << "a click on an assigned destination removes its link";
    EXPECT_EQ (plain ("mod1Destination"), 0.0f);
    EXPECT_EQ (processor->getUndoManager().getUndoDescription(), "Unassign modulation destination");
    EXPECT_TRUE (e.getStatusText().startsWith ("UNASSIGNED: LFO 1 -> ")) << e.getStatusText();
    // This property counts routes from 0, so 0 here means the route behind "mod1Source".
    EXPECT_EQ ((int) e.getProperties()["quickMod.lastRemovedRoute"], 0);

    processor->getUndoManager().undo();
    EXPECT_EQ (plain ("mod1Source"), (float) lfo1) << "the removal undoes as one step";
    EXPECT_EQ (plain ("mod1Destination"), (float) filter1Cutoff);
}

/** A left-button drag event on a component, `by` pixels away from where the press was. */
juce::MouseEvent dragEvent (juce::Component& c, juce::Point<float> pressedAt, juce::Point<float> by)
{
    // One time serves for both the event and the press, and the press position is passed
    // separately, so the drag distance follows from `by` alone. The last argument tells JUCE
    // whether the mouse has moved since the press: it is false for a zero offset, which makes the
    // event a plain press.
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             pressedAt + by,
             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &c,
             &c,
             now,
             pressedAt,
             now,
             1,
             by != juce::Point<float>() };
}

// Each gesture begins with its own mouseDown, as a real one would, so the second does not continue
// the first. Three pixels is the largest movement tested that still counts as a click.
TEST_F (QuickModulationTest, DragModStartsNoDragWithinThreePixelsOrWithoutASource)
{
    auto& e = open (synthPage);
    auto& dragButton = e.getQuickModulationRow()->dragButton;
    const auto at = dragButton.getLocalBounds().getCentre().toFloat();
    dragButton.mouseDown (dragEvent (dragButton, at, {}));
    dragButton.mouseDrag (dragEvent (dragButton, at, { 3.0f, 0.0f }));
    EXPECT_FALSE (dragButton.isDragging()) << "3 px is still a click";
    EXPECT_FALSE (e.isDragAndDropActive());

    // Item id 0 clears the selection. No notification is sent, so the row's handlers stay out of
    // it and the missing source is the one thing that changes.
    e.getQuickModulationRow()->source.setSelectedId (0, juce::dontSendNotification);
    dragButton.mouseDown (dragEvent (dragButton, at, {}));
    // Twenty pixels is far beyond the click tolerance, so distance cannot be what prevents this
    // drag.
    dragButton.mouseDrag (dragEvent (dragButton, at, { 20.0f, 0.0f }));
    EXPECT_FALSE (dragButton.isDragging()) << "no source, no drag";
    EXPECT_FALSE (e.isDragAndDropActive());
    EXPECT_FALSE (e.isModulationDragInProgress());
}

// Remove mode runs on top of assign mode, so both flags are set while it is active and both must
// be cleared when it ends.
TEST_F (QuickModulationTest, RemoveModeOnAnUnlinkedTargetWritesNothing)
{
    auto& e = open (synthPage);
    auto* cutoff = overlayFor (e, filter1Cutoff);
    ASSERT_NE (cutoff, nullptr);
    button (e, "quickMod.unassign").onClick();
    EXPECT_TRUE (e.isModulationAssignMode());
    EXPECT_TRUE (e.getQuickModulationRow()->removeMode);
    EXPECT_TRUE (e.getStatusText().startsWith ("UNASSIGN: LFO 1")) << e.getStatusText();
    const auto before = sources();
    // The target has no link to LFO 1, so the click must report that and must not fall back to
    // creating the route.
    cutoff->clickAssign (false);
    EXPECT_EQ (sources(), before);
    EXPECT_TRUE (e.getStatusText().startsWith ("NO LINK: this destination is not assigned to LFO 1"))
        << e.getStatusText();

    // Choosing another source while removing ends the mode.
    e.getQuickModulationRow()->source.setSelectedId (env2 + 1, juce::sendNotificationSync);
    // Unlike in plain assign mode, where a new source keeps the targets on show, a change of
    // source here closes the mode and hides them.
    EXPECT_FALSE (e.isModulationAssignMode());
    EXPECT_FALSE (e.getQuickModulationRow()->removeMode);
    EXPECT_FALSE (cutoff->isVisible());
}

//==============================================================================
class MidiLearnOverlayTest : public velmor::test::EditorFixture
{
protected:
    void TearDown() override
    {
        closeEditor();
        EditorFixture::TearDown();
    }
    // Collects the visible overlays at the moment of the call. The pointers belong to the editor
    // and the list does not follow later changes, so it has to be fetched again after a page or
    // mode change.
    static std::vector<velmor::ui::VelmoraMidiLearnOverlay*> shown (VelmoraAudioProcessorEditor& e)
    {
        std::vector<velmor::ui::VelmoraMidiLearnOverlay*> list;
        for (auto& o : e.getMidiLearnOverlays())
            if (o->isVisible())
                list.push_back (o.get());
        return list;
    }
};

// Follows one overlay through its whole life: armed, waiting for a controller, bound, hidden,
// shown again and cleared. The steps build on one another, as the binding made in the middle is
// the one cleared at the end.
TEST_F (MidiLearnOverlayTest, OverlaysShowOnArmFollowTheLearnAndClearOnCancel)
{
    auto& e = openEditorOnDesktop();
    e.showPage (synthPage);
    EXPECT_TRUE (e.getMidiLearnOverlays().empty()) << "no overlays before learning";

    button (e, "midi.learn").onClick();
    ASSERT_TRUE (e.isMidiLearnActive());
    const auto overlays = shown (e);
    // An ASSERT, because the code below takes the first element and an empty list has none.
    ASSERT_GT (overlays.size(), 10u) << "the SYNTH page's bound knobs are covered";
    juce::StringArray ids;
    for (auto* o : overlays)
    {
        auto* slider = dynamic_cast<juce::Slider*> (o->target.getComponent());
        ASSERT_NE (slider, nullptr);
        EXPECT_TRUE (slider->isShowing()) << "only showing sliders get an overlay";
        EXPECT_EQ (o->getBounds(), slider->getBounds());
        EXPECT_NE (processor->findParameterIndex (o->parameterId), -1) << o->parameterId;
        EXPECT_EQ (o->getTooltip(), "Click, then move a MIDI controller.");
        // Repeated ids are not added, so two overlays with the same id would leave this list
        // shorter than the list of overlays.
        ids.addIfNotAlreadyThere (o->getComponentID());
    }
    EXPECT_EQ (ids.size(), (int) overlays.size()) << "every overlay has its own id";
    EXPECT_TRUE (ids.contains ("midi.target.1"));

    // A click makes the parameter wait for a controller; the controller binds it.
    auto* target = overlays.front();
    const int index = processor->findParameterIndex (target->parameterId);
    // Calling an empty callback would throw, so it is checked before use.
    ASSERT_TRUE ((bool) target->assign);
    target->assign (*target);
    EXPECT_EQ (processor->getParameterLearnTarget(), index);
    // The overlay shows the waiting state straight after the click, without a refresh.
    EXPECT_TRUE (target->learning);
    EXPECT_EQ (target->getTooltip(), "Move a MIDI controller to assign this knob.");
    EXPECT_TRUE ((bool) target->getProperties()["midiWaiting"]);

    // Binds controller 74 to the waiting parameter directly on the processor. The overlay has not
    // been told, so the refresh that follows is needed before its state and tooltip can change.
    ASSERT_TRUE (processor->assignLearnedController (74, 30));
    e.refreshMidiLearnOverlays();
    EXPECT_FALSE (target->learning);
    EXPECT_EQ (target->assignedController, 74);
    EXPECT_EQ (target->getTooltip(), "MIDI CC 74 assigned. Click to learn a different controller.");
    EXPECT_TRUE ((bool) target->getProperties()["midiAssigned"]);

    // Learning again reuses the overlays, and only adds what is missing.
    const auto count = e.getMidiLearnOverlays().size();
    // The binding did not end learning, so this first press switches it off and the next one
    // switches it on again.
    button (e, "midi.learn").onClick();
    EXPECT_FALSE (e.isMidiLearnActive());
    EXPECT_TRUE (shown (e).empty()) << "cancelling hides every overlay";
    button (e, "midi.learn").onClick();
    // Hidden overlays are kept, not deleted: the total stays the same after learning restarts, and
    // `target` remains valid for the clear step below.
    EXPECT_EQ (e.getMidiLearnOverlays().size(), count);
    EXPECT_EQ (shown (e).size(), overlays.size());

    // Clear mode removes the parameter's mapping.
    button (e, "midi.clear").onClick();
    ASSERT_TRUE (e.isMidiClearMode());
    EXPECT_EQ (target->getTooltip(), "Click to clear this control's MIDI CC mapping.");
    // The same callback that started learning now clears, because the editor is in clear mode.
    // Both sides are checked: the processor's mapping for controller 74 is unbound and the overlay
    // has dropped its number.
    target->assign (*target);
    EXPECT_EQ (velmor::midimapping::boundParameter (processor->getMidiMappingWord (74)), -1);
    EXPECT_EQ (target->assignedController, -1);
}

// Overlays are made for sliders that are showing, so a page first visited during learning has none
// until a refresh. Those of the earlier page stay in the editor's list, which is why the total
// grows, but they must not be visible any more.
TEST_F (MidiLearnOverlayTest, AnotherPageGetsItsOverlaysWhenShownAndAssignModeEndsLearning)
{
    auto& e = openEditorOnDesktop();
    e.showPage (synthPage);
    button (e, "midi.learn").onClick();
    const auto onSynth = e.getMidiLearnOverlays().size();
    e.showPage (modulationPage);
    e.showModulationView (0);
    e.refreshMidiLearnOverlays();
    EXPECT_GT (e.getMidiLearnOverlays().size(), onSynth) << "the LFO knobs are covered once their page shows";
    for (auto* o : shown (e))
        EXPECT_TRUE (o->target.getComponent()->isShowing());

    // The learn overlay's key press clicks it too; other keys are left alone.
    auto* first = shown (e).front();
    // An ignored key has to return false, so that it can travel on to other components, and must
    // not make the parameter wait for a controller.
    EXPECT_FALSE (first->keyPressed (juce::KeyPress ('a')));
    EXPECT_EQ (processor->getParameterLearnTarget(), -1);
    EXPECT_TRUE (first->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (processor->getParameterLearnTarget(), processor->findParameterIndex (first->parameterId));

    // The two modes exclude each other. Starting assignment also drops the parameter that Return
    // has just set waiting, so a later controller movement cannot bind it by surprise.
    e.setModulationAssignMode (true);
    EXPECT_FALSE (e.isMidiLearnActive()) << "assigning modulation ends MIDI learn";
    EXPECT_EQ (processor->getParameterLearnTarget(), -1);
    EXPECT_TRUE (shown (e).empty());
    e.setModulationAssignMode (false);
}
} // namespace
