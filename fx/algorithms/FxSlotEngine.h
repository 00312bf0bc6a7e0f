#pragma once

#include "engine/sources/LinearRamp.h"
#include "fx/algorithms/CrystalEcho.h"
#include "fx/algorithms/DiffusionTank.h"
#include "fx/algorithms/FeedbackPhaseFx.h"
#include "fx/algorithms/FiveBandEq.h"
#include "fx/algorithms/FourBandEq.h"
#include "fx/algorithms/FuzzDrive.h"
#include "fx/algorithms/FxAngleWeights.h"
#include "fx/algorithms/FxCachedValue.h"
#include "fx/algorithms/FxDelayLine.h"
#include "fx/algorithms/FxEngineSettings.h"
#include "fx/algorithms/FxKernelSets.h"
#include "fx/algorithms/FxRandomWalker.h"
#include "fx/algorithms/FxSlotMemory.h"
#include "fx/algorithms/GainDynamicsFx.h"
#include "fx/algorithms/GranularGlitch.h"
#include "fx/algorithms/LinkedBandDynamicsFx.h"
#include "fx/algorithms/LoFi.h"
#include "fx/algorithms/LookaheadPeakQueue.h"
#include "fx/algorithms/LoopReverb.h"
#include "fx/algorithms/ModulationFx.h"
#include "fx/algorithms/PeakDynamics.h"
#include "fx/algorithms/PhaseChorusFx.h"
#include "fx/algorithms/PitchTracker.h"
#include "fx/algorithms/QuadratureFilter.h"
#include "fx/algorithms/QuadratureSpreader.h"
#include "fx/algorithms/ResamplingKernel.h"
#include "fx/algorithms/ReverbNetwork.h"
#include "fx/algorithms/ShimmerReverb.h"
#include "fx/algorithms/SpectralFormant.h"
#include "fx/algorithms/SpectrumEffectsFx.h"
#include "fx/algorithms/SpectrumPitchEchoFx.h"
#include "fx/algorithms/SpectrumShaperFx.h"
#include "fx/algorithms/SpringTank.h"
#include "fx/algorithms/StereoOutputStageFx.h"
#include "fx/algorithms/TapField.h"
#include "fx/algorithms/ThreeBandCurveDynamics.h"
#include "fx/algorithms/TunedResonance.h"
#include "fx/algorithms/UpDownBands.h"
#include "fx/algorithms/VectorEchoFx.h"
#include "fx/algorithms/VectorEffectsFx.h"
#include "fx/algorithms/VectorEnsembleFx.h"
#include "fx/algorithms/VectorShiftFx.h"
#include "fx/algorithms/VectorToneFx.h"
#include "fx/algorithms/Vocoder.h"
#include "fx/rack/EngineSetFxDescriptors.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace velmor
{

/** The effect engine of one FX rack slot: plays any effect type 14..31 and
    34..56 one stereo sample at a time, in place, returning the wet signal
    (the rack mixes dry and wet and plays types 32 and 33 itself).

    It holds the frame shared by every type (control ramps, modulation,
    tempo sync, level envelopes, input history, engine-set control mapping)
    and the states of the models. Models that are not built yet pass their
    input through the frame unchanged (bounded); Space Reverb (type 14, with
    its "Shimmer" model, its "Moving Space" loop reverb and its diffusion
    tank circuit), Character Delay (type 15), Pitch / Harmony (type 16),
    Fuzz / Drive (type 19), Spectral / Formant (type 22), the 4-Band
    Parametric EQ (type 26), the dynamics types 27 to 29 (with the up/down
    band and peak circuits) and the Vocoder (type 56) run their full models,
    and so do the buffer effects Lo-Fi (type 20), Granular / Glitch (21),
    Tuned Resonance (30) and Tap Field (31).

    Memory: one block per engine (FxSlotMemory) holds the two 6.9 s history
    lines and the buffers of the largest single model; the models share it,
    since one type runs at a time and a type change resets the engine.

    Threads: construct and prepare on the message thread (prepare may
    allocate; the block of a slot is served by FxSlotMemory off the audio thread);
    configure, reset, process and the rack's writes of modulationOffsets,
    slotMix and vocoderSideInput on the audio thread, one after the other.
    Nothing after prepare allocates, locks or throws. */
class FxSlotEngine
{
public:
    static constexpr int mainControlCount = FxEngineSettings::mainControlCount;
    static constexpr int detailControlCount = FxEngineSettings::detailControlCount;
    static constexpr int engineSetValueCount = 32;
    static constexpr int spaceEarlyTaps = 12;    ///< early reflection taps per channel
    static constexpr int spaceReverseSteps = 32; ///< history reads of the reverse build-up per channel

    FxSlotEngine() noexcept;
    FxSlotEngine (const FxSlotEngine&) = delete;
    FxSlotEngine& operator= (const FxSlotEngine&) = delete;

    /** Sizes every buffer for the rate (non-finite gives 48000, clamped to
        8000..384000), configures from the settings copy and resets. With
        `reserveMemory` the engine reserves its block at once (a stand-alone
        engine); without it the engine holds no block until its slot wants one
        (setMemoryWanted) and the message thread serves it (getMemory().service()).
        When memory runs out the engine reports it (hasMemoryFailure) and stays
        silent. Message thread. */
    void prepare (double sampleRate, bool reserveMemory = true) noexcept;

    /** Says whether the slot's effect needs the sample block. Without it the
        engine drops its block at once and the message thread may free it.
        Audio thread. */
    void setMemoryWanted (bool shouldHold) noexcept;

    /** The engine's sample block hand-over. Its message-thread side is
        synchronised with the audio thread by its own atomics, so it is served
        through const views of the engine as well. */
    FxSlotMemory& getMemory() const noexcept { return memory; }

    /** True when the engine plays its models on a block (else it passes or silences its input). */
    bool hasMemoryReady() const noexcept { return attachedBlock != nullptr; }

    /** Clears every signal state without allocating; ramps jump to the
        settings copy's values. Audio thread. */
    void reset() noexcept;

    /** Takes a slot's settings for a type into the engine: clamps, aims the
        ramps, fills the engine-set descriptor and resets when the type, the
        mode or one of the reset-relevant switches changed. Audio thread. */
    void configure (int type, const FxEngineSettings& settings) noexcept;

    /** Clamps and stores the seven Stack Unison values and aims its three ramps. */
    void applyStackUnisonControls (const std::array<float, FxEngineSettings::stackUnisonValueCount>& values) noexcept;

    /** One stereo sample in place. Takes a newly published block first.
        Without a block the samples pass untouched; after a failed reservation
        the output is silence. Audio thread. */
    void process (float& left, float& right) noexcept;

    /** Written by the rack right before each process call. */
    std::array<float, mainControlCount> modulationOffsets{};
    float slotMix = 1.0f;
    std::array<float, 4> vocoderSideInput{};
    /** True while the slot's input is switched off: the shimmer model then
        takes silence in and lets its tail ring. */
    bool shimmerInputMute = false;

    /** True when the last reservation of the slot's memory failed. */
    bool hasMemoryFailure() const noexcept { return memory.hasFailed(); }

    /** One sentence about the last prepare's failure, or an empty text. */
    const char* getStatusMessage() const noexcept;

    /** Bytes of sample storage the engine holds. Message thread. */
    std::size_t getMemoryBytes() const noexcept { return memory.getHeldBytes(); }

    /** Floats of the block an engine needs at a rate. */
    static std::size_t blockFloatsFor (double sampleRate) noexcept;

    // Shared routines of the models.
    float readHistory (int channel, double delaySamples) const noexcept;
    float onePoleLowpass (float target, float cutoffHz, float& state) const noexcept;
    /** The step 1 - exp(-1 / (T fs / 1000)) of a follower with time T in ms. */
    float followerCoefficient (float milliseconds) const noexcept;
    void applyHighCut (float& left, float& right) noexcept;
    float diffuseChannel (int channel, float x, float amount) noexcept;
    float diffuseRepeats (int channel, float x, float amount) noexcept;

    /** The 16-tap windowed-sinc read of a history line at a fractional delay
        (0 = the present sample) with the kernel class of a pitch ratio; taps
        outside the filled samples read 0. */
    float readHistoryWindowedSinc (int channel, double delaySamples, double ratio) const noexcept;

    /** One voice of the windowed delay-line pitch shifter on the history lines:
        two heads a half window apart crossfaded by sin^2 (four heads in high
        quality), plain reads up to a ratio of 1.02 and sinc reads above. The
        voice's read phase is read here and advanced by its caller. */
    float pitchShiftVoice (int channel, int voice, float semitones, float windowMs, float extraDelayMs) const noexcept;

    /** Moves a voice's read phase on by one sample: (1 - r) / (window in
        samples), wrapped to 0..1, so its heads play at r = 2^(st / 12). */
    void advancePitchReadPhase (int voice, float semitones, float windowMs) noexcept;

    /** "Diatonic Harmony": semitones from the tracked note (snapped to the
        scale) to voice `voice`'s harmony note. */
    float harmonyInterval (int voice) const noexcept;

    // Read-only views for the rack's meters and for tests.
    int getType() const noexcept { return type; }
    const FxEngineSettings& getSettings() const noexcept { return settingsCopy; }
    double getSampleRate() const noexcept { return sampleRate; }
    float getMainValue (int i) const noexcept { return mainValues[static_cast<std::size_t> (i)]; }
    float getDetailValue (int i) const noexcept { return detailValues[static_cast<std::size_t> (i)]; }
    float getEngineSetValue (int i) const noexcept { return engineSetValues[static_cast<std::size_t> (i)]; }
    int getEngineSetConfigureCount() const noexcept { return engineSetConfigureCount; }
    const EngineSetFxDescriptor& getEngineSetDescriptor() const noexcept { return descriptor; }
    float getReductionMeter() const noexcept { return reductionMeter; }
    float getLevelEnvelope() const noexcept { return levelEnvelope; }
    const LinearRamp& getStackUnisonRamp (int i) const noexcept
    {
        return stackUnisonRamps[static_cast<std::size_t> (i)];
    }
    const LinearRamp& getMainRamp (int i) const noexcept { return mainRamps[static_cast<std::size_t> (i)]; }
    const LinearRamp& getStereoLevelRamp() const noexcept { return stereoLevelRamp; }
    const LinearRamp& getTankRamp (int i) const noexcept { return tankRamps[static_cast<std::size_t> (i)]; }
    int32_t getHistoryLength() const noexcept { return historyLength; }
    int32_t getHistoryFilledCount() const noexcept { return historyFilled; }
    int32_t getHistoryWritePosition() const noexcept { return historyWrite; }
    bool isHoldActive() const noexcept { return holdFlag; }
    uint64_t getSampleCounter() const noexcept { return sampleCounter; }
    int getResetCount() const noexcept { return resetCount; }
    const ReverbNetwork& getMainNetwork() const noexcept { return mainNetwork; }
    const LoopReverb& getLoopReverb() const noexcept { return loopReverb; }
    const ShimmerReverb& getShimmer() const noexcept { return shimmer; }
    const VocoderFx& getVocoder() const noexcept { return vocoder; }
    float getGateGain() const noexcept { return space.gateGain; }
    float getBloomLevel() const noexcept { return echo.bloom; }
    const DiffusionTank& getDiffusionTank() const noexcept { return diffusionTank; }
    const UpDownBands& getUpDownBands() const noexcept { return upDownBands; }
    const PeakDynamics& getPeakDynamics() const noexcept { return peakDynamics; }
    const ThreeBandCurveDynamics& getCurveDynamics() const noexcept { return curveDynamics; }
    const granular::State& getGranularState() const noexcept { return granularState; }
    const tunedResonance::State& getTunedResonanceState() const noexcept { return resonanceState; }
    const tapField::State& getTapFieldState() const noexcept { return tapFieldState; }
    double getPitchReadPhase (int voice) const noexcept { return pitch.readPhases[static_cast<std::size_t> (voice)]; }
    float getTrackedNote() const noexcept { return pitchTracker.note; }
    int32_t getPitchTrackerDecimation() const noexcept { return pitchTracker.decimation; }
    const CrystalEcho& getCrystalEcho() const noexcept { return crystalEcho; }
    const QuadratureSpreader& getSpreader() const noexcept { return spreader; }
    const StereoOutputStageFx& getOutputStage() const noexcept { return outputStage; }
    const PhaseChorusFx& getPhaseChorus() const noexcept { return phaseChorus; }
    const FeedbackPhaseFx& getFeedbackPhase() const noexcept { return feedbackPhase; }
    const LinkedBandDynamicsFx& getLinkedBands() const noexcept { return linkedBands; }
    const VectorEnsembleFx& getVectorEnsemble() const noexcept { return vectorEnsemble; }
    const VectorEffectsFx& getVectorEffects() const noexcept { return vectorEffects; }
    const VectorToneFx& getVectorTone() const noexcept { return vectorTone; }
    const SpectrumEffectsFx& getSpectrumEffects() const noexcept { return spectrumEffects; }
    const SpectrumShaperFx& getSpectrumShaper() const noexcept { return spectrumShaper; }
    const GainDynamicsFx& getGainDynamics() const noexcept { return gainDynamics; }
    const VectorEchoFx& getVectorEcho() const noexcept { return vectorEcho; }
    const SpectrumPitchEchoFx& getSpectrumPitchEcho() const noexcept { return pitchEcho; }
    const VectorShiftFx& getVectorShift() const noexcept { return vectorShift; }
    const FxKernelSets& getKernelSets() const noexcept { return kernelSets; }

    /** The Lookahead Limiter's delay, ceil(0.005 fs) samples. */
    int32_t getLimiterLookahead() const noexcept { return dynamics.lookahead; }

    /** Compressor Extended's reduction (dB) at a level `overDb` above the
        threshold: soft strictly inside +-knee/2, hard from the bounds on. */
    static float compressorReductionDb (float overDb, float kneeDb, float ratio) noexcept;

    /** Taps of the "Multi-Tap" and "Diffuse Taps" modes: "TAPS" rounded, 2..8. */
    static int characterDelayTapCount (float taps) noexcept;

    /** Chorus / Ensemble's voices: 3 in "Tri Chorus", 4 in the "Dimension"
        modes, and in "Multi Voice" "VOICES" rounded (halves away from zero)
        and clamped to 2..6. */
    static int chorusVoiceCount (int mode, float voices) noexcept;

    /** Chorus / Ensemble's six voice phases (cycles). */
    double getChorusVoicePhase (int voice) const noexcept
    {
        return chorus.voicePhases[static_cast<std::size_t> (voice)];
    }

    /** Motion / Ring's LFO phase (the horn in "Rotary"), carrier phase (the
        drum) and the rotor's smoothed speed in Hz. */
    double getMotionLfoPhase() const noexcept { return motion.lfoPhase; }
    double getMotionCarrierPhase() const noexcept { return motion.carrierPhase; }
    double getRotorRate() const noexcept { return motion.rotorRateHz; }
    const QuadratureFilter& getQuadratureFilter() const noexcept { return quadrature; }

    /** Flanger Extended's sweep LFO phase (cycles). */
    double getFlangerLfoPhase() const noexcept { return flanger.lfoPhase; }

    /** Phaser Extended's current all-pass coefficient (t - 1) / (t + 1) of a stage. */
    float getPhaserCoefficient (int channel, int stage) const noexcept
    {
        return phaser.channels[static_cast<std::size_t> (channel)].coefficients[static_cast<std::size_t> (stage)];
    }

private:
    struct CircularLine
    {
        float* samples = nullptr;
        int32_t size = 0;
        int32_t writeIndex = 0;
        int32_t filled = 0;

        /** The sample size - 2 writes back (two ahead of the write index), 0
            until that many are written; a wrap by subtraction, not division. */
        float delayed() const noexcept
        {
            if (filled < size - 2)
                return 0.0f;
            const int32_t index = writeIndex + 2;
            return samples[index >= size ? index - size : index];
        }

        void write (float x) noexcept
        {
            samples[writeIndex] = x;
            if (++writeIndex >= size)
                writeIndex = 0;
            filled = std::min (filled + 1, size);
        }
    };

    /** A read position in the history lines: whole samples back and the
        fraction towards the older sample; index -1 reads 0. */
    struct HistoryTap
    {
        int32_t index = -1;
        float fraction = 0.0f;
    };

    /** Read positions of the early reflections and the reverse build-up,
        kept while the controls they come from stay exactly the same (the
        usual case once the ramps have settled). */
    struct SpaceTapCache
    {
        bool valid = false;
        int mode = -1;
        float size = 0.0f, spread = 0.0f, rise = 0.0f;
        double predelay = 0.0;
        int32_t historyLength = 0;
        std::array<HistoryTap, 4 * spaceEarlyTaps>
            early{}; ///< per tap: right and left into early left, left and right into early right
        std::array<double, spaceEarlyTaps> earlyWeights{};
        double spread64 = 0.0;
        bool reverseValid = false;
        float reverseRise = 0.0f;
        double reversePredelay = 0.0;
        int32_t reverseHistoryLength = 0;
        std::array<HistoryTap, 2 * spaceReverseSteps> reverse{}; ///< per step: left, right
    };

    struct SpaceState
    {
        std::array<float, 2> earlyTone{};
        std::array<float, 2> levelLow{};
        std::array<float, 2> levelHigh{};
        float lowCoefficient = 0.0f, highCoefficient = 0.0f, earlyToneCoefficient = 0.0f;
        float lowGain = 1.0f, midGain = 1.0f, highGain = 1.0f;
        float gateGain = 0.0f;
        int32_t gateCounter = 0;
        SpaceTapCache taps;

        /** sin and cos of the last balance and dual angles, and the gate's
            last one-pole rates, recomputed only when their input changes. */
        struct AngleWeights
        {
            bool valid = false;
            float angle = 0.0f;
            float sine = 0.0f, cosine = 1.0f;
        };
        AngleWeights balance, dual;
        struct GateRate
        {
            bool valid = false;
            double tauMs = 0.0, ms = 0.0;
            float rate = 0.0f;
        };
        GateRate gateRise, gateFall;
    };

    using RandomWalker = FxRandomWalker;

    struct EchoState
    {
        float bloom = 0.0f, bloomRise = 0.0f, bloomFall = 0.0f;
        RandomWalker slow, fast;
        double wowPhase = 0.0, flutterPhase = 0.0, motionPhase = 0.0;
        std::array<double, 2> previousDrive{};
        std::array<float, 2> repeatMemory{};
        std::array<float, 2> toneState{};
        std::array<float, 2> bandState{};
        std::array<std::array<float, 2>, 2> repeatTone{};
        std::array<float, 2> lowCut{};
        float repeatToneCoefficient = 0.0f, lowCutCoefficient = 0.0f, driveGain = 1.0f, memoryCoefficient = 0.0f;
    };

    using CachedValue = FxCachedValue;

    /** The detectors of Dynamics Tools, Compressor Extended and the
        Lookahead Limiter; a type change resets them. */
    struct DynamicsState
    {
        std::array<float, 8> detectors{};       ///< band envelopes, the compressor's envelope or the limiter's gain
        std::array<float, 4> splitStates{};     ///< Dynamics Tools' low split and upper split, left and right
        std::array<float, 2> sidechainStates{}; ///< Compressor Extended's detector high-pass, left and right
        std::array<std::array<float, 4>, 2>
            drivenHistory{}; ///< the limiter's last four driven samples per channel, oldest first
        std::array<CachedValue, 2> splitCoefficients{}; ///< the low and the upper split, or the detector high-pass
        CachedValue attackCoefficient, releaseCoefficient;
        CachedValue driveGain, ceilingGain; ///< the limiter's
        LookaheadPeakQueue queue;
        int32_t queueEntries = 0;
        int32_t lookahead = 0;
    };

    /** Smoothed values and configure countdown of a circuit block's controls;
        `settled` while no ramp moves and no offset applies, so the values
        need no mapping. */
    template <std::size_t N>
    struct CircuitControls
    {
        std::array<float, N> values{};
        int32_t countdown = 0;
        bool settled = false;
    };

    struct HighCutState
    {
        std::array<float, 2> s1{}, s2{};
        float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
        int32_t countdown = 0;
    };

    HistoryTap historyTap (double delaySamples) const noexcept;
    float readHistoryTap (int channel, HistoryTap tap) const noexcept;
    void attachBlock (float* block) noexcept;
    bool takePublishedBlock() noexcept;
    void processCatalogue (float& left, float& right) noexcept;
    void processEngineSet (float& left, float& right) noexcept;
    void processStereoLevelCircuit (float& left, float& right) noexcept;
    void stepMainControls() noexcept;
    void stepDetailControls() noexcept;
    void applyTempoSync() noexcept;
    void updateLevelEnvelopes (float peak) noexcept;
    void updateHold (float peak) noexcept;
    void buildEngineSetValues (const std::array<float, engineSetValueCount>& positions) noexcept;
    void configureCircuitControls() noexcept;
    void jumpCircuitRamps() noexcept;
    bool decideReset (int newType, int newMode, const FxEngineSettings& s) const noexcept;
    uint32_t nextRandom() noexcept;

    void processSpaceReverb (float& left, float& right) noexcept;
    void processMovingSpace (float& left, float& right) noexcept;
    void refreshSpaceCoefficients() noexcept;
    void addEarlyReflections (float& left, float& right, double predelay) noexcept;
    void refreshEarlyTaps (double predelay) noexcept;
    void reverseBuildUp (float& a, float& b, double predelay) noexcept;
    void processCharacterDelay (float& left, float& right) noexcept;
    void processDynamicsTools (float& left, float& right) noexcept;
    void processCompressorExtended (float& left, float& right) noexcept;
    void processLookaheadLimiter (float& left, float& right) noexcept;
    void processTankCircuit (float& left, float& right) noexcept;
    void processBandsCircuit (float& left, float& right) noexcept;
    void processPeakCircuit (float& left, float& right) noexcept;
    void resetDynamics() noexcept;
    void refreshEchoCoefficients() noexcept;
    void stepWalker (RandomWalker& walker, int32_t waitSamples) noexcept;
    float readEchoRepeat (int channel, double channelDelay) noexcept;
    float driveEcho (int channel, float s) noexcept;
    void processFuzzDrive (float& left, float& right) noexcept;
    void processSpectralFormant (float& left, float& right) noexcept;
    void processParametricEq (float& left, float& right) noexcept;
    void processFourBandEq (float& left, float& right) noexcept;
    void processContourEq (float& left, float& right) noexcept;
    void configureEngineSetModel() noexcept;
    float nextUniform() noexcept;
    void processLoFi (float& left, float& right) noexcept;
    void processGranularGlitch (float& left, float& right) noexcept;
    std::array<float, 2> playSlices (int32_t length, double ratio) noexcept;
    std::array<float, 2> playGrains (int32_t length, double ratio) noexcept;
    void designTunedResonance() noexcept;
    void processTunedResonance (float& left, float& right) noexcept;
    float diffuseNested (int channel, float x, float amount) noexcept;
    float tapFieldInputGain (float peak) noexcept;
    void refreshTapField() noexcept;
    void findTapFieldReads() noexcept;
    void sumFarTaps (int32_t samples) noexcept;
    float sumTapFieldReads (int channel, int32_t blockSample) const noexcept;
    void processTapField (float& left, float& right) noexcept;
    void processEngineSetModel (float& left, float& right) noexcept;

    // The stereo and motion engine sets (types 36, 37, 39, 40 and 53).
    static std::size_t stereoMotionFloatsFor (double fs) noexcept;
    void prepareStereoMotionSets() noexcept;
    void attachStereoMotionSets (float* models) noexcept;
    void resetStereoMotionSets() noexcept;
    void setEnsembleInitialPhases() noexcept;

    // The filter-kernel engine sets: Vector Effects (type 34) and Vector Tone (47).
    static std::size_t vectorSetFloatsFor (double fs) noexcept;
    void prepareVectorSets() noexcept;
    void attachVectorSets (float* models) noexcept;
    void resetVectorSets() noexcept;
    /** Configure and process of those types; false for any other type. */
    bool configureVectorSet() noexcept;
    bool processVectorSet (float& left, float& right) noexcept;
    /** Configure and process of those types; false for any other type. */
    bool configureStereoMotionSet() noexcept;
    bool processStereoMotionSet (float& left, float& right) noexcept;

    // The spectrum engine sets: Spectrum Effects (type 35, its tank's and its
    // chorus' lines in the model region), Spectrum Shaper (38) and Spectrum
    // Gain Dynamics (43).
    static std::size_t spectrumSetFloatsFor (double fs) noexcept;
    void prepareSpectrumSets() noexcept;
    void attachSpectrumSets (float* models) noexcept;
    void resetSpectrumSets() noexcept;
    /** Configure and process of those types; false for any other type. */
    bool configureSpectrumSet() noexcept;
    bool processSpectrumSet (float& left, float& right) noexcept;

    // The echo and shift engine sets (types 44, 45 and 46).
    static std::size_t echoShiftFloatsFor (double fs, std::size_t historySamples) noexcept;
    void prepareEchoShiftSets() noexcept;
    void attachEchoShiftSets (float* models) noexcept;
    void resetEchoShiftSets() noexcept;
    /** Configure and process of those types; false for any other type. */
    bool configureEchoShiftSet() noexcept;
    bool processEchoShiftSet (float& left, float& right) noexcept;

    // The kernel engine sets without lines (types 41, 42, 48..52, 54, 55).
    void prepareKernelSets();
    void resetKernelSets() noexcept;
    /** Configure and process of those types; false for any other type. */
    bool configureKernelSet() noexcept;
    bool processKernelSet (float& left, float& right) noexcept;
    void preparePitchHarmony (double fs) noexcept;
    static double crystalReverbLineSeconds() noexcept;
    static std::size_t crystalFloatsFor (double fs) noexcept;
    void attachCrystal (float* storage) noexcept;
    void resetPitchHarmony() noexcept;
    void processPitchHarmony (float& left, float& right) noexcept;
    void processShiftVoices (float& left, float& right) noexcept;
    void processDetuneVoices (float& left, float& right) noexcept;
    void processCrystalEcho (float& left, float& right) noexcept;
    void trackPitch (float monoSample) noexcept;

    // The modulation models: Stereo Tools, Motion / Ring, Chorus / Ensemble,
    // Phaser Extended and Flanger Extended.
    void prepareModulationModels() noexcept;
    void resetModulationModels() noexcept;
    void processStereoTools (float& left, float& right) noexcept;
    void processMotionRing (float& left, float& right) noexcept;
    float motionRingChannel (int channel, float x, double lfo, double lfoUnshifted) noexcept;
    void processChorusEnsemble (float& left, float& right) noexcept;
    void processStackUnison (float& left, float& right) noexcept;
    void processPhaserExtended (float& left, float& right) noexcept;
    void retargetPhaserStages() noexcept;
    void processFlangerExtended (float& left, float& right) noexcept;
    void processLumenFlanger (float& left, float& right) noexcept;
    void finishFlanger (float& left, float& right, float yLeft, float yRight) noexcept;

    /** Where a pitch voice's heads read this sample and how much each weighs. */
    struct PitchHeads
    {
        int count = 2;
        std::array<double, 4> delays{};
        std::array<double, 4> weights{};
        int kernelClass = -1; ///< the sinc kernel's class, or -1 for the plain reads
    };
    PitchHeads pitchHeadsOf (int voice, double ratio, float windowMs, float extraDelayMs) const noexcept;
    float readPitchHeads (int channel, const PitchHeads& heads) const noexcept;
    void readPitchHeadsPair (const PitchHeads& heads, float& left, float& right) const noexcept;
    float readHistorySinc (const float* line, double delay, int kernelClass) const noexcept;
    void readHistorySincLines (
        double delay, int kernelClass, int lineCount, const float* const* lines, float* out) const noexcept;
    void advancePitchPhase (int voice, double ratio, float windowMs) noexcept;
    const std::array<float, 4>& harmonyShifts() noexcept;

    // Controls and settings.
    std::array<LinearRamp, 3> stackUnisonRamps{};
    int type = 14;
    FxEngineSettings settingsCopy{};
    LinearRamp driveRamp{};
    LinearRamp stereoLevelRamp{};
    int32_t stereoLevelCountdown = 0;
    float stereoLevelGain = 1.0f;
    std::array<LinearRamp, 4> contourEqRamps{};
    std::array<LinearRamp, kTankControlCount> tankRamps{};
    std::array<LinearRamp, kBandDynamicsControlCount> bandRamps{};
    std::array<LinearRamp, kPeakCompressorControlCount> peakRamps{};
    std::array<LinearRamp, mainControlCount> mainRamps{};
    std::array<float, mainControlCount> mainValues{};
    std::array<LinearRamp, detailControlCount> detailRamps{};
    std::array<float, detailControlCount> detailValues{};
    EngineSetFxDescriptor descriptor{};
    int32_t engineSetCountdown = 0;
    std::array<float, engineSetValueCount> engineSetValues{};
    int engineSetConfigureCount = 0;

    // Memory and history.
    mutable FxSlotMemory memory;
    float* attachedBlock = nullptr;
    float* historyLeft = nullptr;
    float* historyRight = nullptr;
    int32_t historyLength = 0;
    int32_t historyWrite = 0;
    int32_t historyFilled = 0;
    bool holdFlag = false;
    int32_t signalRun = -1;
    int32_t silenceRun = 0;

    // Models.
    ReverbNetwork mainNetwork;
    LoopReverb loopReverb;
    ReverbNetwork secondNetwork;
    ShimmerReverb shimmer;
    SpringTank springTank;
    SpaceState space;
    EchoState echo;
    FuzzDrive fuzzDrive;
    SpectralFormant spectral;
    FourBandEq fourBandEq;
    FiveBandEq fiveBandEq;
    VocoderFx vocoder;
    std::array<CircularLine, 6> diffusionLines{};
    std::array<FxDelayLine, 6> repeatDiffusionLines{};
    HighCutState highCut;
    DynamicsState dynamics;
    ThreeBandCurveDynamics curveDynamics;
    DiffusionTank diffusionTank;
    UpDownBands upDownBands;
    PeakDynamics peakDynamics;
    CircuitControls<kTankControlCount> tankControlValues;
    CircuitControls<kBandDynamicsControlCount> bandControlValues;
    CircuitControls<kPeakCompressorControlCount> peakControlValues;
    loFi::State loFiState;
    granular::State granularState;
    tunedResonance::State resonanceState;
    tapField::State tapFieldState;
    /** Tap Field's history reads, found when its taps are refreshed: per
        channel and tap the checked read and, for reads of written samples,
        the newest sample read and the interpolation weights times the gain. */
    struct TapFieldReads
    {
        std::array<std::array<HistoryTap, tapField::kMaxTaps>, 2> taps{};
        std::array<std::array<int32_t, tapField::kMaxTaps>, 2> newest{};
        std::array<std::array<std::array<float, tapField::kMaxTaps>, 4>, 2> weights{}; ///< channel, sample, tap
        bool cubic = false; ///< the quality switch the weights were made for

        /** The sums of the taps that read only samples older than the
            current block (summed for the whole block at its start), and the
            taps read sample by sample. */
        std::array<std::array<float, tapField::kRefreshSamples>, 2> blockSums{};
        std::array<std::array<uint8_t, tapField::kMaxTaps>, 2> nearTaps{};
        std::array<int, 2> nearCount{};
        int32_t blockLength = 0;
    };
    TapFieldReads tapFieldReads;

    /** Pitch / Harmony's voices; the read phases also serve other models' pitch voices. */
    struct PitchHarmonyState
    {
        std::array<double, 4> readPhases{};
        std::array<double, 2> motionPhases{};       ///< voice A's and voice B's detune motion
        std::array<std::array<float, 2>, 2> tone{}; ///< per voice (A left, B right): two cascaded low-passes
        std::array<float, 2> lowCut{};
        float toneCoefficient = 0.0f, lowCutCoefficient = 0.0f;
        int32_t coefficientCountdown = 0;
        /** The harmony shifts of the four voices and the rounded note, root,
            scale and steps they were found for ("Diatonic Harmony"). */
        std::array<float, 4> harmony{};
        std::array<int32_t, 4> harmonyKey{ -1, -1, -1, -1 };
        FxAngleWeights balance, reverbMix;
    };
    PitchHarmonyState pitch;
    PitchTracker pitchTracker;
    CrystalEcho crystalEcho;
    /** Crystal Echo's plate: a network of its own with lines only as long as
        its fixed controls need, and the controls it runs with. */
    ReverbNetwork crystalReverb;
    std::array<float, mainControlCount> crystalReverbControls{};
    std::array<float, detailControlCount> crystalReverbDetail{};
    const ResamplingKernelTable* kernels = nullptr;

    // The modulation models' states; the rotor coefficient and the
    // quadrature table come from prepare and survive a reset.
    StereoToolsState stereoTools;
    MotionRingState motion;
    QuadratureFilter quadrature;
    float rotorCoefficient = 0.0f;
    ChorusEnsembleState chorus;
    ChorusEnsembleTables chorusTables;
    StackUnisonState stackUnison;
    PhaserExtendedState phaser;
    FlangerExtendedState flanger;

    // The stereo and motion engine sets; their lines sit in the model region.
    QuadratureSpreader spreader;
    StereoOutputStageFx outputStage;
    PhaseChorusFx phaseChorus;
    FeedbackPhaseFx feedbackPhase;
    LinkedBandDynamicsFx linkedBands;
    VectorEnsembleFx vectorEnsemble;

    // The filter-kernel engine sets; the delay lines and comb buffers sit in the model region.
    VectorEffectsFx vectorEffects;
    VectorToneFx vectorTone;
    // The spectrum engine sets; Spectrum Effects' lines sit in the model region.
    SpectrumEffectsFx spectrumEffects;
    SpectrumShaperFx spectrumShaper;
    GainDynamicsFx gainDynamics;
    // The echo and shift engine sets; Vector Echo's lines begin in the
    // history lines and go on in the model region.
    VectorEchoFx vectorEcho;
    SpectrumPitchEchoFx pitchEcho;
    VectorShiftFx vectorShift;
    FxKernelSets kernelSets;

    // Shared frame state.
    float levelAttack = 0.0f, levelRelease = 0.0f, fastAttack = 0.0f, fastRelease = 0.0f;
    float levelEnvelope = 0.0f, fastLevelEnvelope = 0.0f;
    double sampleRate = 48000.0;
    uint64_t sampleCounter = 0;
    uint32_t generatorState = 2436310191u;
    float reductionMeter = 0.0f;
    int resetCount = 0;
};

// The history reads sit in the header: the models call them dozens of times per sample.

// Inline with the two steps it joins: the modulation models read the
// history up to sixteen times a sample, and a call each cost about a fifth
// of the chorus.
inline float FxSlotEngine::readHistory (int channel, double delay) const noexcept
{
    return readHistoryTap (channel, historyTap (delay));
}

inline FxSlotEngine::HistoryTap FxSlotEngine::historyTap (double delay) const noexcept
{
    if (historyLength <= 0 || !std::isfinite (delay))
        return {};
    const double d = std::clamp (delay, 0.0, static_cast<double> (historyLength - 3));
    const auto i = static_cast<int32_t> (d);
    return { i, static_cast<float> (d - i) };
}

inline float FxSlotEngine::readHistoryTap (int channel, HistoryTap tap) const noexcept
{
    const float* line = channel == 0 ? historyLeft : historyRight;
    if (line == nullptr || tap.index < 0)
        return 0.0f;
    const int32_t i = tap.index;
    const float t = tap.fraction;
    const auto at = [&] (int32_t j) noexcept
    {
        if (j < 0 || j >= historyFilled)
            return 0.0f;
        int32_t index = historyWrite - j;
        if (index < 0)
            index += historyLength;
        return line[index];
    };
    // The fast paths take the samples straight from the line when every one
    // of them is written and they lie side by side in it, the usual case
    // (only samples that straddle the line's end are read one by one).
    if (settingsCopy.quality && i >= 1 && i + 2 < historyFilled)
    {
        int32_t oldest = historyWrite - (i + 2);
        if (oldest < 0)
            oldest += historyLength;
        float h, e, f, l;
        if (oldest + 3 < historyLength)
        {
            l = line[oldest];
            f = line[oldest + 1];
            e = line[oldest + 2];
            h = line[oldest + 3];
        }
        else
        {
            h = at (i - 1);
            e = at (i);
            f = at (i + 1);
            l = at (i + 2);
        }
        return e + 0.5f * t * ((f - h) + t * ((2.0f * h - 5.0f * e + 4.0f * f - l) + t * (3.0f * (e - f) + l - h)));
    }
    int32_t older = historyWrite - (i + 1);
    if (older < 0)
        older += historyLength;
    if (i + 1 < historyFilled && older + 1 < historyLength)
    {
        const float e = line[older + 1];
        return e + (line[older] - e) * t;
    }
    const float e = at (i);
    return e + (at (i + 1) - e) * t;
}

} // namespace velmor
