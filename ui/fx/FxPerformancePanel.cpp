/*
 * Operates one FX slot at a time: a strip of controls above an effect picture, with draggable EQ
 * handles in that picture. A timer polls the processor's parameters through refresh(), which
 * decides from the slot's type and switches which controls are shown, enabled and labelled. User
 * actions go the other way, as host gestures on parameters whose ids are built from the current
 * slot and a suffix. Much of the code therefore depends on slot and shownType, so a held button or
 * a band drag has to end before either changes. Meter readings arrive separately through
 * updateLiveRecord(), which smooths them into the record behind the moving picture and sets its
 * own repaint rate.
 */
#include "ui/fx/FxPerformancePanel.h"

#include "presets/FxPresetFile.h"
#include "processor/FxPresetCommands.h"
#include "processor/FxSlotIds.h"
#include "processor/UndoTransactions.h"
#include "processor/VelmoraAudioProcessor.h"
#include "ui/fx/FxPerformanceRules.h"
#include "ui/fx/FxTypeNames.h"
#include "ui/shell/controls/BindingRegistry.h"
#include "ui/shell/controls/PropertyKeys.h"
#include "ui/shell/text/Translation.h"

#include <algorithm>
#include <cmath>

using namespace velmor::ui::fxperformance;

namespace velmor::ui
{
float FxLiveRecord::energy() const noexcept
{
    // The two weights add up to 1, so levels and mix within 0..1 keep the result there. With mix
    // 0.25 and both levels at 0.5 the result is 0.5 * 0.5 = 0.25. The max keeps a negative mix out
    // of the square root.
    return std::sqrt (std::max (mix, 0.0f)) * (outputLevel * 0.62f + inputLevel * 0.38f);
}

// The order of the texts is a contract: refresh() adds them with ids from 1, and writeCircuit()
// turns those ids into switch values. Inserting or reordering an entry changes what a pick writes.
// Only spectrumEffects looks at mode.
juce::StringArray fxCircuitChoices (int type, int mode)
{
    switch (type)
    {
        case stereoTools:
            return { "Saved stereo", "Level" };
        case chorusEnsemble:
            return { "Chorus / Ensemble", "Stack Unison" };
        case flanger:
            return { "Standard flanger", "Lumen flanger", "Lumen flanger / tempo relative" };
        case dynamicsTools:
            return { "Saved dynamics", "Up/down bands", "Parallel bands" };
        case compressorExtended:
            return { "Saved compressor", "Peak range" };
        case vectorEffects:
        {
            // The first entry has id 1, so here the item id equals the number of stages and is
            // stored without an offset.
            juce::StringArray stages{ "1 drive stage" };
            for (int n = 2; n <= 8; ++n)
                stages.add (juce::String (n) + " drive stages");
            return stages;
        }
        case spectrumEffects:
            // This split by mode must match the one in fxCircuitSuffix(), or the texts shown would
            // belong to another switch than the one written.
            if (mode == 2)
                return { "Stereo width", "Mid/side balance" };
            return { "Compensated bands", "Parallel bands" };
        case belowExpansion:
            // The positions form a bit mask: 1 for low, 2 for mid, 4 for high. Position 5, for
            // instance, is low plus high, and the stored value is the position itself, counted
            // from 0.
            return {
                "Below: boost",       "Below: expand low",        "Below: expand mid",        "Below: expand low / mid",
                "Below: expand high", "Below: expand low / high", "Below: expand mid / high", "Below: expand all"
            };
        default:
            return {
                "Saved reverb", "Diffusion tank / Stereo width", "Diffusion tank / Mid-side balance", "Lumen Shimmer"
            };
    }
}

// Names the one parameter that holds the circuit choice. Types whose choice needs further
// switches, such as spaceReverb and dynamicsTools, get those in writeCircuit(). Types without a
// case fall to the tank switch, so callers have to decide by type whether a circuit applies.
juce::String fxCircuitSuffix (int type, int mode)
{
    switch (type)
    {
        case stereoTools:
            return "MixerCircuitV45";
        case chorusEnsemble:
            return "StackUnisonV218";
        case flanger:
            return "LumenFlangerV210";
        case dynamicsTools:
            return "BandsCircuitV43";
        case compressorExtended:
            return "PeakCircuitV44";
        case vectorEffects:
            return "OverdriveStagesV160";
        case spectrumEffects:
            return mode == 2 ? "TankWidthLawV202" : "BandsTopologyV74";
        case belowExpansion:
            return "BelowExpansionV161";
        default:
            return "TankCircuitV42";
    }
}
} // namespace velmor::ui

namespace
{
using velmor::ui::FxLiveRecord;
namespace property = velmor::ui::property;

// The mode of pitchHarmony in which root and scale can be edited; in its other modes they are
// shown but disabled.
constexpr int diatonicHarmony = 2;

// Strip layout.
constexpr int buttonWidth = 95, buttonPitch = 101;
// The circuit selector starts at rootX too. The two can share the place because the selector is
// hidden for pitchHarmony, the type that shows root and scale.
constexpr int rootX = 515, rootWidth = 80, scaleX = 602, scaleWidth = 155;
// For pitchHarmony, root and scale move left to 215..295 and 302..497, over the places of HOLD,
// LATCH and MIDI CC (202..499). This works because that type has no hold parameter, so those three
// buttons are hidden.
constexpr int harmonyRootX = 215, harmonyScaleX = 302, harmonyScaleWidth = 195;
constexpr int circuitMinWidth = 120, circuitMaxWidth = 235, circuitReserve = 810;
// Distances of the left edges from the right border. MATCH ends at w - 194 and the presets button
// starts at w - 187, which leaves a gap of 7; the same gap precedes quality.
constexpr int matchFromRight = 289, presetsFromRight = 187, qualityFromRight = 85, qualityWidth = 85;

// Menu ids start at 1 because a dismissed popup menu returns 0.
constexpr int holdControllerOff = 1, holdControllerCount = 128;

// The live record: meters map -62..0 dB onto 0..1; a gap longer than 0.4 s starts afresh.
constexpr float meterSpanDb = 62.0f, liveGapSeconds = 0.4f, minLiveStepSeconds = 0.001f, maxLiveStepSeconds = 0.07f;
// Floor and jump are shares of the meter span: 0.13 is about -54 dB and 0.09 is a rise of about
// 5.6 dB. The gap is in seconds.
constexpr float transientFloor = 0.13f, transientJump = 0.09f, transientGap = 0.13f;

// The undo history's names of a circuit pick and of a band handle drag.
constexpr const char* circuitStepName = "Change FX circuit";
constexpr const char* bandStepName = "Edit EQ band";

// Presets menu item ids.
constexpr int saveEffectItem = 1, loadEffectItem = 2, saveRackItem = 3, loadRackItem = 4;
// These ids must stay clear of items 1 to 4 and below fxmenu::variantBase, since
// handlePresetChoice() takes anything from that base upwards as a variation.
constexpr int firstFactoryRackItem = 20, numFactoryRacks = 3;
constexpr int presetMenuItemHeight = 28;

} // namespace

//==============================================================================
FxPerformancePanel::FxPerformancePanel (VelmoraAudioProcessor& p)
    : processor (p)
{
    setComponentID ("fx.performance");

    root.setComponentID ("fx.performance.root");
    root.addItemList ({ "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" }, 1);
    // Item ids count from 1 and the parameter from 0: F# has id 7 and is stored as 6. The same
    // offset applies to scale and quality.
    root.onChange = [this] { setSlotParameter ("PitchP5", (float) (root.getSelectedId() - 1)); };

    scale.setComponentID ("fx.performance.scale");
    scale.addItemList ({ "Major", "Natural Minor", "Harmonic Minor", "Dorian", "Mixolydian", "Major Pentatonic" }, 1);
    scale.onChange = [this] { setSlotParameter ("PitchP6", (float) (scale.getSelectedId() - 1)); };

    quality.setComponentID ("fx.performance.quality");
    quality.addItemList ({ "ECO", "HIGH" }, 1);
    quality.onChange = [this] { setSlotParameter ("Quality", (float) (quality.getSelectedId() - 1)); };

    circuit.setComponentID ("fx.performance.circuit");
    // Initial items only; refresh() replaces them with the type's own list when the type or set
    // mode differs from the one last shown.
    circuit.addItemList ({ "Saved reverb", "Diffusion tank" }, 1);
    circuit.setTooltip ("Select the processing circuit for this effect.");
    circuit.onChange = [this] { chooseCircuit (circuit.getSelectedId()); };

    hold.setComponentID ("fx.hold");
    // A button reports hovering here as well as pressing, so holdStateChanged() filters for real
    // changes of the pressed state.
    hold.onStateChange = [this] { holdStateChanged(); };

    latch.setClickingTogglesState (true);
    latch.onClick = [this] { setSlotParameter ("HoldLatch", latch.getToggleState() ? 1.0f : 0.0f); };

    midiCc.onClick = [this] { showHoldControllerMenu(); };
    storeA.onClick = [this] { processor.storeFxSlotSnapshot (slot); };
    recallB.onClick = [this] { processor.recallFxSlotSnapshot (slot); };
    presets.onClick = [this] { showPresets(); };

    match.setClickingTogglesState (true);
    match.onClick = [this]
    {
        // Level match is one parameter for the whole processor, not one per slot, so it can't go
        // through setSlotParameter(), which always builds a slot id.
        if (auto* parameter = processor.getParameterTree().getParameter ("fxLevelMatch"))
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (match.getToggleState() ? 1.0f : 0.0f));
            parameter->endChangeGesture();
        }
    };

    for (auto* c : std::initializer_list<juce::Component*>{
             &root, &scale, &hold, &latch, &midiCc, &storeA, &recallB, &quality, &presets, &match, &circuit })
        addAndMakeVisible (*c);

    // Polling is what brings automation, preset loads and undo into the strip.
    startTimer (refreshIntervalMs);
}

FxPerformancePanel::~FxPerformancePanel()
{
    stopTimer();
    // Releasing goes through the button's state callback and so writes 0 to an unlatched hold
    // parameter; without it the effect would stay held after the panel is gone. Both this and
    // endBandDrag() need the processor and the current slot.
    releaseHold();
    endBandDrag();
    fileChooser.reset();
}

juce::Component& FxPerformancePanel::control (Control which)
{
    switch (which)
    {
        case Control::root:
            return root;
        case Control::scale:
            return scale;
        case Control::quality:
            return quality;
        case Control::circuit:
            return circuit;
        case Control::hold:
            return hold;
        case Control::latch:
            return latch;
        case Control::midiCc:
            return midiCc;
        case Control::storeA:
            return storeA;
        case Control::recallB:
            return recallB;
        case Control::presets:
            return presets;
        case Control::match:
            return match;
    }
    // Reached only by a value outside the enum; it gives the function a valid reference to return.
    return root;
}

juce::ComboBox& FxPerformancePanel::comboBox (Control which)
{
    // Asking for a control of another kind is a caller's error: it asserts in debug builds, and
    // elsewhere falls back to root so that the reference stays valid. button() does the same with
    // hold.
    auto* combo = dynamic_cast<juce::ComboBox*> (&control (which));
    jassert (combo != nullptr);
    return combo != nullptr ? *combo : root;
}

juce::TextButton& FxPerformancePanel::button (Control which)
{
    auto* b = dynamic_cast<juce::TextButton*> (&control (which));
    jassert (b != nullptr);
    return b != nullptr ? *b : hold;
}

//==============================================================================
juce::RangedAudioParameter* FxPerformancePanel::slotParameter (const juce::String& suffix) const
{
    // An empty suffix is how the suffix helpers say that the type has no such parameter. Returning
    // null here turns a write through setSlotParameter() into a no-op.
    if (suffix.isEmpty())
        return nullptr;
    return processor.getParameterTree().getParameter (velmor::fxSlotId (slot, suffix));
}

// Takes the value in the parameter's own units and normalises it for the host. The gesture pair
// makes each call a complete touch, so this isn't for continuous drags; mouseDrag() writes within
// a gesture of its own.
void FxPerformancePanel::setSlotParameter (const juce::String& suffix, float value)
{
    auto* parameter = slotParameter (suffix);
    if (parameter == nullptr)
        return;
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    parameter->endChangeGesture();
}

// The stored value in the parameter's own units, or 0 when the parameter doesn't exist. Switch
// tests therefore read a missing parameter as off.
float FxPerformancePanel::slotParameterValue (const juce::String& suffix) const
{
    if (suffix.isEmpty())
        return 0.0f;
    const auto* raw = processor.getParameterTree().getRawParameterValue (velmor::fxSlotId (slot, suffix));
    return raw != nullptr ? raw->load() : 0.0f;
}

float FxPerformancePanel::rawGlobal (const juce::String& id) const
{
    const auto* raw = processor.getParameterTree().getRawParameterValue (id);
    return raw != nullptr ? raw->load() : 0.0f;
}

// Passes the stored value through frameValue() for this component. Positions and values meant for
// drawing come from here, while switches and edits use slotParameterValue().
float FxPerformancePanel::effectiveSlotValue (const juce::String& suffix) const
{
    const float raw = slotParameterValue (suffix);
    return (float) velmor::ui::frameValue (this, velmor::fxSlotId (slot, suffix), raw, false);
}

// Lets a caller keep asking by the CompV2 names while the Peak circuit is on: CompV2P3 is then
// answered from PeakP3V44. Other names and types get their own effective value.
float FxPerformancePanel::displayedValue (const juce::String& suffix) const
{
    if (shownType == compressorExtended && slotParameterValue ("PeakCircuitV44") >= 0.5f)
    {
        if (suffix == "CompV2Mode")
            return 0.0f;
        // The length test is needed because containsOnly() is true for an empty string, so a bare
        // "CompV2P" would otherwise pass as a number.
        if (suffix.startsWith ("CompV2P") && suffix.substring (7).containsOnly ("0123456789") && suffix.length() > 7)
        {
            const int k = suffix.substring (7).getIntValue();
            // PeakP7V44 serves as a switch in the Peak circuit, read just below, so it can't stand
            // in for CompV2P7; a constant is given instead.
            if (k == 7)
                return 20.0f;
            const float value = effectiveSlotValue ("PeakP" + juce::String (k) + "V44");
            // With this switch on, the sixth value is shown with an offset derived from the first
            // two. For p1 = -20 and p2 = 4 it is -20 * 0.75 * 0.7071 = -10.6, so a stored 0 is
            // shown as 10.6. The max keeps the divisor at 1 or more.
            if (k == 6 && effectiveSlotValue ("PeakP7V44") >= 0.5f)
            {
                const float p1 = effectiveSlotValue ("PeakP1V44");
                const float p2 = effectiveSlotValue ("PeakP2V44");
                return value - p1 * (1.0f - 1.0f / std::max (p2, 1.0f)) * 0.70710677f;
            }
            return value;
        }
    }
    return effectiveSlotValue (suffix);
}

bool FxPerformancePanel::usesTankCircuit() const
{
    // The type is tested first because the switch belongs to the slot and may still be on while
    // the slot shows another type. The three helpers below follow the same rule, and all of them
    // answer for shownType, not for a type the processor has since taken.
    return shownType == spaceReverb && slotParameterValue ("TankCircuitV42") >= 0.5f;
}

bool FxPerformancePanel::usesBandsCircuit() const
{
    return shownType == dynamicsTools && slotParameterValue ("BandsCircuitV43") >= 0.5f;
}

bool FxPerformancePanel::usesMixerCircuit() const
{
    return shownType == stereoTools && slotParameterValue ("MixerCircuitV45") >= 0.5f;
}

bool FxPerformancePanel::usesContourEQ() const
{
    return shownType == parametricEq && slotParameterValue ("ContourEQV39") >= 0.5f;
}

// The parameter that HOLD drives, or an empty string when there is nothing to hold: spaceReverb on
// the tank circuit, spectralFormant outside mode 0, and types not listed. refresh() hides the hold
// buttons on an empty result.
juce::String FxPerformancePanel::holdParameterSuffix() const
{
    switch (shownType)
    {
        case spaceReverb:
            return usesTankCircuit() ? juce::String() : juce::String ("SpaceP7");
        case granularGlitch:
            return "BufferP6";
        case spectralFormant:
            return truncatedIs (slotParameterValue ("SpectralMode"), 0) ? juce::String ("SpectralP1") : juce::String();
        default:
            return {};
    }
}

juce::String FxPerformancePanel::circuitParameterSuffix() const
{
    return velmor::ui::fxCircuitSuffix (shownType, shownSetMode);
}

//==============================================================================
void FxPerformancePanel::releaseHold()
{
    // Setting the state calls holdStateChanged() at once if the button was down. That writes to
    // the current slot and shownType, so this must run before either changes.
    hold.setState (juce::Button::buttonNormal);
}

// Does nothing without a drag, so it can be called from any path that might interrupt one. The
// gestures opened in mouseDown() are closed here, on the same slot and type, because the parameter
// names are built from both.
void FxPerformancePanel::endBandDrag()
{
    if (draggedBand < 0)
        return;
    for (int kind = 0; kind < 2; ++kind)
        if (auto* parameter = bandParameter (draggedBand, kind))
            parameter->endChangeGesture();
    draggedBand = -1;
    // The drag's writes go under its name; the next edit starts a step of its own.
    (void) processor.getParameterTree().copyState();
    // copyState() comes first because it flushes parameter values not yet in the tree; left
    // pending, they would land in the next undo step.
    processor.getUndoManager().beginNewTransaction();
}

void FxPerformancePanel::resetLive()
{
    // A last update of 0 means that there was none: the next reading then counts as a first step
    // and repaints without waiting.
    live = {};
    lastLiveUpdateMs = 0.0;
    lastLiveRepaintMs = 0.0;
}

void FxPerformancePanel::selectSlot (int n)
{
    n = juce::jlimit (0, numSlots - 1, n);
    // The type is compared too, so a slot whose effect was replaced is refreshed even when its
    // number stays the same.
    if (n == slot && processor.getFxSlotType (n) == shownType)
        return;
    // This happens while slot still names the old slot. Otherwise a held button would stay engaged
    // there and write its release to the new one.
    if (n != slot)
    {
        releaseHold();
        endBandDrag();
        resetLive();
    }
    slot = n;
    refresh();
}

void FxPerformancePanel::holdStateChanged()
{
    const bool pressed = hold.getState() == juce::Button::buttonDown;
    if (pressed == holdPressed)
        return;
    // Without latch the parameter follows the button: 1 while pressed, 0 on release. With latch
    // each press flips it and the release is ignored, so a first press leaves it at 1 and a second
    // returns it to 0.
    holdPressed = pressed;
    const auto suffix = holdParameterSuffix();
    if (!latch.getToggleState())
        setSlotParameter (suffix, pressed ? 1.0f : 0.0f);
    else if (pressed)
        setSlotParameter (suffix, slotParameterValue (suffix) < 0.5f ? 1.0f : 0.0f);
}

// Item ids are the stored value plus 1. Off is id 1 and stored as 0; CC 64 is id 66 and stored as
// 65, which refresh() shows as 65 - 1.
void FxPerformancePanel::showHoldControllerMenu()
{
    juce::PopupMenu menu;
    menu.addItem (holdControllerOff, "Off");
    for (int cc = 0; cc < holdControllerCount; ++cc)
        menu.addItem (cc + 2, "CC " + juce::String (cc));
    // The menu returns before a choice is made, and the panel may be deleted meanwhile; the safe
    // pointer is then null.
    juce::Component::SafePointer<FxPerformancePanel> safe (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&midiCc),
                        [safe] (int result)
                        {
                            if (safe != nullptr)
                                safe->handleHoldControllerChoice (result);
                        });
}

void FxPerformancePanel::handleHoldControllerChoice (int itemId)
{
    // 0 means that the menu was dismissed, which leaves the mapping as it was.
    if (itemId > 0)
        setSlotParameter ("HoldCc", (float) (itemId - 1));
}

void FxPerformancePanel::chooseCircuit (int c)
{
    // An empty selection has id 0 and isn't a pick.
    if (c == 0)
        return;
    {
        // Every switch of one pick is one undo step of its own.
        const velmor::undo::ClosedNamedStep step (
            processor.getParameterTree(), processor.getUndoManager(), circuitStepName);
        writeCircuit (c);
    }
    // Called after the inner block, so the undo step object is already gone when the owner reacts
    // to the new layout.
    if (onLayoutChange)
        onLayoutChange();
}

// Turns an item id into switch values; the selector part of refresh() is its inverse, and the two
// must change together.
void FxPerformancePanel::writeCircuit (int c)
{
    switch (shownType)
    {
        case spaceReverb:
            // All three switches are written on each pick, so nothing of the previous pick
            // remains. Item 1 clears them, 2 sets the tank, 3 the tank and its width law, 4 the
            // shimmer law alone.
            setSlotParameter ("TankWidthLawV202", c == 3 ? 1.0f : 0.0f);
            setSlotParameter ("TankCircuitV42", c == 2 || c == 3 ? 1.0f : 0.0f);
            setSlotParameter ("ShimmerWidthLawV224", c == 4 ? 1.0f : 0.0f);
            // Only this pick touches the mode. Going back to item 1 leaves the shimmer mode
            // selected and merely clears its width law.
            if (c == 4)
                setSlotParameter ("SpaceMode", (float) shimmerMode);
            break;
        case dynamicsTools:
            // Item 1 gives 0 and 0, item 2 turns on the bands circuit alone, and item 3 turns on
            // the parallel topology as well.
            setSlotParameter ("BandsTopologyV74", c == 3 ? 1.0f : 0.0f);
            setSlotParameter (circuitParameterSuffix(), c >= 2 ? 1.0f : 0.0f);
            break;
        case vectorEffects:
            setSlotParameter (circuitParameterSuffix(), (float) c);
            break;
        default:
            setSlotParameter (circuitParameterSuffix(), (float) (c - 1));
            break;
    }
}

//==============================================================================
void FxPerformancePanel::timerCallback()
{
    refresh();
}

// Brings the strip in line with the processor, on each timer tick and after a slot change. The
// order matters: the parts before shownType is assigned compare with or clean up after the old
// type, those after it rely on helpers that answer for the new one.
void FxPerformancePanel::refresh()
{
    auto& tree = processor.getParameterTree();
    const int t = processor.getFxSlotType (slot);

    // 1, 2: the circuit items follow the type, and the set mode of Spectrum Effects.
    const int m = t == spectrumEffects ? (int) slotParameterValue ("SpectrumSetMode") : -1;
    if (t != shownType || m != shownSetMode)
    {
        shownSetMode = m;
        circuit.clear (juce::dontSendNotification);
        circuit.addItemList (velmor::ui::fxCircuitChoices (t, m), 1);
        velmor::ui::clearObservedChoice (circuit);
    }

    // 3, 4: a new type forgets what the old one showed.
    if (t != shownType)
    {
        resetLive();
        // The choice noted on each selector belongs to the old type and is dropped with it.
        for (auto* combo : { &quality, &root, &scale, &circuit })
        {
            combo->getProperties().remove (property::observedChoice);
            combo->getProperties().remove (property::observedChoiceText);
        }
        // The old type's hold and drag end before the new type is taken.
        releaseHold();
        endBandDrag();
    }
    shownType = t;

    // 5: the strip takes the family colour.
    const int accent = velmor::ui::fxFamilyColourIndex (t, velmor::ui::readFxSlotVariant (tree, slot, t));
    for (auto* c : std::initializer_list<juce::Component*>{
             &root, &scale, &hold, &latch, &midiCc, &storeA, &recallB, &quality, &presets, &match, &circuit })
        c->getProperties().set (property::accentRole, accent);

    // 6: the circuit selector.
    const bool vectorDrive = t == vectorEffects && truncatedIs (slotParameterValue ("VectorSetMode"), 0) &&
                             (int) std::lround (slotParameterValue ("VectorSetP2") * 16.0f) == 4;
    const bool circuitShown = t == spaceReverb || t == stereoTools || t == chorusEnsemble || t == flanger ||
                              t == dynamicsTools || t == compressorExtended || t == belowExpansion || vectorDrive ||
                              (t == spectrumEffects && (m == 2 || m == 3));
    circuit.setVisible (circuitShown);
    if (circuitShown)
    {
        int item = 0;
        // Tested first because shimmer needs its mode as well as its switch, and only counts while
        // the tank circuit is off.
        if (t == spaceReverb && !usesTankCircuit() && truncatedIs (slotParameterValue ("SpaceMode"), shimmerMode) &&
            slotParameterValue ("ShimmerWidthLawV224") >= 0.5f)
            item = 4;
        else if ((usesBandsCircuit() && slotParameterValue ("BandsTopologyV74") >= 0.5f) ||
                 (usesTankCircuit() && slotParameterValue ("TankWidthLawV202") >= 0.5f))
            item = 3;
        else
            item = (int) slotParameterValue (circuitParameterSuffix()) + (t == vectorEffects ? 0 : 1);
        // In the general case the item is the stored value plus 1, except for vectorEffects, where
        // a stored 3 is item 3. dynamicsTools with its circuit on and its topology off gives 1 + 1
        // = item 2.
        velmor::ui::showObservedChoice (circuit, item, {});
    }

    // 7: MATCH.
    match.setToggleState (rawGlobal ("fxLevelMatch") >= 0.5f, juce::dontSendNotification);

    // 8: quality.
    velmor::ui::showObservedChoice (quality, (int) slotParameterValue ("Quality") + 1, {});
    quality.setVisible ((t >= 14 && t <= 21) || t == 23 || t == 25 || t == 30 || t == 31);
    const int v = t >= 14 ? velmor::ui::readFxSlotMode (tree, slot, t) : -1;
    bool qualityOn = false;
    // The tank and mixer circuits turn the choice off whatever the mode. Otherwise the type
    // decides, for some types together with mode v. Disabling leaves the stored Quality value
    // alone.
    if (!usesTankCircuit() && !usesMixerCircuit())
    {
        switch (t)
        {
            case 15:
                qualityOn = v != 2;
                break;
            case stereoTools:
                qualityOn = v == 1 || v == 2;
                break;
            case 18:
                qualityOn = v == 3 || v == 4;
                break;
            case 20:
                qualityOn = v >= 2;
                break;
            case 14:
            case 16:
            case 19:
            case 21:
            case 23:
            case 25:
            case 30:
            case 31:
                qualityOn = true;
                break;
            default:
                break;
        }
    }
    quality.setEnabled (qualityOn);
    quality.setTooltip (qualityOn ? "Interpolation or processing quality for this effect."
                                  : "This mode uses a fixed processing path; its saved quality choice is retained.");

    // 9: HOLD's text and tooltip.
    const bool shimmerHold =
        t == spaceReverb && !usesTankCircuit() && truncatedIs (slotParameterValue ("SpaceMode"), shimmerMode);
    juce::String holdText = "HOLD";
    if (shimmerHold)
        holdText = "HOLD 150 ms";
    else if (t == spaceReverb || t == spectralFormant)
        holdText = "FREEZE";
    else if (t == granularGlitch && slotParameter ("BufferMode") != nullptr &&
             slotParameterValue ("BufferMode") == 1.0f)
        holdText = "STUTTER";
    hold.setButtonText (holdText);
    hold.setTooltip (shimmerHold ? "Capture the next 150 ms of input, then repeat it through Shimmer. Latch keeps "
                                   "Hold engaged; the original control and MIDI mapping are retained."
                                 : "Hold the current effect buffer or reverb tail. Latch keeps Hold engaged after "
                                   "release.");

    // 10: root and scale of the harmoniser.
    root.setVisible (t == pitchHarmony);
    scale.setVisible (t == pitchHarmony);
    // Both stay visible in the other modes, where their stored choice can be read but not changed.
    root.setEnabled (t == pitchHarmony && v == diatonicHarmony);
    scale.setEnabled (t == pitchHarmony && v == diatonicHarmony);
    if (t == pitchHarmony)
    {
        velmor::ui::showObservedChoice (root, (int) slotParameterValue ("PitchP5") + 1, {});
        velmor::ui::showObservedChoice (scale, (int) slotParameterValue ("PitchP6") + 1, {});
    }

    // 11: HOLD, LATCH and MIDI CC exist for the types with a hold control.
    const auto holdSuffix = holdParameterSuffix();
    for (auto* b : { &hold, &latch, &midiCc })
        b->setVisible (holdSuffix.isNotEmpty());
    latch.setToggleState (slotParameterValue ("HoldLatch") > 0.5f, juce::dontSendNotification);
    // The lit state follows the parameter, not the mouse, so a latched or automated hold shows as
    // well. An empty suffix reads as 0 and unlights the button.
    hold.setToggleState (slotParameterValue (holdSuffix) > 0.5f, juce::dontSendNotification);
    const float holdCc = slotParameterValue ("HoldCc");
    midiCc.setButtonText (slotParameter ("HoldCc") == nullptr || holdCc < 0.5f
                              ? juce::String ("MIDI: OFF")
                              : "CC " + juce::String ((int) holdCc - 1));

    // 12: A / B needs a stored snapshot.
    recallB.setEnabled (processor.hasFxSlotSnapshot (slot));

    // 13, 14.
    if (isShowing() && live.visualLevel == 0)
        repaint();
    // Needed here as well as in resized(), because the places of root and scale depend on the
    // type.
    layoutStrip();
}

//==============================================================================
void FxPerformancePanel::updateLiveRecord (
    int levelsSlot, float inputDb, float outputDb, bool levelsValid, int visualLevel, double nowMs)
{
    // Readings for another slot, such as late ones after a switch, must not enter this slot's
    // record.
    if (levelsSlot != slot || !isShowing())
        return;
    if (visualLevel == 0 || slotParameterValue ("Enabled") < 0.5f)
    {
        // Resets and repaints once when the picture goes still; later calls find visualLevel at 0
        // and do nothing.
        if (live.visualLevel != 0)
        {
            resetLive();
            repaint();
        }
        return;
    }

    float dt = lastLiveUpdateMs > 0.0 ? (float) ((nowMs - lastLiveUpdateMs) / 1000.0) : 0.0f;
    lastLiveUpdateMs = nowMs;
    // Tested before dt is limited, since the 0.07 s cap below would hide the gap.
    if (dt > liveGapSeconds)
    {
        live.timeSeconds = live.inputLevel = live.outputLevel = live.transientFlash = 0.0f;
        live.sinceTransientSeconds = FxLiveRecord::idleSeconds;
    }
    // The lower limit lets a first reading, with dt 0, still advance a little; the upper one keeps
    // a short stall from making the picture jump: 0.3 s advances it by 0.07 s.
    dt = juce::jlimit (minLiveStepSeconds, maxLiveStepSeconds, dt);
    live.timeSeconds += dt;
    live.sinceTransientSeconds = std::min (live.sinceTransientSeconds + dt, FxLiveRecord::idleSeconds);

    // Maps -62 dB to 0, -31 dB to 0.5 and 0 dB to 1. Invalid readings count as silence, so the
    // meters fall instead of freezing.
    const auto share = [levelsValid] (float db)
    { return levelsValid ? juce::jlimit (0.0f, 1.0f, (db + meterSpanDb) / meterSpanDb) : 0.0f; };
    // Exponential smoothing that depends on elapsed time, not on the call rate. With dt 0.03 s a
    // rise of 0.022 s covers about 74 % of the distance in one step, a fall of 0.16 s about 17 %.
    const auto follow = [dt] (float current, float target, float riseSeconds, float fallSeconds)
    {
        const float tau = target > current ? riseSeconds : fallSeconds;
        return current + (target - current) * (1.0f - std::exp (-dt / tau));
    };
    const float input = share (inputDb), output = share (outputDb);
    // A transient: the input jumps well above what the follower has caught up with.
    if (input > transientFloor && input - live.inputLevel > transientJump && live.sinceTransientSeconds > transientGap)
    {
        live.sinceTransientSeconds = 0.0f;
        // An input share of 0.5 flashes at 0.75; from 0.75 upwards the flash is full.
        live.transientFlash = juce::jlimit (0.36f, 1.0f, input + 0.25f);
    }
    // Has to follow the transient test, which compares the new input with the level from the
    // previous update.
    live.inputLevel = follow (live.inputLevel, input, 0.022f, 0.16f);
    live.outputLevel = follow (live.outputLevel, output, 0.043f, 0.33f);
    // Without valid readings the flash ends only once both meters have practically run out.
    if (!levelsValid && live.inputLevel < 0.01f && live.outputLevel < 0.01f)
        live.transientFlash = 0.0f;
    live.mix = juce::jlimit (0.0f, 1.0f, slotParameterValue ("Mix") / 100.0f);
    // A value above 0 marks the record as live and stops refresh() from repainting.
    live.visualLevel = visualLevel;

    // Milliseconds between repaints: about 21 per second at level 1, about 33 above it. Readings
    // in between still move the record.
    const double interval = visualLevel == 1 ? 48.0 : 30.0;
    if (nowMs - lastLiveRepaintMs >= interval)
    {
        lastLiveRepaintMs = nowMs;
        repaint();
    }
}

void FxPerformancePanel::resized()
{
    layoutStrip();
}

void FxPerformancePanel::layoutStrip()
{
    const int w = getWidth();
    const std::array<juce::Component*, 5> leftButtons{ &storeA, &recallB, &hold, &latch, &midiCc };
    for (size_t i = 0; i < leftButtons.size(); ++i)
        leftButtons[i]->setBounds ((int) i * buttonPitch, 0, buttonWidth, stripHeight);
    if (shownType == pitchHarmony)
    {
        root.setBounds (harmonyRootX, 0, rootWidth, stripHeight);
        scale.setBounds (harmonyScaleX, 0, harmonyScaleWidth, stripHeight);
    }
    else
    {
        root.setBounds (rootX, 0, rootWidth, stripHeight);
        scale.setBounds (scaleX, 0, scaleWidth, stripHeight);
    }
    // The width follows the panel between both limits: 190 at a panel width of 1000, never less
    // than 120 in a narrow one.
    circuit.setBounds (
        rootX, 0, juce::jmax (circuitMinWidth, juce::jmin (circuitMaxWidth, w - circuitReserve)), stripHeight);
    match.setBounds (w - matchFromRight, 0, buttonWidth, stripHeight);
    presets.setBounds (w - presetsFromRight, 0, buttonWidth, stripHeight);
    quality.setBounds (w - qualityFromRight, 0, qualityWidth, stripHeight);
}

//==============================================================================
void FxPerformancePanel::showPresets()
{
    auto& tree = processor.getParameterTree();
    const int t = shownType;
    const int v = velmor::ui::readFxSlotMode (tree, slot, t);

    juce::PopupMenu menu;
    // Only vectorEffects and spectrumEffects narrow the preset list by mode; the other types pass
    // -1.
    menu.addSubMenu (velmor::ui::fxTypeDisplayName (t, v),
                     velmor::ui::buildFxPresetItems (t, t == vectorEffects || t == spectrumEffects ? v : -1));
    juce::PopupMenu racks;
    racks.addItem (firstFactoryRackItem, "Ambient Send");
    racks.addItem (firstFactoryRackItem + 1, "Drive + POST Master");
    racks.addItem (firstFactoryRackItem + 2, "Parallel Texture");
    menu.addSubMenu ("Factory racks", racks);
    menu.addSeparator();
    menu.addItem (saveEffectItem, "Save effect...");
    menu.addItem (loadEffectItem, "Load effect...");
    menu.addItem (saveRackItem, "Save rack...");
    menu.addItem (loadRackItem, "Load rack...");
    menu.setLookAndFeel (&getLookAndFeel());

    juce::Component::SafePointer<FxPerformancePanel> safe (this);
    menu.showMenuAsync (
        juce::PopupMenu::Options().withTargetComponent (&presets).withStandardItemHeight (presetMenuItemHeight),
        [safe] (int result)
        {
            if (safe != nullptr)
                safe->handlePresetChoice (result);
        });
}

void FxPerformancePanel::handlePresetChoice (int id)
{
    namespace fxmenu = velmor::ui::fxmenu;
    if (id >= fxmenu::variantBase)
    {
        // The id packs three things: 10000 as a flag, then type and variant above variantBase. For
        // 10000 + variantBase + 3 * variantsPerType + 2 this gives type 3, variant 2 and the flag
        // set.
        const int b = id % 10000;
        const int type = (b - fxmenu::variantBase) / fxmenu::variantsPerType;
        const int variant = (b - fxmenu::variantBase) % fxmenu::variantsPerType;
        processor.applyFactoryFxVariation (slot, type, variant, id >= 10000, false);
        return;
    }
    if (id >= firstFactoryRackItem && id < firstFactoryRackItem + numFactoryRacks)
    {
        processor.loadFactoryFxRack (id - firstFactoryRackItem);
        return;
    }
    // Catches a dismissed menu, which returns 0, and ids that belong to no item.
    if (id < saveEffectItem || id > loadRackItem)
        return;

    const bool rack = id >= saveRackItem;
    const bool save = id == saveEffectItem || id == saveRackItem;
    // A preset to save is created before the dialog opens, not when the file is chosen.
    const auto preset = save ? processor.createFxPreset (slot, rack) : juce::ValueTree();
    const auto initial = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                             .getChildFile (rack ? velmor::fxRackPresetFileName : velmor::fxEffectPresetFileName);
    const auto title = velmor::ui::translateText (save ? "Save Velmora FX preset" : "Load Velmora FX preset");
    // Kept in a member because the dialog runs asynchronously and must outlive this call.
    fileChooser =
        std::make_unique<juce::FileChooser> (title, initial, velmor::fxPresetFileFilter, true, false, nullptr);

    const int flags = save ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                                 juce::FileBrowserComponent::warnAboutOverwriting
                           : juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    juce::WeakReference<FxPerformancePanel> weak (this);
    // The user may select another slot while the dialog is open; a loaded effect still goes to the
    // slot where the dialog was started.
    const int dialogSlot = slot;
    fileChooser->launchAsync (flags,
                              [weak, save, rack, dialogSlot, preset] (const juce::FileChooser& chooser)
                              {
                                  // An empty result means that the dialog was cancelled, which is
                                  // not an error and shows no message.
                                  if (auto* panel = weak.get(); panel != nullptr && chooser.getResult() != juce::File())
                                      panel->completePresetFile (save, rack, dialogSlot, preset, chooser.getResult());
                              });
}

// Finishes a dialog for both directions. When loading, preset is an invalid tree and isn't used. A
// failure is reported in a message box that doesn't block, and the result is returned as well.
bool FxPerformancePanel::completePresetFile (
    bool save, bool rack, int dialogSlot, const juce::ValueTree& preset, const juce::File& file)
{
    const bool ok =
        save ? velmor::writeFxPresetFile (preset, file) : velmor::loadFxPresetFile (processor, dialogSlot, rack, file);
    if (!ok)
        juce::AlertWindow::showMessageBoxAsync (
            juce::MessageBoxIconType::WarningIcon,
            velmor::ui::translateText ("FX preset"),
            velmor::ui::translateText ("The preset could not be saved or loaded. Check the file and its format."));
    return ok;
}

//==============================================================================
juce::String FxPerformancePanel::bandParameterSuffix (int band, int kind) const
{
    static const std::array<const char*, 3> contour{ "ContourEQFrequencyV39", "ContourEQGainV39", "ContourEQQV39" };
    if (band == contourBand && usesContourEQ())
        return contour[(size_t) juce::jlimit (0, 2, kind)];
    // Each band has three parameters in a row, counted from 1: frequency, gain, Q. Band 2 with
    // kind 1 gives 3 * 2 + 1 + 1 = ParamEQP8.
    return "ParamEQP" + juce::String (3 * band + kind + 1);
}

juce::RangedAudioParameter* FxPerformancePanel::bandParameter (int band, int kind) const
{
    return slotParameter (bandParameterSuffix (band, kind));
}

int FxPerformancePanel::bandCount() const
{
    return usesContourEQ() ? numEqBands + 1 : numEqBands;
}

bool FxPerformancePanel::bandIsEligible (int band) const
{
    // Outside the contour circuit a mode of n takes band n - 1 out of reach: mode 2 blocks band 1,
    // and mode 0 blocks none.
    return usesContourEQ() || !truncatedIs (slotParameterValue ("ParamEQMode"), band + 1);
}

juce::Point<float> FxPerformancePanel::eqBandPoint (int band) const
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float f = effectiveSlotValue (bandParameterSuffix (band, 0));
    // A logarithmic axis: lowestHz lies at 0, lowestHz * decadesSpan at the full width, and their
    // geometric mean in the middle. The max keeps lower frequencies at the left edge.
    const float x = std::log (std::max (f, lowestHz) / lowestHz) / std::log (decadesSpan) * w;
    const float s = usesContourEQ() ? effectiveSlotValue ("ContourEQScaleV39") * 0.01f : 1.0f;
    const float g = effectiveSlotValue (bandParameterSuffix (band, 1));
    // Zero gain lies halfway between pictureTop and the bottom; +plotRangeDb reaches pictureTop
    // and -plotRangeDb the bottom. The contour scale, a percentage, shrinks the distance: at 50 a
    // gain is drawn at half its height.
    const float y = (h + (float) pictureTop) * 0.5f - g * s * (h - (float) pictureTop) / (2.0f * plotRangeDb);
    return { x, y };
}

void FxPerformancePanel::mouseDown (const juce::MouseEvent& e)
{
    if (shownType != parametricEq || e.y <= pictureTop - 1)
        return;
    int best = -1;
    // Starting with the radius makes it the reach limit, and the loop then narrows it to the
    // nearest handle. On equal distances the lower band wins.
    float bestDistance = grabRadius;
    for (int k = 0; k < bandCount(); ++k)
    {
        if (!bandIsEligible (k))
            continue;
        const float d = eqBandPoint (k).getDistanceFrom (e.position);
        if (d < bestDistance)
        {
            best = k;
            bestDistance = d;
        }
    }
    if (best < 0)
        return;
    (void) processor.getParameterTree().copyState();
    // Flushing with copyState() just before keeps earlier edits out of the drag's undo step.
    processor.getUndoManager().beginNewTransaction (bandStepName);
    // Must be set before the call to mouseDrag() below, which ignores moves without a dragged
    // band. That call brings the handle to the pointer on the click itself.
    draggedBand = best;
    for (int kind = 0; kind < 2; ++kind)
        if (auto* parameter = bandParameter (best, kind))
            parameter->beginChangeGesture();
    mouseDrag (e);
}

void FxPerformancePanel::mouseDrag (const juce::MouseEvent& e)
{
    if (draggedBand < 0)
        return;
    const float w = (float) getWidth(), h = (float) getHeight();
    // The inverse of the x axis in eqBandPoint(): the middle of the width gives the geometric mean
    // again. Positions outside the panel stop at the ends of the range.
    const float frequency =
        lowestHz * std::pow (decadesSpan, juce::jlimit (0.0f, 1.0f, e.position.x / std::max (w, 1.0f)));
    // The gain is divided by this scale, so it is held at 0.01 or more. At a scale of 50 %, a
    // pointer halfway up from the zero line gives the full plotRangeDb.
    const float s = usesContourEQ() ? std::max (slotParameterValue ("ContourEQScaleV39") * 0.01f, 0.01f) : 1.0f;
    const float gain =
        juce::jlimit (-plotRangeDb,
                      plotRangeDb,
                      ((h + (float) pictureTop) - 2.0f * e.position.y) * plotRangeDb / (h - (float) pictureTop) / s);
    // Written directly, not through setSlotParameter(), because the gesture is already open from
    // mouseDown() until endBandDrag().
    if (auto* parameter = bandParameter (draggedBand, 0))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (frequency));
    if (auto* parameter = bandParameter (draggedBand, 1))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (gain));
}

void FxPerformancePanel::mouseUp (const juce::MouseEvent&)
{
    endBandDrag();
}

void FxPerformancePanel::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (shownType != parametricEq)
        return;
    for (int k = 0; k < bandCount(); ++k)
    {
        if (!bandIsEligible (k) || eqBandPoint (k).getDistanceFrom (e.position) >= grabRadius)
            continue;
        // The factor is exponential, so equal turns up and down cancel out: a delta of 0.1
        // multiplies Q by about 1.22, and -0.1 divides it by the same. Each eligible band within
        // reach of the pointer is changed, not only the nearest.
        const auto suffix = bandParameterSuffix (k, 2);
        setSlotParameter (suffix, slotParameterValue (suffix) * std::exp (2.0f * wheel.deltaY));
    }
}
