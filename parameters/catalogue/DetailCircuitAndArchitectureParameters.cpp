// Detail controls of the catalogue FX types and the full control sets of the
// Tuned Resonance and Tap Field types for every slot, the engine details of the
// four oscillators, the tone-scene pitch offsets, the Space high cut, the
// circuit filter models and the source architectures.
//
// Nearly every row here is generated from a constant table owned by another
// part of the instrument (the FX type catalogue, the engine detail, filter
// circuit and source architecture descriptors), so the names, ranges and
// defaults of the parameters always agree with what those parts expect.

#include "parameters/catalogue/FxTypeSlotBlocks.h"
#include "parameters/catalogue/ParameterCatalogue.h"

#include "engine/filters/FilterCircuitDescriptors.h"
#include "engine/sources/EngineDetailDescriptors.h"
#include "engine/sources/SourceEngineDescriptors.h"
#include "fx/rack/FxTypeCatalogue.h"
#include "parameters/DivisionChoices.h"

#include <algorithm>
#include <array>

namespace velmor::catalogue
{

namespace
{

// The slot, oscillator and filter counts are inclusive upper bounds of loops that start at 1, so
// ids run from fxSlot1 to fxSlot16.
constexpr int fxSlotCount = 16;
constexpr int oscillatorCount = 4;
constexpr int circuitFilterCount = 2;
constexpr int lastFirstGenerationFxType = 31;               // types with first-generation details
constexpr int lastDetailFxType = 50;                        // types whose later details are added here
// Looked up only in the first-generation pass, which stops at lastFirstGenerationFxType, so a type
// above 31 listed here would get no control set.
constexpr std::array<int, 2> fullControlSetTypes{ 30, 31 }; // Tuned Resonance, Tap Field
constexpr int spaceReverbType = 14;
constexpr int spaceHighCutDetail = 21; // 0-based: the 22nd detail control
constexpr int engineDetailControls = 2;
constexpr int architectureControls = 3;
// Inclusive, and shared by the selector's choices and the control rows so that both cover the same
// engines. Raising it by one adds a selector entry and seven parameters per oscillator: four fixed
// ones and three from the descriptor.
constexpr int lastLayoutArchitecture = 12; // "Lumen"; Overtone's controls live elsewhere
constexpr float fractionToPercent = 100.0f;

constexpr std::array<const char*, 4> baseWaves{ "Saw", "Pulse", "Triangle", "Sine" };
constexpr std::array<const char*, 2> circuitEngines{ "Saved engine", "Poly Circuit" };
constexpr std::array<const char*, 4> palisadeInputFilters{ "Bass Lift", "Flat", "Low Cut I", "Low Cut II" };
constexpr std::array<const char*, 3> compassRevisions{ "Bright 12", "Round 24", "Focused 24" };
constexpr int palisadeInputFilterDefault = 1; // "Flat"
constexpr std::array<const char*, 4> toneSceneLetters{ "A", "B", "C", "D" };

template <size_t Count>
juce::StringArray toStringArray (const std::array<const char*, Count>& items)
{
    return juce::StringArray (items.data(), static_cast<int> (Count));
}

// Slot part of an id, with the slot counted from 1. Only the Space high cut builds its id from
// this; the other slot rows take theirs from the slot block helpers.
juce::String slotPrefix (int slot)
{
    return "fxSlot" + juce::String (slot);
}

juce::String slotNamePrefix (int slot)
{
    return "FX Slot " + juce::String (slot) + " ";
}

// The index is zero-based and not checked here, so callers must stay within the rows of that
// type's table.
const FxControlSpec& detailControl (int fxType, int index)
{
    return getFxTypeControlTable (fxType).rows[static_cast<size_t> (index)];
}

/** A catalogue control as a float parameter: its range, with the step that
    the catalogue keeps in `curve` as the interval, and its default. */
void addControlParameter (AdderContext& context,
                          const juce::String& id,
                          const juce::String& name,
                          const FxControlSpec& spec)
{
    addFloatParameter (context, id, name, linearRange (spec.minimum, spec.maximum, spec.curve), spec.defaultValue);
}

/** Detail controls [first, end) of a type, as "D" + (index + 1). */
void addDetailControls (AdderContext& context, int slot, int fxType, int first, int end)
{
    // The id and name starts depend only on slot and type, so one lookup serves the whole range.
    const auto names = fxTypeSlotNames (slot, getFxTypeInfo (fxType));

    // The end is exclusive: first 0 and end 3 give D1, D2 and D3, while equal bounds add nothing.
    for (int index = first; index < end; ++index)
    {
        const auto& spec = detailControl (fxType, index);
        addControlParameter (
            context, names.idStart + "D" + juce::String (index + 1), names.nameStart + spec.name, spec);
    }
}

/** Mode, every main control, clock and division of a type in one slot. */
void addFullControlSet (AdderContext& context, int slot, int fxType)
{
    // Leaves detailRows at its default, because the D rows of these types come from the
    // addDetailControls call that follows in addFirstGenerationDetails.
    addFxTypeSlotBlock (context, slot, { .fxTypeId = fxType });
}

bool hasFullControlSet (int fxType)
{
    return std::find (fullControlSetTypes.begin(), fullControlSetTypes.end(), fxType) != fullControlSetTypes.end();
}

// First of two passes over the detail controls. It takes each type's controls below its first
// extra index, slot by slot, and leaves the rest to addLaterDetails.
void addFirstGenerationDetails (AdderContext& context)
{
    for (int slot = 1; slot <= fxSlotCount; ++slot)
        for (int fxType = kFirstCatalogueFxTypeId; fxType <= lastFirstGenerationFxType; ++fxType)
        {
            // The full set goes in ahead of the same type's D rows, so a type's mode and main
            // controls precede its details within each slot.
            if (hasFullControlSet (fxType))
                addFullControlSet (context, slot, fxType);

            addDetailControls (context, slot, fxType, 0, fxTypeFirstExtraControl (fxType));
        }
}

// Starts each type at the index where the first pass stopped, so for types up to 31 no detail is
// added twice or skipped between the passes. Types 32 to 50 are visited only here, and just from
// their first extra control onwards. Being a separate pass, it puts these rows after the
// first-generation rows of all sixteen slots instead of beside them.
void addLaterDetails (AdderContext& context)
{
    for (int slot = 1; slot <= fxSlotCount; ++slot)
        for (int fxType = kFirstCatalogueFxTypeId; fxType <= lastDetailFxType; ++fxType)
            addDetailControls (context, slot, fxType, fxTypeFirstExtraControl (fxType), fxTypeExtraControlEnd (fxType));
}

/** Two detail controls per modelled engine; the FM engine's live in its bank. */
void addEngineDetails (AdderContext& context)
{
    for (int osc = 1; osc <= oscillatorCount; ++osc)
    {
        const auto oscText = juce::String (osc);

        for (int engine = 0; engine < engineDetailCount; ++engine)
        {
            // Skipping leaves a gap in the engine numbers instead of closing it up: the id carries
            // the table index, so the engines after this one keep their own numbers.
            if (engine == fmOperatorsEngine)
                continue;

            const auto& detail = engineDetailDescriptors[static_cast<size_t> (engine)];

            // The descriptors hold defaults as fractions while the parameter runs from 0 to 100,
            // so a descriptor value of 0.25 becomes a default of 25. The control number in the id
            // is k + 1, giving P1 and P2.
            for (int k = 0; k < engineDetailControls; ++k)
                addFloatParameter (context,
                                   "osc" + oscText + "EngineDetail" + juce::String (engine) + "P" +
                                       juce::String (k + 1),
                                   "OSC " + oscText + " " + engineDetailNames[static_cast<size_t> (engine)] + " " +
                                       detail.controlLabels[static_cast<size_t> (k)],
                                   linearRange (0.0f, 100.0f, 0.01f),
                                   detail.controlDefaults[static_cast<size_t> (k)] * fractionToPercent);
        }
    }
}

// One selector per oscillator, with index 0, "Saved engine", as the default.
void addCircuitEngineChoices (AdderContext& context)
{
    for (int osc = 1; osc <= oscillatorCount; ++osc)
    {
        const auto oscText = juce::String (osc);
        addChoiceParameter (context,
                            "osc" + oscText + "EngineV3",
                            "OSC " + oscText + " Circuit Engine",
                            toStringArray (circuitEngines),
                            0);
    }
}

void addToneScenePitchOffsets (AdderContext& context)
{
    // The prefix is wrapped in juce::String because two plain character pointers cannot be joined
    // with +. The ids run from sceneTonePitchA to sceneTonePitchD.
    for (const auto* letter : toneSceneLetters)
        addFloatParameter (context,
                           juce::String ("sceneTonePitch") + letter,
                           juce::String ("Tone Scene ") + letter + " Pitch Offset",
                           linearRange (-24.0f, 24.0f, 0.01f),
                           0.0f);
}

/** Named with the type's key rather than its display name. */
void addSpaceHighCut (AdderContext& context)
{
    // The catalogue row is the same for every slot, so it is looked up once. The zero-based index
    // 21 turns into the suffix D22 in the id.
    const auto& info = getFxTypeInfo (spaceReverbType);
    const auto& spec = detailControl (spaceReverbType, spaceHighCutDetail);

    for (int slot = 1; slot <= fxSlotCount; ++slot)
        addControlParameter (context,
                             slotPrefix (slot) + info.key + "D" + juce::String (spaceHighCutDetail + 1),
                             slotNamePrefix (slot) + info.key + " " + spec.name,
                             spec);
}

// Index 0 is "Saved model", table entry c sits at index c + 1, and "OTA Classic" comes last. Its
// index therefore depends on the table's length: adding a circuit to the table moves it up by one.
juce::StringArray circuitModelChoices()
{
    juce::StringArray choices{ "Saved model" };

    for (const auto& circuit : filterCircuitDescriptors)
        choices.add (circuit.name);

    choices.add ("OTA Classic");
    return choices;
}

void addCircuitFilterModels (AdderContext& context)
{
    // Both filters offer the same list, so it is built once.
    const auto models = circuitModelChoices();

    for (int filter = 1; filter <= circuitFilterCount; ++filter)
    {
        const auto idPrefix = "filter" + juce::String (filter);
        const auto namePrefix = "Filter " + juce::String (filter) + " ";

        addChoiceParameter (context, idPrefix + "ModelV4", namePrefix + "Circuit Model", models, 0);
        // Unlike the two selectors around it, this one starts at index 1, "Flat", instead of its
        // first entry.
        addChoiceParameter (context,
                            idPrefix + "DcoHpf",
                            namePrefix + "Palisade Input HPF",
                            toStringArray (palisadeInputFilters),
                            palisadeInputFilterDefault);
        addChoiceParameter (
            context, idPrefix + "DuoRevision", namePrefix + "Compass Circuit", toStringArray (compassRevisions), 0);

        for (int c = 0; c < filterCircuitCount; ++c)
        {
            const auto& circuit = filterCircuitDescriptors[static_cast<size_t> (c)];
            // The id carries the circuit's model number, firstFilterCircuitModel plus its table
            // position, which need not equal its index in the model choice list. Reordering the
            // table would attach existing ids to different circuits.
            const auto circuitId = idPrefix + "Circuit" + juce::String (firstFilterCircuitModel + c) + "P";

            // Two controls per table circuit, with fractional defaults scaled to the 0 to 100
            // range. "OTA Classic" is not a table entry, so it gets no pair here.
            for (int k = 0; k < 2; ++k)
                addFloatParameter (context,
                                   circuitId + juce::String (k + 1),
                                   namePrefix + circuit.name + " " + circuit.controlLabels[static_cast<size_t> (k)],
                                   linearRange (0.0f, 100.0f, 0.01f),
                                   circuit.controlDefaults[static_cast<size_t> (k)] * fractionToPercent);
        }
    }
}

// Index 0 is "Saved engine"; after it, an engine's index is its number minus
// firstArchitectureEngine plus 1, since the loop adds the engines in ascending order without gaps.
juce::StringArray architectureChoices()
{
    juce::StringArray choices{ "Saved engine" };

    for (int engine = firstArchitectureEngine; engine <= lastLayoutArchitecture; ++engine)
        choices.add (sourceArchitectureDescriptor (engine).name);

    return choices;
}

void addArchitectureControl (AdderContext& context,
                             const juce::String& id,
                             const juce::String& name,
                             const ArchitectureControlDescriptor& control)
{
    // For a choice control the descriptor's default is an index stored as a number, and the cast
    // drops any fraction: 2.0 selects the third entry. Minimum, maximum and step are used only by
    // the float branch below.
    if (control.isChoice != 0)
    {
        juce::StringArray choices;
        for (int i = 0; i < control.choiceCount; ++i)
            choices.add (control.choices[static_cast<size_t> (i)]);

        addChoiceParameter (context, id, name, choices, static_cast<int> (control.defaultValue));
        return;
    }

    addFloatParameter (
        context, id, name, linearRange (control.minimum, control.maximum, control.step), control.defaultValue);
}

// Adds one architecture's rows for one oscillator. The ids carry the engine number and the names
// the architecture's own name, so oscillator 2 with engine 12 gives osc2Architecture12Shape up to
// osc2Architecture12P3.
void addArchitecture (AdderContext& context, int osc, int engine)
{
    const auto& architecture = sourceArchitectureDescriptor (engine);
    const auto idPrefix = "osc" + juce::String (osc) + "Architecture" + juce::String (engine);
    const auto namePrefix = "OSC " + juce::String (osc) + " " + architecture.name + " ";

    addChoiceParameter (
        context, idPrefix + "Shape", namePrefix + "Base Wave", toStringArray (baseWaves), architecture.shapeDefault);
    // These defaults are passed on without the fractionToPercent scaling used for engine details,
    // so the descriptor must hold them in the parameter's own units: 0 to 100 for Wave and the
    // character control, 0 to 12 for Drift.
    addFloatParameter (
        context, idPrefix + "Wave", namePrefix + "Wave", linearRange (0.0f, 100.0f, 0.01f), architecture.waveDefault);
    addFloatParameter (context,
                       idPrefix + "Character",
                       namePrefix + architecture.characterLabel,
                       linearRange (0.0f, 100.0f, 0.01f),
                       architecture.characterDefault);
    addFloatParameter (
        context, idPrefix + "Drift", namePrefix + "Drift", linearRange (0.0f, 12.0f, 0.01f), architecture.driftDefault);

    for (int k = 0; k < architectureControls; ++k)
    {
        const auto& control = architecture.controls[static_cast<size_t> (k)];
        addArchitectureControl (context, idPrefix + "P" + juce::String (k + 1), namePrefix + control.label, control);
    }
}

void addSourceArchitectures (AdderContext& context)
{
    const auto choices = architectureChoices();

    for (int osc = 1; osc <= oscillatorCount; ++osc)
    {
        const auto oscText = juce::String (osc);
        // Each oscillator's selector is added before its architecture rows, and the next
        // oscillator starts only after all of them.
        addChoiceParameter (
            context, "osc" + oscText + "ArchitectureV4", "OSC " + oscText + " Source Architecture", choices, 0);

        for (int engine = firstArchitectureEngine; engine <= lastLayoutArchitecture; ++engine)
            addArchitecture (context, osc, engine);
    }
}

} // namespace

// The calls fix the order in which the groups are added. The two detail passes must keep their
// split at the first extra control, and each remaining call stands on its own, sharing only the
// context with the others.
void addDetailCircuitAndArchitectureParameters (AdderContext& context)
{
    addFirstGenerationDetails (context);
    addLaterDetails (context);
    addEngineDetails (context);
    addCircuitEngineChoices (context);
    addToneScenePitchOffsets (context);
    addSpaceHighCut (context);
    addCircuitFilterModels (context);
    addSourceArchitectures (context);
}

} // namespace velmor::catalogue
