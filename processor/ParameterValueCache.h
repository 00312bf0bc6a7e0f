#pragma once

#include "processor/SourceExtraValues.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

namespace velmor
{

/** A pointer to the live value of one parameter, as the parameter tree gives it. */
using ParameterValuePointer = std::atomic<float>*;

/** Reads a cached value; one atomic load, safe on the audio thread. */
inline float readValue (const ParameterValuePointer pointer) noexcept
{
    return pointer->load (std::memory_order_relaxed);
}

/** The id suffixes of a filter binding record's 92 control values, in record
    order (the first three come from the filter's source-filter ids). */
inline constexpr std::array<const char*, 92> filterBindingSuffixes{ "Mode",
                                                                    "CutoffHz",
                                                                    "Resonance",
                                                                    "DriveDb",
                                                                    "KeyTracking",
                                                                    "Model",
                                                                    "DriveStyle",
                                                                    "Mix",
                                                                    "ModelV2",
                                                                    "ResponseV2",
                                                                    "SlopeV2",
                                                                    "VowelA",
                                                                    "VowelB",
                                                                    "VowelMorph",
                                                                    "FormantShift",
                                                                    "CutoffSpread",
                                                                    "StereoEnabled",
                                                                    "SceneCutoffEnabled",
                                                                    "ModelV3",
                                                                    "ModelV4",
                                                                    "DcoHpf",
                                                                    "DuoRevision",
                                                                    "Circuit7P1",
                                                                    "Circuit7P2",
                                                                    "Circuit8P1",
                                                                    "Circuit8P2",
                                                                    "Circuit9P1",
                                                                    "Circuit9P2",
                                                                    "Circuit10P1",
                                                                    "Circuit10P2",
                                                                    "Circuit11P1",
                                                                    "Circuit11P2",
                                                                    "ModelV5",
                                                                    "LowHighBalanceV2",
                                                                    "OutputGainV2",
                                                                    "InputGainV3",
                                                                    "KernelV6",
                                                                    "AllpassStagesV6",
                                                                    "BandNotchV8",
                                                                    "FeedbackDrive",
                                                                    "LoopToneHz",
                                                                    "ContourV20",
                                                                    "CombFeedforwardV22",
                                                                    "PhaseFeedbackV22",
                                                                    "PhaseNetworkV26",
                                                                    "ResonanceCurveV29",
                                                                    "LevelContourV31",
                                                                    "LoopCoupledV34",
                                                                    "LoopDriveV36",
                                                                    "SpectrumP1V54",
                                                                    "SpectrumP2V54",
                                                                    "SpectrumP3V54",
                                                                    "SpectrumP4V54",
                                                                    "SpectrumP5V54",
                                                                    "CombP1V56",
                                                                    "CombP2V56",
                                                                    "CombP3V56",
                                                                    "CombP4V56",
                                                                    "CombP5V56",
                                                                    "CombP6V56",
                                                                    "BiquadP1V57",
                                                                    "BiquadP2V57",
                                                                    "LadderCircuitV58",
                                                                    "CascadeCircuitV62",
                                                                    "SteepSplitV64",
                                                                    "SteepSpreadV64",
                                                                    "PhaseBlendV66",
                                                                    "VectorKernelV88",
                                                                    "VectorOutputV88",
                                                                    "VectorOutputLawV88",
                                                                    "VectorKeyCenterV88",
                                                                    "VectorRingV94",
                                                                    "VectorFormantsV95",
                                                                    "VectorVowelPositionV95",
                                                                    "VectorVowelStructureV95",
                                                                    "VectorContourV100",
                                                                    "VectorShelfV104",
                                                                    "DiscreteStateV132",
                                                                    "VectorOnePoleV141",
                                                                    "VectorFrequencyV153",
                                                                    "VectorFrequencyPositionV153",
                                                                    "VectorDistCombV158",
                                                                    "VectorCombPositionV158",
                                                                    "VectorCombDriveV158",
                                                                    "VectorCombPadV158",
                                                                    "GraphicV164",
                                                                    "GraphicMorphV164",
                                                                    "ManualReferenceHz",
                                                                    "LumenCircuitV211",
                                                                    "ReverbP1V226",
                                                                    "ReverbP2V226",
                                                                    "ReverbP3V226" };

namespace detail
{
constexpr bool sameText (const char* a, const char* b) noexcept
{
    while (*a != 0 && *a == *b)
    {
        ++a;
        ++b;
    }
    return *a == *b;
}
} // namespace detail

/** The 224 value pointers of filter 3 or 4: 92 control values (the first
    three from the filter's source-filter ids) and four graphic-EQ frames. */
struct FilterBindingRecord
{
    static constexpr int valueCount = 92;
    static constexpr int frameCount = 4;
    static constexpr int nodeCount = 8;
    static constexpr int nodeValueCount = 4; ///< enabled, position, strength, kind

    /** The record position of a suffix, or -1; meant for compile-time constants. */
    static constexpr int indexOf (const char* suffix) noexcept
    {
        for (int i = 0; i < valueCount; ++i)
            if (detail::sameText (filterBindingSuffixes[(size_t) i], suffix))
                return i;

        return -1;
    }

    struct GraphicFrame
    {
        ParameterValuePointer gain = nullptr;
        std::array<std::array<ParameterValuePointer, nodeValueCount>, nodeCount> nodes{};
    };

    std::array<ParameterValuePointer, valueCount> values{};
    std::array<GraphicFrame, frameCount> frames{};

    ParameterValuePointer at (int index) const noexcept { return values[static_cast<size_t> (index)]; }
};

/** Fills one binding record for filter 1, 2, 3 or 4; returns the number of ids
    not found. Filters 3 and 4 take their first three entries from their
    source-filter ids, filters 1 and 2 from their own mode, cutoff and
    resonance; filter 1 keeps the unnumbered ids of the oldest layout where it
    has them ("filterMode", "filterCutoffHz", ...). */
int bindFilterParameters (FilterBindingRecord& record, const ParameterValueLookup& lookup, int filterNumber);

/** The raw value pointers of every parameter that the block render and the
    snapshot fill read, grouped by unit so that a unit index selects an entry.

    Resolved once on the message thread by resolve(); afterwards read-only. The
    audio thread dereferences the pointers without checks and never looks a
    parameter up by id. */
struct ParameterValueCache
{
    static constexpr int sourceCount = 4;
    static constexpr int filterPairCount = 2;
    static constexpr int fxSlotCount = 16;
    static constexpr int fxTypeTableCount = 42;
    static constexpr int maxFxMainControls = 16;
    static constexpr int maxFxDetailControls = 24;
    static constexpr int routeCount = 64;
    static constexpr int lfoCount = 8;
    static constexpr int msegCount = 4;
    static constexpr int sequencerStepCount = 32;
    static constexpr int macroCount = 8;
    static constexpr int transferCurveCount = 16;
    static constexpr int curvePointCount = 32;

    struct FmBank
    {
        ParameterValuePointer algorithm = nullptr, index = nullptr, feedback = nullptr, modSource = nullptr,
                              modDepth = nullptr;
        /** Per operator: ratio, level, attack, decay, sustain, release. */
        std::array<std::array<ParameterValuePointer, 6>, 4> operators{};
    };

    struct Source
    {
        ParameterValuePointer enabled, wave, wavetablePosition, phaseDegrees, pan, coarseSemitones, fineCents, gain;
        ParameterValuePointer instrumentStart, engine, sourceShape, character, drift, engineV2, engineV3,
            architectureV4, overtoneV17, synthesisCoreV54, waveCircuitV19, partialStructureV19, overtoneDesignBankV94;
        std::array<ParameterValuePointer, 40> waveCircuitValues;                  ///< WaveCircuitP1V19..P40V19
        std::array<ParameterValuePointer, 38> partialStructureValues;             ///< PartialStructureP1V19..P38V19
        std::array<std::array<ParameterValuePointer, 7>, 7> architectureControls; ///< architectures 7..13
        std::array<std::array<ParameterValuePointer, 2>, 7> engineDetails;        ///< engines 0..6 (4 unused)
        /** The Overtone engine's 72 controls (engine controls, spectrum switch,
            64 partial levels), and their copies in the partial-design set. */
        std::array<ParameterValuePointer, 72> overtoneControls, overtoneDesign;
        ParameterValuePointer fmOwn;
        FmBank fm;
        ParameterValuePointer unisonV2, detuneV2, spreadV2, randomPhaseV2, referenceUnisonV6, filterRoute, sourceFilter,
            bothFilters34, warpMode, warpAmount, pitchQuantize, pitchScale;
    };

    /** A source's sample player, grain cloud, spectral mask and pitch ids. */
    struct SourceSampler
    {
        ParameterValuePointer sample, sampleAttack, sampleDecay, sampleSustain, sampleRelease, playback, loopMode,
            loopStart, loopEnd, loopFade, randomStart, keyLow, keyHigh, scanRate, freeze, spectralLow, spectralHigh,
            spectralMix, grain, grainDensityMode, grainLength, grainDensity, grainPitchRandom, grainKeyTrack,
            spectralMask, spectralMaskShift, spectralMaskMix, pitch, pitchSource, pitchRatio, pitchHz, grainWindow,
            grainSkew, grainPrime, grainGain, grainPhaseLock;
        std::array<ParameterValuePointer, 16> spectralMaskLevels;
    };

    struct Filter
    {
        ParameterValuePointer mode, cutoffHz, resonance, driveDb, keyTracking, model, driveStyle, mix, modelV2,
            responseV2, slopeV2, modelV3, modelV4, dcoHpf, duoRevision, vowelA, vowelB, vowelMorph, formantShift,
            modelV5, kernelV6, bandNotchV8, feedbackDrive, allpassStagesV6, lowHighBalanceV2, outputGainV2, loopToneHz,
            inputGainV3, cutoffSpread, stereoEnabled, sceneCutoffEnabled;
        ParameterValuePointer levelContour, phaseNetwork, loopCoupled, lumenCircuit, ladderCircuit, vectorKernel,
            vectorRing, vectorFormants, vectorContour, vectorShelf, discreteState, vectorOnePole, vectorKeyCenter,
            vectorOutput, vectorOutputLaw;
        std::array<std::array<ParameterValuePointer, 2>, 5> circuitValues; ///< circuits 7..11
    };

    struct Lfo
    {
        ParameterValuePointer wave, rateHz, phaseDegrees, retrigger, scope, waveExtension, transportRetrigger, rateHz2,
            useRateHz2, tempoSync, syncDivision, polarity, delayMs, fadeInMs, slewMs, amount, oneShot, skew, firstNote,
            rateBase, rateLaw, syncGrid;
        /** The custom shape: point count, then time, level and curve per point
            ("Custom...V2" ids for LFOs 1..4, the "...V6" ids for LFOs 5..8). */
        ParameterValuePointer customCount;
        std::array<std::array<ParameterValuePointer, 3>, curvePointCount> customPoints;
    };

    struct Envelope
    {
        ParameterValuePointer attackMs, decayMs, sustain, releaseMs, holdMs, attackCurve, decayCurve, releaseCurve,
            velocity, retrigger, loop, amount, delayMs, adMode, loopSpeed, timeScale;
    };

    struct Mseg
    {
        ParameterValuePointer mode, rateMode, durationMs, syncRate, retrigger, scope, envelopeMode, transportRetrigger,
            polarity, curveLaw, instantTimes, pointCount, usePointTimes, loopStart, loopEnd, sustainPoint,
            syncExtension, durationMs2, useDurationMs2, functionRate, functionSync, functionSyncGrid;
        std::array<ParameterValuePointer, curvePointCount> points, times;
        std::array<ParameterValuePointer, curvePointCount - 1> curves, segmentTypes;
    };

    struct Route
    {
        ParameterValuePointer source, amount, enabled, via, polarity, curve, curveMode, smoothingMs, sourceV6, viaV6,
            sourceV47, viaV47, sourceNoteEvent, viaNoteEvent, sourceLorenzZ, viaLorenzZ, sourceCurve, viaCurve,
            sourceTransfer, viaTransfer, viaInverted, squaredFxOutput, rateTarget;
        ParameterValuePointer destination, synthTargetCode, synthTargetWide, synthTargetV2, fxTarget, fxTargetCode,
            fxTargetWide;
    };

    struct SequencerStep
    {
        ParameterValuePointer pitch, velocity, gate, probability, ratchet, mod;
    };

    /** One catalogue type's ids of one slot; entries beyond the type's counts stay null. */
    struct FxTypeTable
    {
        int typeId = 0;
        int controlCount = 0;
        int detailCount = 0;
        ParameterValuePointer mode = nullptr, sync = nullptr, division = nullptr;
        std::array<ParameterValuePointer, maxFxMainControls> controls{};
        std::array<ParameterValuePointer, maxFxDetailControls> details{};
    };

    struct FxSlot
    {
        ParameterValuePointer type, typeV2, typeCode, enabled, inputDb, outputDb, mix, holdCc, holdLatch, quality,
            mixLaw;
        /** The branded, classic and per-type extra controls, in the order of fxFixedControlSuffixes. */
        std::array<ParameterValuePointer, 138> fixedControls;
        /** The processor and routing options, in the order of fxSlotOptionSuffixes. */
        std::array<ParameterValuePointer, 26> options;
        ParameterValuePointer utilityWidthScale;
        /** Vector Dynamics' below-expansion bands (choice 0..7). */
        ParameterValuePointer belowExpansion;
        /** Vector Effects' "Saturation" stage count (1..8). */
        ParameterValuePointer overdriveStages;
        /** Dynamics Tools' multiband values: the transfer switch, silent
            start, the three band gains (dB) and the 3 x 8 curve points. */
        ParameterValuePointer multibandTransfer, multibandSilentStart;
        std::array<ParameterValuePointer, 3> multibandGains;
        std::array<ParameterValuePointer, 24> multibandCurve;
        std::array<FxTypeTable, fxTypeTableCount> typeTables;
    };

    std::array<Source, sourceCount> sources{};
    std::array<SourceSampler, sourceCount> samplers{};
    std::array<Filter, filterPairCount> filters{};
    std::array<FilterBindingRecord, 2> filter34{};
    /** The same records for filters 1 and 2, read for their full filter setups. */
    std::array<FilterBindingRecord, 2> filter12{};

    /** The graphic EQ of filter 1 or 2: its switch, its morph and four frames. */
    struct FilterGraphic
    {
        ParameterValuePointer enabled = nullptr, morph = nullptr;
        std::array<FilterBindingRecord::GraphicFrame, FilterBindingRecord::frameCount> frames{};
    };
    std::array<FilterGraphic, filterPairCount> filterGraphics{};
    std::array<SourceExtraValues, sourceCount> sourceExtras{};
    GlobalExtraValues globalExtras{};

    /** The scene rows, anchors and custom lanes beside the pad values of Global. */
    struct Scene
    {
        static constexpr int sceneCount = 4;
        static constexpr int laneCount = 8;

        ParameterValuePointer manualCustomPitch, customRelativeControls, globalSculpt, relativeTone, relativeFx;
        std::array<ParameterValuePointer, sceneCount> layerDepths, tonePitch;
        std::array<std::array<ParameterValuePointer, 2>, sceneCount> positions;              ///< X, Y
        std::array<std::array<std::array<ParameterValuePointer, 2>, 4>, sceneCount> anchors; ///< anchor 0..3: X, Y

        struct Lane
        {
            ParameterValuePointer modTarget, target, curve;
            std::array<ParameterValuePointer, 4> corners; ///< A..D
        };
        std::array<Lane, laneCount> lanes;
        std::array<std::array<ParameterValuePointer, 4>, sceneCount> toneRows, fxRows; ///< letters A..D, values 1..4
        ParameterValuePointer nebulaAmount, nebulaSize, nebulaSpread, nebulaTravel;
        /** "sceneFactoryMap" (0 user layers, 1..4 a factory map) and each map's X, Y and depth. */
        ParameterValuePointer factoryMap;
        std::array<std::array<ParameterValuePointer, 3>, 4> factoryScenes;
    } scene{};
    FmBank sharedFm{};

    struct Global
    {
        ParameterValuePointer subEnabled, noiseEnabled, subFilterRoute, noiseFilterRoute, randomPhase,
            unisonPhaseSpread, unisonVoices, detuneCents, stereoSpread, subWaveform, subOctave, subSourceV2,
            subOctaveV2, subGain, noiseGain, noiseType, noiseExtension, subSourceFilter, subBothFilters34,
            noiseSourceFilter, noiseBothFilters34;
        ParameterValuePointer filterRouting, filterSplitMode, filterStrictSerial, filterBalance, filterStereoSpread,
            filter34Routing, filter34SplitMode, filter34StrictSerial, filter34Balance, filter34StereoSpread,
            filter34Input, syncMode, fmAmount, ringAmount, qualityMode, voiceLimit;
        ParameterValuePointer attackMs, decayMs, sustainPercent, releaseMs, velocityAmount, fixedVelocityEnabled,
            fixedVelocityLevel, voiceMode, glideMs, glideOnDetached, retriggerMode, masterGain, patchTrimDb,
            ampOutputDb, pitchBendRange, midiInputMode, midiInputChannel, mpeMemberChannels, mpeMemberBendRange,
            mpeMasterBendRange, modMidiCcNumber;
        ParameterValuePointer finishEnabled, finishBody, finishAir, finishDensity, finishWidth, finishMonoBass,
            finishGainMatch, finishMix, finishTrim;
        ParameterValuePointer performanceTempoBpm, noteClipEnabled, noteClipInput, arpEnabled, arpMode, arpRate,
            arpOctaves, arpGate, arpHoldSingle, arpSwing, chordEnabled, chordTranspose, seqEnabled, seqRate, seqLength;
        std::array<ParameterValuePointer, 4> chordIntervals;
        ParameterValuePointer vectorX, vectorY, vectorAmount, vectorSculptMode, vectorSculptAmount, soundDnaMass,
            soundDnaGrain, soundDnaMotion, homeSceneBank, sceneCustomEnabled, sceneLayered, sceneOwnXY,
            vectorMotionEnabled;
        ParameterValuePointer sampleTransportMask, vectorVoiceAmp, vectorVoiceAmpLaw, vectorOutputLimit, repeatedNote;
        ParameterValuePointer fxRackParallelMix, fxLevelMatch, fxSendDb, fxReturnDb, fxDryDb;
        ParameterValuePointer unisonCurve, unisonRandomDetune, unisonRandomPan;
    } global{};

    Envelope ampEnvelope{}; ///< the attack, decay, sustain, release and velocity entries share the global ids
    std::array<Envelope, 7> envelopes{}; ///< ENV 2..8

    /** The audio follower of ENV 5..8: mode, input, gain, attack, release, threshold. */
    std::array<std::array<ParameterValuePointer, 6>, 4> envelopeFollowers{};

    struct VectorMotion
    {
        ParameterValuePointer rateMode, rateHz, syncRate, depthX, depthY, phaseDegrees, retrigger, direction, pathPlay,
            returnAmount, playback, amount, boundary, recorded;
        ParameterValuePointer shape, shapeV84, shapeV86, interpolationV84, stepsV84, pausesV87, smooth, rotate, flipX,
            flipY, start, end;
    } vectorMotion{};
    std::array<Lfo, lfoCount> lfos{}; ///< LFO 5..8 read only their versioned rate, law and grid ids here
    std::array<Mseg, msegCount> msegs{};
    std::array<Route, routeCount> routes{};
    std::array<SequencerStep, sequencerStepCount> steps{};
    std::array<ParameterValuePointer, macroCount> macros{}, macroControllers{};
    std::array<FxSlot, fxSlotCount> fxSlots{};

    /** The fixed effect chain of older states ("fxDist...", "fxChorus...", ...). */
    struct LegacyChain
    {
        ParameterValuePointer distEnabled, distMode, distDriveDb, distMix, distOutputDb, chorusEnabled, chorusRateHz,
            chorusDepthMs, chorusDelayMs, chorusFeedback, chorusMix, phaserEnabled, phaserRateHz, phaserDepth,
            phaserFeedback, phaserMix, delayEnabled, delayTimeLeftMs, delayTimeRightMs, delayFeedback,
            delayCrossFeedback, delayLowpassHz, delayMix, reverbEnabled, reverbSize, reverbDamping, reverbWidth,
            reverbPreDelayMs, reverbMix, rackMode;
    } legacyChain{};

    /** One modulation transfer curve: its point count and x, y and curve per point. */
    struct TransferCurve
    {
        ParameterValuePointer count;
        std::array<std::array<ParameterValuePointer, 3>, curvePointCount> points;
    };
    std::array<TransferCurve, transferCurveCount> transferCurves{};

    /** The audio graph's routing values. */
    struct AudioGraph
    {
        ParameterValuePointer enabled, seriesToParallel, splitEnabled, splitFrequency, sendOnlyMask, dEnabled,
            balanceLaw, dDestination, dBalance, dSend1, dSend2, dSendOnly, mainParallel, aux1After, aux2After, aux1Pass,
            aux2Pass, voiceSend, postSend, postSendLaw, cascade, referencePdUnipolar, independentUnison;
        std::array<ParameterValuePointer, 3> returnLevels;
    } audioGraph{};

    /** Resolves every entry; returns the number of ids that the layout does not hold (0 when complete). */
    int resolve (const ParameterValueLookup& lookup);

    /** The ids that resolve() could not find (empty when complete). */
    juce::StringArray missingIds;

    /** How many ids resolve() looked up. */
    int resolvedCount = 0;

    /** Type id of type table 0..41: 14..31, then 33..56. */
    static constexpr int fxTypeOfTable (int table) noexcept { return table < 18 ? table + 14 : table + 15; }
    /** Type table of an FX type id, or -1 for a type without one. */
    static constexpr int fxTableOfType (int typeId) noexcept
    {
        return (typeId >= 14 && typeId <= 31) ? typeId - 14 : ((typeId >= 33 && typeId <= 56) ? typeId - 15 : -1);
    }
};

} // namespace velmor
