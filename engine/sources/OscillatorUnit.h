#pragma once

#include "engine/FmOperatorBankSettings.h"
#include "engine/sources/ArchitectureEngineState.h"
#include "engine/sources/FmOperatorBank.h"
#include "engine/sources/FrameSelection.h"
#include "engine/sources/LumenWavetableState.h"
#include "engine/sources/OwnUnitState.h"
#include "engine/sources/PartialEngineStates.h"
#include "engine/sources/PartialStructureState.h"
#include "engine/sources/SourceFinishStage.h"
#include "engine/sources/SourceModelSettings.h"
#include "engine/sources/SourcePlaybackStates.h"
#include "engine/sources/SourceReaders.h"
#include "engine/sources/TableRead.h"
#include "engine/sources/WaveCircuitUnitState.h"
#include "engine/sources/WavetableBank.h"

#include <array>
#include <atomic>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>

namespace velmor
{

struct OscillatorSpectralState;
struct ModelSampleFrame;

/** Where a voice unit asks for an on-demand state (spectral playback, the
    grain cloud) when it finds the slot still empty: the slot's want flag and
    the table's flag that asks for a memory service (both null in private
    units). Audio thread. */
struct UnitStateRequest
{
    std::atomic<uint8_t>* slotWant = nullptr;
    std::atomic<bool>* anyWant = nullptr;

    void raise() const noexcept
    {
        if (slotWant == nullptr || slotWant->load (std::memory_order_relaxed) != 0)
            return;
        slotWant->store (1, std::memory_order_release);
        anyWant->store (true, std::memory_order_release);
    }
};

/** One oscillator of a voice source: pitch, phase, bank, model settings and
    the states of every source engine, plus the per-sample dispatcher that
    picks the renderer of its next sample.

    Each voice owns 4 x 16 + 1 units, all built with the processor and never
    allocated again; the note audition and the editor preview build private
    units. A unit belongs to one thread at a time (the audio thread for voice
    units). No member allocates, locks or fails. */
struct OscillatorUnit
{
    using SpectralSlot = std::atomic<OscillatorSpectralState*>;
    using GrainSlot = std::atomic<GrainCloudState*>;
    using PartialSlot = std::atomic<PartialEngineArrays*>;
    using SamplePlayerSlot = std::atomic<SamplePlayerState*>;

    static constexpr int engineCount = 14;
    static constexpr float neutralCharacter = 0.35f;
    static constexpr float maximumDriftCents = 12.0f;
    /** A declick offset below this snaps to 0, so no denormal tail remains. */
    static constexpr float declickFloor = 1.0e-8f;

    const WavetableBank* bank = nullptr;
    /** The sample player's state, held on demand (SamplePlayerSlots); null
        in private units, which make their own (see samplePlayerState). */
    SamplePlayerSlot* samplePlayerSlot = nullptr;
    UnitStateRequest samplePlayerRequest;
    /** The slot's state once the unit has taken it up (takeUpSamplePlayer). */
    SamplePlayerState* takenSamplePlayer = nullptr;
    OwnUnitState<SamplePlayerState> ownSamplePlayer;
    SampleTransportState scanState;
    SpectralSlot* spectralSlot = nullptr;
    UnitStateRequest spectralRequest;
    /** The grain cloud's state, held on demand (GrainStateSlots); null in private units. */
    GrainSlot* grainSlot = nullptr;
    UnitStateRequest grainRequest;
    /** The state that last took grainSeed: a state the unit sees for the first time takes it. */
    GrainCloudState* seededGrain = nullptr;
    uint32_t grainSeed = 1;

    double sampleRate = 44100.0;
    double frequency = 440.0;
    double phase = 0.0;
    double phaseIncrement = 440.0 / 44100.0;
    double zonePhaseOffset = 0.0;
    float zoneSideOutput = 0.0f;
    float zoneStateWord = 0.0f;
    int32_t bandLevel = 0;

    /** The frame pair that the plain and warped roads read, kept while the
        table position (bit for bit), the band level and the bank stay;
        cachedBandLevel noSelectionLevel forces a fresh selection (no band
        level is ever that). cachedFrameCount is the selection's frame count,
        -1 before the first; selectionReadKind tells the resting road how
        to read it. */
    static constexpr int32_t noSelectionLevel = INT32_MIN;
    FrameSelection frameSelection;
    int32_t cachedFrameCount = -1;
    int32_t cachedBandLevel = noSelectionLevel;
    float cachedTablePosition = 0.0f;
    const WavetableBank* selectionBank = nullptr;
    FrameReadKind selectionReadKind = FrameReadKind::none;
    bool cycleWrapped = false;

    /** The phase bend's depth and band level for the last bend amount and
        increment (they change only with the control and the pitch). */
    float cachedBend = -1.0f;
    double cachedBendIncrement = -1.0;
    double cachedBendDepth = 0.0;
    int32_t cachedBendLevel = 0;

    /** The unit's copy of its source's model settings. */
    SourceModelSettings settings = SourceModelSettings::defaults();

    bool noteHeld = false;
    bool declickPending = false;
    float character = neutralCharacter;
    float drift = 0.0f;
    float smoothingCoeff = 0.001f;
    float lastOutput = 0.0f;
    float declickOffset = 0.0f;

    /** Drift phases q1..q4 and their increments per sample. */
    std::array<double, 4> driftPhases{};
    std::array<double, 4> driftIncrements{};
    double randomTrait1 = 0.0;
    double randomTrait2 = 0.0;
    double randomTrait3 = 0.35;
    double randomTrait4 = 0.20;

    double subPhase = 0.0;
    double offsetPhase = 0.31;
    float characterModulation = 0.0f;
    float driftModulation = 0.0f;
    float characterTarget = neutralCharacter;
    float driftTarget = 0.0f;
    float smoothedControlA = 0.0f;
    float smoothedControlB = 0.0f;
    float smoothedControlC = 0.0f;
    /** The modelled engines' Shape input, smoothed like the controls. */
    float smoothedShape = 0.0f;

    double offsetPhase2 = 0.61;
    double offsetPhaseCopy = 0.31;
    double slideFrequency = 440.0;
    float velocity = 1.0f;
    float velocitySquared = 1.0f;
    int32_t note = -1;
    bool legato = false;

    double tableModeStartPhase = 0.0;
    float overtoneSideOutput = 0.0f;
    float lastOutputCopy = 0.0f;
    /** Output before the source mixer; the voice gathers it for live modulation. */
    float preMixerOutput = 0.0f;
    FeedbackRing feedback;

    /** The FM operator engine's state (engine 4). */
    FmOperatorBank fmBank;

    LumenWavetableState lumenWavetableState;
    /** The Lumen harmonic source's state, with the partial phases and the
        per-partial workspace that all three partial engines share. */
    PartialStructureState partialStructureState;
    /** The partial engines' arrays, held on demand (PartialArraySlots); null
        in private units, which make their own (takePartialArrays). */
    PartialSlot* partialSlot = nullptr;
    UnitStateRequest partialRequest;
    OwnPartialArrays ownPartialArrays;
    /** The Lumen modal source's design inputs and time (engine 13, kind 2). */
    ModalBankState modal;
    /** The Overtone engine's running values and table keys (engine 13). */
    OvertoneBankState overtone;
    SourceFinishState finish;
    /** The architecture engines' slow coefficients, slave oscillator and tilt state (engines 7..12). */
    ArchitectureEngineState architecture;

    uint32_t seedIndex = 0x1234567u;
    uint32_t randomState = 0x1234567u;
    uint32_t randomCompanion = 0;

    /** One-pole pair of the modelled engines: d = 1 - exp(-2 pi 150 / fs) and sqrt((2 - d) / d). */
    float modelledCoefficient = 0.02f;
    float modelledCoefficientRoot = 9.95f;
    double tableDcCoefficient = 1.0;
    float cachedDcCut = -1.0f;
    double rateCopy = 44100.0;
    float secondSmoothingCoeff = 0.001f;

    // Table-mode gains derived from the requested Wave Circuit controls.
    double tableSourceGain = 1.0;
    double tableNoiseGain = 0.0;
    double tableModulatorGain = 0.0;
    double tableMixerGain = 1.0;
    double tableFmDepthHz = 0.0;
    /** NOISE MOD's weight of the noise in the modulator: expm1(4 x) / expm1(4). */
    double tableNoiseModWeight = 0.0;
    /** Table mode's noise tone, DC CUT stages and live modulation input. */
    WaveCircuitUnitState waveCircuit;

    // Renderer caches -----------------------------------------------------------

    /** Set once an update of the five smoothed controls left every one of them
        bit for bit unchanged: the update is then a no-op until one of its
        inputs changes (the Character and Drift targets, the model controls,
        which arrive through applyModelSettings, a note start or the rate). */
    bool controlsSettled = false;
    /** The plain wavetable road at rest: controls settled with no drift, no
        bend and a neutral finishing stage, and no declick running. While it
        holds and the settings pick the plain road, a sample is the table read
        and the phase step alone. */
    bool plainAtRest = false;

    /** Every field at its default; the random traits as setSeed(0x4F524741)
        would make them at 44,100 Hz, while seedIndex keeps 0x1234567. */
    OscillatorUnit() noexcept;

    /** Sets the rate (at least 1 Hz) and every coefficient that depends on
        it, installs the bank (a different bank resets the playback states) and
        refreshes the pitch-derived fields. baseRate is the host rate before
        oversampling; 0 means the same as sampleRate. */
    void prepare (double newSampleRate, const WavetableBank* newBank, double baseRate) noexcept;

    /** Seeds every generator of the unit and derives its random traits. */
    void setSeed (uint32_t seed) noexcept;

    /** Pitch in Hz (at least 0, NaN gives 0); picks the band level when a bank is installed. */
    void setFrequency (double hz) noexcept;

    /** Moves the phase (NaN gives 0) without resetting anything else. */
    void setPhase (double newPhase) noexcept;

    /** Hard restart of every state at a start phase. */
    void resetAtPhase (double startPhase) noexcept;

    /** The note that the unit plays; a non-finite velocity counts as 1. */
    void setNoteAndVelocity (float newVelocity, bool isLegato, int newNote) noexcept;

    /** Note start; retrigger false is a legato start on a unit that may still sound. */
    void startNote (bool retrigger) noexcept;

    /** Key release: the note is no longer held, and the FM operators' envelopes release. */
    void releaseNote() noexcept;

    /** Takes one source's model settings over (comparison, sanitising, resets
        an engine change implies). */
    void applyModelSettings (const SourceModelSettings& newSettings, const FmOperatorBankSettings& fm) noexcept;

    /** Renders the next sample (the mid signal) through the renderer that the
        engine, source kind and bank select. */
    float renderSample (float tablePosition,
                        double phaseOffset,
                        int warpMode,
                        float warpAmount,
                        float fmIndexOffset,
                        int secondWarpMode,
                        float secondWarpAmount,
                        bool captureHeads) noexcept;

    /** frames calls of renderSample with these inputs (and an FM index
        offset of 0), into out: the same
        samples and the same state left behind, with the resting road's checks
        made once for the block. cycleWrapped then tells the last sample's wrap.
        On the resting road a run of four frames or more is rendered on locals
        in a loop of its own for the selection's read kind, and the drift
        phases step apart from it (see stepDriftPhasesBy). */
    void renderBlock (float* out,
                      int frames,
                      float tablePosition,
                      double phaseOffset,
                      int warpMode,
                      float warpAmount,
                      int secondWarpMode,
                      float secondWarpAmount) noexcept;

    /** renderBlock for a unit that renders its blocks with a side signal
        (rendersBlocksWithSide): out takes the samples renderSample would
        give one by one with the same inputs (no FM index offset, no captured
        play heads), side the side signal sideSample() tells after each. */
    void renderBlockWithSide (float* out,
                              float* side,
                              int frames,
                              float tablePosition,
                              double phaseOffset,
                              int warpMode,
                              float warpAmount,
                              int secondWarpMode,
                              float secondWarpAmount) noexcept;

    /** The side signal of the last rendered sample; a wavetable unit without
        sample data has none, which is answered here without the full lookup. */
    float sideSample() const noexcept
    {
        if (settings.head.engineId == 0 && (bank == nullptr || bank->sampleData == nullptr))
            return 0.0f;
        return sideSampleOfAnyEngine();
    }

    // Renderers ----------------------------------------------------------------

    /** The plain wavetable road: no warp, drift or feedback at work. */
    float renderWavetable (float tablePosition, double phaseOffset) noexcept;

    /** The wavetable road with both warp stages, pitch drift and self-feedback recording. */
    float renderWarpedWavetable (float tablePosition,
                                 double phaseOffset,
                                 int warpMode,
                                 float warpAmount,
                                 int secondWarpMode,
                                 float secondWarpAmount) noexcept;

    /** The Wave Circuit design on the unit's own bank and requested controls
        (engine 0, source kind 0, table mode on). */
    float renderTableMode (float tablePosition, double phaseOffset) noexcept;
    /** The Lumen wavetable source (source kind 2 of the wavetable engine):
        the Wave Circuit design on the Lumen state's bank copy and live
        controls, with its option bytes and smoothed gains. */
    float renderLumenWavetable (float tablePosition, double phaseOffset) noexcept;

    /** Source kinds 1 (vector table) and 2 (Lumen wavetable) of engine 0. */
    float renderVectorTable (float tablePosition,
                             double phaseOffset,
                             int warpMode,
                             float warpAmount,
                             int secondWarpMode,
                             float secondWarpAmount) noexcept;

    /** One sample of a modelled engine (1..13): the frame every engine
        shares around the steps of the unit's engine (its row of
        modelEngineSteps). shape is the Wave control 0..1 (non-finite counts
        as 0); fmIndexOffset reaches the FM operators only. An engine still
        to come renders 0 and leaves the unit as it is. */
    float
    renderModelSample (float shape, double phaseOffset, int warpCode, float warpAmount, float fmIndexOffset) noexcept;

    /** frames calls of renderModelSample with these inputs (FM index offset 0), into out. */
    void
    renderModelBlock (float* out, int frames, float shape, double phaseOffset, int warpCode, float warpAmount) noexcept;

    /** renderModelBlock in the baseline instructions whatever the processor supports (the tests compare both forms). */
    void renderModelBlockBaseline (
        float* out, int frames, float shape, double phaseOffset, int warpCode, float warpAmount) noexcept;

    // The modelled engines' frame around an engine's steps, instantiated by
    // each engine for its own steps (ModelEngineFrame.h).
    template <typename Engine>
    float renderModelFrame (
        float shape, double phaseOffset, int warpCode, float warpAmount, float fmIndexOffset = 0.0f) noexcept;
    template <typename Engine, bool allowWide = true>
    void renderModelFrames (
        float* out, int frames, float shape, double phaseOffset, int warpCode, float warpAmount) noexcept;
    template <typename Engine, bool allowWide>
    void renderSettlingFrames (
        float* out, int frames, float shape, double phaseOffset, int warpCode, float warpAmount) noexcept;
    template <typename Engine>
    float finishModelFrame (const ModelSampleFrame& frame, float x) noexcept;
    template <typename Engine>
    void finishModelFrames (const ModelSampleFrame& frame, const double* x, float* out, int n) noexcept;
    /** The references and smoothed values of a modelled engine's sample at this increment. */
    void fillModelFrame (ModelSampleFrame& frame, double increment) const noexcept;

    /** Engine 0 playing a zone instrument: drift, both warp stages and the
        phase bend move the playback as a phase offset handed to the sample
        player, whose result passes the finishing stage (the side sample
        with its own states, left in zoneSideOutput), the declick and the
        phase bookkeeping. captureHeads makes the zone player record its
        play heads. */
    float renderInstrumentSource (const SamplePlaybackData& data,
                                  float tablePosition,
                                  double phaseOffset,
                                  int warpMode,
                                  float warpAmount,
                                  int secondWarpMode,
                                  float secondWarpAmount,
                                  bool captureHeads) noexcept;

    /** "Lumen / Modal" (engine 13, source kind 2, lumenModal): up to 256
        decaying partials; the table position is the ratio direction and
        stretch point. The side sample goes to overtoneSideOutput. */
    float renderLumenModal (float tablePosition, double phaseOffset) noexcept;

    /** "Lumen / Harmonic" (engine 13, source kind 2): up to 512 sustained
        partials from the 38 partial-structure controls; the table position
        is not used. The side sample goes to overtoneSideOutput. */
    float renderLumenHarmonic (float tablePosition, double phaseOffset) noexcept;

    /** renderBlockWithSide for the partial engines (engine 13: the Overtone
        live bank and designer, Lumen Modal and Lumen Harmonic): out and side
        take what renderSample and sideSample give one by one with the same
        inputs, the partials rendered a run of samples at a time. */
    void renderPartialEngineBlock (float* out,
                                   float* side,
                                   int frames,
                                   float tablePosition,
                                   double phaseOffset,
                                   int warpMode,
                                   float warpAmount) noexcept;
    /** The frame of an engine whose sample steps state of its own and which
        renders its samples in runs (ModelEngineFrame.h): what frames calls
        of renderModelFrame give, and side (where given) the engine's side
        sample after each; allowWide false keeps to the baseline instructions. */
    template <typename Engine, bool allowWide = true>
    void renderStateRunFrames (
        float* out, float* side, int frames, float shape, double phaseOffset, int warpCode, float warpAmount) noexcept;

    /** Restarts the partial engines' phases at a phase (0 clears them), and
        makes their next sample design anew from a fresh note time. */
    void restartPartialEngines (double startPhase) noexcept;

    /** The finishing stage; a given side sample is processed in place. */
    float applySourceFinish (float sample, double increment, float* side) noexcept;

    /** Designs the finishing filter (cutoff clamped to 10 Hz .. 0.4 fs). */
    void designFinishFilter (float cutoffHz, float resonance) noexcept;

    // Helpers ------------------------------------------------------------------

    int engineId() const noexcept { return settings.head.engineId; }
    /** The unit renders through the modelled engines' frame: engines 1..13
        but the Overtone engine as a Lumen source (its own renderers). */
    bool rendersModelEngine() const noexcept
    {
        const auto& head = settings.head;
        return head.engineId >= 1 && !(head.engineId == 13 && head.sourceKind == 2);
    }
    /** The unit has no side signal and renderBlock gives what renderSample
        would one by one with the same inputs (without captured play heads):
        the wavetable engine without sample data or playing a zone
        instrument whose two rows are the same, and the modelled engines
        1..12 but the FM operators (the FM index offset, which renderBlock
        leaves out, reaches them). */
    bool rendersBlocksWithoutSide() const noexcept
    {
        constexpr int fmOperatorEngine = 4;
        constexpr int lastSidelessEngine = 12;
        const int engine = settings.head.engineId;
        if (engine == 0)
        {
            // A Wave Circuit unit (table mode or the Lumen wavetable) reading
            // another source's output takes a new input every sample.
            constexpr size_t modInputControl = 38;
            constexpr int lumenKind = 2;
            const bool waveCircuitDesign = settings.head.tableMode || settings.head.sourceKind == lumenKind;
            if (waveCircuitDesign && settings.waveCircuitControls[modInputControl] >= 0.5f)
                return false;
            if (bank == nullptr || bank->sampleData == nullptr)
                return true;
            const auto& data = *bank->sampleData;
            if (!data.identicalChannels || spectralPlaybackOn())
                return false;
            // The zone player and the plain modes (once and loop) read both
            // rows at one position, so equal rows leave every side at 0; the
            // grain clock pans its grains and the transport plays its own.
            return data.isZoneInstrument() || (data.settings.sampleMode != grainClockSampleMode &&
                                               !settings.tail.sampleSourceSettings.transportOn);
        }
        return engine <= lastSidelessEngine && engine != fmOperatorEngine;
    }
    /** The unit plays the partial engines (engine 13: the Overtone live bank
        and designer, Lumen Modal and Lumen Harmonic), or sample data on the
        oscillator source kind of the wavetable engine with a side signal
        (two different rows, the grain clock, the grain cloud or time
        playback; not spectral playback): renderBlockWithSide gives what
        renderSample and sideSample give one by one. Once, loop and zone
        instruments and the partial engines render in runs (Lumen Harmonic
        with smoothed amplitudes sample by sample); the others sample by
        sample inside the block. */
    bool rendersBlocksWithSide() const noexcept
    {
        const auto& head = settings.head;
        constexpr int partialEngine = 13;
        if (head.engineId == partialEngine)
            return true;
        if (head.engineId != 0 || head.sourceKind != 0 || bank == nullptr || bank->sampleData == nullptr ||
            spectralPlaybackOn())
            return false;
        // A Wave Circuit unit reading another source's output takes a new input every sample.
        constexpr size_t modInputControl = 38;
        if (head.tableMode && settings.waveCircuitControls[modInputControl] >= 0.5f)
            return false;
        const auto& data = *bank->sampleData;
        const bool sideless =
            data.identicalChannels && (data.isZoneInstrument() || (data.settings.sampleMode != grainClockSampleMode &&
                                                                   !settings.tail.sampleSourceSettings.transportOn));
        return !sideless;
    }
    /** The unit plays the FM operators: no side signal, and its blocks
        render like its samples given an FM index offset of 0. */
    bool rendersFmOperators() const noexcept { return settings.head.engineId == 4; }
    const SampleSourceData* sampleData() const noexcept { return bank != nullptr ? bank->sampleData.get() : nullptr; }
    bool isLumenSampleSource() const noexcept { return settings.head.sourceKind == 2 && settings.head.lumenSample; }
    bool spectralPlaybackOn() const noexcept { return settings.tail.sampleSourceSettings.spectralPlayback; }
    OscillatorSpectralState* spectralState() const noexcept;
    GrainCloudState* grainCloudState() const noexcept;
    /** The grain state seeded for this unit, or null (its want raised) while the slot is empty. */
    GrainCloudState* seededGrainState() noexcept;
    void resetGrainState() noexcept;
    /** Points partialStructureState at the unit's partial arrays before a
        partial engine renders: its slot's state, or a private unit's own
        (made the first time, off the audio thread). False, with the slot's
        want raised, while a voice unit's slot is still empty: the unit then
        plays silence (silencePartialEngine) and no partial state moves. */
    bool takePartialArrays() noexcept;
    /** The outputs of a partial engine that waits for its arrays: 0. */
    float silencePartialEngine() noexcept
    {
        preMixerOutput = 0.0f;
        overtoneSideOutput = 0.0f;
        return 0.0f;
    }

    /** The sample player's state: the slot's (taken up the first time the
        unit sees it), or a private unit's own; null while there is none yet.
        Never allocates; the writers outside a render (settings, seed,
        resets, the voice's zone tables) skip a unit without one. */
    SamplePlayerState* samplePlayerState() noexcept;
    /** samplePlayerState for a render: raises the slot's want while it is
        empty (the unit then plays silence), and makes a private unit's own
        state the first time (off the audio thread). */
    SamplePlayerState* samplePlayerForRender() noexcept;
    /** The state samplePlayerState would give, for read-outs; null while the
        unit has taken none up (every value of it would still be its default). */
    const SamplePlayerState* heldSamplePlayer() const noexcept
    {
        return samplePlayerSlot != nullptr ? takenSamplePlayer : ownSamplePlayer.get();
    }

    void resetPlaybackStates() noexcept;
    void resetSpectralState() noexcept;
    float sideSampleOfAnyEngine() const noexcept;

    /** Makes the next sample run the smoothers again; called by everything
        that moves a smoothed control or its target. */
    void unsettleControls() noexcept
    {
        controlsSettled = false;
        plainAtRest = false;
    }

    /** For a unit whose output nobody hears: advances the phase, the drift
        phases and the control smoothing exactly as renderSample with no warp
        does, without reading the table, and returns true. lastOutput keeps
        its value (only a de-click armed by a model change reads it). Returns
        false and changes nothing when the unit is not on the plain wavetable
        road with a settled finish and no de-click at work: render it then. */
    bool advanceUnheard() noexcept;

private:
    /** The partial engines' block renderers (PartialEngineRuns.cpp). */
    friend struct PartialEngineRuns;

    /** Gives a state the unit sees for the first time what a state inside
        the unit would hold before its first sample: the sample player
        controls of the unit's settings and the unit's seed. */
    void takeUpSamplePlayer (SamplePlayerState& state) noexcept;
    void designLumenModal (const std::array<float, 6>& inputs) noexcept;
    void designLumenHarmonic (int count, double increment, double ratioOffset, double windowScale) noexcept;
    void smoothHarmonicAmplitudes (int count, int loopCount) noexcept;
    void smoothControls() noexcept;
    void advanceDriftPhases() noexcept;
    double bendPhase (double p, double increment, int32_t& level) noexcept;
    float readFrame (float tablePosition, int32_t level, double p) noexcept;
    void refreshFrameSelection (float tablePosition, int32_t level) noexcept;
    float finishDeclickAndAdvance (float y, double increment) noexcept;

    /** The declick: a pending request starts the offset that makes this
        output equal the previous one, and the offset fades with the 15 ms
        coefficient until it snaps to 0 below declickFloor. Keeps the result
        as lastOutput. */
    float declickOutput (float out) noexcept
    {
        if (declickPending)
        {
            declickPending = false;
            declickOffset = lastOutput - out;
        }

        if (declickOffset != 0.0f)
        {
            out += declickOffset;
            declickOffset *= 1.0f - smoothingCoeff;
            if (std::abs (declickOffset) < declickFloor)
                declickOffset = 0.0f;
        }

        lastOutput = out;
        return out;
    }

    /** The finishing stage of engines 1..13 (their rows' designs and steps,
        then the DC blocker; engine 4 passes the sample). */
    float finishModelledSample (float x, double increment) noexcept;
    void resetModelStatesForEngineChange() noexcept;
    /** Takes the FM bank over (engine 4); true when the engine changed, which ends applyModelSettings. */
    bool applyFmBank (const FmOperatorBankSettings& fm, bool engineChanged) noexcept;
    bool selectionHolds (float tablePosition, int32_t level) const noexcept
    {
        return std::bit_cast<uint32_t> (tablePosition) == std::bit_cast<uint32_t> (cachedTablePosition) &&
               level == cachedBandLevel && bank == selectionBank;
    }
    bool restingFlagsHold (int warpMode, int secondWarpMode) const noexcept;
    bool reselectAtRest (float tablePosition) noexcept;
    float renderRestingWavetable (double phaseOffset) noexcept;
    float renderSampleOffRest (float tablePosition,
                               double phaseOffset,
                               int warpMode,
                               float warpAmount,
                               float fmIndexOffset,
                               int secondWarpMode,
                               float secondWarpAmount,
                               bool captureHeads) noexcept;
    void renderRestingRun (float* out, int frames, double phaseOffset) noexcept;
    /** renderBlockOffRest's loop for a unit whose sample data has two equal
        rows and plays through the sample player in a plain mode (once or
        loop) or as a zone instrument: the same samples and state as its
        calls of renderAnyRoad, with the block's standing checks made once.
        Returns false, rendering nothing, for any other unit. */
    bool renderMonoSampleBlock (float* out,
                                int frames,
                                float tablePosition,
                                double phaseOffset,
                                int warpMode,
                                float warpAmount,
                                int secondWarpMode,
                                float secondWarpAmount) noexcept;
    void renderBlockOffRest (float* out,
                             int frames,
                             float tablePosition,
                             double phaseOffset,
                             int warpMode,
                             float warpAmount,
                             int secondWarpMode,
                             float secondWarpAmount) noexcept;
    float renderAnyRoad (float tablePosition,
                         double phaseOffset,
                         int warpMode,
                         float warpAmount,
                         float fmIndexOffset,
                         int secondWarpMode,
                         float secondWarpAmount,
                         bool captureHeads = false) noexcept;
    void advancePhase (double increment) noexcept
    {
        cycleWrapped = false;
        phase += increment;
        if (phase >= 1.0)
        {
            phase -= floorFast (phase);
            cycleWrapped = true;
        }
    }

    // Resting run: the SSE2 form of the run, which renderBlock takes where AVX is missing.
public:
    /** renderRestingRun in its SSE2 form whatever the processor supports (the tests compare both forms). */
    void renderRestingRunPortable (float* out, int frames, double phaseOffset) noexcept;

    // Resting runs in step: units on one phase chain read their tables in one pass.
public:
    static constexpr int maxUnitsInStep = 4;

    /** One unit's renderBlock call (its second warp off) for renderRestingRunsInStep. */
    struct RunInStep
    {
        OscillatorUnit* unit = nullptr;
        float* out = nullptr;
        float tablePosition = 0.0f;
        double phaseOffset = 0.0;
        int warpMode = 0;
    };

    /** The renderBlock calls of count units (2 to maxUnitsInStep) in one
        pass, where every unit takes the resting road with a +0 offset from
        the same phase and the same step (bit for bit), each reads two rows
        or a row with itself, frames is 4 or more and the processor has the
        resting run's AVX clone: every sample and every unit's state are
        those of its own renderBlock. Anything else renders nothing and
        returns false, leaving the calls to renderBlock. */
    static bool renderRestingRunsInStep (const RunInStep* runs, int count, int frames) noexcept;
};

/** Recomputes characterTarget and driftTarget after the voice wrote the
    unit's Character and Drift modulation. */
void applyUnitModOffsets (OscillatorUnit& unit) noexcept;

/** What one source's units hold after the last applySourceModelSettings
    call that was given this record: the settings of that call and whether
    every unit then held exactly their bytes (with no NaN among them, so that
    each unit also compares equal to them). It stays true only while nothing
    but those calls writes the units' settings, which is the voice's case. */
struct SourceSettingsMemo
{
    SourceModelSettings applied{};
    bool unitsHoldApplied = false;
};

/** applyModelSettings for every unit of a source, with a fast path that moves
    only the 40 Lumen controls when nothing else changed. With a memo whose
    units hold exactly `settings` already, the call does nothing, as every
    unit's own comparison would (the FM engine always applies). */
void applySourceModelSettings (OscillatorUnit* units,
                               int count,
                               const SourceModelSettings& settings,
                               const FmOperatorBankSettings& fm,
                               SourceSettingsMemo* memo = nullptr) noexcept;

/** The engine 0 colour of the finishing stage on a sample that the voice
    renders itself, with the caller's (c1, c2, z) state triple. */
float applyColourStage (const OscillatorUnit& unit, float sample, float* state) noexcept;

/** The warp stage: code 13 is self-modulation from the feedback ring or a
    second table read, every other code is warpPhase. */
double applyWarpStage (
    const OscillatorUnit& unit, float tablePosition, double phase, int code, float amount, int32_t level) noexcept;

} // namespace velmor
