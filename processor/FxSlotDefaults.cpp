// The defaults every type-specific parameter of an FX slot returns to when
// the slot is removed, reset or the rack is cleared. Written in a fixed
// order through the set-if-changed path, so values already at their default
// record nothing; the type, enabled, input, output and mix stay.

#include "fx/rack/FxTypeCatalogue.h"
#include "processor/FxSlotIds.h"
#include "processor/FxSlotSnapshot.h"
#include "processor/VelmoraAudioProcessor.h"

#include <algorithm>

namespace
{

// One default: the id ending that writeFxSlotDefaults combines with the slot index, and the value
// to write there.
struct SuffixValue
{
    // Passed to fxSlotId unchanged, so it has to match the ending of the parameter's id letter for
    // letter.
    const char* suffix;
    // In the parameter's own units rather than 0..1, such as 1000 for EqMidFrequencyHz.
    float value;
};

// clang-format off
/** The fixed effects' values: the branded effects, then the classic blocks. */
constexpr SuffixValue fixedEffectDefaults[] {
    { "Quality", 0 },
    { "QuorrelTwist", 50 }, { "QuorrelBodyHz", 600 }, { "QuorrelBite", 30 }, { "QuorrelCoupling", 15 },
    { "QuorrelKeepLow", 1 }, { "QuorrelCharacter", 0 }, { "QuorrelQuality", 1 },
    { "KettrixMetal", 65 }, { "KettrixToneHz", 1100 }, { "KettrixAttack", 50 }, { "KettrixRaw", 50 },
    { "KettrixKeepLow", 1 }, { "KettrixQuality", 1 },
    { "DuskelHeat", 60 }, { "DuskelBody", 50 }, { "DuskelPressure", 35 }, { "DuskelToneHz", 7500 },
    { "DuskelKeepLow", 0 }, { "DuskelMode", 0 },
    { "DistMode", 1 }, { "DistDriveDb", 6 }, { "DistOutputDb", 0 },
    { "ChorusRateHz", 0.35f }, { "ChorusDepthMs", 5 }, { "ChorusDelayMs", 12 }, { "ChorusFeedback", 10 },
    { "PhaserRateHz", 0.22f }, { "PhaserDepth", 65 }, { "PhaserFeedback", 15 },
    { "DimensionRateHz", 0.28f }, { "DimensionDepthMs", 2.2f }, { "DimensionDelayMs", 14 }, { "DimensionWidth", 85 },
    { "FlangerRateHz", 0.18f }, { "FlangerDepthMs", 4 }, { "FlangerDelayMs", 2.5f }, { "FlangerFeedback", 35 },
    { "FlangerStereoPhase", 120 },
    { "EqLowFrequencyHz", 120 }, { "EqLowGainDb", 0 }, { "EqMidFrequencyHz", 1000 }, { "EqMidGainDb", 0 },
    { "EqMidQ", 0.9f }, { "EqHighFrequencyHz", 8000 }, { "EqHighGainDb", 0 },
    { "CompressorThresholdDb", -18 }, { "CompressorRatio", 4 }, { "CompressorAttackMs", 10 },
    { "CompressorReleaseMs", 120 }, { "CompressorKneeDb", 6 }, { "CompressorMakeupDb", 0 },
    { "LimiterThresholdDb", -3 }, { "LimiterCeilingDb", -0.3f }, { "LimiterReleaseMs", 80 }, { "LimiterKneeDb", 0.5f },
    { "DelayTimeLeftMs", 360 }, { "DelayTimeRightMs", 520 }, { "DelayFeedback", 34 }, { "DelayCrossFeedback", 12 },
    { "DelayLowpassHz", 8500 }, { "DelayRouting", 0 }, { "DelayTempoSync", 0 }, { "DelaySyncLeftDivision", 10 },
    { "DelaySyncRightDivision", 12 },
    { "ReverbSize", 58 }, { "ReverbDamping", 42 }, { "ReverbWidth", 90 }, { "ReverbPreDelayMs", 12 },
    { "ReverbInputMode", 0 }, { "ReverbPreDelaySync", 0 }, { "ReverbPreDelayDivision", 0 },
};

/** The type extras and the frame switches, after the catalogue families, up to the bands values. */
constexpr SuffixValue extrasBeforeBands[] {
    { "ShimmerGate", 0 }, { "ShimmerTails", 1 }, { "ShimmerCascade", 0 }, { "EchoVariant", 0 },
    { "MathFoldV25", 0 }, { "DriveCircuitV38", 0 }, { "DriveCompensateV38", 0 }, { "DriveAmountV41", 0 },
    { "MixLawV46", 0 }, { "VectorMixV88", 0 }, { "VectorOutputV88", 0 }, { "OutputPostMixV169", 0 },
    { "SingleCompPathV170", 0 }, { "StackUnisonV218", 0 },
    { "StackUnisonP1V218", 5 }, { "StackUnisonP2V218", 30 }, { "StackUnisonP3V218", 0.5f },
    { "StackUnisonP4V218", 100 }, { "StackUnisonP5V218", 20 }, { "StackUnisonP6V218", 20000 },
    { "StackUnisonP7V218", 1 },
    { "MixerCircuitV45", 0 }, { "MixerLevelV45", 66.995056f }, { "PeakCircuitV44", 0 },
    { "PeakP1V44", -18 }, { "PeakP2V44", 4 }, { "PeakP3V44", 1 }, { "PeakP4V44", 100 }, { "PeakP5V44", 0 },
    { "PeakP6V44", 0 }, { "PeakP7V44", 0 },
    { "BandsCircuitV43", 0 }, { "BandsTopologyV74", 0 },
};

/** After the bands values: the tank, its width laws and the contour EQ. */
constexpr SuffixValue extrasAfterBands[] {
    { "TankCircuitV42", 0 }, { "TankWidthLawV202", 0 }, { "ShimmerWidthLawV224", 0 }, { "LumenFlangerV210", 0 },
    { "TankPredelayV42", 20 }, { "TankDecayV42", 46 }, { "TankDampingV42", 60 }, { "TankHighCutV42", 15000 },
    { "TankLowCutV42", 200 }, { "TankSizeV42", 1 }, { "TankWidthV42", 100 }, { "TankMotionDepthV42", 0.27f },
    { "TankMotionRateV42", 1 }, { "TankMotionPhaseV42", 0 }, { "TankStereoPhaseV42", 90 },
    { "TankMotionOffsetV42", 0 }, { "TankRightRateV42", 1 },
    { "ContourEQV39", 0 }, { "ContourEQFrequencyV39", 8000 }, { "ContourEQGainV39", 0 },
    { "ContourEQQV39", 0.70710677f }, { "ContourEQScaleV39", 100 },
};

/** Three bands of threshold, ratio, attack, release and gain, then the values the bands share. */
constexpr float bandsDefaults[25] { -36, -6, 1, 1.5f, 0, -36, -6, 1, 1.5f, 0, -36, -6, 1, 1.5f, 0,
                                    100, 150, 2500, 2, 45, 0, 0, 1, 1, 20 };
// clang-format on

constexpr int toneFilterType = 33; ///< the only catalogue type without tempo sync

} // namespace

// Opens no undo step itself; removeFxSlot and resetFxSlot call it inside theirs. It writes
// parameters only: branch and impulse properties live in the rack tree, and removeFxSlot handles
// those separately. The settings of each catalogue record are reset, not just those of the type
// the slot now holds, so values set earlier for another type do not linger.
void VelmoraAudioProcessor::writeFxSlotDefaults (int slot)
{
    // Out-of-range slots land on the nearest end, so 20 writes to slot 15 and -3 to slot 0.
    const int s = std::clamp (slot, 0, 15);

    // After this table ReverbPreDelaySync is 0 and ReverbPreDelayMs is 12, so getReverbPreDelayMs
    // returns 12 ms without consulting the tempo.
    for (const auto& row : fixedEffectDefaults)
        setParameterIfChanged (velmor::fxSlotId (s, row.suffix), row.value);

    // The loop counts settings records, not types. Ids and catalogue tables are keyed by type, so
    // each record is translated first.
    for (int record = 0; record < velmor::FxSlotSnapshot::settingsCount; ++record)
    {
        const int type = velmor::fxSettingsRecordType (record);
        const auto& info = velmor::getFxTypeInfo (type);
        // Mode returns to the first choice, and the values below come from the catalogue tables
        // whatever the mode was. For catalogue types resetFxSlot then calls applyFxTypeDefaults on
        // top.
        setParameterIfChanged (velmor::fxSlotTypeId (s, type, "Mode"), 0.0f);
        // Ids count from 1 and the table from 0, so P1 takes controls[0]. With a controlCount of 5
        // the last id written is P5.
        for (int k = 0; k < info.controlCount; ++k)
            setParameterIfChanged (velmor::fxSlotTypeId (s, type, "P" + juce::String (k + 1)),
                                   info.controls[(size_t) k].defaultValue);
        // Detail controls have their own table and count and use D ids, with D1 taking rows[0].
        const auto& details = velmor::getFxTypeControlTable (type);
        for (int k = 0; k < details.count; ++k)
            setParameterIfChanged (velmor::fxSlotTypeId (s, type, "D" + juce::String (k + 1)),
                                   details.rows[(size_t) k].defaultValue);
        // Type 33 has no tempo sync, so Sync and Division are skipped for it.
        if (type != toneFilterType)
        {
            setParameterIfChanged (velmor::fxSlotTypeId (s, type, "Sync"), 0.0f);
            // The synced types share one default division. It is set even though Sync is off, so
            // turning sync on later starts from it.
            setParameterIfChanged (velmor::fxSlotTypeId (s, type, "Division"),
                                   static_cast<float> (velmor::kFxTypeDivisionDefaultIndex));
        }
    }

    for (const auto& row : extrasBeforeBands)
        setParameterIfChanged (velmor::fxSlotId (s, row.suffix), row.value);
    // Entry k goes to the id numbered k + 1: k = 0 writes -36 to BandsP1V43, k = 5 starts the
    // second band at BandsP6V43, and k = 15 starts the shared values with 100 at BandsP16V43.
    // Reordering the array would move values to other parameters.
    for (int k = 0; k < (int) std::size (bandsDefaults); ++k)
        setParameterIfChanged (velmor::fxSlotId (s, "BandsP" + juce::String (k + 1) + "V43"), bandsDefaults[k]);
    // A separate table, so that the bands values fall between the two groups; merging them would
    // change the write order.
    for (const auto& row : extrasAfterBands)
        setParameterIfChanged (velmor::fxSlotId (s, row.suffix), row.value);
}
