/*
 * Fills the per-source and global structures with pointers to parameter values, found by id
 * through a lookup function that the caller supplies. resolveExtraValues handles the four sources
 * first and the global values after them, and both paths pass through lookUp. That helper stores
 * whatever the lookup returns, null included, and adds the id to one shared list of missing
 * parameters. No value is read through the pointers here, so a caller has to consult the returned
 * list, or test a slot for null, before using it.
 */
#include "processor/SourceExtraValues.h"

#include <utility>

namespace velmor
{

namespace
{

// The slot is overwritten even when the lookup fails, so a pointer from an earlier resolve does
// not linger. The search carries on after a miss, which lets one run report every id that is
// absent.
void lookUp (ParameterValuePointer& slot,
             const juce::String& id,
             const ParameterValueLookup& lookup,
             juce::StringArray& missing)
{
    slot = lookup (id);
    if (slot == nullptr)
        missing.add (id);
}

// The number counts from 1 because it becomes part of the id: number 3 turns the first row into
// "osc3LumenModalV206".
void resolveSource (SourceExtraValues& s, int number, const ParameterValueLookup& lookup, juce::StringArray& missing)
{
    const auto p = "osc" + juce::String (number);
    // Each row ties a slot to its id suffix, and the array indices are fixed here, so
    // lumenValues[4] is the grain ratio wherever its row stands. Code that reads these arrays by
    // index depends on this pairing. Moving a whole row only changes the order in which missing
    // ids are reported.
    const std::pair<ParameterValuePointer*, const char*> ids[] = {
        { &s.lumenModal, "LumenModalV206" },
        { &s.lumenSample, "LumenSampleV208" },
        { &s.spectrumSync, "SpectrumSyncV59" },
        { &s.spectrumAC, "SpectrumACV60" },
        { &s.asymmetricFold, "SpectrumAsymmetricFoldV77" },
        { &s.clusterTail, "SpectrumClusterTailV69" },
        { &s.smoothPartials, "SpectrumSmoothPartialsV70" },
        { &s.livePhaseTap, "VectorLivePhaseTapV71" },
        { &s.windowGain, "LumenWindowGainV214" },
        { &s.windowOrder, "LumenWindowOrderV228" },
        { &s.resonatorModel, "LumenResonatorModelV229" },
        { &s.sourceLevels, "LumenSourceLevelsV230" },
        { &s.smoothLevels, "LumenSmoothLevelsV232" },
        { &s.normaliseSample, "LumenNormaliseSampleV233" },
        { &s.partialEdges, "PartialEdgesV201" },
        { &s.partialStereo, "PartialStereoV203" },
        { &s.lumenValues[0], "LumenChordVoicingV207" },
        { &s.lumenValues[1], "LumenGrainDensityV209" },
        { &s.lumenValues[2], "LumenSampleLevelV209" },
        { &s.lumenValues[3], "LumenEngineLevelV209" },
        { &s.lumenValues[4], "LumenGrainRatioV212" },
        { &s.lumenValues[5], "LumenGrainEnvelopeV212" },
        { &s.lumenValues[6], "LumenGrainPitchRandomV212" },
        { &s.lumenValues[7], "LumenGrainStartWidthV223" },
        { &s.lumenValues[8], "LumenGrainModLevelV213" },
        { &s.lumenValues[9], "LumenGrainJitterV213" },
        { &s.resonatorValues[0], "LumenResonatorMixV217" },
        { &s.resonatorValues[1], "LumenResonatorCoarseV217" },
        { &s.resonatorValues[2], "LumenResonatorResonanceV217" },
        { &s.resonatorValues[3], "LumenResonatorInharmonicityV217" },
        { &s.warpTypes[0], "Warp1TypeV6" },
        { &s.warpTypes[1], "Warp2TypeV6" },
        { &s.warpTaps[0], "Warp1TapV6" },
        { &s.warpTaps[1], "Warp2TapV6" },
        { &s.crossWarp1Source, "CrossWarp1Source" },
        { &s.crossWarp2Source, "CrossWarp2Source" },
        { &s.fixedPitchNote, "FixedPitchNoteV11" },
        { &s.referenceTranspose, "ReferenceTransposeV6" },
        { &s.postUnisonPan, "PostUnisonPanV177" },
        { &s.stackSpatial, "StackSpatialV178" },
        { &s.discreteOctaveBase, "DiscreteOctaveBaseV146" },
        { &s.octaveContour, "OctaveContourV146" },
        { &s.vectorStack, "VectorStackV88" },
        { &s.vectorStackLevel, "VectorStackLevelV159" },
        { &s.vectorBlend, "VectorBlendV88" },
        { &s.vectorDetune, "VectorDetuneV88" },
        { &s.spectrumChordStack, "SpectrumChordStackV75" },
    };

    // The slots are addresses inside the structure passed in, so writing through them fills the
    // caller's object directly.
    for (const auto& [slot, suffix] : ids)
        lookUp (*slot, p + suffix, lookup, missing);
}

// Resolves the values that are not part of a source's own structure. Single ids come from tables
// and numbered families from loops, whose indices start at 0 while most ids count from 1 or 2.
void resolveGlobal (GlobalExtraValues& g, const ParameterValueLookup& lookup, juce::StringArray& missing)
{
    // These are complete ids, used without a prefix.
    const std::pair<ParameterValuePointer*, const char*> ids[] = {
        { &g.vectorPitchOffset, "vectorPitchOffsetV88" },
        { &g.vectorWheelStart, "vectorWheelStartV88" },
        { &g.masterTuning, "masterTuningSemitonesV197" },
        { &g.envelopeCurveLaw, "envelopeCurveLaw" },
        { &g.sourceLevelLaw, "sourceLevelLaw" },
        { &g.velocityFloor, "velocityFloorV2" },
        { &g.velocityCurve, "velocityCurveV2" },
        { &g.octaveStackMask, "oscillatorOctaveStackMaskV13" },
        { &g.noiseToneMode, "noiseToneModeV3" },
        { &g.noiseToneFrequency, "noiseToneFrequencyV3" },
        { &g.noiseToneQ, "noiseToneQV3" },
        { &g.noiseOutputGain, "noiseOutputGainV3" },
        { &g.subOutputGain, "subOutputGainV3" },
        { &g.envelopeDurationPosition, "envelopeDurationPositionV150" },
        { &g.voiceSnapshotStart, "voiceSnapshotStartV25" },
    };
    for (const auto& [slot, id] : ids)
        lookUp (*slot, id, lookup, missing);

    // Three contours for each envelope share one flat array, at envelope times three plus stage.
    // The release of the third envelope has e = 2 and k = 2, so "env3ReleaseContourV21" goes to
    // slot 8 of 0 to 11.
    static constexpr const char* contourSuffixes[3] = { "AttackContourV21", "DecayContourV21", "ReleaseContourV21" };
    for (int e = 0; e < 4; ++e)
    {
        const auto p = "env" + juce::String (e + 1);
        for (int k = 0; k < 3; ++k)
            lookUp (g.envelopeContours[(size_t) (e * 3 + k)], p + contourSuffixes[k], lookup, missing);
        lookUp (g.sustainContours[(size_t) e], p + "SustainContourV145", lookup, missing);
        // The first envelope breaks the naming pattern for this one parameter; the others follow
        // it, as in "env2VectorTimeV98".
        lookUp (g.vectorTimes[(size_t) e],
                e == 0 ? juce::String ("ampEnvVectorTimeV98") : p + "VectorTimeV98",
                lookup,
                missing);
    }

    // Slots 0 to 7 hold "voice1TuningV149" to "voice8TuningV149".
    for (int k = 0; k < 8; ++k)
        lookUp (g.tunings[(size_t) k], "voice" + juce::String (k + 1) + "TuningV149", lookup, missing);

    lookUp (g.ownUnisonMask, "oscillatorOwnUnisonMaskV16", lookup, missing);
    // Here the first envelope follows the numbered pattern, "env1VectorSyncV147", unlike its
    // vector time above.
    for (int e = 0; e < 4; ++e)
        lookUp (g.envelopeSyncs[(size_t) e], "env" + juce::String (e + 1) + "VectorSyncV147", lookup, missing);
    // These three families are looked up from the second envelope on: slot 0 belongs to "env2" and
    // slot 2 to "env4". A reader has to subtract one from the zero-based envelope index.
    for (int e = 0; e < 3; ++e)
    {
        const auto p = "env" + juce::String (e + 2);
        lookUp (g.triggerSources[(size_t) e], p + "TriggerSourceV24", lookup, missing);
        lookUp (g.grainTriggers[(size_t) e], p + "GrainTriggerV227", lookup, missing);
        lookUp (g.cycleGates[(size_t) e], p + "CycleGateV68", lookup, missing);
    }

    // A second table of complete ids. The phase values of the first source are listed here one by
    // one, while the other sources get theirs from the loop that follows.
    const std::pair<ParameterValuePointer*, const char*> laterIds[] = {
        { &g.noiseRateDensity, "noiseRateDensityV152" },
        { &g.noiseVectorModulation, "noiseVectorModulationV155" },
        { &g.envelopeNoteStartModulation, "envelopeNoteStartModulationV156" },
        { &g.noiseVectorWhiteTap, "noiseVectorWhiteTapV157" },
        { &g.noiseDirectSampleClock, "noiseDirectSampleClockV154" },
        { &g.noiseSampleOneShot, "noiseSampleOneShotV154" },
        { &g.noiseSampleKeyTrack, "noiseSampleKeyTrackV154" },
        { &g.noiseSamplePitchPosition, "noiseSamplePitchPositionV154" },
        { &g.noiseSampleStart, "noiseSampleStartV154" },
        { &g.noiseSampleRandomStart, "noiseSampleRandomStartV154" },
        { &g.noiseStereoWidth, "noiseStereoWidthV182" },
        { &g.velocityInputTransfer, "velocityInputTransferV163" },
        { &g.vectorNoteRandom, "vectorNoteRandomV171" },
        { &g.noteRandomStart, "noteRandomStartV171" },
        { &g.noteRandomStride, "noteRandomStrideV171" },
        { &g.osc1PhaseStream, "osc1PhaseStreamV173" },
        { &g.osc1PhaseFirst, "osc1PhaseFirstV173" },
        { &g.osc1PhaseExtra, "osc1PhaseExtraV173" },
        { &g.osc1PhaseStride, "osc1PhaseStrideV173" },
        { &g.voiceInitRandomDraws, "voiceInitRandomDrawsV174" },
        { &g.noteOffRandomDraws, "noteOffRandomDrawsV176" },
        { &g.referenceRandomRelease, "referenceRandomReleaseV183" },
        { &g.noisePhaseStream, "noisePhaseStreamV179" },
        { &g.noisePhaseOffset, "noisePhaseOffsetV179" },
    };
    for (const auto& [slot, id] : laterIds)
        lookUp (*slot, id, lookup, missing);

    // Slot 0 is "osc2" and slot 2 is "osc4", so the index is one less than the zero-based source.
    for (int k = 0; k < 3; ++k)
    {
        const auto p = "osc" + juce::String (k + 2);
        lookUp (g.oscPhaseStreams[(size_t) k], p + "PhaseStreamV175", lookup, missing);
        lookUp (g.oscPhaseExtraOffsets[(size_t) k], p + "PhaseExtraOffsetV175", lookup, missing);
    }

    // Each stage holds its enable switch at index 0 and its parameters at 1 to 19, so the index
    // equals the number in the id: "excitation2P19V23" lands in excitation[1][19].
    for (int e = 0; e < 2; ++e)
    {
        const auto p = "excitation" + juce::String (e + 1);
        auto& stage = g.excitation[(size_t) e];
        lookUp (stage[0], p + "EnabledV23", lookup, missing);
        for (int k = 1; k < 20; ++k)
            lookUp (stage[(size_t) k], p + "P" + juce::String (k) + "V23", lookup, missing);
    }

    // The position of a suffix is the second index of audioGraphNodes, so this order is part of
    // the layout that readers rely on.
    static constexpr const char* nodeSuffixes[4] = { "Destination", "Balance", "Send1", "Send2" };
    // Seven nodes with four values each make 28 lookups, from "audioGraphNode0Destination" to
    // "audioGraphNode6Send2".
    for (int n = 0; n < 7; ++n) // nodes are numbered from 0
        for (int k = 0; k < 4; ++k)
            lookUp (g.audioGraphNodes[(size_t) n][(size_t) k],
                    "audioGraphNode" + juce::String (n) + nodeSuffixes[k],
                    lookup,
                    missing);
}

} // namespace

// An empty result means that every lookup returned a pointer. Otherwise the list holds the full
// ids, those of the sources before the global ones, and the slots that were found are filled all
// the same.
juce::StringArray resolveExtraValues (std::array<SourceExtraValues, 4>& sources,
                                      GlobalExtraValues& global,
                                      const ParameterValueLookup& lookup)
{
    juce::StringArray missing;
    // Slot 0 receives the "osc1" parameters and slot 3 those of "osc4".
    for (int s = 0; s < 4; ++s)
        resolveSource (sources[(size_t) s], s + 1, lookup, missing);
    resolveGlobal (global, lookup, missing);
    return missing;
}

} // namespace velmor
