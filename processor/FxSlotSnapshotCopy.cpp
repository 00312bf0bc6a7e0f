// Capturing one FX slot into a snapshot record and writing a record back:
// the slot clipboard's copy and paste, which the A/B store uses as well. A
// capture holds the settings of every catalogue type, whatever type the slot
// holds, so a pasted slot finds the source's settings for any type it is
// switched to later.

#include "fx/rack/FxTypeCatalogue.h"
#include "processor/FxSlotIds.h"
#include "processor/FxSlotSnapshot.h"
#include "processor/SlotImpulseSettings.h"
#include "processor/UndoTransactions.h"
#include "processor/VelmoraAudioProcessor.h"

#include <algorithm>

namespace velmor
{

// Entry i lives in snapshot cell firstFixedEffectCell + i, for capture and write alike: "DistMode"
// is in cell 15, "QuorrelTwist" in 67 and "DuskelMode" in 85, the last of the 86 cells. Adding a
// name means raising this array's size, its declaration and cellCount together.
const std::array<const char*, 71> fxFixedEffectSuffixes{
    "DistMode",
    "DistDriveDb",
    "DistOutputDb",
    "ChorusRateHz",
    "ChorusDepthMs",
    "ChorusDelayMs",
    "ChorusFeedback",
    "PhaserRateHz",
    "PhaserDepth",
    "PhaserFeedback",
    "DimensionRateHz",
    "DimensionDepthMs",
    "DimensionDelayMs",
    "DimensionWidth",
    "FlangerRateHz",
    "FlangerDepthMs",
    "FlangerDelayMs",
    "FlangerFeedback",
    "FlangerStereoPhase",
    "DelayTimeLeftMs",
    "DelayTimeRightMs",
    "DelayFeedback",
    "DelayCrossFeedback",
    "DelayLowpassHz",
    "ReverbSize",
    "ReverbDamping",
    "ReverbWidth",
    "ReverbPreDelayMs",
    "EqLowFrequencyHz",
    "EqLowGainDb",
    "EqMidFrequencyHz",
    "EqMidGainDb",
    "EqMidQ",
    "EqHighFrequencyHz",
    "EqHighGainDb",
    "CompressorThresholdDb",
    "CompressorRatio",
    "CompressorAttackMs",
    "CompressorReleaseMs",
    "CompressorKneeDb",
    "CompressorMakeupDb",
    "LimiterThresholdDb",
    "LimiterCeilingDb",
    "LimiterReleaseMs",
    "LimiterKneeDb",
    "DelayRouting",
    "DelayTempoSync",
    "DelaySyncLeftDivision",
    "DelaySyncRightDivision",
    "ReverbInputMode",
    "ReverbPreDelaySync",
    "ReverbPreDelayDivision",
    "QuorrelTwist",
    "QuorrelBodyHz",
    "QuorrelBite",
    "QuorrelCoupling",
    "QuorrelKeepLow",
    "QuorrelCharacter",
    "QuorrelQuality",
    "KettrixMetal",
    "KettrixToneHz",
    "KettrixAttack",
    "KettrixRaw",
    "KettrixKeepLow",
    "KettrixQuality",
    "DuskelHeat",
    "DuskelBody",
    "DuskelPressure",
    "DuskelToneHz",
    "DuskelKeepLow",
    "DuskelMode",
};

} // namespace velmor

namespace
{

using velmor::FxSlotSnapshot;

constexpr int slotCount = 16;
constexpr int lastMixLaw = 3;
constexpr int lastBranch = 2;
// Catalogue types that the record loops treat specially. Through fxSettingsRecordType, type 14 is
// record 0 and type 28 is record 14, while type 33 is record 18 because 32 has no record.
constexpr int spaceReverbType = 14;
constexpr int characterDelayType = 15;
constexpr int stereoToolsType = 17;
constexpr int fuzzDriveType = 19;
constexpr int flangerType = 25;
constexpr int parametricEqType = 26;
constexpr int dynamicsType = 27;
constexpr int compressorType = 28;
constexpr int toneFilterType = 33;
// Switches are read as floats and count as on from this value upwards: 0.5 is on, 0.49 is off.
// Writing back uses exactly 0 or 1, so a switch survives the round trip.
constexpr float switchOn = 0.5f;
// The contour EQ scale and the mixer level are percentages as parameters but fractions in a
// record: 50 is captured as 0.5 and written back as 50. The two factors must stay inverse to each
// other.
constexpr float percent = 0.01f;
constexpr float hundred = 100.0f;

/** The frame cells after the stack-unison block, with the suffix each holds. */
constexpr std::pair<int, const char*> frameCells[] = {
    { FxSlotSnapshot::overdriveStagesCell, "OverdriveStagesV160" },
    { FxSlotSnapshot::belowExpansionCell, "BelowExpansionV161" },
    { FxSlotSnapshot::movingSpaceCell, "MovingSpaceV186" },
    { FxSlotSnapshot::utilityWidthScaleCell, "UtilityWidthScaleV162" },
    { FxSlotSnapshot::outputPositionCell, "OutputPositionV2" },
    { FxSlotSnapshot::qualityCell, "Quality" },
};

/** Cells that hold whole numbers: their values are truncated when captured. */
bool isWholeNumberCell (int cell) noexcept
{
    // Of the frame cells, only the utility width scale and the output position are left out here,
    // so those two keep their fractional part.
    return cell == FxSlotSnapshot::overdriveStagesCell || cell == FxSlotSnapshot::belowExpansionCell ||
           cell == FxSlotSnapshot::movingSpaceCell || cell == FxSlotSnapshot::qualityCell;
}

// Entry n names the parameter behind tankValues[n] in both directions, so the order must match
// that array's meaning. The loops run to tankValues.size(), which must not exceed these 13 names.
const char* const tankSuffixes[13] = { "TankPredelayV42",    "TankDecayV42",       "TankDampingV42",
                                       "TankHighCutV42",     "TankLowCutV42",      "TankSizeV42",
                                       "TankWidthV42",       "TankMotionDepthV42", "TankMotionRateV42",
                                       "TankMotionPhaseV42", "TankStereoPhaseV42", "TankMotionOffsetV42",
                                       "TankRightRateV42" };

// Valid for cells 0 to 7. Cell 0 is the unnumbered switch, so the number in the name equals the
// cell: 3 gives "StackUnisonP3V218".
juce::String stackUnisonSuffix (int cell)
{
    return cell == 0 ? juce::String ("StackUnisonV218") : "StackUnisonP" + juce::String (cell) + "V218";
}
// Parameter names count from 1 and arrays from 0, so callers pass index + 1: "BandsP", 10 and
// "V43" give "BandsP10V43", which belongs to bandsValues[9].
juce::String numberedSuffix (const char* stem, int n, const char* version = "")
{
    return stem + juce::String (n) + version;
}

// Drops the fraction towards zero, without rounding: 2.9 becomes 2 and -1.5 becomes -1. The value
// must fit an int, since the conversion is undefined otherwise.
float truncated (float value) noexcept
{
    return static_cast<float> (static_cast<int> (value));
}

} // namespace

void VelmoraAudioProcessor::copyFxSlotToClipboard (int slot)
{
    // An index outside the rack is moved to the nearest slot instead of being refused: -1 copies
    // slot 0 and 20 copies slot 15.
    const int s = std::clamp (slot, 0, slotCount - 1);
    const auto read = [this, s] (const juce::String& suffix)
    { return readParameterPlain (velmor::fxSlotId (s, suffix), 0.0f); };
    const auto whole = [&read] (const juce::String& suffix) { return static_cast<int> (read (suffix)); };
    const auto on = [&read] (const juce::String& suffix) { return read (suffix) >= switchOn; };

    auto& c = fxSlotClipboard;
    c.hasData = true;

    // Impulse fields live in the state tree, not in parameters. If the rack child does not exist,
    // getChildWithName returns an invalid tree and the property reads below give their defaults,
    // such as an empty id and a scale of 1.0. Copying therefore does not need to create the child.
    const auto rack = parameters.state.getChildWithName ("FxRackState");
    c.impulseId = rack.getProperty (velmor::impulsekey::id (s), "").toString();
    c.impulseScale = static_cast<double> (rack.getProperty (velmor::impulsekey::scale (s), 1.0));
    c.impulsePeakNormalise = getFxSlotImpulsePeakNormalise (s);
    c.impulseDesign = rack.getProperty (velmor::impulsekey::design (s), 0);
    c.impulseMinimumPhase = rack.getProperty (velmor::impulsekey::minimumPhase (s), 0);
    c.impulseDecay = rack.getProperty (velmor::impulsekey::decay (s), 0);

    c.type = getFxSlotType (s);
    c.enabled = whole ("Enabled");
    c.inputDb = read ("InputDb");
    c.outputDb = read ("OutputDb");
    c.mix = read ("Mix");
    // The mix law is limited to 0..3 here, at capture; writeFxSlotSnapshot writes the stored
    // number as it is.
    c.mixLaw = std::clamp (whole ("MixLawV46"), 0, lastMixLaw);
    c.vectorMix = whole ("VectorMixV88");
    c.vectorOutput = whole ("VectorOutputV88");
    c.outputAfterMix = whole ("OutputPostMixV169");
    c.singleCompressorPath = whole ("SingleCompPathV170");

    for (int cell = 0; cell < FxSlotSnapshot::overdriveStagesCell; ++cell)
        c.cells[(size_t) cell] = read (stackUnisonSuffix (cell));
    // Cell 13 is absent from frameCells because the branch is not read by suffix; it has its own
    // getter here and its own writer on paste.
    for (const auto& [cell, suffix] : frameCells)
        c.cells[(size_t) cell] = isWholeNumberCell (cell) ? truncated (read (suffix)) : read (suffix);
    c.cells[(size_t) FxSlotSnapshot::branchCell] = static_cast<float> (getFxSlotBranch (s));
    for (size_t i = 0; i < velmor::fxFixedEffectSuffixes.size(); ++i)
        c.cells[(size_t) FxSlotSnapshot::firstFixedEffectCell + i] = read (velmor::fxFixedEffectSuffixes[i]);

    // The record index alone fixes the type, so the type tests below select the same record at
    // every copy, whatever the slot currently holds. Type 26, for example, is always record 12.
    for (int record = 0; record < FxSlotSnapshot::settingsCount; ++record)
    {
        const int t = velmor::fxSettingsRecordType (record);
        const auto key = juce::String (velmor::getFxTypeInfo (t).key);
        auto& r = c.settings[(size_t) record];

        r.mode = whole (key + "Mode");
        // Control n + 1 goes to element n. The catalogue's counts bound this loop and the detail
        // loop, so they must not exceed the sizes of the two arrays in the settings record.
        for (int n = 0; n < velmor::getFxTypeInfo (t).controlCount; ++n)
            r.controlValues[(size_t) n] = read (key + "P" + juce::String (n + 1));
        for (int n = 0; n < velmor::getFxTypeControlTable (t).count; ++n)
            r.detailValues[(size_t) n] = read (key + "D" + juce::String (n + 1));
        // The tone filter's Sync and Division are never read: its record gets off and the default
        // division, and the write side skips both for this type.
        r.syncEnabled = t != toneFilterType && on (key + "Sync");
        r.syncDivision = t != toneFilterType ? whole (key + "Division") : velmor::kFxTypeDivisionDefaultIndex;
        // From here on the suffixes carry no type key, so the slot has a single such parameter,
        // and just one record takes its value. Other types get a neutral value.
        r.echoVariant = t == characterDelayType ? whole ("EchoVariant") : 0;

        const bool drive = t == fuzzDriveType;
        r.mathFold = drive ? whole ("MathFoldV25") : 0;
        r.driveCircuit = drive ? whole ("DriveCircuitV38") : 0;
        r.driveCompensate = drive && on ("DriveCompensateV38");
        r.driveAmount = drive ? read ("DriveAmountV41") : 0.0f;

        r.contourEqEnabled = t == parametricEqType && on ("ContourEQV39");
        if (t == parametricEqType)
        {
            r.contourEqFrequency = read ("ContourEQFrequencyV39");
            r.contourEqGain = read ("ContourEQGainV39");
            r.contourEqQ = read ("ContourEQQV39");
            r.contourEqScale = read ("ContourEQScaleV39") * percent;
        }

        // The && reads the parameter only for this type; for the others the flag is false without
        // a lookup.
        r.tankCircuit = t == spaceReverbType && on ("TankCircuitV42");
        if (t == spaceReverbType)
        {
            r.tankWidthLaw = on ("TankWidthLawV202");
            r.shimmerWidthLaw = on ("ShimmerWidthLawV224");
            for (size_t n = 0; n < r.tankValues.size(); ++n)
                r.tankValues[n] = read (tankSuffixes[n]);
            r.shimmerGate = on ("ShimmerGate");
            r.shimmerTails = on ("ShimmerTails");
            r.shimmerCascade = on ("ShimmerCascade");
        }
        if (t == flangerType)
            r.lumenFlanger = whole ("LumenFlangerV210");

        r.bandsCircuit = t == dynamicsType && on ("BandsCircuitV43");
        r.bandsTopology = t == dynamicsType && on ("BandsTopologyV74");
        if (t == dynamicsType)
            for (size_t n = 0; n < r.bandsValues.size(); ++n)
                r.bandsValues[n] = read (numberedSuffix ("BandsP", (int) n + 1, "V43"));

        r.peakCircuit = t == compressorType && on ("PeakCircuitV44");
        if (t == compressorType)
            for (size_t n = 0; n < r.peakValues.size(); ++n)
                r.peakValues[n] = read (numberedSuffix ("PeakP", (int) n + 1, "V44"));

        r.mixerCircuit = t == stereoToolsType && on ("MixerCircuitV45");
        // Unlike the switch above, the level is read into every record. Only the copy in the
        // stereo tools record, number 3, is written back.
        r.mixerLevel = read ("MixerLevelV45") * percent;
    }
}

bool VelmoraAudioProcessor::pasteFxSlot (int slot)
{
    // With nothing copied yet, the method leaves before the undo step is opened, so the slot and
    // the undo history are untouched and the caller learns of it from the result.
    if (!fxSlotClipboard.hasData)
        return false;

    // The step must be a named local: it then lives until the return, and the whole write below
    // happens within its lifetime. A temporary would end on this line.
    const velmor::undo::ClosedNamedStep step (parameters, undoManager, velmor::undo::stepName::pasteFxSlot);
    writeFxSlotSnapshot (std::clamp (slot, 0, slotCount - 1), fxSlotClipboard);
    return true;
}

// Writes any snapshot, not just the clipboard, and opens no undo step of its own, so grouping the
// changes is up to the caller. The slot index is not clamped here either; it must already be
// 0..15.
void VelmoraAudioProcessor::writeFxSlotSnapshot (int s, const velmor::FxSlotSnapshot& c)
{
    const auto write = [this, s] (const juce::String& suffix, float value)
    { setParameterIfChanged (velmor::fxSlotId (s, suffix), value); };
    const auto flag = [] (bool on) { return on ? 1.0f : 0.0f; };

    setFxSlotTypeCode (s, c.type);
    write ("Enabled", static_cast<float> (c.enabled));
    write ("InputDb", c.inputDb);
    write ("OutputDb", c.outputDb);
    write ("Mix", c.mix);
    write ("MixLawV46", static_cast<float> (c.mixLaw));
    write ("VectorMixV88", static_cast<float> (c.vectorMix));
    write ("VectorOutputV88", static_cast<float> (c.vectorOutput));
    write ("OutputPostMixV169", static_cast<float> (c.outputAfterMix));
    write ("SingleCompPathV170", static_cast<float> (c.singleCompressorPath));
    for (int cell = 0; cell < FxSlotSnapshot::overdriveStagesCell; ++cell)
        write (stackUnisonSuffix (cell), c.cells[(size_t) cell]);
    for (const auto& [cell, suffix] : frameCells)
        write (suffix, c.cells[(size_t) cell]);

    // Unlike the capture, writing needs a real rack tree, as the impulse fields and the branch are
    // stored through it.
    auto rack = ensureFxRackState();
    writeImpulseTree (
        [&]
        {
            rack.setProperty (velmor::impulsekey::id (s), c.impulseId, &undoManager);
            rack.setProperty (velmor::impulsekey::scale (s), c.impulseScale, &undoManager);
            rack.setProperty (velmor::impulsekey::peak (s), c.impulsePeakNormalise, &undoManager);
            rack.setProperty (velmor::impulsekey::design (s), c.impulseDesign, &undoManager);
            rack.setProperty (velmor::impulsekey::minimumPhase (s), c.impulseMinimumPhase, &undoManager);
            rack.setProperty (velmor::impulsekey::decay (s), c.impulseDecay, &undoManager);
        });
    // This has to follow the property writes, so that the tree passed on already holds the pasted
    // id, scale and other impulse fields.
    syncSlotImpulses (rack);
    // The branch travels as a float cell, so it is turned back into an int and limited to 0..2
    // before it is stored.
    writeFxSlotBranch (
        rack, s, std::clamp (static_cast<int> (c.cells[(size_t) FxSlotSnapshot::branchCell]), 0, lastBranch));

    for (size_t i = 0; i < velmor::fxFixedEffectSuffixes.size(); ++i)
        write (velmor::fxFixedEffectSuffixes[i], c.cells[(size_t) FxSlotSnapshot::firstFixedEffectCell + i]);

    // All 42 records are written, not just the one for the pasted type. Each shared suffix is
    // written under a test for its one owning type; otherwise later records would overwrite it
    // with their neutral values.
    for (int record = 0; record < FxSlotSnapshot::settingsCount; ++record)
    {
        const int t = velmor::fxSettingsRecordType (record);
        const auto key = juce::String (velmor::getFxTypeInfo (t).key);
        const auto& r = c.settings[(size_t) record];

        write (key + "Mode", static_cast<float> (r.mode));
        if (t == characterDelayType)
            write ("EchoVariant", static_cast<float> (r.echoVariant));
        if (t == stereoToolsType)
        {
            write ("MixerCircuitV45", flag (r.mixerCircuit));
            write ("MixerLevelV45", r.mixerLevel * hundred);
        }
        if (t == fuzzDriveType)
        {
            write ("MathFoldV25", static_cast<float> (r.mathFold));
            write ("DriveCircuitV38", static_cast<float> (r.driveCircuit));
            write ("DriveCompensateV38", flag (r.driveCompensate));
            write ("DriveAmountV41", r.driveAmount);
        }
        if (t == parametricEqType)
        {
            write ("ContourEQV39", flag (r.contourEqEnabled));
            write ("ContourEQFrequencyV39", r.contourEqFrequency);
            write ("ContourEQGainV39", r.contourEqGain);
            write ("ContourEQQV39", r.contourEqQ);
            write ("ContourEQScaleV39", r.contourEqScale * hundred);
        }
        if (t == dynamicsType)
        {
            write ("BandsCircuitV43", flag (r.bandsCircuit));
            write ("BandsTopologyV74", flag (r.bandsTopology));
            for (size_t n = 0; n < r.bandsValues.size(); ++n)
                write (numberedSuffix ("BandsP", (int) n + 1, "V43"), r.bandsValues[n]);
        }
        if (t == compressorType)
        {
            write ("PeakCircuitV44", flag (r.peakCircuit));
            for (size_t n = 0; n < r.peakValues.size(); ++n)
                write (numberedSuffix ("PeakP", (int) n + 1, "V44"), r.peakValues[n]);
        }

        for (int n = 0; n < velmor::getFxTypeControlTable (t).count; ++n)
            write (key + "D" + juce::String (n + 1), r.detailValues[(size_t) n]);
        // Skipping the tone filter matches the capture, whose placeholder sync values for that
        // type never came from parameters.
        if (t != toneFilterType)
        {
            write (key + "Sync", flag (r.syncEnabled));
            write (key + "Division", static_cast<float> (r.syncDivision));
            if (t == flangerType)
                write ("LumenFlangerV210", static_cast<float> (r.lumenFlanger));
        }
        if (t == spaceReverbType)
        {
            write ("TankCircuitV42", flag (r.tankCircuit));
            write ("TankWidthLawV202", flag (r.tankWidthLaw));
            write ("ShimmerWidthLawV224", flag (r.shimmerWidthLaw));
            for (size_t n = 0; n < r.tankValues.size(); ++n)
                write (tankSuffixes[n], r.tankValues[n]);
            write ("ShimmerGate", flag (r.shimmerGate));
            write ("ShimmerTails", flag (r.shimmerTails));
            write ("ShimmerCascade", flag (r.shimmerCascade));
        }
        // The element-to-name mapping must mirror the capture: controlValues[0] returns to "P1".
        // Both sides take the count from the same catalogue entry, so exactly the captured
        // elements are written.
        for (int n = 0; n < velmor::getFxTypeInfo (t).controlCount; ++n)
            write (key + "P" + juce::String (n + 1), r.controlValues[(size_t) n]);
    }
}
