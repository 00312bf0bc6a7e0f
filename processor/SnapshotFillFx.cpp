/*
 * Turns cached parameter values into the FxRackConfiguration: raw stored numbers become clamped
 * choices, switches, fractions and beat lengths. fillFxRack first writes the rack-wide part
 * (levels, order, branches, legacy chain, graph outputs) and then each slot in turn. Within a slot
 * the type is decoded first, because the helpers that follow use slot.type to pick the parameter
 * table and the settings block they fill. Cached values come through the ParameterValueCache,
 * while the routing mode, rack order, branches, hold words and tempo come from the
 * SnapshotFillContext. The functions here are noexcept and write into storage the caller owns.
 */
#include "parameters/DivisionChoices.h"
#include "processor/FxSlotFixedControls.h"
#include "processor/SnapshotFillParts.h"

#include <cmath>
#include <limits>

namespace velmor::snapshotfill
{

namespace
{

/** The type-specific controls of the slot's current type, read with relaxed
    loads and only for that type: the main controls first, then the detail rows,
    as far as the slot's catalogue values reach. */
void fillTypeValues (FxSlotConfig& slot, const ParameterValueCache::FxSlot& p) noexcept
{
    // A negative index means this type has no table of its own; the slot's catalogue values then
    // stay as they were, they are not zeroed.
    const int table = ParameterValueCache::fxTableOfType (slot.type);
    if (table < 0)
        return;

    const auto& entry = p.typeTables[(size_t) table];
    // Both loops share this position, so detail rows start right behind the last control with no
    // gap: 7 controls and 3 details land in 0..6 and 7..9. When the array is full, the remaining
    // rows are dropped.
    size_t next = 0;

    for (int k = 0; k < entry.controlCount && next < slot.catalogueValues.size(); ++k)
        slot.catalogueValues[next++] = readValue (entry.controls[(size_t) k]);

    for (int k = 0; k < entry.detailCount && next < slot.catalogueValues.size(); ++k)
        slot.catalogueValues[next++] = readValue (entry.details[(size_t) k]);
}

// These codes are compared with slot.type in fillTypeSettings to choose which extra fields a type
// gets. They have to agree with the codes fxSlotTypeFromCode returns; a mismatch compiles and
// silently fills the wrong extras.
constexpr int shimmerType = 14;
constexpr int echoType = 15;
constexpr int mixerType = 17;
constexpr int driveType = 19;
constexpr int lumenFlangerType = 25;
constexpr int contourEqType = 26;
constexpr int bandsType = 27;
constexpr int peakType = 28;
constexpr int vectorEffectsType = 34;
// Inclusive limits of the overdrive stage count; the lower one also stands in for a stored value
// that is not finite.
constexpr int firstDriveStage = 1, lastDriveStage = 8;
constexpr int vectorStereoType = 36;
constexpr int vectorDynamicsType = 40;
constexpr int lastBelowExpansion = 7;
constexpr int sharedCircuitType = 35; ///< mode 2 honours the tank width law, mode 3 the bands topology
constexpr int sharedCircuitTankMode = 2;
constexpr int sharedCircuitBandsMode = 3;
// Division index used when a type's table has no division parameter, so syncDivision still holds a
// defined value.
constexpr int defaultDivision = 6;
// Lengths of three runs of consecutive fixed controls. The loops add k to the position of the
// run's first name, so each length must match the order of the names; the static_asserts further
// down check that.
constexpr int peakControlCount = 7;
constexpr int bandsControlCount = 25;
constexpr int tankControlCount = 13;

/** One fixed control of the slot, by its suffix's cache position. */
float fixed (const ParameterValueCache::FxSlot& p, int index) noexcept
{
    // The index is expected to come from fxFixedControl, or from a run that starts there; no range
    // check happens here.
    return readValue (p.fixedControls[(size_t) index]);
}

bool fixedOn (const ParameterValueCache::FxSlot& p, int index) noexcept
{
    return snapshotconv::switchValue (fixed (p, index));
}

// Integer reading of a choice: the fraction is dropped towards zero, so 2.9 gives 2 and -0.5 gives
// 0. NaN and infinity give 0, since converting them to int is undefined. No range is applied, so
// callers that need one clamp the result themselves.
int fixedTruncated (const ParameterValueCache::FxSlot& p, int index) noexcept
{
    const float v = fixed (p, index);
    return std::isfinite (v) ? static_cast<int> (std::trunc (v)) : 0;
}

// Scales first and clamps afterwards, so the limits are in the scaled unit: a stored 90 with scale
// 0.01 and a limit of 0.8 gives 0.8.
float fixedScaled (const ParameterValueCache::FxSlot& p, int index, float scale, float low, float high) noexcept
{
    const float v = fixed (p, index) * scale;
    // std::clamp would hand NaN straight through because its comparisons are all false, hence the
    // separate test. NaN becomes the lower limit, which for a bipolar control such as feedback is
    // the negative end, not zero.
    return std::isnan (v) ? low : std::clamp (v, low, high);
}

/** The branded effects: fractions of their percentages, tones in Hz, switches. */
void fillBrandedEffects (FxSlotConfig& slot, const ParameterValueCache::FxSlot& p) noexcept
{
    // These values are read for every slot type. Percentages are divided without a clamp, so a
    // stored 120 arrives as 1.2. Most go into the legacy block, but character, one quality switch,
    // one keep-low switch and one mode live directly on the slot.
    auto& e = slot.legacy;
    e.quorrelTwist = fixed (p, fxFixedControl ("QuorrelTwist")) / 100.0f;
    e.quorrelBodyHz = fixed (p, fxFixedControl ("QuorrelBodyHz"));
    e.quorrelBite = fixed (p, fxFixedControl ("QuorrelBite")) / 100.0f;
    e.quorrelCoupling = fixed (p, fxFixedControl ("QuorrelCoupling")) / 100.0f;
    e.quorrelKeepLow = fixedOn (p, fxFixedControl ("QuorrelKeepLow"));
    slot.quorrelCharacter = fixedTruncated (p, fxFixedControl ("QuorrelCharacter"));
    slot.quorrelQuality = fixedOn (p, fxFixedControl ("QuorrelQuality"));
    e.kettrixMetal = fixed (p, fxFixedControl ("KettrixMetal")) / 100.0f;
    e.kettrixToneHz = fixed (p, fxFixedControl ("KettrixToneHz"));
    e.kettrixAttack = fixed (p, fxFixedControl ("KettrixAttack")) / 100.0f;
    e.kettrixRaw = fixed (p, fxFixedControl ("KettrixRaw")) / 100.0f;
    e.kettrixKeepLow = fixedOn (p, fxFixedControl ("KettrixKeepLow"));
    e.kettrixQuality = fixedOn (p, fxFixedControl ("KettrixQuality"));
    e.duskelHeat = fixed (p, fxFixedControl ("DuskelHeat")) / 100.0f;
    e.duskelBody = fixed (p, fxFixedControl ("DuskelBody")) / 100.0f;
    e.duskelPressure = fixed (p, fxFixedControl ("DuskelPressure")) / 100.0f;
    e.duskelToneHz = fixed (p, fxFixedControl ("DuskelToneHz"));
    slot.duskelKeepLow = fixedOn (p, fxFixedControl ("DuskelKeepLow"));
    slot.duskelMode = fixedOn (p, fxFixedControl ("DuskelMode"));
}

/** The ten classic effect blocks, always filled, each at full mix. */
void fillClassicBlocks (FxSlotConfig& slot, const ParameterValueCache::FxSlot& p, double tempoBpm) noexcept
{
    // Filled whatever the slot's type is. The mix fields are fixed at 1 because the slot's own
    // dry/wet amount is stored once, in slot.mix by fillFxSlot.
    auto& e = slot.legacy;
    e.distortionMode = std::clamp (fixedTruncated (p, fxFixedControl ("DistMode")), 0, 3);
    e.distortionDriveDb = fixed (p, fxFixedControl ("DistDriveDb"));
    e.distortionOutputDb = fixed (p, fxFixedControl ("DistOutputDb"));
    e.distortionMix = 1.0f;

    e.chorusRateHz = fixed (p, fxFixedControl ("ChorusRateHz"));
    e.chorusDepthMs = fixed (p, fxFixedControl ("ChorusDepthMs"));
    e.chorusDelayMs = fixed (p, fxFixedControl ("ChorusDelayMs"));
    // A percentage becomes a signed fraction held inside ±0.8, so the loop gain stays below one:
    // -100 gives -0.8, 50 gives 0.5.
    e.chorusFeedback = fixedScaled (p, fxFixedControl ("ChorusFeedback"), 0.01f, -0.8f, 0.8f);
    e.chorusMix = 1.0f;

    e.phaserRateHz = fixed (p, fxFixedControl ("PhaserRateHz"));
    e.phaserDepth = fixedScaled (p, fxFixedControl ("PhaserDepth"), 0.01f, 0.0f, 1.0f);
    e.phaserFeedback = fixedScaled (p, fxFixedControl ("PhaserFeedback"), 0.01f, -0.9f, 0.9f);
    e.phaserMix = 1.0f;

    // Assigned by position, so the order here must follow the member order of the target struct:
    // rate, depth, delay, width, mix. The flanger and limiter blocks below depend on their order
    // in the same way.
    e.dimension = { fixed (p, fxFixedControl ("DimensionRateHz")),
                    fixed (p, fxFixedControl ("DimensionDepthMs")),
                    fixed (p, fxFixedControl ("DimensionDelayMs")),
                    fixedScaled (p, fxFixedControl ("DimensionWidth"), 0.01f, 0.0f, 1.0f),
                    1.0f };
    // The stereo phase is stored in degrees and scaled by 1/180, so 90 becomes 0.5 and anything
    // from 180 upwards becomes 1. Feedback is limited to ±0.95.
    e.flanger = { fixed (p, fxFixedControl ("FlangerRateHz")),
                  fixed (p, fxFixedControl ("FlangerDepthMs")),
                  fixed (p, fxFixedControl ("FlangerDelayMs")),
                  fixedScaled (p, fxFixedControl ("FlangerFeedback"), 0.01f, -0.95f, 0.95f),
                  fixedScaled (p, fxFixedControl ("FlangerStereoPhase"), 1.0f / 180.0f, 0.0f, 1.0f),
                  1.0f };

    e.eqLowHz = fixed (p, fxFixedControl ("EqLowFrequencyHz"));
    e.eqLowGainDb = fixed (p, fxFixedControl ("EqLowGainDb"));
    e.eqMidHz = fixed (p, fxFixedControl ("EqMidFrequencyHz"));
    e.eqMidGainDb = fixed (p, fxFixedControl ("EqMidGainDb"));
    e.eqMidQ = fixed (p, fxFixedControl ("EqMidQ"));
    e.eqHighHz = fixed (p, fxFixedControl ("EqHighFrequencyHz"));
    e.eqHighGainDb = fixed (p, fxFixedControl ("EqHighGainDb"));

    e.compressorThresholdDb = fixed (p, fxFixedControl ("CompressorThresholdDb"));
    e.compressorRatio = fixed (p, fxFixedControl ("CompressorRatio"));
    e.compressorAttackMs = fixed (p, fxFixedControl ("CompressorAttackMs"));
    e.compressorReleaseMs = fixed (p, fxFixedControl ("CompressorReleaseMs"));
    e.compressorKneeDb = fixed (p, fxFixedControl ("CompressorKneeDb"));
    e.compressorMakeupDb = fixed (p, fxFixedControl ("CompressorMakeupDb"));

    e.limiter = { fixed (p, fxFixedControl ("LimiterThresholdDb")),
                  fixed (p, fxFixedControl ("LimiterCeilingDb")),
                  fixed (p, fxFixedControl ("LimiterReleaseMs")),
                  fixed (p, fxFixedControl ("LimiterKneeDb")) };

    e.delayTimeLeftMs = fixed (p, fxFixedControl ("DelayTimeLeftMs"));
    e.delayTimeRightMs = fixed (p, fxFixedControl ("DelayTimeRightMs"));
    // Both feedback paths are capped below one: a stored 100 gives 0.94 here and 0.9 for the cross
    // path.
    e.delayFeedback = fixedScaled (p, fxFixedControl ("DelayFeedback"), 0.01f, 0.0f, 0.94f);
    e.delayCrossFeedback = fixedScaled (p, fxFixedControl ("DelayCrossFeedback"), 0.01f, 0.0f, 0.9f);
    e.delayLowpassHz = fixed (p, fxFixedControl ("DelayLowpassHz"));
    slot.delayRouting = std::clamp (fixedTruncated (p, fxFixedControl ("DelayRouting")), 0, 1);
    e.delayTempoSync = fixedOn (p, fxFixedControl ("DelayTempoSync"));
    // Value A is the left division and value B the right one, both in beats. They are computed
    // even with sync off, so the flag and the beats are always from the same fill and the times in
    // ms remain available beside them.
    e.delayValueA =
        static_cast<float> (noteDivisionToBeats (fixedTruncated (p, fxFixedControl ("DelaySyncLeftDivision"))));
    e.delayValueB =
        static_cast<float> (noteDivisionToBeats (fixedTruncated (p, fxFixedControl ("DelaySyncRightDivision"))));
    e.delayTempoBpm = tempoBpm;
    e.delayMix = 1.0f;

    e.reverbSize = fixedScaled (p, fxFixedControl ("ReverbSize"), 0.01f, 0.0f, 1.0f);
    e.reverbDamping = fixedScaled (p, fxFixedControl ("ReverbDamping"), 0.01f, 0.0f, 1.0f);
    e.reverbWidth = fixedScaled (p, fxFixedControl ("ReverbWidth"), 0.01f, 0.0f, 1.0f);
    e.reverbPreDelayMs = fixed (p, fxFixedControl ("ReverbPreDelayMs"));
    e.reverbInputMode = std::clamp (fixedTruncated (p, fxFixedControl ("ReverbInputMode")), 0, 1);
    e.reverbPreDelaySync = fixedOn (p, fxFixedControl ("ReverbPreDelaySync"));
    // The pre-delay index goes through shortDivisionToBeats, whereas the delay uses
    // noteDivisionToBeats. Keep the two lookups apart when changing either list, since each index
    // is only meaningful in its own one.
    e.reverbValue =
        static_cast<float> (shortDivisionToBeats (fixedTruncated (p, fxFixedControl ("ReverbPreDelayDivision"))));
    e.reverbTempoBpm = tempoBpm;
    e.reverbMix = 1.0f;
}

/** Dynamics Tools' multiband values, carried by the current type's record:
    band gains from dB (-24..24) to linear, curve points within -60..48 dB
    (0 dB for a value that is not a number). */
void fillMultiband (FxSlotSettings& set, const ParameterValueCache::FxSlot& p) noexcept
{
    // The loops below take their lengths from the destination arrays, so the cache must provide at
    // least as many gains and curve points.
    set.multibandTransfer = on (p.multibandTransfer);
    set.multibandSilentStart = on (p.multibandSilentStart);
    for (size_t b = 0; b < set.multibandGains.size(); ++b)
        set.multibandGains[b] = clampedDbGain (p.multibandGains[b]);
    for (size_t k = 0; k < set.multibandCurve.size(); ++k)
    {
        // Infinity is treated like NaN and gives 0 dB, not the nearer limit. Finite values are
        // clamped: 50 becomes 48 and -100 becomes -60.
        const float v = readValue (p.multibandCurve[k]);
        set.multibandCurve[k] = std::isfinite (v) ? std::clamp (v, -60.0f, 48.0f) : 0.0f;
    }
}

/** The settings block of the slot's current type: mode, controls, detail rows,
    sync, a pending hold and the type's own extras. Only that type is read. */
void fillTypeSettings (FxSlotConfig& slot, const ParameterValueCache::FxSlot& p, int holdWord, double tempoBpm) noexcept
{
    // Two lookups must both succeed: the type's parameter table and the slot's settings block for
    // that type. If either is absent nothing is written, and whatever the slot held before stays.
    const int table = ParameterValueCache::fxTableOfType (slot.type);
    auto* settings = slot.settingsFor (slot.type);
    if (table < 0 || settings == nullptr)
        return;

    const auto& entry = p.typeTables[(size_t) table];
    auto& set = *settings;
    // Truncated but not limited to a range. It has to be set before the width law and topology
    // tests below, which read it for the shared circuit type.
    set.mode = entry.mode != nullptr ? static_cast<int32_t> (std::trunc (readValue (entry.mode))) : 0;
    // Bounded by the table's count and by the array's size; entries beyond the shorter one keep
    // their old values. This loop must run before the hold is applied below, which overwrites one
    // control. A hold word packs type * 2 + state: 29 means type 14 with state 1, 28 means type 14
    // with state 0, and a word for another type is ignored.
    for (int k = 0; k < entry.controlCount && k < (int) set.controlValues.size(); ++k)
        set.controlValues[(size_t) k] = readValue (entry.controls[(size_t) k]);
    for (int k = 0; k < entry.detailCount && k < (int) set.detailValues.size(); ++k)
        set.detailValues[(size_t) k] = readValue (entry.details[(size_t) k]);
    // A table without a sync parameter means sync is off; the null test comes first so that the
    // pointer is not read.
    set.syncEnabled = entry.sync != nullptr && snapshotconv::switchValue (readValue (entry.sync));
    // The division is truncated and passed on unclamped; without a parameter it takes the default
    // index 6.
    set.syncDivision =
        entry.division != nullptr ? static_cast<int32_t> (std::trunc (readValue (entry.division))) : defaultDivision;
    set.tempoBpm = tempoBpm;
    set.highQuality = slot.quality; // the slot's ECO / HIGH switch steers the type's oversampled paths

    // A hold pressed on its controller wins until the message thread writes it back.
    if (const int control = fxHoldControlOf (slot.type); control >= 0 && holdWord != 0 && holdWord / 2 == slot.type)
        set.controlValues[(size_t) control] = static_cast<float> (holdWord & 1);

    // Read once up front because it decides the width law just below and is also stored in the
    // shimmer case of the switch.
    const bool tankCircuit = fixedOn (p, fxFixedControl ("TankCircuitV42"));
    // Starting values for every type: gate off, tails on, cascade off. The shimmer case of the
    // switch replaces them with the stored switches, so these lines must stay ahead of it.
    set.shimmerGate = false;
    set.shimmerTails = true;
    set.shimmerCascade = false;
    // The stored switch counts in two situations: the shimmer type with its tank circuit on, or
    // the shared circuit type in mode 2. Otherwise the result is false whatever is stored.
    set.tankWidthLaw = (slot.type == shimmerType && tankCircuit) ||
                               (slot.type == sharedCircuitType && set.mode == sharedCircuitTankMode)
                           ? fixedOn (p, fxFixedControl ("TankWidthLawV202"))
                           : false;
    // Type 27 follows the stored switch in any mode; type 35 follows it in mode 3 and gets false
    // in its other modes.
    set.bandsTopology =
        (slot.type == bandsType || (slot.type == sharedCircuitType && set.mode == sharedCircuitBandsMode)) &&
        fixedOn (p, fxFixedControl ("BandsTopologyV74"));

    // Each case writes the extras of its own type and leaves the extras of the other types
    // untouched, so those fields should be read only together with the matching type.
    switch (slot.type)
    {
        case shimmerType:
            set.tankCircuit = tankCircuit;
            // Walks the cache positions from the first tank control onwards, so the 13 names must
            // stay consecutive in the fixed control list.
            for (int k = 0; k < tankControlCount; ++k)
                set.tankValues[(size_t) k] = fixed (p, fxFixedControl ("TankPredelayV42") + k);
            set.shimmerWidthLaw = fixedOn (p, fxFixedControl ("ShimmerWidthLawV224"));
            set.shimmerGate = fixedOn (p, fxFixedControl ("ShimmerGate"));
            set.shimmerTails = fixedOn (p, fxFixedControl ("ShimmerTails"));
            set.shimmerCascade = fixedOn (p, fxFixedControl ("ShimmerCascade"));
            break;
        case echoType:
            set.echoVariant = fixedTruncated (p, fxFixedControl ("EchoVariant"));
            break;
        case mixerType:
            set.mixerCircuit = fixedOn (p, fxFixedControl ("MixerCircuitV45"));
            // A percentage turned into a linear factor without a clamp: 150 gives 1.5.
            set.mixerLevel = fixed (p, fxFixedControl ("MixerLevelV45")) * 0.01f;
            break;
        case driveType:
            set.mathFold = fixedTruncated (p, fxFixedControl ("MathFoldV25"));
            set.driveCircuit = fixedTruncated (p, fxFixedControl ("DriveCircuitV38"));
            set.driveCompensate = fixedOn (p, fxFixedControl ("DriveCompensateV38"));
            set.driveAmount = fixed (p, fxFixedControl ("DriveAmountV41"));
            break;
        case lumenFlangerType:
            set.lumenFlanger = fixedTruncated (p, fxFixedControl ("LumenFlangerV210"));
            break;
        case contourEqType:
            // Of the five contour values only the scale is a percentage and gets converted;
            // frequency, gain and Q pass as stored.
            set.contourEqEnabled = fixedOn (p, fxFixedControl ("ContourEQV39"));
            set.contourEqFrequency = fixed (p, fxFixedControl ("ContourEQFrequencyV39"));
            set.contourEqGain = fixed (p, fxFixedControl ("ContourEQGainV39"));
            set.contourEqQ = fixed (p, fxFixedControl ("ContourEQQV39"));
            set.contourEqScale = fixed (p, fxFixedControl ("ContourEQScaleV39")) * 0.01f;
            break;
        case bandsType:
            set.bandsCircuit = fixedOn (p, fxFixedControl ("BandsCircuitV43"));
            // Covers 25 consecutive controls, k running from 0 for the first name to 24 for the
            // last.
            for (int k = 0; k < bandsControlCount; ++k)
                set.bandsValues[(size_t) k] = fixed (p, fxFixedControl ("BandsP1V43") + k);
            break;
        case vectorEffectsType:
        {
            // Rounded to the nearest integer, unlike the truncating reads elsewhere: 2.5 gives 3.
            // The clamp follows the rounding, so 0.3 rounds to 0 and ends at 1, and 12 ends at 8.
            const float stages = readValue (p.overdriveStages);
            set.overdriveStages = std::isfinite (stages)
                                      ? std::clamp (static_cast<int> (std::lround (stages)), firstDriveStage, lastDriveStage)
                                      : firstDriveStage;
            break;
        }
        case vectorStereoType:
            set.utilityWidthScale = readValue (p.utilityWidthScale); // the engine takes 1 for a non-finite scale
            break;
        case vectorDynamicsType:
        {
            // Truncated and then held within 0..7: 3.9 gives 3 and 9 gives 7. The finite test must
            // come before the cast, which is undefined for NaN or infinity.
            const float bands = readValue (p.belowExpansion);
            set.belowExpansion = std::isfinite (bands) ? std::clamp (static_cast<int> (bands), 0, lastBelowExpansion) : 0;
            break;
        }
        case peakType:
            set.peakCircuit = fixedOn (p, fxFixedControl ("PeakCircuitV44"));
            for (int k = 0; k < peakControlCount; ++k)
                set.peakValues[(size_t) k] = fixed (p, fxFixedControl ("PeakP1V44") + k);
            break;
        default:
            break;
    }
    // Sits after the switch, so it runs for every type that got past the lookups, not just the
    // dynamics type.
    fillMultiband (set, p);
}

/** The slot's processor override, its processor settings and its output options. */
void fillSlotOptions (FxRackConfiguration& rack, size_t n, const ParameterValueCache::FxSlot& p) noexcept
{
    // The function takes the whole rack and an index because the bus and stage are kept in rack
    // arrays parallel to the slots, while the other options belong to the slot itself.
    auto& slot = rack.slots[n];
    // The three lambdas read by option position: the raw number, a choice with lower bound 0 and
    // the given upper bound, and a switch. The upper bound is the highest valid index, not the
    // number of choices.
    const auto option = [&] (int index) { return readValue (p.options[(size_t) index]); };
    const auto optionChoice = [&] (int index, int high) { return snapshotconv::choiceValue (option (index), 0, high); };
    const auto optionOn = [&] (int index) { return snapshotconv::switchValue (option (index)); };

    rack.slotBus[n] = optionChoice (fxSlotOption ("GraphBus"), 3);
    rack.slotStage[n] = optionChoice (fxSlotOption ("GraphStage"), 3);
    slot.processor = optionChoice (fxSlotOption ("ProcessorV2"), 8);
    slot.filterMode = optionChoice (fxSlotOption ("FilterModeV2"), 8);
    slot.filterSlope24 = optionOn (fxSlotOption ("FilterSlopeV2"));
    slot.filterFrequency = option (fxSlotOption ("FilterFrequencyV2"));
    // Percent to fraction, then clamped: 50 gives 0.5 and 130 gives 1. Filter drive and utility
    // gain around it are passed on in their stored unit.
    slot.filterResonance = std::clamp (option (fxSlotOption ("FilterResonanceV2")) * 0.01f, 0.0f, 1.0f);
    slot.filterDrive = option (fxSlotOption ("FilterDriveV2"));
    slot.shaperDrive = std::clamp (option (fxSlotOption ("ShaperDriveV2")) * 0.01f, 0.0f, 1.0f);
    slot.utilityGain = option (fxSlotOption ("UtilityGainV2"));
    // Width may go up to twice the normal amount, so the upper limit is 2, reached at a stored
    // 200; 100 gives 1.
    slot.utilityWidth = std::clamp (option (fxSlotOption ("UtilityWidthV2")) * 0.01f, 0.0f, 2.0f);
    slot.outputPosition = std::clamp (option (fxSlotOption ("OutputPositionV2")) * 0.01f, 0.0f, 1.0f);
    slot.shaperType = optionChoice (fxSlotOption ("ShaperTypeV6"), 16);
    slot.shaperFilter = optionChoice (fxSlotOption ("ShaperFilterV2"), 2);
    slot.eqBandType = { optionChoice (fxSlotOption ("EQType1V2"), 2), optionChoice (fxSlotOption ("EQType2V2"), 2) };
    slot.filterLow6 = optionOn (fxSlotOption ("FilterLow6V3"));
    slot.filterOutputGain = option (fxSlotOption ("FilterOutputGainV3"));
    slot.diffuserStages = optionChoice (fxSlotOption ("DiffuserStagesV4"), 128);
    slot.absoluteOutput = optionOn (fxSlotOption ("AbsoluteOutputV4"));
    slot.filterKernel = optionChoice (fxSlotOption ("FilterKernelV6"), 4);
    slot.referenceMode = optionChoice (fxSlotOption ("ReferenceModeV10"), 3);
    slot.vectorOutput = optionOn (fxSlotOption ("VectorOutputV88"));
    // Passed with the largest int as upper bound, so in effect only the lower bound of 0 restricts
    // it.
    slot.vectorMix =
        snapshotconv::choiceValue (option (fxSlotOption ("VectorMixV88")), 0, std::numeric_limits<int>::max());
    slot.outputPostMix = optionOn (fxSlotOption ("OutputPostMixV169"));
    slot.singleCompPath = optionOn (fxSlotOption ("SingleCompPathV170"));
    // The same cached value also goes into the settings block when the slot is of the vector
    // stereo type; both copies are filled from one parameter and should stay in step.
    slot.utilityWidthScale = readValue (p.utilityWidthScale);
}

// These checks stop the build if a name is inserted into or removed from one of the runs read by
// first position plus k. For the bands run, the last name minus the first must be 24, which is 25
// controls minus 1.
static_assert (fxFixedControl ("PeakP7V44") - fxFixedControl ("PeakP1V44") == peakControlCount - 1);
static_assert (fxFixedControl ("BandsP25V43") - fxFixedControl ("BandsP1V43") == bandsControlCount - 1);
static_assert (fxFixedControl ("TankRightRateV42") - fxFixedControl ("TankPredelayV42") == tankControlCount - 1);

// The older fixed chain of distortion, chorus, phaser, delay and reverb. Unlike the classic blocks
// of a slot, every effect here has its own enable switch and its own mix, so none is forced to 1.
void fillLegacyChain (LegacyFxChain& chain, const ParameterValueCache::LegacyChain& c, double tempoBpm) noexcept
{
    chain.distortionEnabled = on (c.distEnabled);
    chain.distortionMode = choice (c.distMode, 0, 3);
    chain.distortionDriveDb = value (c.distDriveDb);
    chain.distortionMix = percent (c.distMix);
    chain.distortionOutputDb = value (c.distOutputDb);
    chain.chorusEnabled = on (c.chorusEnabled);
    chain.chorusRateHz = value (c.chorusRateHz);
    chain.chorusDepthMs = value (c.chorusDepthMs);
    chain.chorusDelayMs = value (c.chorusDelayMs);
    // The feedback limits here and for the phaser and delay equal those in fillClassicBlocks;
    // change both places together or the same setting will sound different in the chain and in a
    // slot.
    chain.chorusFeedback = scaledClamped (c.chorusFeedback, 0.01f, -0.8f, 0.8f);
    chain.chorusMix = percent (c.chorusMix);
    chain.phaserEnabled = on (c.phaserEnabled);
    chain.phaserRateHz = value (c.phaserRateHz);
    chain.phaserDepth = percent (c.phaserDepth);
    chain.phaserFeedback = scaledClamped (c.phaserFeedback, 0.01f, -0.9f, 0.9f);
    chain.phaserMix = percent (c.phaserMix);
    chain.delayEnabled = on (c.delayEnabled);
    chain.delayTimeLeftMs = value (c.delayTimeLeftMs);
    chain.delayTimeRightMs = value (c.delayTimeRightMs);
    chain.delayFeedback = scaledClamped (c.delayFeedback, 0.01f, 0.0f, 0.94f);
    chain.delayCrossFeedback = scaledClamped (c.delayCrossFeedback, 0.01f, 0.0f, 0.9f);
    chain.delayLowpassHz = value (c.delayLowpassHz);
    chain.delayMix = percent (c.delayMix);
    chain.delayTempoBpm = tempoBpm;
    chain.reverbEnabled = on (c.reverbEnabled);
    chain.reverbSize = percent (c.reverbSize);
    chain.reverbDamping = percent (c.reverbDamping);
    chain.reverbWidth = percent (c.reverbWidth);
    chain.reverbPreDelayMs = value (c.reverbPreDelayMs);
    chain.reverbMix = percent (c.reverbMix);
    chain.reverbTempoBpm = tempoBpm;
}

// Copies the switches and levels that connect the rack's main path, its two aux paths and the
// split.
void fillGraphOutputs (FxRackConfiguration& rack, const ParameterValueCache::AudioGraph& a) noexcept
{
    rack.mainParallel = on (a.mainParallel);
    rack.aux1After = on (a.aux1After);
    rack.aux2After = on (a.aux2After);
    rack.aux1Pass = on (a.aux1Pass);
    rack.aux2Pass = on (a.aux2Pass);
    // Percent to factor with no clamp, in contrast to the return levels below, which are held
    // within 0..8.
    rack.postSend = value (a.postSend) * 0.01f;
    rack.postSendLaw = on (a.postSendLaw);
    rack.cascade = on (a.cascade);
    for (size_t r = 0; r < rack.returnLevels.size(); ++r)
        rack.returnLevels[r] = clamped (a.returnLevels[r], 0.0f, 8.0f);
    rack.splitEnabled = on (a.splitEnabled);
    // Kept within 20 Hz to 20 kHz even while the split is disabled, so the frequency is in range
    // when it is switched on.
    rack.splitFrequencyHz = clamped (a.splitFrequency, 20.0f, 20000.0f);
}

} // namespace

// Complete fill. The two parts write separate fields, so either can also be called alone, for
// instance to refresh one slot.
void fillFxRack (FxRackConfiguration& rack,
                 const ParameterValueCache& values,
                 const SnapshotFillContext& context) noexcept
{
    fillFxRackOutsideSlots (rack, values, context);
    for (size_t n = 0; n < FxRackConfiguration::slotCount; ++n)
        fillFxSlot (rack, n, values, context);
}

// Writes everything except the slots and the per-slot bus and stage, which fillFxSlot sets.
void fillFxRackOutsideSlots (FxRackConfiguration& rack,
                             const ParameterValueCache& values,
                             const SnapshotFillContext& context) noexcept
{
    const auto& g = values.global;
    rack.parallelMix = percent (g.fxRackParallelMix);
    rack.sendDb = value (g.fxSendDb);
    rack.returnDb = value (g.fxReturnDb);
    rack.dryDb = value (g.fxDryDb);
    rack.levelMatch = on (g.fxLevelMatch);
    // Routing mode, order and branches come from the context rather than from cached parameters,
    // and are clamped here so that later indexing stays in range.
    rack.routingMode = std::clamp (context.fxRoutingMode, 0, 2);
    // Each entry is forced to a valid slot index, but duplicates are not removed: an order naming
    // slot 2 twice stays that way.
    for (size_t position = 0; position < rack.order.size(); ++position)
        rack.order[position] = std::clamp (context.fxRackOrder[position], 0, FxRackConfiguration::slotCount - 1);
    for (size_t n = 0; n < rack.slotBranch.size(); ++n)
        rack.slotBranch[n] = std::clamp (context.fxSlotBranches[n], 0, 2);
    fillLegacyChain (rack.legacy, values.legacyChain, context.tempoBpm);
    fillGraphOutputs (rack, values.audioGraph);
}

// Fills one slot completely, together with its bus and stage entries in the rack. n must be below
// slotCount; it indexes the cache, the rack and the hold words without a check.
void fillFxSlot (FxRackConfiguration& rack,
                 size_t n,
                 const ParameterValueCache& values,
                 const SnapshotFillContext& context) noexcept
{
    const auto& p = values.fxSlots[n];
    auto& slot = rack.slots[n];

    // Must come first: the table lookup, the settings block, the hold test and the legacy flag
    // below all depend on the decoded type.
    slot.type = fxSlotTypeFromCode (value (p.typeCode));
    slot.index = static_cast<int32_t> (n);
    slot.enabled = on (p.enabled);
    // Input and output trims share the -24 dB floor, but the output is allowed only 12 dB of boost
    // against 24 dB at the input.
    slot.inputDb = clamped (p.inputDb, -24.0f, 24.0f);
    slot.outputDb = clamped (p.outputDb, -24.0f, 12.0f);
    slot.mix = percent (p.mix);
    slot.mixLaw = choice (p.mixLaw, 0, 3);
    // Types 1 to 10 are marked as legacy effects; type 0 and the codes from 11 up are not.
    slot.legacyEffect = slot.type >= 1 && slot.type <= 10;
    // Has to be set before fillTypeSettings, which copies it into the settings block as
    // highQuality.
    slot.quality = on (p.quality);
    fillTypeValues (slot, p);
    fillBrandedEffects (slot, p);
    fillClassicBlocks (slot, p, context.tempoBpm);
    fillTypeSettings (slot, p, context.fxHoldWords[n], context.tempoBpm);
    fillSlotOptions (rack, n, p);
}

} // namespace velmor::snapshotfill
