// The per-slot parameters of the engine-set effect types 34 to 40, interleaved
// with the spectrum circuits of LFOs, filters and oscillators that came with the
// same layout generations, and the independent audio-graph route of OSC D.
//
// The effect-slot rows are read from the FX type catalogue: its keys, names, mode
// lists and control values are part of the saved-state format, so the layout
// repeats none of them. Every row goes through the float or choice adder, so the
// filter 2 rows are remembered for the later filter 3 and 4 clones.

#include "parameters/catalogue/ParameterCatalogue.h"
#include "parameters/catalogue/UnitRows.h"

#include "fx/rack/FxTypeCatalogue.h"
#include "parameters/DivisionChoices.h"

#include <array>
#include <initializer_list>
#include <span>

namespace velmor::catalogue
{

namespace
{

constexpr int kSlotCount = 16;
constexpr int kLfoCount = 8;
constexpr int kFilterCount = 2;
constexpr int kOscillatorCount = 4;

// ---------------------------------------------------------------------------
// Effect-slot blocks

const juce::StringArray& syncChoices()
{
    static const juce::StringArray choices{ "Free", "Host Sync" };
    return choices;
}

juce::StringArray modeChoices (const FxTypeInfo& info)
{
    juce::StringArray modes;

    for (int i = 0; i < info.modeCount; ++i)
        modes.add (info.modeNames[static_cast<size_t> (i)]);

    return modes;
}

/** A catalogue row's own range: its `curve` value is the step of the parameter. */
juce::NormalisableRange<float> rangeOf (const FxControlSpec& spec)
{
    return linearRange (spec.minimum, spec.maximum, spec.curve);
}

void addControlRow (AdderContext& context, const juce::String& id, const juce::String& name, const FxControlSpec& spec)
{
    addFloatParameter (context, id, name, rangeOf (spec), spec.defaultValue);
}

/** One (slot, type) block: Mode, P1..Pn from the type's controls, Sync, Division,
    then D1..Dn from its detail table. The P rows carry the control's label, the D
    rows a plain "Detail n". */
void addSlotBlock (AdderContext& context, int slot, int fxTypeId)
{
    const auto& info = getFxTypeInfo (fxTypeId);
    const auto& details = getFxTypeControlTable (fxTypeId);
    const auto idStart = "fxSlot" + juce::String (slot) + info.key;
    const auto nameStart = "FX Slot " + juce::String (slot) + " " + info.displayName + " ";

    addChoiceParameter (context, idStart + "Mode", nameStart + "Mode", modeChoices (info), 0);

    for (int i = 0; i < info.controlCount; ++i)
    {
        const auto& spec = info.controls[static_cast<size_t> (i)];
        addControlRow (context, idStart + "P" + juce::String (i + 1), nameStart + spec.name, spec);
    }

    addChoiceParameter (context, idStart + "Sync", nameStart + "Clock", syncChoices(), 0);
    addChoiceParameter (
        context, idStart + "Division", nameStart + "Division", fxSyncDivisionChoices(), kFxTypeDivisionDefaultIndex);

    for (int i = 0; i < details.count; ++i)
    {
        const auto number = juce::String (i + 1);
        addControlRow (
            context, idStart + "D" + number, nameStart + "Detail " + number, details.rows[static_cast<size_t> (i)]);
    }
}

/** For each slot in turn, one block per type in the order given. */
void addSlotBlocks (AdderContext& context, std::initializer_list<int> fxTypeIds)
{
    for (int slot = 1; slot <= kSlotCount; ++slot)
        for (const int fxTypeId : fxTypeIds)
            addSlotBlock (context, slot, fxTypeId);
}

// ---------------------------------------------------------------------------
// Circuit rows of LFOs, filters and oscillators

constexpr Unit kLfos = numberedUnits ("lfo", "LFO ", kLfoCount);
constexpr Unit kFilters = numberedUnits ("filter", "Filter ", kFilterCount);
constexpr Unit kOscillators = numberedUnits ("osc", "OSC ", kOscillatorCount);


// Choice lists, each written once.
constexpr std::array<const char*, 2> kShapeCircuitChoices{ "Saved shape", "Spectrum morph" };
constexpr std::array<const char*, 2> kCombCircuitChoices{ "Saved comb", "Spectrum comb" };
constexpr std::array<const char*, 5> kCombModeChoices{ "Feedback", "Feedforward", "Low 6", "Band 6", "High 6" };
constexpr std::array<const char*, 2> kBiquadCircuitChoices{ "Saved filter", "Spectrum filter" };
constexpr std::array<const char*, 4> kBiquadSlopeChoices{ "6 dB LP/HP", "12 dB", "24 dB", "36 dB" };
constexpr std::array<const char*, 2> kLadderCircuitChoices{ "Saved ladder", "Spectrum LP 24" };
constexpr std::array<const char*, 2> kPhaseResetChoices{ "Note", "Modulator" };
constexpr std::array<const char*, 2> kGraphRouteChoices{ "Saved route", "Independent route" };
constexpr std::array<const char*, 5> kGraphDestinationChoices{ "Main", "Filters", "Direct", "Bus 1", "Bus 2" };
constexpr std::array<const char*, 2> kGraphMainRouteChoices{ "Main and sends", "Sends only" };
constexpr std::array<const char*, 2> kDcRemovalChoices{ "Saved coupling", "AC 2 Hz" };
constexpr std::array<const char*, 2> kBalanceCurveChoices{ "Linear", "Curved" };
constexpr std::array<const char*, 2> kCascadeChoices{ "Off", "Tapped Cascade" };

/** "24 dB" in the slope list. */
constexpr int kDefaultBiquadSlopeIndex = 2;

constexpr auto kLfoShapeRows = std::to_array<Row> ({
    choiceRow ("ShapeCircuitV55", "Shape Circuit", kShapeCircuitChoices),
    floatRow ("ShapeMorphV55", "Shape Morph", 0.0f, 1.0f, 0.0f, 0.0001f),
});

constexpr auto kFilterCombRows = std::to_array<Row> ({
    choiceRow ("CombP1V56", "Comb Circuit", kCombCircuitChoices),
    choiceRow ("CombP2V56", "Comb Mode", kCombModeChoices),
    floatRow ("CombP3V56", "Comb Pitch", 20.0f, 2000.0f, 129.0f, 0.0001f, 0.35f),
    floatRow ("CombP4V56", "Comb Feedback", 0.0f, 100.0f, 0.0f, 0.0001f),
    floatRow ("CombP5V56", "Comb Damping", 10.0f, 22000.0f, 8000.0f, 0.0001f, 0.3f),
    floatRow ("CombP6V56", "Comb Dispersion", 0.0f, 100.0f, 0.0f, 0.0001f),
});

constexpr auto kFilterBiquadRows = std::to_array<Row> ({
    choiceRow ("BiquadP1V57", "Spectrum Circuit", kBiquadCircuitChoices),
    choiceRow ("BiquadP2V57", "Spectrum Slope", kBiquadSlopeChoices, kDefaultBiquadSlopeIndex),
});

// The closing families of generations 58 to 62, one row over all its units at a time.
constexpr auto kClosingRows = std::to_array<SeriesRow> ({
    { kFilters, choiceRow ("LadderCircuitV58", "Ladder Circuit", kLadderCircuitChoices) },
    { kOscillators, choiceRow ("SpectrumSyncV59", "Spectrum Phase Reset", kPhaseResetChoices) },
    { kNoUnit, choiceRow ("audioGraphDEnabledV59", "OSC D Independent Graph Route", kGraphRouteChoices) },
    { kNoUnit, choiceRow ("audioGraphDDestinationV59", "OSC D Graph Destination", kGraphDestinationChoices) },
    { kNoUnit, floatRow ("audioGraphDBalanceV59", "OSC D Graph Filter Balance", -100.0f, 100.0f, -100.0f, 0.01f) },
    { kNoUnit, floatRow ("audioGraphDSend1V59", "OSC D Graph Bus 1 Send", 0.0f, 100.0f, 0.0f, 0.01f) },
    { kNoUnit, floatRow ("audioGraphDSend2V59", "OSC D Graph Bus 2 Send", 0.0f, 100.0f, 0.0f, 0.01f) },
    { kNoUnit, choiceRow ("audioGraphDSendOnlyV59", "OSC D Graph Main Route", kGraphMainRouteChoices) },
    { kOscillators, choiceRow ("SpectrumACV60", "Spectrum DC Removal", kDcRemovalChoices) },
    { kNoUnit, choiceRow ("audioGraphBalanceLawV61", "Source Filter Balance Curve", kBalanceCurveChoices) },
    { kFilters, choiceRow ("CascadeCircuitV62", "Tapped Cascade", kCascadeChoices) },
});

// Engine-set effect types, by FX type id.
constexpr int kVectorSet = 34;
constexpr int kSpectrumSet = 35;
constexpr int kVectorSpread = 36;
constexpr int kSpectrumMotion = 37;
constexpr int kSpectrumShaper = 38;
constexpr int kVectorPhase = 39;
constexpr int kVectorDynamics = 40;

} // namespace

void addEngineSetEffectParameters (AdderContext& context)
{
    addSlotBlocks (context, { kVectorSet, kSpectrumSet });
    addSlotBlocks (context, { kVectorSpread });
    addPerUnit (context, kLfos, kLfoShapeRows);
    addPerUnit (context, kFilters, kFilterCombRows);
    addSlotBlocks (context, { kSpectrumMotion });
    addSlotBlocks (context, { kSpectrumShaper });
    addSlotBlocks (context, { kVectorPhase });
    addPerUnit (context, kFilters, kFilterBiquadRows);
    addSlotBlocks (context, { kVectorDynamics });
    addPerRow (context, kClosingRows);
}

} // namespace velmor::catalogue
