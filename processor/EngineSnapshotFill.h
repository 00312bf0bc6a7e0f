#pragma once

#include "engine/EngineParameterSnapshot.h"
#include "processor/ParameterValueCache.h"
#include "processor/SceneTargetWords.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace velmor
{

/** What the snapshot fill needs besides the parameter values: per-block values
    of the processor and its audio-thread mirrors. Built on the audio thread. */
struct SnapshotFillContext
{
    double tempoBpm = 120.0; ///< the block tempo, unclamped
    int qualityMode = 1;     ///< the effective quality mode 0..2
    int voiceLimit = 16;     ///< the effective voice limit
    std::array<float, 8> macroValues{};
    int fxRoutingMode = 0;
    std::array<int, 16> fxSlotBranches{};
    std::array<int, 16> fxRackOrder{ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };
    /** The parameter batch generation: odd while a batch is open. */
    const std::atomic<uint64_t>* batchGeneration = nullptr;
    /** A timed preset audition with motion is playing (span above 0). */
    bool auditionMotion = false;
    float auditionSpanSeconds = 0.0f;
    float auditionProgress = 0.0f;

    /** The macro range of a matrix route as the macro panel set it. */
    struct RouteRange
    {
        bool enabled = false;
        float minimum = 0.0f;
        float maximum = 0.0f;
    };
    std::array<RouteRange, 64> routeRanges{};

    /** Pending FX hold words per slot: effective type x 2 + hold state, 0 = none. */
    std::array<int, 16> fxHoldWords{};

    /** The hardware-moved scene targets and the copies last pushed to their parameters; null when none. */
    const SceneTargetWords* sceneTargets = nullptr;
    const SceneTargetWords* pushedSceneTargets = nullptr;

    /** What the vector motion reads besides parameters: the published
        recorded path (null when none) with its revision, and the live
        values of the editor's pad as loaded for this block. */
    struct VectorMotionInputs
    {
        const VectorMotionPath* path = nullptr;
        uint64_t pathRevision = 0;
        bool live = false;
        float liveX = 0.0f;
        float liveY = 0.0f;
        uint64_t restartRequest = 0;
        uint64_t seekRequest = 0;
        float seekPosition = 0.0f;
    };
    VectorMotionInputs vectorMotion{};
};

/** The values of the batch-protected groups taken from the last block without
    an open parameter batch. Owned by the processor; audio thread only. */
struct SnapshotBatchCache
{
    std::array<FmOperatorBankSettings, 4> sourceFmBanks{};
    SceneBlock scene{};
};

/** Fills every block of `snapshot` from the cached parameter values. Audio
    thread: atomic loads only; allocates nothing, locks nothing. */
void fillEngineSnapshot (EngineParameterSnapshot& snapshot,
                         const ParameterValueCache& values,
                         const SnapshotFillContext& context,
                         SnapshotBatchCache& batchCache) noexcept;

/** The two parts of that fill on their own: the synth block (every group but
    the FX rack, with the batch protection) and the FX rack configuration. Each
    writes only its own part; same thread rules. */
void fillSynthBlock (SynthParameterBlock& synth,
                     const ParameterValueCache& values,
                     const SnapshotFillContext& context,
                     SnapshotBatchCache& batchCache) noexcept;
void fillFxRackConfiguration (FxRackConfiguration& rack,
                              const ParameterValueCache& values,
                              const SnapshotFillContext& context) noexcept;

/** The rack fill for a configuration that holds the last fill of the same
    inputs but those that moved since: bit n of `slots` set means slot n's
    own inputs moved. With every bit set, `defaults` copied and filled whole;
    otherwise the rack outside its slots is filled again and each named slot
    afresh from its default, and the result is what the whole fill gives.
    Same thread rules as the fill. */
void refillFxRackConfiguration (FxRackConfiguration& rack,
                                const FxRackConfiguration& defaults,
                                const ParameterValueCache& values,
                                const SnapshotFillContext& context,
                                uint32_t slots) noexcept;

/** The synth block fill for a block that holds the last fill of the same
    inputs but those that moved since. With `modulationMoved`, `defaults`
    copied and filled whole; otherwise the modulation blocks (LFOs, envelopes
    2..8, MSEGs, routes, transfer curves) keep what the last fill left and
    the rest is copied from `defaults` and filled again, and the result is
    what the whole fill gives. Same thread rules as the fill. */
void refillSynthBlock (SynthParameterBlock& synth,
                       const SynthParameterBlock& defaults,
                       const ParameterValueCache& values,
                       const SnapshotFillContext& context,
                       SnapshotBatchCache& batchCache,
                       bool modulationMoved) noexcept;

/** The effective FX type of a slot from its type code parameter value:
    code v rounded; v <= 0 gives 0; v - 1 when v is 1 or v - 1 lies in 11..56, else 0. */
int fxSlotTypeFromCode (float typeCode) noexcept;

/** The main control that a slot's hold controller switches, per FX type:
    Space Reverb's hold (P7), the buffer effect's freeze (P6), the spectral
    effect's freeze (P1); -1 for a type without a hold. */
constexpr int fxHoldControlOf (int type) noexcept
{
    constexpr int spaceType = 14, bufferType = 21, spectralType = 22;
    constexpr int spaceHold = 6, bufferHold = 5, spectralHold = 0;
    return type == spaceType ? spaceHold
                             : (type == bufferType ? bufferHold : (type == spectralType ? spectralHold : -1));
}

/** The voice limit of a voiceLimit choice, or of a polyphony override above 0. */
int effectiveVoiceLimit (float choiceIndex, int polyphonyOverride) noexcept;

/** The quality mode: the render override when offline and set, else the engine override when set, else the parameter.
 */
int effectiveQualityMode (float qualityParameter, bool offline, int renderOverride, int engineOverride) noexcept;

/** Whether a block's snapshot may reach the engine: the preset manager's load
    counter was even at the start and unchanged after the bank loads and at the apply. */
constexpr bool presetLoadIdle (uint32_t counterAtStart, uint32_t counterAfterBanks) noexcept
{
    return (counterAtStart & 1u) == 0 && counterAtStart == counterAfterBanks;
}

} // namespace velmor
