#include "processor/SnapshotFillParts.h"

namespace velmor::snapshotfill
{

namespace
{

// The automatic motion of a timed preset audition.
constexpr float auditionDepthX = 0.78f;
constexpr float auditionDepthY = 0.6f;
constexpr float auditionPhase = 0.75f;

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
    notes.mpe = notes.midiInputMode > 1;
    notes.midiInputChannel = std::clamp (choice (g.midiInputChannel, 0, 15) + 1, 1, 16);
    notes.mpeMemberChannels = std::clamp (choice (g.mpeMemberChannels, 0, 14) + 1, 1, 15);
    notes.mpeMemberBendRange = clamped (g.mpeMemberBendRange, 0.0f, 96.0f);
    notes.mpeMasterBendRange = clamped (g.mpeMasterBendRange, 0.0f, 24.0f);
    for (size_t m = 0; m < notes.macros.size(); ++m)
        notes.macros[m] = context.macroValues[m];

    synth.velocity.fixedVelocityEnabled = on (g.fixedVelocityEnabled);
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
    finish.enabled = on (g.finishEnabled) ? 1.0f : 0.0f;
    finish.gainMatch = on (g.finishGainMatch) ? 1.0f : 0.0f;
    finish.density = value (g.finishDensity) * 0.01f;
    finish.width = value (g.finishWidth) * 0.01f;
    finish.mix = value (g.finishMix) * 0.01f;
    finish.body = value (g.finishBody);
    finish.air = value (g.finishAir);
    finish.monoBass = value (g.finishMonoBass);
    finish.trim = value (g.finishTrim);
}

void fillScene (SceneBlock& scene, const ParameterValueCache::Global& g) noexcept
{
    scene.vectorX = percent (g.vectorX);
    scene.vectorY = percent (g.vectorY);
    scene.vectorAmount = percent (g.vectorAmount);
    scene.vectorSculptMode = choice (g.vectorSculptMode, 0, 4);
    scene.vectorSculptAmount = percent (g.vectorSculptAmount);
    scene.soundDnaMass = percent (g.soundDnaMass);
    scene.soundDnaGrain = percent (g.soundDnaGrain);
    scene.soundDnaMotion = percent (g.soundDnaMotion);
    scene.sceneMode = on (g.sceneCustomEnabled) ? 3 : choice (g.homeSceneBank, 0, 2);
    scene.layered = on (g.sceneLayered);
    scene.vectorMotionEnabled = on (g.vectorMotionEnabled);
    scene.sceneDepth = scene.vectorAmount;
}

void fillVectorMotion (VectorMotionBlock& motion, const ParameterValueCache::VectorMotion& m) noexcept
{
    motion.rateMode = choice (m.rateMode, 0, 1);
    motion.rateHz = value (m.rateHz);
    motion.syncRate = choice (m.syncRate, 0, 8);
    motion.depthX = percent (m.depthX);
    motion.depthY = percent (m.depthY);
    motion.phase = std::clamp (snapshotconv::phaseValue (value (m.phaseDegrees)), 0.0f, 1.0f);
    motion.retrigger = choice (m.retrigger, 0, 1);
    motion.direction = choice (m.direction, 0, 1);
    motion.pathPlay = on (m.pathPlay);
    motion.returnAmount = value (m.returnAmount) * 0.01f;
    motion.playback = choice (m.playback, 0, 2);
    motion.amount = value (m.amount) * 0.01f;
    motion.edgeMode = on (m.boundary) ? 1 : 0;

    // A recorded path plays at full amount and depth.
    if (on (m.recorded))
    {
        motion.amount = 1.0f;
        motion.depthX = motion.depthY = 1.0f;
        motion.pathPlay = false;
    }
}

} // namespace

/** Both layers on, a centred pad and an orbit at one turn per audition span. */
void applyAuditionMotion (SynthParameterBlock& synth, const SnapshotFillContext& context) noexcept
{
    auto& scene = synth.scene;
    scene.layered = true;
    scene.layerHold = true;
    scene.vectorX = scene.vectorY = 0.5f;
    for (auto& position : scene.layerPositions)
        position = 0.5f;
    const float modeTargets[4] = { 0.0f, 1.0f, 0.75f, context.auditionProgress };
    scene.vectorAmount = modeTargets[std::clamp (scene.sceneMode, 0, 3)];
    scene.vectorMotionEnabled = true;

    auto& motion = synth.vectorMotion;
    motion.rateMode = 0;
    motion.rateHz = 1.0f / context.auditionSpanSeconds;
    motion.depthX = auditionDepthX;
    motion.depthY = auditionDepthY;
    motion.phase = auditionPhase;
    motion.amount = 1.0f;
    motion.retrigger = 0;
    motion.direction = 0;
    motion.pathPlay = false;
    motion.edgeMode = 0;
}

void fillPerformance (SynthParameterBlock& synth,
                      const ParameterValueCache& values,
                      const SnapshotFillContext& context) noexcept
{
    fillNoteHandling (synth, values, context);
    fillArpSequencer (synth.arpSequencer, values, context.tempoBpm);
    fillFinish (synth.finish, values.global);
    fillScene (synth.scene, values.global);
    fillVectorMotion (synth.vectorMotion, values.vectorMotion);
}

} // namespace velmor::snapshotfill
