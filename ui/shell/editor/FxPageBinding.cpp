// The FX page's effect editor: binding the mode, option and value controls to
// the selected slot by its type, mode, circuit switches and bank view; their
// enablement; and the add and replace menus of the chain.

#include "ui/shell/editor/VelmoraAudioProcessorEditor.h"

#include "fx/rack/EngineSetFxDescriptors.h"
#include "fx/rack/FxTypeCatalogue.h"
#include "processor/FxSlotIds.h"
#include "processor/VelmoraAudioProcessor.h"
#include "ui/fx/FxTypeNames.h"
#include "ui/shell/controls/BindingRegistry.h"
#include "ui/shell/controls/PropertyKeys.h"
#include "ui/shell/editor/FxPageControls.h"

#include <array>
#include <cmath>

namespace velmor::ui
{
// Builds the ordered list of parameters behind the dials of the extra banks. With tone false it
// describes the detail bank, with tone true the tank type's tone bank. An empty list means the
// bank does not exist, which is how bindFxSlotTypeEditor decides whether to offer its button. Each
// entry pairs a zero-based index with a flag: primary entries come from the type's main controls,
// the others from its detail table.
FxEditorBankList fxEditorBankParameters (int type, int mode, bool tone)
{
    FxEditorBankList list;
    const auto add = [&list] (int index, bool primary)
    {
        // Entries past the sixteenth are dropped silently, so a longer list cannot write beyond
        // the arrays.
        if (list.count >= 16)
            return;
        list.indices[(size_t) list.count] = index;
        list.primary[(size_t) list.count] = primary;
        ++list.count;
    };
    // In this mode the main view shows every primary control except index 8, so the tone bank
    // carries that one and the detail bank stays empty.
    if (type == 14 && mode == 6)
    {
        if (tone)
            add (8, true);
        return list;
    }
    if (type == 16)
    {
        // These two modes share a hand-ordered selection of ten detail rows. Mode 6 falls through
        // to the general path and gets rows 0 to 11, and every other mode of this type has no
        // extra bank.
        if (mode == 4 || mode == 5)
        {
            for (int index : { 12, 13, 17, 18, 4, 15, 16, 19, 14, 11 })
                add (index, false);
            return list;
        }
        if (mode != 6)
            return list;
    }
    // Type 14 splits its 21 rows over two banks. The detail bank takes rows 0 to 15, because the
    // count is capped at 16, and the tone bank starts at 16 and takes 21 - 16 = 5 rows, 16 to 20.
    // Row 21 is in neither, since the main view shows it on dial 8.
    const int total = type == 14 ? 21 : type == 16 ? 12 : getFxTypeControlTable (type).count;
    const int first = tone && type == 14 ? 16 : 0;
    const int count = juce::jlimit (0, 16, total - first);
    for (int i = 0; i < count; ++i)
        add (first + i, false);
    // In mode 10 the tone bank gets a sixth entry, primary control 8, because dial 8 of the main
    // view is taken by detail row 21.
    if (type == 14 && tone && mode == 10)
        add (8, true);

    // Overwrites indices from the front and leaves the primary flags alone, which works because
    // each type reordered below has detail entries throughout. A table shorter than the order
    // stops the writing at its count, and entries beyond the order keep their natural place.
    const auto reorder = [&list] (std::initializer_list<int> order)
    {
        int i = 0;
        for (int index : order)
            if (i < list.count)
                list.indices[(size_t) i++] = index;
    };
    // These orders change the position on screen and not the parameter: for type 15, dial 2 shows
    // row 3 and dial 3 shows row 2, while the parameter ID is still built from the row index.
    if (type == 15)
        reorder ({ 0, 1, 3, 2, 4, 5, 6, 7, 8, 9 });
    else if (type == 23)
        reorder ({ 1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 });
    else if (type == 24)
        reorder ({ 0, 2, 1, 3, 4, 5, 6, 7 });
    else if (type == 25)
        reorder ({ 1, 0, 2, 3, 4, 5 });
    return list;
}
} // namespace velmor::ui

namespace
{
using Controls = velmor::ui::FxPageControls;
// Switches are read as raw floats, so a value of 0.5 or more counts as on.
constexpr float switchOn = 0.5f;
// The ranges overlap on purpose: 11 to 13 have hand-written bindings, 14 to 56 are catalogue
// types, and the engine sets, 34 to 56, are a subset of the catalogue. Code that tells them apart
// has to test for an engine set before it tests for a catalogue type.
constexpr int firstFixedType = 11, lastFixedType = 13, firstCatalogueType = 14, firstEngineSet = 34, lastType = 56;
constexpr int tankType = 14, echoType = 15, pitchType = 16, mixerType = 17, motionType = 18, driveType = 19,
              ensembleType = 23, contourType = 26, bandsType = 27, peakType = 28, convolutionType = 32;
// This is a mode number within the tank type, so it means nothing unless the type is checked as
// well.
constexpr int shimmerMode = 6;
constexpr float dimmedAlpha = 0.45f;
constexpr int itemHeight = 28;

// An ID the tree does not know reads as 0, which the callers then treat as a switch that is off or
// as mode 0.
float rawValue (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    const auto* raw = tree.getRawParameterValue (id);
    return raw != nullptr ? raw->load() : 0.0f;
}

// Flags for the alternative circuits that replace some or all of a type's usual dials. Each flag
// belongs to a different type, so at most one is set for a slot.
struct Circuits
{
    bool mixer = false, peak = false, bands = false, tank = false, stack = false, contour = false, drive = false;
};

Circuits readCircuits (juce::AudioProcessorValueTreeState& tree, int slot, int type)
{
    // The type is compared first, so a switch left on from an earlier effect in the same slot has
    // no influence once the slot holds another type.
    const auto on = [&] (int forType, const char* suffix)
    { return type == forType && rawValue (tree, velmor::fxSlotId (slot, suffix)) >= switchOn; };
    Circuits c;
    c.mixer = on (mixerType, "MixerCircuitV45");
    c.peak = on (peakType, "PeakCircuitV44");
    c.bands = on (bandsType, "BandsCircuitV43");
    c.tank = on (tankType, "TankCircuitV42");
    c.stack = on (ensembleType, "StackUnisonV218");
    c.contour = on (contourType, "ContourEQV39");
    c.drive = on (driveType, "DriveCircuitV38");
    return c;
}

struct DialRow
{
    const char* suffix; ///< without the slot prefix; for the numbered tables the stem
    const char* label;
    const char* unit;
};

// The row position is part of the parameter ID: bindCatalogue turns row 0 into StackUnisonP1V218
// and row 6 into StackUnisonP7V218. Moving a row would therefore put its label and unit on another
// parameter.
const DialRow stackUnisonRows[] = { { "", "VOICES", "" },   { "", "DETUNE", " %" },     { "", "RATE", " Hz" },
                                    { "", "WIDTH", " %" },  { "", "HIGH PASS", " Hz" }, { "", "LOW PASS", " Hz" },
                                    { "", "RETRIGGER", "" } };
const DialRow peakRows[] = { { "", "THRESHOLD", " dB" }, { "", "RATIO", " x" }, { "", "ATTACK", " ms" },
                             { "", "RELEASE", " ms" },   { "", "KNEE", " dB" }, { "", "OUTPUT", " dB" },
                             { "", "AUTO GAIN", "" } };
// The 25 rows span two views: rows 0 to 15 fill the main view and rows 16 to 24 the nine dials of
// the detail view. The IDs are numbered by row, BandsP1V43 to BandsP25V43, so the order must stay
// in step with the parameters.
const DialRow bandsRows[] = {
    { "", "LOW BELOW", " dB" },   { "", "LOW ABOVE", " dB" },    { "", "LOW UP RATIO", "" },
    { "", "LOW DOWN RATIO", "" }, { "", "LOW OUT", " dB" },      { "", "MID BELOW", " dB" },
    { "", "MID ABOVE", " dB" },   { "", "MID UP RATIO", "" },    { "", "MID DOWN RATIO", "" },
    { "", "MID OUT", " dB" },     { "", "HIGH BELOW", " dB" },   { "", "HIGH ABOVE", " dB" },
    { "", "HIGH UP RATIO", "" },  { "", "HIGH DOWN RATIO", "" }, { "", "HIGH OUT", " dB" },
    { "", "DEPTH", " %" },        { "", "LOW / MID", " Hz" },    { "", "MID / HIGH", " Hz" },
    { "", "ATTACK", " ms" },      { "", "RELEASE", " ms" },      { "", "INPUT", " dB" },
    { "", "OUTPUT", " dB" },      { "", "LOW BAND", "" },        { "", "HIGH BAND", "" },
    { "", "KNEE", " dB" },
};
// Rows 0 to 6 are the main view and rows 7 to 12 the detail view. These rows carry their own
// suffixes, so a row can move without changing its parameter, but the split at 7 is repeated in
// the dial counts of bindFxSlotTypeEditor.
const DialRow tankRows[] = {
    { "TankPredelayV42", "PREDELAY", " ms" },
    { "TankDecayV42", "DECAY", " %" },
    { "TankDampingV42", "DAMPING", " %" },
    { "TankHighCutV42", "HIGH CUT", " Hz" },
    { "TankLowCutV42", "LOW CUT", " Hz" },
    { "TankSizeV42", "SIZE", "" },
    { "TankWidthV42", "WIDTH", " %" },
    { "TankMotionDepthV42", "MOTION DEPTH", " ms" },
    { "TankMotionRateV42", "MOTION RATE", " Hz" },
    { "TankMotionPhaseV42", "MOTION PHASE", " deg" },
    { "TankStereoPhaseV42", "STEREO PHASE", " deg" },
    { "TankMotionOffsetV42", "MOTION OFFSET", " ms" },
    { "TankRightRateV42", "RIGHT RATE", " x" },
};
// These four rows follow the twelve ordinary dials of the type, so row 0 lands on dial 12 and row
// 3 on dial 15.
const DialRow contourRows[] = { { "ContourEQFrequencyV39", "HIGH FREQ", " Hz" },
                                { "ContourEQGainV39", "HIGH GAIN", " dB" },
                                { "ContourEQQV39", "HIGH Q", "" },
                                { "ContourEQScaleV39", "SCALE", " %" } };

// The Shimmer layout's dial tooltips by primary parameter, and the one of its detail control.
const std::array<const char*, 16> shimmerTooltips{
    "Decay of the independent Shimmer reverb. Longer values retain the pitched cloud for longer.",
    "Size of the independent Shimmer reverb space.",
    "High-frequency damping cutoff of the Shimmer tail. Lower values darken the cloud.",
    "Diffusion of the Shimmer reverb; increase for a smoother, denser cloud.",
    "Stereo width of the Shimmer reverb tail.",
    "Delay before the reverb begins, in milliseconds.",
    "Capture the next 150 ms of input, then repeat that section. This is Shimmer HOLD, not an infinite reverb freeze.",
    "Low-frequency cutoff of the Shimmer reverb tail.",
    "Input-driven attenuation of the wet tail while a note is present. Set to zero when comparing an unducked "
    "pedal-style response.",
    "Pitch shift from -12 to +12 semitones. This controls the shifted reverb voice, not the played oscillator pitch.",
    "Blend the unshifted and pitch-shifted voices inside the wet reverb. The slot MIX separately blends the whole "
    "effect with the dry input.",
    "Signed Size/Spread modulation depth: negative values choose sample-and-hold; positive values choose triangle. "
    "Zero disables movement. Pitch remains controlled separately.",
    "Rate of the Shimmer Size/Spread LFO in Hz; its shape follows the sign of MOD DEPTH.",
    "Input threshold for the optional Shimmer gate. Enable GATE to apply this detector.",
    "Attack time of the Shimmer wet-output gate, in milliseconds. Active only when GATE is On.",
    "Release time of the Shimmer wet-output gate, in milliseconds. Active only when GATE is On.",
};
const char* const shimmerDetailTooltip =
    "Low-pass cutoff of the complete wet reverb output. Fully open preserves the original tail.";

// Ordered by note length, each as straight, dotted and triplet, with a lone 1/4 at the end.
// fillCombo numbers the entries from 1 in this order, so inserting one would shift the item IDs of
// those after it.
const juce::StringArray divisions{ "1/64",   "1/64 D", "1/64 T", "1/32",  "1/32 D", "1/32 T", "1/16",
                                   "1/16 D", "1/16 T", "1/8",    "1/8 D", "1/8 T",  "1/4" };

/** The one-pass binder of the effect editor: it knows the slot, the tree and the controls. */
struct Binder
{
    // The references make this a short-lived helper: it lives on the stack of
    // bindFxSlotTypeEditor, and callbacks that stay behind on the controls must not capture it.
    VelmoraAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& tree;
    Controls& c;
    int slot;
    juce::String prefix;

    // Points one dial at a parameter of the slot. The text functions are cleared because an engine
    // set leaves lambdas on the dial that hold its own row, and another type would otherwise
    // display values through them. The tooltip set here is a general one, so callers with a better
    // text must set it after this call.
    void bindDial (int j, const juce::String& label, const juce::String& unit, const juce::String& suffix)
    {
        auto& dial = c.dials[(size_t) j];
        c.dialLabels[(size_t) j].setText (label, juce::dontSendNotification);
        dial.setTitle (label);
        dial.setTooltip (label + " - independent control stored in this FX slot.");
        dial.valueFromTextFunction = nullptr;
        dial.textFromValueFunction = nullptr;
        dial.setUnitSuffix (unit);
        velmor::ui::resetTrackedSliderAttachment (c.dialAttachments[(size_t) j], tree, prefix + suffix, dial, unit);
    }

    // Replaces the items without notifying listeners, so refilling does not look like a choice by
    // the user. Item IDs start at 1, so an ID is the choice index plus one;
    // refreshFxSlotEditorEnablement relies on this when it reads the engine combo of the echo
    // type.
    void fillCombo (juce::ComboBox& combo,
                    juce::Label& label,
                    const juce::StringArray& items,
                    const juce::String& caption,
                    const juce::String& tooltip)
    {
        combo.clear (juce::dontSendNotification);
        velmor::ui::clearObservedChoice (combo);
        combo.addItemList (items, 1);
        label.setText (caption, juce::dontSendNotification);
        combo.setTitle (caption);
        combo.setTooltip (tooltip);
    }

    void fillOption (int k,
                     const juce::StringArray& items,
                     const juce::String& caption,
                     const juce::String& suffix,
                     const juce::String& tooltip)
    {
        fillCombo (c.options[(size_t) k], c.optionCaptions[(size_t) k], items, caption, tooltip);
        // The attachment is created after the items are in, so that it meets a combo that already
        // holds its choices.
        c.optionAttachments[(size_t) k] =
            std::make_unique<velmor::ui::ParameterComboAttachment> (tree, prefix + suffix, c.options[(size_t) k]);
    }

    void fillMode (const juce::StringArray& items,
                   const juce::String& caption,
                   const juce::String& suffix,
                   const juce::String& tooltip)
    {
        fillCombo (c.mode, c.modeCaption, items, caption, tooltip);
        c.modeAttachment = std::make_unique<velmor::ui::ParameterComboAttachment> (tree, prefix + suffix, c.mode);
    }

    void bindBranded (int type);
    void bindCatalogue (int type,
                        int mode,
                        const Circuits& circuits,
                        bool shimmer,
                        int dialCount,
                        const velmor::ui::FxEditorBankList& bank);
    void
    bindEngineSet (int type, int mode, int dialCount, juce::Component::SafePointer<VelmoraAudioProcessorEditor> editor);
};

// Binds types 11 to 13, with 13 as the fall-through case, so the caller has to keep other types
// out. Each type binds one mode combo and four dials. The number of options filled here, two for
// type 11 and one for 12 and 13, must match the option count in bindFxSlotTypeEditor, which
// decides how many are visible.
void Binder::bindBranded (int type)
{
    struct Dial
    {
        const char* label;
        const char* unit;
        const char* suffix;
    };
    const juce::StringArray keepLow{ "Off", "On" };
    if (type == 11)
    {
        fillMode ({ "Warm", "Razor", "Prism" },
                  "CHARACTER",
                  "QuorrelCharacter",
                  "Warm saturation, ADAA clipping or sine folding. Character changes are smoothed.");
        fillOption (0,
                    keepLow,
                    "KEEP LOW",
                    "QuorrelKeepLow",
                    "Preserve the low-frequency component below 180 Hz before processing.");
        fillOption (1,
                    { "ECO 8 stages", "HIGH 16 stages" },
                    "QUALITY",
                    "QuorrelQuality",
                    "ECO reduces dispersion processing. Both modes use antiderivative antialiasing.");
        const Dial dials[] = { { "TWIST", " %", "QuorrelTwist" },
                               { "BODY", " Hz", "QuorrelBodyHz" },
                               { "BITE", " %", "QuorrelBite" },
                               { "COUPLING", " %", "QuorrelCoupling" } };
        for (int j = 0; j < 4; ++j)
            bindDial (j, dials[j].label, dials[j].unit, dials[j].suffix);
        return;
    }
    if (type == 12)
    {
        fillMode ({ "ECO 4 modes", "HIGH 8 modes" },
                  "QUALITY",
                  "KettrixQuality",
                  "Four or eight inharmonic resonators. ECO reduces processing load.");
        fillOption (0, keepLow, "KEEP LOW", "KettrixKeepLow", "Preserve the low-frequency component below 180 Hz.");
        const Dial dials[] = { { "METAL", " %", "KettrixMetal" },
                               { "TONE", " Hz", "KettrixToneHz" },
                               { "ATTACK", " %", "KettrixAttack" },
                               { "RAW", " %", "KettrixRaw" } };
        const char* const tips[] = {
            "Blend the transient-shaped signal with metallic sidebands and inharmonic resonators.",
            "Tune the metallic resonators and ring-modulation carriers.",
            "Boost detected transients with a stereo-linked detector.",
            "Drive the excitation harder into antialiased saturation."
        };
        for (int j = 0; j < 4; ++j)
        {
            bindDial (j, dials[j].label, dials[j].unit, dials[j].suffix);
            // This has to follow bindDial, which writes its own general tooltip.
            c.dials[(size_t) j].setTooltip (tips[j]);
        }
        return;
    }
    fillMode ({ "Velvet", "Furnace" },
              "MODE",
              "DuskelMode",
              "Velvet: smooth asymmetrical saturation. Furnace: harder, denser clipping.");
    fillOption (
        0, keepLow, "KEEP LOW", "DuskelKeepLow", "Preserve bass below 180 Hz outside saturation and body enhancement.");
    const Dial dials[] = { { "HEAT", " %", "DuskelHeat" },
                           { "BODY", " %", "DuskelBody" },
                           { "PRESSURE", " %", "DuskelPressure" },
                           { "TONE", " Hz", "DuskelToneHz" } };
    const char* const tips[] = { "Add asymmetrical harmonics, up to 36 dB of internal drive.",
                                 "Boost the low-frequency body before saturation.",
                                 "Increase stereo-linked compression and density.",
                                 "Soften high frequencies after saturation. 18 kHz bypasses this tone stage." };
    for (int j = 0; j < 4; ++j)
    {
        bindDial (j, dials[j].label, dials[j].unit, dials[j].suffix);
        c.dials[(size_t) j].setTooltip (tips[j]);
    }
}

/** Which parameter dial j of a catalogue type's main or bank view shows. */
struct ShownParameter
{
    // Zero-based, while the parameter IDs count from 1, so index 21 of the detail table ends in
    // D22.
    int index = 0;
    // True selects the type's main controls and the P series of IDs, false the detail table and
    // the D series.
    bool primary = true;
};

// Maps a dial position to its parameter. Extra views follow the bank list, where j must be below
// bank.count; the caller ensures this by using that count as the dial count. In the main view most
// dials show the control of the same index, with exceptions for the tank type.
ShownParameter shownParameter (int type, bool shimmer, bool detail, const velmor::ui::FxEditorBankList& bank, int j)
{
    if (detail)
        return { bank.indices[(size_t) j], bank.primary[(size_t) j] };
    if (shimmer)
    {
        // Shimmer dials 0 to 5 and 9 to 15 map straight through. Between them, dial 6 shows
        // control 7, dial 7 shows detail row 21 and dial 8 shows control 6. Control 8 is left out
        // here and reached through the tone bank.
        if (j <= 5)
            return { j, true };
        if (j == 6)
            return { 7, true };
        if (j == 7)
            return { 21, false };
        if (j == 8)
            return { 6, true };
        return { j, true };
    }
    if (type == tankType)
        return j == 8 ? ShownParameter{ 21, false } : ShownParameter{ j, true };
    return { j, true };
}

// Binds the catalogue types that are neither engine sets nor type 32. The mode and option combos
// come first, then each dial is offered to the active circuit, and dials the circuit does not
// claim fall through to the type's own controls. Tooltips go from general to specific, so the
// later writes must stay later.
void Binder::bindCatalogue (
    int type, int mode, const Circuits& circuits, bool shimmer, int dialCount, const velmor::ui::FxEditorBankList& bank)
{
    const auto& info = velmor::getFxTypeInfo (type);
    const juce::String key (info.key);
    juce::StringArray modes;
    // The echo type's selector stops at eight modes because its further variants are chosen
    // through the ENGINE option instead.
    for (int m = 0; m < info.modeCount && (type != echoType || m < 8); ++m)
        modes.add (info.modeNames[(size_t) m]);
    fillMode (modes, "MODE", key + "Mode", info.description);

    // Option combos.
    if (type == driveType)
    {
        fillOption (0,
                    { "Saved drive", "Rounded", "Broad clip", "Cubic", "Exponential", "Valve", "Bend pair", "Bark" },
                    "CIRCUIT",
                    "DriveCircuitV38",
                    "Independent nonlinear circuit. Saved drive retains the existing Fuzz and folding settings. DRIVE "
                    "and TONE control the selected circuit.");
        fillOption (1,
                    { "Saved drive", "Sine fold", "Triangle fold" },
                    "FOLD CIRCUIT",
                    "MathFoldV25",
                    "Independent mathematical wavefolding. Drive controls small-signal gain and folding density with "
                    "output compensation.");
        fillOption (2,
                    { "Off", "On" },
                    "COMPENSATE",
                    "DriveCompensateV38",
                    "Apply the selected characteristic circuit's drive compensation. The slot output gain remains "
                    "independent.");
    }
    else if (type == contourType)
    {
        fillOption (0,
                    { "Saved four bands", "Five-band shelves" },
                    "EQ CIRCUIT",
                    "ContourEQV39",
                    "Five-band shelves adds low and high shelves around three bell sections. Scale changes their gains "
                    "together; the saved four-band equalizer remains independent.");
    }
    else if (shimmer)
    {
        // Shimmer is tested before the tempo branch because it uses the same first two combos for
        // GATE and TAILS.
        fillOption (0,
                    { "Off", "On" },
                    "GATE",
                    "ShimmerGate",
                    "Enable the input-driven Shimmer gate; Threshold, Attack and Release shape its envelope.");
        fillOption (
            1,
            { "Off", "On" },
            "TAILS",
            "ShimmerTails",
            "On: bypassing this slot stops new input while its existing wet tail decays. Off: bypassing removes "
            "the wet output. Tails does not override the gate.");
        fillOption (2,
                    { "Input", "Feedback cascade" },
                    "PITCH PATH",
                    "ShimmerCascade",
                    "Input preserves the original Shimmer algorithm. Feedback cascade repeatedly transposes the reverb "
                    "feedback, building successive pitched layers. Use PITCH, SHIFT MIX and DECAY to shape the cloud.");
    }
    else if (info.tempoSyncable && !circuits.stack)
    {
        fillOption (
            0, { "Free", "Host Sync" }, "CLOCK", key + "Sync", "Synchronize rate or duration to the host tempo.");
        fillOption (1, divisions, "DIVISION", key + "Division", "D = dotted; T = triplet.");
    }
    // Stands outside the chain above, so the third combo is filled in addition to CLOCK and
    // DIVISION.
    if (type == echoType)
        fillOption (2,
                    { "Character Modes", "Clean Echo", "Diffuse Taps" },
                    "ENGINE",
                    "EchoVariant",
                    "Choose the echo engine. Character Modes retains the saved MODE selector.");

    const bool detail = c.detailView;
    const auto& detailTable = velmor::getFxTypeControlTable (type);
    for (int j = 0; j < dialCount; ++j)
    {
        if (circuits.mixer && type == mixerType)
        {
            bindDial (j, "LEVEL", "", "MixerLevelV45");
            continue;
        }
        if (circuits.stack)
        {
            // The clamp keeps the lookup inside the seven rows; the dial count is limited to seven
            // for the same reason.
            const auto& row = stackUnisonRows[juce::jmin (j, 6)];
            bindDial (j, row.label, row.unit, "StackUnisonP" + juce::String (j + 1) + "V218");
            continue;
        }
        if (circuits.peak)
        {
            const auto& row = peakRows[juce::jmin (j, 6)];
            bindDial (j, row.label, row.unit, "PeakP" + juce::String (j + 1) + "V44");
            continue;
        }
        if (circuits.bands)
        {
            // In the detail view dial 1 becomes row 17, so it shows MID / HIGH and binds
            // BandsP18V43. The ID uses the row and not the dial, which keeps the two views on
            // separate parameters.
            const int r = juce::jmin (detail ? j + 16 : j, 24);
            bindDial (j, bandsRows[r].label, bandsRows[r].unit, "BandsP" + juce::String (r + 1) + "V43");
            continue;
        }
        if (circuits.tank)
        {
            // Detail dial 0 becomes row 7, MOTION DEPTH, and detail dial 5 becomes row 12, RIGHT
            // RATE.
            const int r = juce::jmin (detail ? j + 7 : j, 12);
            bindDial (j, tankRows[r].label, tankRows[r].unit, tankRows[r].suffix);
            continue;
        }
        // The circuit brings its own drive amount for the first dial. The other dials keep their
        // usual parameters, and refreshFxSlotEditorEnablement disables those after the second
        // while the circuit is on.
        if (circuits.drive && j == 0)
        {
            bindDial (j, "DRIVE", " dB", "DriveAmountV41");
            continue;
        }
        if (circuits.contour && j >= 12)
        {
            const auto& row = contourRows[j - 12];
            bindDial (j, row.label, row.unit, row.suffix);
            continue;
        }
        const auto shown = shownParameter (type, shimmer, detail, bank, j);
        // The two tables differ in length, so each index is clamped to its own table: 0 to 15 for
        // main controls and 0 to 23 for detail rows.
        const auto& spec = shown.primary ? info.controls[(size_t) juce::jlimit (0, 15, shown.index)]
                                         : detailTable.rows[(size_t) juce::jlimit (0, 23, shown.index)];
        const juce::String specLabel (spec.name);
        juce::String label = specLabel;
        // These detail rows are shown under a common caption. The name from the table is kept in
        // specLabel, because the detail tooltip still uses it.
        if (!shown.primary &&
            ((type == echoType && shown.index == 2) || (type == pitchType && shown.index == 14) ||
             ((type == ensembleType || type == 25) && shown.index == 0) || (type == 24 && shown.index == 1)))
            label = "HIGH CUT";
        // The ID follows the parameter and not the dial. For the echo type, detail dial 3 shows
        // row 2 after reordering, so its ID ends in D3 and its caption becomes HIGH CUT.
        bindDial (j, label, spec.unit, key + (shown.primary ? "P" : "D") + juce::String (shown.index + 1));
        auto& dial = c.dials[(size_t) j];
        dial.setTooltip (detail ? specLabel + " - additional control for this engine."
                                : juce::String (info.description));
        if (type == 33 && shown.primary && shown.index == 3)
            dial.setTooltip ("LP Key only. At 100%, moving one octave above C4 doubles the cutoff. The last played "
                             "note controls the shared stereo filter.");
        if (type == echoType && !shown.primary && shown.index == 8)
            dial.setTooltip ("Feedback Bloom: gradually raise regeneration into a saturating, sustained tail. High "
                             "values build up after playing; return REGEN to zero to release. Zero keeps the original "
                             "delay sound.");
        if (type == echoType && !shown.primary && shown.index == 9)
            dial.setTooltip ("Feedback Bloom rise time: milliseconds to reach 90% of the requested REGEN amount. Lower "
                             "values build faster; higher values create a slow swell.");
        // With the five-band circuit the first section becomes the low shelf, so the captions of
        // the first three dials change. Their parameters and units remain those bound above.
        if (circuits.contour && j <= 2)
        {
            const char* const low[] = { "LOW FREQ", "LOW GAIN", "LOW Q" };
            c.dialLabels[(size_t) j].setText (low[j], juce::dontSendNotification);
        }
    }
    // Dial 8 shows control 6 in this layout, and the caption gives the length of the held section.
    // The count check keeps the text off a dial that is not in use.
    if (shimmer && !detail && dialCount > 8)
    {
        c.dialLabels[8].setText ("HOLD 150 ms", juce::dontSendNotification);
        c.dials[8].setTitle ("HOLD 150 ms");
    }
    // A second pass replaces the general tooltips. It looks up the text by parameter through the
    // same mapping as the binding, so dial 6, which shows control 7, gets the low-frequency cutoff
    // text.
    if (shimmer)
        for (int j = 0; j < dialCount; ++j)
        {
            const auto shown = shownParameter (type, shimmer, detail, bank, j);
            c.dials[(size_t) j].setTooltip (shown.primary ? shimmerTooltips[(size_t) juce::jlimit (0, 15, shown.index)]
                                                          : shimmerDetailTooltip);
        }
}

/** The row's position of its default, for a double-click return. */
double defaultPosition (const velmor::FxControlSpec& row)
{
    // Written as a negated comparison so that an empty range, a reversed one and one with a NaN
    // end all return 0 before any conversion.
    if (!(row.minimum < row.maximum))
        return 0.0;
    // The default is clamped to the range before conversion: with a range of 20 to 200, a default
    // of 500 is converted as 200. The result is held to 0 to 1 as well, because the dial works in
    // positions.
    return juce::jlimit (0.0f, 1.0f, row.convertTo0to1 (juce::jlimit (row.minimum, row.maximum, row.defaultValue)));
}

// Binds types 34 to 56 from the descriptor of the current mode. The dials hold positions from 0 to
// 1, and the lambdas installed here translate these to and from real values for display and
// typing. A mode change goes through the processor instead of writing the parameter alone, since
// it also loads the mode's defaults.
void Binder::bindEngineSet (int type,
                            int mode,
                            int dialCount,
                            juce::Component::SafePointer<VelmoraAudioProcessorEditor> editor)
{
    const auto& info = velmor::getFxTypeInfo (type);
    const juce::String key (info.key);
    juce::StringArray modes;
    for (int m = 0; m < info.modeCount; ++m)
        modes.add (info.modeNames[(size_t) m]);
    fillCombo (c.mode,
               c.modeCaption,
               modes,
               "MODE",
               "Choose a processor and load its default controls. Undo restores the preceding settings. Slot input, "
               "output, mix and routing stay in place.");
    c.engineModeAttachment = velmor::ui::makeIdMappedComboAttachment (tree, prefix + key + "Mode", c.mode);
    const int boundSlot = slot;
    // The callback stays on the attachment, so it holds a safe pointer for the case that the
    // editor is gone. It also ignores a choice that arrives after another slot was selected: a
    // combo bound for slot 2 does nothing once slot 3 is on view.
    c.engineModeAttachment->onSelect = [editor, boundSlot, type] (float index)
    {
        auto* e = editor.getComponent();
        if (e == nullptr || e->getSelectedFxSlot() != boundSlot)
            return;
        e->getProcessor().selectFxSlotMode (boundSlot, type, (int) std::lround (index));
    };
    if (info.tempoSyncable)
    {
        fillOption (
            0, { "Free", "Host Sync" }, "CLOCK", key + "Sync", "Synchronize rate or duration to the host tempo.");
        fillOption (1, divisions, "DIVISION", key + "Division", "D = dotted; T = triplet.");
    }

    const auto descriptor = velmor::describeEngineSetFx (type, mode);
    const bool detail = c.detailView;
    for (int j = 0; j < dialCount; ++j)
    {
        // The detail view starts at descriptor row 16, but its IDs start again at 1: row 16 is
        // dial 0 and ends in D1.
        const int r = detail ? j + 16 : j;
        if (r >= descriptor.count)
            break;
        // Copied on purpose, not referenced: the lambdas below outlive the local descriptor and
        // capture this copy.
        const auto row = descriptor.rows[(size_t) r];
        // The unit is passed empty because the text function below appends it itself.
        bindDial (j, row.name, {}, key + (detail ? "D" : "P") + juce::String (j + 1));
        auto& dial = c.dials[(size_t) j];
        dial.setDoubleClickReturnValue (true, defaultPosition (row));
        const juce::String unit (row.unit);
        dial.textFromValueFunction = [row, unit] (double position)
        {
            // On a linear row from 0 to 100 with the unit ms, position 0.5 reads as "50.00 ms".
            auto text = juce::String (row.convertFrom0to1 ((float) position), 2);
            return unit.isNotEmpty() ? text + " " + unit : text;
        };
        dial.valueFromTextFunction = [row] (const juce::String& text)
        { return (double) row.convertTo0to1 (text.getFloatValue()); };
        // The dial was attached before its text functions were set, so its text has to be produced
        // again.
        dial.updateText();
    }
}
} // namespace

// Brings the whole effect editor in line with the selected slot. It settles which banks exist and
// which one is on view, works out the dial count, rebuilds the attachments if the layout changed,
// and then updates visibility, captions and enablement on every call. The steps build on each
// other: the bank list depends on the settled views, and the binders depend on the bank list and
// dial count.
void VelmoraAudioProcessorEditor::bindFxSlotTypeEditor()
{
    if (fxPageControls == nullptr)
        return;
    auto& c = *fxPageControls;
    auto& tree = audioProcessor.getParameterTree();
    const int slot = selectedFxSlot;
    const int type = audioProcessor.getFxSlotType (slot);
    const int mode = velmor::ui::readFxSlotMode (tree, slot, type);
    const auto circuits = readCircuits (tree, slot, type);
    // The tank circuit replaces the whole layout, so mode 6 counts as Shimmer only while that
    // circuit is off.
    const bool shimmer = type == tankType && !circuits.tank && mode == shimmerMode;
    const bool catalogue = type >= firstCatalogueType && type <= lastType;
    const bool engineSet = type >= firstEngineSet && type <= lastType;
    // The key covers the mode and the circuit switches, so a change to one of them can trigger a
    // rebuild although slot and type stay the same. A negative mode is raised to 0 first.
    c.layoutKey = velmor::ui::fxSlotLayoutKey (juce::jmax (0, mode),
                                               circuits.contour,
                                               circuits.drive,
                                               circuits.tank,
                                               circuits.bands,
                                               circuits.peak,
                                               circuits.mixer,
                                               circuits.stack);
    const int descriptorCount = engineSet ? velmor::describeEngineSetFx (type, mode).count : 0;

    // 2, 3: which banks exist.
    bool detailAvailable = false;
    // The order decides: these circuits have a single page, so they rule out the detail bank even
    // if the type's own table would offer one.
    if (circuits.stack || circuits.mixer || circuits.peak)
        detailAvailable = false;
    else if (engineSet)
        detailAvailable = descriptorCount > 16;
    else if (circuits.tank || circuits.bands)
        detailAvailable = true;
    else
        detailAvailable = catalogue && velmor::ui::fxEditorBankParameters (type, mode, false).count > 0;
    const bool toneAvailable =
        type == tankType && !circuits.tank && velmor::ui::fxEditorBankParameters (tankType, mode, true).count > 0;
    // The tone view is cleared first because the next test depends on it. In Shimmer there is a
    // tone bank but no detail bank, and detailView must survive there, since the tone bank is
    // displayed through the detail path of the binder.
    if (!toneAvailable)
        c.toneView = false;
    if (!detailAvailable && !c.toneView)
        c.detailView = false;

    // 4, 5: the bank on view and its buttons.
    const auto bank =
        catalogue ? velmor::ui::fxEditorBankParameters (type, mode, c.toneView) : velmor::ui::FxEditorBankList{};
    c.bankListCount = bank.count;
    const bool available[] = { true, detailAvailable, toneAvailable };
    // Exactly one entry is true for each combination of the two view flags. The order, main,
    // detail, tone, matches the bank buttons and the availability array above.
    const bool toggled[] = { !c.detailView && !c.toneView, c.detailView && !c.toneView, c.toneView };
    for (int i = 0; i < Controls::numBankButtons; ++i)
    {
        auto& button = c.bankButtons[(size_t) i];
        button.setVisible (available[i]);
        button.setToggleState (toggled[i], juce::dontSendNotification);
        button.getProperties().set ("selectedFxSlot", slot);
        button.getProperties().set (velmor::ui::property::accentRole, velmor::ui::fxFamilyColourIndex (type, mode));
    }

    // 11: the dial count.
    int dialCount = 0;
    // A descriptor with 20 rows gives 4 dials in the detail view. The main view passes the full
    // count and relies on the clamp below.
    if (engineSet)
        dialCount = descriptorCount - (c.detailView ? 16 : 0);
    else if (circuits.mixer)
        dialCount = 1;
    else if (circuits.bands)
        dialCount = c.detailView ? 9 : 16;
    else if (circuits.tank)
        dialCount = c.detailView ? 6 : 7;
    else if (c.detailView)
        dialCount = bank.count;
    else if (type >= firstFixedType && type <= lastFixedType)
        dialCount = 4;
    else if (type == tankType)
        dialCount = shimmer ? 16 : 9;
    else if (catalogue && type != convolutionType)
        dialCount = velmor::getFxTypeInfo (type).controlCount;
    dialCount = juce::jlimit (0, Controls::numDials, dialCount);
    // These two circuits have seven rows each, while the count above comes from the type's
    // ordinary controls.
    if (circuits.stack)
        dialCount = juce::jmin (dialCount, 7);
    if (circuits.peak)
        dialCount = juce::jmin (dialCount, 7);
    c.dialCount = dialCount;

    // 6 to 10: rebuild only when the slot, type, layout or view changed.
    const bool rebuild = c.boundSlot != slot || c.boundType != type || c.boundLayoutKey != c.layoutKey ||
                         c.boundDetail != c.detailView || c.boundTone != c.toneView;
    if (rebuild)
    {
        // The modulation marks belong to the parameter a dial showed before, so they are removed
        // before the dial gets a new one.
        for (auto& dial : c.dials)
            for (const auto& key : { velmor::ui::property::modRangeMin,
                                     velmor::ui::property::modRangeMax,
                                     velmor::ui::property::modRouteCount,
                                     velmor::ui::property::modLivePosition })
                dial.getProperties().remove (key);
        // All old attachments go before the controls are refilled, so none stays tied to the
        // previous slot's parameters while items, ranges and text functions change. Controls the
        // new type does not use are left unattached and are hidden further down.
        c.modeAttachment.reset();
        c.engineModeAttachment.reset();
        c.mixLawAttachment.reset();
        c.mixLawAttachment = std::make_unique<velmor::ui::ParameterComboAttachment> (
            tree, velmor::fxSlotId (slot, "MixLawV46"), c.mixLaw);
        for (auto& attachment : c.optionAttachments)
            attachment.reset();
        for (auto& attachment : c.dialAttachments)
            velmor::ui::resetTrackedSliderAttachment (attachment);

        // Slots count from 0 in the code but from 1 in the parameter IDs, so slot 0 has the prefix
        // fxSlot1.
        Binder binder{ audioProcessor, tree, c, slot, "fxSlot" + juce::String (slot + 1) };
        // Engine sets are also catalogue types, so they have to be tested first. Types below 11
        // and type 32 match no branch and get no mode, option or dial bindings.
        if (type >= firstFixedType && type <= lastFixedType)
            binder.bindBranded (type);
        else if (engineSet)
            binder.bindEngineSet (
                type, mode, dialCount, juce::Component::SafePointer<VelmoraAudioProcessorEditor> (this));
        else if (catalogue && type != convolutionType)
            binder.bindCatalogue (type, mode, circuits, shimmer, dialCount, bank);

        c.boundSlot = slot;
        c.boundType = type;
        c.boundLayoutKey = c.layoutKey;
        c.boundDetail = c.detailView;
        c.boundTone = c.toneView;
    }

    // 12: the mode combo.
    const bool modeShown =
        ((type >= firstFixedType && type <= lastFixedType) || (catalogue && type != convolutionType)) &&
        !(circuits.tank || circuits.bands || circuits.peak || circuits.mixer || circuits.stack);
    c.mode.setVisible (modeShown);
    c.modeCaption.setVisible (modeShown);

    // 13, 14: the mix law and the MIX dial's name.
    c.mixLaw.setVisible (type >= 1 && !engineSet && !circuits.bands);
    c.mixLaw.getProperties().set (velmor::ui::property::accentRole, velmor::ui::fxFamilyColourIndex (type, mode));
    // The third knob of the slot acts as a strength control in these two cases and is captioned
    // accordingly. The separate tooltip applies to the bands circuit.
    const bool amount = circuits.bands || (type == 35 && mode == 3);
    auto& mix = c.slotKnob (slot, 2);
    auto& mixLabel = c.slotKnobLabel (slot, 2);
    mixLabel.setText (amount ? "AMOUNT" : "MIX", juce::dontSendNotification);
    mix.setTitle (amount ? "AMOUNT" : "MIX");
    const juce::String mixTip = circuits.bands ? "Scale the three-band processing strength, including staging and band "
                                                 "gains. DEPTH adds an independent modulation control."
                                               : "Blend dry and wet signals using the selected mix law.";
    mix.setTooltip (mixTip);

    // 15: option combos shown.
    int options = 0;
    // These counts must agree with the options the binders fill, since a higher count would show a
    // combo without items or attachment. Shimmer is tested before the tempo case because it fills
    // three combos of its own.
    if (circuits.tank || circuits.bands || circuits.stack)
        options = 0;
    else if (shimmer || type == echoType || type == driveType)
        options = 3;
    else if (type == contourType || type == 12 || type == 13)
        options = 1;
    else if (type == 11)
        options = 2;
    else if (catalogue && type != convolutionType && velmor::getFxTypeInfo (type).tempoSyncable)
        options = 2;
    c.optionCount = options;
    for (int k = 0; k < Controls::numOptions; ++k)
    {
        c.options[(size_t) k].setVisible (k < options);
        c.optionCaptions[(size_t) k].setVisible (k < options);
    }

    // 16: dials shown.
    for (int j = 0; j < Controls::numDials; ++j)
    {
        // The pitch type hides dials 4 and 5 in its main view, although they are bound and
        // counted. The dials after them keep their positions, so the visible ones are not
        // consecutive.
        const bool shown = j < dialCount && !(type == pitchType && !c.detailView && (j == 4 || j == 5));
        c.dials[(size_t) j].setVisible (shown);
        c.dialLabels[(size_t) j].setVisible (shown);
    }

    // 17: enablement.
    refreshFxSlotEditorEnablement();
}

// Enables and dims the controls from the current parameter values. It reads type, mode and
// circuits afresh, so it can run without a rebuild, but it uses the view and bank count left by
// bindFxSlotTypeEditor.
void VelmoraAudioProcessorEditor::refreshFxSlotEditorEnablement()
{
    if (fxPageControls == nullptr)
        return;
    auto& c = *fxPageControls;
    auto& tree = audioProcessor.getParameterTree();
    const int slot = selectedFxSlot;
    const int type = audioProcessor.getFxSlotType (slot);
    const bool catalogue = type >= firstCatalogueType && type <= lastType;
    const int mode = catalogue ? juce::jmax (0, velmor::ui::readFxSlotMode (tree, slot, type)) : 0;
    const auto circuits = readCircuits (tree, slot, type);
    const bool fold = type == driveType && rawValue (tree, velmor::fxSlotId (slot, "MathFoldV25")) >= switchOn;
    const bool shimmer = type == tankType && !circuits.tank &&
                         (int) rawValue (tree, velmor::fxSlotTypeId (slot, tankType, "Mode")) == shimmerMode;
    // Shimmer and the stack circuit are excluded because their option combos are not CLOCK and
    // DIVISION, or are not shown.
    const bool syncRelevant = !circuits.stack && !shimmer && catalogue && velmor::getFxTypeInfo (type).tempoSyncable;
    const bool syncOn = syncRelevant && rawValue (tree, velmor::fxSlotTypeId (slot, type, "Sync")) >= switchOn;

    const auto dim = [] (juce::Label& label, bool dimmed) { label.setAlpha (dimmed ? dimmedAlpha : 1.0f); };

    // 1, 2: the mode combo.
    bool modeEnabled = true;
    // The drive type loses its mode to a characteristic circuit or a fold circuit, since either
    // takes over from the saved drive. For the echo type, ID 1 is Character Modes, the engine that
    // uses the MODE selector, and 0 means that nothing is selected yet.
    if (type == driveType)
        modeEnabled = !circuits.drive && !fold;
    else if (type == contourType)
        modeEnabled = !circuits.contour;
    else if (type == echoType)
        modeEnabled = c.options[2].getSelectedId() <= 1;
    else
        modeEnabled = !(circuits.peak || circuits.mixer || circuits.tank || circuits.bands);
    c.mode.setEnabled (modeEnabled);
    dim (c.modeCaption,
         circuits.drive || circuits.contour || fold || circuits.tank || circuits.bands || circuits.peak ||
             circuits.mixer);

    // 3: the value dials.
    const bool anyCircuit =
        circuits.contour || circuits.tank || circuits.bands || circuits.peak || circuits.mixer || circuits.stack;
    for (int i = 0; i < Controls::numDials; ++i)
    {
        // With host sync on, the first main dial gives way to DIVISION. The detail view is exempt
        // because its first dial is another parameter.
        bool active = !(i == 0 && !c.detailView && syncOn);
        if (catalogue && c.detailView && i >= c.bankListCount)
            active = false;
        if (circuits.drive && i > 1)
            active = false;
        const bool enabled = anyCircuit || active;
        c.dials[(size_t) i].setEnabled (enabled);
        dim (c.dialLabels[(size_t) i], !enabled);
    }

    // 4: the option combos.
    for (int k = 0; k < Controls::numOptions; ++k)
    {
        // CLOCK stays usable so that sync can be switched on again, while the later combos follow
        // it. Types without a relevant clock keep all their options enabled by this line.
        bool enabled = k == 0 || !syncRelevant || syncOn;
        if (catalogue && velmor::getFxTypeInfo (type).tempoSyncable)
        {
            const auto& info = velmor::getFxTypeInfo (type);
            if (mode >= info.modeCount || info.controlCount == 0)
                enabled = false;
            else if (type == motionType && mode >= 5)
                enabled = false;
            else if (type == echoType && k == 2)
                enabled = true;
        }
        // The two drive options are opposites: FOLD CIRCUIT works while no characteristic circuit
        // is selected, and COMPENSATE applies to such a circuit and needs one.
        if (type == driveType && k == 1)
            enabled = !circuits.drive;
        if (type == driveType && k == 2)
            enabled = circuits.drive;
        c.options[(size_t) k].setEnabled (enabled);
        dim (c.optionCaptions[(size_t) k], !enabled);
    }
}

void VelmoraAudioProcessorEditor::showFxAddEffectMenu (bool preset)
{
    if (fxPageControls == nullptr)
        return;
    // Checked before the menu opens so the user is told at once. The rack can still change while
    // the menu is up, so applyFxAddEffectResult handles a failed insertion again.
    if (audioProcessor.countActiveFxSlots() >= 16)
    {
        showFxRackNotice ("FX RACK FULL - REMOVE A PROCESSOR FIRST", true);
        return;
    }
    auto menu = preset ? velmor::ui::buildFxPresetMenu() : velmor::ui::buildFxTypeMenu ("ADD EFFECT", 0, -1);
    auto& anchor = preset ? fxPageControls->addPreset : fxPageControls->addEffect;
    // The menu is asynchronous and the editor may be closed before a choice arrives, so the
    // callback reaches it through a safe pointer.
    juce::Component::SafePointer<VelmoraAudioProcessorEditor> safe (this);
    menu.setLookAndFeel (&lookAndFeel);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&anchor).withStandardItemHeight (itemHeight),
                        [safe, preset] (int result)
                        {
                            if (auto* editor = safe.getComponent())
                                editor->applyFxAddEffectResult (result, preset);
                        });
}

// Turns a menu ID into a type and variant, adds the effect and selects its slot. JUCE reports 0
// for a dismissed menu, which takes the ordinary decoding path even for presets; the type range
// check ends the call for IDs that stand for no effect.
void VelmoraAudioProcessorEditor::applyFxAddEffectResult (int itemId, bool preset)
{
    int type = 0, variant = -1;
    if (preset && itemId >= velmor::ui::fxmenu::variantBase)
    {
        // The ID packs type and variant above a base: with V variants per type, base + 3 * V + 2
        // gives type 3, variant 2. Adding 10000 names the same pair, since the remainder drops it,
        // but sets the extra flag passed to applyFactoryFxVariation below.
        const int code = (itemId % 10000) - velmor::ui::fxmenu::variantBase;
        type = code / velmor::ui::fxmenu::variantsPerType;
        variant = code % velmor::ui::fxmenu::variantsPerType;
    }
    else
    {
        const auto choice = velmor::ui::decodeFxMenuItemId (itemId);
        type = choice.type;
        variant = choice.variant;
    }
    if (type < 1 || type > lastType)
        return;
    const int slot = audioProcessor.addFxEffect (type, variant);
    // A negative slot means that the effect could not be added.
    if (slot < 0)
    {
        showFxRackNotice ("FX RACK FULL - REMOVE A PROCESSOR FIRST", true);
        return;
    }
    if (preset)
        audioProcessor.applyFactoryFxVariation (slot, type, variant, itemId >= 10000, false);
    selectedFxSlot = juce::jlimit (0, 15, slot);
    showFxRackNotice ("ADDED EFFECT TO SLOT " + juce::String (slot + 1), false);
    // The page is refreshed after the selection moved, so it binds the new slot, and the layout
    // follows because the number of controls may have changed.
    refreshFxRackPage();
    resized();
}

void VelmoraAudioProcessorEditor::showFxReplaceMenu (int slot)
{
    if (fxPageControls == nullptr || slot < 0 || slot >= 16)
        return;
    // An empty slot has nothing to replace, so no menu opens.
    const int type = audioProcessor.getFxSlotType (slot);
    if (type <= 0)
        return;
    auto menu =
        velmor::ui::buildFxTypeMenu ("REPLACE " + velmor::ui::fxTypeDisplayName (type, -1),
                                     type,
                                     velmor::ui::readFxSlotMode (audioProcessor.getParameterTree(), slot, type));
    juce::Component::SafePointer<VelmoraAudioProcessorEditor> safe (this);
    menu.setLookAndFeel (&lookAndFeel);
    menu.showMenuAsync (juce::PopupMenu::Options()
                            .withTargetComponent (&fxPageControls->replaceButtons[(size_t) slot])
                            .withStandardItemHeight (itemHeight),
                        [safe, slot] (int result)
                        {
                            if (auto* editor = safe.getComponent())
                                editor->applyFxReplaceResult (slot, result);
                        });
}

void VelmoraAudioProcessorEditor::applyFxReplaceResult (int slot, int itemId)
{
    // The conditions from showFxReplaceMenu are tested again, because the slot may have been
    // emptied while the menu was open.
    if (slot < 0 || slot >= 16)
        return;
    const auto choice = velmor::ui::decodeFxMenuItemId (itemId);
    if (choice.type < 1 || choice.type > lastType || audioProcessor.getFxSlotType (slot) <= 0)
        return;
    auto& tree = audioProcessor.getParameterTree();
    const int current = audioProcessor.getFxSlotType (slot);
    // Choosing the current type without a variant, or with the variant already active, changes
    // nothing and leaves no undo step.
    if (choice.type == current &&
        (choice.variant < 0 || choice.variant == velmor::ui::readFxSlotMode (tree, slot, choice.type)))
        return;
    (void) tree.copyState();
    // The copyState call above is made for its side effect: JUCE writes pending parameter values
    // into the state tree, so edits made earlier are recorded before this change begins. The
    // second call, after the writes below, does the same for the new values.
    if (choice.type == current)
        audioProcessor.getUndoManager().beginNewTransaction ("Change FX variant");
    else
        audioProcessor.changeFxType (slot, choice.type);
    if (choice.variant >= 0)
    {
        const auto id = [slot] (const juce::String& suffix) { return velmor::fxSlotId (slot, suffix); };
        // Echo variants 0 to 7 are modes of the first engine, so the engine is set back to 0
        // before the mode is written.
        if (choice.type == echoType && choice.variant < 8)
        {
            setParameterWithGesture (id ("EchoVariant"), 0.0);
            setParameterWithGesture (id ("EchoMode"), choice.variant);
        }
        else if (choice.type == echoType)
        {
            // The variants after the eight modes select an engine: 8 becomes 1, Clean Echo, and 9
            // becomes 2, Diffuse Taps. The saved mode is left as it is.
            setParameterWithGesture (id ("EchoVariant"), choice.variant - 7);
        }
        else if (choice.type == ensembleType && choice.variant < velmor::ui::fxmenu::stackUnisonVariant)
        {
            setParameterWithGesture (id ("StackUnisonV218"), 0.0);
            setParameterWithGesture (id ("EnsembleMode"), choice.variant);
        }
        else if (choice.type == ensembleType)
        {
            setParameterWithGesture (id ("StackUnisonV218"), 1.0);
        }
        else
        {
            setParameterWithGesture (velmor::fxSlotTypeId (slot, choice.type, "Mode"), choice.variant);
        }
    }
    (void) tree.copyState();
    selectedFxSlot = slot;
    showFxRackNotice ("REPLACED WITH " + velmor::ui::fxTypeDisplayName (choice.type, -1), false);
    refreshFxRackPage();
    resized();
}
