#pragma once

#include "engine/EngineDisplaySnapshot.h"
#include "engine/EngineParameterSnapshot.h"
#include "engine/filters/FilterUnit.h"
#include "engine/modulation/Envelope.h"
#include "engine/modulation/Lfo.h"
#include "engine/modulation/ModulationRouteSet.h"
#include "engine/modulation/MsegLanes.h"
#include "engine/sources/LinearRamp.h"
#include "engine/sources/OscillatorUnit.h"
#include "engine/sources/WavetableBank.h"
#include "engine/sources/ZoneSequenceState.h"
#include "engine/voice/EnvelopeTriggers.h"
#include "engine/voice/ExcitationStage.h"
#include "engine/voice/NebulaCloud.h"
#include "engine/voice/SourceGraphState.h"
#include "engine/voice/SourceRenderState.h"
#include "engine/voice/SourceValueCache.h"
#include "engine/voice/VoiceControlState.h"
#include "engine/voice/VoiceFilterRoutes.h"
#include "engine/voice/VoiceFrame.h"
#include "engine/voice/VoiceNoteState.h"
#include "engine/voice/VoiceOutputState.h"
#include "engine/voice/VoiceParameters.h"
#include "engine/voice/VoiceRamps.h"
#include "engine/voice/RouteRest.h"
#include "engine/voice/VoiceRecords.h"
#include "engine/voice/VoiceSampleInputs.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace velmor
{

struct OscillatorSpectralState;
struct SourceTableCache;
struct SpectralFrameData;

/** The engine-level modulator values of the current sample that a voice reads
    before it renders: vector X and Y, LFO 1..4, MSEG 1 and 2, LFO 5..8,
    MSEG 3 and 4, the chaos Z outputs of LFO 1 and 2, and the engine's
    modulator phases for voices that follow them. */
struct SceneState;

struct VoiceModulationContext
{
    float vectorX = 0.0f;
    float vectorY = 0.0f;
    std::array<float, 4> lfo1to4{};
    std::array<float, 2> mseg1and2{};
    std::array<float, 4> lfo5to8{};
    std::array<float, 2> mseg3and4{};
    std::array<float, 2> chaosZ{};
    std::array<float, 4> lfoPhases{};
    std::array<float, 2> msegPositions{};
};

/** One voice of the pool of 64: everything one sounding note needs, so that a
    note never allocates or touches shared state while it renders. A plain
    record without virtual functions, built once with the engine (every
    member below, the heap block of filters 3 and 4 included) and used only
    on the audio thread afterwards. A voice sounds exactly while its
    amplitude envelope (ENV 1) is not idle.

    Every render step reads its parameters from `params`, the voice's own
    copy of the snapshot's synth block: parameter application refreshes and clamps
    it, per-voice modulation writes into it while the note plays.

    Threads: constructed on the processor's thread; prepare() is called from
    the engine's prepare (off the audio thread or between blocks); every
    other operation runs on the audio thread and allocates nothing. */
struct Voice
{
    static constexpr int sourceCount = 4;
    static constexpr int unitsPerSource = 16;
    static constexpr int spectralSlotCount = sourceCount * unitsPerSource;
    static constexpr int sendCount = 6;
    static constexpr int envelopeCount = 8;
    static constexpr int lfoCount = 8;
    static constexpr int msegCount = 4;
    static constexpr int routeCount = SynthParameterBlock::routeCount;
    static constexpr uint32_t initialSeed = 0x13579BDFu;
    static constexpr uint32_t seedMix = 0x6D2B79F5u;
    static constexpr int unisonVoicesDestination = 636;

    using SpectralSlot = std::atomic<OscillatorSpectralState*>;
    using UnitArray = std::array<OscillatorUnit, unitsPerSource>;
    using RouteList = std::array<ModulationRouteRecord, routeCount>;

    /** Filters 3 and 4 as left/right channel pairs: channel 2 x (filter - 3) + side. */
    struct ExtraFilters
    {
        std::array<FilterUnit, 4> channels{};
    };

    Voice();
    Voice (const Voice&) = delete;
    Voice& operator= (const Voice&) = delete;

    //==============================================================================
    // Members in the voice's fixed order.
    int32_t noteCycleIndex = 0;
    double tempoBpm = 120.0;
    FrameState frameState{};
    std::array<float, sendCount> audioGraphState{};
    std::array<float, sendCount> audioGraphOutput{};
    AudioGraphDeclick audioGraphDeclick{};
    ModulatorOutputs modulatorOutputs{};
    std::array<FrameRecord, 3> frameRecords{};
    std::array<ExcitationStage, 2> excitationStages{};
    SceneGraphState sceneGraphState{};
    bool unisonLayoutReady = false;
    std::array<float, 2> voiceSendCache{ -1.0f, 0.0f };
    bool renderRebuildPending = true;
    bool pitchCacheReady = false;
    std::array<float, 3> vectorCornerInputs{};
    bool vectorCornerCacheValid = false;
    std::array<float, 4> vectorCornerGains{ 1.0f, 1.0f, 1.0f, 1.0f };
    bool vectorCornersDefault = true;
    SourceValueCache sourceValueCache{};
    NoteStartState noteStartState{};
    float frameSmoothing = 0.999f;
    UnitArray sourceUnitsA{};
    std::array<std::array<float, unitsPerSource>, sourceCount> startPhaseTable{};
    std::array<std::array<float, unitsPerSource>, sourceCount> inheritedPhaseTable{};
    std::array<UnitArray, 3> sourceUnitsBtoD{};
    float fmSmoothedShared = 0.0f;
    float fmSmoothingCoefficient = 0.001f;
    std::array<float, sourceCount> fmSmoothedPerSource{};
    std::array<std::array<float, unitsPerSource>, 2 * sourceCount> unisonPanGainTables{};
    OscillatorUnit subUnit{};
    std::array<NebulaCloudState, sourceCount> nebulaStates{};
    SourceGraphState sourceGraph{};
    std::array<std::array<uint64_t, 3>, sourceCount> waveCircuitFilterStates{};
    LinearRamp nebulaAmountRamp{};
    std::array<double, sourceCount> sourceReferenceHz{ 440.0, 440.0, 440.0, 440.0 };
    std::unique_ptr<ExtraFilters> extraFilters;
    std::array<float, 6> filterStageGains{ 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    std::array<FilterUnit, 4> mainFilters{}; ///< filter 1 left/right, filter 2 left/right
    std::array<LinearRamp, 6> routeRamps{};  ///< sub to filter 1, 2, direct; noise to filter 1, 2, direct
    bool routeRampsActive = false;
    VoiceRamps ramps{};
    std::array<Envelope, envelopeCount> envelopes{};
    std::array<Lfo, lfoCount> lfos{};
    MsegLanes msegs{}; ///< MSEG 1..4
    std::array<EnvelopeFollowerState, 4> envelopeFollowers{};
    ModulationRouteSet routes{};
    ModulatorOutputs modSourceValues{};
    std::array<float, 4> envelopeVelocityAmounts{};
    std::array<std::array<float, unitsPerSource>, sourceCount> unitTables{};
    EngineDisplaySnapshot displayState{};
    bool displayStateValid = false;
    VoiceParameters params{};
    std::array<const WavetableBank*, sourceCount> banks{};
    std::array<const SpectralFrameData*, sourceCount> spectralFrames{};
    std::array<bool, sourceCount> hasSpectralFrames{};
    bool anySpectralFrames = false;
    bool audioGraphActive = false;
    bool crossModulationActive = false;
    bool crossModulationSlotsActive = false;
    std::array<int32_t, sourceCount> sourceOrder{ 0, 1, 2, 3 };
    std::array<uint32_t, sourceCount> sourceDependencyMasks{};
    double sampleRate = 44100.0;
    double renderRate = 88200.0;
    int32_t oversamplingFactor = 2;
    int32_t controlBlock = 8;
    bool outputPrimed = false;
    int32_t note = -1;
    int32_t channel = 1;
    float velocity = 0.0f;
    float amplitudeVelocity = 1.0f;
    uint64_t noteStamp = 0;
    bool keyHeld = false;
    std::array<float, 5> expressionInputs{}; ///< mod wheel, channel pressure, poly pressure, timbre, CC
    float releaseVelocity = 0.0f;
    NoteInputs noteState{};
    std::array<std::array<float, unitsPerSource>, 2> unisonRandoms{};
    std::array<double, 2> glidePitch{ 69.0, 69.0 }; ///< current, target
    double glideStep = 0.0;
    int32_t glideFramesLeft = 0;
    uint32_t voiceSeed = initialSeed;
    NoiseSourceState noiseState{};
    NoiseRenderCoefficients renderCoefficients{};
    LinearRamp dnaMotionRamp{};
    RoutingChangeOver routingChangeOver{};
    std::array<bool, 4> lfoInUse{};
    std::array<EnvelopeCycleTrigger, 3> envelopeTriggers{}; ///< ENV 2..4
    /** The engine's scene state (the scene part of the applied snapshot,
        before any scene moved it), whose custom XY lanes and scene graph the
        voice evaluates at its own vector position; set by the engine once,
        null for a voice of its own (the lanes are then 0 and the scene stays
        as applied). Set it before applyParameters. Read on the audio thread only. */
    const SceneState* laneScene = nullptr;
    SourceCycleCounters sourceCycleCounters{};
    bool filterConfigValid = false;
    /** Set by applyParametersForNoteStart when its envelope set-up read no
        live timing offset, so it is the set-up of the note start's cleared
        offsets; taken and cleared by the next note start, cleared by every
        other application, reset and prepare. */
    bool envelopesSetForNoteStart = false;
    std::array<bool, 2> filter34InUse{};
    std::array<float, 16> renderScratch{};
    int32_t renderTableKey = 0;
    StereoBiquadSection noiseToneFilter{};
    double noiseToneRate = 48000.0;
    NoiseSourceState noiseModel{};
    NoiseCounters noiseCounters{};
    uint32_t randomSeedMixed = 0;
    bool noteStarted = false;
    /** Per source: its FM state changed under a sounding note; the units restart their FM operators. */
    std::array<bool, sourceCount> fmRestartPending{};
    bool unisonCountRouted = false;
    /** The transfer shapes the route set's sanitised shapes were last made
        from: parameter application sanitises them again only when they moved. */
    std::array<ModTransferCurve, ModulationRouteSet::shapeCount> routeShapeSource{};
    bool routeShapeSourceValid = false;
    /** Per source: the model settings its units last took and whether they
        still hold exactly those, so that a note start or control update that
        brings the same settings leaves the 16 units untouched. Every write of
        the units' model settings goes through applySourceModelSettings with it. */
    std::array<SourceSettingsMemo, sourceCount> sourceSettingsMemos{};
    /** Per source: the round-robin counters and live choke tokens of its zone
        instrument; they live as long as the voice, so successive notes on
        one voice walk its sequences. */
    std::array<ZoneSequenceState, sourceCount> zoneSequences{};

    // Rate-dependent working state of the render that the quality set-up re-prepares.
    std::array<AntiAliasFilter, 2> outputAntiAlias{};
    std::array<AntiAliasFilter, sendCount> sendAntiAlias{};
    float outputChangeOverDecay = 0.0f;
    int32_t controlCountdown = 0;

    // Engine-side bindings and inputs.
    VoiceModulationContext modulationContext{};
    SpectralSlot* spectralSlots = nullptr; ///< 64 slots: source x 16 + unit
    SourceTableCache* sourceTableCache = nullptr;
    bool sustained = false; ///< held by the sustain pedal after its key went up

    // Control-rate update state: note start sets control.noteStartPending,
    // clears control.heldUnisonValid, sets control.previousRouteOutput.count to -1
    // and controlCountdown to 0.
    VoiceControlState control{};

    // Note start and pitch state.
    VoiceNoteSeeds noteSeeds{};
    VoicePitchCache pitchCache{};
    // Frame output and filter stage state.
    VoiceOutputState outputState{};

    /** Sets the options, cutoffs and resonances of one filter pair's four
        channels (A left, A right, B left, B right). Audio thread. */
    static FilterPairResult configureFilterPair (const FilterPairSettings& settings,
                                                 const FilterPairChannels& channels,
                                                 const FilterModOffsets& offsets,
                                                 double notePitch,
                                                 float pitchOffset,
                                                 int oversampling,
                                                 const FilterPairInputs& inputs) noexcept;
    // Source render state.
    UnisonLayout unisonLayout{};
    SourceRenderSettings sourceSettings{};
    SourceRenderState sourceRender{};
    // Sample render inputs: the engine's values of the sample being rendered.
    VoiceSampleInputs sampleInputs{};

    // Signals of the frame being rendered.
    VoiceFrame frame{};

    // Per-voice modulation sources: frame.offsets holds +0 in every entry
    // since the last frame that cleared it (no route writes it meanwhile).
    bool frameOffsetsCleared = false;

    /** The routes add exactly 0 and read only sources that hold still
        between events (VoiceRouteRest.cpp): the voice renders as one without
        routes until routeRestMemo no longer matches what they read. */
    bool routesResting = false;
    /** Beside routes that move, the routes that read only event-held
        sources add exactly 0 and hold still while routeRestMemo matches:
        the verdicts on what the routes reach (ControlReadRoutes.h) then
        judge the moving routes alone. */
    bool heldRoutesResting = false;
    RouteRestInputs routeRestMemo{};
    /** The waiting verdict and the stepped routes, kept between the calls
        that read them while what they follow from holds (VoiceRouteRest.cpp). */
    mutable RouteWaitMemo routeWaitMemo{};
    bool routesLive() const noexcept { return routes.holdsAnyRoute() && !routesResting; }
    RouteRestInputs routeRestInputs() const noexcept;
    bool routesSettledAtZero() const noexcept;
    bool heldRoutesSettledAtZero() const noexcept;
    /** Evaluates the per-frame routes into frame.offsets and notes whether they rest. */
    void evaluateVoiceRoutes() noexcept;
    /** At each render entry: an event that moved what resting routes read wakes them. */
    void checkRouteRest() noexcept;
    /** Ends both rests; call before anything changes the routes. */
    void wakeRestingRoutes() noexcept;

    /** The frame render's step of the per-voice modulators: evaluates the
        sources (as evaluateModulationSources) when a route, an FM lane or the
        display record reads them in this frame, else only advances the
        modulators' state exactly and keeps frame.offsets at zero. */
    void advanceModulationSources() noexcept;

    // Per-voice modulators, unread envelopes and LFOs: frames that read no
    // source since the voice last stepped every counted sample of ENV 2..8
    // and LFO 1..4 (it bounds the counts they hold).
    uint32_t unreadModulatorFrames = 0;

    /** Steps the counted samples of ENV 2..8 (before reading their state directly). */
    void catchUpEnvelopes() noexcept;

    // Per-voice modulators, unread MSEGs: the four MSEGs step once per frame;
    // frames that read no source only count here, and the MSEGs take the
    // counted steps at once before anything reads or changes them.
    uint64_t msegUnreadFrames = 0;
    double msegTempoBpm = Mseg::defaultTempoBpm; ///< the tempo all four MSEGs hold

    /** Gives MSEG 1..4 their counted steps; call before reading their position
        or changing their settings, tempo, rate or note state. */
    void catchUpMsegs() noexcept
    {
        if (msegUnreadFrames == 0)
            return;
        msegs.advanceBy (msegUnreadFrames);
        msegUnreadFrames = 0;
    }

    // Render horizon: the output samples this voice renders, the current one
    // included, before anything outside it (an event, a parameter application,
    // engine modulation) can change its inputs. The engine sets it while it
    // renders a voice's whole block; every other caller leaves it at 1.
    int32_t renderHorizonSamples = 1;

    // Per-voice modulators, the unread run: after a frame that read no source,
    // the frames in which nothing can change how the modulators step only
    // count; the run's last frame (or a frame that reads the sources) hands
    // the count to the envelopes and LFOs that move, the others rest through
    // it. A run ends within the render horizon, at the next control update
    // that does more than repeat, before ENV 1's stage ends and within the
    // bound on counted frames, so nothing outside the frame sees a count held
    // here. The frame render skips ENV 1's step while the run holds it on its
    // sustain level.
    int32_t unreadRunLength = 0;        ///< frames the run covers after the frame that started it
    int32_t unreadRunFramesLeft = 0;    ///< frames of the run not rendered yet
    uint32_t unreadRunEnvelopeMask = 0; ///< bit k: envelopes[k] (ENV 2..8) moves and counts the run
    uint32_t unreadRunLfoMask = 0;      ///< bit k: lfos[k] (LFO 1..4, per voice) counts the run
    bool ampEnvelopeHeld = false;       ///< ENV 1 rests on its sustain level through the run
    /** After a frame that read no source: starts a run over the frames after it where that is exact. */
    void beginUnreadRun() noexcept;
    /** Hands the run's counted frames to the modulators that move and closes the run. */
    void endUnreadRun() noexcept;
    /** The frames after this one a run may cover: 0 when none. */
    int32_t unreadRunBound() const noexcept;
    /** advanceModulationSources for a frame outside a run (kept apart so the run's frames stay short). */
    void advanceModulationSourcesOutsideRun() noexcept;
    /** The frame of a run that runs a control update of live routes (a run
        reaches one only where updatesAheadLeaveModulatorsAlone): counts the
        frame and evaluates the routes from the MSEGs alone. */
    void takeUpdateFrameOfUnreadRun() noexcept;

    //==============================================================================
    bool isActive() const noexcept { return !envelopes[0].isIdle(); }

    /** The 16 unison units of source s (0 = A .. 3 = D). */
    UnitArray& sourceUnits (int source) noexcept;
    const UnitArray& sourceUnits (int source) const noexcept;

    /** Filter channel k of filters 3 and 4 (0..3). */
    FilterUnit& extraFilter (int channel) noexcept { return extraFilters->channels[static_cast<size_t> (channel)]; }

    /** Gives unison unit u (0..63 over the four sources) the slot firstSlot + u. */
    void bindSpectralSlots (SpectralSlot* firstSlot) noexcept;

    //==============================================================================
    // Prepare and reset

    /** Binds the voice to the engine rate (at least 1 Hz; NaN gives 1) and the
        four source banks (null means the built-in bank) and re-derives
        everything that depends on them. Does not reset the sound state. */
    void prepare (double newSampleRate, const std::array<const WavetableBank*, sourceCount>& sourceBanks);

    /** Installs new source banks (null means the built-in bank): bank-dependent
        caches of a changed source are dropped, spectral use is recomputed and
        every unit is prepared with its bank at the render rate; a sounding
        voice recomputes its pitch and restarts its oscillators. */
    void installBanks (const std::array<const WavetableBank*, sourceCount>& sourceBanks) noexcept;

    /** Silences the voice at once and clears every running state: afterwards it is idle with no note. */
    void reset() noexcept;

    /** Filters a working copy of the route records for this voice in place and returns it. */
    RouteList& filterRoutes (RouteList& routeCopy) const noexcept;

    /** Recomputes spectral availability per source and whether the audio graph is active. */
    void refreshSpectralSources() noexcept;

    /** Recomputes which of per-voice LFO 1..4 a route or an FM bank reads. */
    void refreshLfoUsage() noexcept;

    //==============================================================================
    // Parameters

    /** Brings the voice up to date with the engine's snapshot (a sounding note continues). */
    void applyParameters (const EngineParameterSnapshot& snapshot) noexcept;

    /** applyParameters for the note start that follows at once (startNote or
        startLegatoNote next, with no frame rendered between): startNote then
        keeps the envelope set-up of this application when it is the one it
        would make again. Audio thread; allocates nothing. */
    void applyParametersForNoteStart (const EngineParameterSnapshot& snapshot) noexcept;

    /** Recomputes the six sub and noise layer weights from params. */
    void updateLayerRouteWeights() noexcept;

    /** Chooses the oversampling factor of the quality mode (0 gives 1x, 2 gives
        4x, anything else 2x) and re-prepares every rate-dependent member. The
        first call (from prepare) sizes the filter channels' delay lines; later
        calls reuse them and allocate nothing. */
    void setQualityMode (int qualityMode);

    /** Advances the counted parameter ramps by one internal frame. */
    void advanceRamps() noexcept;

    //==============================================================================
    // Set-up steps shared by prepare, parameter application and note start

    void configureEnvelopes() noexcept;
    void configureModulators() noexcept;
    /** Lets the routes whose sources are known at note start (velocity, key,
        note random, expression, macros) shape the envelopes of this note;
        the parameter block is unchanged afterwards. Note start calls it when
        the block's envelope note-start modulation switch is on. */
    void applyNoteStartEnvelopeModulation() noexcept;
    void updateRampTargets() noexcept;
    void updateUnisonLayout() noexcept;
    void updatePitch() noexcept;
    void updateFilters (bool useCache) noexcept;

    //==============================================================================
    // Notes

    /** Starts a note on an idle or sounding voice: records note (clamped
        0..127), channel (1..16), shaped velocity and stamp, derives every
        per-note seed and random value from note, channel and stamp, restarts
        units, generators, modulators and envelopes, starts the glide from
        glideFromPitch (negative: no glide) over glideSeconds (0..5 s), clears
        filter and output state where a clean start is wanted and computes the
        pitch. sharedRandomPair, when given, holds two values 0..1 drawn by the
        engine for this note. Audio thread; allocates nothing. */
    void startNote (int newNote,
                    float newVelocity,
                    int newChannel,
                    uint64_t noteOnStamp,
                    double glideFromPitch = -1.0,
                    float glideSeconds = 0.0f,
                    bool fixedVelocityOn = false,
                    const float* sharedRandomPair = nullptr) noexcept;

    /** Changes the note of a sounding mono voice: the pitch glides from where
        it stands; the envelopes ENV 1..4 restart only with retriggerEnvelopes,
        the oscillators and LFOs only with restartModulators. */
    void startLegatoNote (int newNote,
                          float newVelocity,
                          int newChannel,
                          uint64_t noteOnStamp,
                          float glideSeconds,
                          bool retriggerEnvelopes,
                          bool restartModulators,
                          bool fixedVelocityOn,
                          const float* sharedRandomPair) noexcept;

    /** The key went up: the envelopes enter their release (or idle at once
        for a zero release), the MSEGs are marked released and the units are
        told that the key is up. */
    void release() noexcept;

    /** At a note start, after the units started: each source playing a zone
        instrument with sequences or choke groups selects for the note, and
        every unit of the source takes the tables and reselects its zones. */
    void selectZoneSequences() noexcept;

    /** At key release: the zone players' release clocks start. */
    void startZoneReleases() noexcept;

    /** The source's sample envelope, when switched on, replaces the zones' contour in its units. */
    void applyZoneEnvelopeOverride (int source, const SourceBlock& block) noexcept;

    /** Hands a new voice tempo to every source's units (the sample players'
        synced grain clocks read it) with the source settings of params. */
    void applySourceTempo() noexcept;

    /** Restarts the noise source's generators as a voice reset does (voiceSeed stays). */
    void resetNoteGenerators() noexcept;

    /** Refills both unison random tables from voiceSeed and invalidates the layout and pitch caches. */
    void drawUnisonRandoms() noexcept;

    /** Restarts every unit at its note-start phase (unison phase table, phase streams). */
    void restartOscillators() noexcept;

    /** Installs the note's partial layout in the units of the sources that need one. */
    void preparePartialLayouts() noexcept;

    /** Frequency in Hz of unit i of source s when the source runs its own unison. */
    double unisonUnitFrequency (int source, int unisonIndex) const noexcept;

    //==============================================================================
    // Frame render and control-rate update

    /** Renders one internal frame (one sample at the render rate) and adds it
        to left and right; the caller passes zeros. */
    void renderFrame (float& left, float& right) noexcept;

    /** The control-rate update: route evaluation, classification, refresh of
        the affected derived state, and restore of the parameter block. */
    void runControlUpdate() noexcept;

    //==============================================================================
    // Per-frame modulation sources

    /** Evaluates the per-voice modulators and fills frame.offsets. */
    void evaluateModulationSources() noexcept;

    /** Re-evaluates the bound scene at the voice's own position (its Vector
        X, Y and Morph offsets of this frame and the motion's X and Y) at most
        once per millisecond of frames and only on changed inputs, writing it
        into params and re-deriving what reads it. The frame render calls it
        while sceneGraphState.live. */
    void applySceneModulation() noexcept;

    /** After the scene wrote params: the ramps, envelopes and clouds that read
        it, with the last route output applied where the control update applies it. */
    void rederiveSceneFields (bool envelopeTimesMoved) noexcept;

    /** After parameter application: whether the frame render evaluates the
        scene (sceneGraphState), with the evaluation state cleared. */
    void refreshSceneModulation() noexcept;

    /** Retargets the nebula amount ramp and copies the block's nebula
        settings (size 15..250 ms, spread and travel 0..1) into the four clouds. */
    void retargetNebulaClouds() noexcept;

    //==============================================================================
    // Source render

    /** Computes the per-source values of frame.sources (position, level law, vector gain, warp, blend);
        while every input stands still the values of the previous frame are taken again. */
    void computeSourceValues() noexcept;
    void calculateSourceValues() noexcept;
    SourceValueCache::Key sourceValueKey() const noexcept;

    /** Renders the four sources over every unison unit into frame.sourcePairs and frame.ringPair. */
    void renderSources() noexcept;

    /** The source's two saturator slots in series, minus their response to
        silence while this frame set that flag, then the sculpt blend at the
        source's blend amount. Source 0 = A .. 3 = D. */
    float shapeSourceSample (int source, float x) const noexcept;

    /** The source's two saturator slots in series, nothing else. */
    float shapeTwoStage (int source, float x) const noexcept;

    /** Clears the source render's running state: phase offsets and their
        targets, the stored unit outputs and taps, the linear-FM accumulators
        and the model-engine flag. Voice reset and note start call it. */
    void resetSourceRender() noexcept;

    //==============================================================================
    // Frame output

    /** Sub, noise, excitation, post-unison pan, filters and output stage; adds the frame to left and right. */
    void renderFrameOutput (float& left, float& right) noexcept;

    /** Filters 1 and 2 with their routing; returns the filter output pair. */
    std::array<float, 2> processMainFilters (std::array<float, 2> filter1,
                                             std::array<float, 2> filter2,
                                             std::array<float, 2> direct) noexcept;

    /** Filters 3 and 4 on their four inputs (filter 3 left/right, filter 4 left/right). */
    std::array<float, 2> processExtraFilters (const std::array<float, 4>& inputs) noexcept;

    //==============================================================================
    /** Writes the voice's display record on the last frame of a publishing block. */
    void fillDisplayRecord() noexcept;

    /** Copies the display record into destination with the values read live
        (note, velocity, ENV 1..8 level, progress and stage, and the phase of
        each source's first unit) and returns it. Does not change the voice.
        Audio thread, at block end, for the displayed voice. */
    EngineDisplaySnapshot& fillDisplaySnapshot (EngineDisplaySnapshot& destination) const noexcept;

    //==============================================================================
    /** The voice tempo (non-finite: 120, clamped 10..1000 BPM); the LFOs and
        MSEGs take a finite tempo clamped to 20..400 BPM and keep theirs otherwise. */
    void setTempo (double bpm) noexcept;

    /** Audio thread: the host transport started. The LFOs and MSEGs in the
        transport trigger mode return to their start; the others run on. */
    void restartTransportModulators() noexcept;

    /** Adds one output sample of the voice to left and right (never
        overwriting them): renders 1, 2 or 4 internal frames and brings them
        down to the engine rate through the half-band decimators or the
        anti-alias pick path, hiding a path switch with a decaying offset.
        Sets the six send values (audioGraphState) at the engine rate. An idle
        voice adds nothing, clears its note and reports zero sends. */
    void renderSample (float& left,
                       float& right,
                       bool lastSampleOfPublishingBlock,
                       bool publishModulation,
                       uint32_t perVoiceLfoFlags) noexcept;

private:
    void compileRoutes() noexcept;
    void updateCrossModulationOrder() noexcept;
    void configureExcitationStage (ExcitationStage& stage, const ExcitationSettings& settings) noexcept;
    void prepareRates();
    void prepareNoiseForRate() noexcept;
    void prepareExcitationForRate (ExcitationStage& stage) noexcept;
    void retimeRamps() noexcept;
    void prepareNebulaForRate() noexcept;
    void resetNoiseGenerator() noexcept;
    void designNoiseToneFilter() noexcept;

    // Frame render, control-rate update, modulators and modulation sources.
    void stepGlide() noexcept;
    bool updateParameterRoutes() noexcept;
    void holdUnisonCount() noexcept;
    void refreshModClasses (uint32_t classes) noexcept;
    void refreshPhaseOffsetTargets() noexcept;
    void applyLiveOffsets (bool envelopeRefreshed) noexcept;
    void applyLfoOffsets() noexcept;
    void configureEnvelope (Envelope& envelope, int k, const EnvelopeParameters& stored) noexcept;
    void configureFollowers() noexcept;
    void configureLfo (Lfo& lfo, const LfoSettings& settings) noexcept;
    void evaluateEnvelopeSources() noexcept;
    /** True when some of ENV 2..4 waits for a cycle or grain trigger. */
    bool envelopeTriggersSet() const noexcept;
    /** The cycle and grain triggers of ENV 2..4, once per frame before the envelopes step. */
    void runEnvelopeTriggers() noexcept;
    void runCycleTrigger (Envelope& envelope, EnvelopeCycleTrigger& trigger, int32_t source, float gate) noexcept;
    void runGrainTrigger (Envelope& envelope, EnvelopeCycleTrigger& trigger, int32_t source) noexcept;
    double triggerPhase (int32_t source) noexcept;
    void countSourceCycles() noexcept;
    void clearEnvelopeTriggers() noexcept;
    void evaluateLfoSources() noexcept;
    void evaluateNoteSources() noexcept;
    void evaluateCustomLanes() noexcept;
    float fmLaneInput (int selector) const noexcept;
    void advanceFmLanes() noexcept;
    float stepLfo (Lfo& lfo, int index) noexcept;
    /** This frame's values of MSEG 1..4: a per-voice MSEG's own (0 when
        neither a route nor the display reads it), else the engine's; then
        one step of all four. */
    void evaluateMsegs (std::array<float, msegCount>& values) noexcept;
    // Note start and pitch.
    float shapeVelocity (float rawVelocity) const noexcept;
    void storeNoteIdentity (
        int newNote, float newVelocity, int newChannel, uint64_t noteOnStamp, bool fixedVelocityOn) noexcept;
    void clearOutputStateForIdleStart() noexcept;
    void restartExcitationStages() noexcept;
    void setUnitNotes (bool legatoStart) noexcept;
    void seedUnits() noexcept;
    void restartNebulaClouds() noexcept;
    void restartNebulaAmount() noexcept;
    void startGlide (double fromPitch, float seconds) noexcept;
    void drawNoteRandoms (uint32_t noteMultiplier, uint32_t offset, const float* sharedRandomPair) noexcept;
    void clearRestartedLfoModulation (bool wasSounding, bool restartModulators) noexcept;
    void retriggerLfos() noexcept;
    void restartMsegs() noexcept;
    void startModulationEnvelopes() noexcept;
    void startTriggeredEnvelopes (bool idleUntriggered) noexcept;
    void resetFiltersForNoteStart (bool wasSounding) noexcept;
    bool envelopeRestartsFromZero (int envelopeIndex) const noexcept;
    float sourcePitchModulation (int source) const noexcept;
    double playedPitch (int source) const noexcept;
    double basePitch (int source) const noexcept;
    /** The reference frequency of a ratio-tuned source: 0 for itself, its
        own base pitch for reference 4 ("Note"), else the reference source's. */
    double ratioReferenceHz (int source, int reference) const noexcept;
    double voiceTuningSemitones() const noexcept;
    // Frame output and filter stages.
    float filterDriveGain (int filter, float drive, float offsetDb) noexcept;
    float namedOffset (int destination) const noexcept;
    float liveDestinationValue (int destination) const noexcept;
    FilterRouteSettings mainRouteSettings() noexcept;
    FilterRouteSettings extraRouteSettings() const noexcept;
    bool extraFiltersCascaded() const noexcept;
    bool extraFiltersFedBySources() const noexcept;
    void updateExtraFilters (bool useCache) noexcept;
    void updateMainFilters (bool useCache) noexcept;
    float renderSubSample() noexcept;
    std::array<float, 2> renderNoisePair() noexcept;
    void applyPostUnisonPan() noexcept;
    void updateFollowers() noexcept;
    float outputLevelFactor() const noexcept;
    void addVoiceOutput (std::array<float, 2> filtered, float& left, float& right) noexcept;
    // The generated sources, the grain clouds and the source graph of the frame output.
public:
    /** The next generated noise sample (-1..1) of the voice's noise type,
        drawn from the voice's own random state. */
    float noiseSourceSample() noexcept;
    /** One noise channel (0 left, 1 right) through the noise tone filter and
        the noise level of the source level law in force. */
    float processNoiseChannel (float x, int channel) noexcept;

private:
    /** The grain cloud pair of a source (the layer cloud for a source that
        plays spectral frames, else the wavetable cloud), shaped like the
        source; false when the source has no bank to read. */
    bool renderNebulaCloud (int source, std::array<float, 2>& pair) noexcept;
    /** The layered sample or partial set the layer cloud of a source reads. */
    LayeredSetView layeredSetOf (int source) const noexcept;
    /** One frame of excitation stage 0 or 1 at the voice pitch. */
    std::array<float, 2> renderExcitationStage (int stage) noexcept;
    /** The source graph in place of the main filters: the frame's source
        pairs, the noise, sub and excitation pairs through the nodes and
        filters 1 and 2; returns the main pair and adds the three bus pairs
        to the frame's sends. */
    std::array<float, 2> processSourceGraph (const std::array<float, 2>& noise,
                                             float sub,
                                             const std::array<std::array<float, 2>, 2>& excitation) noexcept;
    /** Recomputes the source graph's send, balance and voice-send gains. */
    void updateSourceGraphGains() noexcept;
    /** The source graph's filter i (0, 1) over its input pair, scaled by its
        output level, captured, then sent and routed; filter 1 on "Filters"
        cascades into filter 2's input. */
    void
    runGraphFilter (int filter, std::array<float, 2>& output, std::array<std::array<float, 2>, 2>& inputs) noexcept;
    // Source render.
    void buildSourceUnisonGains (float levelScale) noexcept;
    void glidePhaseOffsets() noexcept;
    void prepareSaturatorResponses() noexcept;
    void renderSimpleUnison (int unit) noexcept;
    void renderOrderedUnison (int unit) noexcept;
    void accumulateRing (int unit, float midA, float midB) noexcept;
    void applyHardSync() noexcept;
    void finishSourcePairs() noexcept;
    bool usesOrderedPath() const noexcept;
    bool perSourceUnisonInForce() const noexcept;
    int sourceUnitCount (int source) const noexcept;
    float sourceUnisonWeight (int source) const noexcept;
    float tapValue (int source, int unit, int tap) const noexcept;
    // Sample render.
    bool hasDrivenNonlinearFilter() const noexcept;
    void renderSingleFrame (float& left, float& right, bool lastSampleOfPublishingBlock) noexcept;
    void renderOversampledFrames (float& left, float& right, bool lastSampleOfPublishingBlock) noexcept;

    // Parameter smoothing.
    float envelopeAmountTarget (int envelope) const noexcept;
    bool extraFilterRampsInUse() const noexcept;
    VoiceRamps::ExtraFilterTargets extraFilterRampTargets() const noexcept;
    void updateExtraFilterRamps (bool jump) noexcept;
    void updateCountedRampTargets (bool jump, bool idle) noexcept;
    int32_t longestCountedRamp() const noexcept;

    // Display record.
    void writeDisplayOffsets() noexcept;
    void writeDisplayModulators() noexcept;
    void writeDisplaySources() noexcept;
    void writeDisplayVector() noexcept;
    void writeDisplayScene() noexcept;
    /** The sample zone words of sources playing a zone instrument. */
    void writeDisplayZones (EngineDisplaySnapshot& record) const noexcept;

    // Source render: per-frame change tracking of the source values and the unit plan.
    /** The frame's source values, rechecking the slow inputs only after the voice marked them moved. */
    void updateSourceValues() noexcept;
    SourceValueCache::FrameInputs sourceFrameInputs() const noexcept;
    bool sourceFrameInputsRepeat() const noexcept;
    void checkSourceValueKey() noexcept;
    void planSourceUnits() noexcept;
    void clearStaleTaps() noexcept;
    // Per-voice modulation sources, the frame path.
    bool fmLanesReadSources() const noexcept;
    bool fmLanesAtRest() const noexcept;
    void updateEnvelopeAmounts() noexcept;
    void advanceAmpEnvelopeAmount() noexcept;
    void evaluateSources (bool everySource) noexcept;
    void evaluateLfoValues (bool settleUnread) noexcept;
    float stepLfoFor (Lfo& lfo, int index, bool settleUnread) noexcept;
    void advanceUnreadModulators() noexcept;
    // Per-voice modulators, unread envelopes and LFOs.
    void catchUpUnreadModulators() noexcept;
    // Source render: the model-engine flag, decided with the source values.
    /** A source whose unit 0 runs a model engine is heard at this frame's source gains. */
    bool modelEngineHeard() noexcept;
    // Control-rate update: the repeat check against the inputs of the last complete run.
    ControlUpdateMemo::Key controlUpdateKey() const noexcept;
    ControlUpdateMemo::RampValues controlRampValues() const noexcept;
    bool controlUpdateRepeats (const ControlUpdateMemo::Key& key) const noexcept;
    void followMovedControlInputs (const ControlUpdateMemo::Key& key) noexcept;
    void rememberControlUpdate (const ControlUpdateMemo::Key& key) noexcept;
    void sampleDrift() noexcept;
    // Frame loop and output stage: the output stage's rare paths, kept out of the frame's straight path.
    /** The output pair after a restart's de-click, the send de-click and a decaying de-click offset. */
    std::array<float, 2> declickVoiceOutput (std::array<float, 2> out) noexcept;
    /** The grain clouds cross-faded over the sources they replace. */
    void blendNebulaClouds (float cloudAmount) noexcept;
    /** The frame output after sub and noise with the excitation stages, the
        followers, the source graph and filters 3 and 4 fed by the sources. */
    void renderStagedFrameOutput (float sub, std::array<float, 2> noise, float& left, float& right) noexcept;
    /** The sub's sample at the smoothed level while it is heard or a tap reads it. */
    float renderHeardSubSample (float level) noexcept;
    // Source render, run-ahead: frames whose source inputs stand still render ahead in one pass per unit.
    /** The frames from this one on (at least 1) whose source stage provably repeats this frame's inputs. */
    int32_t sourceRunFrames() const noexcept;
    /** The frames from this one on that the amplitude envelope provably keeps sounding (1 when it may stop). */
    int32_t ampEnvelopeSoundingFrames() const noexcept;
    /** The frames after this one (at most limit) that the amplitude envelope provably keeps sounding. */
    int32_t ampEnvelopeSoundingFramesAfter (int32_t limit) const noexcept;
    /** Every unit the plain loop renders has no side signal and no capture, and A's phase takes no FM sign. */
    bool sourceRunUnitsQualify() const noexcept;
    /** Renders the frames of a run through each unit's renderBlock into the run lanes and takes the first. */
    void renderSourceRun (int32_t frames) noexcept;
    /** The next frame of the run: its pairs from the run lanes. */
    void takeSourceRunFrame() noexcept;
    /** The source stage of a frame outside a run: the frame path, or the start of a run. */
    void renderSourceFrame() noexcept;

    // Frame loop: a run of output samples rendered in one call for the engine's whole-block path.
public:
    /** Adds count output samples to left[0..count) and right[0..count) and,
        with sends given, each sample's six send values to sends[0..count),
        exactly as count calls of renderSample (no modulation publishing, no
        per-voice LFO flags) with the horizon at the samples left would; the
        last sample is a publishing block's last when publishingBlock. Stops
        after the sample in which the voice fell idle and leaves the horizon
        at 1. Audio thread. */
    void renderSampleRun (
        float* left, float* right, int count, bool publishingBlock, std::array<float, sendCount>* sends) noexcept;

private:
    /** A filter that counts runs a model and mode whose mix may re-arm the
        half-band hold: filter 1 or 2 on a nonlinear model, not bypassed, or
        filters 3 and 4 in use. Reads only the parameter block. */
    bool mayDriveNonlinearFilter() const noexcept;
    void renderOversampledRun (
        float* left, float* right, int count, bool publishingBlock, std::array<float, sendCount>* sends) noexcept;

public:
    // Frame output around the filters: the plain path's shortcuts.
    /** Tests: every frame takes each step of the frame output in full, the
        reference that the shortcuts are checked against in lockstep. */
    bool frameOutputFullPath = false;

private:
    /** renderSubSample, telling whether the sub was unheard (its sample is exactly +0). */
    float renderPlainSubSample (bool& unheard) noexcept;
    /** The held white tap generator steps with every noise sample while it is set. */
    bool heldNoiseTapRuns() const noexcept;
    /** The noise source has its level settled at 0 and nothing reads
        its tap: the frame output skips it (and its generator rests). */
    bool noiseRendersNothing() const noexcept;
    /** After the first frame of a run advanced the unheard sub: advances it
        over the frames of the run that nothing can disturb (see VoiceSubRun.cpp). */
    void startSubUnheardRun() noexcept;
    /** Ends a run that was cut: the sub takes the state the frames so far give one by one. */
    void cutSubUnheardRun() noexcept;

    // Frame steps: the amplitude envelope's step, kept out of the frame's own code.
    /** ENV 1's next sample into frame.ampEnvelopeLevel. */
    void stepAmpEnvelope() noexcept;
    // Output stage: the held note's straight path and the full path off it.
    /** The output stage's state is the held note's: no de-click, no audio
        graph, no voice amp, and the cached level's inputs repeat bit for bit. */
    bool voiceOutputSettled() const noexcept;
    /** addVoiceOutput in full: idle voice, sends, voice amp, de-click; keeps
        the level for the straight path where it may. */
    void addVoiceOutputInFull (std::array<float, 2> filtered, float& left, float& right) noexcept;
    /** The bits of every value the level depends on besides the graph switch and the voice amp. */
    std::array<uint32_t, VoiceOutputState::OutputLevelCache::keyWords> outputLevelKey() const noexcept;
    /** The terms of the level after ENV 1's own (see OutputLevelTerms). */
    VoiceOutputState::OutputLevelTerms outputLevelTerms() const noexcept;
    /** The de-click offset's decay per frame at the render rate. */
    float declickDecay() noexcept;
    // Source run-ahead across control updates (VoiceSourceRun.cpp).
    /** The control updates ahead all take the repeat path and change nothing
        the source run reads: no pitch, pan or layout moves, the drift stays +0. */
    bool controlUpdatesLeaveSourcesAlone() const noexcept;
    /** Beside live routes that write only the cutoffs, the control updates
        ahead give the sources what the last one gave: only the filters move. */
    bool cutoffRouteUpdatesLeaveSourcesAlone() const noexcept;
    /** Beyond that, the routes read only the voice's own MSEGs and wait for
        the updates, which then read and write no modulator (VoiceRouteRest.cpp). */
    bool updatesAheadLeaveModulatorsAlone() const noexcept;

    // Steady frame runs: frames of an open source run whose other inputs stand still.
public:
    /** The frame output (steps 9 and 10 of renderFrame) of the next frames of
        the open source run, frame i into slots[i] = { 0, 0 } plus its output,
        exactly as frames calls of takeSourceRunFrame then renderFrameOutput
        would. The caller has taken every earlier step of those frames and
        guarantees that at least frames frames wait in the run. With
        sendSlots, frame i's sends (from +0, after its output stage) go to
        sendSlots[i] and the source graph may take the steady chunks too;
        without them its frames keep to the per-frame calls. */
    void renderFrameOutputRun (std::array<float, 2>* slots,
                               int frames,
                               std::array<float, sendCount>* sendSlots = nullptr) noexcept;

    /** outputs[i] = processMainFilters (filter1[i], filter2[i], direct[i]) for
        i < frames, bit for bit, for a caller that writes nothing else of the
        voice between those frames (ramps, offsets, parameter block, node
        capture, filter units). */
    void processMainFiltersRun (const std::array<float, 2>* filter1,
                                const std::array<float, 2>* filter2,
                                const std::array<float, 2>* direct,
                                std::array<float, 2>* outputs,
                                int frames) noexcept;

    // Frame output run: the steady chunk's verdict and its stages (VoiceFrameOutputRun.cpp).
    /** Tests: renderFrameOutputRun takes the reference loop of per-frame calls. */
    bool frameOutputRunReference = false;
    /** Tests: the most frames renderFrameOutputRun renders as one steady chunk. */
    int32_t steadyChunkFramesLimit = SourceRenderState::runCapacity;
    /** Tests: the frames renderFrameOutputRun rendered as steady chunks. */
    int64_t steadyFrameOutputFrames = 0;

private:
    /** Every per-frame verdict of the plain frame output that stands over a
        chunk holds (all but the unheard sub's run, taken separately). */
    bool steadyFrameOutputHolds (bool takesSends) const noexcept;
    /** The steady frame output of up to frames frames of the open run: the
        frames over which the sub stays unheard, then the frame whose sub was
        heard, if any. Returns the frames rendered (at least 1). */
    int renderSteadyChunk (std::array<float, 2>* slots, int frames, std::array<float, sendCount>* sendSlots) noexcept;
    /** The frame output of the next frames of the open run with the sub's
        frames already taken unheard: each stage over the whole chunk. */
    void
    renderSteadyFrameOutput (std::array<float, 2>* slots, int frames, std::array<float, sendCount>* sendSlots) noexcept;
    /** renderFrameOutput from the noise on, with the frame's sub sample taken
        (subUnheard: it is exactly +0 because the sub was not heard). */
    void renderFrameOutputAfterSub (float sub, bool subUnheard, float& left, float& right) noexcept;
    /** One frame of the run by the per-frame calls. */
    void renderFrameOutputOfRunFrame (std::array<float, 2>& slot, std::array<float, sendCount>* sendSlot) noexcept;
    /** The source graph over a steady chunk (SourceGraphRun.h, VoiceSourceGraph.cpp). */
    friend struct SourceGraphRun;
    /** The post-unison pan's gains of this frame (applyPostUnisonPan scales by them). */
    VoiceOutputState::PostUnisonPanGains postUnisonPanGains() const noexcept;

public:
    // Steady run driver: the frame loop's chunks of steady frames (VoiceSteadyRun.cpp).
    /** Tests: false renders every frame of the whole-block path through
        renderFrame, the reference the steady runs are checked against. */
    bool steadyRunsEnabled = true;

    /** Frames the whole-block path has rendered in steady runs (tests read it). */
    uint64_t steadyRunFrames = 0;
    /** Of those, the frames whose ENV 1 moved (tests read it). */
    uint64_t movingAmpRunFrames = 0;
    /** Frames of steady chunks whose output stage added a decaying de-click offset (tests read it). */
    uint64_t declickChunkFrames = 0;

    /** For the frame loop's settled pick path: renders the current frame
        (frameInSample of its output sample) into slots[0] through
        renderFrame (the slot zeroed first) and then the steady frames after
        it into the next slots, at most limitFrames frames in all (none of
        them the last frame of a publishing sample). The loop has set the
        frame's flags (not the last frame) and zeroed its sends. With the
        source graph on, sendSlots takes each rendered frame's sends (see
        renderFrameOutputRun). Returns the frames rendered, at least 1. */
    int32_t renderSteadyRun (std::array<float, 2>* slots,
                             int32_t frameInSample,
                             int32_t framesPerSample,
                             int32_t limitFrames,
                             std::array<float, sendCount>* sendSlots = nullptr) noexcept;

private:
    /** The frames after the one just rendered whose steps 1 to 8 move only
        the drift phase and the unread run's and the control interval's
        counts, and whose sources come from the open source run, at most limit. */
    int32_t steadyFramesAfter (int32_t limit) const noexcept;
    /** Steps 1 to 8 of that many steady frames. */
    void takeSteadyFrameSteps (int32_t frames) noexcept;
    /** The frames after this one that step ENV 1 inside its timed stage
        (delay, attack, hold, decay or release) without reaching its end. */
    int32_t ampEnvelopeStageFramesLeft() const noexcept;

public:
    /** A steady run's levels of ENV 1 while it moves: ENV 1 steps ahead with
        the run's other steps, frame i's level into levels[i], and each frame
        output of the run reads its own level from here. While ENV 1 is held,
        frames is 0 and every frame reads ENV 1's level. */
    struct SteadyAmpLevels
    {
        std::array<float, SourceRenderState::runCapacity> levels;
        int32_t frames = 0; ///< frames of the run with a level here
        int32_t next = 0;   ///< the run's next frame output
    };
    SteadyAmpLevels steadyAmpLevels{};

private:
    /** The output stage's state but ENV 1's level and the de-click offset
        stands over a steady chunk and no other state of it steps. */
    bool voiceOutputStageSteady (bool takesSends) const noexcept;
    /** The output stage of a steady chunk: each frame's level (moving or
        standing), the output gain, the flush and the de-click offset; with
        the source graph on, each frame's sends (sendSlots) scaled by its level. */
    void renderSteadyOutputStage (std::array<float, 2>* slots,
                                  const std::array<float, 2>* filtered,
                                  int frames,
                                  std::array<float, sendCount>* sendSlots) noexcept;
    /** A frame output of the run by the per-frame calls reads ENV 1's level: its own frame's. */
    void takeRunFrameAmpLevel() noexcept;

public:
    // Main filters over a run: the settled straight loops (VoiceFilterRun.cpp, VoiceFilterApartRun.cpp).
    /** The frames from the first on that processMainFiltersRun runs straight
        (0 when its verdict fails or the first frame's inputs do not allow it):
        both pairs clean-model channels settled in bypass or fully wet at unity
        tanh drive, as twins or, for inputs whose channels differ, each channel
        on its own (or a twin kernel pair beside settled twins), along a
        planned path, no fade, the route cache holding. Writes what the
        per-frame path leaves after those frames. */
    int runSettledMainFilters (const std::array<float, 2>* filter1,
                               const std::array<float, 2>* filter2,
                               const std::array<float, 2>* direct,
                               std::array<float, 2>* outputs,
                               int frames) noexcept;

private:
    // Steady runs across control updates (VoiceSteadyRun.cpp).
    /** The control updates ahead repeat the last one and move nothing a
        steady run's frames or frame outputs read, so a run may cross them. */
    bool steadyRunCrossesControlUpdates() const noexcept;
    /** Steps 5 to 7 of that many steady frames, none of them reaching a control update. */
    void takeSteadyCountingSteps (int32_t frames) noexcept;

public:
    /** The unheard sub's run may cross the control updates ahead: they repeat
        the last one and move nothing (VoiceSubRun.cpp). */
    bool subRunCrossesControlUpdates() const noexcept;

    // Frame output chunk: the steady steps' shortcuts (VoiceSteadyRun.cpp).
private:
    /** The control update a steady run reaches under its crossing verdict: the repeat path that moves nothing. */
    void repeatSteadyControlUpdate() noexcept;

    // Output decimation paired across voices (VoiceSampleRun.cpp, VoiceDecimationPairing.h).
public:
    /** Set by the engine around a whole-block run: the run's last stretch may
        wait there to be decimated with the next voice's; null elsewhere. */
    class DecimationPairing* decimationPairing = nullptr;
    // Full frames of a held note: the exact reach of the horizon in frames (VoiceSteadyRun.cpp).
public:
    /** The frames of the current output sample from the current frame on,
        where the frame loop tells them (a steady run's full frame); 1
        elsewhere, which counts the current frame as its sample's last. */
    int32_t horizonFramesInSample = 1;
    /** The frames from the current one, itself included, within the render horizon. */
    int32_t horizonFrames() const noexcept
    {
        const int32_t laterSamples = renderHorizonSamples > 1 ? renderHorizonSamples - 1 : 0;
        return laterSamples * oversamplingFactor + horizonFramesInSample;
    }

private:
    /** The unread run's last frame among a steady run's steps: the count
        handed over, ENV 1 stepped on its sustain level (it stays as it is). */
    void endUnreadRunInSteadySteps (bool ampEnvelopeWasHeld) noexcept;
};

} // namespace velmor
