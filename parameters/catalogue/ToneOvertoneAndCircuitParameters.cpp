// The tone filter of FX type 33, the Overtone source engine, the wave
// circuit and partial structure designs, the exciters, and the FX slot
// circuits: layout generations 17 to 46. Rows of tabled controls take their
// names, ranges and defaults from the tables of the sources, the voice and
// the FX rack, so the layout and the engines cannot disagree about them.

#include "engine/sources/OvertoneParameterIds.h"
#include "engine/sources/SourceControlTables.h"
#include "engine/voice/ExcitationControls.h"
#include "fx/rack/FxCircuitControls.h"
#include "fx/rack/FxTypeCatalogue.h"
#include "parameters/catalogue/ParameterCatalogue.h"
#include "parameters/catalogue/RowTemplates.h"

namespace velmor::catalogue
{

namespace
{

// Unit numbers are 1-based in this code: loops run from 1 up to and including these counts, and
// the same number is put into ids and names. Code that needs a zero-based source, such as
// overtoneId, subtracts 1 itself.
constexpr int sourceCount = 4;
constexpr int filterLoopCount = 2; // filters 3 and 4 are cloned from filter 2 later
constexpr int fxSlotCount = 16;
constexpr int exciterCount = 2;
constexpr int contourEnvelopeCount = 4;
// Envelope 1 gets contour rows but no trigger source row, so the per-envelope groups differ:
// contours cover envelopes 1 to 4, triggers 2 to 4.
constexpr int firstTriggeredEnvelope = 2;
constexpr int lastTriggeredEnvelope = 4;
constexpr int msegLoopCount = 2;
constexpr int auxiliaryCount = 2;
// Tied to the Overtone id scheme by the second static_assert below, so changing this number alone
// stops the build.
constexpr int partialLevelCount = 64;

// Choice lists ------------------------------------------------------------

constexpr std::array<const char*, 2> offOn{ "Off", "On" };
// In this and the lists below, entry 0 is the default, because the rows that use them pass 0 as
// the default index. A new entry belongs at the end: putting one in front would change the default
// and shift the index of the existing choices.
constexpr std::array<const char*, 2> feedbackDriveCircuits{ "Saved circuit", "Feedback Drive" };
constexpr std::array<const char*, 2> overtoneEngineSwitch{ "Saved engine", "Overtone" };
constexpr std::array<const char*, 4> overtonePartialMasks{ "All", "Odd", "Window", "Cluster" };
constexpr std::array<const char*, 2> overtoneSpectrumModes{ "Formula", "Editable levels" };
constexpr std::array<const char*, 2> waveCircuitSwitch{ "Saved source", "Wave Circuit" };
constexpr std::array<const char*, 2> partialStructureSwitch{ "Saved spectrum", "Partial Structure" };
constexpr std::array<const char*, 2> combRoutings{ "Saved loop", "Feedforward" };
constexpr std::array<const char*, 2> exciterSwitch{ "Off", "Enabled" };
// The index runs through three kinds of source: 0 is the note, 1 to 4 are the LFO cycles, 5 and 6
// the MSEG cycles. Index 5, for example, selects MSEG 1.
constexpr std::array<const char*, 7> envelopeTriggerSources{ "Note",        "LFO 1 cycle", "LFO 2 cycle",
                                                             "LFO 3 cycle", "LFO 4 cycle", "MSEG 1 cycle",
                                                             "MSEG 2 cycle" };
constexpr std::array<const char*, 2> noteStartSources{ "Smooth history", "Patch values" };
constexpr std::array<const char*, 3> foldCircuits{ "Saved drive", "Sine fold", "Triangle fold" };
constexpr std::array<const char*, 2> phaseCircuits{ "Saved phase", "Coupled network" };
constexpr std::array<const char*, 2> msegCurveLaws{ "Saved power", "Exponential" };
constexpr std::array<const char*, 2> msegPointTimings{ "Separated", "Instant edges" };
constexpr std::array<const char*, 2> resonanceCurves{ "Saved curve", "Contour curve" };
constexpr std::array<const char*, 2> feedbackCircuits{ "Saved feedback", "Coupled feedback" };
constexpr std::array<const char*, 2> mainBranchModes{ "Serial", "Parallel sum" };
constexpr std::array<const char*, 2> auxiliaryPlacements{ "Before Main", "After Main" };
constexpr std::array<const char*, 2> emptyReturnModes{ "Mute", "Pass" };
constexpr std::array<const char*, 8> driveCircuits{ "Saved drive", "Rounded", "Broad clip", "Cubic",
                                                    "Exponential", "Valve",   "Bend pair",  "Bark" };
constexpr std::array<const char*, 2> equalizerCircuits{ "Saved four bands", "Five-band shelves" };
constexpr std::array<const char*, 2> reverbCircuits{ "Saved reverb", "Diffusion tank" };
constexpr std::array<const char*, 2> dynamicsCircuits{ "Saved dynamics", "Up/down bands" };
constexpr std::array<const char*, 2> compressorCircuits{ "Saved compressor", "Peak range" };
constexpr std::array<const char*, 2> stereoCircuits{ "Saved stereo", "Level" };
constexpr std::array<const char*, 4> mixLaws{ "Saved mix", "Equal power", "Contour power", "Send blend" };

// Tabled controls -----------------------------------------------------------

/** One tabled control as the layout reads it, whichever table it comes from. */
struct ControlRow
{
    // Only the control's own part of the name. The unit and family text is put in front of it when
    // the parameter is added.
    juce::String name;
    float minimum;
    float maximum;
    float defaultValue;
    float interval;
};

// The overloads of toControlRow bring both table types to one shape, so the code that builds ids,
// names and ranges exists once. The argument type picks the overload at compile time.
ControlRow toControlRow (const SourceControlSpec& control)
{
    return { control.name, control.minimum, control.maximum, control.defaultValue, control.interval };
}

/** FX rack rows keep the parameter step in their curve value. */
ControlRow toControlRow (const FxControlSpec& control)
{
    // The curve member lands in the interval field and later reaches linearRange as the step.
    // Changing it in an FX table therefore changes the resolution of the control and does not bend
    // its range.
    return { control.name, control.minimum, control.maximum, control.defaultValue, control.curve };
}

/** Where the parameters of a control table go: id = idPrefix + row number +
    idSuffix, name = namePrefix + the row's name (patterns with "{N}"). */
struct ControlFamily
{
    // The pattern is expanded with the unit number before the row number is appended, so it has to
    // end exactly where that number should start.
    const char* idPrefix;
    // Appended as it stands, without pattern expansion; a "{N}" in here would stay in the id
    // literally.
    const char* idSuffix;
    const char* namePrefix;
};

// Builds one parameter from a table row. With waveCircuitFamily, unit 2 and row 7, the id becomes
// "osc2WaveCircuitP7V19" and the name "OSC 2 Wave Circuit " followed by the row's name.
void addControl (AdderContext& context, const ControlFamily& family, int unit, int rowNumber, const ControlRow& row)
{
    // The id contains the row's position in its table, not its name. Renaming a control leaves the
    // id alone, but inserting or removing a row in the middle of a table gives the rows behind it
    // different ids.
    const auto id = expandPattern (family.idPrefix, { unit }) + juce::String (rowNumber) + family.idSuffix;
    const auto name = expandPattern (family.namePrefix, { unit }) + row.name;
    addFloatParameter (context, id, name, linearRange (row.minimum, row.maximum, row.interval), row.defaultValue);
}

/** Rows first..last (1-based) of a control table for one unit. */
template <typename Control>
void addTableControls (
    AdderContext& context, const ControlFamily& family, int unit, std::span<const Control> table, int first, int last)
{
    // Both bounds are inclusive and 1-based, so row 1 reads table[0]. The caller must keep first
    // at 1 or above and last within the table size, since the span access is not range-checked. If
    // first is greater than last, nothing is added.
    for (int row = first; row <= last; ++row)
        addControl (context, family, unit, row, toControlRow (table[static_cast<size_t> (row - 1)]));
}

// The overloads with a concrete span type let callers pass a table that merely converts to a span.
// Calling the template directly with such a table would fail, because template deduction does not
// consider that conversion.
void addControls (AdderContext& context,
                  const ControlFamily& family,
                  int unit,
                  std::span<const SourceControlSpec> table,
                  int first,
                  int last)
{
    addTableControls (context, family, unit, table, first, last);
}

void addControls (AdderContext& context,
                  const ControlFamily& family,
                  int unit,
                  std::span<const FxControlSpec> table,
                  int first,
                  int last)
{
    // Here the argument already is a span, so Control is deduced as FxControlSpec and the matching
    // toControlRow overload is used for every row.
    addTableControls (context, family, unit, table, first, last);
}

// The suffix belongs to the family, not to the time a row was added: wave-circuit controls 22 to
// 40 enter the layout in later steps but still get "V19", as in "osc1WaveCircuitP40V19".
constexpr ControlFamily waveCircuitFamily{ "osc{N}WaveCircuitP", "V19", "OSC {N} Wave Circuit " };
constexpr ControlFamily partialStructureFamily{ "osc{N}PartialStructureP", "V19", "OSC {N} Partial Structure " };
constexpr ControlFamily exciterFamily{ "excitation{N}P", "V23", "Exciter {N} " };

/** Wave-circuit controls first..last of every source, source after source. */
void addWaveCircuitControls (AdderContext& context, int first, int last)
{
    // The source is the outer loop, so a call for rows 23 to 29 adds all seven for OSC 1 before
    // the first one for OSC 2. How the rows are split into calls therefore decides the parameter
    // order.
    for (int source = 1; source <= sourceCount; ++source)
        addControls (context, waveCircuitFamily, source, waveCircuitControls, first, last);
}

// Overtone engine -------------------------------------------------------------

// The Overtone rows take their ids from the Overtone id scheme, which the
// processor also uses to find them; their id patterns stay empty.

constexpr std::array overtoneEngineSwitchRows{
    choiceRow ("osc{N}OvertoneV17", "OSC {N} Overtone Engine", choiceList (overtoneEngineSwitch), 0),
};

/** Overtone controls 0 to 6: the shaping controls, then the three engine
    controls of the Overtone architecture (the values of its descriptor). */
constexpr std::array overtoneEngineRows{
    choiceRow ("", "OSC {N} Overtone Partial Mask", choiceList (overtonePartialMasks), 0),
    floatRow ("", "OSC {N} Overtone Comb", linear (0.0f, 100.0f, 0.01f), 0.0f),
    floatRow ("", "OSC {N} Overtone Tilt", linear (0.0f, 100.0f, 0.01f), 35.0f),
    floatRow ("", "OSC {N} Overtone Drift", linear (0.0f, 12.0f, 0.01f), 0.0f),
    floatRow ("", "OSC {N} Overtone SPACING", linear (0.25f, 8.0f, 0.001f), 1.0f),
    floatRow ("", "OSC {N} Overtone PARTIALS", linear (1.0f, 256.0f, 1.0f), 32.0f),
    floatRow ("", "OSC {N} Overtone RING TIME", linear (0.0f, 8000.0f, 0.1f), 0.0f),
};
// The seven rows fill control indices 0 to 6, which makes 7 the index of the spectrum choice. A
// row added to the table without moving the index in the id scheme would take the spectrum's id;
// this check stops the build instead.
static_assert (overtoneEngineRows.size() == overtoneSpectrumIndex);

constexpr auto overtoneSpectrumRow = choiceRow ("", "OSC {N} Overtone Spectrum", choiceList (overtoneSpectrumModes), 0);
constexpr auto overtoneBandRow = floatRow ("", "OSC {N} Overtone Band {K}", linear (0.0f, 100.0f, 0.001f), 100.0f);
// Checks that the index space is filled without a gap: seven engine controls, one spectrum choice
// and 64 band levels give 72 controls, with indices 0 to 71.
static_assert (overtoneSpectrumIndex + 1 + partialLevelCount == overtoneControlCount);

// Takes the 1-based source used throughout the layout and hands the id scheme a zero-based one, so
// OSC 1 is passed as 0. The control index is zero-based on both sides and goes through unchanged.
juce::String overtoneId (int source, int index)
{
    return makeOvertoneParameterId (source - 1, index, false);
}

// Adds eight parameters per source, the engine switch and then controls 0 to 6. The spectrum rows
// are left to addOvertoneSpectra, so the engine rows of all four sources come before the first
// spectrum row.
void addOvertoneEngines (AdderContext& context)
{
    for (int source = 1; source <= sourceCount; ++source)
    {
        // The switch lies outside the indexed controls: it has a real id pattern in its row and
        // goes through addRows, not through overtoneId.
        addRows (context, overtoneEngineSwitchRows, { source });

        // The loop index picks both the row and its id. Swapping two rows in overtoneEngineRows
        // would attach each name, range and default to the other control's id.
        for (int index = 0; index < overtoneSpectrumIndex; ++index)
            addRowAs (context, overtoneEngineRows[static_cast<size_t> (index)], overtoneId (source, index), { source });
    }
}

// A second pass over the sources that adds 65 parameters for each, the spectrum choice followed by
// its 64 band levels. Joining it with the engine pass would change the order of the parameters.
void addOvertoneSpectra (AdderContext& context)
{
    for (int source = 1; source <= sourceCount; ++source)
    {
        addRowAs (context, overtoneSpectrumRow, overtoneId (source, overtoneSpectrumIndex), { source });

        // Bands count from 1 because the offset 0 is the spectrum choice itself. Band 1 gets
        // control index 8 and band 64 index 71; the second unit number fills "{K}" in the name.
        for (int band = 1; band <= partialLevelCount; ++band)
            addRowAs (context, overtoneBandRow, overtoneId (source, overtoneSpectrumIndex + band), { source, band });
    }
}

// Rows ----------------------------------------------------------------------

constexpr std::array filterFeedbackDriveRows{
    choiceRow ("filter{N}FeedbackDrive", "Filter {N} Feedback Drive", choiceList (feedbackDriveCircuits), 0),
};
// Zero, the bottom of the range, is the default. The row has a table of its own so that the
// feedback drive rows of both filters are added before either loop tone.
constexpr std::array filterLoopToneRows{
    floatRow ("filter{N}LoopToneHz", "Filter {N} Loop Tone", skewed (0.0f, 20000.0f, 1.0f, 0.32f), 0.0f),
};

constexpr std::array designSwitchRows{
    choiceRow ("osc{N}WaveCircuitV19", "OSC {N} Wave Circuit", choiceList (waveCircuitSwitch), 0),
    choiceRow ("osc{N}PartialStructureV19", "OSC {N} Partial Structure", choiceList (partialStructureSwitch), 0),
};

// Shared by the filter contour and the three envelope contours, with the default 0 in the middle.
// An edit here changes the range of all of them; the level contour further down has its own range
// from -100 to 100.
constexpr auto contourRange = linear (-1.0f, 1.0f, 0.0001f);
constexpr std::array filterContourRows{
    floatRow ("filter{N}ContourV20", "Filter {N} Contour", contourRange, 0.0f),
};
constexpr std::array envelopeContourRows{
    floatRow ("env{N}AttackContourV21", "ENV {N} Attack Contour", contourRange, 0.0f),
    floatRow ("env{N}DecayContourV21", "ENV {N} Decay Contour", contourRange, 0.0f),
    floatRow ("env{N}ReleaseContourV21", "ENV {N} Release Contour", contourRange, 0.0f),
};
constexpr std::array filterCombRows{
    choiceRow ("filter{N}CombFeedforwardV22", "Filter {N} Comb Routing", choiceList (combRoutings), 0),
    floatRow ("filter{N}PhaseFeedbackV22", "Filter {N} Phase Feedback", linear (-98.0f, 98.0f, 0.001f), 0.0f),
};
constexpr std::array exciterSwitchRows{
    choiceRow ("excitation{N}EnabledV23", "Exciter {N} Source", choiceList (exciterSwitch), 0),
};
constexpr std::array envelopeTriggerRows{
    choiceRow ("env{N}TriggerSourceV24", "ENV {N} Trigger Source", choiceList (envelopeTriggerSources), 0),
};
// These ids contain no "{N}": they are settings of the whole patch and are added once, with
// addRows and no unit.
constexpr std::array seriesAndNoteStartRows{
    floatRow ("audioGraphSeriesToParallelV24", "Filter Series To Parallel", linear (0.0f, 100.0f, 0.001f), 0.0f),
    choiceRow ("voiceSnapshotStartV25", "Note Start", choiceList (noteStartSources), 0),
};
constexpr std::array slotFoldRows{
    choiceRow ("fxSlot{N}MathFoldV25", "FX Slot {N} Fold Circuit", choiceList (foldCircuits), 0),
};
constexpr std::array filterPhaseNetworkRows{
    choiceRow ("filter{N}PhaseNetworkV26", "Filter {N} Phase Circuit", choiceList (phaseCircuits), 0),
};
constexpr std::array msegCurveLawRows{
    choiceRow ("mseg{N}CurveLawV27", "MSEG {N} Curve Law", choiceList (msegCurveLaws), 0),
};
constexpr std::array msegPointTimingRows{
    choiceRow ("mseg{N}InstantTimesV27", "MSEG {N} Point Timing", choiceList (msegPointTimings), 0),
};
constexpr std::array filterResonanceCurveRows{
    choiceRow ("filter{N}ResonanceCurveV29", "Filter {N} Resonance Curve", choiceList (resonanceCurves), 0),
};
constexpr std::array filterLevelContourRows{
    floatRow ("filter{N}LevelContourV31", "Filter {N} Level Contour", linear (-100.0f, 100.0f, 0.001f), 0.0f),
};
constexpr std::array filterLoopCoupledRows{
    choiceRow ("filter{N}LoopCoupledV34", "Filter {N} Feedback Circuit", choiceList (feedbackCircuits), 0),
};
constexpr std::array filterLoopDriveRows{
    floatRow ("filter{N}LoopDriveV36", "Filter {N} Loop Drive", linear (0.0f, 100.0f, 0.001f), 0.0f),
};
constexpr std::array graphMainBranchRows{
    choiceRow ("audioGraphMainParallelV37", "Graph Main Branches", choiceList (mainBranchModes), 0),
};
constexpr std::array graphAuxiliaryRows{
    choiceRow ("audioGraphAux{N}AfterV37", "Auxiliary {N} Placement", choiceList (auxiliaryPlacements), 0),
    choiceRow ("audioGraphAux{N}PassV37", "Auxiliary {N} Empty Return", choiceList (emptyReturnModes), 0),
};
constexpr std::array graphAuxiliarySendRows{
    floatRow ("audioGraphVoiceSendV37", "Voice Auxiliary Send", linear (0.0f, 100.0f, 0.001f), 0.0f),
    floatRow ("audioGraphPostSendV37", "Post Main Auxiliary Send", linear (0.0f, 100.0f, 0.001f), 0.0f),
};
constexpr std::array slotDriveCircuitRows{
    choiceRow ("fxSlot{N}DriveCircuitV38", "FX Slot {N} Drive Circuit", choiceList (driveCircuits), 0),
    choiceRow ("fxSlot{N}DriveCompensateV38", "FX Slot {N} Drive Compensation", choiceList (offOn), 0),
};
// Until the choice leaves its default, the saved four-band circuit is selected. The Q default is
// 1/√2 at float precision, finer than the 0.001 step, so it does not lie exactly on the step grid.
constexpr std::array slotEqualizerRows{
    choiceRow ("fxSlot{N}ContourEQV39", "FX Slot {N} Equalizer Circuit", choiceList (equalizerCircuits), 0),
    floatRow (
        "fxSlot{N}ContourEQFrequencyV39", "FX Slot {N} Fifth Band Frequency", linear (20.0f, 20000.0f, 0.01f), 8000.0f),
    floatRow ("fxSlot{N}ContourEQGainV39", "FX Slot {N} Fifth Band Gain", linear (-18.0f, 18.0f, 0.001f), 0.0f),
    floatRow ("fxSlot{N}ContourEQQV39", "FX Slot {N} Fifth Band Q", linear (0.1f, 15.0f, 0.001f), 0.70710677f),
    floatRow ("fxSlot{N}ContourEQScaleV39", "FX Slot {N} Equalizer Scale", linear (0.0f, 100.0f, 0.001f), 100.0f),
};
// Kept apart from slotDriveCircuitRows although both concern the drive, because the equalizer rows
// of all slots are added between them.
constexpr std::array slotCharacteristicDriveRows{
    floatRow ("fxSlot{N}DriveAmountV41", "FX Slot {N} Characteristic Drive", linear (0.0f, 48.0f, 0.001f), 0.0f),
};
constexpr std::array slotTankSwitchRows{
    choiceRow ("fxSlot{N}TankCircuitV42", "FX Slot {N} Reverb Circuit", choiceList (reverbCircuits), 0),
};
constexpr std::array slotBandsSwitchRows{
    choiceRow ("fxSlot{N}BandsCircuitV43", "FX Slot {N} Dynamics Circuit", choiceList (dynamicsCircuits), 0),
};
constexpr std::array slotPeakSwitchRows{
    choiceRow ("fxSlot{N}PeakCircuitV44", "FX Slot {N} Compressor Circuit", choiceList (compressorCircuits), 0),
};
// The level's default is the 0 dB fader position in percent.
constexpr std::array slotStereoLevelRows{
    choiceRow ("fxSlot{N}MixerCircuitV45", "FX Slot {N} Stereo Circuit", choiceList (stereoCircuits), 0),
    floatRow ("fxSlot{N}MixerLevelV45", "FX Slot {N} Contour Level", linear (0.0f, 100.0f, 0.0001f), 66.995056f),
};
constexpr std::array slotMixLawRows{
    choiceRow ("fxSlot{N}MixLawV46", "FX Slot {N} Mix Law", choiceList (mixLaws), 0),
};

// Groups ----------------------------------------------------------------------

// The first 21 wave-circuit controls come with the design switches; the rest
// entered the layout later, in groups.
constexpr int waveCircuitFirstBlockEnd = 21;

// Finishes one source before starting the next: two switches, wave-circuit controls 1 to 21, then
// the whole partial structure table.
void addSourceDesigns (AdderContext& context)
{
    for (int source = 1; source <= sourceCount; ++source)
    {
        addRows (context, designSwitchRows, { source });
        // Together with the addWaveCircuitControls calls in step 5, this must cover rows 1 to 40
        // once each. If this end moves without the start of the first later call, a control is
        // added twice or left out.
        addControls (context, waveCircuitFamily, source, waveCircuitControls, 1, waveCircuitFirstBlockEnd);
        // The end comes from the table itself, so a control appended to that table is added right
        // here, ahead of the next source's switches, and moves everything after it in the layout.
        addControls (
            context, partialStructureFamily, source, partialStructureControls, 1, partialStructureControlCount());
    }
}

// As with the partial structure, the table's own count sets the length. An extra excitation
// control would follow exciter 1's rows and push back exciter 2 and all later groups.
void addExciters (AdderContext& context)
{
    for (int exciter = 1; exciter <= exciterCount; ++exciter)
    {
        addRows (context, exciterSwitchRows, { exciter });
        addControls (context, exciterFamily, exciter, excitationControls, 1, excitationControlCount());
    }
}

// FX slot tone filter and circuits ----------------------------------------------

/** The tone filter's cutoff is skewed to put 1100 Hz at the middle of the control. */
constexpr float toneFilterCutoffCentreHz = 1100.0f;

constexpr ControlFamily bandsFamily{ "fxSlot{N}BandsP", "V43", "FX Slot {N} Bands " };
constexpr ControlFamily peakFamily{ "fxSlot{N}PeakP", "V44", "FX Slot {N} Peak " };

constexpr int toneFilterFxTypeId = 33;

/** Mode and controls of the tone filter type for every slot, named after the
    type: "FX Slot " N " Tone Filter " + the control's name. */
void addToneFilters (AdderContext& context)
{
    const auto& info = getFxTypeInfo (toneFilterFxTypeId);
    // Only the first modeCount entries are taken, so the list of choices ends there whatever the
    // size of the name table.
    const juce::StringArray modes (info.modeNames.data(), info.modeCount);
    const auto typeName = juce::String (info.displayName) + " ";

    for (int slot = 1; slot <= fxSlotCount; ++slot)
    {
        // The type's key from the catalogue is part of the id, between the slot number and "Mode"
        // or "P" plus a number. Changing the key would rename the parameters of this type in all
        // 16 slots.
        const auto idPrefix = "fxSlot" + juce::String (slot) + info.key;
        const auto namePrefix = "FX Slot " + juce::String (slot) + " " + typeName;
        addChoiceParameter (context, idPrefix + "Mode", namePrefix + "Mode", modes, 0);

        for (int index = 0; index < info.controlCount; ++index)
        {
            const auto row = toControlRow (info.controls[static_cast<size_t> (index)]);
            // The cutoff is recognised by its position, not by its name: control 0 gets the
            // centred range and the others a linear one. If the catalogue's controls were
            // reordered, whichever came first would get the 1100 Hz centre.
            const auto range = index == 0
                                   ? centredRange (row.minimum, row.maximum, row.interval, toneFilterCutoffCentreHz)
                                   : linearRange (row.minimum, row.maximum, row.interval);
            addFloatParameter (
                context, idPrefix + "P" + juce::String (index + 1), namePrefix + row.name, range, row.defaultValue);
        }
    }
}

// Tank ids come from a key list rather than from row numbers. Entry i of tankParameterKeys must
// belong to entry i of tankControls, and the key list needs at least as many entries as there are
// controls.
void addTankControls (AdderContext& context, int slot)
{
    for (size_t index = 0; index < tankControls.size(); ++index)
    {
        const auto row = toControlRow (tankControls[index]);
        addFloatParameter (context,
                           "fxSlot" + juce::String (slot) + tankParameterKeys[index],
                           "FX Slot " + juce::String (slot) + " Tank " + row.name,
                           linearRange (row.minimum, row.maximum, row.interval),
                           row.defaultValue);
    }
}

// Adds the circuits one after another, each for all 16 slots. Where a circuit has a control table,
// a slot's switch is directly followed by its controls, so slot 1 is complete before slot 2
// starts.
void addFxCircuits (AdderContext& context)
{
    addRowsPerUnit (context, slotDriveCircuitRows, 1, fxSlotCount);
    addRowsPerUnit (context, slotEqualizerRows, 1, fxSlotCount);
    addRowsPerUnit (context, slotCharacteristicDriveRows, 1, fxSlotCount);

    for (int slot = 1; slot <= fxSlotCount; ++slot)
    {
        addRows (context, slotTankSwitchRows, { slot });
        addTankControls (context, slot);
    }

    // This loop and its neighbours stay separate on purpose of order: a single loop over the slots
    // would put slot 1's bands and peak rows ahead of slot 2's tank rows.
    for (int slot = 1; slot <= fxSlotCount; ++slot)
    {
        addRows (context, slotBandsSwitchRows, { slot });
        addControls (context, bandsFamily, slot, bandDynamicsControls, 1, kBandDynamicsControlCount);
    }

    for (int slot = 1; slot <= fxSlotCount; ++slot)
    {
        addRows (context, slotPeakSwitchRows, { slot });
        addControls (context, peakFamily, slot, peakCompressorControls, 1, kPeakCompressorControlCount);
    }

    addRowsPerUnit (context, slotStereoLevelRows, 1, fxSlotCount);
    addRowsPerUnit (context, slotMixLawRows, 1, fxSlotCount);
}

} // namespace

// The sequence of calls is the sequence in which the parameters are added. Moving a call, or
// inserting a row into an earlier group, shifts the position of everything behind it, even though
// the ids stay the same.
void addToneOvertoneAndCircuitParameters (AdderContext& context)
{
    // 1: tone filter, filter feedback drive and loop tone.
    addToneFilters (context);
    addRowsPerUnit (context, filterFeedbackDriveRows, 1, filterLoopCount);
    addRowsPerUnit (context, filterLoopToneRows, 1, filterLoopCount);

    // 2: the Overtone engine and its editable spectrum.
    addOvertoneEngines (context);
    addOvertoneSpectra (context);

    // 3: wave circuit and partial structure.
    addSourceDesigns (context);

    // 4: contours, comb and phase feedback, exciters, triggers, fold, MSEG laws.
    addRowsPerUnit (context, filterContourRows, 1, filterLoopCount);
    addRowsPerUnit (context, envelopeContourRows, 1, contourEnvelopeCount);
    addRowsPerUnit (context, filterCombRows, 1, filterLoopCount);
    addExciters (context);
    addRowsPerUnit (context, envelopeTriggerRows, firstTriggeredEnvelope, lastTriggeredEnvelope);
    addRows (context, seriesAndNoteStartRows);
    addRowsPerUnit (context, slotFoldRows, 1, fxSlotCount);
    addRowsPerUnit (context, filterPhaseNetworkRows, 1, filterLoopCount);
    addRowsPerUnit (context, msegCurveLawRows, 1, msegLoopCount);
    addRowsPerUnit (context, msegPointTimingRows, 1, msegLoopCount);
    addRowsPerUnit (context, filterResonanceCurveRows, 1, filterLoopCount);

    // 5: the later wave-circuit controls with the filter rows between them.
    addWaveCircuitControls (context, 22, 22);
    // Neighbouring calls must not be merged, although their row numbers join up. As written, row
    // 22 of all four sources comes before row 23 of OSC 1; one call for 22 to 32 would add all
    // eleven rows of OSC 1 before OSC 2 gets its row 22.
    addWaveCircuitControls (context, 23, 29);
    addWaveCircuitControls (context, 30, 32);
    addRowsPerUnit (context, filterLevelContourRows, 1, filterLoopCount);
    addRowsPerUnit (context, filterLoopCoupledRows, 1, filterLoopCount);
    addWaveCircuitControls (context, 33, 35);
    // The loop drive rows sit between wave-circuit controls 35 and 36, so the two groups of
    // wave-circuit rows around them cannot be joined without moving these parameters.
    addRowsPerUnit (context, filterLoopDriveRows, 1, filterLoopCount);
    addWaveCircuitControls (context, 36, 38);
    addWaveCircuitControls (context, 39, 39);
    addWaveCircuitControls (context, 40, 40);

    // 6: graph branches and auxiliary sends.
    addRows (context, graphMainBranchRows);
    // Placement and empty return exist for each auxiliary, while the two sends that follow are
    // single settings and need no unit number.
    addRowsPerUnit (context, graphAuxiliaryRows, 1, auxiliaryCount);
    addRows (context, graphAuxiliarySendRows);

    // 7: FX slot circuits.
    addFxCircuits (context);
}

} // namespace velmor::catalogue
