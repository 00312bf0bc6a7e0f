/*
 * Two constexpr tables fix the order of an FX slot's parameter suffixes, and two consteval lookups
 * turn a suffix into its index in one of them while the program is being compiled. The index is
 * the position itself, so order carries meaning: inserting or moving an entry shifts the positions
 * after it, and code that fills storage by position must agree with code that reads it. The
 * lookups compare text, not pointers. A suffix outside the table stops the build, so callers have
 * no error value to handle at run time. Each table numbers its entries from 0, independently of
 * the other.
 */
#pragma once

#include <array>

namespace velmor
{

/** The id suffixes ("fxSlot" + N + suffix) of the fixed effect controls that
    every FX slot carries beside its type tables: the branded effects, the ten
    classic effect blocks and the per-type extras, in cache order. */
inline constexpr std::array<const char*, 138> fxFixedControlSuffixes{ "QuorrelTwist",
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
                                                                      "DelayTimeLeftMs",
                                                                      "DelayTimeRightMs",
                                                                      "DelayFeedback",
                                                                      "DelayCrossFeedback",
                                                                      "DelayLowpassHz",
                                                                      "DelayRouting",
                                                                      "DelayTempoSync",
                                                                      "DelaySyncLeftDivision",
                                                                      "DelaySyncRightDivision",
                                                                      "ReverbSize",
                                                                      "ReverbDamping",
                                                                      "ReverbWidth",
                                                                      "ReverbPreDelayMs",
                                                                      "ReverbInputMode",
                                                                      "ReverbPreDelaySync",
                                                                      "ReverbPreDelayDivision",
                                                                      "ShimmerGate",
                                                                      "ShimmerTails",
                                                                      "ShimmerCascade",
                                                                      "EchoVariant",
                                                                      "MathFoldV25",
                                                                      "DriveCircuitV38",
                                                                      "DriveCompensateV38",
                                                                      "DriveAmountV41",
                                                                      "MixerCircuitV45",
                                                                      "MixerLevelV45",
                                                                      "PeakCircuitV44",
                                                                      "PeakP1V44",
                                                                      "PeakP2V44",
                                                                      "PeakP3V44",
                                                                      "PeakP4V44",
                                                                      "PeakP5V44",
                                                                      "PeakP6V44",
                                                                      "PeakP7V44",
                                                                      "BandsCircuitV43",
                                                                      "BandsTopologyV74",
                                                                      "BandsP1V43",
                                                                      "BandsP2V43",
                                                                      "BandsP3V43",
                                                                      "BandsP4V43",
                                                                      "BandsP5V43",
                                                                      "BandsP6V43",
                                                                      "BandsP7V43",
                                                                      "BandsP8V43",
                                                                      "BandsP9V43",
                                                                      "BandsP10V43",
                                                                      "BandsP11V43",
                                                                      "BandsP12V43",
                                                                      "BandsP13V43",
                                                                      "BandsP14V43",
                                                                      "BandsP15V43",
                                                                      "BandsP16V43",
                                                                      "BandsP17V43",
                                                                      "BandsP18V43",
                                                                      "BandsP19V43",
                                                                      "BandsP20V43",
                                                                      "BandsP21V43",
                                                                      "BandsP22V43",
                                                                      "BandsP23V43",
                                                                      "BandsP24V43",
                                                                      "BandsP25V43",
                                                                      "TankCircuitV42",
                                                                      "TankWidthLawV202",
                                                                      "ShimmerWidthLawV224",
                                                                      "LumenFlangerV210",
                                                                      "TankPredelayV42",
                                                                      "TankDecayV42",
                                                                      "TankDampingV42",
                                                                      "TankHighCutV42",
                                                                      "TankLowCutV42",
                                                                      "TankSizeV42",
                                                                      "TankWidthV42",
                                                                      "TankMotionDepthV42",
                                                                      "TankMotionRateV42",
                                                                      "TankMotionPhaseV42",
                                                                      "TankStereoPhaseV42",
                                                                      "TankMotionOffsetV42",
                                                                      "TankRightRateV42",
                                                                      "ContourEQV39",
                                                                      "ContourEQFrequencyV39",
                                                                      "ContourEQGainV39",
                                                                      "ContourEQQV39",
                                                                      "ContourEQScaleV39" };

/** The id suffixes of a slot's processor and routing options, in cache order. */
inline constexpr std::array<const char*, 26> fxSlotOptionSuffixes{
    "GraphBus",          "GraphStage",        "ProcessorV2",        "FilterModeV2",     "FilterSlopeV2",
    "FilterFrequencyV2", "FilterResonanceV2", "FilterDriveV2",      "ShaperDriveV2",    "UtilityGainV2",
    "UtilityWidthV2",    "OutputPositionV2",  "ShaperTypeV6",       "ShaperFilterV2",   "EQType1V2",
    "EQType2V2",         "FilterLow6V3",      "FilterOutputGainV3", "DiffuserStagesV4", "AbsoluteOutputV4",
    "FilterKernelV6",    "ReferenceModeV10",  "VectorOutputV88",    "VectorMixV88",     "OutputPostMixV169",
    "SingleCompPathV170"
};

/** The cache position of a slot option suffix; a name not in the table does not compile. */
consteval int fxSlotOption (const char* suffix)
{
    // The scan runs upwards and returns at the first equal entry, so a suffix entered twice would
    // be reachable only at its lower position. "GraphBus" gives 0, "FilterModeV2" gives 3 and
    // "SingleCompPathV170" gives 25. The size is cast to int to match the signed counter, which is
    // also the return value.
    for (int i = 0; i < static_cast<int> (fxSlotOptionSuffixes.size()); ++i)
    {
        // A fresh pointer is taken for every entry because the comparison moves it. The array is
        // declared with 26 places: a surplus name would not compile, while a missing one would
        // leave a null pointer at the end, which a search that got that far could not read in a
        // constant expression. Keep the declared size equal to the number of names.
        const char* a = fxSlotOptionSuffixes[static_cast<size_t> (i)];
        // The wanted name is walked again from its first character for each entry, so suffix
        // itself must stay unmoved. It has to be null-terminated, as a string literal is, and
        // bare: "GraphBus" is found, but "fxSlot1GraphBus" is not, since the slot prefix is added
        // separately by fxSlotId.
        const char* b = suffix;
        // Testing a for the terminator keeps the walk inside the entry. No such test is needed for
        // b: if the wanted name ends first, its 0 differs from the entry's current character and
        // the loop stops there. For "EQType1V2" against "EQType2V2" the six characters of "EQType"
        // pass, then '1' meets '2' and the walk ends.
        while (*a != 0 && *a == *b)
        {
            // Both pointers advance together, and only past an equal, non-zero character, so they
            // stand at the same offset when the loop ends. The test after the loop depends on
            // that.
            ++a;
            ++b;
        }
        // At this point the characters can be equal only if both are the terminator, which means
        // equal length as well as equal text. Searching for "EQType" would leave 0 against '1' and
        // be rejected, so a shared beginning is not a match.
        if (*a == *b)
            return i;
    }
    // A consteval call must yield a constant, and evaluating a throw cannot, so reaching this line
    // becomes a compile error at the call; nothing is thrown at run time. The argument must
    // likewise be known to the compiler, which rules out a suffix assembled at run time with
    // juce::String.
    throw "not an FX slot option";
}

/** The cache position of a fixed control suffix; a name not in the table does not compile. */
consteval int fxFixedControl (const char* suffix)
{
    // These positions have their own numbering: "QuorrelTwist" is 0, "DistMode" is 19 and
    // "ContourEQScaleV39" is 137. They are not the positions of fxFixedEffectSuffixes, which holds
    // 71 of the same names in another order and has "DistMode" at 0, so an index from one table
    // must not be used in the other.
    for (int i = 0; i < static_cast<int> (fxFixedControlSuffixes.size()); ++i)
    {
        // Numbered families sit in a row: "BandsP1V43" to "BandsP25V43" occupy 91 to 115, so value
        // n is at 90 + n. A name placed among them would break such arithmetic, whereas a lookup
        // by name would follow the change.
        const char* a = fxFixedControlSuffixes[static_cast<size_t> (i)];
        // The name has to match in full, including letter case and the version ending:
        // "TankSizeV42" is found, "TankSize" and "tankSizeV42" are not. The two tables share no
        // name, so a slot option such as "GraphBus" passed here does not compile either.
        const char* b = suffix;
        // Numbered names need the whole comparison: "BandsP1V43" and "BandsP10V43" agree for seven
        // characters, and only then does 'V' meet '0'. Comparing a fixed number of leading
        // characters could confuse the two.
        while (*a != 0 && *a == *b)
        {
            ++a;
            ++b;
        }
        // For "BandsP1V43" the entries 0 to 90 all fail this test; at 91 both pointers rest on the
        // terminator and 91 is returned.
        if (*a == *b)
            return i;
    }
    // Reached only once all 138 entries have failed. Renaming or removing a table entry therefore
    // breaks the build at each lookup that still uses the old name, instead of leaving it with a
    // wrong position.
    throw "not a fixed FX control";
}

} // namespace velmor
