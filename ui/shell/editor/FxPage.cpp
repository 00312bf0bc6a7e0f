// The FX page: the chain column with one row per slot, the action buttons,
// the notice and status line, the selected slot's WET IN / WET OUT / MIX, the
// SIGNAL FLOW call-out and the impulse controls, and the page refresh that
// brings all of them up to the processor's rack.

#include "ui/shell/editor/VelmoraAudioProcessorEditor.h"

#include "processor/FxSlotIds.h"
#include "processor/VelmoraAudioProcessor.h"
#include "ui/fx/FxTypeNames.h"
#include "ui/fx/VelmoraImpulseDesignPanel.h"
#include "ui/shell/controls/BindingRegistry.h"
#include "ui/shell/controls/InspectorHost.h"
#include "ui/shell/controls/PropertyKeys.h"
#include "ui/shell/editor/FxPageControls.h"
#include "ui/shell/editor/PageRows.h"
#include "ui/shell/visuals/VelmoraModuleVisual.h"

namespace velmor::ui
{
// Labels are rack positions counted from 01, not slot numbers. Branches { 0, 1, 2 } give "A: 01
// B: 02" over "POST: 03" in routing modes 1 and 2, and "IN > 01 > 02" over "POST: 03 > OUT" in any
// other mode.
juce::String fxChainSummary (int routingMode, const std::vector<int>& branchesInRackOrder)
{
    juce::StringArray in, lists[3];
    for (size_t p = 0; p < branchesInRackOrder.size(); ++p)
    {
        const auto label = juce::String ((int) p + 1).paddedLeft ('0', 2);
        // The clamp keeps the index inside the three lists, so a branch value out of range is
        // shown under the nearest branch.
        const int branch = juce::jlimit (0, 2, branchesInRackOrder[p]);
        // Linear routing has no separate A and B, so their effects share one list in rack order;
        // POST is kept apart in both layouts.
        if (branch != 2)
            in.add (label);
        lists[branch].add (label);
    }
    const auto join = [] (const juce::StringArray& labels)
    { return labels.isEmpty() ? juce::String ("DRY") : labels.joinIntoString (" > "); };
    if (routingMode == 1 || routingMode == 2)
        return "A: " + join (lists[0]) + "  B: " + join (lists[1]) + "\nPOST: " + join (lists[2]);
    return "IN > " + join (in) + "\nPOST: " + join (lists[2]) + " > OUT";
}

// Takes a position counted from zero and shows it from one; a negative position means that no
// effect is selected. Position 0 on branch 1 with routing mode 1 begins "POSITION 1" and names
// BRANCH B.
juce::String fxRackStatusLine (int position, const juce::String& effectName, int routingMode, int branch)
{
    if (position < 0)
        return "EMPTY FX CHAIN - USE + ADD EFFECT";
    static const char* const branchNames[] = { "A", "B", "POST" };
    const int b = juce::jlimit (0, 2, branch);
    // With routing mode 0 the branch is named only when it is POST, because A and B then form one
    // path.
    const auto branchPart =
        routingMode != 0 || b == 2 ? "  /  BRANCH " + juce::String (branchNames[b]) : juce::String();
    return "POSITION " + juce::String (position + 1) + "  /  " + effectName + branchPart +
           "    |    Drag a row to reorder. REPLACE changes its effect.";
}

// Packs the mode and seven flags into one number that can be compared. The weights double from 100
// upwards, so different flag sets cannot collide as long as mode stays within 0..99. Mode 3 with
// drive and bands gives 3 + 200 + 800 = 1003.
int fxSlotLayoutKey (
    int mode, bool contour, bool drive, bool tank, bool bands, bool peak, bool mixer, bool stack) noexcept
{
    return mode + 100 * (int) contour + 200 * (int) drive + 400 * (int) tank + 800 * (int) bands + 1600 * (int) peak +
           3200 * (int) mixer + 6400 * (int) stack;
}
} // namespace velmor::ui

namespace
{
using Controls = velmor::ui::FxPageControls;
constexpr int fxBuiltIndex = 4;
constexpr int diagramWidth = 930, diagramHeight = 270;
constexpr int numSlots = 16;
// Added to nowMs when a notice is shown, so it is in the unit of that clock.
constexpr double noticeMs = 3000.0;
constexpr int contourType = 26, convolutionType = 32, delayType = 15;
// Positions in the palette's colours array; a change to the order of that array changes the colour
// of the notice line.
constexpr int alertColour = 13, noticeColour = 10, statusColour = 8;
constexpr float summaryFontHeight = 13.0f;
constexpr int viewportScrollBar = 12;
const char* const branchNames[] = { "A", "B", "POST" };

// The id serves twice, as the parameter to attach and as the component ID.
struct BusKnob
{
    const char* id;
    const char* caption;
};
constexpr BusKnob busKnobs[] = { { "fxSendDb", "SEND" }, { "fxReturnDb", "RETURN" }, { "fxDryDb", "DRY" } };

// The suffix is joined with a slot number by fxSlotId to name the parameter. The place of an entry
// in slotKnobs is the k passed to slotKnob and slotKnobLabel.
struct SlotKnob
{
    const char* suffix;
    const char* caption;
    const char* unit;
    const char* tooltip;
};
const SlotKnob slotKnobs[] = {
    { "InputDb",
      "WET IN",
      " dB",
      "Gain into the effect's wet path, before its processing. At MIX 100% the whole signal is processed; at lower "
      "MIX the original dry path keeps its level. Use this to drive saturation or compression, then balance WET OUT." },
    { "OutputDb",
      "WET OUT",
      " dB",
      "Gain after the effect, applied to its wet path before MIX. This is not the level of the complete rack. "
      "Compare the real IN / OUT meters and use MATCH for level comparisons." },
    { "Mix",
      "MIX",
      " %",
      "Blend the original dry input with the processed wet path. At 0% the wet input/output gains do not affect "
      "the audible dry signal. Send/Return branch B uses fully wet processing." },
};

// Texts are assigned by index while the click handlers are assigned through the Controls
// enumerators, so both orders must agree. Swapping two entries here would put a caption on a
// button that does something else.
const char* const slotActionTexts[] = { "MOVE EARLIER", "MOVE LATER", "COPY", "PASTE", "RESET SLOT", "REMOVE" };

struct BankButton
{
    const char* id;
    const char* text;
    const char* tooltip;
};
// The order carries meaning: the click handler derives the view from the index, with 0 for the
// main view, 1 for detail and 2 for tone.
const BankButton bankButtons[] = {
    { "fx.bank.main",
      "MAIN",
      "Main controls for this selected effect. Switching view keeps the slot, routing and every stored parameter "
      "unchanged." },
    { "fx.bank.detail",
      "DETAIL",
      "Additional controls for this selected effect. MAIN returns to its primary controls without changing the "
      "sound." },
    { "fx.bank.tone",
      "TONE",
      "Tone controls for this selected reverb: wet-field spectral levels, early-reflection tone and tank drive." },
};

struct ImpulseControl
{
    const char* id;
    const char* text;
    const char* tooltip;
};
// The order must match the Controls enumerators that pick these buttons by name. The text of the
// choice button is only a start value, since the page refresh replaces it with a description of
// the slot's impulse.
const ImpulseControl impulseControls[] = {
    { "fx.impulse.import", "IMPORT IR", "Import a mono or stereo WAV, FLAC or AIFF impulse response." },
    { "fx.impulse.select", "Choose an impulse response", "Choose a Factory or User impulse response for this effect." },
    { "fx.impulse.peakScaling",
      "PEAK IR SCALING",
      "Normalize the original impulse peak and preserve tap amplitudes when changing its playback rate. Off retains "
      "the saved IR scaling." },
    { "fx.impulse.design.open", "DESIGN", "" },
};

// The id is handed to the processor and compared with the slot's current impulse to set the tick;
// the text is for display alone. Rewording a text is harmless, while changing an id breaks that
// match.
struct FactoryImpulse
{
    const char* id;
    const char* text;
};
const FactoryImpulse factoryImpulses[] = {
    { "factory:ir:v1:close-booth", "Close Booth" },     { "factory:ir:v1:small-studio", "Small Studio" },
    { "factory:ir:v1:live-room", "Live Room" },         { "factory:ir:v1:stone-chamber", "Stone Chamber" },
    { "factory:ir:v1:scoring-stage", "Scoring Stage" }, { "factory:ir:v1:bright-plate", "Bright Plate" },
    { "factory:ir:v1:dark-plate", "Dark Plate" },       { "factory:ir:v1:spring-tank", "Spring Tank" },
    { "factory:ir:v1:concert-hall", "Concert Hall" },   { "factory:ir:v1:reverse-bloom", "Reverse Bloom" },
};
constexpr int userImpulsePrefixLength = 65; // the 64-digit hash and its dash

const juce::String optionTooltip ("Type-specific option stored in the selected stable FX slot.");

// A parameter that does not exist reads as 0, so the callers that test for 0.5 or more treat it as
// off.
float rawValue (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    const auto* raw = tree.getRawParameterValue (id);
    return raw != nullptr ? raw->load() : 0.0f;
}

/** Writes every pending parameter value into the state tree, so that the next undo step holds only its own writes. */
void flushState (VelmoraAudioProcessor& processor)
{
    (void) processor.getParameterTree().copyState();
}

/** The name a slot's effect shows on its row, status line and notices. */
juce::String slotEffectName (VelmoraAudioProcessor& processor, int slot, int type)
{
    auto& tree = processor.getParameterTree();
    // A contour slot with this switch on carries a name of its own, which takes precedence over
    // the name looked up by type and variant.
    if (type == contourType && rawValue (tree, velmor::fxSlotId (slot, "ContourEQV39")) >= 0.5f)
        return "5-Band Contour EQ";
    return velmor::ui::fxTypeDisplayName (type, velmor::ui::readFxSlotVariant (tree, slot, type));
}

// Passes -1 in place of the slot's variant, so the text in a notice can differ from the name on
// the row, which slotEffectName builds with the variant.
juce::String displayName (VelmoraAudioProcessor& processor, int slot)
{
    return velmor::ui::fxTypeDisplayName (processor.getFxSlotType (slot), -1).toUpperCase();
}

/** The impulse choice button's menu: ten factory responses and the user library. */
void showImpulseMenu (VelmoraAudioProcessorEditor& editor, juce::Component& anchor)
{
    auto& processor = editor.getProcessor();
    const int slot = editor.getSelectedFxSlot();
    const auto current = processor.getFxSlotImpulseId (slot);
    // Item IDs are places in this list counted from one, because JUCE reports 0 when a menu is
    // dismissed. The factory entries come first, so result 11 is the first user impulse, found at
    // ids[10].
    juce::StringArray ids;
    juce::PopupMenu factory, user;
    for (const auto& impulse : factoryImpulses)
    {
        ids.add (impulse.id);
        factory.addItem (ids.size(), impulse.text, true, current == impulse.id);
    }
    for (const auto& name : processor.listUserImpulses())
    {
        ids.add (name);
        // The stored name begins with a hash that means nothing to a reader, so the item shows the
        // rest. The full name stays in ids, as the processor needs it for the selection.
        user.addItem (ids.size(), name.substring (userImpulsePrefixLength), true, current == name);
    }
    // If the list has not grown beyond the factory entries, the user library is empty. The
    // placeholder is disabled and its ID of -1 lies outside the range accepted below.
    if (ids.size() == (int) std::size (factoryImpulses))
        user.addItem (-1, "No imported impulse responses", false, false);
    juce::PopupMenu menu;
    menu.addSubMenu ("Factory", factory, true);
    menu.addSubMenu ("User", user, true);
    // The menu returns at once and answers later, when the editor may already be gone. The safe
    // pointer then yields null.
    juce::Component::SafePointer<VelmoraAudioProcessorEditor> safe (&editor);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&anchor),
                        [safe, slot, ids] (int result)
                        {
                            auto* e = safe.getComponent();
                            // The choice was offered for the slot selected when the menu opened.
                            // If another slot has been selected since, the answer is dropped
                            // instead of being applied to the wrong effect.
                            if (e == nullptr || e->getSelectedFxSlot() != slot || result < 1 || result > ids.size())
                                return;
                            juce::String message;
                            if (e->getProcessor().selectImpulseResponse (slot, ids[result - 1], message))
                                e->refreshFxRackPage();
                            else
                                e->showFxRackNotice (message, false);
                        });
}

// Unlike the impulse menu, the import goes to the slot that was selected when the dialog opened,
// even if the selection has moved on by the time a file is picked.
void importImpulse (VelmoraAudioProcessorEditor& editor, Controls& c)
{
    const int slot = editor.getSelectedFxSlot();
    // The chooser has to outlive this function because launchAsync returns before the user
    // answers; destroying it would close the dialog. Storing it in the controls also replaces the
    // one from an earlier import.
    c.impulseChooser =
        std::make_unique<juce::FileChooser> ("Import an impulse response", juce::File(), "*.wav;*.flac;*.aif;*.aiff");
    juce::Component::SafePointer<VelmoraAudioProcessorEditor> safe (&editor);
    c.impulseChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                   [safe, slot] (const juce::FileChooser& chooser)
                                   {
                                       auto* e = safe.getComponent();
                                       // A cancelled dialog yields an empty File, which ends the
                                       // import without a notice.
                                       if (e == nullptr || chooser.getResult() == juce::File())
                                           return;
                                       juce::String message;
                                       if (e->getProcessor().importImpulseResponse (slot, chooser.getResult(), message))
                                           e->refreshFxRackPage();
                                       else
                                           e->showFxRackNotice (message, false);
                                   });
}
} // namespace

// Builds the controls once and wires them to the processor, then leaves visibility, texts and
// enablement to refreshFxRackPage. Most handlers follow one pattern: change the processor, show a
// notice, refresh, and call resized where the layout may change.
void VelmoraAudioProcessorEditor::setupFxPage()
{
    // Assigned before anything is wired, because handlers and the refresh at the end reach the
    // controls through this member.
    fxPageControls = std::make_unique<Controls>();
    auto& c = *fxPageControls;
    auto& page = builtPages[(size_t) fxBuiltIndex];
    auto& tree = audioProcessor.getParameterTree();
    builtPageBackgrounds[(size_t) fxBuiltIndex].setTitles (
        "FX RACK", "Build an effects chain, edit each processor and arrange its position in the signal path.");

    velmor::ui::setupChoiceRow (
        page, c.routing, c.routingCaption, "ROUTING", { "LINEAR", "PARALLEL A/B", "SEND / RETURN" });
    c.routing.setComponentID ("fx.routing");
    c.routing.setTooltip ("Linear preserves the classic single chain. Parallel splits the rack input into branches A "
                          "and B; each stable slot keeps its own branch identity.");
    c.routing.onChange = [this]
    {
        const int id = fxPageControls->routing.getSelectedId();
        // A combo box reports 0 when nothing is selected. Item IDs start at one and routing modes
        // at zero, hence the subtraction when the mode is set.
        if (id < 1)
            return;
        // Parameter changes that are still pending go into the state tree first, so that they do
        // not end up in the same undo step as the routing change.
        flushState (audioProcessor);
        audioProcessor.setFxRoutingMode (id - 1);
        showFxRackNotice (audioProcessor.getFxRoutingMode() == 1 ? "PARALLEL A/B ROUTING" : "LINEAR ROUTING", false);
        refreshFxRackPage();
        resized();
    };

    for (int j = 0; j < Controls::numBusKnobs; ++j)
    {
        auto& knob = c.busKnobs[(size_t) j];
        setupKnob (page, knob, c.busLabels[(size_t) j], busKnobs[j].caption, " dB");
        knob.setComponentID (busKnobs[j].id);
        velmor::ui::resetTrackedSliderAttachment (c.busAttachments[(size_t) j], tree, busKnobs[j].id, knob, " dB");
    }
    setupKnob (page, c.parallelMix, c.parallelMixLabel, "A / B MIX", " % B");
    const juce::String mixTooltip ("Parallel output crossfade: 0% = branch A only, 50% = equal A/B blend, 100% = "
                                   "branch B only. An empty branch is a dry path.");
    c.parallelMix.setTooltip (mixTooltip);
    velmor::ui::resetTrackedSliderAttachment (c.parallelMixAttachment, tree, "fxRackParallelMix", c.parallelMix, " %");

    c.summary.setComponentID ("fx.summary");
    c.summary.setJustificationType (juce::Justification::centredLeft);
    c.summary.setFont (juce::Font (summaryFontHeight));
    c.summary.setTooltip ("Numbers follow the rack positions. Each branch processes its rows from top to bottom. Empty "
                          "branches pass dry audio; bypassed effects keep their place. Dragging keeps each effect's "
                          "A/B assignment.");
    page.addAndMakeVisible (c.summary);

    c.chainViewport.setComponentID ("fx.chain.viewport");
    // The false leaves ownership with the controls; with true the viewport would delete a member
    // object.
    c.chainViewport.setViewedComponent (&c.chainContent, false);
    c.chainViewport.setScrollBarsShown (true, false);
    c.chainViewport.setScrollBarThickness (viewportScrollBar);
    page.addAndMakeVisible (c.chainViewport);

    // Rows are made per slot and not per rack position. Everything captured or attached here keeps
    // its slot number for good, and a reordered chain only changes the position a row shows and
    // where it is placed.
    for (int s = 0; s < numSlots; ++s)
    {
        const juce::String number (s + 1);
        auto& row = c.rows[(size_t) s];
        row = std::make_unique<VelmoraFxSlotRow> (s);
        row->onClick = [this, s] { selectFxSlot (s); };
        row->onSlotDropped = [this] (int moved, int target, bool after) { dropFxSlotOnRow (moved, target, after); };
        // Added hidden, because the refresh shows a row once its slot holds an effect.
        c.chainContent.addChildComponent (*row);

        auto& power = c.powerButtons[(size_t) s];
        power.setComponentID ("fx.power." + number);
        power.setButtonText ("ON");
        // The button does not flip itself. Its state is set from the Enabled parameter in the
        // refresh, so it also follows automation and undo.
        power.setClickingTogglesState (false);
        power.onClick = [this, s] { toggleFxSlotPower (s); };
        row->addAndMakeVisible (power);

        auto& branch = c.branchBoxes[(size_t) s];
        velmor::ui::setupChoiceRow (*row, branch, c.branchCaptions[(size_t) s], "BRANCH", { "A", "B", "POST" });
        c.branchCaptions[(size_t) s].setVisible (false);
        branch.setComponentID ("fx.branch." + number);
        branch.setTooltip ("Parallel routing branch for this stable slot. Branch identity follows the slot when the "
                           "chain is reordered.");
        // Works like the routing handler, with item IDs one above the branch numbers. The notice
        // reads the branch back from the processor, so it names what was stored.
        branch.onChange = [this, s]
        {
            const int id = fxPageControls->branchBoxes[(size_t) s].getSelectedId();
            if (id < 1)
                return;
            flushState (audioProcessor);
            audioProcessor.setFxSlotBranch (s, id - 1);
            showFxRackNotice (displayName (audioProcessor, s) + " / BRANCH " +
                                  branchNames[juce::jlimit (0, 2, audioProcessor.getFxSlotBranch (s))],
                              false);
            refreshFxRackPage();
        };

        auto& replace = c.replaceButtons[(size_t) s];
        replace.setComponentID ("fx.replace." + number);
        replace.setButtonText ("REPLACE");
        replace.setTooltip ("Choose another effect type. This slot keeps its parameter banks, position and branch.");
        replace.onClick = [this, s] { showFxReplaceMenu (s); };
        row->addAndMakeVisible (replace);

        // Each slot has its own set of knobs, attached to that slot's parameters for the life of
        // the page. Selecting another slot therefore only switches visibility and rebinds nothing
        // here. The knobs are children of the page and not of the row, since they appear in the
        // slot editor.
        for (int k = 0; k < Controls::numSlotKnobs; ++k)
        {
            auto& knob = c.slotKnob (s, k);
            auto& label = c.slotKnobLabel (s, k);
            setupKnob (page, knob, label, slotKnobs[k].caption, slotKnobs[k].unit);
            knob.setTooltip (slotKnobs[k].tooltip);
            label.setTooltip (slotKnobs[k].tooltip);
            // The attachments lie in one flat array, slot after slot: with three knobs per slot,
            // knob 1 of slot 2 has index 2 * 3 + 1 = 7.
            velmor::ui::resetTrackedSliderAttachment (c.slotKnobAttachments[(size_t) (s * Controls::numSlotKnobs + k)],
                                                      tree,
                                                      velmor::fxSlotId (s, slotKnobs[k].suffix),
                                                      knob,
                                                      slotKnobs[k].unit);
            knob.setVisible (false);
            label.setVisible (false);
        }
    }

    for (int i = 0; i < Controls::numSlotActions; ++i)
    {
        c.slotActions[(size_t) i].setButtonText (slotActionTexts[i]);
        page.addAndMakeVisible (c.slotActions[(size_t) i]);
    }
    // The requested position may be -1 or one past the end; moveFxSlot clamps it and does nothing
    // if the slot is already there.
    c.slotActions[Controls::moveEarlier].onClick = [this] { moveFxSlot (selectedFxSlot, fxSlotRackPosition() - 1); };
    c.slotActions[Controls::moveLater].onClick = [this] { moveFxSlot (selectedFxSlot, fxSlotRackPosition() + 1); };
    c.slotActions[Controls::copy].onClick = [this]
    {
        audioProcessor.copyFxSlotToClipboard (selectedFxSlot);
        showFxRackNotice ("COPIED SLOT " + juce::String (selectedFxSlot + 1), false);
    };
    // Pasting can change the effect type, so success needs a refresh and a new layout. An empty
    // clipboard leaves the rack as it is and shows the notice in the alert colour.
    c.slotActions[Controls::paste].onClick = [this]
    {
        if (audioProcessor.pasteFxSlot (selectedFxSlot))
        {
            showFxRackNotice ("PASTED INTO SLOT " + juce::String (selectedFxSlot + 1), false);
            refreshFxRackPage();
            resized();
        }
        else
        {
            showFxRackNotice ("FX CLIPBOARD EMPTY", true);
        }
    };
    c.slotActions[Controls::resetSlot].onClick = [this]
    {
        audioProcessor.resetFxSlot (selectedFxSlot);
        showFxRackNotice ("RESET SLOT PARAMETERS", false);
    };
    c.slotActions[Controls::remove].onClick = [this]
    {
        audioProcessor.removeFxSlot (selectedFxSlot);
        showFxRackNotice ("REMOVED SLOT PROCESSOR", false);
        refreshFxRackPage();
        resized();
    };

    c.addEffect.setTooltip ("Add an effect to the end of the active FX chain.");
    c.addEffect.getProperties().set (velmor::ui::property::accentRole, 0);
    c.addEffect.onClick = [this] { showFxAddEffectMenu (false); };
    c.addPreset.setComponentID ("fx.addPreset");
    c.addPreset.onClick = [this] { showFxAddEffectMenu (true); };
    // The refresh that follows finds no effect in the rack, detaches the effect editor and
    // disables this button.
    c.clearRack.onClick = [this]
    {
        audioProcessor.clearFxRack();
        showFxRackNotice ("RACK CLEARED", false);
        refreshFxRackPage();
        resized();
    };
    for (auto* button : { &c.addEffect, &c.addPreset, &c.clearRack })
        page.addAndMakeVisible (*button);

    c.notice.setJustificationType (juce::Justification::centredLeft);
    c.notice.setColour (juce::Label::textColourId, lookAndFeel.getPalette().colours[(size_t) statusColour]);
    page.addAndMakeVisible (c.notice);
    page.addAndMakeVisible (c.telemetry);

    // The performance panel asks for a new slot editor layout after a circuit pick.
    c.performance = std::make_unique<FxPerformancePanel> (audioProcessor);
    // Called from inside the panel, so the work is posted to run after the panel's own handler has
    // returned. Rebinding at once could change components that are still in use further up the
    // call stack.
    c.performance->onLayoutChange = [this]
    {
        juce::Component::SafePointer<VelmoraAudioProcessorEditor> safe (this);
        juce::MessageManager::callAsync (
            [safe]
            {
                auto* editor = safe.getComponent();
                // The message can arrive after the editor has closed or while it has no FX page.
                if (editor == nullptr || editor->getFxPageControls() == nullptr)
                    return;
                // The value -1 stands for no layout bound, as in the refresh when no effect is
                // selected, so the binding cannot take the old layout for the current one.
                editor->getFxPageControls()->boundLayoutKey = -1;
                editor->bindFxSlotTypeEditor();
                editor->resized();
            });
    };
    page.addChildComponent (*c.performance);

    c.mixLaw.setComponentID ("fx.mix.law");
    c.mixLaw.addItemList ({ "Saved mix", "Equal power", "Contour power", "Send blend" }, 1);
    c.mixLaw.setTooltip (
        "Choose how this slot blends dry and wet signals. Saved mix preserves its existing crossfade.");
    page.addChildComponent (c.mixLaw);

    fxSignalFlowButton.setComponentID ("fx.signalFlow");
    fxSignalFlowButton.setClickingTogglesState (true);
    fxSignalFlowButton.setTooltip ("Inspect the current linear or parallel A/B and post FX path. Numbers match the "
                                   "chain positions; bypassed effects keep their place.");
    fxSignalFlowButton.onClick = [this] { toggleFxSignalFlow(); };
    page.addChildComponent (fxSignalFlowButton);

    velmor::ui::setupChoiceRow (page, c.mode, c.modeCaption, "MODE", { "Soft Clip", "Tanh", "Asymmetric", "Fold" });
    c.mode.setComponentID ("fx.bank.mode");
    c.mode.setTooltip (optionTooltip);

    for (int i = 0; i < Controls::numImpulseControls; ++i)
    {
        auto& button = c.impulseControls[(size_t) i];
        button.setComponentID (impulseControls[i].id);
        button.setButtonText (impulseControls[i].text);
        button.setTooltip (impulseControls[i].tooltip);
        page.addChildComponent (button);
    }
    c.impulseControls[Controls::peakScaling].setClickingTogglesState (true);
    c.impulseControls[Controls::importImpulse].onClick = [this] { importImpulse (*this, *fxPageControls); };
    c.impulseControls[Controls::chooseImpulse].onClick = [this]
    { showImpulseMenu (*this, fxPageControls->impulseControls[Controls::chooseImpulse]); };
    // The button toggles on click and JUCE runs onClick afterwards, so getToggleState already
    // holds the new value.
    c.impulseControls[Controls::peakScaling].onClick = [this]
    {
        audioProcessor.setImpulsePeakNormalise (
            selectedFxSlot, fxPageControls->impulseControls[Controls::peakScaling].getToggleState());
    };
    // The panel is built for the slot selected at the moment of the click and receives that number
    // as a fixed argument.
    c.impulseControls[Controls::design].onClick = [this]
    {
        velmor::ui::showPanelCallout (fxPageControls->impulseControls[Controls::design],
                                      std::make_unique<VelmoraImpulseDesignPanel> (audioProcessor, selectedFxSlot));
    };

    for (int i = 0; i < Controls::numBankButtons; ++i)
    {
        auto& button = c.bankButtons[(size_t) i];
        button.setComponentID (bankButtons[i].id);
        button.setButtonText (bankButtons[i].text);
        button.setTooltip (bankButtons[i].tooltip);
        // The handler sets the two view flags and leaves the button's own toggle state alone.
        button.setClickingTogglesState (false);
        auto& properties = button.getProperties();
        properties.set ("fxInspectorTab", true);
        properties.set ("quiet", true);
        properties.set ("primaryAction", false);
        properties.set ("destructiveAction", false);
        properties.set ("chromeControl", false);
        button.onClick = [this, i]
        {
            auto& controls = *fxPageControls;
            // TONE counts as a detail view as well: index 2 sets both flags, index 1 sets
            // detailView alone and index 0 clears both. A tone view without detail cannot come
            // from these buttons.
            controls.detailView = i >= 1;
            controls.toneView = i == 2;
            refreshFxRackPage();
            resized();
        };
        page.addChildComponent (button);
    }

    for (int k = 0; k < Controls::numOptions; ++k)
    {
        auto& option = c.options[(size_t) k];
        velmor::ui::setupChoiceRow (page, option, c.optionCaptions[(size_t) k], "OPTION", { "-" });
        option.setComponentID ("fx.bank.aux." + juce::String (k + 1));
        option.setTooltip (optionTooltip);
        // Enablement is updated at once for a quick response and again in a posted message, when
        // other listeners to the same change have had their turn. The message reads the selected
        // slot afresh, since it may have changed in between.
        option.onChange = [this, k]
        {
            refreshFxSlotEditorEnablement();
            juce::Component::SafePointer<VelmoraAudioProcessorEditor> safe (this);
            juce::MessageManager::callAsync (
                [safe, k]
                {
                    auto* editor = safe.getComponent();
                    if (editor == nullptr)
                        return;
                    const int type = editor->getProcessor().getFxSlotType (editor->getSelectedFxSlot());
                    // For these two types a change of the first option calls for a full refresh
                    // and a new layout; for the others updating the enablement is enough.
                    if (k == 0 && (type == 19 || type == contourType))
                    {
                        editor->refreshFxRackPage();
                        editor->resized();
                    }
                    editor->refreshFxSlotEditorEnablement();
                });
        };
    }

    for (int j = 0; j < Controls::numDials; ++j)
    {
        auto& dial = c.dials[(size_t) j];
        // PARAM and the empty unit are neutral start values, as a dial has no parameter until an
        // effect is bound to it.
        setupKnob (page, dial, c.dialLabels[(size_t) j], "PARAM", {});
        dial.setComponentID ("fx.bank.value." + juce::String (j + 1));
    }
    // Brings the new controls to the current state of the rack, so that the page is right before
    // the first slow tick.
    refreshFxRackPage();
}

// Opens the diagram in a call-out or closes the one that is open. The decision rests on the
// call-out itself and not on the button's toggle state, which the click has already flipped.
void VelmoraAudioProcessorEditor::toggleFxSignalFlow()
{
    if (auto* open = fxSignalFlowCallout.getComponent(); open != nullptr && open->isVisible())
    {
        open->dismiss();
        // Both pointers are cleared here because dismissing a call-out may delete it only later,
        // and the refresh below must already see it as closed.
        fxSignalFlowCallout = nullptr;
        fxSignalFlowDiagram = nullptr;
    }
    else
    {
        auto diagram = std::make_unique<VelmoraModuleVisual> (audioProcessor, VelmoraModuleVisual::fxChain, 0);
        diagram->setComponentID ("fx.signalFlow.diagram");
        diagram->setSize (diagramWidth, diagramHeight);
        // The plain pointer has to be taken before the move, after which the call-out owns the
        // diagram.
        fxSignalFlowDiagram = diagram.get();
        fxSignalFlowCallout = &velmor::ui::showPanelCallout (fxSignalFlowButton, std::move (diagram));
    }
    // Sets the button's toggle state from the call-out, which overrides the flip made by the
    // click.
    refreshFxRackPage();
}

// Shows the text at once and stores it with an expiry time. Until then refreshFxRackPage keeps
// writing the notice instead of the status line: one shown at 10000 ms gives way at the first
// refresh from 13000 ms on. That is why handlers can show a notice and refresh straight
// afterwards.
void VelmoraAudioProcessorEditor::showFxRackNotice (const juce::String& text, bool alert)
{
    if (fxPageControls == nullptr)
        return;
    auto& c = *fxPageControls;
    c.noticeText = text;
    c.noticeExpiryMs = nowMs() + noticeMs;
    c.noticeAlert = alert;
    c.notice.setText (text, juce::dontSendNotification);
    c.notice.setTooltip (text);
    c.notice.setColour (juce::Label::textColourId,
                        lookAndFeel.getPalette().colours[(size_t) (alert ? alertColour : noticeColour)]);
}

// Searches the active chain for the selected slot. The result is 0 both for the first position and
// for a slot that is not in the chain, so it cannot be used to test for presence.
int VelmoraAudioProcessorEditor::fxSlotRackPosition() const
{
    const int count = audioProcessor.countActiveFxSlots();
    for (int p = 0; p < count; ++p)
        if (audioProcessor.getActiveFxSlotAt (p) == selectedFxSlot)
            return p;
    return 0;
}

// Flips the Enabled parameter as one undo step. Pending values are flushed before the transaction
// begins, and the new value is flushed before the gesture ends, so the step holds this change and
// nothing older.
void VelmoraAudioProcessorEditor::toggleFxSlotPower (int slot)
{
    auto* parameter = audioProcessor.getParameterTree().getParameter (velmor::fxSlotId (slot, "Enabled"));
    if (parameter == nullptr)
        return;
    flushState (audioProcessor);
    audioProcessor.getUndoManager().beginNewTransaction ("Toggle FX power");
    // getValue is normalised to 0..1, so one half separates off from on whatever the range of the
    // parameter.
    const bool wasOff = parameter->getValue() < 0.5f;
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (wasOff ? 1.0f : 0.0f);
    // Setting the parameter does not write the state tree at once. Without this flush the write
    // would come later and could fall into another undo step.
    flushState (audioProcessor);
    parameter->endChangeGesture();
    showFxRackNotice (displayName (audioProcessor, slot) + (wasOff ? " ON" : " BYPASSED"), false);
    refreshFxRackPage();
}

// The target is a rack position, while the first argument is a slot number. The selection moves
// with the effect, so its editor stays open after the move.
void VelmoraAudioProcessorEditor::moveFxSlot (int slot, int targetPosition)
{
    const int count = audioProcessor.countActiveFxSlots();
    if (count < 2 || slot < 0 || slot >= numSlots || audioProcessor.getFxSlotType (slot) < 1)
        return;
    // In a chain of four a request for -1 becomes 0 and one for 4 becomes 3.
    const int target = juce::jlimit (0, count - 1, targetPosition);
    // A move onto its own place ends here, before it can create an undo step or a notice.
    if (audioProcessor.getActiveFxSlotAt (target) == slot)
        return;
    flushState (audioProcessor);
    audioProcessor.reorderFxChain (slot, target);
    selectedFxSlot = juce::jmin (slot, numSlots - 1);
    showFxRackNotice ("FX ORDER UPDATED", false);
    refreshFxRackPage();
    resized();
}

// Translates a drop on a row into a rack position. Rows know slot numbers, so both slots are first
// looked up in the chain; a slot that has left the rack since the drag began ends the drop.
void VelmoraAudioProcessorEditor::dropFxSlotOnRow (int movedSlot, int targetSlot, bool insertAfter)
{
    const int count = audioProcessor.countActiveFxSlots();
    if (count < 1)
        return;
    int targetPosition = -1, movedPosition = -1;
    for (int p = 0; p < count; ++p)
    {
        const int slot = audioProcessor.getActiveFxSlotAt (p);
        if (slot == targetSlot)
            targetPosition = p;
        if (slot == movedSlot)
            movedPosition = p;
    }
    if (targetPosition < 0 || movedPosition < 0)
        return;
    if (count < 2 || movedSlot < 0 || movedSlot >= numSlots || audioProcessor.getFxSlotType (movedSlot) < 1)
        return;
    // This is the gap between rows, counted with the dragged row still in place. It can equal
    // count when the drop is after the last row.
    const int insertAt = targetPosition + (insertAfter ? 1 : 0);
    // Taking the dragged row out shifts the gaps behind it down by one. Of four effects, dragging
    // position 0 after position 2 gives gap 3 and place 2; dragging position 3 before position 1
    // gives gap 1 and place 1.
    const int place = juce::jlimit (0, count - 1, insertAt - (movedPosition < insertAt ? 1 : 0));
    // A drop on either side of its old neighbours changes nothing: position 1 dropped before
    // position 2 gives gap 2 and place 1.
    if (place == movedPosition)
        return;
    flushState (audioProcessor);
    audioProcessor.reorderFxChain (movedSlot, place);
    selectedFxSlot = juce::jmin (movedSlot, numSlots - 1);
    showFxRackNotice ("FX ORDER UPDATED", false);
    refreshFxRackPage();
    resized();
}

// Brings the whole page in line with the processor. It runs after nearly every edit and from the
// timer's slow block, so it must be cheap to repeat and must not look like user input; labels and
// toggle states are therefore set without notification. The numbered steps depend on their order,
// since later ones use the selected slot and position found by earlier ones.
void VelmoraAudioProcessorEditor::refreshFxRackPage()
{
    // The slow block also calls this when the page has not been built.
    if (fxPageControls == nullptr)
        return;
    auto& c = *fxPageControls;
    auto& tree = audioProcessor.getParameterTree();

    // 1, 2: the chain column's own controls and the routing shown.
    c.chainViewport.setVisible (true);
    c.chainViewport.setEnabled (true);
    for (auto* control : std::initializer_list<juce::Component*>{
             &c.routing, &c.parallelMix, &c.busKnobs[0], &c.busKnobs[1], &c.busKnobs[2] })
        control->setEnabled (true);
    const int mode = audioProcessor.getFxRoutingMode();
    const int count = audioProcessor.countActiveFxSlots();
    velmor::ui::showObservedChoice (c.routing, mode + 1, {});

    // 3: an empty selected slot moves onto the first effect.
    if (count > 0 && audioProcessor.getFxSlotType (selectedFxSlot) < 1)
        selectedFxSlot = juce::jmax (0, audioProcessor.getActiveFxSlotAt (0));

    // 4: rows, branch combos and the selected slot's knobs by occupancy.
    for (int i = 0; i < numSlots; ++i)
    {
        // Type 0 or below means an empty slot. This loop goes through slots, occupied or not,
        // while the next one follows the chain and fills in what depends on the position.
        const bool occupied = audioProcessor.getFxSlotType (i) >= 1;
        c.branchBoxes[(size_t) i].setVisible (occupied);
        c.branchCaptions[(size_t) i].setVisible (false);
        c.rows[(size_t) i]->setVisible (occupied);
        for (int k = 0; k < Controls::numSlotKnobs; ++k)
        {
            const bool shown = occupied && i == selectedFxSlot;
            c.slotKnob (i, k).setVisible (shown);
            c.slotKnobLabel (i, k).setVisible (shown);
        }
    }

    // 5: each effect's row, power button and branch.
    std::vector<int> branches;
    // Stays at -1 when the selected slot is not in the chain; the steps below use that to switch
    // the effect editor off.
    int selectedPosition = -1;
    for (int p = 0; p < count; ++p)
    {
        const int s = audioProcessor.getActiveFxSlotAt (p);
        // Skips a slot number that would index outside the arrays.
        if (s < 0 || s >= numSlots)
            continue;
        const int type = audioProcessor.getFxSlotType (s);
        const int variant = velmor::ui::readFxSlotVariant (tree, s, type);
        const auto name = slotEffectName (audioProcessor, s, type);
        const int colour = velmor::ui::fxFamilyColourIndex (type, variant);
        const bool on = rawValue (tree, velmor::fxSlotId (s, "Enabled")) >= 0.5f;
        auto& row = *c.rows[(size_t) s];
        row.getProperties().set (velmor::ui::property::accentRole, colour);
        row.getProperties().set ("fxFamily", velmor::ui::fxFamilyName (type, variant));
        for (juce::Component* part : std::initializer_list<juce::Component*>{
                 &c.powerButtons[(size_t) s], &c.replaceButtons[(size_t) s], &c.branchBoxes[(size_t) s] })
            part->getProperties().set (velmor::ui::property::accentRole, colour);
        row.setButtonText (juce::String (p + 1).paddedLeft ('0', 2) + "  " + name);
        row.setToggleState (s == selectedFxSlot, juce::dontSendNotification);
        auto tooltip = name + " / position " + juce::String (p + 1) +
                       ". Click to edit; drag the row to insert before or after another effect.";
        if (mode != 0)
            tooltip << " Branch assignment stays with the effect.";
        row.setTooltip (tooltip);
        // These are plain fields that notify nobody, so the repaint below is needed to make a
        // change visible.
        row.rackPosition = p;
        row.effectOn = on;
        row.occupied = true;
        row.repaint();
        row.setVisible (true);
        auto& power = c.powerButtons[(size_t) s];
        power.setToggleState (on, juce::dontSendNotification);
        power.setButtonText (on ? "ON" : "OFF");
        power.setTooltip (on ? name + ": on. Click to bypass." : name + ": bypassed. Click to enable.");
        const int branch = audioProcessor.getFxSlotBranch (s);
        velmor::ui::showObservedChoice (c.branchBoxes[(size_t) s], branch + 1, {});
        c.branchBoxes[(size_t) s].setVisible (true);
        // Pushed in rack order, because fxChainSummary takes the index in this list as the
        // position number.
        branches.push_back (branch);
        if (s == selectedFxSlot)
            selectedPosition = p;
    }

    // 6: the effect editor's tint follows the selected effect's family.
    const int selectedType = audioProcessor.getFxSlotType (selectedFxSlot);
    if (selectedType >= 1)
    {
        const int colour = velmor::ui::fxFamilyColourIndex (
            selectedType, velmor::ui::readFxSlotVariant (tree, selectedFxSlot, selectedType));
        for (auto& dial : c.dials)
        {
            dial.getProperties().set (velmor::ui::property::accentRole, colour);
            dial.getProperties().set (velmor::ui::property::fxEditorTint, true);
        }
        for (auto& option : c.options)
            option.getProperties().set (velmor::ui::property::accentRole, colour);
        c.mode.getProperties().set (velmor::ui::property::accentRole, colour);
        for (int k = 0; k < Controls::numSlotKnobs; ++k)
        {
            auto& knob = c.slotKnob (selectedFxSlot, k);
            knob.getProperties().set (velmor::ui::property::accentRole, colour);
            knob.getProperties().set (velmor::ui::property::fxEditorTint, true);
            knob.setVisible (true);
            c.slotKnobLabel (selectedFxSlot, k).setVisible (true);
        }
    }
    else
    {
        // With no effect selected the shared controls must let go of their parameters, or a hidden
        // dial would stay tied to the slot that was removed. Resetting the bound slot, type and
        // layout key to -1 marks that nothing is bound any more.
        c.modeAttachment.reset();
        c.engineModeAttachment.reset();
        for (auto& attachment : c.optionAttachments)
            attachment.reset();
        for (auto& attachment : c.dialAttachments)
            velmor::ui::resetTrackedSliderAttachment (attachment);
        c.boundSlot = c.boundType = c.boundLayoutKey = -1;
    }

    // 7: the routing controls by mode.
    c.routing.setVisible (true);
    c.routingCaption.setVisible (true);
    // The A / B mix belongs to mode 1 and the three bus knobs to mode 2, so linear routing shows
    // neither.
    c.parallelMix.setVisible (mode == 1);
    c.parallelMixLabel.setVisible (mode == 1);
    for (int j = 0; j < Controls::numBusKnobs; ++j)
    {
        c.busKnobs[(size_t) j].setVisible (mode == 2);
        c.busLabels[(size_t) j].setVisible (mode == 2);
    }

    // 8: the chain summary.
    c.summary.setVisible (true);
    c.summary.setText (velmor::ui::fxChainSummary (mode, branches), juce::dontSendNotification);

    // 9 to 14: action buttons, performance-free parts of the page, enablement.
    for (auto& button : c.slotActions)
        button.setVisible (true);
    for (auto* button : { &c.addEffect, &c.addPreset, &c.clearRack })
        button->setVisible (true);
    c.notice.setVisible (true);
    // A call-out can also be closed by a click elsewhere, which does not pass through
    // toggleFxSignalFlow. Checking the component here lets the button drop its lit state on the
    // next refresh.
    const bool open = fxSignalFlowCallout != nullptr && fxSignalFlowCallout->isVisible();
    fxSignalFlowButton.setVisible (count > 0);
    fxSignalFlowButton.setToggleState (open, juce::dontSendNotification);
    c.addEffect.setEnabled (count < numSlots);
    c.addPreset.setEnabled (count < numSlots);
    c.clearRack.setEnabled (count > 0);
    // 10: the performance panel follows the selected slot while the rack holds an effect.
    if (c.performance != nullptr)
    {
        c.performance->setVisible (count > 0);
        c.performance->setEnabled (true);
        // The slot is selected again only when its number or effect type differs from what the
        // panel shows, which spares the panel a reload on every slow tick.
        if (c.performance->getSlot() != selectedFxSlot ||
            c.performance->getShownType() != audioProcessor.getFxSlotType (selectedFxSlot))
            c.performance->selectSlot (selectedFxSlot);
    }
    const int z = selectedPosition;
    c.slotActions[Controls::moveEarlier].setEnabled (z >= 1);
    // The first test is needed: with no selection z is -1, and -1 + 1 < count would enable the
    // button for any rack that holds an effect.
    c.slotActions[Controls::moveLater].setEnabled (z >= 0 && z + 1 < count);
    for (auto action : { Controls::copy, Controls::paste, Controls::resetSlot, Controls::remove })
        c.slotActions[(size_t) action].setEnabled (z >= 0);

    // 15: no effect selected, no effect editor.
    if (z < 0)
    {
        c.mode.setVisible (false);
        c.modeCaption.setVisible (false);
        for (int k = 0; k < Controls::numOptions; ++k)
        {
            c.options[(size_t) k].setVisible (false);
            c.optionCaptions[(size_t) k].setVisible (false);
        }
        for (int j = 0; j < Controls::numDials; ++j)
        {
            c.dials[(size_t) j].setVisible (false);
            c.dialLabels[(size_t) j].setVisible (false);
        }
    }

    // 16, 17: the status line, or the notice while it lasts.
    juce::String status = velmor::ui::fxRackStatusLine (-1, {}, mode, 0);
    if (z >= 0)
    {
        // Runs before the signature is built below, so that a layout key changed by the binding is
        // picked up in the same refresh.
        bindFxSlotTypeEditor();
        status = velmor::ui::fxRackStatusLine (z,
                                               slotEffectName (audioProcessor, selectedFxSlot, selectedType),
                                               mode,
                                               audioProcessor.getFxSlotBranch (selectedFxSlot));
    }
    // The stored text is used until its time is over; after that the status line returns without a
    // further call.
    const bool noticeShown = nowMs() < c.noticeExpiryMs;
    const auto shown = noticeShown ? c.noticeText : status;
    c.notice.setText (shown, juce::dontSendNotification);
    c.notice.setTooltip (shown);
    c.notice.setColour (juce::Label::textColourId,
                        lookAndFeel.getPalette().colours[(size_t) (!noticeShown    ? statusColour
                                                                   : c.noticeAlert ? alertColour
                                                                                   : noticeColour)]);

    // 18, 19: impulse controls, mix law and bank buttons.
    const bool convolution = z >= 0 && selectedType == convolutionType;
    if (z < 0)
        c.mixLaw.setVisible (false);
    for (auto& button : c.impulseControls)
        button.setVisible (convolution);
    if (convolution)
    {
        c.impulseControls[Controls::peakScaling].setToggleState (
            audioProcessor.getFxSlotImpulsePeakNormalise (selectedFxSlot), juce::dontSendNotification);
        c.impulseControls[Controls::chooseImpulse].setButtonText (
            audioProcessor.describeFxSlotImpulse (selectedFxSlot));
    }
    if (z < 0)
        for (auto& button : c.bankButtons)
            button.setVisible (false);

    // 20: a changed signature lays the page out again.
    juce::String signature = "1:" + juce::String (mode) + ":" + juce::String (selectedFxSlot) + ":mode/" +
                             juce::String (c.layoutKey) + ":view/" + (c.detailView ? "1" : "0") + "/" +
                             (c.toneView ? "1" : "0");
    // Slots and types are added in rack order, so reordering two effects changes the signature
    // just as replacing one does. Slot 2 with type 15 followed by slot 0 with type 26 adds
    // ":2/15:0/26".
    for (int p = 0; p < count; ++p)
    {
        const int s = audioProcessor.getActiveFxSlotAt (p);
        signature << ":" << s << "/" << audioProcessor.getFxSlotType (s);
    }
    if (signature != c.layoutSignature)
    {
        // Stored before resized is called, so a refresh started from the layout finds the
        // signature unchanged and does not start another one.
        c.layoutSignature = signature;
        // An editor without a size has nothing to lay out yet; JUCE calls resized when it receives
        // one.
        if (getWidth() > 0 && getHeight() > 0)
            resized();
    }

    // 21: enablement the binding may narrow.
    for (auto& knob : c.slotKnobs)
        knob.setEnabled (true);
    // The mode box is locked for a delay whose mode is 8 or higher and open in all other cases.
    c.mode.setEnabled (
        !(selectedType == delayType && velmor::ui::readFxSlotMode (tree, selectedFxSlot, selectedType) >= 8));
    for (auto& option : c.options)
        option.setEnabled (true);
    // Has to follow the lines above, which enable everything; in the reverse order they would undo
    // the narrowing for the selected effect.
    if (z >= 0)
        refreshFxSlotEditorEnablement();
}
