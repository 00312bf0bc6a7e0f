// The per-slot parameters of the engine-set effect types 41 to 46, interleaved
// with the settings that arrived in the same layout generations: filter steep
// split and phase blend, glide mode, envelope cycle gates, oscillator spectrum
// options, the LFO Lorenz switch, the band crossover, the vector motion choices,
// the patch trim and the first group of generation 88.
//
// The effect-slot rows are read from the FX type catalogue: its keys, names, mode
// lists and control values are part of the saved-state format, so the layout
// repeats none of them. Type 41 keeps the full block of the older engine sets
// (mode choice and detail rows); types 42 to 46 have a float mode and no detail
// rows. Every row goes through the float or choice adder, so the filter 2 rows
// are remembered for the later filter 3 and 4 clones.

#include "parameters/catalogue/ParameterCatalogue.h"
#include "parameters/catalogue/FxTypeSlotBlocks.h"
#include "parameters/catalogue/UnitRows.h"

#include "engine/modulation/VectorMotionShapes.h"

#include <array>
#include <span>

namespace velmor::catalogue
{

namespace
{

constexpr int kSlotCount = 16;

// ---------------------------------------------------------------------------
// Effect-slot blocks

/** Mode choice, P rows, Sync, Division, then one D row per detail control. */
constexpr FxTypeSlotBlock withDetails (int fxTypeId)
{
    return { .fxTypeId = fxTypeId, .detailRows = true };
}

/** Mode as a whole-number float over the mode indices, P rows, Sync, Division. */
constexpr FxTypeSlotBlock compact (int fxTypeId)
{
    return { .fxTypeId = fxTypeId, .modeRow = SlotModeRow::wholeNumberFloat };
}

// ---------------------------------------------------------------------------
// Rows of filters, oscillators, envelopes, LFOs, slots and single settings

constexpr Unit kFilters { "filter", "Filter ", 1, 2 };
constexpr Unit kOscillators { "osc", "OSC ", 1, 4 };
constexpr Unit kLfos { "lfo", "LFO ", 1, 8 };
constexpr Unit kSlots { "fxSlot", "FX Slot ", 1, kSlotCount };
/** The output law rows of the slots are named "FX N ...", without "Slot". */
constexpr Unit kSlotsShortName { "fxSlot", "FX ", 1, kSlotCount };
/** The cycle gate exists for envelopes 2 to 4 only. */
constexpr Unit kCycleGateEnvelopes { "env", "Envelope ", 2, 4 };


// ---------------------------------------------------------------------------
// Choice lists, each written once

constexpr std::array<const char*, 2> kSteepSplitChoices{ "Off", "Steep Split" };
constexpr std::array<const char*, 2> kGlideModeChoices{ "Held notes", "Always" };
constexpr std::array<const char*, 2> kPhaseBlendChoices{ "Off", "Phase Blend" };
constexpr std::array<const char*, 2> kClusterTailChoices{ "Reset", "Continue" };
constexpr std::array<const char*, 2> kPartialSmoothingChoices{ "Off", "Smooth" };
constexpr std::array<const char*, 2> kPhaseTapTimingChoices{ "Previous sample", "Same sample" };
constexpr std::array<const char*, 2> kLorenzChoices{ "Off", "Lorenz" };
constexpr std::array<const char*, 2> kBandsCrossoverChoices{ "Compensated", "Parallel" };
constexpr std::array<const char*, 2> kChordStackChoices{ "Saved", "Center Out" };
constexpr std::array<const char*, 2> kPartialPanningChoices{ "Equal Power", "Linear Split" };
constexpr std::array<const char*, 2> kSineFoldChoices{ "Symmetric", "Asymmetric" };
constexpr std::array<const char*, 2> kMotionInterpolationChoices{ "Smooth", "Step" };
constexpr std::array<const char*, 6> kMotionStepChoices{ "4", "8", "12", "16", "24", "32" };
constexpr std::array<const char*, 2> kMotionCaptureChoices{ "Continuous", "Points + gestures" };
constexpr std::array<const char*, 2> kMotionPauseChoices{ "Keep pauses", "Skip pauses" };
constexpr std::array<const char*, 2> kStackLawChoices{ "Saved stack", "Vector stack" };
constexpr std::array<const char*, 9> kResponseLawChoices{
    "Saved response",   "Vector SVF",        "Vector ladder 6",   "Vector ladder 12",  "Vector ladder 18",
    "Vector ladder 24", "Vector Resonant A", "Vector Resonant E", "Vector Resonant M",
};
constexpr std::array<const char*, 2> kOutputLawChoices{ "Saved output", "Vector output" };
constexpr std::array<const char*, 2> kSampleLawChoices{ "Saved sampler", "Vector sampler" };
constexpr std::array<const char*, 8> kMixLawChoices{
    "Saved mix", "Linear", "Power", "Contour", "Send", "Vector", "Phase", "Tap",
};
constexpr std::array<const char*, 2> kAmplifierLawChoices{ "Saved amplifier", "Vector amplifier" };

/** Choice 0 of both motion shape settings keeps the shape of the older setting. */
constexpr const char* kUseSavedShape = "Use saved shape";

/** The shapes 5 ("Square") to 12 ("Zigzag") became selectable together, the
    shape 13 ("Atom") one generation later. */
constexpr int kFirstExtendedShape = static_cast<int> (VectorMotionShape::square);
constexpr int kLastExtendedShape = static_cast<int> (VectorMotionShape::zigzag);
constexpr int kExtendedShapeCount = kLastExtendedShape - kFirstExtendedShape + 1;

constexpr std::array<const char*, kExtendedShapeCount + 1> makeExtendedShapeChoices()
{
    std::array<const char*, kExtendedShapeCount + 1> choices{ kUseSavedShape };

    for (int shape = kFirstExtendedShape; shape <= kLastExtendedShape; ++shape)
        choices[static_cast<size_t> (shape - kFirstExtendedShape + 1)] =
            vectorMotionShapeNames[static_cast<size_t> (shape)];

    return choices;
}

constexpr auto kExtendedShapeChoices = makeExtendedShapeChoices();
constexpr std::array<const char*, 2> kAdditionalShapeChoices{
    kUseSavedShape,
    vectorMotionShapeNames[static_cast<size_t> (VectorMotionShape::atom)],
};

/** "8" in the motion step list. */
constexpr int kDefaultMotionStepIndex = 1;

// ---------------------------------------------------------------------------
// Row tables in layout order

constexpr auto kSteepSplitRows = std::to_array<Row> ({
    choiceRow ("SteepSplitV64", "Steep Split", kSteepSplitChoices),
    floatRow ("SteepSpreadV64", "Split Spread", 0.0f, 100.0f, 50.0f, 0.01f),
});

constexpr auto kGlideAndPhaseBlendRows = std::to_array<SeriesRow> ({
    { kNoUnit, choiceRow ("glideOnDetachedV65", "Glide Mode", kGlideModeChoices) },
    { kFilters, choiceRow ("PhaseBlendV66", "Phase Blend", kPhaseBlendChoices) },
});

constexpr auto kCycleGateAndSpectrumRows = std::to_array<SeriesRow> ({
    { kCycleGateEnvelopes, floatRow ("CycleGateV68", "Cycle Gate", 0.0f, 100.0f, 0.0f, 0.01f) },
    { kOscillators, choiceRow ("SpectrumClusterTailV69", "Cluster Tail", kClusterTailChoices) },
    { kOscillators, choiceRow ("SpectrumSmoothPartialsV70", "Partial Smoothing", kPartialSmoothingChoices) },
    { kOscillators, choiceRow ("VectorLivePhaseTapV71", "Phase Tap Timing", kPhaseTapTimingChoices) },
});

constexpr auto kLorenzToMotionRows = std::to_array<SeriesRow> ({
    { kLfos, choiceRow ("LorenzV73", "Lorenz", kLorenzChoices) },
    { kSlots, choiceRow ("BandsTopologyV74", "Bands Crossover", kBandsCrossoverChoices) },
    { kOscillators, choiceRow ("SpectrumChordStackV75", "Chord Stack", kChordStackChoices) },
    { kOscillators, choiceRow ("SpectrumLinearSplitV76", "Partial Panning", kPartialPanningChoices) },
    { kOscillators, choiceRow ("SpectrumAsymmetricFoldV77", "Sine Fold", kSineFoldChoices) },
    { kNoUnit, choiceRow ("vectorMotionShapeV84", "Vector Motion Extended Shape", kExtendedShapeChoices) },
    { kNoUnit, choiceRow ("vectorMotionInterpolationV84", "Vector Motion Interpolation", kMotionInterpolationChoices) },
    { kNoUnit, choiceRow ("vectorMotionStepsV84", "Vector Motion Steps", kMotionStepChoices, kDefaultMotionStepIndex) },
    { kNoUnit, floatRow ("patchTrimDbV85", "Patch Trim", -60.0f, 60.0f, 0.0f, 0.01f) },
    { kNoUnit, choiceRow ("vectorMotionShapeV86", "Vector Motion Additional Shape", kAdditionalShapeChoices) },
    { kNoUnit, choiceRow ("vectorMotionCaptureV87", "Vector Motion Capture", kMotionCaptureChoices) },
    { kNoUnit, choiceRow ("vectorMotionPausesV87", "Vector Motion Pauses", kMotionPauseChoices) },
});

constexpr auto kOscillatorStackRows = std::to_array<Row> ({
    choiceRow ("VectorStackV88", "Stack Law", kStackLawChoices),
    floatRow ("VectorBlendV88", "Stack Blend", 0.0f, 100.0f, 75.0f, 0.001f),
    floatRow ("VectorDetuneV88", "Stack Detune", 0.0f, 100.0f, 25.0f, 0.001f),
});

constexpr auto kResponseToWheelRows = std::to_array<SeriesRow> ({
    { kFilters, choiceRow ("VectorKernelV88", "Response Law", kResponseLawChoices) },
    // Continuous: a beat count of any length, not a division list.
    { kLfos, floatRow ("VectorSyncBeatsV88", "Exact Beats", 0.0f, 128.0f, 0.0f, 0.0f) },
    { kSlotsShortName, choiceRow ("VectorOutputV88", "Output Law", kOutputLawChoices) },
    { kNoUnit, floatRow ("vectorPitchOffsetV88", "Patch Tuning Offset", -48.0f, 48.0f, 0.0f, 0.0001f) },
    // -1 at the bottom of the range means "no initial wheel position".
    { kNoUnit, floatRow ("vectorWheelStartV88", "Patch Initial Mod Wheel", -1.0f, 100.0f, -1.0f, 0.001f) },
});

constexpr auto kVectorSamplerRows = std::to_array<Row> ({
    choiceRow ("VectorSampleV88", "Vector Sample Law", kSampleLawChoices),
    floatRow ("VectorSampleAttackV88", "Vector Sample Attack", 0.0f, 32000.0f, 0.0f, 0.001f),
    floatRow ("VectorSampleDecayV88", "Vector Sample Decay", 0.0f, 32000.0f, 0.0f, 0.001f),
    floatRow ("VectorSampleSustainV88", "Vector Sample Sustain", 0.0f, 100.0f, 100.0f, 0.001f),
    floatRow ("VectorSampleReleaseV88", "Vector Sample Release", 0.0f, 32000.0f, 500.0f, 0.001f),
});

constexpr auto kMixAndOutputRows = std::to_array<SeriesRow> ({
    { kSlots, choiceRow ("VectorMixV88", "Vector Mix Law", kMixLawChoices) },
    { kNoUnit, floatRow ("vectorVoiceAmpV88", "Voice Amplifier Position", 0.0f, 100.0f, 50.0f, 0.001f) },
    { kFilters, floatRow ("VectorOutputV88", "Output Position", 0.0f, 100.0f, 50.0f, 0.001f) },
    { kNoUnit, choiceRow ("vectorVoiceAmpLawV88", "Voice Amplifier Law", kAmplifierLawChoices) },
    { kFilters, choiceRow ("VectorOutputLawV88", "Output Law", kOutputLawChoices) },
});

// Engine-set effect types, by FX type id.
constexpr int kVectorTap = 41;
constexpr int kVectorResonantPhase = 42;
constexpr int kSpectrumGainDynamics = 43;
constexpr int kSpectrumPitchEcho = 44;
constexpr int kVectorEcho = 45;
constexpr int kVectorShift = 46;

} // namespace

void addTapEchoGlideAndMotionParameters (AdderContext& context)
{
    addFxTypeSlotBlocks (context, kSlotCount, withDetails (kVectorTap));
    addFxTypeSlotBlocks (context, kSlotCount, compact (kVectorResonantPhase));
    addPerUnit (context, kFilters, kSteepSplitRows);
    addPerRow (context, kGlideAndPhaseBlendRows);
    addFxTypeSlotBlocks (context, kSlotCount, compact (kSpectrumGainDynamics));
    addPerRow (context, kCycleGateAndSpectrumRows);
    addFxTypeSlotBlocks (context, kSlotCount, compact (kSpectrumPitchEcho));
    addPerRow (context, kLorenzToMotionRows);
    addPerUnit (context, kOscillators, kOscillatorStackRows);
    addPerRow (context, kResponseToWheelRows);
    addFxTypeSlotBlocks (context, kSlotCount, compact (kVectorEcho));
    addFxTypeSlotBlocks (context, kSlotCount, compact (kVectorShift));
    addPerUnit (context, kOscillators, kVectorSamplerRows);
    addPerRow (context, kMixAndOutputRows);
}

} // namespace velmor::catalogue
