/*
 * Works out the lowest reader version that an XML preset document needs and writes it into the
 * document. Each parameter's id and value go through rule tables that tie a feature in use to a
 * version, and the highest version found wins. Collection wavetables, a note clip or a version
 * already stated can raise the result further. Rules contribute through a maximum, so the order of
 * the rows does not affect the outcome. The document must be complete before the update runs,
 * since later edits to it are not counted.
 */
#include "presets/PresetReaderRequirements.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace
{
// Differences up to this size count as no difference. Rows of the rule table may set a wider
// limit; the graphic equaliser and noise sample checks use this one directly.
constexpr double kDefaultTolerance = 0.00000001;
constexpr double kTypeCodeScale = 255.0;
constexpr double kTargetScale = 65535.0;
constexpr int kNoteClipReaderVersion = 38;
constexpr const char* kCollectionPrefix = "factory:collection:v1:";

// How a rule's pattern is compared with a parameter id. The comparison is case sensitive. The
// two-part kinds also read Rule::second, so a row that uses one of them must fill it.
enum class Match
{
    ends,
    starts,
    equals,
    contains,
    startsAndEnds,
    containsAndEnds
};
// How a parameter value triggers a rule. At exactly 0.5, "on" passes while "above" with a
// reference of 0.5 does not; "set" passes for anything greater than 0. "off" and "atMost" react to
// low values, so with the references used in the table a value of 0 triggers them.
enum class Test
{
    on,
    set,
    off,
    differs,
    atMost,
    above
};

/** One condition of the requirement table: an id pattern and a value test. */
struct Rule
{
    // The reader version required once both the id and the value match.
    int version;
    Match match;
    const char* first;
    // The required suffix for the two-part kinds, null for the others.
    const char* second;
    Test test;
    // Read by "differs", "atMost" and "above"; the other tests compare with fixed limits and
    // ignore it.
    double reference = 0.0;
    // Read by "differs" alone. With a reference of 0.5 and a tolerance of 0.00001, a value of
    // 0.500005 still counts as neutral, while 0.5001 triggers the rule.
    double tolerance = kDefaultTolerance;
};

// One row per condition; several rows may share a version or match the same id, and the highest
// passing version counts. The highest version here equals kPresetReaderVersion. A row with a
// higher one would make written documents ask for a newer reader than this build declares, so the
// two must be raised together.
constexpr Rule kRules[] = {
    { 4, Match::ends, "OvertoneV17", nullptr, Test::on },
    { 4, Match::ends, "PartialSpectrumV18", nullptr, Test::on },
    { 6, Match::ends, "SourceV47", nullptr, Test::set },
    { 6, Match::ends, "ViaV47", nullptr, Test::set },
    { 6, Match::ends, "LevelV47", nullptr, Test::atMost, 0.9950258756218906 },
    { 7, Match::ends, "SynthesisCoreV54", nullptr, Test::set },
    { 7, Match::ends, "SpectrumP1V54", nullptr, Test::set },
    { 8, Match::ends, "ShapeCircuitV55", nullptr, Test::on },
    { 9, Match::ends, "CombP1V56", nullptr, Test::on },
    { 13, Match::ends, "BiquadP1V57", nullptr, Test::on },
    { 15, Match::ends, "LadderCircuitV58", nullptr, Test::on },
    { 16, Match::ends, "SpectrumSyncV59", nullptr, Test::on },
    { 16, Match::equals, "audioGraphDEnabledV59", nullptr, Test::on },
    { 17, Match::ends, "SpectrumACV60", nullptr, Test::on },
    { 19, Match::equals, "audioGraphBalanceLawV61", nullptr, Test::on },
    { 20, Match::ends, "CascadeCircuitV62", nullptr, Test::on },
    { 23, Match::ends, "SteepSplitV64", nullptr, Test::on },
    { 24, Match::equals, "glideOnDetachedV65", nullptr, Test::on },
    { 25, Match::ends, "PhaseBlendV66", nullptr, Test::on },
    { 27, Match::ends, "CycleGateV68", nullptr, Test::set },
    { 28, Match::ends, "SpectrumClusterTailV69", nullptr, Test::on },
    { 29, Match::ends, "SpectrumSmoothPartialsV70", nullptr, Test::on },
    { 30, Match::ends, "VectorLivePhaseTapV71", nullptr, Test::on },
    { 32, Match::ends, "LorenzV73", nullptr, Test::on },
    { 33, Match::ends, "BandsTopologyV74", nullptr, Test::on },
    { 34, Match::ends, "SpectrumChordStackV75", nullptr, Test::on },
    { 35, Match::ends, "SpectrumLinearSplitV76", nullptr, Test::on },
    { 36, Match::ends, "SpectrumAsymmetricFoldV77", nullptr, Test::on },
    { 37, Match::equals, "patchTrimDbV85", nullptr, Test::differs, 0.5, 0.000001 },
    { 39, Match::ends, "SustainContourV145", nullptr, Test::differs, 0.5 },
    { 40, Match::ends, "OctaveContourV146", nullptr, Test::differs, 0.5 },
    { 40, Match::ends, "DiscreteOctaveBaseV146", nullptr, Test::differs, 0.5 },
    { 41, Match::ends, "VectorSyncV147", nullptr, Test::on },
    { 42, Match::equals, "noiseVectorColourEnabledV148", nullptr, Test::on },
    { 42, Match::equals, "noiseVectorColourV148", nullptr, Test::differs, 0.5 },
    { 43, Match::startsAndEnds, "voice", "TuningV149", Test::differs, 0.5 },
    { 44, Match::equals, "envelopeDurationPositionV150", nullptr, Test::differs, 0.5 },
    { 45, Match::ends, "NoteEventV151", nullptr, Test::set },
    { 46, Match::equals, "noiseRateDensityV152", nullptr, Test::on },
    { 47, Match::ends, "VectorFrequencyV153", nullptr, Test::on },
    { 47, Match::ends, "VectorFrequencyPositionV153", nullptr, Test::differs, 0.5 },
    { 49, Match::equals, "noiseVectorModulationV155", nullptr, Test::on },
    { 50, Match::equals, "envelopeNoteStartModulationV156", nullptr, Test::on },
    { 51, Match::equals, "noiseVectorWhiteTapV157", nullptr, Test::on },
    { 52, Match::ends, "VectorDistCombV158", nullptr, Test::on },
    { 52, Match::ends, "VectorCombPositionV158", nullptr, Test::differs, 0.5 },
    { 52, Match::ends, "VectorCombDriveV158", nullptr, Test::set },
    { 52, Match::ends, "VectorCombPadV158", nullptr, Test::off },
    { 53, Match::ends, "VectorStackLevelV159", nullptr, Test::on },
    { 54, Match::ends, "OverdriveStagesV160", nullptr, Test::set },
    { 55, Match::ends, "BelowExpansionV161", nullptr, Test::set },
    { 56, Match::ends, "UtilityWidthScaleV162", nullptr, Test::differs, 0.25 },
    { 57, Match::equals, "velocityInputTransferV163", nullptr, Test::set },
    { 59, Match::ends, "FeedbackSelfPDV165", nullptr, Test::on },
    { 60, Match::ends, "KindV166", nullptr, Test::differs, 1.0 },
    { 61, Match::ends, "LorenzZV167", nullptr, Test::set },
    { 61, Match::ends, "VectorStateV168", nullptr, Test::set },
    { 62, Match::ends, "OutputPostMixV169", nullptr, Test::on },
    { 63, Match::ends, "SingleCompPathV170", nullptr, Test::on },
    { 64, Match::equals, "vectorNoteRandomV171", nullptr, Test::on },
    { 64, Match::equals, "noteRandomStartV171", nullptr, Test::differs, 0.078369140625 },
    { 64, Match::equals, "noteRandomStrideV171", nullptr, Test::differs, 0.09892525647288715 },
    { 65, Match::ends, "FrameSelectionV172", nullptr, Test::on },
    { 66, Match::equals, "osc1PhaseStreamV173", nullptr, Test::on },
    { 66, Match::equals, "osc1PhaseFirstV173", nullptr, Test::differs, 0.078125 },
    { 66, Match::equals, "osc1PhaseExtraV173", nullptr, Test::differs, 0.098388671875 },
    { 66, Match::equals, "osc1PhaseStrideV173", nullptr, Test::differs, 0.09914529914529914 },
    { 67, Match::equals, "voiceInitRandomDrawsV174", nullptr, Test::set },
    { 68, Match::ends, "PhaseStreamV175", nullptr, Test::on },
    { 68, Match::equals, "osc2PhaseExtraOffsetV175", nullptr, Test::differs, 1.0 * 111.0 / 4096.0 },
    { 68, Match::equals, "osc3PhaseExtraOffsetV175", nullptr, Test::differs, 2.0 * 111.0 / 4096.0 },
    { 68, Match::equals, "osc4PhaseExtraOffsetV175", nullptr, Test::differs, 3.0 * 111.0 / 4096.0 },
    { 69, Match::equals, "noteOffRandomDrawsV176", nullptr, Test::set },
    { 70, Match::ends, "PostUnisonPanV177", nullptr, Test::on },
    { 71, Match::ends, "StackSpatialV178", nullptr, Test::on },
    { 72, Match::equals, "noisePhaseStreamV179", nullptr, Test::on },
    { 73, Match::ends, "VectorGrainWindowV180", nullptr, Test::on },
    { 74, Match::ends, "VectorGrainPrimeV181", nullptr, Test::on },
    { 74, Match::ends, "VectorGrainGainV181", nullptr, Test::differs, 0.5, 0.0000001 },
    { 75, Match::equals, "noiseStereoWidthV182", nullptr, Test::set },
    { 76, Match::equals, "referenceRandomReleaseV183", nullptr, Test::set },
    { 77, Match::ends, "ContiguousPhaseV185", nullptr, Test::above, 0.5 },
    { 78, Match::ends, "MovingSpaceV186", nullptr, Test::above, 0.5 },
    { 79, Match::ends, "VectorEnsembleD1", nullptr, Test::on },
    { 80, Match::ends, "VectorEnsembleD16", nullptr, Test::on },
    { 82, Match::ends, "WaveCircuitV19", nullptr, Test::on },
    { 82, Match::ends, "PartialStructureV19", nullptr, Test::on },
    { 82, Match::startsAndEnds, "excitation", "EnabledV23", Test::on },
    { 82, Match::ends, "ContourV20", nullptr, Test::differs, 0.5, 0.00001 },
    { 82, Match::ends, "ContourV21", nullptr, Test::differs, 0.5, 0.00001 },
    { 82, Match::ends, "CombFeedforwardV22", nullptr, Test::on },
    { 82, Match::ends, "PhaseFeedbackV22", nullptr, Test::differs, 0.5, 0.00001 },
    { 82, Match::ends, "TriggerSourceV24", nullptr, Test::set },
    { 82, Match::equals, "audioGraphSeriesToParallelV24", nullptr, Test::set },
    { 82, Match::equals, "voiceSnapshotStartV25", nullptr, Test::on },
    { 82, Match::startsAndEnds, "fxSlot", "MathFoldV25", Test::set },
    { 82, Match::ends, "PhaseNetworkV26", nullptr, Test::on },
    { 82, Match::ends, "CurveLawV27", nullptr, Test::on },
    { 82, Match::ends, "InstantTimesV27", nullptr, Test::on },
    { 82, Match::ends, "ResonanceCurveV29", nullptr, Test::on },
    { 83, Match::ends, "OvertoneDesignBankV94", nullptr, Test::set },
    { 84, Match::ends, "PartialEdgesV201", nullptr, Test::on },
    { 84, Match::startsAndEnds, "lfo", "RateLawV199", Test::on },
    { 84, Match::startsAndEnds, "lfo", "SyncGridV200", Test::set },
    { 85, Match::ends, "TankWidthLawV202", nullptr, Test::on },
    { 85, Match::equals, "audioGraphPostSendLawV204", nullptr, Test::on },
    { 85, Match::ends, "PartialStereoV203", nullptr, Test::on },
    { 86, Match::startsAndEnds, "lfo", "FirstNoteV205", Test::on },
    { 87, Match::startsAndEnds, "osc", "LumenModalV206", Test::on },
    { 87, Match::ends, "LumenChordVoicingV207", nullptr, Test::set },
    { 88, Match::startsAndEnds, "fxSlot", "LumenFlangerV210", Test::on },
    { 88, Match::startsAndEnds, "filter", "LumenCircuitV211", Test::on },
    { 88, Match::startsAndEnds, "osc", "LumenSampleV208", Test::on },
    { 88, Match::startsAndEnds, "osc", "V209", Test::set },
    { 88, Match::startsAndEnds, "osc", "V212", Test::set },
    { 89, Match::startsAndEnds, "osc", "LumenWindowGainV214", Test::on },
    { 89, Match::startsAndEnds, "osc", "V213", Test::set },
    { 89, Match::startsAndEnds, "lfo", "ShiftBitsV215", Test::set },
    { 90, Match::startsAndEnds, "mseg", "FunctionRateV216", Test::on },
    { 91, Match::ends, "LumenResonatorMixV217", nullptr, Test::set },
    { 92, Match::ends, "StackUnisonV218", nullptr, Test::on },
    { 94, Match::ends, "AudioFollowModeV219", nullptr, Test::on },
    { 95, Match::ends, "PitchQuantizeV220", nullptr, Test::on },
    { 96, Match::ends, "LumenShapeV221", nullptr, Test::set },
    { 96, Match::ends, "LumenSmoothV221", nullptr, Test::set },
    { 97, Match::ends, "ShiftSeedV222", nullptr, Test::set },
    { 98, Match::ends, "LumenGrainStartWidthV223", nullptr, Test::set },
    { 99, Match::ends, "ShimmerWidthLawV224", nullptr, Test::on },
    { 100, Match::ends, "FunctionSyncV225", nullptr, Test::on },
    { 101, Match::ends, "ReverbP1V226", nullptr, Test::on },
    { 102, Match::ends, "GrainTriggerV227", nullptr, Test::set },
    { 103, Match::ends, "LumenWindowOrderV228", nullptr, Test::on },
    { 104, Match::ends, "LumenResonatorModelV229", nullptr, Test::on },
    { 105, Match::ends, "LumenSourceLevelsV230", nullptr, Test::on },
    { 106, Match::equals, "audioGraphCascadeV231", nullptr, Test::on },
    { 107, Match::ends, "LumenSmoothLevelsV232", nullptr, Test::on },
    { 108, Match::ends, "LumenNormaliseSampleV233", nullptr, Test::on },
    { 109, Match::equals, "filter34Input", nullptr, Test::on },
};

/** FX slot type codes (value times 255, rounded) that name an effect added later. */
struct TypeCodeRule
{
    int code;
    int version;
};

// A code of 35 or more without a row here keeps the general floor of 7; the rows raise it for
// single codes.
constexpr TypeCodeRule kTypeCodeRules[] = {
    { 37, 8 },  { 38, 10 }, { 39, 11 }, { 40, 12 }, { 41, 14 },
    { 42, 21 }, { 43, 22 }, { 44, 26 }, { 45, 31 }, { 57, 87 },
};

/** Modulation route targets (value times 65535, rounded) added later. */
struct TargetRule
{
    int first;
    int last;
    int version;
};

// Both ends of a range are inclusive and the ranges do not overlap, so at most one row applies to
// a target. A target that lies between ranges, such as 1600, keeps the general floor of 82.
constexpr TargetRule kTargetRules[] = {
    { 1520, 1525, 18 },  { 1526, 1527, 23 },  { 1717, 1720, 39 }, { 1721, 1724, 40 }, { 1725, 1725, 42 },
    { 1726, 1726, 44 },  { 1727, 1728, 47 },  { 1729, 1729, 48 }, { 1730, 1733, 52 }, { 1803, 1814, 84 },
    { 1815, 1818, 85 },  { 1819, 1822, 87 },  { 1823, 1846, 88 }, { 1847, 1854, 89 }, { 1855, 1858, 90 },
    { 1859, 1874, 91 },  { 1875, 1986, 92 },  { 1987, 2002, 94 }, { 2003, 2010, 96 }, { 2011, 2014, 98 },
    { 2015, 2018, 100 }, { 2019, 2026, 101 },
};

// These two floors are compared with the scaled value before rounding, unlike the table rows,
// which are matched against the rounded number.
constexpr int kFirstTypeCodeOfVersion7 = 35;
constexpr int kFirstTargetOfVersion82 = 919;

// Tests the id half of a rule. Most patterns are suffixes, so one row covers the same parameter in
// several oscillators, slots or filters.
bool idMatches (const juce::String& id, const Rule& rule)
{
    switch (rule.match)
    {
        case Match::ends:
            return id.endsWith (rule.first);
        case Match::starts:
            return id.startsWith (rule.first);
        case Match::equals:
            return id == rule.first;
        case Match::contains:
            return id.contains (rule.first);
        case Match::startsAndEnds:
            return id.startsWith (rule.first) && id.endsWith (rule.second);
        case Match::containsAndEnds:
            return id.contains (rule.first) && id.endsWith (rule.second);
    }

    // Reached only for a value outside the enumerators. The switches have no default case, which
    // lets a compiler warn when a new enumerator is left unhandled.
    return false;
}

// Tests the value half of a rule, on the normalised value as it stands in the document.
bool valuePasses (double value, const Rule& rule)
{
    switch (rule.test)
    {
        case Test::on:
            return value >= 0.5;
        case Test::set:
            return value > 0.0;
        case Test::off:
            return value < 0.5;
        case Test::differs:
            // Deviations in both directions count, because the neutral value of such a parameter
            // may lie in the middle of its range.
            return std::abs (value - rule.reference) > rule.tolerance;
        case Test::atMost:
            return value <= rule.reference;
        case Test::above:
            return value > rule.reference;
    }

    return false;
}

/** The graphic equaliser rows: gains and strengths centre on 0.5, node positions
    on (n - 0.5) / 8, everything else on 0. */
bool graphicRowHolds (const juce::String& id, double value)
{
    if (!(id.contains ("Graphic") && id.endsWith ("V164")))
        return false;

    auto reference = 0.0;

    // Gain and strength are tested first, then the node position. An id containing "Node3" and
    // ending in "PositionV164" yields the number 3, so its neutral value is (3 - 0.5) * 0.125 =
    // 0.3125. The number is read directly after the first "Node", so the digits must follow that
    // word at once.
    if (id.endsWith ("GainV164") || id.endsWith ("StrengthV164"))
        reference = 0.5;
    else if (id.endsWith ("PositionV164"))
        reference = (id.fromFirstOccurrenceOf ("Node", false, false).getIntValue() - 0.5) * 0.125;

    return std::abs (value - reference) > kDefaultTolerance;
}

/** The noise sample rows: the pitch position centres on 0.5, the others on 0. */
bool noiseSampleRowHolds (const juce::String& id, double value)
{
    if (!(id.startsWith ("noise") && id.endsWith ("V154")))
        return false;

    // A pitch position of 0.5 therefore asks for nothing, while 0.5 in another row of this group
    // counts as a change.
    const auto reference = id == "noiseSamplePitchPositionV154" ? 0.5 : 0.0;
    return std::abs (value - reference) > kDefaultTolerance;
}

// Returns 0 for ids that are not an FX slot type code, which leaves the maximum in the caller
// unaffected.
int requirementOfTypeCode (const juce::String& id, double value)
{
    if (!(id.startsWith ("fxSlot") && id.endsWith ("TypeCode")))
        return 0;

    auto version = value * kTypeCodeScale >= kFirstTypeCodeOfVersion7 ? 7 : 0;
    // Rounding recovers the whole code from a value stored with limited precision. A value of
    // 0.149 gives 37.995, which becomes code 38 and version 10.
    const auto code = static_cast<int> (std::lround (value * kTypeCodeScale));

    for (const auto& rule : kTypeCodeRules)
        if (rule.code == code)
            version = std::max (version, rule.version);

    return version;
}

// The counterpart of requirementOfTypeCode for modulation routes, with the finer scale and with
// ranges in place of single codes.
int requirementOfTarget (const juce::String& id, double value)
{
    if (!id.endsWith ("SynthTargetV2"))
        return 0;

    auto version = value * kTargetScale >= kFirstTargetOfVersion82 ? 82 : 0;
    // A value of 0.02782 gives about 1823.18, which becomes target 1823. That lies in the range
    // from 1823 to 1846, so the result rises from 82 to 88.
    const auto target = static_cast<int> (std::lround (value * kTargetScale));

    for (const auto& rule : kTargetRules)
        if (target >= rule.first && target <= rule.last)
            version = std::max (version, rule.version);

    return version;
}

// Combines all checks for one parameter. A result of 0 means that nothing about it needs a
// particular reader.
int requirementOfParameter (const juce::String& id, double value)
{
    auto version = std::max (requirementOfTypeCode (id, value), requirementOfTarget (id, value));

    // Testing the version first skips the string comparisons for rows that could not raise the
    // result any more.
    for (const auto& rule : kRules)
        if (rule.version > version && idMatches (id, rule) && valuePasses (value, rule))
            version = rule.version;

    // The neutral value of these rows depends on the id, which a Rule with its single reference
    // cannot express, so they have their own check. The noise sample rows below are handled in the
    // same way.
    if (graphicRowHolds (id, value))
        version = std::max (version, 58);

    if (noiseSampleRowHolds (id, value))
        version = std::max (version, 48);

    return version;
}
} // namespace

// Looks at the four oscillator attributes first and then at the direct children of "Dependencies".
// One match is enough, and a missing attribute reads as empty text, which does not match the
// prefix.
bool presetUsesCollectionWavetables (const juce::XmlElement& root)
{
    for (const auto* attribute : { "oscAWavetableId", "oscBWavetableId", "oscCWavetableId", "oscDWavetableId" })
        if (root.getStringAttribute (attribute).startsWith (kCollectionPrefix))
            return true;

    if (const auto* dependencies = root.getChildByName ("Dependencies"))
        for (const auto* child : dependencies->getChildIterator())
            if (child->getStringAttribute ("id").startsWith (kCollectionPrefix))
                return true;

    return false;
}

// Starts from 1, or from 3 when a collection table is in use, and can only go up from there.
int computePresetReaderRequirement (const juce::XmlElement& root)
{
    const auto usesCollection = presetUsesCollectionWavetables (root) ? 1 : 0;
    auto requirement = 2 * usesCollection + 1;

    // Only direct children of "Parameters" are read, whatever their tag name. A child without a
    // value counts as 0, which can still trigger "off", "atMost" and "differs" rows.
    if (const auto* parameters = root.getChildByName ("Parameters"))
        for (const auto* child : parameters->getChildIterator())
            requirement = std::max (
                requirement,
                requirementOfParameter (child->getStringAttribute ("id"), child->getDoubleAttribute ("value", 0.0)));

    // The presence of the element is enough; its content is not inspected.
    if (root.getChildByName ("NoteClipV92") != nullptr)
        requirement = std::max (requirement, kNoteClipReaderVersion);

    // The version already stated acts as a lower limit. A document that states 50 but uses
    // features up to version 20 stays at 50, so switching a feature off later does not lower the
    // number.
    return std::max (requirement, root.getIntAttribute ("minimumReaderVersion", 1));
}

// Running this twice gives the same result, because the second run finds its own number as the
// lower limit.
void updatePresetReaderRequirements (juce::XmlElement& root)
{
    // The schema number is worked out anew each time, so unlike the reader version it returns to 1
    // once no collection table is named.
    const auto dependencySchema = presetUsesCollectionWavetables (root) ? 2 : 1;
    root.setAttribute ("minimumReaderVersion", computePresetReaderRequirement (root));
    root.setAttribute ("dependencySchemaVersion", dependencySchema);

    // The number is repeated on the dependency list so that both places agree. A missing list is
    // not created.
    if (auto* dependencies = root.getChildByName ("Dependencies"))
        dependencies->setAttribute ("schemaVersion", dependencySchema);
}

} // namespace velmor
