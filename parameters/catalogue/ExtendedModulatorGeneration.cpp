// Envelopes 5 to 8, MSEGs 3 and 4, the expanded route inputs, the signed levels,
// then the source synthesis cores and the filter spectrum circuits.
//
// The rows are data: one table per module kind, walked once per unit. Every row
// goes through the float or choice adder, so the filter 2 rows are remembered for
// the later filter 3 and 4 clones.

#include "parameters/catalogue/ExtendedModulatorParameters.h"
#include "parameters/catalogue/ParameterCatalogue.h"
#include "parameters/catalogue/UnitRows.h"

#include <array>
#include <span>

namespace velmor
{

namespace
{

using catalogue::addPerUnit;
using catalogue::addRow;
using catalogue::ChoiceTexts;
using catalogue::choiceRow;
using catalogue::Row;
using catalogue::Unit;

// Choice lists, each written once.
constexpr std::array<const char*, 2> kRetriggerChoices{ "From Zero", "From Current" };
constexpr std::array<const char*, 2> kOffOnChoices{ "Off", "On" };
constexpr std::array<const char*, 2> kEnvelopeModeChoices{ "AHDSR", "AD" };
constexpr std::array<const char*, 2> kMsegModeChoices{ "One Shot", "Loop" };
constexpr std::array<const char*, 2> kMsegRateModeChoices{ "Free", "Sync" };
constexpr std::array<const char*, 9> kMsegSyncRateChoices{ "4 Bars", "2 Bars", "1 Bar", "1/2",  "1/4",
                                                           "1/8",    "1/16",   "1/8T",  "1/16T" };
constexpr std::array<const char*, 2> kMsegRetriggerChoices{ "Free", "Retrig" };
constexpr std::array<const char*, 2> kMsegScopeChoices{ "Global", "Poly" };
constexpr std::array<const char*, 2> kMsegEnvelopeModeChoices{ "Legacy", "Envelope" };
constexpr std::array<const char*, 2> kMsegTransportChoices{ "Legacy", "Transport" };
constexpr std::array<const char*, 2> kMsegPolarityChoices{ "Bipolar", "Unipolar" };
constexpr std::array<const char*, 2> kMsegPointTimeChoices{ "Equal", "Custom" };
constexpr std::array<const char*, 5> kMsegGridChoices{ "Off", "1/4", "1/8", "1/16", "1/32" };
constexpr std::array<const char*, 5> kMsegSyncExtensionChoices{ "Legacy", "8 Bars", "16 Bars", "1/32", "1/64" };
constexpr std::array<const char*, 2> kMsegDurationChoices{ "Legacy", "Extended" };
constexpr std::array<const char*, 3> kMsegSegmentTypeChoices{ "Smooth", "Linear", "Step" };
constexpr std::array<const char*, 2> kMsegCurveLawChoices{ "Saved power", "Exponential" };
constexpr std::array<const char*, 2> kMsegInstantTimeChoices{ "Separated", "Instant edges" };
constexpr std::array<const char*, 3> kSynthesisCoreChoices{ "Saved core", "Vector", "Spectrum" };
constexpr std::array<const char*, 2> kSpectrumCircuitChoices{ "Saved vowel", "Spectrum vowel" };

/** "1" .. "32": the MSEG point numbers. The point count list starts at "2". */
constexpr std::array<const char*, 32> kPointNumberChoices{ "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",
                                                           "9",  "10", "11", "12", "13", "14", "15", "16",
                                                           "17", "18", "19", "20", "21", "22", "23", "24",
                                                           "25", "26", "27", "28", "29", "30", "31", "32" };
constexpr ChoiceTexts kPointCountChoices = ChoiceTexts (kPointNumberChoices).subspan (1);

// Envelopes 5 to 8: one record per setting (id suffix, name suffix, minimum,
// maximum, default, interval); the three switches are choices.
constexpr auto kEnvelopeRows = std::to_array<Row> ({
    { "AttackMs", "Attack", 0.0f, 5000.0f, 10.0f, 0.01f },
    { "DecayMs", "Decay", 0.0f, 5000.0f, 250.0f, 0.01f },
    { "Sustain", "Sustain", 0.0f, 100.0f, 0.0f, 0.01f },
    { "ReleaseMs", "Release", 0.0f, 10000.0f, 250.0f, 0.01f },
    { "DelayMs", "Delay", 0.0f, 10000.0f, 0.0f, 0.01f },
    { "HoldMs", "Hold", 0.0f, 10000.0f, 0.0f, 0.01f },
    { "AttackCurve", "Attack Curve", -100.0f, 100.0f, 0.0f, 0.01f },
    { "DecayCurve", "Decay Curve", -100.0f, 100.0f, 0.0f, 0.01f },
    { "ReleaseCurve", "Release Curve", -100.0f, 100.0f, 0.0f, 0.01f },
    { "Velocity", "Velocity", -100.0f, 100.0f, 0.0f, 0.01f },
    choiceRow ("Retrigger", "Retrigger", kRetriggerChoices),
    choiceRow ("Loop", "Loop", kOffOnChoices),
    { "Amount", "Base Level", -100.0f, 100.0f, 100.0f, 0.01f },
    choiceRow ("ADMode", "Mode", kEnvelopeModeChoices),
    { "LoopSpeed", "Loop Speed", -100.0f, 100.0f, 0.0f, 0.01f },
    { "TimeScale", "Time Scale", 1.0f, 12.0f, 1.0f, 0.001f },
});
static_assert (kEnvelopeRows.size() == 16);

/** How an MSEG row finds its default. */
enum class MsegDefault
{
    fixed,
    evenlySpacedTime,
};

/** One MSEG row; the name repeats the id suffix. Rows with an index range stand
    for one parameter per index, "Curve1" .. "Curve7". */
struct MsegRow
{
    Row row;
    int firstIndex = 0;
    int lastIndex = 0;
    MsegDefault defaultRule = MsegDefault::fixed;
};

constexpr float kMsegDurationCentreMs = 2000.0f;

constexpr Row msegLevel (const char* suffix, float defaultValue)
{
    return { suffix, suffix, -100.0f, 100.0f, defaultValue, 0.01f };
}

constexpr Row msegChoice (const char* suffix, ChoiceTexts choices, int defaultIndex = 0)
{
    return choiceRow (suffix, suffix, choices, defaultIndex);
}

// The rows of one MSEG in layout order. The later settings were appended behind
// the first eight points, so the points, times and curves are not grouped.
constexpr auto kMsegRows = std::to_array<MsegRow> ({
    { msegChoice ("Mode", kMsegModeChoices) },
    { msegChoice ("RateMode", kMsegRateModeChoices) },
    { catalogue::centredRow ("DurationMs", "DurationMs", 50.0f, 20000.0f, 2000.0f, 0.1f, kMsegDurationCentreMs) },
    { msegChoice ("SyncRate", kMsegSyncRateChoices, 2) },
    { msegChoice ("Retrigger", kMsegRetriggerChoices, 1) },
    { msegLevel ("Point1", 0.0f) },
    { msegLevel ("Point2", 100.0f) },
    { msegLevel ("Point3", 60.0f) },
    { msegLevel ("Point4", 20.0f) },
    { msegLevel ("Point5", 75.0f) },
    { msegLevel ("Point6", 35.0f) },
    { msegLevel ("Point7", 55.0f) },
    { msegLevel ("Point8", 0.0f) },
    { msegLevel ("Curve", 0.0f), 1, 7 },
    { msegChoice ("Scope", kMsegScopeChoices, 1) },
    { msegChoice ("EnvelopeMode", kMsegEnvelopeModeChoices) },
    { msegChoice ("TransportRetrigger", kMsegTransportChoices) },
    { msegChoice ("Polarity", kMsegPolarityChoices) },
    { msegChoice ("PointCount", kPointCountChoices, 6) },
    { msegChoice ("UsePointTimes", kMsegPointTimeChoices) },
    { msegChoice ("Grid", kMsegGridChoices) },
    { msegChoice ("LoopStart", kPointNumberChoices) },
    { msegChoice ("LoopEnd", kPointNumberChoices, 7) },
    { msegChoice ("SustainPoint", kPointNumberChoices, 4) },
    { msegChoice ("SyncExtension", kMsegSyncExtensionChoices) },
    { { "DurationMs2", "DurationMs2", 10.0f, 60000.0f, 2000.0f, 0.1f } },
    { msegChoice ("UseDurationMs2", kMsegDurationChoices) },
    { msegLevel ("Point", 0.0f), 9, 32 },
    { { "Time", "Time", 0.0f, 100.0f, 0.0f, 0.001f }, 1, 32, MsegDefault::evenlySpacedTime },
    { msegLevel ("Curve", 0.0f), 8, 31 },
    { msegChoice ("SegmentType", kMsegSegmentTypeChoices), 1, 31 },
    { msegChoice ("CurveLawV27", kMsegCurveLawChoices) },
    { msegChoice ("InstantTimesV27", kMsegInstantTimeChoices) },
});

constexpr int kMsegPointCount = 32;
constexpr int kMillisteps = 100000; // the time axis 0..100 in steps of 0.001
constexpr float kMillistep = 0.001f;

/** Default time of point k (1-based) of 32 evenly spaced points on 0..100: the
    nearest thousandth, as the single-precision product of 0.001 and the whole
    number of thousandths. The last point sits exactly at 100. */
float evenlySpacedPointTime (int point)
{
    if (point == kMsegPointCount)
        return 100.0f;

    constexpr int segments = kMsegPointCount - 1;
    const int thousandths = ((point - 1) * kMillisteps * 2 + segments) / (2 * segments);
    return kMillistep * static_cast<float> (thousandths);
}

void addMseg (AdderContext& context, int mseg)
{
    const auto idStart = "mseg" + juce::String (mseg);
    const auto nameStart = "MSEG " + juce::String (mseg) + " ";

    for (const auto& entry : kMsegRows)
    {
        if (entry.firstIndex == 0)
        {
            addRow (context, idStart + entry.row.idSuffix, nameStart + entry.row.nameSuffix, entry.row);
            continue;
        }

        for (int index = entry.firstIndex; index <= entry.lastIndex; ++index)
        {
            auto row = entry.row;

            if (entry.defaultRule == MsegDefault::evenlySpacedTime)
                row.defaultValue = evenlySpacedPointTime (index);

            const auto suffix = row.idSuffix + juce::String (index);
            addRow (context, idStart + suffix, nameStart + suffix, row);
        }
    }
}

constexpr auto kExpandedRouteRows = std::to_array<Row> ({
    { "SourceV47", "Expanded Source", 0.0f, 6.0f, 0.0f, 1.0f },
    { "ViaV47", "Expanded Via", 0.0f, 6.0f, 0.0f, 1.0f },
});

// Signed levels reach one step past +100: 101 means "use the unsigned level".
constexpr Row kSignedEnvelopeLevel{ "LevelV47", "Signed Base Level", -100.0f, 101.0f, 101.0f, 0.01f };
constexpr Row kSignedLfoLevel{ "LevelV47", "Signed Source Level", -100.0f, 101.0f, 101.0f, 0.01f };

void addSignedLevels (AdderContext& context)
{
    // The first envelope is the amplitude envelope and keeps its "ampEnv" prefix.
    addRow (context,
            juce::String ("ampEnv") + kSignedEnvelopeLevel.idSuffix,
            juce::String ("ENV 1 ") + kSignedEnvelopeLevel.nameSuffix,
            kSignedEnvelopeLevel);
    addPerUnit (context, Unit { "env", "ENV ", 2, 4 }, std::array{ kSignedEnvelopeLevel });
    addPerUnit (context, Unit { "lfo", "LFO ", 1, 8 }, std::array{ kSignedLfoLevel });
}

constexpr auto kSynthesisCoreRows = std::to_array<Row> ({
    choiceRow ("SynthesisCoreV54", "Synthesis Core", kSynthesisCoreChoices),
});

constexpr auto kFilterSpectrumRows = std::to_array<Row> ({
    choiceRow ("SpectrumP1V54", "Spectrum Circuit", kSpectrumCircuitChoices),
    { "SpectrumP2V54", "Spectrum Morph", 0.0f, 100.0f, 0.0f, 0.0001f },
    { "SpectrumP3V54", "Spectrum Shift", 0.1f, 10.0f, 1.0f, 0.0001f },
    { "SpectrumP4V54", "Spectrum Focus", 0.1f, 10.0f, 1.0f, 0.0001f },
    { "SpectrumP5V54", "Spectrum Dry", -120.0f, 0.0f, -120.0f, 0.0001f },
});

} // namespace

void addExtendedModulatorParameters (AdderContext& context)
{
    addPerUnit (context, Unit { "env", "ENV ", 5, 8 }, kEnvelopeRows);

    for (int mseg = 3; mseg <= 4; ++mseg)
        addMseg (context, mseg);

    addPerUnit (context, Unit { "mod", "Route ", 1, 64 }, kExpandedRouteRows);
    addSignedLevels (context);
}

namespace catalogue
{

void addExtendedModulatorGeneration (AdderContext& context)
{
    addExtendedModulatorParameters (context);
    addPerUnit (context, Unit { "osc", "OSC ", 1, 4 }, kSynthesisCoreRows);
    addPerUnit (context, Unit { "filter", "Filter ", 1, 2 }, kFilterSpectrumRows);
}

} // namespace catalogue

} // namespace velmor
