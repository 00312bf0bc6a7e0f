// The per-slot parameters of the engine-set effect types 34 to 40, interleaved
// with the spectrum circuits of LFOs, filters and oscillators that came with the
// same layout generations, and the independent audio-graph route of OSC D.
//
// The effect-slot rows are read from the FX type catalogue: its keys, names, mode
// lists and control values are part of the saved-state format, so the layout
// repeats none of them. Every row goes through the float or choice adder, so the
// filter 2 rows are remembered for the later filter 3 and 4 clones.

#include "parameters/catalogue/ParameterCatalogue.h"
#include "parameters/catalogue/FxTypeSlotBlocks.h"
#include "parameters/catalogue/UnitRows.h"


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

/** For each slot in turn, one block per type in the order given: Mode choice,
    P rows from the type's controls, Sync, Division, then the D rows of its
    detail table. */
void addSlotBlocks (AdderContext& context, std::initializer_list<int> fxTypeIds)
{
    for (int slot = 1; slot <= kSlotCount; ++slot)
        for (const int fxTypeId : fxTypeIds)
            addFxTypeSlotBlock (context, slot, { .fxTypeId = fxTypeId, .detailRows = true });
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
