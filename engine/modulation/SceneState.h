#pragma once

#include "engine/modulation/VectorCornerWeights.h"

#include <array>
#include <cstdint>

namespace velmor
{

struct EngineParameterSnapshot;
struct SynthParameterBlock;

/** One scene target: what a custom scene entry can move. A normalised value
    0..1 maps onto minimum..maximum, linearly or (logarithmic rows) geometrically. */
struct SceneTargetRow
{
    const char* name;
    const char* parameterId;
    const char* unit;
    float minimum;
    float maximum;
    bool logarithmic;
};

/** Scene target codes 0..58; 43..58 are the mixes of FX slots 1..16. */
namespace sceneTarget
{
constexpr int count = 59;
constexpr int off = 0;
constexpr int allPitch = 1;
constexpr int allPosition = 2;
constexpr int allWarp = 3;
constexpr int allPan = 4;
constexpr int allLevel = 5;
constexpr int fm = 6;
constexpr int ring = 7;
constexpr int subLevel = 8;
constexpr int noiseLevel = 9;
constexpr int filter1Cutoff = 10;
constexpr int filter1Resonance = 11;
constexpr int filter1Drive = 12;
constexpr int filter1Mix = 13;
constexpr int filter2Cutoff = 14;
constexpr int filter2Resonance = 15;
constexpr int filter2Drive = 16;
constexpr int filter2Mix = 17;
constexpr int sculpt = 18;
constexpr int unisonDetune = 19;
constexpr int stereoSpread = 20;
constexpr int ampAttack = 21;
constexpr int ampRelease = 22;
constexpr int nebulaAmount = 23;
constexpr int nebulaSize = 24;
constexpr int nebulaSpread = 25;
constexpr int nebulaTravel = 26;
constexpr int firstOscillatorRow = 27; ///< OSC 1 position, warp, pan, level, then OSC 2..4
constexpr int oscillatorRowStride = 4;
constexpr int oscillatorPosition = 0, oscillatorWarp = 1, oscillatorPan = 2,
              oscillatorLevel = 3; ///< fields of a row group
constexpr int lastOscillatorRow = 42;
constexpr int firstFxSlotMix = 43;
constexpr int lastFxSlotMix = 58;
} // namespace sceneTarget

/** The 59 rows in code order, built once. */
const std::array<SceneTargetRow, sceneTarget::count>& sceneTargetTable() noexcept;

/** A normalised value in target units: the code clamped to 0..58, the value to 0..1. */
float sceneTargetValue (int code, float normalised) noexcept;

/** The inverse: where a value in target units lies within the target's range,
    0..1. The code is clamped to 0..58; on a logarithmic row a value at or
    below the minimum (or not a number) gives 0. */
float normaliseSceneTargetValue (int code, float value) noexcept;

/** True for the level and drive targets, which morph in decibels over a linear gain. */
bool sceneTargetIsGain (int code) noexcept;

/** A pad position. */
struct ScenePoint
{
    float x = 0.0f;
    float y = 0.0f;
};

/** One custom scene entry: target code (0 off), corner values A..D normalised
    over the target's range, transition curve (1..4 shape, others none) and
    lane (non-zero makes the entry a custom scene lane). */
struct CustomSceneEntry
{
    int32_t target = 0;
    std::array<float, 4> corners{ 0.5f, 0.5f, 0.5f, 0.5f };
    int32_t curve = 0;
    int32_t lane = 0;
};

/** An entry's corner values (each kept within 0..1, non-finite counting as 0)
    blended by the weights reshaped by the entry's curve: the normalised value
    of its target, 0..1. Shared by the custom targets, the global sculpt and
    the custom lanes. */
float blendedCornerValue (const CustomSceneEntry& entry, const std::array<float, 4>& weights) noexcept;

/** Corner values of a tone or FX scene row. */
using SceneCornerValues = std::array<float, 4>;

/** What the scenes are set to: filled by the processor per block (inside the
    snapshot's scene block) and read by the scene evaluation. */
struct SceneSetup
{
    static constexpr int sceneCount = 4;
    static constexpr int entryCount = 8;

    // Tone corner value indices and FX corner value indices.
    static constexpr int tonePosition = 0, toneCutoff = 1, toneSculpt = 2, toneDrive = 3;
    static constexpr int fxDrive = 0, fxDelay = 1, fxReverb = 2, fxChorus = 3;

    float soundDnaMass = 0.0f;
    float soundDnaGrain = 0.0f;
    float soundDnaMotion = 0.0f;
    int32_t bank = 0; ///< 0 OSC MIX, 1 TONE, 2 FX, 3 custom
    float selectedDepth = 0.0f;
    bool customRelativeControls = false;
    bool globalSculpt = false;
    bool layered = false;
    bool relativeTone = false;
    bool relativeFx = false;
    bool manualCustomPitch = false;
    bool customLanesActive = false;
    std::array<float, sceneCount> sceneDepth{};
    std::array<ScenePoint, sceneCount> scenePosition{};
    std::array<VectorCornerLayout, sceneCount> sceneAnchors{};
    /** Per corner A..D: WT position 0..1, cutoff Hz, sculpt 0..1, drive dB. */
    std::array<SceneCornerValues, 4> toneCorners{ SceneCornerValues{ 0.15f, 18000.0f, 0.0f, 0.0f },
                                                  SceneCornerValues{ 0.65f, 8000.0f, 0.35f, 4.0f },
                                                  SceneCornerValues{ 0.45f, 2000.0f, 0.6f, 8.0f },
                                                  SceneCornerValues{ 0.9f, 12000.0f, 0.15f, 2.0f } };
    /** Per corner A..D: drive 0..48 dB, delay, reverb and chorus mix 0..1. */
    std::array<SceneCornerValues, 4> fxCorners{ SceneCornerValues{ 0.0f, 0.08f, 0.12f, 0.1f },
                                                SceneCornerValues{ 9.0f, 0.12f, 0.06f, 0.25f },
                                                SceneCornerValues{ 14.0f, 0.28f, 0.16f, 0.1f },
                                                SceneCornerValues{ 2.0f, 0.35f, 0.48f, 0.55f } };
    VectorCornerLayout activeAnchors{};
    std::array<CustomSceneEntry, entryCount> customEntries{};
    std::array<float, 4> tonePitch{}; ///< semitones per corner

    /** Only the FX slot mix targets move: the FX bank, or a custom bank whose
        live targets are all 43 or above. */
    bool targetsOnlyHighIndices() const noexcept;
};

/** One FX slot as the scenes see it. */
struct SceneFxSlot
{
    int32_t type = 0;
    float mix = 0.0f;
    float driveDb = 0.0f; ///< the distortion drive, used for type 1
};

/** The working copy of every scene-targetable value plus the scene setup:
    built from a snapshot, changed by the scene evaluation and written back.
    A plain value; copies live on the stack. */
struct SceneState
{
    float osc1WavetablePosition = 0.0f;
    float osc1PhaseDegrees = 0.0f; ///< OSC 1's start phase as the snapshot holds it; no scene moves it
    float osc2WavetablePosition = 0.0f;
    float osc3WavetablePosition = 0.0f;
    float osc4WavetablePosition = 0.0f;
    std::array<float, 4> oscFineCents{};
    std::array<float, 4> oscWarp{};
    std::array<float, 4> oscPan{};
    std::array<float, 4> oscLevel{}; ///< linear gain
    float fmAmount = 0.0f;
    float ringAmount = 0.0f;
    float subLevel = 0.0f;      ///< linear
    float noiseLevel = 0.0f;    ///< linear
    float filter1Cutoff = 0.0f; ///< Hz
    float filter1Resonance = 0.0f;
    float filter1Drive = 0.0f; ///< linear gain
    float filter1Mix = 0.0f;
    float filter2Cutoff = 0.0f;
    float filter2Resonance = 0.0f;
    float filter2Drive = 0.0f;
    float filter2Mix = 0.0f;
    float sculptAmount = 0.0f;
    float sculptSceneOffset = 0.0f;
    float sculptSceneDelta = 0.0f;
    float scenePitchShift = 0.0f; ///< semitones the tone bank added to every oscillator
    float unisonDetune = 0.0f;    ///< cents
    float stereoSpread = 0.0f;
    float ampAttack = 0.0f;  ///< seconds
    float ampRelease = 0.0f; ///< seconds
    float vectorX = 0.0f;
    float vectorY = 0.0f;
    float vectorAmount = 0.0f;
    std::array<int32_t, 4> oscCoarseSemitones{};
    bool filter1SceneCutoff = false;
    bool filter2SceneCutoff = false;
    int32_t sculptMode = 0;
    float nebulaAmount = 0.0f;
    float nebulaSize = 80.0f; ///< ms
    float nebulaSpread = 0.65f;
    float nebulaTravel = 0.35f;
    SceneSetup setup{};
    bool motionEnabled = false;
    int32_t edgeMode = 0; ///< 1 mirrors the motion offsets at the edges, else they clamp
    float fxDrive = 0.0f; ///< dB 0..48
    float fxDelayMix = 0.0f;
    float fxReverbMix = 0.0f;
    float fxChorusMix = 0.0f;
    std::array<SceneFxSlot, 16> fxSlots{};

    /** The four wavetable positions by oscillator index. */
    float& wavetablePosition (int oscillator) noexcept;
    float wavetablePosition (int oscillator) const noexcept;

    /** Every field back to its default. */
    void reset() noexcept;

    /** The scene part of a snapshot. */
    static SceneState fromSnapshot (const EngineParameterSnapshot& snapshot) noexcept;

    void copyFrom (const SceneState& other) noexcept { *this = other; }

    /** Moves the position and depth of the active scene by the owner's offsets. */
    void addOffsets (float dx, float dy, float dd) noexcept;

    /** The eight custom lane values, bipolar -depth..+depth, at the position
        moved by the motion offsets; an entry without a lane gives 0. */
    void evaluateTargets (float ox, float oy, std::array<float, SceneSetup::entryCount>& lanes) const noexcept;
};

/** Writes a scene state into the scene fields of a synth block: the engine's
    snapshot (EngineParameterSnapshot::setSceneState) or a voice's own copy. */
void writeSceneState (SynthParameterBlock& block, const SceneState& state) noexcept;

/** Scene depths and positions after the motion offsets. */
struct ScenePositionSet
{
    float currentDepth = 0.0f;
    std::array<float, SceneSetup::sceneCount> sceneDepth{};
    std::array<ScenePoint, SceneSetup::sceneCount> scenePosition{};
};

/** The four scene positions of a snapshot, each moved by the motion offsets. */
void applySceneMotionOffsets (ScenePositionSet& set,
                              const EngineParameterSnapshot& snapshot,
                              float ox,
                              float oy) noexcept;

/** The same for a parameter block alone (a voice's copy). */
void applySceneMotionOffsets (ScenePositionSet& set, const SynthParameterBlock& synth, float ox, float oy) noexcept;

/** The current value of a scene target read from a parameter block alone,
    in its table units as EngineParameterSnapshot::sceneTargetValue gives it.
    The FX slot mixes (43..58) live in the rack configuration, which a block
    does not hold: they, the pitch, off and unknown codes read 0. */
float sceneTargetValueOf (const SynthParameterBlock& synth, int code) noexcept;

} // namespace velmor
