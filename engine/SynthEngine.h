#pragma once

#include "engine/ArpSequencer.h"
#include "engine/EngineDisplaySnapshot.h"
#include "engine/EngineEvent.h"
#include "engine/EngineOutputStage.h"
#include "engine/EngineParameterSnapshot.h"
#include "engine/FinishStage.h"
#include "engine/MonoNoteStack.h"
#include "engine/ScopeRing.h"
#include "engine/SourceTableCache.h"
#include "engine/modulation/LaneTable.h"
#include "engine/modulation/Lfo.h"
#include "engine/modulation/ModOffsetBlock.h"
#include "engine/modulation/ModSources.h"
#include "engine/modulation/ModulationRouteSet.h"
#include "engine/modulation/MsegLanes.h"
#include "engine/modulation/NoteRandomGenerator.h"
#include "engine/modulation/ParameterModOffsets.h"
#include "engine/modulation/SceneEvaluation.h"
#include "engine/modulation/VectorMotionPlayer.h"
#include "engine/sources/GrainStateSlots.h"
#include "engine/sources/PartialArraySlots.h"
#include "engine/sources/SamplePlayerSlots.h"
#include "engine/sources/SpectralStateSlots.h"
#include "engine/sources/WavetableBank.h"
#include "engine/voice/VoiceDecimationPairing.h"
#include "engine/voice/VoicePool.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace velmor
{

struct FxRack;
struct ModulationUndoLog;
struct OscillatorSpectralState;

/** The whole DSP object graph of one instance: random streams, note state,
    the pool of 64 voices, the engine modulators, the two FX rack runtimes and
    the finish stage. A plain record without virtual functions, built once with
    the processor; nothing in it is allocated afterwards except the scratch
    vectors in prepare(), the spectral states the processor adds and the
    voices' filter delay lines, which the message thread serves on demand
    (serviceMemory).

    Threads: prepare() and reset() run from the processor's prepare and release
    while no block renders; every other operation runs on the audio thread and
    allocates nothing, locks nothing and throws nothing. The message thread only
    toggles the display publish flag, reads the display snapshot and fills null
    spectral slots by compare-and-swap. */
class SynthEngine
{
public:
    static constexpr int maxVoices = VoicePool::voiceCount;
    static constexpr int maxBlockSizeLimit = 16384;
    static constexpr int spectralSlotCount = maxVoices * Voice::spectralSlotCount;
    static constexpr int lfoCount = 8;
    static constexpr int msegCount = 4;
    static constexpr int sendCount = Voice::sendCount;
    static constexpr int midiChannels = 16;
    static constexpr int midiNotes = 128;
    static constexpr int macroCount = 8;
    static constexpr uint64_t randomSeed = 5489u;

    using SpectralSlot = Voice::SpectralSlot;

    SynthEngine();

    /** With VoicePool::Build::inBackground the voices are built on the pool's
        builder thread while the caller goes on; finishVoicePool() must then
        return before any other use of the engine (the destructor excepted). */
    explicit SynthEngine (VoicePool::Build voiceBuild);
    ~SynthEngine();
    SynthEngine (const SynthEngine&) = delete;
    SynthEngine& operator= (const SynthEngine&) = delete;

    //==============================================================================
    // Lifecycle

    /** Constructing thread: waits for the voices of a background build and
        binds them to the engine's slots and caches; rethrows a failed build.
        Returns at once when the voices are bound already. */
    void finishVoicePool();

    /** Afterwards blocks of up to maxBlockSize (clamped to 0..16384) render at sampleRate (at least 1). */
    void prepare (double sampleRate, int maxBlockSize);

    /** Silences every voice and effect tail and returns the engine to its start state. */
    void reset() noexcept;

    /** The reset of a sound change while playing; the next sound fades in from silence. */
    void softReset (bool resetVectorMotion) noexcept;

    /** Resets both FX rack runtimes and fades the output over to the new signal. */
    void resetFxTails() noexcept;

    /** Before a new sound: once a block has been rendered, fades the output
        over and, when tails are kept and some slot can ring on, swaps the FX
        racks so that the old effects ring out for up to 30 s at the tail gain
        (clamped 0..1); otherwise the standby rack stops. */
    void handOverFxRack (bool preserveTails, float tailGain) noexcept;

    /** Cancels a pending or running de-click. */
    void cancelDeclick() noexcept;

    /** Resets every sounding voice after a bank or model change (the bank generation advances). */
    void restartVoicesForBankChange() noexcept;

    //==============================================================================
    // Delay-line memory of the voices' filters (see VoicePool)

    /** Any thread: true when the voices' filters want delay-line blocks served
        or freed; the processor's block render asks for an async update then. */
    bool needsMemoryService() const noexcept
    {
        return voicePool.needsMemoryService() || spectralStates.hasWants() || grainStates.hasWants() ||
               partialArrays.hasWants() || samplePlayers.hasWants();
    }

    /** Message thread (the processor's prepare and async update; prepare runs
        it too): reserves the wanted blocks and frees the released ones.
        Returns false when a reservation failed; those filters stay silent on
        their comb paths (hasMemoryFailure). */
    bool serviceMemory() noexcept
    {
        spectralStates.fillWanted();
        grainStates.fillWanted();
        partialArrays.fillWanted();
        samplePlayers.fillWanted();
        return voicePool.serviceMemory();
    }

    bool hasMemoryFailure() const noexcept { return voicePool.hasMemoryFailure(); }

    /** Message thread, after prepare and before the first block: gives every
        idle voice the parameters of the sound about to play (a state loaded
        before prepare), so that the delay lines its filters want are known
        and can be served before the first note. The scene is evaluated as a
        block's snapshot application evaluates it, so that the parameters a
        note start applies again match these and nothing glides. Allocates
        one working snapshot. */
    void configureIdleVoices (const EngineParameterSnapshot& snapshot);

    /** Message thread, after prepare and before the first block: marks the
        sample blocks the active rack's slots need for the sound about to play,
        so that serviceFxMemory reserves them and a first note already sounds
        through its effects. */
    void wantFxMemoryFor (const EngineParameterSnapshot& snapshot) noexcept;

    //==============================================================================
    // Tempo, transport and output gain

    void syncToHostTransport (double tempoBpm, double ppqPosition, bool playing) noexcept;
    void beginHostTransportBlock() noexcept;

    /** Clamps to 20..400 BPM (120 when not finite). */
    void setFreeTempo (double tempoBpm) noexcept;
    double getFreeTempo() const noexcept { return freeTempoBpm; }

    /** Clamps to 0..4 and sets the master gain, ramped over 10 ms. While a
        route moves `masterGain`, the level is moved by the last tick's offset. */
    void setOutputGain (float linearGain) noexcept;
    /** The master gain in effect: the set level, or the routed one while a route moves it. */
    float getOutputGain() const noexcept { return outputGain; }

    //==============================================================================
    // Source banks

    /** Installs the per-source banks; null means the built-in bank. The banks
        are borrowed: the caller keeps them alive while they are installed. */
    void setSourceBanks (const WavetableBank* a, const WavetableBank* b, const WavetableBank* c, const WavetableBank* d) noexcept;
    void setSourceBanks (const std::array<WavetableBankPtr, 4>& banks) noexcept;
    uint64_t getSourceBankChangeCount() const noexcept { return bankGeneration; }
    const WavetableBank* getSourceBank (int source) const noexcept;

    /** Message thread: slot voice x 64 + source x 16 + unit, for the processor's compare-and-swap. */
    SpectralSlot& getSpectralSlot (int index) noexcept { return spectralStates.slot (index); }

    /** The voices' spectral states (SpectralStateSlots): the processor fills
        a source's slots on the message thread when it installs a bank with
        spectral frames; the memory service fills those the audio thread
        asked for. */
    SpectralStateSlots& getSpectralStates() noexcept { return spectralStates; }

    /** The voices' grain cloud states (GrainStateSlots), filled like the
        spectral states when the processor installs a sample in the grain
        clock mode. */
    GrainStateSlots& getGrainStates() noexcept { return grainStates; }

    /** The voices' partial engine arrays (PartialArraySlots): the processor
        fills a source's slots on the message thread while the source plays
        a partial engine; the memory service fills those the audio thread
        asked for. */
    PartialArraySlots& getPartialArrays() noexcept { return partialArrays; }

    /** The voices' sample player states (SamplePlayerSlots): the processor
        fills a source's slots on the message thread when it installs a bank
        with sample data on it; the memory service fills those the audio
        thread asked for. */
    SamplePlayerSlots& getSamplePlayers() noexcept { return samplePlayers; }

    //==============================================================================
    // Parameters

    void applyParameterSnapshot (const EngineParameterSnapshot& snapshot) noexcept;

    /** The same for a caller that names the content of the snapshot's two
        parts with keys (0: unknown; the processor counts the fills of each).
        A key that is not 0 and equals that part's key at the last apply
        promises the same bytes as then: an unchanged synth block is neither
        compared nor copied again, nor its routes compiled again; an
        unchanged FX rack configuration (the largest record) is neither
        copied nor copied into the rack again. With a new rack key,
        `rackSlotsMoved` may name the slots whose configuration moved since
        the last apply (bit n: slot n), when that apply had a rack key too:
        the other slots promise the same bytes as then and are not copied.
        Likewise with a new synth key, `synthPartsMoved` may name the parts
        of the synth block (SynthBlockParts, engine/snapshot/SynthBlockParts.h)
        whose bytes moved since the last apply, when that apply had a synth
        key too: the others are neither compared nor copied.
        Everything else runs as for any snapshot. */
    void applyParameterSnapshot (const EngineParameterSnapshot& snapshot,
                                 uint64_t synthKey,
                                 uint64_t rackKey,
                                 uint32_t rackSlotsMoved = FxRackConfiguration::everySlot,
                                 uint32_t synthPartsMoved = ~0u) noexcept;
    void clearPendingSnapshot() noexcept;
    const EngineParameterSnapshot& getCurrentSnapshot() const noexcept { return currentSnapshot; }
    bool hasAppliedSnapshot() const noexcept { return appliedOnce; }

    //==============================================================================
    // Rendering

    /** Renders n samples into left (and right when not null), consuming the
        events by their sample offsets. Does nothing for a null left channel or n <= 0. */
    void renderBlock (float* left, float* right, int numSamples, const EngineEvent* events, int numEvents) noexcept;

    int countActiveVoices() const noexcept;

    /** The sounding voice with the newest note-on stamp (the lower index on equal stamps), or null. */
    const Voice* findDisplayedVoice() const noexcept;

    /** The adaptive voice cap from the measured render load. */
    void adaptVoiceBudget (double loadRatio, int activeVoices) noexcept;
    int getVoiceBudget() const noexcept { return voiceBudget; }
    void setVoiceBudget (int budget) noexcept { voiceBudget = budget; }
    double getRenderLoadPerVoice() const noexcept { return renderLoadPerVoice; }
    void setRenderLoadPerVoice (double load) noexcept { renderLoadPerVoice = load; }

    /** The adaptive control interval (8..64 samples) from the measured render load. */
    void adaptControlInterval (double loadRatio, int activeVoices) noexcept;
    int getControlInterval() const noexcept { return controlIntervalSamples; }

    //==============================================================================
    // Read-outs

    int getFxLatencySamples() const noexcept;
    double getSampleRate() const noexcept { return sampleRate; }
    int getMaxBlockSize() const noexcept { return maxBlockSize; }
    float getVectorMotionX() const noexcept { return vectorMotionX; }
    float getVectorMotionY() const noexcept { return vectorMotionY; }
    /** The motion player's third output and its flag byte, for the processor's vector display. */
    float getVectorMotionThird() const noexcept { return vectorMotionThird; }
    /** The motion player (read-only; tests and displays). */
    const VectorMotionPlayer& getVectorMotionPlayer() const noexcept { return vectorMotion; }
    uint8_t getVectorMotionFlag() const noexcept { return vectorMotionFlag; }
    float getFinishLevelDb() const noexcept { return finishLevelDb; }
    bool isKeyHeld (int channel, int note) const noexcept;
    float getMacroValue (int macro) const noexcept;
    float getChannelBend (int channel) const noexcept;
    bool isSustainOn (int channel) const noexcept;
    const VoicePool& getVoicePool() const noexcept { return voicePool; }
    /** Direct access to the voices, for note allocation tests and benchmarks. */
    VoicePool& getVoicePool() noexcept { return voicePool; }
    /** Any thread: the rack now playing, as the audio thread last published it.
        The hand-over swaps the two racks on the audio thread; this read sees
        the rack before or after a swap, never a half-written pointer. Both
        racks live as long as the engine. */
    const FxRack& getActiveFxRack() const noexcept { return *publishedActiveFxRack.load (std::memory_order_acquire); }
    /** Audio thread and tests: the rack that rings out after a hand-over. */
    const FxRack& getStandbyFxRack() const noexcept { return *standbyFxRack; }
    int64_t getStandbyTailSamples() const noexcept { return standbyTailSamples; }
    float getStandbyTailGain() const noexcept { return standbyTailGain; }
    size_t getScratchSize() const noexcept { return scratchLeft.size(); }
    bool hasRenderedSinceReset() const noexcept { return renderedSinceReset; }
    bool isFxResetPending() const noexcept { return fxResetPending; }
    /** Copies of the three random generators in their current state (note random, phase first, phase extra). */
    std::array<MersenneTwister64, 3> getRandomGenerators() const noexcept
    {
        return { noteRandom, phaseStreams.generatorA, phaseStreams.generatorB };
    }
    /** The memory of released notes that the reference sequences count. */
    const LaneTable& getReleasedNotes() const noexcept { return releasedNotes; }

    /** The arpeggiator, chord memory and step sequencer, read-only for tests. */
    const ArpSequencer& getArpSequencer() const noexcept { return arpSequencer; }

    /** Engine LFO k (0..7). */
    const Lfo& getLfo (int k) const noexcept { return lfos[static_cast<size_t> (k)]; }

    /** Global MSEG k (0..3). */
    const Mseg& getMseg (int k) const noexcept { return msegs[k]; }

    /** The global route set compiled from the current snapshot. */
    const ModulationRouteSet& getGlobalRoutes() const noexcept { return routes; }
    /** The offsets of the last global evaluation (named engine and FX destinations). */
    const ModOffsetBlock& getGlobalModOffsets() const noexcept { return globalOffsets; }
    /** The parameter-destination offsets of the last 32-sample route tick. */
    const ParameterModOffsets& getParameterRouteOffsets() const noexcept { return routeOffsets; }
    bool routesReachFxSlots() const noexcept { return routesTargetFxSlots; }
    /** The route classes (RouteClass bits) of the last parameter-route tick. */
    uint32_t getPendingRouteClasses() const noexcept { return pendingRouteClasses; }
    /** Parameter-destination rows (destination - 93) the engine reads by name. */
    static constexpr int masterGainTargetRow = 276;    ///< "masterGain"
    static constexpr int postSendTargetRow = 1174;     ///< "audioGraphPostSendV37"

    /** The route classes a parameter-destination row (destination - 93) falls in. */
    static uint32_t routeClassesOfRow (int row) noexcept { return classOfDestination (row); }
    /** Samples until the next parameter-route tick. */
    int32_t getRouteTickCountdown() const noexcept { return routeTickCountdown; }
    /** The glide time in effect, in seconds (the snapshot's, or the routed one). */
    float getGlideSeconds() const noexcept { return glideSeconds; }
    /** The engine's output finish stage, read-only for tests. */
    const FinishStage& getFinishStage() const noexcept { return finishStage; }
    /** The per-note source values of the global source record, as last filled. */
    const ModSources& getGlobalSources() const noexcept { return globalSources; }

    /** Message thread: the editor turns publishing on while it shows live state. */
    void setDisplaySnapshotEnabled (bool enabled) noexcept { displayPublishEnabled.store (enabled, std::memory_order_relaxed); }

    /** Message thread: the last published display record, or the empty record. */
    EngineDisplaySnapshot readDisplaySnapshot() const noexcept;

private:
    struct EngineModulatorValues
    {
        std::array<float, lfoCount> lfos {};
        std::array<float, msegCount> msegs {};
        float vectorX = 0.0f;
        float vectorY = 0.0f;
    };

    struct ChannelState
    {
        std::array<float, midiChannels> modWheel {};
        std::array<float, midiChannels> pressure {};
        std::array<float, midiChannels> bend {};
        std::array<float, midiChannels> timbre {};
        std::array<bool, midiChannels> sustainOn {};
        std::array<std::array<float, midiNotes>, midiChannels> controllerValues {};
        float latestModWheel = 0.0f;
        float zoneBend = 0.0f;
    };

    /** Destination classes of the parameter-route tick: which derived state
        the modulated parameters need re-derived. */
    struct RouteClass
    {
        static constexpr uint32_t modulators = 0x01;
        static constexpr uint32_t vectorMotion = 0x02;
        static constexpr uint32_t finish = 0x04;
        static constexpr uint32_t macros = 0x08;
        static constexpr uint32_t masterGain = 0x10;
        static constexpr uint32_t glide = 0x20;
        static constexpr uint32_t arpeggiator = 0x40;
        static constexpr uint32_t motionSmoothing = 0x80;
        static constexpr uint32_t fxSlots = 0x200;
    };

    struct BlockPlan
    {
        bool wholeBlock = false;
        bool publishModulation = false;
        uint32_t perVoiceLfoFlags = 0;
    };

    static void reseed (MersenneTwister64& generator, int skip) noexcept;
    void reseedGenerators() noexcept;
    void reseedPhaseStreams() noexcept;
    void resetReleasedNotes() noexcept;
    void resetVoiceAllocation() noexcept;
    void clearMonoState() noexcept;
    void restartLfosForHandOver() noexcept;

    // Snapshot application steps
    bool restartsForSpectralModelChange (const EngineParameterSnapshot& next) const noexcept;
    bool structuralChange (const EngineParameterSnapshot& next) const noexcept;
    void updateRandomStreams (const EngineParameterSnapshot& next) noexcept;
    /** With an unchanged snapshot: takes back the applied values of the
        sub-blocks the engine writes after an apply; the rest still holds them. */
    void restoreEngineWrittenBlocks (const SynthParameterBlock& applied) noexcept;
    void applyVoiceLimit() noexcept;
    /** Moves the snapshot copy by the scenes; true when it moved an FX value. */
    bool applyScene() noexcept;
    /** True when a scene state's FX values differ from the rack configuration's. */
    static bool sceneFxDiffers (const FxRackConfiguration& rack, const SceneState& state) noexcept;
    /** The scene graph route: the scene re-evaluated at most once a millisecond
        while routes or the vector motion move it, and once more after they stop. */
    void applyAudioGraphScene (float vectorX, float vectorY) noexcept;
    void applyNoteHandlingLimits (int oldVoiceMode, int oldInputMode, int oldInputChannel, int oldMemberChannels) noexcept;
    void applyToVoices (bool synthChanged) noexcept;
    void restartLfosBeforeFirstBlock() noexcept;
    void configureLfos() noexcept;
    void configureLfo (Lfo& lfo, const LfoSettings& settings) noexcept;
    /** Stores a tempo (already within 20..400 BPM) in the MSEGs whose tempo differs and recomputes their steps. */
    void setMsegTempo (double tempoBpm) noexcept;
    void distributeTempo (double tempoBpm) noexcept;
    void restartTransportModulators() noexcept;
    void compileGlobalRoutes() noexcept;
    void clearSourceTableCaches() noexcept;
    void clearControllerState() noexcept;
    void resetMasterGain() noexcept;

    bool isPolyphonic() const noexcept;
    bool lfoIsGlobal (int lfo) const noexcept;
    bool msegIsGlobal (int mseg) const noexcept;
    bool lfo5to8Enabled (int lfo) const noexcept;
    BlockPlan planBlock (int numSamples, int numEvents) const noexcept;

    // Note handling and voice allocation
    void handleEvent (const EngineEvent& event) noexcept;
    void handleExpressionEvent (const EngineEvent& event) noexcept;
    void retriggerGlobalModulators (bool noKeyHeld) noexcept;
    void handleSustain (int channel, bool on) noexcept;
    void handlePolyNoteEvent (const EngineEvent& event) noexcept;
    void startPolyNote (const EngineEvent& event) noexcept;
    void releasePolyNote (const EngineEvent& event) noexcept;
    void handleAllNotes (const EngineEvent& event) noexcept;
    Voice& chooseVoiceForNote (int note, int channel) noexcept;
    Voice* replaceRepeatedKey (int note, int channel) noexcept;
    void updateNoteTracker (const EngineEvent& event) noexcept;
    bool referenceTrackingOn() const noexcept;
    void skipDraws (uint64_t draws) noexcept;
    void skipVoiceInitDraws (const Voice& voice) noexcept;
    void applyMidiExpressionToVoice (Voice& voice, int channel) noexcept;
    void refreshChannelExpression (int channel) noexcept;
    void refreshAllExpression() noexcept;
    void releaseSustainedNotes (int channel) noexcept;
    float bendSemitonesForChannel (int channel) const noexcept;
    void applyBendToVoice (Voice& voice) noexcept;
    void releaseOrSustain (Voice& voice, float releaseVelocity) noexcept;

    // Mono and legato notes
    void handleMonoNoteEvent (const EngineEvent& event) noexcept;
    void pressMonoNote (const EngineEvent& event) noexcept;
    void releaseMonoNote (int note, int channel, float releaseVelocity) noexcept;
    void handleMonoAllNotes (const EngineEvent& event) noexcept;
    void startMonoNote (int note, float velocity, int channel, bool fixedVelocity) noexcept;
    void changeMonoNote (int note, float velocity, int channel, bool fixedVelocity) noexcept;
    void finishMonoNote (Voice& voice, int note) noexcept;
    int latestHeldMonoNote() const noexcept;
    void clearMonoNoteStack() noexcept;
    bool prepareVoiceForStart (Voice& voice, int eventChannel, std::array<float, 2>& randomPair) noexcept;
    /** With a phase stream on: the voice's start-phase table and, for the noise source's stream, its start value. */
    void drawStartPhases (Voice& voice) noexcept;
    void consumeEvents (EngineEventCursor& cursor, EngineEventBuffer& buffer, int sampleIndex) noexcept;
    void advanceEngineModulators (EngineModulatorValues& values) noexcept;
    /** Which engine modulators advance: bit k for LFO k + 1, bit 8 + k for MSEG k + 1.
        Fixed for a block: the scopes, switches and routes it reads change only when a snapshot applies. */
    uint32_t engineModulatorRunMask() const noexcept;
    void advanceEngineModulators (EngineModulatorValues& values, uint32_t runMask) noexcept;
    void renderVoicesSample (const EngineModulatorValues& values, const BlockPlan& plan, bool lastSample, float& left,
                             float& right, std::array<float, sendCount>& sends) noexcept;
    void applyVoiceModulationContext (Voice& voice, const EngineModulatorValues& values) noexcept;
    void runControlRateModulation (const EngineModulatorValues& values, int sampleIndex, int numSamples,
                                   bool publishing) noexcept;
    void fillGlobalSources (const EngineModulatorValues& values) noexcept;
    void applyLfoOffsets (bool withRoutes) noexcept;
    void runParameterRouteTick() noexcept;
    uint32_t classifyRouteOffsets() const noexcept;
    static uint32_t classOfDestination (int row) noexcept;
    void runRouteTickActions (uint32_t classes, uint32_t tickClasses, ModulationUndoLog& undo) noexcept;
    void refreshVectorMotion (uint32_t tickClasses, ModulationUndoLog& undo) noexcept;
    void applyFxSlotStageRoutes() noexcept;
    /** The master gain that the level in dB gives with the last tick's masterGain offset. */
    float modulatedMasterGain (float levelDb) const noexcept;
    /** The last tick's offset of a parameter-destination row; 0 when it has none or it is not finite. */
    float routeOffsetOfRow (int row) const noexcept;
    /** The active voice below the voice limit with the newest note, lower index on ties; or null. */
    const Voice* newestVoiceBelowLimit() const noexcept;
    void fillNewestVoiceSources (const Voice& voice) noexcept;
    void applyLfoRatePositionsAndLevels() noexcept;
    void resetControlRateModulation() noexcept;
    void runFxStage (float& left, float& right, const std::array<float, sendCount>& sends) noexcept;
    void runFinishStage (float& left, float& right) noexcept;
    // Display record assembly (EngineDisplayAssembly.cpp)
    void publishDisplaySnapshot (int numSamples, float blockPeak) noexcept;
    /** Per note the highest velocity byte (1..127) of a sounding voice whose key is
        down, 0 for none; all 0 unless some source bank carries spectral frames. */
    std::array<uint8_t, midiNotes> heldKeyVelocities() const noexcept;
    /** Without a displayed voice: the source record, the offsets block, the
        wavetable positions, the scene layers and targets, the tunings and the sculpt mode. */
    void writeEngineStateWords (EngineDisplaySnapshot& record) const noexcept;
    /** Scene 0's depth and pad position moved by the vector routes. */
    void writeEnginePadOffsets (EngineDisplaySnapshot& record) const noexcept;
    /** The words every record takes from the engine: global LFOs and MSEGs,
        FX levels, route offsets and the engine's part of the offsets block. */
    void writeEngineModulatorWords (EngineDisplaySnapshot& record) const noexcept;

    //==============================================================================
    // Members in the engine's fixed order.
    MersenneTwister64 noteRandom;
    int32_t noteRandomSkip = 321;
    int32_t noteRandomStride = 407;
    /** The phase streams' first and extra generators with their skips and stride. */
    NoteRandomGenerator phaseStreams{ MersenneTwister64{}, MersenneTwister64{}, 320, 403, 407 };
    int32_t trackedNoteCount = 0;
    LaneTable releasedNotes;
    int64_t sampleClock = 0;
    std::array<std::array<uint8_t, midiNotes>, midiChannels> heldKeys {};
    std::array<SourceTableCache, 4> sourceTableCache {};
    SpectralStateSlots spectralStates;
    GrainStateSlots grainStates;
    PartialArraySlots partialArrays;
    SamplePlayerSlots samplePlayers;
    VoicePool voicePool;
    bool voicesBound = false; ///< finishVoicePool() has bound the voices
    int32_t voiceBudget = maxVoices;
    double renderLoadPerVoice = 0.0;
    std::vector<float> scratchLeft;
    std::vector<float> scratchRight;
    std::vector<std::array<float, sendCount>> scratchFrames;
    std::array<const WavetableBank*, 4> sourceBanks {};
    std::array<uint8_t, 4> bankHasSpectra {};
    uint64_t bankGeneration = 0;
    EngineParameterSnapshot currentSnapshot;
    SynthParameterBlock appliedSynthBlock;
    bool appliedOnce = false;
    float workingGain = 1.0f;
    SceneState sceneState;
    SceneState sceneStateWork;
    SceneEvaluationCache sceneCache;
    /** The eight custom scene lanes as modulation sources, held between evaluations. */
    std::array<float, SceneSetup::entryCount> sceneLanes {};
    bool sceneEvaluationActive = false;     ///< the scene graph route was active at its last evaluation
    int32_t sceneEvaluationCountdown = 0;   ///< samples until the scene graph route may evaluate again
    bool sceneHold = false;
    ArpSequencer arpSequencer;
    VectorMotionPlayer vectorMotion;
    float vectorMotionX = 0.0f;
    float vectorMotionY = 0.0f;
    float vectorMotionThird = 0.0f;
    uint8_t vectorMotionFlag = 0;
    std::array<Lfo, lfoCount> lfos {};
    MsegLanes msegs {}; ///< the global MSEG 1..4
    ModulationRouteSet routes;
    ModSources globalSources;
    ModOffsetBlock globalOffsets;
    ParameterModOffsets routeOffsets;
    int32_t routeTickCountdown = 0;
    uint32_t pendingRouteClasses = 0;
    float postSendRouteOffset = 0.0f; ///< the last tick's audio-graph post send offset
    int32_t motionHoldCountdown = 0;
    std::array<float, 3> heldMotionValues {}; ///< smoothing, rotation and the word after them
    bool routesTargetFxSlots = false;
    float glideSeconds = 0.0f;
    std::array<float, midiChannels> vectorWheelLanes {};
    std::unique_ptr<FxRack> activeFxRack;
    std::unique_ptr<FxRack> standbyFxRack;
    std::atomic<const FxRack*> publishedActiveFxRack{ nullptr }; ///< activeFxRack, stored after each swap (release)
    FinishStage finishStage;
    bool fxResetPending = false;
    bool renderedSinceReset = false;
    bool jumpRampsOnNextBlock = true;
    double sampleRate = 44100.0;

    // Transport, tempo and output gain
    double freeTempoBpm = 120.0;
    bool previousPlaying = false;
    float outputGain = 1.0f;
    EngineOutputStage outputStage;
    int64_t standbyTailSamples = 0;
    float standbyTailGain = 1.0f;
    int32_t controlIntervalSamples = 64;
    double smoothedControlLoad = 0.0;

    // MIDI and macro state
    ChannelState channels;
    std::array<float, macroCount> macroMidiValues {};
    std::array<float, macroCount> macroModulationOffsets {};
    uint64_t voiceNoteOnCounter = 0;
    uint64_t monoPressCounter = 0;
    int32_t lastMonoNote = -1;
    MonoNoteStack monoNoteStack;

    // Display
    std::atomic<bool> displayPublishEnabled { false };
    bool previousPublishEnabled = false;
    ScopeRing scope;
    float peakHold = 0.0f;
    float finishLevelDb = 0.0f;
    EngineDisplaySnapshot displayWork;
    EngineDisplayPublisher displayPublisher;

    int32_t maxBlockSize = 0;

    // Per-block change tracking of the snapshot apply
    uint64_t appliedSynthKey = 0; ///< the content keys of the last applied snapshot's parts; 0 when unknown
    uint64_t appliedRackKey = 0;

    // Voice runs between a block's events
public:
    /** Tests: false keeps every block with events on the per-sample voice
        path; true (the default) splits such a block at its events' offsets
        and renders the voices in runs between them. */
    void setVoiceRunsBetweenEvents (bool enabled) noexcept { voiceRunsBetweenEvents = enabled; }
    /** How many blocks with events rendered their voices in runs. */
    uint64_t getSplitBlockCount() const noexcept { return splitBlockCount; }

private:
    /** Adds every sounding voice's run of numSamples output samples from
        firstSample on to the scratch buffers (cleared first); the run's last
        sample is a publishing block's last when publishingLast. */
    void renderVoicesRun (int firstSample, int numSamples, bool publishingLast) noexcept;

    bool voiceRunsBetweenEvents = true;
    uint64_t splitBlockCount = 0;

    // Output decimation of two voices at once on the whole-block path
public:
    /** Tests: false makes every voice of a run decimate its own frames, one voice after the other. */
    void setDecimationPairing (bool enabled) noexcept { decimationPairing.enabled = enabled; }
    /** How many pairs of voice stretches were decimated together. */
    uint64_t getPairedDecimationCount() const noexcept { return decimationPairing.pairedStretches; }
    /** Tests: false keeps each voice's last steady chunk with the voice, its main filters run alone. */
    void setChunkPairing (bool enabled) noexcept { decimationPairing.chunksEnabled = enabled; }
    /** How many voices' last chunks ran their main filters beside another voice's. */
    uint64_t getPairedChunkCount() const noexcept { return decimationPairing.pairedChunks; }
    /** How many pairs of those chunks ran filters 3 and 4 side by side too. */
    uint64_t getPairedExtraChunkCount() const noexcept { return decimationPairing.pairedExtraChunks; }

private:
    DecimationPairing decimationPairing;
};

} // namespace velmor
