#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>

namespace velmor
{

/** A pointer to the live value of one parameter, as the parameter tree gives it. */
using ParameterValuePointer = std::atomic<float>*;

/** Finds the live value of a parameter by id, null when the layout has no such id. Message thread. */
using ParameterValueLookup = std::function<ParameterValuePointer (const juce::String& id)>;

/** The cached values of the per-source extras that the older groups of the
    cache do not hold: the spectral and resonator group, warp slots, pitch
    references and stacking, and the per-source contours. One record per source. */
struct SourceExtraValues
{
    ParameterValuePointer lumenModal, lumenSample, spectrumSync, spectrumAC, clusterTail, smoothPartials, livePhaseTap,
        windowGain, windowOrder, resonatorModel, sourceLevels, smoothLevels, normaliseSample, partialEdges,
        partialStereo, asymmetricFold;
    std::array<ParameterValuePointer, 10> lumenValues;    ///< in the order of SourceBlock::lumenValues
    std::array<ParameterValuePointer, 4> resonatorValues; ///< mix, coarse, resonance, inharmonicity
    std::array<ParameterValuePointer, 2> warpTypes, warpTaps;
    ParameterValuePointer crossWarp1Source, crossWarp2Source, fixedPitchNote, referenceTranspose, postUnisonPan,
        stackSpatial, discreteOctaveBase, octaveContour;
    ParameterValuePointer vectorStack, vectorStackLevel, vectorBlend, vectorDetune, spectrumChordStack;
};

/** The cached values of the global extras: pitch references, the noise tone
    filter and output levels, the envelope contours and the voice tunings. */
struct GlobalExtraValues
{
    ParameterValuePointer vectorPitchOffset, vectorWheelStart, masterTuning, envelopeCurveLaw, sourceLevelLaw,
        velocityFloor, velocityCurve, octaveStackMask, noiseToneMode, noiseToneFrequency, noiseToneQ, noiseOutputGain,
        subOutputGain, envelopeDurationPosition, voiceSnapshotStart;
    /** Attack, decay and release contours of ENV 1..4, three per envelope. */
    std::array<ParameterValuePointer, 12> envelopeContours;
    std::array<ParameterValuePointer, 4> sustainContours, vectorTimes;
    std::array<ParameterValuePointer, 8> tunings;
    ParameterValuePointer ownUnisonMask;
    std::array<ParameterValuePointer, 4> envelopeSyncs;                             ///< ENV 1..4
    std::array<ParameterValuePointer, 3> triggerSources, grainTriggers, cycleGates; ///< ENV 2..4

    // Noise switches and its sample player.
    ParameterValuePointer noiseRateDensity, noiseVectorModulation, envelopeNoteStartModulation, noiseVectorWhiteTap,
        noiseDirectSampleClock, noiseSampleOneShot, noiseSampleKeyTrack, noiseSamplePitchPosition, noiseSampleStart,
        noiseSampleRandomStart, noiseStereoWidth;

    // The note-random and phase streams.
    ParameterValuePointer velocityInputTransfer, vectorNoteRandom, noteRandomStart, noteRandomStride, osc1PhaseStream,
        osc1PhaseFirst, osc1PhaseExtra, osc1PhaseStride, voiceInitRandomDraws, noteOffRandomDraws,
        referenceRandomRelease, noisePhaseStream, noisePhaseOffset;
    std::array<ParameterValuePointer, 3> oscPhaseStreams, oscPhaseExtraOffsets; ///< sources 2..4

    /** The two excitation stages: the switch, then nineteen controls. */
    std::array<std::array<ParameterValuePointer, 20>, 2> excitation;

    /** Audio graph nodes 0..6: destination, balance, send 1, send 2. */
    std::array<std::array<ParameterValuePointer, 4>, 7> audioGraphNodes;
};

/** Resolves both records for the four sources; returns the ids the layout lacks. Message thread. */
juce::StringArray resolveExtraValues (std::array<SourceExtraValues, 4>& sources,
                                      GlobalExtraValues& global,
                                      const ParameterValueLookup& lookup);

} // namespace velmor
