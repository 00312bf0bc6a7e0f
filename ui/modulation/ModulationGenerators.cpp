// The MODULATION page's LFO and envelope controls: building and binding them,
// their place in the LFO and ENV views, which of them the LFO and ENV pages
// show, the envelope mode's enablement, and the handlers of the LFO wave,
// trigger and rate controls and of the envelope trigger.

#include "ui/modulation/ModulationGenerators.h"

#include "processor/VelmoraAudioProcessor.h"
#include "ui/modulation/ExtraEnvelopePanel.h"
#include "ui/modulation/VelmoraEnvelopeActivity.h"
#include "ui/modulation/VelmoraModulationTargetOverlay.h"
#include "ui/shell/controls/BindingRegistry.h"
#include "ui/shell/controls/PanelSupport.h"
#include "ui/shell/controls/PropertyKeys.h"
#include "ui/shell/controls/SliderConfiguration.h"
#include "ui/shell/editor/ModulationPageControls.h"
#include "ui/shell/editor/ModulationPageLayout.h"
#include "ui/shell/editor/PageRows.h"
#include "ui/shell/editor/VelmoraAudioProcessorEditor.h"
#include "ui/shell/lookandfeel/ControlStyle.h"

#include <cmath>

namespace
{
using Controls = velmor::ui::ModulationGeneratorControls;
namespace mp = velmor::ui::modulationpage;

constexpr int firstVersionedLfo = 4;
// Knob slots run without gaps: 0 to 19 LFO 1 to 4, 20 to 46 ENV 2 to 4, 47 to 50 LFO levels, 51 to
// 53 envelope base levels, 54 to 57 skews, 58 to 60 envelope delays, 61 to 63 loop speeds, 64 to
// 75 ENV 1 / AMP, and 76 to 103 LFO 5 to 8.
constexpr int firstVersionedKnob = 76;
constexpr int firstVersionedChoice = 28;
// Choice rows 24 to 27 sit between the rows of LFO 1 to 4 (0 to 23) and those of LFO 5 to 8 (28 to
// 51).
constexpr int firstRetriggerChoice = 24;

// One knob of a generator; its place in the table is its offset from the generator's first slot,
// so reordering rows moves knobs to other slots.
struct KnobRow
{
    const char* caption;
    const char* suffix;
    const char* id; // "{P}" stands for the generator's prefix
};
// RATE must stay first and PHASE second: the build skips the attachment of row 0 and gives row 1
// the phase component id.
constexpr std::array<KnobRow, 5> lfoKnobRows{ { { "RATE", " Hz", "{P}RateHz" },
                                                { "PHASE", " deg", "{P}PhaseDegrees" },
                                                { "DELAY", " ms", "{P}DelayMs" },
                                                { "FADE", " ms", "{P}FadeInMs" },
                                                { "SLEW", " ms", "{P}SlewMs" } } };
constexpr std::array<KnobRow, 9> envelopeKnobRows{ { { "ATTACK", " ms", "{P}AttackMs" },
                                                     { "HOLD", " ms", "{P}HoldMs" },
                                                     { "DECAY", " ms", "{P}DecayMs" },
                                                     { "SUSTAIN", " %", "{P}Sustain" },
                                                     { "RELEASE", " ms", "{P}ReleaseMs" },
                                                     { "A CURVE", " %", "{P}AttackCurve" },
                                                     { "D CURVE", " %", "{P}DecayCurve" },
                                                     { "R CURVE", " %", "{P}ReleaseCurve" },
                                                     { "VEL AMOUNT", " %", "{P}Velocity" } } };
// These ids are complete and hold no placeholder. Rows 9, 10 and 11 are addressed by number when
// tooltips are set, and row 9 again when the level attachment is made.
constexpr std::array<KnobRow, 12> ampKnobRows{ { { "DELAY", " ms", "ampEnvDelayMs" },
                                                 { "ATTACK", " ms", "attackMs" },
                                                 { "HOLD", " ms", "ampEnvHoldMs" },
                                                 { "DECAY", " ms", "decayMs" },
                                                 { "SUSTAIN", " %", "sustainPercent" },
                                                 { "RELEASE", " ms", "releaseMs" },
                                                 { "A CURVE", " %", "ampEnvAttackCurve" },
                                                 { "D CURVE", " %", "ampEnvDecayCurve" },
                                                 { "R CURVE", " %", "ampEnvReleaseCurve" },
                                                 { "BASE LEVEL", " %", "ampEnvAmount" },
                                                 { "VEL AMOUNT", " %", "velocityAmount" },
                                                 { "LOOP SPEED", " %", "ampEnvLoopSpeed" } } };
// SRC LEVEL must stay in row 2, because the level attachment of LFO 5 to 8 is placed at the rate
// slot plus 2.
constexpr std::array<KnobRow, 7> versionedLfoKnobRows{ { { "RATE", " Hz", "{P}RateV6" },
                                                         { "PHASE", " deg", "{P}PhaseV6" },
                                                         { "SRC LEVEL", " %", "{P}AmountV6" },
                                                         { "SKEW", " %", "{P}SkewV7" },
                                                         { "DELAY", " ms", "{P}DelayMsV7" },
                                                         { "FADE", " ms", "{P}FadeInMsV7" },
                                                         { "SLEW", " ms", "{P}SlewMsV7" } } };

const char* const levelTooltip = "Scale every destination driven by this source. Route depth, direction and "
                                 "generator timing remain independent. 100% preserves the original depth.";
const char* const velocityTooltip = "Adds note velocity times Vel Amount to the base depth. Lower Amount to hear "
                                    "soft/hard differences; the total is limited to 100%.";
const char* const envelopeAmountTooltip = "Base envelope depth plus Amount modulation. Vel Amount adds an "
                                          "independent velocity contribution, so Amount zero can still sound.";
const char* const skewTooltip = "Move the midpoint of this waveform from 5% to 95% of its cycle. Zero preserves "
                                "the original shape. Square becomes pulse width; Sample & Hold has no skew.";
const char* const loopSpeedTooltip = "Scale all loop stages together: -100 quarter speed, 0 normal, +100 four "
                                     "times speed. Base times stay unchanged.";
const char* const loopTooltip = "Repeat Attack / Hold / Decay while the note is held. Note-off starts Release.";

// One menu of an LFO, with the id suffix for LFO 1 to 4, the one for LFO 5 to 8 and the tail of
// the component id.
struct ChoiceRow
{
    const char* caption;
    const char* idSuffix;
    const char* versionedSuffix;
    const char* componentSuffix;
};
// The order must match the choice constants, since the row number doubles as the choice kind and
// as the offset from the LFO's first choice row.
constexpr std::array<ChoiceRow, Controls::numLfoChoices> lfoChoiceRows{ {
    { "WAVE", "Wave", "WaveV6", "wave" },
    { "TRIGGER", "Retrigger", "RetriggerV6", "trigger" },
    { "SCOPE", "Scope", "ScopeV7", "scope" },
    { "MODE", "TempoSync", "TempoSyncV7", "rateMode" },
    { "DIV", "SyncDivision", "SyncDivisionV7", "syncRate" },
    { "POLARITY", "Polarity", "PolarityV7", "polarity" },
} };

// Item order is part of the stored meaning: attached menus map the index to the parameter value,
// and the wave and trigger handlers test fixed indices such as 6, 7 and 2, 3.
juce::StringArray lfoChoiceItems (int kind)
{
    switch (kind)
    {
        case Controls::waveChoice:
            return {
                "Sine", "Triangle", "Saw Up", "Square", "Saw Down", "Sample & Hold", "Continuous Morph", "Lorenz"
            };
        case Controls::triggerChoice:
            return { "Off", "Note", "Transport", "First Note" };
        case Controls::scopeChoice:
            return { "Global", "Poly" };
        case Controls::rateModeChoice:
            return { "Free", "Sync" };
        case Controls::divisionChoice:
        {
            // Each length adds a plain, a dotted and a triplet item, so the index is 3 * length +
            // variant: "1/4 T" is 3 * 4 + 2 = 14 of 0 to 32.
            juce::StringArray items;
            for (const auto* value :
                 { "1/64", "1/32", "1/16", "1/8", "1/4", "1/2", "1/1", "2/1", "4/1", "8/1", "16/1" })
                items.addArray ({ value, juce::String (value) + " D", juce::String (value) + " T" });
            return items;
        }
        default:
            return { "Bipolar", "Unipolar" };
    }
}

// "{P}RateHz" with "lfo2" becomes "lfo2RateHz"; a pattern without the placeholder comes back
// unchanged, which is how the AMP rows pass.
juce::String withPrefix (const char* pattern, const juce::String& prefix)
{
    return juce::String (pattern).replace ("{P}", prefix);
}

// A parameter the tree lacks reads as 0, so a missing switch counts as off.
float raw (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    const auto* value = tree.getRawParameterValue (id);
    return value != nullptr ? value->load() : 0.0f;
}

/** Each LFO field's id suffix for LFO 1 to 4 and for LFO 5 to 8 (empty: no such parameter). */
constexpr std::array<std::pair<const char*, const char*>, Controls::numLfoFields> lfoFieldSuffixes{ {
    { "LorenzV73", "LorenzV73" },
    { "ShapeCircuitV55", "ShapeCircuitV55" },
    { "Wave", "WaveV6" },
    { "WaveExtension", "" },
    { "Retrigger", "RetriggerV6" },
    { "TransportRetrigger", "TransportRetriggerV7" },
    { "FirstNoteV205", "FirstNoteV205" },
    { "RateBaseV6", "RateBaseV6" },
    { "TempoSync", "TempoSyncV7" },
    { "RateLawV199", "RateLawV199" },
    { "RateHz2", "RateV6" },
    { "RateHz", "" },
    { "UseRateHz2", "" },
} };
// Indexed by the envelope field constants, so the order here must match theirs: mode, loop, grain
// trigger, trigger source.
constexpr std::array<const char*, Controls::numEnvelopeFields> envelopeFieldSuffixes{
    "ADMode", "Loop", "GrainTriggerV227", "TriggerSourceV24"
};

// Null stands for a field this LFO group does not have, such as the wave extension of LFO 5 to 8,
// and reads as 0.
float load (const std::atomic<float>* value) noexcept
{
    return value != nullptr ? value->load() : 0.0f;
}

bool isVersioned (int lfo) noexcept
{
    return lfo >= firstVersionedLfo;
}

// The parameter the rate dial writes. For LFO 1 to 4 this is RateHz2, although the knob carries
// the id of the older RateHz.
juce::String rateParameterOf (int lfo)
{
    return velmor::ui::lfoPrefix (lfo) + (isVersioned (lfo) ? "RateV6" : "RateHz2");
}

/** Writes a plain value: as a gesture of its own, or inside a drag's open gestures. */
void writePlain (juce::AudioProcessorValueTreeState& tree, const juce::String& id, double value, bool ownGesture)
{
    // During a drag the gestures are already open from onDragStart; a second begin and end inside
    // them would break the pairing the host sees.
    if (ownGesture)
    {
        velmor::ui::setParameterWithGesture (tree, id, value);
        return;
    }
    // The host interface takes 0..1, so the plain value goes through the parameter's own range
    // first.
    if (auto* parameter = tree.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) value));
}

/** The Hz a reference rate position stands for (the inverse of the written law). */
double hzOfRatePosition (double position, bool extendedLaw)
{
    // Exponential from 0.01 Hz at position 0 to 200 Hz at 1; position 0.5 gives about 3.61 Hz.
    // lfoRateHzToNormalised is its inverse and must use the same constants.
    if (extendedLaw)
        return 0.01 + 199.99 * std::expm1 (8.0 * position) / std::expm1 (8.0);
    // The older law is a fourth power: position 0.5 gives 100 * 0.0625 = 6.25 Hz, and 1 gives 100
    // Hz. The clamp matters since an even power would turn a negative position into a positive
    // rate.
    const auto p = juce::jlimit (0.0, 1.0, position);
    return 100.0 * p * p * p * p;
}

/** Resets the vector sync beats when the user (not the parameter) moves an LFO's DIV
    menu. A combo box calls its listeners last-added first, so this one, added after
    the menu's attachment, sees a pick while the parameter still holds the previous
    division, and a change that came from the parameter (automation, a restored
    state) after the parameter already holds it. */
class DivisionPickListener : public juce::ComboBox::Listener
{
public:
    DivisionPickListener (juce::AudioProcessorValueTreeState& t, juce::ComboBox& c, int lfo)
        : tree (t)
        , combo (c)
        , prefix (velmor::ui::lfoPrefix (lfo))
        , divisionId (prefix + (isVersioned (lfo) ? "SyncDivisionV7" : "SyncDivision"))
    {
        // Registration happens here, so the object must be made after the menu's attachment for
        // the calling order to hold, and destroyed before the menu, which its destructor still
        // uses.
        combo.addListener (this);
    }
    ~DivisionPickListener() override { combo.removeListener (this); }

    void comboBoxChanged (juce::ComboBox*) override
    {
        // The parameter itself, not the tree's raw value, which its own listener updates later.
        const auto* division = tree.getParameter (divisionId);
        // With the parameter at 12 ("1/4"), a user pick of 14 differs and passes. When automation
        // moves the parameter to 14, the menu follows, both agree and the beats stay untouched. An
        // index of -1 means nothing is selected.
        const int picked = combo.getSelectedItemIndex();
        if (division == nullptr || picked < 0 ||
            picked == (int) std::lround (division->convertFrom0to1 (division->getValue())))
            return;
        velmor::ui::setParameterWithGesture (tree, prefix + "VectorSyncBeatsV88", 0.0);
    }

private:
    juce::AudioProcessorValueTreeState& tree;
    juce::ComboBox& combo;
    // divisionId is built from prefix in the initialiser list, and members are initialised in
    // declaration order, so prefix must stay first.
    const juce::String prefix, divisionId;
};
} // namespace

namespace velmor::ui
{
ModulationGeneratorControls::ModulationGeneratorControls() = default;
ModulationGeneratorControls::~ModulationGeneratorControls()
{
    // Releases the rate knob bindings, which were registered with this object's address as their
    // owner.
    unregisterBinding (this);
}

// Gives 0, 5, 10, 15 for LFO 1 to 4 and 76, 83, 90, 97 for LFO 5 to 8; lfo is zero-based.
int ModulationGeneratorControls::rateKnobOf (int lfo) noexcept
{
    return lfo < firstVersionedLfo ? 5 * lfo : firstVersionedKnob + 7 * (lfo - firstVersionedLfo);
}

int ModulationGeneratorControls::firstChoiceOf (int lfo) noexcept
{
    // The extra 4 steps over the envelope RETRIGGER rows: LFO 4 starts at 18, LFO 5 at 6 * 4 + 4 =
    // 28.
    return lfo < firstVersionedLfo ? 6 * lfo : 6 * lfo + 4;
}

// Takes a zero-based index: 0 gives "lfo1".
juce::String lfoPrefix (int lfo)
{
    return "lfo" + juce::String (lfo + 1);
}

// ENV 1 is the amp envelope and has its own prefix; the others are numbered from one, so index 1
// gives "env2".
juce::String pageEnvelopePrefix (int envelope)
{
    return envelope <= 0 ? juce::String ("ampEnv") : "env" + juce::String (envelope + 1);
}

// Undoes the extended rate law: 0.01 Hz gives 0, 1 Hz about 0.345 and 200 Hz gives 1. The input is
// not clamped here.
double lfoRateHzToNormalised (double hz)
{
    return std::log1p (std::expm1 (8.0) * (hz - 0.01) / 199.99) / 8.0;
}

// Builds in an order later steps rely on: knobs first, then the rate handlers and menus, then the
// level attachments that replace plain ones, then the cached value pointers, and last the two
// syncs that read them. The callbacks capture c, the processor and the tree by reference, so c
// must stay at its address and the others must outlive the controls.
void buildModulationGenerators (ModulationGeneratorControls& c,
                                VelmoraAudioProcessor& processor,
                                juce::Component& lfoView,
                                juce::Component& envelopeView)
{
    auto& tree = processor.getParameterTree();
    // Sets up and names a knob and returns its full id, but does not attach it, so that rate knobs
    // can go through the same path and stay unattached.
    const auto knob = [&] (int slot, juce::Component& parent, const KnobRow& row, const juce::String& prefix)
    {
        auto& k = c.knobs[(size_t) slot];
        const auto id = withPrefix (row.id, prefix);
        setupPageKnob (parent, tree, k, c.knobCaptions[(size_t) slot], row.caption, row.suffix);
        // The MIDI learn code falls back to a slider's name when it has no parameter id property,
        // so the name has to be the exact id.
        k.setName (id);
        return id;
    };
    const auto attach = [&] (int slot, const juce::String& id)
    {
        c.knobAttachments[(size_t) slot] = std::make_unique<TrackedSliderAttachment> (tree, id, c.knobs[(size_t) slot]);
        configureSliderForParameter (c.knobs[(size_t) slot], id);
    };
    const auto tip = [&] (int slot, const char* text) { c.knobs[(size_t) slot].setTooltip (text); };

    // The knob table of LFO 1 to 4 and ENV 2 to 4, then ENV 1 / AMP.
    for (int n = 0; n < firstVersionedLfo; ++n)
    {
        const auto prefix = lfoPrefix (n);
        for (int k = 0; k < (int) lfoKnobRows.size(); ++k)
        {
            // For LFO 3 the DELAY knob is 5 * 2 + 2 = slot 12.
            const int slot = 5 * n + k;
            const auto id = knob (slot, lfoView, lfoKnobRows[(size_t) k], prefix);
            // Row 0 is RATE, whose value can land in different parameters and is written by
            // applyLfoRateDial instead.
            if (k != 0)
                attach (slot, id);
        }
        c.knobs[(size_t) (5 * n + 1)].setComponentID ("generator.lfo" + juce::String (n + 1) + ".phase");
        // SRC LEVEL and SKEW sit outside the block of five, at 47 to 50 and 54 to 57.
        const int level = 47 + n, skew = 54 + n;
        // This attachment to the older amount is temporary; the level loop further down resets it
        // and attaches the generator level instead.
        attach (level, knob (level, lfoView, { "SRC LEVEL", " %", "{P}Amount" }, prefix));
        tip (level, levelTooltip);
        attach (skew, knob (skew, lfoView, { "SKEW", " %", "{P}Skew" }, prefix));
        tip (skew, skewTooltip);
    }
    for (int e = 1; e < ModulationGeneratorControls::numEnvelopes; ++e)
    {
        const auto prefix = pageEnvelopePrefix (e);
        for (int k = 0; k < (int) envelopeKnobRows.size(); ++k)
        {
            // e starts at 1 here, so the block of ENV 3 begins at 29 and its DECAY knob is slot
            // 31.
            const int slot = 20 + 9 * (e - 1) + k;
            attach (slot, knob (slot, envelopeView, envelopeKnobRows[(size_t) k], prefix));
        }
        tip (20 + 9 * (e - 1) + 8, velocityTooltip);
        // With e from 1 to 3 these give 51 to 53, 58 to 60 and 61 to 63, filling the gaps the LFO
        // level and skew slots leave.
        const int base = 50 + e, delay = 57 + e, loopSpeed = 60 + e;
        attach (base, knob (base, envelopeView, { "BASE LEVEL", " %", "{P}Amount" }, prefix));
        tip (base, envelopeAmountTooltip);
        attach (delay, knob (delay, envelopeView, { "DELAY", " ms", "{P}DelayMs" }, prefix));
        attach (loopSpeed, knob (loopSpeed, envelopeView, { "LOOP SPEED", " %", "{P}LoopSpeed" }, prefix));
        tip (loopSpeed, loopSpeedTooltip);
    }
    for (int k = 0; k < (int) ampKnobRows.size(); ++k)
    {
        const int slot = 64 + k;
        // The empty prefix has no effect because these ids are already complete.
        const auto id = knob (slot, envelopeView, ampKnobRows[(size_t) k], {});
        attach (slot, id);
        c.knobs[(size_t) slot].setComponentID ("mod.env1." + id);
    }
    // Offsets into the AMP block: row 9 is BASE LEVEL, 10 VEL AMOUNT and 11 LOOP SPEED.
    tip (64 + 9, envelopeAmountTooltip);
    tip (64 + 10, velocityTooltip);
    tip (64 + 11, loopSpeedTooltip);
    for (int n = firstVersionedLfo; n < ModulationGeneratorControls::numLfos; ++n)
    {
        const auto prefix = lfoPrefix (n);
        const auto number = juce::String (n + 1);
        for (int k = 0; k < (int) versionedLfoKnobRows.size(); ++k)
        {
            const int slot = ModulationGeneratorControls::rateKnobOf (n) + k;
            const auto id = knob (slot, lfoView, versionedLfoKnobRows[(size_t) k], prefix);
            // Cuts the prefix off again for the component id: "lfo5SkewV7" becomes "SkewV7", and
            // the knob "generator.lfo5.SkewV7".
            const auto suffix = id.substring (prefix.length());
            c.knobs[(size_t) slot].setComponentID ("generator.lfo" + number + "." +
                                                   (k == 0   ? juce::String ("rate")
                                                    : k == 1 ? juce::String ("phase")
                                                             : suffix));
            if (k != 0)
                attach (slot, id);
        }
    }

    // The rate knobs carry no attachment: their handler writes the rate or the reference position.
    for (int n = 0; n < ModulationGeneratorControls::numLfos; ++n)
    {
        const int slot = ModulationGeneratorControls::rateKnobOf (n);
        auto& rate = c.knobs[(size_t) slot];
        const auto prefix = lfoPrefix (n);
        // The id the knob presents to its bindings and to MIDI learn. For LFO 1 to 4 it is RateHz,
        // while the dial itself writes RateHz2.
        const auto shownId = prefix + (isVersioned (n) ? "RateV6" : "RateHz");
        // These are starting ranges; syncLfoControls swaps them when the reference position is in
        // use.
        if (isVersioned (n))
            rate.setRange (0.001, 100.0, 0.001);
        else
            rate.setRange (0.01, 40.0, 0.001);
        configureSliderForParameter (rate, shownId);
        rate.setComponentID ("generator.lfo" + juce::String (n + 1) + ".rate");
        // Set by hand because no attachment exists that could tie this knob to a parameter.
        rate.getProperties().set (property::parameterId, shownId);
        rate.getProperties().set ("velmorLfoRateEditor", true);
        // Registered under the address of c, which the destructor uses to take the binding out
        // again.
        registerBinding (&c, tree, rate);
        if (isVersioned (n))
            rate.setDoubleClickReturnValue (true, 1.0);
        else if (auto* extended = tree.getParameter (prefix + "RateHz2"))
            rate.setDoubleClickReturnValue (true, extended->convertFrom0to1 (extended->getDefaultValue()));
        // Opens one undo step and the gestures of both parameters the drag might write, since
        // which one is used depends on the reference position. The open flag makes
        // applyLfoRateDial write without gestures of its own and keeps syncLfoControls from moving
        // the knob under the mouse.
        rate.onDragStart = [&c, &processor, n]
        {
            auto& t = processor.getParameterTree();
            processor.getUndoManager().beginNewTransaction ("Adjust LFO frequency");
            c.rateDragOpen[(size_t) n] = true;
            for (const auto& id : { rateParameterOf (n), lfoPrefix (n) + "RateBaseV6" })
                if (auto* p = t.getParameter (id))
                    p->beginChangeGesture();
        };
        // Closes the same two gestures, innermost first, and clears the flag after that, so syncs
        // may set the knob again.
        rate.onDragEnd = [&c, &processor, n]
        {
            auto& t = processor.getParameterTree();
            for (const auto& id : { lfoPrefix (n) + "RateBaseV6", rateParameterOf (n) })
                if (auto* p = t.getParameter (id))
                    p->endChangeGesture();
            c.rateDragOpen[(size_t) n] = false;
        };
        // Fires for drags and also for typed values, the wheel and double-clicks; the handler
        // tells them apart by the drag flag.
        rate.onValueChange = [&c, &processor, n] { applyLfoRateDial (c, processor, n); };
    }

    // Choice rows: LFO 1 to 4, the four RETRIGGER rows, LFO 5 to 8.
    for (int n = 0; n < ModulationGeneratorControls::numLfos; ++n)
    {
        const auto prefix = lfoPrefix (n);
        const auto number = juce::String (n + 1);
        const int first = ModulationGeneratorControls::firstChoiceOf (n);
        for (int k = 0; k < ModulationGeneratorControls::numLfoChoices; ++k)
        {
            const auto& row = lfoChoiceRows[(size_t) k];
            auto& combo = c.choices[(size_t) (first + k)];
            setupChoiceRow (lfoView, combo, c.choiceCaptions[(size_t) (first + k)], row.caption, lfoChoiceItems (k));
            combo.setComponentID ("generator.lfo" + number + "." + row.componentSuffix);
            // The two LFO groups name the same setting differently, for example "lfo1Wave" and
            // "lfo5WaveV6".
            const auto id = prefix + (isVersioned (n) ? row.versionedSuffix : row.idSuffix);
            combo.setName (id);
            // WAVE and TRIGGER each spread over several parameters, so one attachment cannot serve
            // them; their onChange handlers do the writing.
            if (k >= ModulationGeneratorControls::scopeChoice)
                c.choiceAttachments[(size_t) (first + k)] =
                    std::make_unique<ParameterComboAttachment> (tree, id, combo);
            // Must follow the attachment above: listeners are called last-added first, and the
            // pick test needs to run before the parameter takes the new value.
            if (k == ModulationGeneratorControls::divisionChoice)
                c.divisionListeners[(size_t) n] = std::make_unique<DivisionPickListener> (tree, combo, n);
        }
        auto& wave = c.choices[(size_t) (first + ModulationGeneratorControls::waveChoice)];
        // Runs on user picks; syncLfoControls selects items without notification, so showing a
        // value does not write it back.
        wave.onChange = [&c, &tree, n] { applyLfoWaveChoice (c, tree, n); };
        auto& trigger = c.choices[(size_t) (first + ModulationGeneratorControls::triggerChoice)];
        trigger.setTooltip ("First Note starts the LFO once and lets its clock keep running across later notes.");
        trigger.onChange = [&c, &tree, n] { applyLfoTriggerChoice (c, tree, n); };

        auto& cycle = c.cycleModes[(size_t) n];
        cycle.addItemList ({ "Loop", "One Shot" }, 1);
        cycle.setTitle ("CYCLE MODE");
        cycle.setComponentID ("generator.lfo" + number + ".cycleMode");
        cycle.setTooltip ("Loop repeats continuously. One Shot runs one cycle and holds its endpoint until the next "
                          "configured Note/Transport trigger. Off runs once from initialization.");
        lfoView.addAndMakeVisible (cycle);
        // "Loop" and "One Shot" have ids 1 and 2, hence indices 0 and 1.
        c.cycleModeAttachments[(size_t) n] = std::make_unique<ParameterComboAttachment> (
            tree, prefix + (isVersioned (n) ? "OneShotV6" : "OneShot"), cycle);

        auto& shape = c.shapeButtons[(size_t) n];
        shape.setButtonText ("SHAPE");
        shape.setComponentID ("generator.lfo" + number + ".shapeDesign");
        shape.setTooltip ("Choose the saved waveform or a continuous, phase-aligned morph oscillator.");
        lfoView.addAndMakeVisible (shape);
    }
    for (int e = 0; e < ModulationGeneratorControls::numEnvelopes; ++e)
    {
        // Rows 24 to 26 are ENV 2 to 4, row 27 ENV 1 / AMP.
        const int row = firstRetriggerChoice + (e == 0 ? 3 : e - 1);
        auto& combo = c.choices[(size_t) row];
        setupChoiceRow (
            envelopeView, combo, c.choiceCaptions[(size_t) row], "RETRIGGER", { "From Zero", "From Current" });
        c.choiceAttachments[(size_t) row] =
            std::make_unique<ParameterComboAttachment> (tree, pageEnvelopePrefix (e) + "Retrigger", combo);
    }

    // Level knobs show and write the generator level, falling back to the older amount.
    for (int n = 0; n < ModulationGeneratorControls::numLfos; ++n)
    {
        // 47 + n for LFO 1 to 4; for LFO 5 to 8 the third knob of the block, so LFO 5 has 78.
        const int slot = isVersioned (n) ? ModulationGeneratorControls::rateKnobOf (n) + 2 : 47 + n;
        const auto prefix = lfoPrefix (n);
        // The old attachment goes first; with two attachments on one slider, a move would write
        // both the amount and the level.
        c.knobAttachments[(size_t) slot].reset();
        c.levelAttachments[(size_t) slot] = std::make_unique<GeneratorLevelAttachment> (
            tree, prefix + "LevelV47", prefix + (isVersioned (n) ? "AmountV6" : "Amount"), c.knobs[(size_t) slot]);
    }
    for (int e = 0; e < ModulationGeneratorControls::numEnvelopes; ++e)
    {
        // Slot 73 is the BASE LEVEL row of the AMP block; 51 to 53 are the base levels of ENV 2 to
        // 4.
        const int slot = e == 0 ? 64 + 9 : 50 + e;
        const auto prefix = pageEnvelopePrefix (e);
        c.knobAttachments[(size_t) slot].reset();
        c.levelAttachments[(size_t) slot] = std::make_unique<GeneratorLevelAttachment> (
            tree, prefix + "LevelV47", prefix + "Amount", c.knobs[(size_t) slot]);
    }

    // Envelope mode, trigger, cycle gate, LOOP and activity (ENV 2, 3, 4, then ENV 1 / AMP).
    for (int m = 0; m < ModulationGeneratorControls::numEnvelopes; ++m)
    {
        // Menus are stored with ENV 1 last: m = 0, 1, 2 are envelopes 1, 2, 3 and m = 3 is
        // envelope 0. The loop buttons, activities and cached values are indexed by e instead, so
        // the two must not be mixed.
        const int e = m == 3 ? 0 : m + 1;
        const auto prefix = pageEnvelopePrefix (e);
        const auto number = juce::String (e + 1);
        auto& mode = c.envelopeModes[(size_t) m];
        mode.addItemList ({ "AHDSR", "AD" }, 1);
        mode.setComponentID ("generator.env" + number + ".mode");
        mode.setTitle ("ENVELOPE MODE");
        envelopeView.addAndMakeVisible (mode);
        c.modeAttachments[(size_t) m] = std::make_unique<ParameterComboAttachment> (tree, prefix + "ADMode", mode);
        // The amp envelope gets a mode menu but no trigger source or gate; its places in those
        // arrays stay without set-up.
        if (e == 0)
            continue;
        auto& trigger = c.envelopeTriggers[(size_t) m];
        // Ids 1 to 7 are trigger sources 0 to 6 and ids 8 to 11 are grain triggers 1 to 4.
        // applyEnvelopeTriggerChoice and refreshEnvelopeControls both count on that split, so a
        // new item before "OSC A grains" needs changes there too.
        trigger.addItemList ({ "Note",
                               "LFO 1 cycle",
                               "LFO 2 cycle",
                               "LFO 3 cycle",
                               "LFO 4 cycle",
                               "MSEG 1 cycle",
                               "MSEG 2 cycle",
                               "OSC A grains",
                               "OSC B grains",
                               "OSC C grains",
                               "OSC D grains" },
                             1);
        trigger.setComponentID ("generator.env" + number + ".trigger");
        trigger.setTitle ("ENVELOPE TRIGGER");
        trigger.setTooltip ("Note follows the key; cycle sources retrigger at each wrap. Grain sources follow actual "
                            "grain births in the selected oscillator while the key is held.");
        // The choice is kept in two parameters, so a handler writes it rather than an attachment.
        trigger.onChange = [&c, &processor, e] { applyEnvelopeTriggerChoice (c, processor, e); };
        envelopeView.addAndMakeVisible (trigger);
        auto& gate = c.gateSliders[(size_t) m];
        gate.setComponentID ("generator.env" + number + ".gateWidth");
        gate.setTitle ("CYCLE GATE WIDTH");
        gate.setSliderStyle (juce::Slider::LinearHorizontal);
        gate.setTextBoxStyle (juce::Slider::TextBoxRight, false, 58, 22);
        gate.setTextValueSuffix (" %");
        gate.setTooltip ("Release the envelope after this fraction of the trigger cycle. Zero keeps it held until "
                         "note release.");
        envelopeView.addAndMakeVisible (gate);
        c.gateAttachments[(size_t) m] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
            tree, prefix + "CycleGateV68", gate);
        // The same loop body serves both labels, and comparing the address decides which text is
        // set.
        for (auto* caption : { &c.triggerCaptions[(size_t) m], &c.gateCaptions[(size_t) m] })
        {
            caption->setText (caption == &c.triggerCaptions[(size_t) m] ? "TRIGGER" : "GATE",
                              juce::dontSendNotification);
            caption->setFont (juce::Font (11.0f));
            envelopeView.addAndMakeVisible (*caption);
        }
    }
    for (int e = 0; e < ModulationGeneratorControls::numEnvelopes; ++e)
    {
        const auto name = pageEnvelopePrefix (e) + "Loop";
        auto& loop = c.loopButtons[(size_t) e];
        loop.setButtonText ("LOOP");
        loop.setClickingTogglesState (true);
        // The amp envelope has its own id form: "mod.ampEnvLoop" against, say, "detail.env2Loop".
        loop.setComponentID (e == 0 ? juce::String ("mod.ampEnvLoop") : "detail." + name);
        loop.setTooltip (loopTooltip);
        setButtonRole (loop, 1);
        envelopeView.addAndMakeVisible (loop);
        c.loopAttachments[(size_t) e] =
            std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (tree, name, loop);
        c.activities[(size_t) e] = makeEnvelopeActivity();
        auto& activity = *c.activities[(size_t) e];
        activity.setComponentID ((e == 0 ? "mod.envProgress." : "detail.envProgress.") + juce::String (e + 1));
        // Purely a display, so clicks go through it to whatever lies beneath.
        activity.setInterceptsMouseClicks (false, false);
        envelopeView.addAndMakeVisible (activity);
    }

    // ENV 5 to 8; the page sets up and wires the ENV page switcher.
    c.extraPanel = std::make_unique<ExtraEnvelopePanel> (processor);
    // Added without being made visible; showModulationGenerators reveals it on ENV page 1.
    envelopeView.addChildComponent (*c.extraPanel);

    // Looks up the raw value pointers once, so that the syncs can read without building id
    // strings. An empty suffix marks a parameter the LFO does not have and leaves a null pointer,
    // which load reads as 0.
    for (int n = 0; n < ModulationGeneratorControls::numLfos; ++n)
        for (size_t f = 0; f < lfoFieldSuffixes.size(); ++f)
        {
            const juce::String suffix (isVersioned (n) ? lfoFieldSuffixes[f].second : lfoFieldSuffixes[f].first);
            c.lfoValues[(size_t) n][f] =
                suffix.isEmpty() ? nullptr : tree.getRawParameterValue (lfoPrefix (n) + suffix);
        }
    for (int e = 0; e < ModulationGeneratorControls::numEnvelopes; ++e)
    {
        const auto prefix = pageEnvelopePrefix (e);
        for (size_t f = 0; f < envelopeFieldSuffixes.size(); ++f)
            c.envelopeValues[(size_t) e][f] = tree.getRawParameterValue (prefix + envelopeFieldSuffixes[f]);
        // Both possible names of the trigger menu are made here, because refreshEnvelopeControls
        // switches between them.
        c.grainTriggerIds[(size_t) e] = prefix + "GrainTriggerV227";
        c.triggerSourceIds[(size_t) e] = prefix + "TriggerSourceV24";
    }
    // The unattached controls have no value until these two calls, which need the pointers cached
    // just above.
    syncLfoControls (c, tree);
    refreshEnvelopeControls (c, tree);
}

// Applies the page's rectangles. Panels name their controls by slot, so the slot numbers in the
// layout must agree with those of the build, which has to run first: the activities and the extra
// panel are dereferenced unchecked.
void layoutModulationGenerators (ModulationGeneratorControls& c)
{
    for (int n = 0; n < ModulationGeneratorControls::numLfos; ++n)
    {
        const auto p = mp::lfoPanel (n);
        for (int k = 0; k < mp::lfoChoicePairsPerPanel; ++k)
        {
            c.choiceCaptions[(size_t) (p.firstChoice + k)].setBounds (p.choiceLabels[(size_t) k]);
            c.choices[(size_t) (p.firstChoice + k)].setBounds (p.choiceMenus[(size_t) k]);
        }
        c.cycleModes[(size_t) n].setBounds (p.headerMenu);
        c.shapeButtons[(size_t) n].setBounds (p.headerButton);
        // The panel lists its knobs in display order, with SRC LEVEL and SKEW of LFO 1 to 4 coming
        // from distant slots, so the slot is looked up rather than counted.
        for (int k = 0; k < mp::lfoKnobsPerPanel; ++k)
            placeLabelledKnob (c.knobs[(size_t) p.knobs[(size_t) k]],
                               c.knobCaptions[(size_t) p.knobs[(size_t) k]],
                               p.knobCells[(size_t) k]);
    }
    for (int e = 0; e < ModulationGeneratorControls::numEnvelopes; ++e)
    {
        const auto p = mp::envelopePanel (e);
        for (int i = 0; i < mp::envelopeKnobsPerPanel; ++i)
            placeLabelledKnob (c.knobs[(size_t) p.knobs[(size_t) i]],
                               c.knobCaptions[(size_t) p.knobs[(size_t) i]],
                               p.knobCells[(size_t) i]);
        c.choiceCaptions[(size_t) p.bottomChoice].setBounds (p.bottomLabel);
        c.choices[(size_t) p.bottomChoice].setBounds (p.bottomMenu);
        // modeMenu is the m index with ENV 1 last, while the loop button and activity use e
        // directly.
        c.envelopeModes[(size_t) p.modeMenu].setBounds (p.modeMenuArea);
        c.loopButtons[(size_t) e].setBounds (p.loopButton);
        c.activities[(size_t) e]->setBounds (p.progressStrip);
        // ENV 1 / AMP has no trigger menu or gate to place.
        if (e == 0)
            continue;
        const auto m = (size_t) p.modeMenu;
        c.triggerCaptions[m].setBounds (p.secondLabel);
        c.envelopeTriggers[m].setBounds (p.secondMenu);
        c.gateCaptions[m].setBounds (p.sliderLabel);
        c.gateSliders[m].setBounds (p.slider);
    }
    c.envelopePrevious.setBounds (1288, 70, 34, 28);
    c.envelopePageLabel.setBounds (1328, 70, 204, 28);
    c.envelopeNext.setBounds (1540, 70, 34, 28);
    c.extraPanel->setBounds (20, 110, 1560, 786);
}

// Decides visibility for an LFO page and an ENV page, each 0 or 1. It can run repeatedly; apart
// from visibility it changes the stored page, the page label and what refreshEnvelopeControls
// updates.
void showModulationGenerators (
    ModulationGeneratorControls& c, juce::AudioProcessorValueTreeState& tree, int view, int lfoPage, int envelopePage)
{
    // Stored before the refresh at the end, which shows gate sliders on page 0 only.
    c.envelopePage = juce::jlimit (0, 1, envelopePage);
    for (int n = 0; n < ModulationGeneratorControls::numLfos; ++n)
    {
        // LFO 1 to 4 belong to page 0 and LFO 5 to 8 to page 1; an lfoPage outside 0 and 1 matches
        // neither and hides them all.
        const bool shown = (n >= firstVersionedLfo ? 1 : 0) == lfoPage;
        const auto p = mp::lfoPanel (n);
        for (const int slot : p.knobs)
        {
            c.knobs[(size_t) slot].setVisible (shown);
            c.knobCaptions[(size_t) slot].setVisible (shown);
        }
        for (int k = 0; k < mp::lfoChoicePairsPerPanel; ++k)
        {
            c.choices[(size_t) (p.firstChoice + k)].setVisible (shown);
            c.choiceCaptions[(size_t) (p.firstChoice + k)].setVisible (shown);
        }
        c.cycleModes[(size_t) n].setVisible (shown);
        c.shapeButtons[(size_t) n].setVisible (shown);
    }
    // ENV page 1 shows only ENV 5 to 8; overlays keep their own visibility.
    if (auto* envelopeView = c.extraPanel->getParentComponent())
        for (auto* child : envelopeView->getChildren())
        {
            if (dynamic_cast<VelmoraModulationTargetOverlay*> (child) != nullptr ||
                dynamic_cast<VelmoraMidiLearnOverlay*> (child) != nullptr)
                continue;
            // True when both sides agree: on page 0 the ordinary children show and the extra panel
            // hides, on page 1 the reverse.
            child->setVisible ((child == c.extraPanel.get()) == (c.envelopePage == 1));
        }
    // Follows the view rather than the page, so the switcher stays up on both ENV pages and the
    // user can get back.
    for (auto* control :
         std::initializer_list<juce::Component*>{ &c.envelopePrevious, &c.envelopePageLabel, &c.envelopeNext })
        control->setVisible (view == ModulationPageControls::envelopeView);
    c.envelopePageLabel.setText (c.envelopePage == 0 ? "1 / 2  |  ENV 1 - 4" : "2 / 2  |  ENV 5 - 8",
                                 juce::dontSendNotification);
    // Must come after the loop above, which showed the gate sliders along with their siblings;
    // this hides them again for envelopes triggered by notes or grains.
    refreshEnvelopeControls (c, tree);
}

// Shows the parameter values in the controls that have no attachment: wave, trigger, SHAPE text
// and rate. Values come from the cached pointers, and several parameters are folded into one menu
// index by precedence.
void syncLfoControls (ModulationGeneratorControls& c, juce::AudioProcessorValueTreeState&)
{
    using C = ModulationGeneratorControls;
    static const juce::String morphText ("MORPH"), shapeText ("SHAPE"), hzSuffix (" Hz"), rateText ("RATE"),
        positionText ("RATE POS");
    // While this is set the wave, trigger and rate handlers return at once, so nothing displayed
    // here is written back. The setter restores the old value when the function ends.
    const juce::ScopedValueSetter<bool> writing (c.synchronising, true);
    for (int n = 0; n < C::numLfos; ++n)
    {
        const auto& values = c.lfoValues[(size_t) n];
        const auto read = [&] (C::LfoField field) { return load (values[(size_t) field]); };
        // Choices are stored as floats, so they are rounded rather than truncated.
        const auto rounded = [&] (C::LfoField field) { return (int) std::lround (read (field)); };
        const bool versioned = isVersioned (n);
        const int first = C::firstChoiceOf (n);

        const bool morph = read (C::shapeCircuitField) >= 0.5f;
        int wave = 0;
        // Lorenz outranks the morph, and both outrank the stored wave, which the handler leaves in
        // place when either is picked.
        if (read (C::lorenzField) >= 0.5f)
            wave = 7;
        else if (morph)
            wave = 6;
        else if (versioned)
            wave = juce::jlimit (0, 5, rounded (C::waveField));
        else
        {
            // LFO 1 to 4 keep two shapes outside their Wave parameter: extension 1 is item 4 (Saw
            // Down), 2 is item 5 (Sample & Hold), and otherwise Wave gives items 0 to 3.
            const int extension = rounded (C::waveExtensionField);
            wave = extension == 1 ? 4 : extension == 2 ? 5 : juce::jlimit (0, 3, rounded (C::waveField));
        }
        c.choices[(size_t) (first + C::waveChoice)].setSelectedItemIndex (wave, juce::dontSendNotification);

        // Off or Note is the base value; the transport flag overrides it and is tested before
        // First Note, so it wins if both are on.
        int trigger = juce::jlimit (0, 1, rounded (C::retriggerField));
        if (read (C::transportField) >= 0.5f)
            trigger = 2;
        else if (read (C::firstNoteField) >= 0.5f)
            trigger = 3;
        c.choices[(size_t) (first + C::triggerChoice)].setSelectedItemIndex (trigger, juce::dontSendNotification);
        c.shapeButtons[(size_t) n].setButtonText (morph ? morphText : shapeText);

        // Skips the rate part alone: wave and trigger above are already updated, and the knob
        // under the mouse is left to the drag.
        if (c.rateDragOpen[(size_t) n])
            continue;
        const int slot = C::rateKnobOf (n);
        auto& rate = c.knobs[(size_t) slot];
        // Zero or above means the reference position holds the rate; a negative value means the
        // plain rate parameter does.
        const float base = read (C::rateBaseField);
        const bool synced = read (C::tempoSyncField) >= 0.5f;
        const bool extendedLaw = read (C::rateLawField) >= 0.5f;
        juce::Range<double> range;
        double interval = 0.001, value = 0.0;
        bool position = false;
        // With tempo sync the knob shows the bare position 0..1 in fine steps and without a unit,
        // as it no longer stands for Hz.
        if (base >= 0.0f && synced)
        {
            range = { 0.0, 1.0 };
            interval = 0.000001;
            value = base;
            position = true;
        }
        else if (base >= 0.0f)
        {
            range =
                extendedLaw ? juce::Range<double> (versioned ? 0.001 : 0.01, 200.0) : juce::Range<double> (0.0, 100.0);
            // The same stored position reads differently under the two laws: 0.5 is 6.25 Hz in the
            // older one and about 3.61 Hz in the extended one.
            value = hzOfRatePosition (base, extendedLaw);
        }
        else
        {
            range = versioned ? juce::Range<double> (0.001, 100.0) : juce::Range<double> (0.01, 40.0);
            // LFO 1 to 4 show the older RateHz until UseRateHz2 is on, which the first turn of the
            // dial sets.
            value = versioned || read (C::useRateHz2Field) >= 0.5f ? read (C::rateField) : read (C::legacyRateField);
        }
        // The range has to change before the value, since a slider clips to its range: 20 Hz set
        // while the range is still 0..1 would end up as 1.
        if (rate.getRange() != range || rate.getInterval() != interval)
            rate.setRange (range, interval);
        rate.setUnitSuffix (position ? juce::String() : hzSuffix);
        c.knobCaptions[(size_t) slot].setText (position ? positionText : rateText, juce::dontSendNotification);
        rate.setValue (value, juce::dontSendNotification);
    }
}

// Updates what depends on envelope settings: which knobs are enabled, the trigger menu and its
// name, and the gate's visibility. The trigger menu is set without notification, so this does not
// call back into applyEnvelopeTriggerChoice.
void refreshEnvelopeControls (ModulationGeneratorControls& c, juce::AudioProcessorValueTreeState&)
{
    using C = ModulationGeneratorControls;
    for (int e = 0; e < C::numEnvelopes; ++e)
    {
        const auto& values = c.envelopeValues[(size_t) e];
        const auto p = mp::envelopePanel (e);
        // Mode 0 is AHDSR and 1 is AD, so below 0.5 the later stages are in use.
        const bool stagesUsed = load (values[C::modeField]) < 0.5f;
        // SUSTAIN, RELEASE and R CURVE; VEL AMOUNT stays enabled in AD mode.
        for (const int k : { 4, 5, 8 })
        {
            c.knobs[(size_t) p.knobs[(size_t) k]].setEnabled (stagesUsed);
            c.knobCaptions[(size_t) p.knobs[(size_t) k]].setEnabled (stagesUsed);
        }
        const bool looping = load (values[C::loopField]) >= 0.5f;
        // Knob 11 of the panel is LOOP SPEED, which has an effect only while the envelope loops.
        c.knobs[(size_t) p.knobs[11]].setEnabled (looping);
        c.knobCaptions[(size_t) p.knobs[11]].setEnabled (looping);
        if (e == 0)
            continue;
        const auto m = (size_t) p.modeMenu;
        const int grain = (int) load (values[C::grainField]);
        const float source = load (values[C::sourceField]);
        auto& trigger = c.envelopeTriggers[m];
        // A grain trigger outranks the source: grain 2 selects id 9, "OSC B grains". With grain 0,
        // source 5 selects id 6, "MSEG 1 cycle".
        trigger.setSelectedId (grain > 0 ? grain + 7 : (int) source + 1, juce::dontSendNotification);
        // The name follows the parameter that currently holds the choice, so it changes along with
        // the selection.
        trigger.setName (grain > 0 ? c.grainTriggerIds[(size_t) e] : c.triggerSourceIds[(size_t) e]);
        // A gate width needs a cycle to be a fraction of, so it is hidden for Note (source 0) and
        // for grain triggers. The page test keeps a refresh from bringing it up over ENV 5 to 8.
        const bool gateShown = grain == 0 && source >= 0.5f && c.envelopePage == 0;
        c.gateSliders[m].setVisible (gateShown);
        c.gateCaptions[m].setVisible (gateShown);
    }
}

void applyLfoWaveChoice (ModulationGeneratorControls& c, juce::AudioProcessorValueTreeState& tree, int lfo)
{
    const int first = ModulationGeneratorControls::firstChoiceOf (lfo);
    const int w = c.choices[(size_t) (first + ModulationGeneratorControls::waveChoice)].getSelectedItemIndex();
    // -1 means nothing is selected, and the flag means the change came from syncLfoControls and
    // not from the user.
    if (w < 0 || c.synchronising)
        return;
    const auto prefix = lfoPrefix (lfo);
    const auto write = [&] (const char* suffix, double value)
    { setParameterWithGesture (tree, prefix + suffix, value); };
    // Written for every pick so that leaving Lorenz turns it off. Picking Lorenz writes nothing
    // else, and the earlier shape stays stored beneath it.
    write ("LorenzV73", w == 7 ? 1.0 : 0.0);
    if (w != 7)
    {
        write ("ShapeCircuitV55", w == 6 ? 1.0 : 0.0);
        if (w == 6)
        {
            // Picking the morph also opens what the SHAPE button opens. The click is posted so
            // that it runs after this handler has finished, and the pointer is checked then
            // because the button may be gone by that time.
            juce::Component::SafePointer<juce::TextButton> shape (&c.shapeButtons[(size_t) lfo]);
            juce::MessageManager::callAsync (
                [shape]
                {
                    if (shape != nullptr)
                        shape->triggerClick();
                });
        }
        else
        {
            if (isVersioned (lfo))
                write ("WaveV6", w);
            else if (w <= 3)
            {
                // Items 0 to 3 need the extension cleared too, otherwise an earlier Saw Down or
                // Sample & Hold would still be shown in their place.
                write ("Wave", w);
                write ("WaveExtension", 0.0);
            }
            else
                write ("WaveExtension", w == 4 ? 1.0 : 2.0);
            // Done for items 0 to 5 only; picking the morph or Lorenz leaves this count as it was.
            write (isVersioned (lfo) ? "CountV6" : "CustomCountV2", 0.0);
        }
    }
    // Brings the SHAPE button's text in line with the new morph setting.
    syncLfoControls (c, tree);
}

void applyLfoTriggerChoice (ModulationGeneratorControls& c, juce::AudioProcessorValueTreeState& tree, int lfo)
{
    const int first = ModulationGeneratorControls::firstChoiceOf (lfo);
    const int t = c.choices[(size_t) (first + ModulationGeneratorControls::triggerChoice)].getSelectedItemIndex();
    if (t < 0 || c.synchronising)
        return;
    const auto prefix = lfoPrefix (lfo);
    const bool versioned = isVersioned (lfo);
    // Written for each pick, so choosing another item switches transport off. "First Note"
    // therefore writes 0 here and 1 to the first-note flag below.
    setParameterWithGesture (
        tree, prefix + (versioned ? "TransportRetriggerV7" : "TransportRetrigger"), t == 2 ? 1.0 : 0.0);
    // Only Off and Note fit this parameter; for Transport and First Note the last such value stays
    // stored and is overridden by the flags.
    if (t < 2)
        setParameterWithGesture (tree, prefix + (versioned ? "RetriggerV6" : "Retrigger"), t);
    setParameterWithGesture (tree, prefix + "FirstNoteV205", t == 3 ? 1.0 : 0.0);
}

// Writes the dial to whichever parameter holds the rate: the reference position when it is zero or
// above, else the plain rate. Within a drag it joins the undo step and gestures opened by
// onDragStart; any other change gets a step and gesture of its own.
void applyLfoRateDial (ModulationGeneratorControls& c, VelmoraAudioProcessor& processor, int lfo)
{
    if (c.synchronising)
        return;
    auto& tree = processor.getParameterTree();
    const auto prefix = lfoPrefix (lfo);
    const bool versioned = isVersioned (lfo);
    const double v = c.knobs[(size_t) ModulationGeneratorControls::rateKnobOf (lfo)].getValue();
    const bool single = !c.rateDragOpen[(size_t) lfo];
    if (single)
    {
        // Flushes pending parameter changes into the tree's state first, so that they are not
        // counted in the undo step begun next.
        tree.copyState();
        processor.getUndoManager().beginNewTransaction ("Set LFO frequency");
    }
    // Asks the parameter itself for its plain value; the getParameter result may be null, in which
    // case the plain rate is written.
    const auto* baseParameter = tree.getParameter (prefix + "RateBaseV6");
    const bool baseInUse =
        baseParameter != nullptr && baseParameter->convertFrom0to1 (baseParameter->getValue()) >= 0.0f;
    const bool synced = raw (tree, prefix + (versioned ? "TempoSyncV7" : "TempoSync")) >= 0.5f;
    const bool extendedLaw = raw (tree, prefix + "RateLawV199") >= 0.5f;
    // Turns on the newer rate once, before the value is written to it; without this the sync would
    // go on showing the old RateHz.
    if (!versioned && !baseInUse && raw (tree, prefix + "UseRateHz2") < 0.5f)
        setParameterWithGesture (tree, prefix + "UseRateHz2", 1.0);
    if (baseInUse)
    {
        // A synced dial already gives a position. Otherwise Hz is turned back by the law in force:
        // under the older one 6.25 Hz becomes 0.0625 to the power 0.25, which is 0.5, matching
        // hzOfRatePosition.
        const double b = synced        ? v
                         : extendedLaw ? lfoRateHzToNormalised (v)
                                       : std::pow (juce::jlimit (0.0, 1.0, v / 100.0), 0.25);
        writePlain (tree, prefix + "RateBaseV6", b, single);
    }
    else
        writePlain (tree, rateParameterOf (lfo), v, single);
    // Flushes this write so that it lands in the step just begun; during a drag that is not done
    // per move.
    if (single)
        tree.copyState();
}

void applyEnvelopeTriggerChoice (ModulationGeneratorControls& c, VelmoraAudioProcessor& processor, int envelope)
{
    // Menus are indexed from ENV 2. For envelope 0 the -1 wraps to a huge unsigned number, so the
    // bound check below turns it away.
    const auto m = (size_t) (envelope - 1);
    if (m >= c.envelopeTriggers.size())
        return;
    const int s = c.envelopeTriggers[m].getSelectedId();
    // The selected id is 0 when the menu has no selection.
    if (s < 1)
        return;
    auto& tree = processor.getParameterTree();
    // Settles earlier changes in the state before the new undo step starts.
    tree.copyState();
    processor.getUndoManager().beginNewTransaction ("Change envelope trigger");
    const auto prefix = pageEnvelopePrefix (envelope);
    // Exactly one of the pair can be non-zero: id 9 gives grain trigger 2 and source 0, id 6 gives
    // grain trigger 0 and source 5, and id 1 clears both back to Note.
    const std::array<std::pair<juce::String, float>, 2> targets{ {
        { prefix + "GrainTriggerV227", s >= 8 ? (float) (s - 7) : 0.0f },
        { prefix + "TriggerSourceV24", s <= 7 ? (float) (s - 1) : 0.0f },
    } };
    // A parameter that already has its target is skipped, so it gets no empty gesture; the small
    // tolerance absorbs rounding in the conversion to and from 0..1.
    for (const auto& [id, target] : targets)
        if (auto* parameter = tree.getParameter (id);
            parameter != nullptr && std::abs (parameter->convertFrom0to1 (parameter->getValue()) - target) > 0.0001f)
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (target));
            parameter->endChangeGesture();
        }
    // The writes go into the step now, not with whatever the next one holds.
    tree.copyState();
    // The menu's name and the gate slider depend on the choice just written and are updated here.
    refreshEnvelopeControls (c, tree);
}
} // namespace velmor::ui

void VelmoraAudioProcessorEditor::syncLfo20Ui()
{
    // The page or its generator controls may not exist yet, and then there is nothing to update.
    if (auto* page = getModulationPageControls(); page != nullptr && page->generators != nullptr)
        velmor::ui::syncLfoControls (*page->generators, audioProcessor.getParameterTree());
}
