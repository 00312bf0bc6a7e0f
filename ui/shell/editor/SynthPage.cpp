/*
 * Builds the main synth page once and then reuses its fixed set of controls for whichever
 * oscillator pair, filter and envelope is selected. The selector boxes store their choice in
 * visibleOscillatorPair, focusedFilter or selectedEnvelope and call the matching refresh method,
 * which moves the knobs to the parameters of the new selection. Knobs in the slot table go through
 * rebindKnob, menus through bindChoice, and the few knobs outside the table have attachments of
 * their own. Enabled states depend on the newly bound source or envelope, so they are worked out
 * after the rebinding. Both refresh methods end with a new layout.
 */
#include "ui/shell/editor/VelmoraAudioProcessorEditor.h"

#include "processor/VelmoraAudioProcessor.h"
#include "processor/VelmoraKeyboardLatch.h"
#include "ui/modulation/VelmoraFixedVelocityControl.h"
#include "ui/modulation/VelmoraLatchKeyboard.h"
#include "ui/modulation/VelmoraModulationTargetOverlay.h"
#include "ui/shell/controls/PropertyKeys.h"
#include "ui/shell/controls/SliderConfiguration.h"
#include "ui/shell/editor/ModulationPageControls.h"
#include "ui/shell/editor/PageRows.h"
#include "ui/shell/lookandfeel/ControlStyle.h"
#include "ui/shell/text/LocalisedFont.h"
#include "ui/shell/visuals/VelmoraModuleVisual.h"
#include "ui/sources/VelmoraNoiseSelector.h"
#include "ui/sources/VelmoraSceneCutoffButton.h"

namespace
{
namespace sp = velmor::ui::synthpage;
// Index of this page in builtPages; the setup and refresh code reaches the page through it.
constexpr int synthBuiltIndex = 0;
constexpr int keyWidth = 25;

// The items get ids from 1 in this order. The row numbers must follow sp::choiceRows(), and any
// row above 4 falls through to the last pair.
juce::StringArray choiceItems (int row)
{
    switch (row)
    {
        case 0:
            return { "Sine", "Square" };
        case 1:
            return { "-1", "-2" };
        case 2:
            return { "LP", "HP", "BP", "Bypass" };
        case 3:
            return { "Poly", "Mono", "Legato" };
        case 4:
            return { "Full", "Envelope", "Legato" };
        default:
            return { "From Zero", "From Current" };
    }
}
} // namespace

// Gives a slot its look and its first parameter. The component id is made from the slot number,
// for example detail.synth.control.25, so it stays the same when the knob later moves to another
// parameter.
void VelmoraAudioProcessorEditor::setupKnob (int slot)
{
    const auto& info = sp::knobSlots()[(size_t) slot];
    auto& knob = synthKnobs[(size_t) slot];
    auto& label = synthKnobLabels[(size_t) slot];
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setMouseDragSensitivity (velmor::ui::pageKnobDragSensitivityPx);
    knob.setScrollWheelEnabled (true);
    knob.setWantsKeyboardFocus (true);
    knob.setTitle (info.caption);
    knob.setTextBoxStyle (
        juce::Slider::TextBoxBelow, false, velmor::ui::pageKnobValueBoxWidth, velmor::ui::pageKnobValueBoxHeight);
    knob.setUnitSuffix (info.suffix);
    label.setText (info.caption, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setFont (velmor::ui::localisedFont (11.0f, true));
    // The two-argument form leaves the modulation overlays alone; they are retargeted when a
    // refresh method binds the slot.
    rebindKnob (slot, info.firstParameterId);
    knob.setComponentID ("detail.synth.control." + juce::String (slot));
    auto& page = builtPages[(size_t) synthBuiltIndex];
    page.addAndMakeVisible (label);
    page.addAndMakeVisible (knob);
}

// Replaces the attachment first and configures the knob second, so the parameter-specific
// configuration has the last word on the knob's settings.
void VelmoraAudioProcessorEditor::rebindKnob (int slot, const juce::String& parameterId)
{
    auto& knob = synthKnobs[(size_t) slot];
    velmor::ui::resetTrackedSliderAttachment (
        synthKnobAttachments[(size_t) slot], audioProcessor.getParameterTree(), parameterId, knob);
    bindFully (knob, parameterId);
}

// The form for knobs that are also modulation destinations: besides the parameter, it moves the
// overlays attached to this knob to the new destination and display name.
void VelmoraAudioProcessorEditor::rebindKnob (int slot,
                                              const juce::String& parameterId,
                                              int destination,
                                              const juce::String& displayName)
{
    rebindKnob (slot, parameterId);
    auto& knob = synthKnobs[(size_t) slot];
    // The stored live position belongs to the previous destination and would otherwise be shown
    // for the new one.
    knob.getProperties().remove (velmor::ui::property::modLivePosition);
    velmor::ui::retargetModulationOverlays (modulationTargetOverlays, knob, destination, displayName);
    // Changing a component property does not redraw it, so the repaint is requested here.
    knob.repaint();
}

// Binds a menu to a parameter and names it after the id. The box must already hold its items, so
// that there is something to select for the current value.
void VelmoraAudioProcessorEditor::bindChoice (std::unique_ptr<velmor::ui::ParameterComboAttachment>& slot,
                                              juce::ComboBox& box,
                                              const juce::String& parameterId)
{
    // Assigning directly would construct the new attachment while the old one still listens to the
    // box; the new value shown in the box could then be written into the old parameter.
    slot.reset();
    slot = std::make_unique<velmor::ui::ParameterComboAttachment> (audioProcessor.getParameterTree(), parameterId, box);
    box.setName (parameterId);
}

// Stamps the parameter id on the knob and applies the settings that depend on it. It does not
// create an attachment, so callers replace that first.
void VelmoraAudioProcessorEditor::bindFully (velmor::ui::ParameterSlider& knob, const juce::String& parameterId)
{
    knob.setName (parameterId);
    knob.getProperties().set (velmor::ui::parameterIdProperty, parameterId);
    velmor::ui::configureSliderForParameter (knob, parameterId);
    velmor::ui::configureLevelInteraction (knob, parameterId);
    // Repeated so that the name is the parameter id whatever the configuration calls above do to
    // it.
    knob.setName (parameterId);
}

// Creates, binds and adds the page's controls. Selector boxes get their first selection without
// notification and before their onChange is assigned, so no refresh runs while the page is only
// partly built.
void VelmoraAudioProcessorEditor::setupMainPage()
{
    auto& page = builtPages[(size_t) synthBuiltIndex];
    auto& tree = audioProcessor.getParameterTree();

    for (int slot = 0; slot < sp::numKnobs; ++slot)
        setupKnob (slot);

    for (int row = 0; row < sp::numChoiceRows; ++row)
    {
        auto& box = synthChoiceRows[(size_t) row];
        // The items go in before bindChoice, because the attachment has to find the entry for the
        // parameter's current value.
        box.addItemList (choiceItems (row), 1);
        synthChoiceLabels[(size_t) row].setText (sp::choiceRows()[(size_t) row].caption, juce::dontSendNotification);
        bindChoice (synthChoiceAttachments[(size_t) row], box, sp::choiceRows()[(size_t) row].parameterId);
        page.addAndMakeVisible (synthChoiceLabels[(size_t) row]);
        page.addAndMakeVisible (box);
    }
    fixedVelocityControl = std::make_unique<VelmoraFixedVelocityControl> (audioProcessor);
    fixedVelocityControl->setComponentID ("synth.fixedVelocity");
    page.addAndMakeVisible (*fixedVelocityControl);

    noiseSelector = std::make_unique<VelmoraNoiseSelector> (audioProcessor);
    noiseSelector->setComponentID ("detail.synth.noiseType");
    page.addAndMakeVisible (*noiseSelector);
    noiseCaption.setText ("NOISE TEXTURE", juce::dontSendNotification);
    noiseCaption.setFont (velmor::ui::localisedFont (11.0f, true));
    page.addAndMakeVisible (noiseCaption);

    // Rows 1 and 2 are the sub octave and the filter response, as in choiceItems.
    synthChoiceRows[1].setTooltip ("Sub oscillator octave. Noise is unpitched and has its own texture selector.");
    synthChoiceRows[2].setTooltip ("Response of the active filter. Choose its model and slope on HOME or TONE.");
    synthChoiceRows[2].setComponentID ("detail.synth.filter.response");

    // Prepares a knob that has no slot in synthKnobs. The attachment is passed by reference
    // because it must be stored in the editor's member and outlive this function.
    const auto setupExtraKnob = [this, &page, &tree] (velmor::ui::ParameterSlider& knob,
                                                      juce::Label& label,
                                                      const char* caption,
                                                      const char* suffix,
                                                      const char* id,
                                                      std::unique_ptr<velmor::ui::TrackedSliderAttachment>& attachment)
    {
        knob.setMouseDragSensitivity (velmor::ui::pageKnobDragSensitivityPx);
        knob.setTitle (caption);
        knob.setTextBoxStyle (
            juce::Slider::TextBoxBelow, false, velmor::ui::pageKnobValueBoxWidth, velmor::ui::pageKnobValueBoxHeight);
        knob.setUnitSuffix (suffix);
        label.setText (caption, juce::dontSendNotification);
        label.setJustificationType (juce::Justification::centred);
        label.setFont (velmor::ui::localisedFont (11.0f, true));
        velmor::ui::resetTrackedSliderAttachment (attachment, tree, id, knob);
        bindFully (knob, id);
        page.addAndMakeVisible (knob);
        page.addAndMakeVisible (label);
    };
    // These three knobs and the mode box below start on the ampEnv parameters, while the LOOP
    // button takes its prefix from selectedEnvelope. They show the same envelope only if the first
    // one is selected at this point, which is also what the envelope box displays.
    setupExtraKnob (baseLevelKnob, baseLevelLabel, "BASE LEVEL", " %", "ampEnvAmount", baseLevelAttachment);
    baseLevelKnob.setTooltip (
        "Base envelope source level. Vel Amount adds note velocity; each destination then applies "
        "its independent route Depth.");
    setupExtraKnob (envelopeDelayKnob, envelopeDelayLabel, "DELAY", " ms", "ampEnvDelayMs", envelopeDelayAttachment);
    setupExtraKnob (loopSpeedKnob, loopSpeedLabel, "LOOP SPEED", " %", "ampEnvLoopSpeed", loopSpeedAttachment);

    // The selected envelope's LOOP switch; refreshMainEnvelopeSection binds it.
    envelopeLoopButton.setComponentID ("detail.ampEnvLoop");
    envelopeLoopButton.setClickingTogglesState (true);
    envelopeLoopAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        tree, sp::envelopePrefix (selectedEnvelope) + "Loop", envelopeLoopButton);
    page.addAndMakeVisible (envelopeLoopButton);

    envelopeModeBox.addItem ("AHDSR", 1);
    envelopeModeBox.addItem ("AD", 2);
    envelopeModeBox.setComponentID ("synth.envelope.mode");
    envelopeModeBox.setTitle ("ENVELOPE MODE");
    bindChoice (envelopeModeAttachment, envelopeModeBox, "ampEnvADMode");
    page.addAndMakeVisible (envelopeModeBox);

    filterSummary.setComponentID ("detail.synth.filter.summary");
    filterSummary.setJustificationType (juce::Justification::centredLeft);
    filterSummary.setFont (velmor::ui::localisedFont (11.0f, true));
    page.addAndMakeVisible (filterSummary);
    openFilterButton.setComponentID ("detail.synth.filter.character");
    openFilterButton.setTooltip ("Open this filter's complete model, response and circuit editor in FILTERS.");
    velmor::ui::setButtonRole (openFilterButton, velmor::ui::quietButton);
    // Reads focusedFilter at the time of the click, so the button opens the filter chosen last and
    // needs no update when the selection changes.
    openFilterButton.onClick = [this] { showFilterFocus (focusedFilter); };
    page.addAndMakeVisible (openFilterButton);

    sceneCutoffButton = std::make_unique<VelmoraSceneCutoffButton> (audioProcessor);
    sceneCutoffButton->setComponentID ("detail.synth.sceneCutoff");
    sceneCutoffButton->onChange = [this] { refreshReadouts(); };
    // Added without being made visible, unlike its neighbours; nothing in this setup shows it.
    page.addChildComponent (*sceneCutoffButton);

    oscillatorPreviews[0].setComponentID ("detail.synth.oscLeft.preview");
    oscillatorPreviews[1].setComponentID ("detail.synth.oscRight.preview");
    for (auto& preview : oscillatorPreviews)
        page.addAndMakeVisible (preview);

    oscillatorPairBox.addItem ("OSC A / B", 1);
    oscillatorPairBox.addItem ("OSC C / D", 2);
    oscillatorPairBox.setSelectedId (1, juce::dontSendNotification);
    oscillatorPairBox.setComponentID ("detail.synth.oscillatorPair");
    oscillatorPairBox.setTooltip ("Choose which oscillator pair to edit here. All four oscillators keep playing.");
    oscillatorPairBox.onChange = [this]
    {
        // Item ids 1 and 2 become pairs 0 and 1. With nothing selected the id is 0, and the clamp
        // turns the resulting -1 into pair 0.
        visibleOscillatorPair = juce::jlimit (0, 1, oscillatorPairBox.getSelectedId() - 1);
        refreshMainOscillatorsAndFilter();
    };
    page.addAndMakeVisible (oscillatorPairBox);

    envelopeBox.addItemList ({ "ENV 1 / AMP", "ENV 2", "ENV 3", "ENV 4" }, 1);
    envelopeBox.setSelectedId (1, juce::dontSendNotification);
    envelopeBox.setComponentID ("synth.envelope");
    envelopeBox.setTooltip (
        "Choose the envelope to edit. All envelopes retain their settings; ENV 1 controls amplitude.");
    envelopeBox.onChange = [this]
    {
        // Id 3, ENV 3, becomes envelope 2. The refresh reads the member, so it has to be set
        // first.
        selectedEnvelope = juce::jlimit (0, 3, envelopeBox.getSelectedId() - 1);
        refreshMainEnvelopeSection();
    };
    page.addAndMakeVisible (envelopeBox);

    filterBox.addItem ("FILTER 1", 1);
    filterBox.addItem ("FILTER 2", 2);
    filterBox.setSelectedId (1, juce::dontSendNotification);
    filterBox.setComponentID ("detail.synth.filter");
    filterBox.setTooltip ("Choose the filter to edit. Full model and response settings are on Tone / Character.");
    filterBox.onChange = [this]
    {
        // The same member drives the summary text and the button that opens the filter editor, so
        // all of them follow this box.
        focusedFilter = juce::jlimit (0, 1, filterBox.getSelectedId() - 1);
        refreshMainOscillatorsAndFilter();
    };
    page.addAndMakeVisible (filterBox);

    // The on-screen keys work on the processor's own keyboard state and latch, the same latch that
    // the two buttons below control.
    keyboard =
        std::make_unique<VelmoraLatchKeyboard> (audioProcessor.getKeyboardState(), audioProcessor.getKeyboardLatch());
    keyboard->setKeyWidth ((float) keyWidth);
    page.addAndMakeVisible (*keyboard);

    keyboardLatchButton.setComponentID ("synth.keyboard.latch");
    keyboardLatchButton.setClickingTogglesState (true);
    keyboardLatchButton.setTooltip ("Global LATCH: hold on-screen and MIDI notes, including across preset changes. "
                                    "Play a note again to release it.");
    // The button toggles itself before onClick runs, so getToggleState already gives the new
    // state. Switching the latch off also releases the notes it holds.
    keyboardLatchButton.onClick = [this]
    {
        auto& latch = audioProcessor.getKeyboardLatch();
        latch.setEnabled (keyboardLatchButton.getToggleState());
        if (!keyboardLatchButton.getToggleState())
            latch.releaseAll();
        refreshReadouts();
    };
    keyboardReleaseButton.setComponentID ("synth.keyboard.release");
    keyboardReleaseButton.setTooltip (
        "Release the held chord. Global LATCH stays enabled and effect tails are preserved.");
    // Drops the held notes without changing the latch's enabled state or the LATCH button.
    keyboardReleaseButton.onClick = [this]
    {
        audioProcessor.getKeyboardLatch().releaseAll();
        refreshReadouts();
    };
    keyboardStatus.setComponentID ("synth.keyboard.status");
    keyboardStatus.setFont (velmor::ui::localisedFont (11.0f));
    // The status is only text; clicks on it pass through to the component underneath.
    keyboardStatus.setInterceptsMouseClicks (false, false);
    page.addAndMakeVisible (keyboardLatchButton);
    page.addAndMakeVisible (keyboardReleaseButton);
    page.addAndMakeVisible (keyboardStatus);
}

// Points the two oscillator groups and the filter group at the current selection. Titles,
// highlights and readouts depend on the new bindings and are therefore refreshed after the loops.
void VelmoraAudioProcessorEditor::refreshMainOscillatorsAndFilter()
{
    filterSummary.setText ("FILTER " + juce::String (focusedFilter + 1), juce::dontSendNotification);
    for (int side = 0; side < 2; ++side)
    {
        // Pair 1 (C / D) with side 0 gives oscillator 2, and with side 1 oscillator 3.
        const auto oscillator = 2 * visibleOscillatorPair + side;
        const auto& slots = sp::oscillatorSlots (side);
        for (int column = 0; column < sp::numOscillatorColumns; ++column)
            rebindKnob (slots[(size_t) column],
                        sp::oscillatorParameterId (oscillator, column),
                        sp::oscillatorDestination (oscillator, column),
                        sp::oscillatorDisplayName (oscillator, column));
        // Has to follow the loop: the loop binds column 0 to its general parameter, and this call
        // may move the same knob on to the wave control of the source's engine.
        refreshWaveKnob (slots[0], oscillator);
    }
    const auto& filterSlots = sp::filterSlots();
    // Uses the same slots for both filters; the parameter, destination and display name come from
    // focusedFilter.
    for (int column = 0; column < sp::numFilterKnobs; ++column)
        rebindKnob (filterSlots[(size_t) column],
                    sp::filterParameterId (focusedFilter, column),
                    sp::filterDestination (focusedFilter, column),
                    sp::filterDisplayName (focusedFilter, column));
    refreshFilterResponseControls();
    refreshModulationTargetHighlights();
    refreshReadouts();
    // The section titles name the shown pair and filter: lay the page out again.
    resized();
    builtPages[(size_t) synthBuiltIndex].repaint();
}

// Gives the first knob of an oscillator group its engine-dependent parameter, caption, tooltip and
// enabled state. If the source reports no wave control, the knob keeps the binding made by the
// caller. The modulation destination remains that of column 0 in either case.
void VelmoraAudioProcessorEditor::refreshWaveKnob (int slot, int oscillator)
{
    // The wave control of the source's current engine (the table position, an
    // instrument's start or an engine's own wave control) takes the knob.
    if (const auto waveId = audioProcessor.getSourceControlParameterId (oscillator, "Wave"); waveId.isNotEmpty())
        rebindKnob (slot,
                    waveId,
                    sp::oscillatorDestination (oscillator, 0),
                    sp::waveDisplayName (oscillator, audioProcessor.sourcePlaysInstrument (oscillator)));
    // Stays 0 when the source does not use a wavetable or has no bank at the moment.
    int bankFrames = 0;
    if (audioProcessor.sourceUsesWavetable (oscillator))
        if (const auto bank = audioProcessor.getSourceBank (oscillator))
            bankFrames = bank->frameCount();
    // Falls back to 0 when the source has no such parameter.
    float prismP3 = 0.0f;
    if (const auto* p3 = audioProcessor.getParameterTree().getRawParameterValue (
            audioProcessor.getSourceControlParameterId (oscillator, "P3")))
        prismP3 = p3->load();
    const auto context = sp::waveKnobContext (audioProcessor.getSourceEngine (oscillator),
                                              audioProcessor.sourcePlaysInstrument (oscillator),
                                              bankFrames,
                                              prismP3);
    auto& knob = synthKnobs[(size_t) slot];
    auto& caption = synthKnobLabels[(size_t) slot];
    // The property and the enabled state carry the same answer and have to be set together. This
    // comes after the rebinding, so the context decides the knob's final state.
    knob.getProperties().set (velmor::ui::property::contextEnabled, context.active);
    knob.setEnabled (context.active);
    caption.setEnabled (context.active);
    caption.setText (context.caption, juce::dontSendNotification);
    knob.setTooltip (context.tooltip);
}

// Moves the envelope controls to the selected envelope, both those in the slot table and those
// with attachments of their own. The enabled states are refreshed near the end because they read
// the mode and loop of the envelope that has just been bound.
void VelmoraAudioProcessorEditor::refreshMainEnvelopeSection()
{
    const auto& slots = sp::envelopeSlots();
    for (int column = 0; column < sp::numEnvelopeKnobs; ++column)
    {
        const auto slot = slots[(size_t) column];
        // Uses the two-argument form because not every envelope knob has a modulation destination;
        // a negative destination means none.
        rebindKnob (slot, sp::envelopeParameterId (selectedEnvelope, column));
        // Only the stage times are destinations; the other knobs' overlays keep theirs.
        if (const auto destination = sp::envelopeDestination (selectedEnvelope, column); destination >= 0)
            velmor::ui::retargetModulationOverlays (modulationTargetOverlays,
                                                    synthKnobs[(size_t) slot],
                                                    destination,
                                                    sp::envelopeDisplayName (selectedEnvelope, column));
    }

    bindChoice (synthChoiceAttachments[(size_t) sp::envelopeRetriggerRow],
                synthChoiceRows[(size_t) sp::envelopeRetriggerRow],
                sp::envelopeRetriggerId (selectedEnvelope));

    // Envelope mode, delay, loop speed and base level follow the chosen envelope too.
    auto& tree = audioProcessor.getParameterTree();
    // The ids are built from the prefix and a fixed ending: the prefix ampEnv with DelayMs gives
    // ampEnvDelayMs, the id used in the setup. A control added here needs a parameter with the
    // same ending for each envelope.
    const auto prefix = sp::envelopePrefix (selectedEnvelope);
    bindChoice (envelopeModeAttachment, envelopeModeBox, prefix + "ADMode");
    // As in rebindKnob, the attachment is replaced first and bindFully runs second; the same holds
    // for the next two knobs.
    velmor::ui::resetTrackedSliderAttachment (envelopeDelayAttachment, tree, prefix + "DelayMs", envelopeDelayKnob);
    bindFully (envelopeDelayKnob, prefix + "DelayMs");
    velmor::ui::resetTrackedSliderAttachment (loopSpeedAttachment, tree, prefix + "LoopSpeed", loopSpeedKnob);
    bindFully (loopSpeedKnob, prefix + "LoopSpeed");
    velmor::ui::resetTrackedSliderAttachment (baseLevelAttachment, tree, prefix + "Amount", baseLevelKnob);
    bindFully (baseLevelKnob, prefix + "Amount");
    velmor::ui::retargetModulationOverlays (modulationTargetOverlays,
                                            baseLevelKnob,
                                            sp::baseLevelDestination (selectedEnvelope),
                                            sp::baseLevelDisplayName (selectedEnvelope));
    // The old attachment has to go first: if it were still listening, the new envelope's loop
    // state could be written into the previous envelope.
    envelopeLoopAttachment.reset();
    envelopeLoopAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        tree, prefix + "Loop", envelopeLoopButton);
    envelopeLoopButton.setName (prefix + "Loop");
    // The page may have no envelope visual, in which case only the controls change.
    if (auto* visual = getSynthEnvelopeVisual())
        visual->showEnvelope (selectedEnvelope);
    refreshAmpEnvelopeSection();
    refreshReadouts();
    resized();
}

// Maps the left or right preview to a source: display 1 with pair C / D gives 1 + 2 = 3. The
// result can be empty, so it has to be checked before use, as refreshWaveKnob does.
velmor::WavetableBankPtr VelmoraAudioProcessorEditor::previewBank (int display) const
{
    return audioProcessor.getSourceBank (display + 2 * visibleOscillatorPair);
}

// Updates only enabled states and binds nothing, so the controls must already belong to
// selectedEnvelope.
void VelmoraAudioProcessorEditor::refreshAmpEnvelopeSection()
{
    // Slot numbers of the knob table; they have to be changed here if the table is reordered.
    static constexpr std::array<int, 3> sustainStageSlots{ 25, 26, 33 }; // SUSTAIN, RELEASE, R CURVE
    auto& tree = audioProcessor.getParameterTree();
    const auto prefix = sp::envelopePrefix (selectedEnvelope);
    // An unknown id reads as 0, which leaves the sustain stage enabled and LOOP SPEED disabled.
    const auto read = [&tree] (const juce::String& id)
    {
        const auto* value = tree.getRawParameterValue (id);
        return value != nullptr ? value->load() : 0.0f;
    };
    // An attack-decay envelope has no sustain or release stage, so their knobs and captions are
    // greyed out together.
    const bool attackDecayOnly = read (prefix + "ADMode") >= 0.5f;
    for (auto slot : sustainStageSlots)
    {
        synthKnobs[(size_t) slot].setEnabled (!attackDecayOnly);
        synthKnobLabels[(size_t) slot].setEnabled (!attackDecayOnly);
    }
    // The speed matters only while the envelope loops.
    loopSpeedKnob.setEnabled (read (prefix + "Loop") >= 0.5f);
    // The MODULATION page's envelopes follow their own modes, loops and triggers.
    if (auto* page = getModulationPageControls(); page != nullptr && page->generators != nullptr)
        velmor::ui::refreshEnvelopeControls (*page->generators, tree);
}
