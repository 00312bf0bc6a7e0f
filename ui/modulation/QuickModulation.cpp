/*
 * Links a modulation source to knobs, or removes the link, by drag or by click. Setup fills the
 * MOD row and lays hidden overlays over the knobs that stand for a destination; assign mode or a
 * running drag shows them. An overlay reports its target to applyQuickModulation, which removes or
 * assigns a matrix route. The mode is split between the editor (modulationAssignMode) and the row
 * (multiAssign, removeMode), so the row's flags must be set before setModulationAssignMode is
 * called with true. Highlights are worked out from the route parameters at each refresh while
 * overlays show.
 */
#include "ui/modulation/QuickModulation.h"

#include "parameters/FxModulationDestinations.h"
#include "parameters/ModulationSources.h"
#include "processor/VelmoraAudioProcessor.h"
#include "ui/modulation/MatrixRouteAssignment.h"
#include "ui/modulation/MatrixRoutes.h"
#include "ui/modulation/ModulationGenerators.h"
#include "ui/modulation/ModulationMenus.h"
#include "ui/modulation/ModulationRouteReaders.h"
#include "ui/modulation/VelmoraModulationTargetOverlay.h"
#include "ui/shell/editor/ModulationPageControls.h"
#include "ui/shell/editor/SynthPageBindings.h"
#include "ui/shell/editor/VelmoraAudioProcessorEditor.h"
#include "ui/shell/lookandfeel/ControlStyle.h"
#include "ui/shell/text/Translation.h"

namespace sp = velmor::ui::synthpage;

namespace
{
/** A press that moves this far or less is a click. */
constexpr int dragThreshold = 3;
// The highest source id unassignModulationLink accepts. The lower bound of 1 matters as much: a
// route without parameters reads as source 0, so 0 must not be searched for.
constexpr int maximumSource = 48;
/** The quiet button role of the chrome row. */
constexpr int quietRole = 1;
constexpr double statusMs = 3000.0;

const char* const sourceTooltip = "Select a modulation source, then drag DRAG MOD onto a highlighted destination knob. "
                                  "[G]=global, [P]=per voice.";
const char* const dragTooltip = "Drag the selected source onto a knob, or click to choose a target. Hold Ctrl to add "
                                "several destinations; release Ctrl to finish.";
const char* const idleTooltip = "Drag the selected source onto a knob, or click to select targets. Hold Ctrl to add "
                                "several destinations; release Ctrl to finish.";
const char* const assignTooltip = "Click a destination to toggle its link. Green destinations are assigned to this "
                                  "source. Hold Ctrl to edit several links; release Ctrl to finish. Click this button "
                                  "again to cancel.";
const char* const unassignTooltip = "Click, then select a green destination to remove its link from the selected "
                                    "source. Hold Ctrl to unassign several destinations; release Ctrl to finish. Other "
                                    "sources are preserved.";
const char* const inactiveText = "ROUTE BLOCKED: this control is inactive in the current mode.";

/** One route's source and destinations. */
struct RouteLink
{
    // 0 stands for none in all three fields. synth and fx are independent: one route can drive
    // both at once.
    int source = 0, synth = 0, fx = 0;
};

RouteLink readLink (juce::AudioProcessorValueTreeState& tree, int route)
{
    const auto prefix = "mod" + juce::String (route + 1);
    if (tree.getParameter (prefix + "Source") == nullptr)
        return {};
    return { velmor::ui::readRouteSource (tree, prefix, false),
             velmor::ui::readRouteSynthDestination (tree, prefix),
             velmor::ui::readRouteFxDestination (tree, prefix) };
}

/** The MODULATION page's knobs that stand for a destination, by parameter id. */
struct GeneratorTarget
{
    juce::String parameterId;
    int destination;
    juce::String label;
};

// Builds the table that setup matches against the names of the generator knobs. The destination
// numbers are computed: LFO rates take 61 to 64, LFO phases 81 to 84, and envelope stages 65 to 76
// in groups of three.
std::vector<GeneratorTarget> generatorTargets()
{
    std::vector<GeneratorTarget> targets;
    for (int n = 1; n <= 4; ++n)
    {
        const auto lfo = "lfo" + juce::String (n);
        const auto name = "LFO " + juce::String (n);
        targets.push_back ({ lfo + "RateHz", 60 + n, name + " RATE" });
        targets.push_back ({ lfo + "PhaseDegrees", 80 + n, name + " PHASE" });
    }
    const std::array<const char*, 3> stages{ "ATTACK", "DECAY", "RELEASE" };
    const std::array<const char*, 3> ampIds{ "attackMs", "decayMs", "releaseMs" };
    const std::array<const char*, 3> envelopeSuffixes{ "AttackMs", "DecayMs", "ReleaseMs" };
    for (int k = 0; k < 3; ++k)
    {
        targets.push_back ({ ampIds[(size_t) k], 65 + k, juce::String ("ENV 1 ") + stages[(size_t) k] });
        // Each later envelope starts three further on: DECAY of envelope 3 has n = 3 and k = 1,
        // which gives 65 + 6 + 1 = 72.
        for (int n = 2; n <= 4; ++n)
            targets.push_back ({ "env" + juce::String (n) + envelopeSuffixes[(size_t) k],
                                 65 + 3 * (n - 1) + k,
                                 "ENV " + juce::String (n) + " " + stages[(size_t) k] });
    }
    return targets;
}
} // namespace

//==============================================================================
VelmoraModulationDragButton::VelmoraModulationDragButton()
    : juce::TextButton ("DRAG MOD")
{
}

void VelmoraModulationDragButton::mouseDown (const juce::MouseEvent& event)
{
    dragging = false;
    juce::TextButton::mouseDown (event);
}

// Turns a press into a drag-and-drop of the selected source. dragging stays false when the press
// has moved too little, no source is selected or no container runs the drag, and mouseUp then
// still treats the press as a click.
void VelmoraModulationDragButton::mouseDrag (const juce::MouseEvent& event)
{
    juce::TextButton::mouseDrag (event);
    // The test on dragging keeps later moves of the same press from starting a second drag. A
    // distance of 3 is still a click; 4 starts the drag.
    if (dragging || event.getDistanceFromDragStart() <= dragThreshold)
        return;
    const int source = sourceProvider ? sourceProvider() : 0;
    if (source <= 0)
        return;
    if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
    {
        container->startDragging (velmor::ui::modSourceDescription (source),
                                  this,
                                  juce::ScaledImage(),
                                  false,
                                  nullptr,
                                  &event.source);
        // Only a drag the container really runs takes the press from the click.
        dragging = container->isDragAndDropActive();
    }
}

void VelmoraModulationDragButton::mouseUp (const juce::MouseEvent& event)
{
    if (dragging)
    {
        // A finished drag is no click.
        dragging = false;
        // The base mouseUp is skipped, because it could fire onClick and switch assign mode after
        // a drop. Without it the button would stay drawn as pressed, so its state is reset by
        // hand.
        setState (juce::Button::buttonNormal);
        return;
    }
    juce::TextButton::mouseUp (event);
}

//==============================================================================
namespace velmor::ui
{
// Undoes the menu's offset of one: item id 2 is source 1. The combo box reports 0 when nothing is
// selected, and that comes back as 0.
int QuickModulationRow::selectedSource() const
{
    const int id = source.getSelectedId();
    return id >= 2 ? id - 1 : 0;
}

juce::String quickModulationSourceText (int source)
{
    const auto row = velmor::modSourceName (source);
    const char* tag = row.scope == velmor::ModSourceRowScope::global     ? "  [G]"
                      : row.scope == velmor::ModSourceRowScope::perNote ? "  [P]"
                                                                        : "  [G/P]";
    return matrixSourceName (source) + tag;
}

// For an LFO destination, d gives only the kind of knob; the LFO number comes from the id of the
// parameter the knob edits now. Each kind is a block of four, so the result is the block's base
// plus the digit less 1: d = 82 with lfo4PhaseDegrees gives 81 + 3 = 84. The rest of the id must
// match an ending in full.
int resolveLfoOwnDestination (int d, const juce::String& parameterId)
{
    int base = 0;
    juce::StringArray endings;
    if (d >= 61 && d <= 64)
        base = 61, endings = { "RateHz", "RateHz2" };
    else if (d >= 81 && d <= 84)
        base = 81, endings = { "PhaseDegrees" };
    else if (d >= 85 && d <= 88)
        base = 85, endings = { "Amount" };
    else
        return d;
    if (parameterId.length() < 4 || !parameterId.startsWith ("lfo"))
        return 0;
    const auto digit = parameterId[3];
    if (digit < '1' || digit > '4')
        return 0;
    const auto rest = parameterId.substring (4);
    for (const auto& ending : endings)
        if (rest == ending)
            return base + (int) (digit - '1');
    return 0;
}
} // namespace velmor::ui

//==============================================================================
void VelmoraAudioProcessorEditor::setupModulationInteraction()
{
    if (quickModulation == nullptr)
        quickModulation = std::make_unique<velmor::ui::QuickModulationRow>();
    auto& row = *quickModulation;

    row.caption.setText ("MOD", juce::dontSendNotification);
    row.caption.setComponentID ("quickMod.caption");
    row.caption.setJustificationType (juce::Justification::centredRight);
    row.caption.setInterceptsMouseClicks (false, false);
    contentHost.addAndMakeVisible (row.caption);

    row.source.clear (juce::dontSendNotification);
    // Entries of 0 or less are left out. Item ids are one above the source id, and the menu is
    // filled without notification, so that onChange cannot end a running assign mode.
    for (const int s : velmor::ui::matrixSourceMenuOrder())
        if (s > 0)
            row.source.addItem (velmor::ui::quickModulationSourceText (s), s + 1);
    velmor::ui::groupSourceMenu (row.source);
    row.source.setSelectedId (2, juce::dontSendNotification);
    row.source.setComponentID ("quickMod.source");
    row.source.setTitle ("Modulation source");
    row.source.setTooltip (sourceTooltip);
    // A change of source ends a Ctrl or remove round, whose links belong to the old source. A
    // plain assign round goes on and only has its highlights worked out again.
    row.source.onChange = [this]
    {
        if (quickModulation->multiAssign || quickModulation->removeMode)
            setModulationAssignMode (false);
        else
            refreshModulationTargetHighlights();
    };
    contentHost.addAndMakeVisible (row.source);

    row.dragButton.setComponentID ("quickMod.assign");
    row.dragButton.setTooltip (dragTooltip);
    velmor::ui::setButtonRole (row.dragButton, quietRole);
    row.dragButton.sourceProvider = [this] { return quickModulation->selectedSource(); };
    row.dragButton.onClick = [this]
    {
        auto& r = *quickModulation;
        const bool ctrl = juce::ModifierKeys::getCurrentModifiers().isCtrlDown();
        showHeaderStatus (modulationAssignMode
                              ? velmor::ui::translateText ("MOD ASSIGNMENT CANCELLED")
                              : velmor::ui::translateWithArgs ("SELECT TARGET: %1 > click a highlighted control",
                                                               { r.source.getText() }),
                          false);
        if (!modulationAssignMode || r.removeMode)
        {
            r.removeMode = false;
            r.multiAssign = ctrl;
            setModulationAssignMode (true);
        }
        else
            setModulationAssignMode (false);
    };
    contentHost.addAndMakeVisible (row.dragButton);

    row.unassign.setComponentID ("quickMod.unassign");
    row.unassign.setTooltip (unassignTooltip);
    // The toggle state shows removeMode and is set in setModulationAssignMode, so a click must not
    // flip it by itself.
    row.unassign.setClickingTogglesState (false);
    velmor::ui::setButtonRole (row.unassign, quietRole);
    row.unassign.onClick = [this]
    {
        auto& r = *quickModulation;
        if (modulationAssignMode && r.removeMode)
        {
            setModulationAssignMode (false);
            showHeaderStatus (velmor::ui::translateText ("MOD ASSIGNMENT CANCELLED"), false);
            return;
        }
        r.removeMode = true;
        r.multiAssign = juce::ModifierKeys::getCurrentModifiers().isCtrlDown();
        // Keep remove mode through the switch: setModulationAssignMode (true) leaves it alone.
        setModulationAssignMode (true);
        showHeaderStatus (velmor::ui::translateWithArgs ("UNASSIGN: %1 > click a green destination",
                                                         { r.source.getText() }),
                          false);
    };
    contentHost.addAndMakeVisible (row.unassign);

    // The SYNTH page's knobs: their rebinding hands the overlays each new destination.
    for (int side = 0; side < 2; ++side)
    {
        // Each side shows one oscillator of the visible pair: pair 1 with side 0 gives oscillator
        // 2.
        const int oscillator = 2 * visibleOscillatorPair + side;
        const auto& slots = sp::oscillatorSlots (side);
        for (int column = 0; column < sp::numOscillatorColumns; ++column)
            addModulationTarget (synthKnobs[(size_t) slots[(size_t) column]],
                                 sp::oscillatorDestination (oscillator, column),
                                 sp::oscillatorDisplayName (oscillator, column),
                                 0);
    }
    const auto& filterSlots = sp::filterSlots();
    for (int column = 0; column < sp::numFilterKnobs; ++column)
        addModulationTarget (synthKnobs[(size_t) filterSlots[(size_t) column]],
                             sp::filterDestination (focusedFilter, column),
                             sp::filterDisplayName (focusedFilter, column),
                             0);
    const auto& envelopeSlots = sp::envelopeSlots();
    for (int column = 0; column < sp::numEnvelopeKnobs; ++column)
        if (const int d = sp::envelopeDestination (selectedEnvelope, column); d >= 0)
            addModulationTarget (synthKnobs[(size_t) envelopeSlots[(size_t) column]],
                                 d,
                                 sp::envelopeDisplayName (selectedEnvelope, column),
                                 0);
    addModulationTarget (baseLevelKnob,
                         sp::baseLevelDestination (selectedEnvelope),
                         sp::baseLevelDisplayName (selectedEnvelope),
                         0);

    // The MODULATION page's LFO and envelope knobs, found by the parameter they edit.
    if (modulationPageControls != nullptr && modulationPageControls->generators != nullptr)
    {
        const auto targets = generatorTargets();
        for (auto& knob : modulationPageControls->generators->knobs)
            for (const auto& t : targets)
                if (knob.getName() == t.parameterId)
                    addModulationTarget (knob, t.destination, t.label, 0);
    }

    layoutChrome();
    // Comes after the overlays exist, so that the refresh inside reaches them and the buttons
    // start with their idle text.
    setModulationAssignMode (false);
    refreshModulationRangeIndicators();
}

// Lays an overlay on a control and wires its callbacks back to the editor. The editor's list owns
// the overlay; the control's parent only holds it as a child. d is the synth destination and f the
// FX one, and a non-zero f takes precedence when routes are matched. Returns null when the control
// has no parent.
VelmoraModulationTargetOverlay* VelmoraAudioProcessorEditor::addModulationTarget (juce::Component& control,
                                                                                  int d,
                                                                                  const juce::String& label,
                                                                                  int f)
{
    auto* parent = control.getParentComponent();
    if (parent == nullptr)
        return nullptr;
    auto overlay = std::make_unique<VelmoraModulationTargetOverlay> (control);
    overlay->setComponentID ("mod.target." + juce::String (d) + "." + juce::String ((int) modulationTargetOverlays.size()));
    overlay->setDestination (d, label);
    overlay->setFxDestination (f);
    overlay->setVisible (false);
    overlay->setInterceptsMouseClicks (false, false);
    parent->addChildComponent (*overlay);
    overlay->setBounds (control.getBounds());
    // The safe pointer turns null when the control is deleted, and applyQuickModulation returns at
    // once on null.
    juce::Component::SafePointer<juce::Component> weak (&control);
    overlay->onAssign = [this, weak] (int s, int dd, int ff, bool fromClick)
    { applyQuickModulation (weak.getComponent(), s, dd, ff, fromClick); };
    overlay->selectedSource = [this] { return quickModulation != nullptr ? quickModulation->selectedSource() : 0; };
    overlay->afterAssign = [this] (bool ctrl)
    {
        // With Ctrl held the mode is entered again for the next target, and a remove round stays
        // one, since only a call with false clears removeMode. Without Ctrl the round ends.
        if (quickModulation != nullptr)
            quickModulation->multiAssign = ctrl;
        setModulationAssignMode (ctrl);
    };
    modulationTargetOverlays.push_back (std::move (overlay));
    return modulationTargetOverlays.back().get();
}

// Sets the assign mode, brings the row's buttons in line and then refreshes both kinds of overlay,
// which must see the new flags. Turning it off clears multiAssign and removeMode; turning it on
// leaves them as the caller set them.
void VelmoraAudioProcessorEditor::setModulationAssignMode (bool shouldAssign)
{
    audioProcessor.exchangeHighlightedModulationSource (-1);
    if (shouldAssign && midiLearnActive)
    {
        // One learn at a time: assigning modulation ends MIDI learn.
        midiLearnActive = false;
        midiClearMode = false;
        midiLearnButton.setToggleState (false, juce::dontSendNotification);
        midiClearButton.setToggleState (false, juce::dontSendNotification);
        audioProcessor.setParameterLearnTarget (-1);
    }
    modulationAssignMode = shouldAssign;
    if (quickModulation != nullptr)
    {
        auto& row = *quickModulation;
        if (!shouldAssign)
        {
            row.multiAssign = false;
            row.removeMode = false;
        }
        row.unassign.setToggleState (row.removeMode, juce::dontSendNotification);
        row.dragButton.setButtonText (modulationAssignMode && !row.removeMode ? "SELECT TARGET" : "DRAG MOD");
        row.dragButton.getProperties().set ("multiAssign", row.multiAssign);
        row.dragButton.setTooltip (modulationAssignMode ? assignTooltip : idleTooltip);
    }
    refreshMidiLearnOverlays();
    refreshModulationTargetHighlights();
}

// Handles a click or drop on a target. A click on a linked target removes the link, while a drop
// does so only in remove mode; otherwise a route is assigned. The order of the tests matters:
// removal comes before the isEnabled test, so a link to a disabled knob can still be taken off.
void VelmoraAudioProcessorEditor::applyQuickModulation (juce::Component* control, int s, int d, int f, bool fromClick)
{
    if (control == nullptr)
        return;
    const auto blocked = [this]
    {
        velmor::ui::showModulationStatus (*this, velmor::ui::translateText (inactiveText), true, nowMs());
    };
    auto* slider = dynamic_cast<juce::Slider*> (control);
    if (slider == nullptr || !slider->isShowing())
        return blocked();
    if (f == 0)
    {
        // An LFO knob modulates the LFO it edits now, whatever it was laid over for.
        d = velmor::ui::resolveLfoOwnDestination (d, slider->getName());
        if (d == 0)
            return blocked();
    }
    const bool removeMode = quickModulation != nullptr && quickModulation->removeMode;
    // False means that no route links the two, so a click on an unlinked target falls through to
    // assigning.
    if ((fromClick || removeMode) && unassignModulationLink (s, d, f))
        return;
    if (removeMode)
    {
        showHeaderStatus (velmor::ui::translateWithArgs ("NO LINK: this destination is not assigned to %1",
                                                         { quickModulation->source.getText() }),
                          false);
        return;
    }
    if (!slider->isEnabled())
        return blocked();
    // A drop may carry a source other than the one in the menu, so the menu follows it. No
    // notification is sent, because onChange would end a Ctrl round.
    if (velmor::ui::assignModulationRoute (*this, s, d, f, nowMs()) >= 0 && quickModulation != nullptr)
        quickModulation->source.setSelectedId (s + 1, juce::dontSendNotification);
}

// Removes the link from s to the given target on all routes that hold it, and returns false when
// there is none. With f non-zero only FX targets are compared, otherwise only synth destinations.
// A route that also drives a target of the other kind loses just this one; a route left with
// nothing is reset to its defaults.
bool VelmoraAudioProcessorEditor::unassignModulationLink (int s, int d, int f)
{
    // Without the last test, a d and f of 0 would match each route of s that has no synth
    // destination.
    if (s < 1 || s > maximumSource || (d == 0 && f == 0))
        return false;
    auto& tree = audioProcessor.getParameterTree();
    // Collected before anything is written, so the edits cannot disturb the search, and in rising
    // order, so matches.front() is the lowest route.
    std::vector<int> matches;
    for (int r = 0; r < velmor::ui::numMatrixRoutes; ++r)
    {
        const auto link = readLink (tree, r);
        if (link.source == s && (f != 0 ? link.fx == f : link.synth == d))
            matches.push_back (r);
    }
    if (matches.empty())
        return false;

    {
        velmor::ui::ModulationRouteEdit edit (tree);
        audioProcessor.getUndoManager().beginNewTransaction ("Unassign modulation destination");
        for (const int r : matches)
        {
            const auto prefix = "mod" + juce::String (r + 1);
            const auto* enabled = tree.getRawParameterValue (prefix + "Enabled");
            const float wasEnabled = enabled != nullptr ? enabled->load() : 1.0f;
            edit.write (prefix + "Enabled", 0.0f);
            edit.write (prefix + (f != 0 ? "FxTarget" : "Destination"), 0.0f);
            // Looks at the kind of target that was not removed. A route with synth destination 61
            // and FX target 5, unlinked with f = 5, still has 61 and gets its former Enabled value
            // back.
            const auto link = readLink (tree, r);
            if ((f != 0 ? link.synth : link.fx) != 0)
            {
                // The route still drives its other destination.
                edit.write (prefix + "Enabled", wasEnabled);
                continue;
            }
            // No target is left, so the route's parameters go back to their defaults, which are
            // stored normalised and converted to plain values for the edit.
            for (auto* parameter : audioProcessor.getParameters())
                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                {
                    const auto& id = ranged->paramID;
                    // The digit test keeps route mod1 from also resetting mod10: the id
                    // mod10Source starts with mod1 too, but goes on with a digit.
                    if (id.startsWith (prefix) && id.length() > prefix.length() &&
                        !juce::CharacterFunctions::isDigit (id[prefix.length()]))
                        edit.write (id, ranged->convertFrom0to1 (ranged->getDefaultValue()));
                }
            audioProcessor.clearModRoute (r);
        }
    }
    getProperties().set ("quickMod.lastRemovedRoute", matches.front());
    revealMatrixRoute (matches.front(), false);
    refreshModulationRangeIndicators();
    refreshModulationTargetHighlights();
    const auto label = f != 0 ? juce::String (juce::CharPointer_UTF8 (velmor::fxModDestinationName (f).data()))
                              : modDestinationLabel (d);
    velmor::ui::showModulationStatus (
        *this,
        velmor::ui::translateWithArgs ("UNASSIGNED: %1 -> %2", { velmor::ui::matrixSourceName (s), label }),
        false,
        nowMs());
    return true;
}

// Decides for each overlay whether it shows, whether the selected source already drives it and
// whether the scopes fit. It must run again after a change of mode, source or route.
void VelmoraAudioProcessorEditor::refreshModulationTargetHighlights()
{
    if (quickModulation == nullptr)
        return;
    auto& row = *quickModulation;
    const bool show = modulationAssignMode || modulationDragInProgress;
    if (!show)
    {
        // Nothing shows: hide what showed, and leave the routes unread.
        for (auto& overlay : modulationTargetOverlays)
            if (overlay->isVisible())
            {
                overlay->setModes (false, false, false);
                overlay->setInterceptsMouseClicks (false, false);
                overlay->setVisible (false);
            }
        row.unassign.setEnabled (true);
        return;
    }

    auto& tree = audioProcessor.getParameterTree();
    const int s = row.selectedSource();
    std::vector<RouteLink> links;
    links.reserve ((size_t) velmor::ui::numMatrixRoutes);
    bool sourceHasRoute = false;
    for (int r = 0; r < velmor::ui::numMatrixRoutes; ++r)
    {
        const auto link = readLink (tree, r);
        if (s > 0 && link.source == s)
        {
            links.push_back (link);
            sourceHasRoute = true;
        }
    }
    // In remove mode the button stays enabled after the last link is gone, or it could not be used
    // to cancel the mode.
    row.unassign.setEnabled (sourceHasRoute || row.removeMode);
    const auto sourceLabel = row.source.getText();
    for (auto& overlay : modulationTargetOverlays)
    {
        auto* control = overlay->getTarget();
        const int d = overlay->getDestination(), f = overlay->getFxDestination();
        bool assigned = false;
        // A d of 0 is excluded, or an overlay without a destination would count as linked to each
        // route that has no synth destination.
        for (const auto& link : links)
            assigned = assigned || (f != 0 ? link.fx == f : (d != 0 && link.synth == d));
        overlay->setModes (modulationAssignMode, assigned, row.removeMode);
        const bool perVoice = s > 0 && routeRunsPerVoice (s, 0, d, f);
        const bool compatible =
            f != 0 ? velmor::isFxModDestinationAvailable (f, perVoice) : isDestinationScopeCompatible (d, perVoice);
        overlay->setScopeCompatible (sourceLabel, compatible);
        const bool visible = control != nullptr && control->isShowing() && (d != 0 || f != 0);
        overlay->setInterceptsMouseClicks (visible, false);
        overlay->setVisible (visible);
        if (visible)
        {
            // A control may have moved to another parent since the overlay was made. The overlay
            // must follow it, as the bounds copied below are relative to the parent.
            if (control->getParentComponent() != overlay->getParentComponent())
                control->getParentComponent()->addChildComponent (*overlay);
            overlay->setBounds (control->getBounds());
            overlay->toFront (false);
        }
    }
}
