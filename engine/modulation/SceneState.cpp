/*
 * Carries the sound values that scenes can change between the nested engine parameter blocks and
 * one flat SceneState, and works on that state. fromSnapshot gathers the values, addOffsets and
 * evaluateTargets use them, and writeSceneState puts the synth part back, while the FX rack needs
 * its own call to setSceneFxValues. The read and write halves mirror each other field by field, so
 * a value added to one side must be added to the other or an evaluated change is lost. The scene's
 * own setup travels along through a matching pair of helpers that translate flat arrays into
 * indexed records. Separate functions read single targets in display units and compute the scene
 * positions after motion.
 */
#include "engine/modulation/SceneState.h"

#include "engine/EngineParameterSnapshot.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmor
{

namespace
{

constexpr int fxSlotCount = 16;
constexpr float silentGain = 0.00001f; ///< -100 dB, the reading of a level of 0
constexpr float msPerSecond = 1000.0f;

// The pointer must lead to a whole layout of x, y pairs; the length is taken from the layout, not
// checked against the source.
VectorCornerLayout layoutFrom (const float* points) noexcept
{
    VectorCornerLayout layout;
    std::copy (points, points + layout.points.size(), layout.points.begin());
    return layout;
}

void storeLayout (float* points, const VectorCornerLayout& layout) noexcept
{
    std::copy (layout.points.begin(), layout.points.end(), points);
}

float clamp01 (float v) noexcept
{
    return std::clamp (v, 0.0f, 1.0f);
}

/** A non-finite value counts as 0, anything else is kept within 0..1. */
float finiteClamp01 (float v) noexcept
{
    // The finite test comes first because std::clamp returns NaN for NaN. Infinity also becomes 0
    // here, not 1.
    return std::isfinite (v) ? clamp01 (v) : 0.0f;
}

/** A stored curve as a transition curve code; values that no code holds
    (non-finite, or beyond any int) become 0, no shape. */
int32_t sceneCurveCode (float stored) noexcept
{
    constexpr float largestCode = 1000.0f; ///< far above the four curve codes, well inside int32
    // The range is tested before the cast because converting a float that does not fit an int is
    // undefined behaviour.
    if (!std::isfinite (stored) || std::abs (stored) > largestCode)
        return 0;
    // The cast drops the fraction, so 2.9 becomes 2; a code within the limit is passed on without
    // checking that such a curve exists.
    return static_cast<int32_t> (stored);
}

// Reads the block into indexed records. One rule goes beyond copying: for the scene in force, the
// pad's values replace the stored layer values.
SceneSetup setupFrom (const SceneBlock& scene) noexcept
{
    SceneSetup s;
    s.soundDnaMass = scene.soundDnaMass;
    s.soundDnaGrain = scene.soundDnaGrain;
    s.soundDnaMotion = scene.soundDnaMotion;
    s.bank = scene.sceneMode;
    s.selectedDepth = scene.sceneDepth;
    s.customRelativeControls = scene.customRelativeControls;
    s.globalSculpt = scene.globalSculpt;
    s.layered = scene.layered;
    s.relativeTone = scene.relativeTone;
    s.relativeFx = scene.relativeFx;
    s.manualCustomPitch = scene.manualCustomPitch;
    s.customLanesActive = scene.lanesHaveModTargets;
    constexpr auto corners = static_cast<size_t> (SceneBlock::cornerCount);
    for (size_t k = 0; k < SceneSetup::sceneCount; ++k)
    {
        s.sceneDepth[k] = scene.layerDepths[k];
        // Positions are stored as x, y pairs and anchors as four pairs per scene: scene 2 has its
        // position at 4 and 5 and its anchors from element 16.
        s.scenePosition[k] = { scene.layerPositions[2 * k], scene.layerPositions[2 * k + 1] };
        s.sceneAnchors[k] = layoutFrom (&scene.anchors[k * corners * 2]);
    }
    // The scene in force plays the pad: its depth is the vector amount and its
    // position the pad's, as the processor fills them. A snapshot edited on
    // the pad alone keeps that, so layered mode writes back what the pad holds.
    if (scene.sceneMode >= 0 && scene.sceneMode < SceneSetup::sceneCount)
    {
        // The range test before this keeps a negative or too large mode from becoming an array
        // index; the layer values then stay as stored.
        const auto active = static_cast<size_t> (scene.sceneMode);
        // Only the per-scene copy takes the pad's depth; selectedDepth still holds the block's
        // sceneDepth, and the two may differ.
        s.sceneDepth[active] = scene.vectorAmount;
        s.scenePosition[active] = { scene.vectorX, scene.vectorY };
    }
    s.activeAnchors = layoutFrom (scene.activeAnchors.data());
    for (size_t c = 0; c < corners; ++c)
        for (size_t i = 0; i < SceneBlock::sceneValueCount; ++i)
        {
            // The tables are stored corner by corner, so a corner's values are adjacent and the
            // corner index is multiplied by the row length.
            s.toneCorners[c][i] = scene.toneRows[c * SceneBlock::sceneValueCount + i];
            s.fxCorners[c][i] = scene.fxRows[c * SceneBlock::sceneValueCount + i];
        }
    for (size_t e = 0; e < SceneSetup::entryCount; ++e)
    {
        auto& entry = s.customEntries[e];
        const auto& lane = scene.lanes[e];
        entry.target = lane.target;
        entry.curve = sceneCurveCode (lane.curve);
        entry.lane = lane.modTarget;
        for (size_t c = 0; c < corners; ++c)
            entry.corners[c] = scene.laneCorners[e * corners + c];
    }
    s.tonePitch = scene.tonePitch;
    return s;
}

// The reverse of setupFrom, using the same index arithmetic. A round trip is not always exact:
// with mode 2, a layer depth of 0.3 and a vector amount of 0.8, layer 2 comes back as 0.8.
void storeSetup (SceneBlock& scene, const SceneSetup& s) noexcept
{
    scene.soundDnaMass = s.soundDnaMass;
    scene.soundDnaGrain = s.soundDnaGrain;
    scene.soundDnaMotion = s.soundDnaMotion;
    scene.sceneMode = s.bank;
    scene.sceneDepth = s.selectedDepth;
    scene.customRelativeControls = s.customRelativeControls;
    scene.globalSculpt = s.globalSculpt;
    scene.layered = s.layered;
    scene.relativeTone = s.relativeTone;
    scene.relativeFx = s.relativeFx;
    scene.manualCustomPitch = s.manualCustomPitch;
    scene.lanesHaveModTargets = s.customLanesActive;
    constexpr auto corners = static_cast<size_t> (SceneBlock::cornerCount);
    for (size_t k = 0; k < SceneSetup::sceneCount; ++k)
    {
        scene.layerDepths[k] = s.sceneDepth[k];
        scene.layerPositions[2 * k] = s.scenePosition[k].x;
        scene.layerPositions[2 * k + 1] = s.scenePosition[k].y;
        storeLayout (&scene.anchors[k * corners * 2], s.sceneAnchors[k]);
    }
    storeLayout (scene.activeAnchors.data(), s.activeAnchors);
    for (size_t c = 0; c < corners; ++c)
        for (size_t i = 0; i < SceneBlock::sceneValueCount; ++i)
        {
            scene.toneRows[c * SceneBlock::sceneValueCount + i] = s.toneCorners[c][i];
            scene.fxRows[c * SceneBlock::sceneValueCount + i] = s.fxCorners[c][i];
        }
    for (size_t e = 0; e < SceneSetup::entryCount; ++e)
    {
        const auto& entry = s.customEntries[e];
        auto& lane = scene.lanes[e];
        lane.target = entry.target;
        // The block keeps the curve as a float, so a stored 2.9 returns as 2.0 after passing
        // through the integer code.
        lane.curve = static_cast<float> (entry.curve);
        lane.modTarget = entry.lane;
        for (size_t c = 0; c < corners; ++c)
            scene.laneCorners[e * corners + c] = entry.corners[c];
    }
    scene.tonePitch = s.tonePitch;
}

/** The layout, depth and position that the lanes and the motion read: scene 3
    in layered mode, else the pad and the active scene. */
struct LaneScene
{
    ScenePoint position;
    float depth = 0.0f;
    // Points into the state the record was made from, so it must not outlive that state.
    const VectorCornerLayout* anchors = nullptr;
};

LaneScene laneScene (const SceneState& state) noexcept
{
    constexpr size_t customScene = 3;
    const auto& s = state.setup;
    // Layered mode reads scene 3 whatever bank is selected, because the custom lanes belong to
    // that scene.
    if (s.layered)
        return { s.scenePosition[customScene], s.sceneDepth[customScene], &s.sceneAnchors[customScene] };
    return { { state.vectorX, state.vectorY }, s.selectedDepth, &s.activeAnchors };
}

} // namespace

// Shapes the corner weights by the entry's curve and sums the corners with them. With an unshaped
// weight of 0.25 at each corner, values 0, 1, 1, 0 give 0.5.
float blendedCornerValue (const CustomSceneEntry& entry, const std::array<float, 4>& weights) noexcept
{
    const auto shaped = applyVectorWeightMode (weights, entry.curve);
    float g = 0.0f;
    for (size_t k = 0; k < 4; ++k)
        g += shaped[k] * finiteClamp01 (entry.corners[k]);
    // Clamped again because shaped weights may not add up to exactly 1, and callers rely on a
    // result within 0..1.
    return finiteClamp01 (g);
}

float& SceneState::wavetablePosition (int oscillator) noexcept
{
    // There is no range check: every index other than 0, 1 and 2, negative ones included, selects
    // the fourth oscillator.
    switch (oscillator)
    {
        case 0:
            return osc1WavetablePosition;
        case 1:
            return osc2WavetablePosition;
        case 2:
            return osc3WavetablePosition;
        default:
            return osc4WavetablePosition;
    }
}

float SceneState::wavetablePosition (int oscillator) const noexcept
{
    // The cast only reuses the selection above; the reference is read at once and returned by
    // value, so the const object is not modified.
    return const_cast<SceneState&> (*this).wavetablePosition (oscillator);
}

void SceneState::reset() noexcept
{
    *this = SceneState{};
}

// Copies values in the engine's own storage units: gains stay linear and envelope times stay in
// seconds, unlike the readings of sceneTargetValueOf.
SceneState SceneState::fromSnapshot (const EngineParameterSnapshot& snapshot) noexcept
{
    SceneState s;
    const auto& synth = snapshot.synth;
    const auto& core = synth.sourceCore;
    const auto& pair = synth.filterPair;
    const auto& scene = synth.scene;

    s.osc1WavetablePosition = core.wavetablePosition[0];
    s.osc1PhaseDegrees = core.phase[0];
    s.osc2WavetablePosition = core.wavetablePosition[1];
    s.osc3WavetablePosition = core.wavetablePosition[2];
    s.osc4WavetablePosition = core.wavetablePosition[3];
    s.oscFineCents = core.fineCents;
    s.oscWarp = core.warpAmount;
    s.oscPan = core.pan;
    s.oscLevel = core.gain;
    s.fmAmount = synth.filterRouting.fmAmount;
    s.ringAmount = synth.filterRouting.ringAmount;
    s.subLevel = synth.subNoise.subGain;
    s.noiseLevel = synth.subNoise.noiseGain;
    s.filter1Cutoff = pair.filter1.cutoffHz;
    s.filter1Resonance = pair.filter1.resonance;
    s.filter1Drive = pair.filter1.drive;
    s.filter1Mix = pair.filter1.mix;
    s.filter2Cutoff = pair.filter2.cutoffHz;
    s.filter2Resonance = pair.filter2.resonance;
    s.filter2Drive = pair.filter2.drive;
    s.filter2Mix = pair.filter2.mix;
    s.sculptAmount = scene.vectorSculptAmount;
    // The pair's order is fixed, offset first and delta second; writeSceneState must store it the
    // same way round.
    s.sculptSceneOffset = scene.sculptWriteBack[0];
    s.sculptSceneDelta = scene.sculptWriteBack[1];
    s.scenePitchShift = scene.scenePitchShift;
    // Detune and spread take only the first element, and the write-back touches only that element,
    // so the rest keep their own values.
    s.unisonDetune = core.detuneCents[0];
    s.stereoSpread = core.stereoSpread[0];
    s.ampAttack = synth.noteHandling.ampEnvelope.attackSeconds;
    s.ampRelease = synth.noteHandling.ampEnvelope.releaseSeconds;
    s.vectorX = scene.vectorX;
    s.vectorY = scene.vectorY;
    s.vectorAmount = scene.vectorAmount;
    s.oscCoarseSemitones = core.coarseSemitones;
    s.filter1SceneCutoff = pair.filter1SceneCutoff;
    s.filter2SceneCutoff = pair.filter2SceneCutoff;
    s.sculptMode = scene.vectorSculptMode;
    const auto& nebula = synth.voiceExtras.nebula;
    s.nebulaAmount = nebula.amount;
    s.nebulaSize = nebula.sizeMs;
    s.nebulaSpread = nebula.spread;
    s.nebulaTravel = nebula.travel;
    s.setup = setupFrom (scene);
    // The motion switch and the edge mode are only inputs to the evaluation; writeSceneState does
    // not store them back.
    s.motionEnabled = scene.vectorMotionEnabled;
    s.edgeMode = synth.vectorMotion.boundary;

    const auto& legacy = snapshot.fxRack.legacy;
    s.fxDrive = legacy.distortionDriveDb;
    s.fxDelayMix = legacy.delayMix;
    s.fxReverbMix = legacy.reverbMix;
    s.fxChorusMix = legacy.chorusMix;
    for (size_t k = 0; k < fxSlotCount; ++k)
    {
        const auto& slot = snapshot.fxRack.slots[k];
        // Type, mix and drive are kept per slot, separately from the rack-wide legacy values read
        // above.
        s.fxSlots[k] = { slot.type, slot.mix, slot.legacy.distortionDriveDb };
    }
    return s;
}

// Covers the synth block only. A caller that also wants the FX results must call setSceneFxValues.
void EngineParameterSnapshot::setSceneState (const SceneState& s) noexcept
{
    writeSceneState (synth, s);
}

// Takes the synth block rather than a whole snapshot, so an owner holding just that block can
// install a result too.
void writeSceneState (SynthParameterBlock& synth, const SceneState& s) noexcept
{
    auto& core = synth.sourceCore;
    auto& pair = synth.filterPair;
    auto& scene = synth.scene;

    // The state names the four positions one by one while the core holds an array, so this list
    // must stay in oscillator order.
    core.wavetablePosition = {
        s.osc1WavetablePosition, s.osc2WavetablePosition, s.osc3WavetablePosition, s.osc4WavetablePosition
    };
    core.phase[0] = s.osc1PhaseDegrees;
    core.fineCents = s.oscFineCents;
    core.warpAmount = s.oscWarp;
    core.pan = s.oscPan;
    core.gain = s.oscLevel;
    synth.filterRouting.fmAmount = s.fmAmount;
    synth.filterRouting.ringAmount = s.ringAmount;
    synth.subNoise.subGain = s.subLevel;
    synth.subNoise.noiseGain = s.noiseLevel;
    pair.filter1.cutoffHz = s.filter1Cutoff;
    pair.filter1.resonance = s.filter1Resonance;
    pair.filter1.drive = s.filter1Drive;
    pair.filter1.mix = s.filter1Mix;
    pair.filter2.cutoffHz = s.filter2Cutoff;
    pair.filter2.resonance = s.filter2Resonance;
    pair.filter2.drive = s.filter2Drive;
    pair.filter2.mix = s.filter2Mix;
    scene.vectorSculptAmount = s.sculptAmount;
    scene.sculptWriteBack = { s.sculptSceneOffset, s.sculptSceneDelta };
    scene.scenePitchShift = s.scenePitchShift;
    core.detuneCents[0] = s.unisonDetune;
    core.stereoSpread[0] = s.stereoSpread;
    synth.noteHandling.ampEnvelope.attackSeconds = s.ampAttack;
    synth.noteHandling.ampEnvelope.releaseSeconds = s.ampRelease;
    scene.vectorX = s.vectorX;
    scene.vectorY = s.vectorY;
    scene.vectorAmount = s.vectorAmount;
    core.coarseSemitones = s.oscCoarseSemitones;
    pair.filter1SceneCutoff = s.filter1SceneCutoff;
    pair.filter2SceneCutoff = s.filter2SceneCutoff;
    scene.vectorSculptMode = s.sculptMode;
    auto& nebula = synth.voiceExtras.nebula;
    nebula.amount = s.nebulaAmount;
    nebula.sizeMs = s.nebulaSize;
    nebula.spread = s.nebulaSpread;
    nebula.travel = s.nebulaTravel;
    // Stores the whole setup as well, including the depths and positions that addOffsets may have
    // moved.
    storeSetup (scene, s.setup);
}

// The counterpart to the FX part of fromSnapshot. It also writes each slot's type, so the state
// should come from the same rack or the slots change effect.
void EngineParameterSnapshot::setSceneFxValues (const SceneState& s) noexcept
{
    auto& legacy = fxRack.legacy;
    legacy.distortionDriveDb = s.fxDrive;
    legacy.delayMix = s.fxDelayMix;
    legacy.reverbMix = s.fxReverbMix;
    legacy.chorusMix = s.fxChorusMix;
    for (size_t k = 0; k < fxSlotCount; ++k)
    {
        auto& slot = fxRack.slots[k];
        slot.type = s.fxSlots[k].type;
        slot.mix = s.fxSlots[k].mix;
        slot.legacy.distortionDriveDb = s.fxSlots[k].driveDb;
    }
}

float EngineParameterSnapshot::sceneTargetValue (int code) const noexcept
{
    // Slot mixes live in the FX rack, outside the synth block, so they are answered here;
    // sceneTargetValueOf cannot see them.
    if (code >= sceneTarget::firstFxSlotMix && code <= sceneTarget::lastFxSlotMix)
        return fxRack.slots[static_cast<size_t> (code - sceneTarget::firstFxSlotMix)].mix;
    return sceneTargetValueOf (synth, code);
}

float sceneTargetValueOf (const SynthParameterBlock& synth, int code) noexcept
{
    const auto& core = synth.sourceCore;
    const auto& pair = synth.filterPair;
    // Gains are stored linear: 1 reads as 0 dB, 0.5 as about -6 dB, and 0 as -100 dB because the
    // floor keeps the logarithm finite.
    const auto decibels = [] (float gain) { return 20.0f * std::log10 (std::max (gain, silentGain)); };

    if (code >= sceneTarget::firstOscillatorRow && code <= sceneTarget::lastOscillatorRow)
    {
        // The rows repeat per oscillator: the division gives the oscillator and the remainder its
        // value. One stride past the first row is therefore the position of the second oscillator.
        const auto osc =
            static_cast<size_t> ((code - sceneTarget::firstOscillatorRow) / sceneTarget::oscillatorRowStride);
        switch ((code - sceneTarget::firstOscillatorRow) % sceneTarget::oscillatorRowStride)
        {
            case sceneTarget::oscillatorPosition:
                return core.wavetablePosition[osc];
            case sceneTarget::oscillatorWarp:
                return core.warpAmount[osc];
            case sceneTarget::oscillatorPan:
                return core.pan[osc];
            default:
                return decibels (core.gain[osc]);
        }
    }

    switch (code)
    {
        // A target for all oscillators has no single value, so the first oscillator stands for the
        // group in these four cases.
        case sceneTarget::allPosition:
            return core.wavetablePosition[0];
        case sceneTarget::allWarp:
            return core.warpAmount[0];
        case sceneTarget::allPan:
            return core.pan[0];
        case sceneTarget::allLevel:
            return decibels (core.gain[0]);
        case sceneTarget::fm:
            return synth.filterRouting.fmAmount;
        case sceneTarget::ring:
            return synth.filterRouting.ringAmount;
        case sceneTarget::subLevel:
            return decibels (synth.subNoise.subGain);
        case sceneTarget::noiseLevel:
            return decibels (synth.subNoise.noiseGain);
        case sceneTarget::filter1Cutoff:
            return pair.filter1.cutoffHz;
        case sceneTarget::filter1Resonance:
            return pair.filter1.resonance;
        case sceneTarget::filter1Drive:
            // Filter drive is stored as a linear gain but read in decibels, so a stored 2 gives
            // about 6 dB.
            return decibels (pair.filter1.drive);
        case sceneTarget::filter1Mix:
            return pair.filter1.mix;
        case sceneTarget::filter2Cutoff:
            return pair.filter2.cutoffHz;
        case sceneTarget::filter2Resonance:
            return pair.filter2.resonance;
        case sceneTarget::filter2Drive:
            return decibels (pair.filter2.drive);
        case sceneTarget::filter2Mix:
            return pair.filter2.mix;
        case sceneTarget::sculpt:
            return synth.scene.vectorSculptAmount;
        case sceneTarget::unisonDetune:
            return core.detuneCents[0];
        case sceneTarget::stereoSpread:
            return core.stereoSpread[0];
        case sceneTarget::ampAttack:
            // Envelope times are stored in seconds and read in milliseconds: 0.2 gives 200.
            return synth.noteHandling.ampEnvelope.attackSeconds * msPerSecond;
        case sceneTarget::ampRelease:
            return synth.noteHandling.ampEnvelope.releaseSeconds * msPerSecond;
        case sceneTarget::nebulaAmount:
            return synth.voiceExtras.nebula.amount;
        case sceneTarget::nebulaSize:
            return synth.voiceExtras.nebula.sizeMs;
        case sceneTarget::nebulaSpread:
            return synth.voiceExtras.nebula.spread;
        case sceneTarget::nebulaTravel:
            return synth.voiceExtras.nebula.travel;
        default:
            return 0.0f; // off, pitch and anything unknown
    }
}

// Moves the selected scene in place and clamps to 0..1, so a depth of 0.9 plus 0.3 ends at 1.
// Offsets add up over repeated calls, so apply them to a fresh copy of the input.
void SceneState::addOffsets (float dx, float dy, float dd) noexcept
{
    // An out-of-range bank is clamped, not rejected: -1 works on scene 0 and a too large bank on
    // the last scene.
    const auto s = static_cast<size_t> (std::clamp (setup.bank, 0, SceneSetup::sceneCount - 1));
    if (setup.layered)
    {
        auto& position = setup.scenePosition[s];
        setup.sceneDepth[s] = clamp01 (setup.sceneDepth[s] + dd);
        position.x = clamp01 (position.x + dx);
        position.y = clamp01 (position.y + dy);
        // The moved layer is mirrored to the pad and the selected depth, so readers of either copy
        // see the same scene.
        setup.selectedDepth = vectorAmount = setup.sceneDepth[s];
        vectorX = position.x;
        vectorY = position.y;
        return;
    }

    vectorX = clamp01 (vectorX + dx);
    vectorY = clamp01 (vectorY + dy);
    // Scene 0 takes its starting depth from the vector amount, other scenes from the selected
    // depth. The result goes to both, while the per-scene entries keep their old values in this
    // branch.
    const float depth = clamp01 ((s != 0 ? setup.selectedDepth : vectorAmount) + dd);
    setup.selectedDepth = vectorAmount = depth;
}

// Computes the outputs of the custom lanes without changing the state, overwriting every element
// of the array it is given.
void SceneState::evaluateTargets (float ox, float oy, std::array<float, SceneSetup::entryCount>& lanes) const noexcept
{
    const auto scene = laneScene (*this);
    // Motion offsets go through the edge mode, whereas the owner's offsets in addOffsets are
    // clamped.
    const float x = applyModulationOffset (scene.position.x, ox, edgeMode);
    const float y = applyModulationOffset (scene.position.y, oy, edgeMode);
    const auto w = vectorCornerWeights (x, y, *scene.anchors);
    const float depth = clamp01 (scene.depth);

    // The blend is stretched from 0..1 to -1..1 and scaled by the depth: a blend of 0.75 at depth
    // 0.5 gives (1.5 - 1) * 0.5 = 0.25, and a blend of 0.5 gives 0.
    for (size_t e = 0; e < lanes.size(); ++e)
    {
        const auto& entry = setup.customEntries[e];
        if (entry.lane == 0)
        {
            // A lane without a target must be written too, or the caller's array would keep an
            // earlier value.
            lanes[e] = 0.0f;
            continue;
        }
        // A restored corner value outside 0..1 (or not finite) counts as its
        // nearest end, so a lane never leaves -depth..+depth.
        lanes[e] = (2.0f * blendedCornerValue (entry, w) - 1.0f) * depth;
    }
}

void applySceneMotionOffsets (ScenePositionSet& set,
                              const EngineParameterSnapshot& snapshot,
                              float ox,
                              float oy) noexcept
{
    applySceneMotionOffsets (set, snapshot.synth, ox, oy);
}

// Fills the set from the block, then moves the positions by the motion offsets. Depths are not
// moved, and the block itself stays unchanged.
void applySceneMotionOffsets (ScenePositionSet& set, const SynthParameterBlock& synth, float ox, float oy) noexcept
{
    const auto& scene = synth.scene;
    const int edgeMode = synth.vectorMotion.boundary;
    for (size_t k = 0; k < SceneSetup::sceneCount; ++k)
    {
        set.sceneDepth[k] = scene.layerDepths[k];
        set.scenePosition[k] = { scene.layerPositions[2 * k], scene.layerPositions[2 * k + 1] };
    }

    const auto s = static_cast<size_t> (std::clamp (scene.sceneMode, 0, SceneSetup::sceneCount - 1));
    if (!scene.layered)
    {
        // Unlayered, the selected scene lives on the pad, so its layer entries are replaced, with
        // the same choice of depth as in addOffsets. This must come before the loop below, or the
        // pad position would miss the motion offsets.
        set.sceneDepth[s] = s == 0 ? scene.vectorAmount : scene.sceneDepth;
        set.scenePosition[s] = { scene.vectorX, scene.vectorY };
    }

    for (auto& position : set.scenePosition)
        position = { applyModulationOffset (position.x, ox, edgeMode),
                     applyModulationOffset (position.y, oy, edgeMode) };
    // Read last, so that an unlayered scene reports the depth just taken from the pad or block,
    // and a layered one its stored layer depth.
    set.currentDepth = set.sceneDepth[s];
}

} // namespace velmor
