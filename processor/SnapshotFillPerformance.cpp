/*
 * Fills the playing side of the engine's parameter block from cached parameters and the
 * per-snapshot context: note handling, arpeggiator and sequencer, finish stage, scenes, grain
 * cloud and vector motion. fillPerformance runs these fills in one pass. The scene fill settles
 * the scene mode, the lanes and the flag for lane modulation targets, which fillSceneLaneRoutes
 * later reads to build one route a lane, so that function needs a finished scene block.
 * applyAuditionMotion reads the scene mode as well and overwrites scene and motion fields, so it
 * has to come after the fills or they would undo it.
 */
#include "processor/SnapshotFillParts.h"

#include "engine/modulation/SceneStartingPoints.h"
#include "engine/modulation/VectorMotionShapes.h"
#include "processor/VectorMotionAccessors.h"

#include <limits>

namespace velmor::snapshotfill
{

namespace
{

// The automatic motion of a timed preset audition.
constexpr float auditionDepthX = 0.78f;
constexpr float auditionDepthY = 0.6f;
constexpr float auditionPhase = 0.75f;

// Besides the note block this also writes the velocity override, the quality mode and the voice
// limit, which live in other blocks of the snapshot.
void fillNoteHandling (SynthParameterBlock& synth,
                       const ParameterValueCache& values,
                       const SnapshotFillContext& context) noexcept
{
    const auto& g = values.global;
    auto& notes = synth.noteHandling;

    notes.voiceMode = choice (g.voiceMode, 0, 2);
    notes.glideSeconds = seconds (g.glideMs);
    notes.glideOnDetached = on (g.glideOnDetached);
    notes.retriggerMode = choice (g.retriggerMode, 0, 2);
    notes.pitchBendRange = value (g.pitchBendRange);
    notes.midiInputMode = choice (g.midiInputMode, 0, 3);
    // Input modes 2 and 3 turn MPE on; 0 and 1 leave it off.
    notes.mpe = notes.midiInputMode > 1;
    // The parameter counts from 0 and the engine field from 1: a stored 0 becomes channel 1 and 15
    // becomes channel 16. The member channel count below is shifted the same way, from 0..14 to
    // 1..15.
    notes.midiInputChannel = std::clamp (choice (g.midiInputChannel, 0, 15) + 1, 1, 16);
    notes.mpeMemberChannels = std::clamp (choice (g.mpeMemberChannels, 0, 14) + 1, 1, 15);
    // clamped returns the low bound for NaN, so a bad value gives no bend range instead of
    // reaching the engine.
    notes.mpeMemberBendRange = clamped (g.mpeMemberBendRange, 0.0f, 96.0f);
    notes.mpeMasterBendRange = clamped (g.mpeMasterBendRange, 0.0f, 24.0f);
    // The loop bound comes from the note block, so the context must supply at least as many macro
    // values.
    for (size_t m = 0; m < notes.macros.size(); ++m)
        notes.macros[m] = context.macroValues[m];

    synth.velocity.fixedVelocityEnabled = on (g.fixedVelocityEnabled);
    // The finite check comes before rounding because lround has no defined result for NaN or
    // infinity; such values give level 0. A finite 99.6 becomes 100.
    const float fixedLevel = value (g.fixedVelocityLevel);
    synth.velocity.fixedVelocityLevel =
        std::isfinite (fixedLevel) ? std::clamp (static_cast<int32_t> (std::lround (fixedLevel)), 0, 127) : 0;

    synth.filterRouting.qualityMode = std::clamp (context.qualityMode, 0, 2);
    synth.filterPair.voiceLimit = context.voiceLimit;
}

void fillArpSequencer (ArpSequencerSettings& arp, const ParameterValueCache& values, double tempoBpm) noexcept
{
    const auto& g = values.global;
    arp.tempoBpm = static_cast<float> (tempoBpm);
    arp.arpEnabled = on (g.arpEnabled);
    arp.holdSingle = on (g.arpHoldSingle);
    arp.arpMode = choice (g.arpMode, 0, 4);
    arp.arpRate = choice (g.arpRate, 0, 5);
    arp.arpOctaves = choice (g.arpOctaves, 1, 4);
    // The gate is stored in percent and becomes a fraction: 50 gives 0.5, while 3 gives 0.03 and
    // is raised to the 0.05 floor, so a gate never reaches zero length. The step gates below
    // follow the same rule.
    arp.arpGate = scaledClamped (g.arpGate, 0.01f, 0.05f, 1.0f);
    arp.arpSwing = scaledClamped (g.arpSwing, 0.01f, 0.0f, 0.75f);
    arp.chordEnabled = on (g.chordEnabled);
    arp.chordTranspose = choice (g.chordTranspose, -24, 24);
    for (size_t k = 0; k < 4; ++k)
        arp.chordIntervals[k] = choice (g.chordIntervals[k], -24, 24);
    arp.seqEnabled = on (g.seqEnabled);
    arp.seqRate = choice (g.seqRate, 0, 5);
    arp.seqLength = choice (g.seqLength, 1, 32);

    for (size_t k = 0; k < ArpSequencerSettings::stepCount; ++k)
    {
        const auto& s = values.steps[k];
        auto& step = arp.steps[k];
        step.pitch = choice (s.pitch, -24, 24);
        step.velocity = percent (s.velocity);
        step.gate = scaledClamped (s.gate, 0.01f, 0.05f, 1.0f);
        step.probability = percent (s.probability);
        step.ratchet = choice (s.ratchet, 1, 4);
        step.mod = percent (s.mod);
    }
}

void fillFinish (FinishBlock& finish, const ParameterValueCache::Global& g) noexcept
{
    // The finish switches are carried as 1.0 or 0.0, not as booleans.
    finish.enabled = on (g.finishEnabled) ? 1.0f : 0.0f;
    finish.gainMatch = on (g.finishGainMatch) ? 1.0f : 0.0f;
    // Density, width and mix turn from percent to a fraction, 35 to 0.35, with no clamp here;
    // body, air, mono bass and trim pass through in their own units.
    finish.density = value (g.finishDensity) * 0.01f;
    finish.width = value (g.finishWidth) * 0.01f;
    finish.mix = value (g.finishMix) * 0.01f;
    finish.body = value (g.finishBody);
    finish.air = value (g.finishAir);
    finish.monoBass = value (g.finishMonoBass);
    finish.trim = value (g.finishTrim);
}

// The scene mode doubles as a row number in the scene target table: rows 0..3 belong to the four
// scenes, row 4 to the pad and rows from 5 on to the factory maps. Changing one of these numbers
// means changing the table's layout too.
constexpr int customSceneMode = 3;
constexpr int padSceneRow = 4; ///< the scene target row of the vector pad itself

/** A scene target as a fraction: its hardware-moved word while unpushed, else the parameter / 100. */
float sceneTarget (const SnapshotFillContext& context, int row, int target, ParameterValuePointer parameter) noexcept
{
    return sceneTargetValue (context.sceneTargets, context.pushedSceneTargets, row, target, percent (parameter));
}

/** A pad value: the parameter / 100, or the row's word while it differs from its pushed copy. */
float padTarget (const SnapshotFillContext& context, int row, int target, float fallback) noexcept
{
    // The fallback must already be a fraction, since unlike sceneTarget nothing is divided here.
    return sceneTargetValue (context.sceneTargets, context.pushedSceneTargets, row, target, fallback);
}

void fillSceneRows (SceneBlock& scene, const ParameterValueCache::Scene& p) noexcept
{
    for (size_t letter = 0; letter < 4; ++letter)
    {
        scene.tonePitch[letter] = value (p.tonePitch[letter]);
        const auto& tone = p.toneRows[letter];
        const auto& fx = p.fxRows[letter];
        // Both row tables are flat, with sceneValueCount values a letter, so letter 2 starts at 2
        // x sceneValueCount. Offsets 0..3 are written, which needs at least four values a letter.
        const size_t row = letter * SceneBlock::sceneValueCount;
        scene.toneRows[row] = value (tone[0]) / 100.0f;
        scene.toneRows[row + 1] = value (tone[1]); // Hz
        scene.toneRows[row + 2] = value (tone[2]) / 100.0f;
        scene.toneRows[row + 3] = value (tone[3]);
        // The first effect value is kept in its own unit; the other three are percentages and
        // become fractions.
        scene.fxRows[row] = value (fx[0]);
        for (size_t k = 1; k < 4; ++k)
            scene.fxRows[row + k] = value (fx[k]) / 100.0f;
    }

    for (size_t l = 0; l < SceneBlock::laneCount; ++l)
    {
        const auto& lane = p.lanes[l];
        auto& out = scene.lanes[l];
        // Only the low end is bounded in practice; fillSceneLaneRoutes decides which codes are
        // real destinations.
        out.modTarget = snapshotconv::choiceValue (value (lane.modTarget), 0, std::numeric_limits<int>::max());
        out.curve = std::trunc (value (lane.curve));
        out.target = snapshotconv::choiceValue (value (lane.target), 0, std::numeric_limits<int>::max());
        for (size_t c = 0; c < 4; ++c)
            scene.laneCorners[l * 4 + c] = value (lane.corners[c]) / 100.0f;
    }
}

/** While a factory scene map is chosen, its built-in starting point replaces
    the custom bank, at the map's own (possibly hardware-moved) position and depth. */
void applyFactorySceneMap (SceneBlock& scene,
                           const ParameterValueCache::Scene& p,
                           const SnapshotFillContext& context) noexcept
{
    constexpr int firstFactoryRow = 5; ///< the scene target rows of maps 1..4 follow the pad's
    // Zero means no factory map, and the custom bank stays as fillSceneRows left it. Map 1 uses
    // target row 5 and factoryScenes[0], map 3 uses row 7 and factoryScenes[2].
    const int map = choice (p.factoryMap, 0, kBuiltInSceneStartCount);
    if (map < 1)
        return;

    const int row = firstFactoryRow + map - 1;
    const auto& axes = p.factoryScenes[(size_t) (map - 1)];
    applyBuiltInSceneStart (scene,
                            map,
                            sceneTarget (context, row, kSceneTargetX, axes[0]),
                            sceneTarget (context, row, kSceneTargetY, axes[1]),
                            sceneTarget (context, row, kSceneTargetDepth, axes[2]));
}

/** The custom lanes act through their routes when the layers or the custom
    bank are on and some lane names a modulation target. */
bool lanesHaveModTargets (const SceneBlock& scene) noexcept
{
    // Without layers and outside the custom scene the custom lanes are not in play, so their
    // targets are ignored even when set.
    if (!scene.layered && scene.sceneMode != customSceneMode)
        return false;
    for (const auto& lane : scene.lanes)
        if (lane.modTarget != 0)
            return true;
    return false;
}

void fillScene (SynthParameterBlock& synth,
                const ParameterValueCache& values,
                const SnapshotFillContext& context) noexcept
{
    const auto& g = values.global;
    const auto& p = values.scene;
    auto& scene = synth.scene;

    scene.vectorX = padTarget (context, padSceneRow, kSceneTargetX, percent (g.vectorX));
    scene.vectorY = padTarget (context, padSceneRow, kSceneTargetY, percent (g.vectorY));
    // A starting value only: the depth word of the scene in force may replace it below, before it
    // is stored.
    float morph = percent (g.vectorAmount);
    scene.vectorSculptMode = choice (g.vectorSculptMode, 0, 4);
    scene.vectorSculptAmount = percent (g.vectorSculptAmount);
    scene.soundDnaMass = percent (g.soundDnaMass);
    scene.soundDnaGrain = percent (g.soundDnaGrain);
    scene.soundDnaMotion = percent (g.soundDnaMotion);
    scene.vectorMotionEnabled = on (g.vectorMotionEnabled);

    // The custom switch wins over the chosen bank. The result is 0..3 and is used below as an
    // index into the positions, as a target row and as the layer number.
    const int mode = on (g.sceneCustomEnabled) ? customSceneMode : choice (g.homeSceneBank, 0, 2);
    scene.sceneMode = mode;
    scene.manualCustomPitch = on (p.manualCustomPitch);
    scene.customRelativeControls = on (p.customRelativeControls);
    scene.globalSculpt = on (p.globalSculpt);
    scene.layered = on (g.sceneLayered);
    scene.relativeTone = on (p.relativeTone);
    scene.relativeFx = on (p.relativeFx);
    scene.ownXY = on (g.sceneOwnXY);

    // The scene in force plays its own (possibly hardware-moved) depth and, with own XY, its position.
    const auto active = static_cast<size_t> (mode);
    // padTarget fits here because morph is already a fraction; sceneTarget would read the depth
    // from a parameter instead.
    morph = padTarget (context, mode, kSceneTargetDepth, morph);
    if (scene.ownXY)
    {
        // This replaces the pad position set above, so without own XY the pad's values stand.
        scene.vectorX = sceneTarget (context, mode, kSceneTargetX, p.positions[active][0]);
        scene.vectorY = sceneTarget (context, mode, kSceneTargetY, p.positions[active][1]);
    }
    scene.vectorAmount = morph;
    scene.sceneDepth = morph;

    for (int s = 0; s < SceneBlock::layerCount; ++s)
    {
        const auto index = static_cast<size_t> (s);
        // The scene in force shares the main depth, and the others read their own. In mode 1,
        // layer 1 gets morph while layers 0, 2 and 3 use their layerDepths entries.
        scene.layerDepths[index] =
            s == mode ? morph : sceneTarget (context, s, kSceneTargetDepth, p.layerDepths[index]);
        // Without own XY every layer sits at the common pad position, which is why vectorX and
        // vectorY must be settled before this loop.
        scene.layerPositions[index * 2] =
            scene.ownXY ? sceneTarget (context, s, kSceneTargetX, p.positions[index][0]) : scene.vectorX;
        scene.layerPositions[index * 2 + 1] =
            scene.ownXY ? sceneTarget (context, s, kSceneTargetY, p.positions[index][1]) : scene.vectorY;

        // Anchors are stored flat as layer, anchor, axis: layer 2, anchor 1, second axis lands at
        // (2 x 4 + 1) x 2 + 1 = 19.
        for (size_t a = 0; a < 4; ++a)
            for (size_t axis = 0; axis < 2; ++axis)
                scene.anchors[(index * 4 + a) * 2 + axis] = value (p.anchors[index][a][axis]) / 100.0f;
    }

    // Copies the anchors of the scene in force. The offset assumes activeAnchors holds exactly one
    // layer's eight values, so mode 2 copies entries 16..23.
    for (size_t k = 0; k < scene.activeAnchors.size(); ++k)
        scene.activeAnchors[k] = scene.anchors[active * scene.activeAnchors.size() + k];

    // The order matters: the custom bank is written first, a factory map may then replace it, and
    // the flag is taken last so that it describes the lanes actually left in the block.
    fillSceneRows (scene, p);
    applyFactorySceneMap (scene, p, context);
    scene.lanesHaveModTargets = lanesHaveModTargets (scene);
}

/** The grain cloud shared by the sources. */
void fillNebula (NebulaSettings& nebula, const ParameterValueCache::Scene& p) noexcept
{
    nebula.amount = percent (p.nebulaAmount);
    nebula.sizeMs = clamped (p.nebulaSize, 15.0f, 250.0f);
    nebula.spread = percent (p.nebulaSpread);
    nebula.travel = percent (p.nebulaTravel);
}

void fillVectorMotion (VectorMotionSettings& motion,
                       const ParameterValueCache& values,
                       const SnapshotFillContext::VectorMotionInputs& inputs) noexcept
{
    const auto& m = values.vectorMotion;
    // The shaping parameters are read once and passed to each helper below, so shape, transform,
    // window and steps all derive from the same readings.
    const auto shaping = VectorMotionParameterValues::read (m);

    motion.enabled = on (values.global.vectorMotionEnabled);
    motion.shape = effectiveVectorMotionShape (shaping);
    motion.rateMode = choice (m.rateMode, 0, 1);
    motion.syncRate = choice (m.syncRate, 0, 8);
    motion.retrigger = choice (m.retrigger, 0, 1);
    motion.direction = choice (m.direction, 0, 1);
    motion.rateHz = value (m.rateHz);
    motion.depthX = percent (m.depthX);
    motion.depthY = percent (m.depthY);
    motion.phase = std::clamp (snapshotconv::phaseValue (value (m.phaseDegrees)), 0.0f, 1.0f);
    motion.returnBlend = value (m.returnAmount) * 0.01f;
    motion.amount = value (m.amount) * 0.01f;
    motion.pathPlay = on (m.pathPlay);
    motion.skipPauses = on (m.pausesV87);
    motion.playback = choice (m.playback, 0, 2);
    // With no path supplied a cleared one is written, so a path from an earlier fill cannot
    // linger.
    motion.path = inputs.path != nullptr ? *inputs.path : VectorMotionPath::clear();

    const auto transform = vectorMotionTransform (shaping);
    motion.smooth = transform.smooth;
    motion.rotation = transform.rotation;
    motion.flipX = transform.flipX;
    motion.flipY = transform.flipY;
    const auto window = vectorMotionWindowSettings (shaping);
    motion.windowStart = window.start;
    motion.windowEnd = window.end;
    motion.stepped = isVectorMotionStepped (shaping);
    motion.steps = vectorMotionStepCount (shaping);
    motion.boundary = isVectorMotionBoundaryMirror (shaping) ? 1 : 0;

    motion.live = inputs.live;
    motion.liveX = inputs.liveX;
    motion.liveY = inputs.liveY;
    motion.restartRequest = inputs.restartRequest;
    motion.seekRequest = inputs.seekRequest;
    motion.seekPosition = inputs.seekPosition;

    // A drag on the pad is heard directly, at full amount and depth.
    if (inputs.live)
    {
        // These overrides have to follow the parameter reads above, which would otherwise write
        // the stored shape and depths back over them.
        motion.shape = static_cast<int32_t> (VectorMotionShape::recorded);
        motion.enabled = true;
        motion.amount = motion.depthX = motion.depthY = 1.0f;
        motion.pathPlay = false;
    }
}

} // namespace

namespace
{
constexpr int firstLaneRoute = SynthParameterBlock::userRouteCount;
// Lane n is modulation source 49 + n, so lane 3 feeds its route from source 52.
constexpr int firstLaneSource = 49;
constexpr int lastSynthDestination = 2026;
constexpr int filter3CutoffDestination = 1735;
constexpr int filter4CutoffDestination = 1737;
// Lane target codes share one number range: 1..2026 are synth destinations, and 16385..16880 are
// effect targets once 16384 is taken off. Code 16390 thus means effect target 6.
constexpr int fxDestinationCodeOffset = 16384;
constexpr int lastFxDestination = 496;
constexpr int firstLfoRateDestination = 1803;
constexpr int lastLfoRateDestination = 1810;
constexpr int lfoRateDestinationOffset = 1802;
// Looked up by name at compile time, so a change in the record's field order is followed without
// editing this file.
constexpr int sceneCutoffIndex = FilterBindingRecord::indexOf ("SceneCutoffEnabled");
static_assert (sceneCutoffIndex > 0);
// Each lane owns exactly one record after the user routes; without this match the lane loop would
// run past the routes or leave some unfilled.
static_assert (SynthParameterBlock::routeCount - SynthParameterBlock::userRouteCount == SceneBlock::laneCount);
} // namespace

void fillSceneLaneRoutes (SynthParameterBlock& synth, const ParameterValueCache& values) noexcept
{
    auto& scene = synth.scene;
    for (int lane = 0; lane < SceneBlock::laneCount; ++lane)
    {
        auto& route = synth.routes[(size_t) (firstLaneRoute + lane)];
        // The record is reset before any early exit, so a lane that lost its target does not keep
        // its old destination. It stays enabled but has no source or destination set here.
        route = ModulationRouteRecord{};
        route.enabled = true;

        // Tested inside the loop, not before it, so that all lane routes are still reset when no
        // lane has a target.
        if (!scene.lanesHaveModTargets)
            continue;

        auto& laneValues = scene.lanes[(size_t) lane];
        const int code = laneValues.modTarget;
        // A cutoff of filter 3 or 4 follows the scene only while that filter allows it.
        const bool blockedCutoff =
            (code == filter3CutoffDestination && !on (values.filter34[0].at (sceneCutoffIndex))) ||
            (code == filter4CutoffDestination && !on (values.filter34[1].at (sceneCutoffIndex)));

        // A blocked cutoff fails this test and is too small for the effect range, so it ends in
        // the last branch, as do 0 and codes 2027..16384. Such a lane gets no route and keeps its
        // direct target.
        if (code >= 1 && code <= lastSynthDestination && !blockedCutoff)
            route.destination = code;
        else if (code > fxDestinationCodeOffset && code <= fxDestinationCodeOffset + lastFxDestination)
            route.fxTarget = code - fxDestinationCodeOffset;
        else
            continue;

        route.source = firstLaneSource + lane;
        route.amount = 1.0f;
        laneValues.target = 0; // the lane acts only through its route

        // LFO rates go through a field of their own: destination 1805 becomes rate target 3. The
        // destination is then cleared so the route does not address both.
        if (route.destination >= firstLfoRateDestination && route.destination <= lastLfoRateDestination)
        {
            route.rateTarget = route.destination - lfoRateDestinationOffset;
            route.destination = 0;
        }
    }
}

/** Both layers on, a centred pad and an orbit at one turn per audition span. */
void applyAuditionMotion (SynthParameterBlock& synth, const SnapshotFillContext& context) noexcept
{
    auto& scene = synth.scene;
    scene.layered = true;
    scene.layerHold = true;
    scene.vectorX = scene.vectorY = 0.5f;
    for (auto& position : scene.layerPositions)
        position = 0.5f;
    // One pad amount for each scene mode; only the custom scene, mode 3, follows the progress of
    // the audition. The clamp below keeps the index inside the table.
    const float modeTargets[4] = { 0.0f, 1.0f, 0.75f, context.auditionProgress };
    scene.vectorAmount = modeTargets[std::clamp (scene.sceneMode, 0, 3)];
    scene.vectorMotionEnabled = true;

    // Fields not set here, such as rotation, flips, window and path, keep what fillVectorMotion
    // wrote.
    auto& motion = synth.vectorMotion;
    motion.rateMode = 0;
    // One turn lasts the whole span: 8 seconds give 0.125 Hz. The span must be above zero.
    motion.rateHz = 1.0f / context.auditionSpanSeconds;
    motion.depthX = auditionDepthX;
    motion.depthY = auditionDepthY;
    motion.phase = auditionPhase;
    motion.amount = 1.0f;
    motion.retrigger = 0;
    motion.direction = 0;
    motion.pathPlay = false;
    motion.boundary = 0;
    // An audition turns the pad on an orbit, whatever shape the sound chose.
    motion.enabled = true;
    motion.shape = static_cast<int32_t> (VectorMotionShape::orbit);
    motion.stepped = false;
}

void fillPerformance (SynthParameterBlock& synth,
                      const ParameterValueCache& values,
                      const SnapshotFillContext& context) noexcept
{
    // These fills write separate fields and none reads another's result, so their order is free.
    // Lane routes and audition motion are not started here; the caller runs them afterwards.
    fillNoteHandling (synth, values, context);
    fillArpSequencer (synth.arpSequencer, values, context.tempoBpm);
    fillFinish (synth.finish, values.global);
    fillScene (synth, values, context);
    fillNebula (synth.voiceExtras.nebula, values.scene);
    fillVectorMotion (synth.vectorMotion, values, context.vectorMotion);
}

} // namespace velmor::snapshotfill
