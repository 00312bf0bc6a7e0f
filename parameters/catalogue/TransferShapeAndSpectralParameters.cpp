// The per-slot parameters of the engine-set effect types 47 to 50, interleaved
// with the settings of the same layout generations: filter key center, output
// peak ceiling, the transfer shapes of the modulation routes, the sample
// transport, spectrum scan, ratio tuning and grain controls of the oscillators,
// the route via inversion, the note clip switches, the oscillator spectral mask,
// the filter ring and formant circuits and the envelope time-modulation law.
//
// The effect-slot rows are read from the FX type catalogue (keys, names, mode
// counts and control values are part of the saved-state format). Every row goes
// through the float or choice adder, so the filter 2 rows are remembered for the
// later filter 3 and 4 clones.

#include "parameters/catalogue/ParameterCatalogue.h"
#include "parameters/catalogue/FxTypeSlotBlocks.h"
#include "parameters/catalogue/UnitRows.h"

#include "fx/rack/FxTypeCatalogue.h"

#include <array>
#include <span>

namespace velmor::catalogue
{

namespace
{

constexpr int kSlotCount = 16;
constexpr int kOscillatorCount = 4;
constexpr int kRouteCount = 64;
constexpr int kEnvelopeCount = 4;
constexpr int kTransferShapeCount = 16;
constexpr int kTransferPointCount = 32;
constexpr int kSpectralMaskPointCount = 16;

// ---------------------------------------------------------------------------
// Effect-slot blocks: float Mode, P rows, Sync, Division (no detail rows)

// Engine-set effect types of this generation, by FX type id.
constexpr int kVectorTone = 47;
constexpr int kVectorEqualizer = 48;
constexpr int kVectorRing = 49;
constexpr int kVectorFormants = 50;

/** Vector Tone's first three controls sit in its block; its fourth came later
    as a family of its own, with its own name and default. */
constexpr int kVectorToneBlockControls = 3;
constexpr int kVectorToneLoopColourControl = 4;
constexpr const char* kVectorToneLoopColourName = "Loop Colour";
constexpr float kVectorToneLoopColourDefault = 0.5f;

constexpr FxTypeSlotBlock kVectorToneBlock{ .fxTypeId = kVectorTone,
                                           .modeRow = SlotModeRow::wholeNumberFloat,
                                           .controlLimit = kVectorToneBlockControls,
                                           .continuousFirstControl = true };
constexpr FxTypeSlotBlock kVectorEqualizerBlock{ .fxTypeId = kVectorEqualizer, .modeRow = SlotModeRow::alwaysZero };
constexpr FxTypeSlotBlock kVectorRingBlock{ .fxTypeId = kVectorRing, .modeRow = SlotModeRow::wholeNumberFloat };
constexpr FxTypeSlotBlock kVectorFormantsBlock{ .fxTypeId = kVectorFormants, .modeRow = SlotModeRow::wholeNumberFloat };

void addVectorToneLoopColourRows (AdderContext& context)
{
    const auto& info = getFxTypeInfo (kVectorTone);
    const auto& spec = info.controls[static_cast<size_t> (kVectorToneLoopColourControl - 1)];

    for (int slot = 1; slot <= kSlotCount; ++slot)
    {
        const auto names = fxTypeSlotNames (slot, info);
        addFloatParameter (context,
                           names.idStart + "P" + juce::String (kVectorToneLoopColourControl),
                           names.nameStart + kVectorToneLoopColourName,
                           linearRange (spec.minimum, spec.maximum, spec.curve),
                           kVectorToneLoopColourDefault);
    }
}

// ---------------------------------------------------------------------------
// Rows of filters, oscillators, routes and single settings

constexpr Unit kFilters = numberedUnits ("filter", "Filter ", 2);
constexpr Unit kOscillators = numberedUnits ("osc", "OSC ", kOscillatorCount);
constexpr Unit kRoutes = numberedUnits ("mod", "Route ", kRouteCount);


// ---------------------------------------------------------------------------
// Choice lists, each written once

constexpr std::array<const char*, 2> kOffOnChoices{ "Off", "On" };
constexpr std::array<const char*, 2> kOutputLimitChoices{ "Saved output", "Peak ceiling" };
constexpr std::array<const char*, 3> kSampleTransportChoices{ "Saved playback", "Time playback", "Spectral playback" };
constexpr std::array<const char*, 3> kSampleLoopChoices{ "One Shot", "Forward", "Ping Pong" };
constexpr std::array<const char*, 2> kViaInvertChoices{ "Off", "Inverted" };
constexpr std::array<const char*, 2> kSpectrumPositionChoices{ "Scan", "Freeze" };
constexpr std::array<const char*, 2> kRatioTuningChoices{ "Saved tuning", "Ratio and offset" };
constexpr std::array<const char*, 5> kRatioReferenceChoices{ "OSC A", "OSC B", "OSC C", "OSC D", "Note" };
constexpr std::array<const char*, 2> kGrainClockChoices{ "Saved grains", "Independent grains" };
constexpr std::array<const char*, 2> kGrainDensityModeChoices{ "Overlap", "Hz" };
constexpr std::array<const char*, 2> kNoteClipInputChoices{ "Layer input", "Clip only" };
constexpr std::array<const char*, 2> kTimeModulationChoices{ "Saved", "Quintic" };

/** "Note", the last reference: the ratio follows the played note by default. */
constexpr int kDefaultRatioReferenceIndex = 4;

// ---------------------------------------------------------------------------
// Row tables in layout order

constexpr auto kKeyCenterAndLimitRows = std::to_array<SeriesRow> ({
    { kFilters, floatRow ("VectorKeyCenterV88", "Key Center", 0.0f, 127.0f, 60.0f, 0.001f) },
    { kNoUnit, choiceRow ("vectorOutputLimitV88", "Output Peak Ceiling", kOutputLimitChoices) },
});

constexpr auto kRouteTransferRows = std::to_array<Row> ({
    floatRow ("SourceTransferV89", "Source Transfer Shape", 0.0f, 16.0f, 0.0f, 1.0f),
    floatRow ("ViaTransferV89", "Via Transfer Shape", 0.0f, 16.0f, 0.0f, 1.0f),
});

constexpr auto kSampleTransportRows = std::to_array<Row> ({
    choiceRow ("VectorPlaybackV90", "Sample Transport", kSampleTransportChoices),
    choiceRow ("VectorLoopModeV90", "Sample Loop", kSampleLoopChoices),
    floatRow ("VectorLoopStartV90", "Loop Start", 0.0f, 100.0f, 0.0f, 0.000001f),
    floatRow ("VectorLoopEndV90", "Loop End", 0.0f, 100.0f, 100.0f, 0.000001f),
    floatRow ("VectorLoopFadeV90", "Loop Crossfade", 0.0f, 100.0f, 0.0f, 0.000001f),
    floatRow ("VectorRandomStartV90", "Random Start", 0.0f, 100.0f, 0.0f, 0.000001f),
    floatRow ("VectorKeyLowV90", "Low Key", 0.0f, 127.0f, 0.0f, 1.0f),
    floatRow ("VectorKeyHighV90", "High Key", 0.0f, 127.0f, 127.0f, 1.0f),
});

constexpr auto kViaInvertRows = std::to_array<SeriesRow> ({
    { kRoutes, choiceRow ("ViaInvertedV90", "Via Invert", kViaInvertChoices) },
});

constexpr auto kSpectrumScanRows = std::to_array<Row> ({
    floatRow ("VectorScanRateV90", "Spectrum Scan Rate", -400.0f, 400.0f, 100.0f, 0.0001f),
    choiceRow ("VectorFreezeV90", "Spectrum Position", kSpectrumPositionChoices),
    floatRow ("VectorSpectralLowV90", "Spectrum Low Edge", 1.0f, 24000.0f, 20.0f, 0.001f),
    floatRow ("VectorSpectralHighV90", "Spectrum High Edge", 1.0f, 24000.0f, 20000.0f, 0.001f),
    floatRow ("VectorSpectralMixV90", "Spectrum Filter Mix", 0.0f, 100.0f, 100.0f, 0.0001f),
});

constexpr auto kRatioTuningRows = std::to_array<Row> ({
    choiceRow ("VectorPitchV91", "Ratio Tuning", kRatioTuningChoices),
    choiceRow ("VectorPitchSourceV91", "Ratio Reference", kRatioReferenceChoices, kDefaultRatioReferenceIndex),
    floatRow ("VectorPitchRatioV91", "Ratio Position", -1.0f, 64.0f, 1.0f, 0.000001f),
    floatRow ("VectorPitchHzV91", "Frequency Offset", -20000.0f, 20000.0f, 0.0f, 0.001f),
});

constexpr auto kGrainRows = std::to_array<Row> ({
    choiceRow ("VectorGrainV92", "Grain Clock", kGrainClockChoices),
    choiceRow ("VectorGrainDensityModeV92", "Grain Density Mode", kGrainDensityModeChoices),
    floatRow ("VectorGrainLengthV92", "Grain Length", 1.0f, 32000.0f, 125.0f, 0.001f),
    floatRow ("VectorGrainDensityV92", "Grain Density", 0.001f, 2000.0f, 4.0f, 0.000001f),
    floatRow ("VectorGrainPitchRandomV92", "Grain Random Pitch", 0.0f, 48.0f, 0.0f, 0.000001f),
});

constexpr auto kNoteClipRows = std::to_array<SeriesRow> ({
    { kNoUnit, choiceRow ("noteClipEnabledV92", "Note Clip Playback", kOffOnChoices) },
    { kNoUnit, choiceRow ("noteClipInputV92", "Note Clip MIDI Input", kNoteClipInputChoices) },
});

constexpr auto kSpectralMaskRows = std::to_array<Row> ({
    choiceRow ("VectorSpectralMaskV93", "Spectral Mask", kOffOnChoices),
    floatRow ("VectorSpectralMaskShiftV93", "Spectral Mask Shift", -100.0f, 100.0f, 0.0f, 0.00001f),
});

constexpr auto kMaskMixAndRingRows = std::to_array<SeriesRow> ({
    { kOscillators, floatRow ("VectorSpectralMaskMixV93", "Spectral Mask Mix", 0.0f, 100.0f, 100.0f, 0.000001f) },
    { kFilters, choiceRow ("VectorRingV94", "Ring Circuit", kOffOnChoices) },
});

constexpr auto kFormantCircuitRows = std::to_array<Row> ({
    choiceRow ("VectorFormantsV95", "Formant Circuit", kOffOnChoices),
    floatRow ("VectorVowelPositionV95", "Vowel Position", 0.0f, 100.0f, 50.0f, 0.000001f),
    floatRow ("VectorVowelStructureV95", "Vowel Structure", 0.0f, 100.0f, 50.0f, 0.000001f),
});

constexpr auto kGrainKeyTrackRows = std::to_array<SeriesRow> ({
    { kOscillators, choiceRow ("VectorGrainKeyTrackV96", "Grain Scan Key Track", kOffOnChoices) },
});

// ---------------------------------------------------------------------------
// Families whose index sits inside the id

/** Points start spread evenly over 0..100, computed in single precision as
    (i - 1) * 100 / 31, so the stored defaults carry the float rounding. */
float transferPointDefault (int point)
{
    constexpr float fullScale = 100.0f;
    constexpr auto lastGap = static_cast<float> (kTransferPointCount - 1);
    return static_cast<float> (point - 1) * fullScale / lastGap;
}

/** Per shape: its point count, then X, Y and Curve of each point in turn. */
void addTransferShapes (AdderContext& context)
{
    for (int shape = 1; shape <= kTransferShapeCount; ++shape)
    {
        const auto idStart = "modTransfer" + juce::String (shape);
        const auto nameStart = "Transfer Shape " + juce::String (shape) + " ";

        addFloatParameter (context,
                           idStart + "CountV89",
                           nameStart + "Point Count",
                           linearRange (0.0f, static_cast<float> (kTransferPointCount), 1.0f),
                           0.0f);

        for (int point = 1; point <= kTransferPointCount; ++point)
        {
            const auto number = juce::String (point);
            const auto position = linearRange (0.0f, 100.0f, 0.000001f);
            const float spread = transferPointDefault (point);

            addFloatParameter (
                context, idStart + "X" + number + "V89", nameStart + "Point " + number + " Input", position, spread);
            addFloatParameter (
                context, idStart + "Y" + number + "V89", nameStart + "Point " + number + " Output", position, spread);
            addFloatParameter (context,
                               idStart + "Curve" + number + "V89",
                               nameStart + "Segment " + number + " Bend",
                               linearRange (-1000.0f, 1000.0f, 0.00001f),
                               0.0f);
        }
    }
}

/** Per oscillator: the mask switch and shift, then its 16 points. The ids
    call the points "Level", their names "Point". */
void addSpectralMasks (AdderContext& context)
{
    constexpr float pointDefault = 50.0f;

    for (int osc = 1; osc <= kOscillatorCount; ++osc)
    {
        for (const auto& row : kSpectralMaskRows)
            addRowForUnit (context, kOscillators, osc, row);

        const auto idStart = "osc" + juce::String (osc) + "VectorSpectralMaskLevel";
        const auto nameStart = "OSC " + juce::String (osc) + " Spectral Mask Point ";

        for (int point = 1; point <= kSpectralMaskPointCount; ++point)
            addFloatParameter (context,
                               idStart + juce::String (point) + "V93",
                               nameStart + juce::String (point),
                               linearRange (0.0f, 100.0f, 0.000001f),
                               pointDefault);
    }
}

/** Envelopes 1 to 4 in one loop: envelope 1 is the amplitude envelope and keeps
    its "ampEnv" id prefix, while every name numbers the envelope. */
void addEnvelopeTimeModulation (AdderContext& context)
{
    for (int envelope = 1; envelope <= kEnvelopeCount; ++envelope)
    {
        const juce::String idPrefix = envelope == 1 ? juce::String ("ampEnv") : "env" + juce::String (envelope);
        addChoiceParameter (
            context,
            idPrefix + "VectorTimeV98",
            "ENV " + juce::String (envelope) + " Time Modulation",
            juce::StringArray (kTimeModulationChoices.data(), static_cast<int> (kTimeModulationChoices.size())),
            0);
    }
}

} // namespace

void addTransferShapeAndSpectralParameters (AdderContext& context)
{
    addFxTypeSlotBlocks (context, kSlotCount, kVectorToneBlock);
    addPerRow (context, kKeyCenterAndLimitRows);
    addFxTypeSlotBlocks (context, kSlotCount, kVectorEqualizerBlock);
    addVectorToneLoopColourRows (context);
    addPerUnit (context, kRoutes, kRouteTransferRows);
    addTransferShapes (context);
    addPerUnit (context, kOscillators, kSampleTransportRows);
    addPerRow (context, kViaInvertRows);
    addPerUnit (context, kOscillators, kSpectrumScanRows);
    addPerUnit (context, kOscillators, kRatioTuningRows);
    addPerUnit (context, kOscillators, kGrainRows);
    addPerRow (context, kNoteClipRows);
    addSpectralMasks (context);
    addPerRow (context, kMaskMixAndRingRows);
    addFxTypeSlotBlocks (context, kSlotCount, kVectorRingBlock);
    addPerUnit (context, kFilters, kFormantCircuitRows);
    addFxTypeSlotBlocks (context, kSlotCount, kVectorFormantsBlock);
    addPerRow (context, kGrainKeyTrackRows);
    addEnvelopeTimeModulation (context);
}

} // namespace velmor::catalogue
