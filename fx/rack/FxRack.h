#pragma once

#include "engine/snapshot/FxRackConfiguration.h"
#include "engine/sources/LinearRamp.h"
#include "engine/sources/StateVariableFilter.h"
#include "fx/rack/FxRackSlot.h"
#include "fx/rack/dsp/FixedSampleDelay.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace velmor
{

/** Held meter values of a rack in dB, for the editor. */
struct FxRackMeterLevels
{
    std::array<float, 16> inputDb{};
    std::array<float, 16> outputDb{};
    std::array<float, 16> reductionDb{};
    float branchADb = -72.0f; ///< branch A, or the dry path in SEND / RETURN
    float branchBDb = -72.0f; ///< branch B, or the return
    float outputDbRack = -72.0f;
};

/** The per-sample modulation offsets that the engine writes into the active
    rack: per slot input, output, position and mix offsets and the branded
    stages' offsets (groups of 16 from float 100), then 16 control offsets
    per slot (from float 356). The first 100 floats are not read. */
using FxRackModulation = std::array<float, 612>;

/** Routing modes of the classic topology. */
enum class FxRoutingMode : int32_t
{
    linear = 0,
    parallel = 1,
    sendReturn = 2
};

/** One FX rack runtime: 16 preallocated slots, the classic topology
    (LINEAR, PARALLEL A/B, SEND / RETURN, then POST, with branch latency
    alignment and level matching) and the bus graph.

    The engine owns two: instance 0 starts as the active rack, instance 1 as
    the standby rack that rings out the previous sound's tails after a preset
    change. prepare() sizes every buffer and is the only operation that
    allocates (engine prepare, off the audio thread). reset(), configure(),
    the processing calls and the meter calls run on the audio thread and
    allocate, lock and throw nothing; getMeterLevels() runs on the message
    thread and reads the held meters without a lock. */
struct FxRack
{
    static constexpr int slotCount = 16;
    static constexpr int modulationSize = 612;
    static constexpr int meterCount = 51;
    static constexpr int branchAMeter = 48;
    static constexpr int branchBMeter = 49;
    static constexpr int outputMeter = 50;

    explicit FxRack (int rackIndex) noexcept;

    // ---- records ---------------------------------------------------------------
    float cachedPostSendLevel = -1.0f;
    float cachedPostSendGain = 0.0f;
    FxRackConfiguration config{};
    std::array<float, modulationSize> modulation{};
    double sampleRate = 44100.0;
    double dcCoefficient = 0.0;
    float keyNoteOffset = 0.0f;
    float keySmoothing = 0.0f;
    int instance = 0;
    std::array<FxRackSlot, slotCount> slots{};
    LinearRamp parallelMixRamp;
    std::array<FixedSampleDelay, 2> branchDelay{};
    int latencyA = 0;
    int latencyB = 0;
    int latencyPost = 0;
    int latencyMain = 0;
    LinearRamp sendRamp;
    LinearRamp returnRamp;
    LinearRamp dryRamp;
    float inputPower = 0.0f;
    float outputPower = 0.0f;
    float levelMatchGain = 1.0f;
    float levelMatchCoefficient = 0.0f;
    int reportedLatency = 0;
    bool anySlotActive = false;
    std::array<float, 4> busInput{};
    int tailCountdown = 0;
    std::array<StateVariableFilter, 8> splitFilter{};
    std::array<float, meterCount> peak{};
    // Written by the audio thread once per block, read by the editor's meters.
    std::array<std::atomic<float>, meterCount> held{};

    /** The classic topology in use. A new routing mode takes over only after
        the output has faded out over 5 ms; it stays silent while the new
        mode's branch alignment delays fill and then fades back in. The
        alignment and the return level change with the mode, and a switch in
        mid-signal would otherwise step. */
    int32_t activeRoutingMode = 0;
    LinearRamp routingFade;
    int routingHoldSamples = 0; ///< silence while the new mode's alignment delays fill

    /** The content key of the configuration `config` was last copied from; 0 when unknown. */
    uint64_t configuredKey = 0;

    /** With every slot empty: the samples until all slot ramps rest, after
        which the classic LINEAR path has no slot work left; -1 while a slot
        holds an effect or a processor. Set by configure(), reset() and
        updateSlotMixTargets(), the only writers of the slot ramps. */
    int emptySlotsRampSamples = -1;

    // ---- lifecycle ---------------------------------------------------------------
    /** Sizes every rate-dependent buffer, then configures with the stored configuration and resets. Allocates. */
    void prepare (double newSampleRate);

    /** Reserves the sample blocks of the slot engines whose slots now hold an
        effect that needs one, the lines of the slots that run the clean delay
        and of the slot filters on the comb model, and frees the blocks the
        audio thread has let go of. Message thread (also the processor's
        prepare); safe while audio runs, since each block is handed over
        through its own atomics. Returns false when a reservation failed (that
        slot reports it and stays silent). */
    bool serviceMemory() const noexcept;
    /** Marks the slot engines wanted whose slots hold an effect that needs a
        sample block in `configuration` (the sound about to play), and the
        delay and comb lines its slots will run, so that the next
        serviceMemory reserves them before the first block. Changes no other
        slot state; the first block's configure settles the rest. Message
        thread, while the audio thread does not run (prepare). */
    void wantMemoryFor (const FxRackConfiguration& configuration) noexcept;
    /** True when a slot waits for its block or holds one it no longer needs. Any thread. */
    bool needsMemoryService() const noexcept;
    /** Clears tails, meters, bus and level-match states; ramps jump to their targets. */
    void reset() noexcept;

    /** Takes a copy of the configuration and retargets every slot; impulse responses are shared, not copied. */
    void configure (const FxRackConfiguration& configuration) noexcept;

    /** The same for a caller that names the configuration's content with a
        key (0: unknown). A key that is not 0 and equals the key of the last
        keyed call promises the same content as then: the rack's own copy,
        which configure() only clamps (clamping again changes nothing), is
        retargeted without copying the large record again. Every other
        writer of `config` drops the key.

        A caller that also names the key of the content before (previousKey)
        and the slots that moved since (movedSlots, bit n: slot n) has only
        those slots and the small rest of the record copied, when the rack's
        copy still holds that earlier content: the other slots are
        retargeted from the rack's own copy as for an unchanged key. */
    void configure (const FxRackConfiguration& configuration,
                    uint64_t contentKey,
                    uint64_t previousKey = 0,
                    uint32_t movedSlots = FxRackConfiguration::everySlot) noexcept;

    /** Copies the scene-driven legacy values and retargets the slots' mix ramps; nothing else changes. */
    void updateSlotMixTargets (const FxRackConfiguration& configuration) noexcept;

    /** Releases the freeze and hold controls in the rack's own configuration
        (the standby rack's tail must decay) and reconfigures the slots. */
    void releaseHeldControls() noexcept;

    // ---- meters --------------------------------------------------------------------
    void clearMeters() noexcept { peak.fill (0.0f); }
    void decayMeters (int numSamples) noexcept;
    void getMeterLevels (FxRackMeterLevels& levels) const noexcept;
    static void updatePeak (float& peakValue, float left, float right) noexcept;
    void clearModulation() noexcept { modulation.fill (0.0f); }

    // ---- processing ------------------------------------------------------------------
    /** One stereo sample through one slot, in place. Indexes outside 0..15 do nothing. */
    void processSlot (int slotIndex, float& left, float& right) noexcept;

    /** One stereo frame through the classic topology: the routing mode, then POST, then level match. */
    void processClassic (float& left, float& right) noexcept;

    /** One stereo frame through the bus graph with the voices' bus and direct outputs. */
    void processSample (float& left,
                        float& right,
                        float bus1Left,
                        float bus1Right,
                        float bus2Left,
                        float bus2Right,
                        float directLeft,
                        float directRight) noexcept;

    /** Offsets of the modulation block, per slot. */
    float modulationAt (int group, int slotIndex) const noexcept
    {
        return modulation[static_cast<size_t> (100 + 16 * group + slotIndex)];
    }
    float controlOffset (int slotIndex, int control) const noexcept
    {
        return modulation[static_cast<size_t> (356 + 16 * slotIndex + control)];
    }

private:
    void configureSlot (int slotIndex) noexcept;
    void updateLatency() noexcept;
    int slotLatency (int slotIndex) const noexcept;
    void runProcessor (int slotIndex, float& left, float& right) noexcept;
    void refreshProcessorCoefficients (int slotIndex) noexcept;
    void runBrandedStage (int slotIndex, float& left, float& right) noexcept;
    void runSlotList (int bus, float& left, float& right) noexcept;
    bool slotIsActive (int slotIndex) const noexcept;
    void applyLevelMatch (float inputLeft, float inputRight, float& left, float& right) noexcept;
    void applyRoutingFade (float& left, float& right) noexcept;
    void updateEmptySlotsRampSamples() noexcept;
    void processEmptyLinear (float& left, float& right) noexcept;
    /** configure() body; sameContent: `configuration` is the rack's own copy,
        configured before under the same key. Otherwise the slots in
        `copiedSlots` and the rest of the record are copied from it. */
    void configureContent (const FxRackConfiguration& configuration,
                           bool sameContent,
                           uint32_t copiedSlots = FxRackConfiguration::everySlot) noexcept;
    bool restsEmpty (int slotIndex) const noexcept;
    void refreshEmptySlot (int slotIndex) noexcept;
    void retargetRackRampsAndSplit() noexcept;
    void passEmptyLinear (float& left, float& right) noexcept;
    void updateLevelMatchGain (float instantInput) noexcept;
};

/** A ramp gets a new target only when it moves by at least 1e-6; it then runs
    max(1, (int) (ramp time x rate)) steps, or jumps when its ramp time is not positive. */
void setRampTarget (LinearRamp& ramp, float target) noexcept;

/** True for the Space Reverb set up for shimmer tails: tank circuit off, mode "Shimmer", shimmer tails on. */
bool holdsShimmerTails (const FxSlotConfig& slot) noexcept;

} // namespace velmor
