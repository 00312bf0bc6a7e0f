#pragma once

#include "engine/filters/CircuitFilterModel.h"
#include "engine/filters/CombResonator.h"
#include "engine/filters/DiffuserStage.h"
#include "engine/filters/FilterChannelBlocks.h"
#include "engine/filters/FilterChannelOptions.h"
#include "engine/filters/FilterKernels.h"
#include "engine/filters/LadderModel.h"
#include "engine/filters/ResponseBiquadStage.h"
#include "engine/filters/ResponseCascadeStage.h"
#include "engine/filters/SpectrumCascade.h"
#include "engine/filters/SteepKernel.h"
#include "engine/filters/TabledResponseStage.h"
#include "engine/filters/VoltageLadderModel.h"
#include "engine/sources/StateVariableFilter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmor
{

/** Engine filter models. The user's model choices cover 0..11; models 12..20
    are chosen by the processor's per-block filter update from further
    switches of a filter. */
enum class FilterModel : int
{
    clean = 0,
    ladder,
    ota12,
    comb,
    stateVariable,
    formant,
    voltageLp,
    palisade,
    contour,
    cinder,
    compass,
    prism,
    morphingStateVariable,
    onePole,
    allPassDispersion,
    phaserSum,
    phaserDifference,
    allPassHighPass,
    bandPassPair,
    dampedNegativeComb,
    fourPoleLoop
};

inline constexpr int filterModelCount = 21;

/** Formant frequencies (Hz) and levels of one vowel of the Formant model. */
struct VowelFormants
{
    std::array<float, 3> frequenciesHz;
    std::array<float, 3> levels;
};

inline constexpr int vowelCount = 5;

/** The paths of a channel whose every state lives in one record of it, so
    that two channels on the same path are twins when their records are the
    same bits (the twin rows of FilterRecordTwins.cpp): the solved circuits
    and the clean model's response stages. */
enum class FilterRecordPath : int
{
    none,
    circuitModel,  ///< models 4 and 7 to 11
    voltageLadder, ///< model 6
    steepKernel,   ///< the clean model's stages, first enabled first
    tabledStage,
    responseBiquad,
    responseCascade
};

inline constexpr int filterRecordPathCount = 7;

/** The switchable stages of a channel whose switch is a structural change. */
enum class FilterStageSwitch : int
{
    nonlinearSvf,
    responseCascade,
    ladderCircuit,
    responseBiquad,
    tabledStage,
    formantBank,
    combResonator,
    combCircuit
};

inline constexpr std::array<VowelFormants, vowelCount> vowelTable{ {
    { { 800.0f, 1150.0f, 2900.0f }, { 1.0f, 0.62f, 0.34f } },
    { { 400.0f, 1700.0f, 2600.0f }, { 1.0f, 0.58f, 0.32f } },
    { { 300.0f, 2200.0f, 3000.0f }, { 1.0f, 0.52f, 0.30f } },
    { { 500.0f, 1000.0f, 2400.0f }, { 1.0f, 0.64f, 0.36f } },
    { { 350.0f, 900.0f, 2200.0f }, { 1.0f, 0.60f, 0.34f } },
} };

/** One multi-model filter channel: every model, kernel and auxiliary stage
    lives in this one record at once, so that a model or option change never
    allocates. Each voice owns four, each effects rack slot two.

    Threads: `prepare` runs when the owner is prepared and is the only
    operation that allocates (it sizes the delay lines). Everything else runs
    on the owner's audio thread between samples: the owner writes the option
    fields, calls the setters, `setCutoffAndResonance` once per parameter
    update and `processSample` once per sample. Nothing locks, allocates or
    throws there.

    Structural changes (model, stage switches, second stage, mode between two
    non-bypass responses) are bridged click-free: the step between the last
    output and the first new output becomes an offset that decays with a 5 ms
    time constant. */
struct FilterUnit
{
    FilterUnit() = default;

    // ---- lifecycle -------------------------------------------------------

    /** Prepares for the render rate of `processSample`; hostRate is the host's
        block rate before oversampling (0 or less means half the render rate).
        Sizes the delay lines, then resets and refreshes every coefficient. */
    void prepare (double renderRate, double hostRate);

    /** Clears every state and delay line content; parameters stay. */
    void reset() noexcept;

    // ---- setters (audio thread, between samples) ---------------------------

    void setModel (int newModel) noexcept;
    void setMode (int newMode) noexcept;
    void setKernel (int newKernel) noexcept;
    void setVowels (int newVowelA, int newVowelB, float morph, float shiftSemitones) noexcept;
    void setFourPoleLoopEnabled (bool enabled) noexcept;
    void setSteepSplit (bool enabled, float spread) noexcept;
    void setSecondStage (bool enabled) noexcept;
    void setAllPassFeedback (float amount) noexcept;
    void setAllPassDelay (bool delayMode, int delayLength) noexcept;
    void setCombDamping (float dampingHz) noexcept;

    /** Switches a stage; a change clears that stage's states and arms the change-over. */
    void setStageEnabled (FilterStageSwitch stage, bool enabled) noexcept;

    /** The circuit models' duo revision and DC high-pass setting; a change
        that the active circuit hears (revision on model 10, high-pass on
        model 7) arms the change-over. */
    void setCircuitSettings (int duoRevision, int dcHighPass) noexcept;

    /** Clears the comb circuit's states but keeps its active delay length. */
    void resetCombCircuit() noexcept;

    /** The diffuser network: on at value >= 0.5, with the damping amount in
        percent and the level in dB. A changed switch clears the network's
        lines and damping states (and, served on demand, asks for or lets go
        of its lines) and arms no change-over; the three values are stored
        for its design. */
    void setDiffuser (float value, float dampingPercent, float levelDb) noexcept;

    /** The spectrum cascade from its settings block: a changed switch clears
        the cascade and arms the change-over; while on, the block is designed
        with a position offset (0..1), the resonance and a shift in semitones. */
    void configureSpectrumCascade (const CurveBank& block,
                                   float positionOffset,
                                   float resonance,
                                   float shiftSemitones) noexcept;

    // ---- channel options (FilterUnitOptions.cpp) -----------------------------
    // Each stores its values; a change restarts the states of its own stage.

    /** Comb distortion: a changed switch resets the stage first; then the settings are stored. */
    void setCombDistortion (bool enabled, float position, float drive, bool pad) noexcept;

    /** Returns the comb-distortion stage to its start: slots, index and counters 0, status -1. */
    void resetCombDistortion() noexcept;

    /** The phase network's switch and stage count (1..31); a change clears the
        network and recomputes the phase-feedback compensation gain. */
    void setPhaseNetwork (bool enabled, int stageCount) noexcept;

    /** The Vector Formants kernel's vowel position and structure (each 0..1). */
    void setVowelShape (float position, float structure) noexcept;

    /** The low/high balance of the balance-reading models and kernels (0..1). */
    void setLowHighBalance (float balance) noexcept;

    /** The all-pass chain's stage count (1..128); a change clears the chain. */
    void setAllPassStages (int stageCount) noexcept;

    /** Spectrum option: the formant bank switch, on at P1 >= 0.5; when on,
        the formant bank takes position P2 / 100, frequency scale P3, Q P4
        and level P5 dB. */
    void setSpectrumOption (const std::array<float, 5>& values) noexcept;

    /** Comb option: on at P1 >= 0.5; its states and the comb circuit's
        restart when the switch changes, or while on when P2 changes. */
    void setCombOption (const std::array<float, 6>& values) noexcept;

    /** Reverb option: the diffuser network (setDiffuser with P1, P2 and P3). */
    void setReverbOption (const std::array<float, 3>& values) noexcept;

    /** Biquad option: on at P1 >= 0.5, type P2 rounded to 0..3; its states
        restart when either changes. */
    void setBiquadOption (const std::array<float, 2>& values) noexcept;

    /** The Lumen, cascade and phase-blend circuit switches; a change clears
        that stage's states and arms the change-over. */
    void setLumenCircuit (bool enabled) noexcept;
    void setCascadeCircuit (bool enabled) noexcept;
    void setPhaseBlend (bool enabled) noexcept;

    /** The graphic block's design: the spectrum cascade (configureSpectrumCascade). */
    void designGraphicEq (const CurveBank& block, float position, float resonance, float pitchSemitones) noexcept;

    /** Clamps cutoff and resonance and designs the one path that will run. */
    void setCutoffAndResonance (float cutoff, float resonance) noexcept;

    /** Parameter step of the circuit models (4 and 7 to 12). */
    void updateCoefficients() noexcept;

    void updateFormantFilters() noexcept;
    void updateOnePoleCoefficient() noexcept;

    /** Loop precomputation of the Voltage LP model (model 6): its design for
        the channel's cutoff and resonance. */
    void precomputeVoltageLoop() noexcept;

    // ---- processing --------------------------------------------------------

    /** Filters one sample; drive is a linear gain (1..32 for the shaper),
        drive style 0..3 selects the shaper and any other value disables it. */
    float processSample (float input, float drive, int driveStyle) noexcept;

    /** x through post filter A and, with the second stage on LP or HP, B. */
    float processPostFilters (float x) noexcept;

    /** The owner skips this channel because nothing hears its output; the
        next processed sample starts from a reset, as a fresh channel would. */
    void suspend() noexcept
    {
        markChanged();
        suspended = true;
    }

    /** True when a zero input would give a zero output and leave every state
        as it is, so that the sample can be skipped (covers models 0 to 2). */
    bool restsOnSilence() const noexcept;

    /** True when this channel runs the plain ladder (model 1 without its
        circuit) in exactly the settings and states of `other`, so that the
        same input gives both the same output and the same next states. */
    bool isLadderTwinOf (const FilterUnit& other) const noexcept;

    /** Takes over the per-sample states of a twin that has just processed the
        sample this channel would have processed (see isLadderTwinOf). */
    void copyLadderStatesFrom (const FilterUnit& twin) noexcept;

    // ---- record --------------------------------------------------------------
    // Option fields are written by the owner between samples; stage switches
    // go through setStageEnabled so that their change-over is armed.

    /** The options the owner's configuration writes through the setters above. */
    FilterChannelOptions options;

    CombCircuit combCircuit;
    /** The spectrum cascade, run at twice the host rate. */
    SpectrumCascade spectrumCascade;
    bool spectrumCascadeEnabled = false;
    bool combCircuitEnabled = false;
    bool combCircuitSoftDriveSource = true;
    float combCircuitLength = 0.5f;
    float combCircuitCharacter = 0.0f;

    bool formantBankEnabled = false;

    /** Model 3's tuned comb resonator; the cutoff gives its pitch and the
        resonance its feedback. */
    CombResonator combResonator;
    bool combResonatorEnabled = false;
    CombResonatorInputs combResonatorInputs;
    /** The diffuser network tuned by the cutoff; it replaces the model while
        diffuserEnabled. Its lines come from lineMemory. */
    DiffuserStage diffuser;
    bool diffuserEnabled = false;

    /** The clean model's response stages (FilterUnitStages.cpp): the first
        enabled of steep split, tabled stage, response biquad and response
        cascade replaces the post filters. */
    ResponseCascadeStage responseCascade;
    bool responseCascadeEnabled = false;
    int cascadeOrder = 2; // 0..3; other values are clamped where the stage index is chosen

    NonlinearSvfPath nonlinearSvf;
    bool nonlinearSvfEnabled = false;

    /** Model 1's solved ladder circuit. */
    LadderModel ladderCircuit;
    bool ladderCircuitEnabled = false;
    ResponseBiquadStage responseBiquad;
    bool responseBiquadEnabled = false;
    SteepKernel steepKernel;
    bool steepSplitEnabled = false;
    float steepSplitSpread = 0.5f;
    TabledResponseStage tabledStage;
    bool tabledStageEnabled = false;

    double sampleRate = 44100.0;

    int model = 0;
    int mode = 0;
    int response = 0;
    bool secondStage = false;
    float extraAmount = 0.5f;

    AllPassChain allPass;
    std::array<float, 5> fourPoleStates{}; // four stages and the feedback state of model 20

    float dryCurrent = 0.0f;
    float dryTarget = 0.0f;
    float mixSmoothing = 0.0f;
    bool dryInitialised = false;
    bool hasOutput = false;
    bool changeOverPending = false;
    float lastOutput = 0.0f;
    float changeOverOffset = 0.0f;

    float cutoffHz = 1000.0f;
    float resonance = 0.0f;
    bool resonanceCompensation = false;
    int kernel = 0;

    /** The kernel records of the clean model, reached through filterKernelRows. */
    FilterKernelBank kernels;
    /** Vector Formants inputs written by the owner (0..1). */
    float vectorVowelPosition = 0.5f;
    float vectorVowelStructure = 0.5f;

    float compensationGain = 1.0f;

    StateVariableFilter postFilterA;
    StateVariableFilter postFilterB;
    std::array<StateVariableFilter, 3> formantFilters;

    int vowelA = 0;
    int vowelB = 3;
    float vowelMorph = 0.0f;
    float formantShift = 0.0f;
    std::array<float, 3> formantGains{ 1.0f, 0.55f, 0.35f };

    std::array<float, 4> ladderStates{};
    std::array<float, 3> ladderSaturations{};
    std::array<float, 2> otaStates{};

    FourPoleLoop fourPoleLoop;
    bool fourPoleLoopEnabled = false;
    float fourPoleLoopDrive = 1.0f;

    /** Model 6's solved ladder. */
    VoltageLadderModel voltageLadder;

    /** The circuit models 4 and 7 to 11. */
    CircuitFilterModel circuitModel;

    CombLine combLine;
    float combDampingHz = 0.0f;

    FormantCache formantCache;
    OnePoleCache onePoleCache;
    float onePoleCoefficient = 0.0f;
    float onePoleState = 0.0f;

    float cachedDrive = -1.0f;
    float driveNormaliser = 1.0f;

    bool suspended = false; ///< skipped by the owner: reset before the next processed sample

    // ---- delay-line memory -------------------------------------------------------
    /** The comb circuit's rings and the comb resonator's line in a block
        each, the diffuser's lines in a third one. A unit used on its own
        reserves both comb blocks in prepare and holds them, and the diffuser
        block when its diffuser is on at prepare. The voice pool sets
        lineMemory.servedOnDemand: then a comb path's block is wanted while
        the comb model has that path on (reset() and setStageEnabled say so),
        the diffuser block while the diffuser is on (setDiffuser), and all are
        served by the message thread (lineMemory.service()); until attached,
        a comb path is silent and the diffuser passes its input. */
    CombLineMemory lineMemory;
    // ---- per-frame shortcuts of the voice filter stage -----------------------

    /** When this channel rests on a silent input (0, or flushed to 0), does
        what processSample would do with it (output 0, no state moves) and
        returns true; otherwise returns false and changes nothing. */
    bool skipsSilentSample (float input) noexcept;

    /** When this channel is the ladder twin of `leader` (see isLadderTwinOf)
        and gets the same input, runs the sample once on the leader, takes
        over its states, stores the leader's output in `output` and returns
        true; otherwise returns false and changes nothing. */
    bool followsLadderTwin (FilterUnit& leader, float input, float drive, int driveStyle, float& output) noexcept;

    // ---- change tracking of those shortcuts ------------------------------------
    /** Counts the writes that can change what restsOnSilence and isLadderTwinOf
        read: every setter, reset, prepare, processed or skipped sample, suspend
        and state copy adds one. The shortcuts reuse a verdict while the count
        has not moved; code that writes those fields directly calls markChanged(). */
    void markChanged() noexcept { ++changeCount; }

private:
    uint64_t changeCount = 1;
    uint64_t restConfirmedAt = 0; ///< changeCount when restsOnSilence last held (0: never)

    /** The counts of both channels right after this channel last took over a
        twin's states: while neither has moved, the two are still twins. */
    const FilterUnit* twinLeader = nullptr;
    uint64_t twinLeaderCount = 0;
    uint64_t twinOwnCount = 0;

    void armChangeOver() noexcept;

    /** What both twin kinds take over besides their filter states: the dry
        mix, the change-over, the last output and the drive normaliser. */
    void copyOutputStatesFrom (const FilterUnit& twin) noexcept;

    /** The running record path's whole record from `twin` (FilterRecordTwins.cpp). */
    void takeOverRecordFrom (const FilterUnit& twin) noexcept;

    /** Runs the sample once on `leader`, takes over its states with
        `copyStates` and remembers both counts for the next verdict. */
    template <typename CopyStates>
    float
    shareSampleWith (FilterUnit& leader, float input, float drive, int driveStyle, CopyStates copyStates) noexcept;
    void prepareLadderCircuit (double clampedRate) noexcept;
    bool& stageSwitchField (FilterStageSwitch stage) noexcept;
    void designNonlinearSvf() noexcept;
    void designCombCircuit() noexcept;
    void designPostFiltersWithCompensation() noexcept;
    void designModelTail() noexcept;
    bool designKernel() noexcept;
    bool designModelZeroStages() noexcept;

    // The clean model's response stages (FilterUnitStages.cpp).
    void prepareModelZeroStages (double rate8k, double clampedRate) noexcept;
    void clearModelZeroStageStates() noexcept;
    /** Runs the first enabled response stage on e into y; false when none is enabled. */
    bool processModelZeroStage (float e, float& y) noexcept;
    /** True when the response stage that runs (if any) holds no state. */
    bool modelZeroStageRests() const noexcept;

    float applyDrive (float x, float input, float drive, int driveStyle) noexcept;
    float processModel (float x, float e, float drive) noexcept;
    float processClean (float x, float e, float drive) noexcept;
    float processKernel (float x, float drive, bool& handled) noexcept;
    float processLadder (float e) noexcept;
    float processLadderCircuit (float e, float drive) noexcept;
    float processOta (float e) noexcept;
    float processComb (float x, float e) noexcept;
    float processCombCircuit (float x) noexcept;
    float processCombLine (float e) noexcept;
    float processDampedNegativeComb (float e) noexcept;
    float processFormant (float e) noexcept;
    float processMorphingStateVariable (float e) noexcept;
    float processOnePole (float e) noexcept;
    float processAllPassChain (float e) noexcept;
    float processFourPoleLoop (float e, float drive) noexcept;
    float processDiffuser (float x) noexcept;
    float processSpectrumCascade (float x) noexcept;
    float readCombLine() const noexcept;
    float finishSample (float x, float y) noexcept;

    // Per-sample path of the plain ladder and the drive shaper it shares with the general path.
    float processPlainLadderSample (float x, float drive, int driveStyle) noexcept;
    float shapeDrive (float x, float drive, int driveStyle) noexcept;

    // ---- filter core: straight-line path of the clean model's post filters ----
    /** True when the clean model runs nothing but its post filters (no kernel,
        stage, diffuser or band response): the default sound's channel. Read
        from the settings on every sample, so that a direct field write counts. */
    bool runsCleanPostFilters() const noexcept;
    float processCleanPostFilterSample (float x, float drive, int driveStyle) noexcept;
    /** The general path's steps for a channel that runs a kernel (see
        runsKernel): the kernel takes the conditioned input and the raw drive,
        then the dry mix and change-over. */
    float processKernelSample (float x, float drive) noexcept;

    /** Every configuration without a straight-line path (processSample only dispatches). */
    float processGeneralSample (float input, float drive, int driveStyle) noexcept;

    /** The two networks' steps of processSample for both channels of a pair,
        the left one's values in the first lane (FilterNetworkPair.cpp). */
    static std::array<float, 2> processDiffuserPair (FilterUnit& left, FilterUnit& right, float a, float b) noexcept;
    static std::array<float, 2>
    processSpectrumCascadePair (FilterUnit& left, FilterUnit& right, float a, float b) noexcept;

public:
    /** Both channels of a filter through the same network, one step for the
        two: when neither is suspended, both run the diffuser (with lines) or
        both the spectrum cascade (at the same rate direction) and neither
        hands its input on under a settled bypass, writes what
        left.processSample (a, ...) and right.processSample (b, ...) would
        give into `output`, leaves every state as they would and returns
        true; otherwise returns false and changes nothing. A network takes no
        drive. Audio thread; allocates nothing. */
    static bool
    processNetworkPair (FilterUnit& left, FilterUnit& right, float a, float b, std::array<float, 2>& output) noexcept;

    /** The pair step of two channels on the same solved circuit (FilterCircuitPair.h). */
    friend struct FilterCircuitPair;

    /** Several chained clean twin pairs run side by side in vector lanes
        (ChainedCleanTwinLanes.h). */
    friend struct ChainedCleanTwinLanes;

    /** True when this channel runs the clean model's post filters (see
        runsCleanPostFilters) in exactly the settings and states of `other`,
        so that the same input gives both the same output and the same next
        states. */
    bool isCleanTwinOf (const FilterUnit& other) const noexcept;

    /** Takes over the per-sample states of a clean twin that has just
        processed the sample this channel would have processed. */
    void copyCleanStatesFrom (const FilterUnit& twin) noexcept;

    /** True when the clean model runs one of its kernels (a kernel that runs
        on the response, no diffuser, spectrum cascade or nonlinear high-pass
        ahead of it), on the kernel path of processSample. Read from the
        settings on every call. */
    bool runsKernel() const noexcept;

    /** True when this channel runs a kernel (see runsKernel) in exactly the
        settings and states of `other`, so that the same input gives both the
        same output and the same next states. */
    bool isKernelTwinOf (const FilterUnit& other) const noexcept;

    /** Takes over the running kernel's states from a kernel twin that has
        just processed the sample this channel would have processed. */
    void copyKernelStatesFrom (const FilterUnit& twin) noexcept;

    /** True when followsTwin would run this channel's next sample on
        `leader` as its kernel twin (given the same normal input): it is the
        leader's twin still, or again. */
    bool followsAsKernelTwin (const FilterUnit& leader) const noexcept;

    /** What `frames` samples of followsTwin leave on a kernel twin pair
        whose left channel has run them on its own: the right channel takes
        over the kernel's states and the output states, and both channels'
        counts are where the followed samples would leave them. */
    static void finishKernelTwinsRun (FilterUnit& left, FilterUnit& right, int frames) noexcept;

    /** processSample (x, drive, any style) for a channel that runs a kernel
        (see runsKernel) and is not suspended, on a normal float x (one its
        flush keeps): the count and the kernel path, without asking again
        which path the settings choose. For the runs of kernel twins. */
    float runKernelSample (float x, float drive) noexcept
    {
        markChanged();
        return processKernelSample (x, drive);
    }

    /** runKernelSample on `frames` inputs in turn (each a normal float, the
        same drive for all): output[i] and every state as the samples one by
        one leave them. The kernel's run step reads the settings once. */
    void runKernelFrames (const float* input, float* output, int frames, float drive) noexcept;

    /** runKernelFrames on two channels at once (two voices' filters) where
        both run the same kernel and it has a paired run (FilterKernelPairs.h):
        each channel's outputs and states exactly those of its own call.
        False, running nothing, for any other two. */
    static bool runKernelFramesPair (FilterUnit& a,
                                     const float* inputA,
                                     float* outputA,
                                     float driveA,
                                     FilterUnit& b,
                                     const float* inputB,
                                     float* outputB,
                                     float driveB,
                                     int frames) noexcept;

    /** The record path that this channel's sample runs (see
        FilterRecordPath): none unless a solved circuit or a response stage
        runs, with no network, kernel or nonlinear high-pass ahead of it.
        Read from the settings on every call. */
    FilterRecordPath recordPath() const noexcept;

    /** True when this channel runs a record path (see recordPath) in exactly
        the settings and states of `other`, the path's whole record included,
        so that the same input gives both the same output and the same next
        states. */
    bool isRecordTwinOf (const FilterUnit& other) const noexcept;

    /** Takes over the running record path's record from a twin that has just
        processed the sample this channel would have processed. */
    void copyRecordStatesFrom (const FilterUnit& twin) noexcept;

    /** True when the channel's sample runs a kernel or a record path: the
        paths whose twins a run of frames can leave to the left channel. */
    bool runsTwinPath() const noexcept { return runsKernel() || recordPath() != FilterRecordPath::none; }

    /** True when followsTwin would run this channel's next sample on
        `leader` as its kernel or record twin (given the same normal input). */
    bool followsAsPathTwin (const FilterUnit& leader) const noexcept;

    /** processSample (x, drive, driveStyle) for a channel that runs a twin
        path (see runsTwinPath) and is not suspended, on a normal float x:
        the kernel's sample without asking again which path runs, else the
        whole sample. For the runs of path twins. */
    float runPathSample (float x, float drive, int driveStyle) noexcept;

    /** runPathSample on `frames` inputs in turn (each a normal float, the
        same drive and style for all): output[i] and every state as the
        samples one by one leave them, the path chosen once. */
    void runPathFrames (const float* input, float* output, int frames, float drive, int driveStyle) noexcept;

    /** runPathFrames on two channels at once (two voices' filters) where
        both run the same response stage of the clean model, neither is
        suspended and their records pair (ResponseStageRuns.h): each
        channel's outputs and states exactly those of its own call. False,
        running nothing, for any other two. */
    static bool runStageFramesPair (FilterUnit& a,
                                    const float* inputA,
                                    float* outputA,
                                    float driveA,
                                    int driveStyleA,
                                    FilterUnit& b,
                                    const float* inputB,
                                    float* outputB,
                                    float driveB,
                                    int driveStyleB,
                                    int frames) noexcept;

private:
    /** The record path's samples of runPathFrames (see recordPath). */
    void runRecordFrames (
        FilterRecordPath path, const float* input, float* output, int frames, float drive, int driveStyle) noexcept;
    /** finishSample (input[i], output[i]) in turn, in place. */
    void finishFrames (const float* input, float* output, int frames) noexcept;
    /** The drive shaper on `count` inputs from `from` into `into`, as
        shapeDrive takes each (the record paths do not read its cache). */
    void shapeFrames (const float* from, float* into, int count, float drive, int driveStyle) noexcept;

public:

    /** finishKernelTwinsRun for either twin path: after `frames` samples the
        left channel has run on its own, the right one takes over the running
        kernel's or record's states and the output states, and both counts
        are where the followed samples would leave them. */
    static void finishPathTwinsRun (FilterUnit& left, FilterUnit& right, int frames) noexcept;

    /** followsLadderTwin for the straight-line configurations: when this
        channel is the ladder twin, the clean twin, the kernel twin or the
        record twin of `leader` and gets the
        same input, runs the sample once on the leader, takes over its states,
        stores the leader's output in `output` and returns true; otherwise
        returns false and changes nothing. A mono signal through the default
        sound's unspread filters costs one channel. */
    bool followsTwin (FilterUnit& leader, float input, float drive, int driveStyle, float& output) noexcept;

    // ---- main filter stage: both channels of a clean-model pair in one step (FilterUnitSampleSteps.h) ----
    /** left.processSample (a, drive, driveStyle) and right.processSample (b,
        drive, driveStyle) into outputs, when both channels run the clean
        model's post filters (see runsCleanPostFilters) and neither is
        suspended: the same outputs and states in fewer steps (a channel held
        in bypass only advances its states; twins with the same flushed input
        run once). Returns false and changes nothing otherwise. The
        configuration check is reused while neither channel's change count
        has moved since its last run here, so code that writes a switch
        directly calls markChanged(), as for the other shortcuts. */
    static bool processCleanPair (FilterUnit& left,
                                  FilterUnit& right,
                                  float a,
                                  float b,
                                  float drive,
                                  int driveStyle,
                                  std::array<float, 2>& outputs) noexcept;

    /** The usual frame of processCleanPair: when its last run left the two
        channels twins settled in bypass or fully wet (and neither count has
        moved since), the same non-zero flushed input at unity tanh drive runs
        once for both; output gets what each channel's own sample would give.
        Returns false and changes nothing otherwise. */
    static bool runsSettledCleanTwins (
        FilterUnit& left, FilterUnit& right, float input, float drive, int driveStyle, float& output) noexcept;

private:
    uint64_t cleanPairConfirmedAt =
        0; ///< changeCount right after this channel's last run in processCleanPair (0: never)

    /** What a left channel's last run in processCleanPair found, for the next
        run while neither count has moved: 0 nothing, else the pair are twins
        settled in one of the straight-line states (see CleanTwinState). */
    uint8_t cleanTwinState = 0;

    /** The settled twin state this channel and its right twin rest in after a
        shared sample (0: none): held in bypass, or fully wet on the low-pass. */
    uint8_t settledCleanTwinState() const noexcept;

    /** The shared sample of settled twins with a non-zero flushed input at
        unity tanh drive: exactly cleanSampleSteps on both, for the state that
        settledCleanTwinState found. Returns the output of both. */
    float runSettledCleanTwins (FilterUnit& right, float x, uint8_t state) noexcept;

    /** processCleanPostFilterSample's steps, inline for both of its callers. */
    float cleanSampleSteps (float x, float drive, int driveStyle) noexcept;

    /** True when this channel's states are copies of `leader`'s (see isCleanTwinOf). */
    bool sharesCleanSampleWith (const FilterUnit& leader) const noexcept;

    /** followsTwin for a channel that runs a kernel (see isKernelTwinOf). */
    bool followsKernelTwin (FilterUnit& leader, float input, float drive, int driveStyle, float& output) noexcept;

    /** True when followsTwin would run this channel's next sample on `leader`
        as its record twin (see isRecordTwinOf). */
    bool followsAsRecordTwin (const FilterUnit& leader) const noexcept;

    // ---- main filter stage over a run of frames (FilterUnitSampleSteps.h) ----
public:
    /** The settled twin state (a filterSampleSteps::CleanTwinState) in which
        runsSettledCleanTwins runs the pair's next sample when its input and
        drive allow: the one the pair's last run in processCleanPair found,
        while neither channel's count has moved since; 0 otherwise. */
    static uint8_t settledCleanTwinsOf (const FilterUnit& left, const FilterUnit& right) noexcept;

    /** What `frames` samples of runsSettledCleanTwins leave besides the left
        channel's post filter A states, which the caller has advanced in
        place: the counts and confirmed counts of both channels, the right
        channel's copies of those states and both last outputs. */
    static void finishSettledCleanTwinsRun (FilterUnit& left, FilterUnit& right, int frames, float lastOutput) noexcept;

    /** For a pair whose two channels get inputs that differ: the state (a
        filterSampleSteps::CleanTwinState) each channel's own clean sample
        rests in, when processCleanPair's confirmed configuration still holds
        (neither count has moved since its last run there), so that its next
        frame with two different normal inputs at unity tanh drive runs each
        channel's post filter on its own in that state; { 0, 0 } when either
        channel has none. */
    static std::array<uint8_t, 2> settledCleanApartOf (const FilterUnit& left, const FilterUnit& right) noexcept;

    /** What `frames` such frames of processCleanPair leave besides each
        channel's post filter A states, which the caller has advanced in place:
        the counts and confirmed counts of both channels, the pair's twin
        verdict (none: the channels ran apart) and both last outputs. */
    static void finishSettledCleanApartRun (FilterUnit& left,
                                            FilterUnit& right,
                                            int frames,
                                            std::array<float, 2> lastOutputs) noexcept;

    /** True when the pair's next frames of processCleanPair, on the same
        normal input for both channels at unity tanh drive, take the shared
        sample of twins whose two post filters run chained (the second stage
        of a low- or high-pass) with the dry mix settled at exactly 0 or 1:
        the configuration still confirmed, the right channel's states copies
        of the left one's. */
    static bool runsChainedCleanTwins (const FilterUnit& left, const FilterUnit& right) noexcept;

    /** processCleanPair (left, right, inputs[i], inputs[i], 1, 2, ...) for
        the frames i < frames in turn, for a pair that runsChainedCleanTwins
        takes, each output (both channels') into outputs[i]: each post filter
        runs over the frames in turn on local states, written back once with
        everything else those frames leave. Stops at the first input that is
        not a normal float; returns the frames run (0 when the pair is not in
        that state). Audio thread; allocates nothing. */
    static size_t
        runChainedCleanTwins (FilterUnit& left, FilterUnit& right, const float* inputs, float* outputs, size_t frames) noexcept;

    /** The change count and the clean pair's confirmed count, for lockstep
        checks of code that writes them for many samples at once. */
    std::array<uint64_t, 2> changeCounts() const noexcept { return { changeCount, cleanPairConfirmedAt }; }
};

// The per-sample checks of the owner's skips, inline so that the routing's
// frame loop pays no call for them.

namespace filterUnitChecks
{
/** True when every value is 0 or -0 (NaN is not 0): one OR over the bit patterns. */
template <size_t n>
inline bool allZero (const std::array<float, n>& values) noexcept
{
    uint32_t bits = 0;
    for (const float v : values)
        bits |= std::bit_cast<uint32_t> (v);
    return (bits & 0x7fffffffu) == 0u;
}

/** Float equality of four values (NaN never matches): one vector compare with SSE2. */
inline bool allEqual (const std::array<float, 4>& a, const std::array<float, 4>& b) noexcept
{
#if defined(__SSE2__)
    return _mm_movemask_ps (_mm_cmpeq_ps (_mm_loadu_ps (a.data()), _mm_loadu_ps (b.data()))) == 0xf;
#else
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
#endif
}

inline bool allEqual (const std::array<float, 3>& a, const std::array<float, 3>& b) noexcept
{
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}
} // namespace filterUnitChecks

inline bool FilterUnit::restsOnSilence() const noexcept
{
    if (changeOverPending || changeOverOffset != 0.0f || dryCurrent != dryTarget || diffuserEnabled ||
        spectrumCascadeEnabled)
        return false;

    using filterUnitChecks::allZero;
    switch (model)
    {
        case 0:
        {
            // A kernel that runs rests by its own record's states, a response
            // stage that runs by its own; the rest are the checked filters.
            const bool kernelRuns = filterKernelRunsOn (kernel, response) && !(nonlinearSvfEnabled && response == 1);
            if (kernelRuns && !filterKernelRows[static_cast<std::size_t> (kernel)].restsOnSilence (kernels))
                return false;
            const bool anyStage =
                steepSplitEnabled | tabledStageEnabled | responseBiquadEnabled | responseCascadeEnabled;
            if (!kernelRuns && anyStage && !modelZeroStageRests())
                return false;
            return nonlinearSvf.s1 == 0.0 && nonlinearSvf.s2 == 0.0 && postFilterA.ic1eq == 0.0f &&
                   postFilterA.ic2eq == 0.0f && postFilterB.ic1eq == 0.0f && postFilterB.ic2eq == 0.0f;
        }
        case 1:
            return !ladderCircuitEnabled && allZero (ladderStates) && allZero (ladderSaturations);
        case 2:
            return allZero (otaStates);
        default:
            return false;
    }
}

inline bool FilterUnit::skipsSilentSample (float input) noexcept
{
    if (suspended || flushFloat (input) != 0.0f)
        return false;
    // A skipped sample moves no state the rest check reads: its verdict holds until the next write.
    if (restConfirmedAt != changeCount && !restsOnSilence())
        return false;
    lastOutput = 0.0f;
    hasOutput = true;
    markChanged();
    restConfirmedAt = changeCount;
    return true;
}

inline bool FilterUnit::isLadderTwinOf (const FilterUnit& other) const noexcept
{
    // Everything the plain ladder's sample reads, settings first.
    return model == 1 && other.model == 1 && !ladderCircuitEnabled && !other.ladderCircuitEnabled && !suspended &&
           !other.suspended && !diffuserEnabled && !other.diffuserEnabled && !spectrumCascadeEnabled &&
           !other.spectrumCascadeEnabled && response == other.response && secondStage == other.secondStage &&
           onePoleCoefficient == other.onePoleCoefficient && resonance == other.resonance &&
           mixSmoothing == other.mixSmoothing && dryTarget == other.dryTarget && dryCurrent == other.dryCurrent &&
           changeOverPending == other.changeOverPending && changeOverOffset == other.changeOverOffset &&
           (!changeOverPending || lastOutput == other.lastOutput) &&
           filterUnitChecks::allEqual (ladderStates, other.ladderStates) &&
           filterUnitChecks::allEqual (ladderSaturations, other.ladderSaturations);
}

inline void FilterUnit::copyLadderStatesFrom (const FilterUnit& twin) noexcept
{
    markChanged();
    ladderStates = twin.ladderStates;
    ladderSaturations = twin.ladderSaturations;
    copyOutputStatesFrom (twin);
}

inline void FilterUnit::copyOutputStatesFrom (const FilterUnit& twin) noexcept
{
    dryCurrent = twin.dryCurrent;
    changeOverPending = twin.changeOverPending;
    changeOverOffset = twin.changeOverOffset;
    lastOutput = twin.lastOutput;
    hasOutput = twin.hasOutput;
    cachedDrive = twin.cachedDrive;
    driveNormaliser = twin.driveNormaliser;
}

template <typename CopyStates>
inline float FilterUnit::shareSampleWith (
    FilterUnit& leader, float input, float drive, int driveStyle, CopyStates copyStates) noexcept
{
    const float output = leader.processSample (input, drive, driveStyle);
    copyStates (leader);
    twinLeader = &leader;
    twinLeaderCount = leader.changeCount;
    twinOwnCount = changeCount;
    return output;
}

inline bool
FilterUnit::followsLadderTwin (FilterUnit& leader, float input, float drive, int driveStyle, float& output) noexcept
{
    // After a shared sample the states are copies and no setting has moved
    // while neither count has: the full comparison would agree.
    const bool stillTwins =
        twinLeader == &leader && twinLeaderCount == leader.changeCount && twinOwnCount == changeCount;
    if (!stillTwins && !isLadderTwinOf (leader))
        return false;
    output = shareSampleWith (
        leader, input, drive, driveStyle, [this] (const FilterUnit& twin) { copyLadderStatesFrom (twin); });
    return true;
}

// ---- filter core: the straight-line configuration check and the twin sharing, inline for the sample
// path and the routing's frame loop ----

inline bool FilterUnit::runsKernel() const noexcept
{
    return model == 0 && !(diffuserEnabled | spectrumCascadeEnabled) && !(nonlinearSvfEnabled && response == 1) &&
           filterKernelRunsOn (kernel, response);
}

inline bool FilterUnit::runsCleanPostFilters() const noexcept
{
    // Everything processClean and the general path check before the post
    // filters (no kernel, stage, diffuser, spectrum cascade, nonlinear
    // high-pass or band response 6..8); the switches are ORed bitwise, one
    // test for all of them.
    const bool anyStage = steepSplitEnabled | tabledStageEnabled | responseBiquadEnabled | responseCascadeEnabled |
                          diffuserEnabled | spectrumCascadeEnabled;
    return model == 0 && kernel == 0 && !anyStage && !(nonlinearSvfEnabled && response == 1) &&
           (response < 6 || response > 8);
}

inline void FilterUnit::copyCleanStatesFrom (const FilterUnit& twin) noexcept
{
    markChanged();
    postFilterA.ic1eq = twin.postFilterA.ic1eq;
    postFilterA.ic2eq = twin.postFilterA.ic2eq;
    postFilterB.ic1eq = twin.postFilterB.ic1eq;
    postFilterB.ic2eq = twin.postFilterB.ic2eq;
    copyOutputStatesFrom (twin);
}

inline bool
FilterUnit::followsTwin (FilterUnit& leader, float input, float drive, int driveStyle, float& output) noexcept
{
    if (model == 1)
        return followsLadderTwin (leader, input, drive, driveStyle, output);
    if (runsKernel())
        return followsKernelTwin (leader, input, drive, driveStyle, output);
    if (recordPath() != FilterRecordPath::none)
    {
        if (!followsAsRecordTwin (leader))
            return false;
        output = shareSampleWith (
            leader, input, drive, driveStyle, [this] (const FilterUnit& twin) { copyRecordStatesFrom (twin); });
        return true;
    }

    // After a shared sample the states are copies and no setter has run while
    // neither count has moved; the switches that are written directly are
    // checked again.
    const bool stillTwins = twinLeader == &leader && twinLeaderCount == leader.changeCount &&
                            twinOwnCount == changeCount && runsCleanPostFilters() && leader.runsCleanPostFilters() &&
                            response == leader.response && resonanceCompensation == leader.resonanceCompensation;
    if (!stillTwins && !isCleanTwinOf (leader))
        return false;
    output = shareSampleWith (
        leader, input, drive, driveStyle, [this] (const FilterUnit& twin) { copyCleanStatesFrom (twin); });
    return true;
}

inline bool FilterUnit::followsAsKernelTwin (const FilterUnit& leader) const noexcept
{
    // After a shared sample the states are copies and no setter has run while
    // neither count has moved; the inputs the owner writes directly are
    // checked again.
    const bool stillTwins = twinLeader == &leader && twinLeaderCount == leader.changeCount &&
                            twinOwnCount == changeCount && runsKernel() && leader.runsKernel() &&
                            kernel == leader.kernel && response == leader.response &&
                            extraAmount == leader.extraAmount && vectorVowelPosition == leader.vectorVowelPosition &&
                            vectorVowelStructure == leader.vectorVowelStructure;
    return stillTwins || isKernelTwinOf (leader);
}

inline bool
FilterUnit::followsKernelTwin (FilterUnit& leader, float input, float drive, int driveStyle, float& output) noexcept
{
    if (!followsAsKernelTwin (leader))
        return false;
    output = shareSampleWith (
        leader, input, drive, driveStyle, [this] (const FilterUnit& twin) { copyKernelStatesFrom (twin); });
    return true;
}

inline FilterRecordPath FilterUnit::recordPath() const noexcept
{
    if (diffuserEnabled | spectrumCascadeEnabled)
        return FilterRecordPath::none;
    switch (model)
    {
        case 0:
            // The clean model's stages run where no kernel and no nonlinear high-pass does.
            if ((nonlinearSvfEnabled && response == 1) || filterKernelRunsOn (kernel, response))
                return FilterRecordPath::none;
            if (steepSplitEnabled)
                return FilterRecordPath::steepKernel;
            if (tabledStageEnabled)
                return FilterRecordPath::tabledStage;
            if (responseBiquadEnabled)
                return FilterRecordPath::responseBiquad;
            if (responseCascadeEnabled)
                return FilterRecordPath::responseCascade;
            return FilterRecordPath::none;
        case 4:
        case 7:
        case 8:
        case 9:
        case 10:
        case 11:
            return FilterRecordPath::circuitModel;
        case 6:
            return FilterRecordPath::voltageLadder;
        default:
            return FilterRecordPath::none;
    }
}

inline bool FilterUnit::followsAsRecordTwin (const FilterUnit& leader) const noexcept
{
    // After a shared sample the states are copies and no setter has run while
    // neither count has moved; the switches that are written directly are
    // checked again.
    const FilterRecordPath path = recordPath();
    const bool stillTwins = twinLeader == &leader && twinLeaderCount == leader.changeCount &&
                            twinOwnCount == changeCount && path != FilterRecordPath::none &&
                            path == leader.recordPath() && model == leader.model && response == leader.response;
    return stillTwins || isRecordTwinOf (leader);
}

inline bool FilterUnit::followsAsPathTwin (const FilterUnit& leader) const noexcept
{
    return runsKernel() ? followsAsKernelTwin (leader) : followsAsRecordTwin (leader);
}

inline float FilterUnit::runPathSample (float x, float drive, int driveStyle) noexcept
{
    return runsKernel() ? runKernelSample (x, drive) : processSample (x, drive, driveStyle);
}

inline void FilterUnit::finishPathTwinsRun (FilterUnit& left, FilterUnit& right, int frames) noexcept
{
    if (right.runsKernel())
    {
        finishKernelTwinsRun (left, right, frames);
        return;
    }
    // Each followed sample counts one write on either channel (the left one's
    // own samples have counted theirs) and leaves the twins' counts behind.
    right.changeCount += static_cast<uint64_t> (frames);
    right.takeOverRecordFrom (left);
    right.copyOutputStatesFrom (left);
    right.twinLeader = &left;
    right.twinLeaderCount = left.changeCount;
    right.twinOwnCount = right.changeCount;
}

inline void FilterUnit::finishKernelTwinsRun (FilterUnit& left, FilterUnit& right, int frames) noexcept
{
    // Each followed sample counts one write on either channel (the left one's
    // own samples have counted theirs) and leaves the twins' counts behind.
    right.changeCount += static_cast<uint64_t> (frames);
    filterKernelRows[static_cast<std::size_t> (right.kernel)].takeOver (right.kernels, left.kernels);
    right.copyOutputStatesFrom (left);
    right.twinLeader = &left;
    right.twinLeaderCount = left.changeCount;
    right.twinOwnCount = right.changeCount;
}

} // namespace velmor
