/*
 * Copies the cached parameter values of the sources and global extras into a SynthParameterBlock,
 * converting switches, choices, percentages and whole numbers on the way. fillExtras is the way
 * in: it runs the per-source step for sources 0 to 3, then the global, noise, random stream and
 * audio graph steps, and ends with the excitation stages. The steps share the block but write
 * different fields, and none reads back what another wrote, so they do not depend on their order.
 * Limits are applied here where a range is known, while many other values pass through as stored.
 */
#include "processor/SnapshotFillParts.h"

namespace velmor::snapshotfill
{

namespace
{

// The "last" constants are inclusive upper limits handed to choice, so a new warp type needs this
// number raised before it can be selected.
constexpr int lastWarpSlotType = 22;
constexpr int lastWarpTap = 8;
constexpr int lastCrossWarp1Source = 5;
constexpr int lastCrossWarp2Source = 4;
// 15 is binary 1111, so the mask has four usable bits.
constexpr int lastOctaveStackMask = 15;
constexpr int lastNoiseToneMode = 2;
constexpr float lowestNoiseToneHz = 10.0f;
constexpr float highestNoiseToneHz = 22000.0f;
constexpr float lowestNoiseToneQ = 0.1f;
constexpr float highestNoiseToneQ = 10.0f;
constexpr int lastOwnUnisonMask = 15;
constexpr int lastTriggerSource = 6; ///< "MSEG 2 cycle"
constexpr int lastGrainTrigger = 4;  ///< "OSC D grains"

// Drops the fraction towards zero, so 2.9 gives 2 and -1.7 gives -1. NaN and infinity become 0
// before the cast, because converting them to int is undefined.
int truncatedValue (ParameterValuePointer p) noexcept
{
    const float v = value (p);
    return std::isfinite (v) ? static_cast<int> (std::trunc (v)) : 0;
}

/** The spectral and resonator group of one source; values as the catalogue stores them. */
void fillSpectralGroup (SourceBlock& block, const SourceExtraValues& e) noexcept
{
    block.lumenModal = on (e.lumenModal);
    block.lumenSample = on (e.lumenSample);
    block.spectrumSync = on (e.spectrumSync);
    block.spectrumAC = on (e.spectrumAC);
    block.spectrumAsymmetricFold = on (e.asymmetricFold);
    block.spectrumClusterTail = on (e.clusterTail);
    block.spectrumSmoothPartials = on (e.smoothPartials);
    block.vectorLivePhaseTap = on (e.livePhaseTap);
    // The block's array sets the count here and in the next loop, so the cache's array must hold
    // at least as many entries.
    for (size_t k = 0; k < block.lumenValues.size(); ++k)
        block.lumenValues[k] = value (e.lumenValues[k]);
    for (size_t k = 0; k < block.resonatorValues.size(); ++k)
        block.resonatorValues[k] = value (e.resonatorValues[k]);
    block.lumenResonatorModel = on (e.resonatorModel);
    block.lumenSourceLevels = on (e.sourceLevels);
    block.lumenSmoothLevels = on (e.smoothLevels);
    block.lumenNormaliseSample = on (e.normaliseSample);
    block.lumenWindowGain = on (e.windowGain);
    block.lumenWindowOrder = on (e.windowOrder);
    block.partialEdges = value (e.partialEdges);
    block.partialStereo = value (e.partialStereo);
}

// Index n picks the source block and also the same slot in voiceExtras, pitchReference and
// contours, so one source's settings are spread over four places that must agree on n.
void fillSourceExtras (SynthParameterBlock& synth, const SourceExtraValues& e, size_t n) noexcept
{
    fillSpectralGroup (synth.sources[n], e);

    auto& extras = synth.voiceExtras;
    for (size_t w = 0; w < 2; ++w)
    {
        extras.warpSlotTypes[n][w] = choice (e.warpTypes[w], 0, lastWarpSlotType);
        extras.warpSlotTaps[n][w] = choice (e.warpTaps[w], 0, lastWarpTap);
    }
    extras.crossWarp1Source[n] = choice (e.crossWarp1Source, 0, lastCrossWarp1Source);
    extras.crossWarp2Source[n] = choice (e.crossWarp2Source, 0, lastCrossWarp2Source);

    auto& pitch = synth.pitchReference;
    // Notes and transposes are whole semitone steps here: a stored -0.5 becomes 0, not -1.
    pitch.fixedPitchNote[n] = truncatedValue (e.fixedPitchNote);
    pitch.referenceTranspose[n] = truncatedValue (e.referenceTranspose);
    pitch.postUnisonPan[n] = on (e.postUnisonPan);
    pitch.stackSpatial[n] = on (e.stackSpatial);

    synth.contours.discreteOctaveBase[n] = truncatedValue (e.discreteOctaveBase);
    synth.contours.octaveContour[n] = value (e.octaveContour);

    extras.vectorStack[n] = on (e.vectorStack);
    extras.vectorStackLevel[n] = on (e.vectorStackLevel);
    // Percent to fraction without a limit: 50 gives 0.5 and 150 gives 1.5.
    extras.vectorStackBlend[n] = value (e.vectorBlend) * 0.01f;
    extras.vectorStackDetune[n] = value (e.vectorDetune) * 0.01f;
    extras.spectrumChordStack[n] = on (e.spectrumChordStack);
}

void fillGlobalExtras (SynthParameterBlock& synth, const ParameterValueCache& values) noexcept
{
    const auto& g = values.globalExtras;
    auto& pitch = synth.pitchReference;
    pitch.vectorPitchOffset = value (g.vectorPitchOffset);
    const float wheel = value (g.vectorWheelStart);
    // Negative means no wheel start and is stored as exactly -1, while 0 is a real position and
    // stays 0. A stored 64 gives 0.64. NaN fails the comparison and also ends as -1.
    pitch.vectorWheelStart = wheel >= 0.0f ? wheel * 0.01f : -1.0f;
    pitch.masterTuningSemitones = value (g.masterTuning);
    pitch.envelopeCurveLaw = on (g.envelopeCurveLaw);
    pitch.sourceLevelLaw = on (g.sourceLevelLaw);
    // The limits 0 and 1 are in the scaled unit, so they correspond to stored values of 0 and 100.
    pitch.velocityFloor = scaledClamped (g.velocityFloor, 0.01f, 0.0f, 1.0f);
    pitch.velocityCurve = value (g.velocityCurve);
    pitch.octaveStackMask = choice (g.octaveStackMask, 0, lastOctaveStackMask);
    // These come from values.sources, not from sourceExtras, which is why fillSourceExtras cannot
    // set them: it is handed only the extras.
    for (size_t n = 0; n < 4; ++n)
        pitch.referenceUnison[n] = value (values.sources[n].referenceUnisonV6);

    auto& extras = synth.voiceExtras;
    extras.noiseToneMode = choice (g.noiseToneMode, 0, lastNoiseToneMode);
    extras.noiseToneFrequencyHz = clamped (g.noiseToneFrequency, lowestNoiseToneHz, highestNoiseToneHz);
    extras.noiseToneQ = clamped (g.noiseToneQ, lowestNoiseToneQ, highestNoiseToneQ);

    synth.noteHandling.voiceSnapshotStart = on (g.voiceSnapshotStart);

    auto& contours = synth.contours;
    for (size_t k = 0; k < contours.envelopeContours.size(); ++k)
        contours.envelopeContours[k] = clamped (g.envelopeContours[k], -1.0f, 1.0f);
    for (size_t k = 0; k < 4; ++k)
    {
        contours.sustainContours[k] = value (g.sustainContours[k]);
        contours.vectorTime[k] = on (g.vectorTimes[k]);
    }
    for (size_t k = 0; k < contours.tunings.size(); ++k)
        contours.tunings[k] = value (g.tunings[k]);
    contours.envelopeDurationPosition = value (g.envelopeDurationPosition);

    for (size_t k = 0; k < contours.envelopeSync.size(); ++k)
        contours.envelopeSync[k] = on (g.envelopeSyncs[k]);
    // The size of triggerSource drives all three arrays, so grainTrigger and cycleGate must be at
    // least as long.
    for (size_t k = 0; k < contours.triggerSource.size(); ++k)
    {
        contours.triggerSource[k] = choice (g.triggerSources[k], 0, lastTriggerSource);
        contours.grainTrigger[k] = choice (g.grainTriggers[k], 0, lastGrainTrigger);
        contours.cycleGate[k] = value (g.cycleGates[k]) * 0.01f;
    }

    // A mask the sound never set stays negative: no source runs its own unison.
    const float mask = value (g.ownUnisonMask);
    // Zero and unset stay distinct: a stored 0 gives mask 0, a negative or non-finite value gives
    // -1. A stored 5 gives binary 0101, which selects bits 0 and 2.
    extras.ownUnisonMask = std::isfinite (mask) && mask >= 0.0f ? choice (g.ownUnisonMask, 0, lastOwnUnisonMask) : -1;
}

// Takes just the noise block and the global values, so it cannot touch the rest of the snapshot.
void fillNoiseExtras (SubNoiseBlock& noise, const GlobalExtraValues& g) noexcept
{
    noise.rateDensity = on (g.noiseRateDensity);
    noise.vectorModulation = on (g.noiseVectorModulation);
    noise.envelopeNoteStartModulation = on (g.envelopeNoteStartModulation);
    noise.vectorWhiteTap = on (g.noiseVectorWhiteTap);
    noise.directSampleClock = on (g.noiseDirectSampleClock);
    noise.sampleOneShot = on (g.noiseSampleOneShot);
    noise.sampleKeyTrack = on (g.noiseSampleKeyTrack);
    noise.samplePitchPosition = value (g.noiseSamplePitchPosition);
    noise.sampleStart = value (g.noiseSampleStart);
    noise.sampleRandomStart = value (g.noiseSampleRandomStart);
    noise.stereoWidth = value (g.noiseStereoWidth) * 0.01f;
}

// Starts, strides, offsets and draw counts are whole numbers and go through truncatedValue, so a
// non-finite one counts as 0. The release time stays a float because it is in seconds.
void fillRandomStreams (RandomStreamBlock& streams, const GlobalExtraValues& g) noexcept
{
    streams.velocityInputTransfer = truncatedValue (g.velocityInputTransfer);
    streams.vectorNoteRandom = on (g.vectorNoteRandom);
    streams.noteRandomStart = truncatedValue (g.noteRandomStart);
    streams.noteRandomStride = truncatedValue (g.noteRandomStride);
    streams.osc1PhaseStream = on (g.osc1PhaseStream);
    streams.osc1PhaseFirst = truncatedValue (g.osc1PhaseFirst);
    streams.osc1PhaseExtra = truncatedValue (g.osc1PhaseExtra);
    streams.osc1PhaseStride = truncatedValue (g.osc1PhaseStride);
    streams.voiceInitRandomDraws = truncatedValue (g.voiceInitRandomDraws);
    streams.noteOffRandomDraws = truncatedValue (g.noteOffRandomDraws);
    streams.referenceRandomReleaseSeconds = value (g.referenceRandomRelease);
    for (size_t k = 0; k < 3; ++k)
    {
        streams.oscPhaseStream[k] = on (g.oscPhaseStreams[k]);
        streams.oscPhaseExtraOffset[k] = truncatedValue (g.oscPhaseExtraOffsets[k]);
    }
    streams.noisePhaseStream = on (g.noisePhaseStream);
    streams.noisePhaseOffset = truncatedValue (g.noisePhaseOffset);
}

constexpr int lastNodeDestination = 4;
constexpr int lastSendOnlyMask = 127; ///< one bit per node 0..6

/** The source graph's seven nodes as the voice tests them, then node D (OSC D). */
void fillAudioGraphNodes (SynthParameterBlock& synth, const ParameterValueCache& values) noexcept
{
    const auto& nodes = values.globalExtras.audioGraphNodes;
    auto& records = synth.voiceExtras.audioGraphNodes;
    auto& graph = synth.audioGraph;

    // A node stays on the main path unless it is marked send-only.
    const auto setNode = [&] (size_t index,
                              ParameterValuePointer destination,
                              ParameterValuePointer balance,
                              ParameterValuePointer send1,
                              ParameterValuePointer send2,
                              bool mainPath)
    {
        auto& node = records[index];
        node.destination = choice (destination, 0, lastNodeDestination);
        // The raw send values go into cubicLevel without the 0.01 scale that the balance gets.
        node.sends = { cubicLevel (value (send1)), cubicLevel (value (send2)) };
        node.reachesDestination = mainPath;
        graph.nodeValues[index] = scaledClamped (balance, 0.01f, -1.0f, 1.0f);
    };

    const auto& a = values.audioGraph;
    // A set bit takes that node off the main path. Mask 5, binary 0000101, makes nodes 0 and 2
    // send-only and leaves the other five with reachesDestination true.
    const int sendOnlyMask = choice (a.sendOnlyMask, 0, lastSendOnlyMask);
    // Each cached node lists destination, balance, send 1 and send 2 in this order.
    for (size_t n = 0; n < nodes.size(); ++n)
        setNode (n, nodes[n][0], nodes[n][1], nodes[n][2], nodes[n][3], (sendOnlyMask & (1 << n)) == 0);

    // Node D takes the index after the last graph node, so records and nodeValues need one entry
    // more than nodes. Its main path comes from its own switch, as the mask has no bit for it.
    setNode (nodes.size(), a.dDestination, a.dBalance, a.dSend1, a.dSend2, !on (a.dSendOnly));
    // Node D's sends are kept twice: through cubicLevel in its record and as plain fractions here,
    // where 25 gives 0.25.
    graph.dValues = { scaledClamped (a.dSend1, 0.01f, 0.0f, 1.0f), scaledClamped (a.dSend2, 0.01f, 0.0f, 1.0f) };
}

} // namespace

void fillExtras (SynthParameterBlock& synth, const ParameterValueCache& values) noexcept
{
    for (size_t n = 0; n < 4; ++n)
        fillSourceExtras (synth, values.sourceExtras[n], n);
    fillGlobalExtras (synth, values);
    fillNoiseExtras (synth.subNoise, values.globalExtras);
    fillRandomStreams (synth.randomStreams, values.globalExtras);
    fillAudioGraphNodes (synth, values);

    // The two excitation stages: a switch and nineteen controls as the catalogue stores them.
    for (size_t e = 0; e < synth.voiceExtras.excitation.size(); ++e)
    {
        const auto& p = values.globalExtras.excitation[e];
        auto& stage = synth.voiceExtras.excitation[e];
        stage.enabled = on (p[0]);
        // Entry 0 is the switch, so control k sits at k + 1 and p must hold one entry more than
        // there are controls.
        for (size_t k = 0; k < stage.controls.size(); ++k)
            stage.controls[k] = value (p[k + 1]);
    }
}

} // namespace velmor::snapshotfill
