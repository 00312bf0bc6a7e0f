#pragma once

#include "engine/modulation/ModSources.h"
#include "engine/modulation/ModulationApplication.h"
#include "engine/modulation/ModulationRouteSet.h"
#include "engine/modulation/ParameterModOffsets.h"
#include "engine/voice/ControlUpdateMemo.h"

#include <array>
#include <cstdint>

namespace velmor
{

/** The settings an envelope follower's coefficients were last derived from,
    kept so that an unchanged follower costs nothing per update. The starting
    values lie outside the clamped ranges, so the first set-up derives all. */
struct FollowerSettingsMemo
{
    float attackMs = -1.0f;
    float releaseMs = -1.0f;
    float gainDb = -100.0f;
    float thresholdDb = 100.0f;
};

/** The working state of a voice's control-rate update: the evaluated
    parameter routes, what changed since the last update, and the offsets
    the frames read until the next one. The countdown itself is the voice's
    `controlCountdown` and the interval its `controlBlock`. Also holds the
    per-frame modulation source values that the route evaluations read.
    Audio thread only; plain data. */
struct VoiceControlState
{
    static constexpr int liveOffsetCount = 101; ///< the destination-offset record, then the master tuning
    static constexpr int masterTuningEntry = 100;
    static constexpr int envelopeTimingCount = 12; ///< attack, decay, release of ENV 1..4

    ParameterModOffsets routeOutput{};
    ParameterModOffsets previousRouteOutput{ {}, -1 }; ///< count -1: compare as changed
    bool hadRoutes = false;
    uint32_t classMask = 0;
    std::array<float, liveOffsetCount> liveOffsets{};
    int32_t heldUnisonCount = 1;
    bool heldUnisonValid = false;
    bool noteStartPending = false; ///< set by note start, cleared by the first update
    double driftPhase = 0.0;
    float driftValue = 0.0f;
    bool phaseOffsetsMoving = false;

    /** What the route output replaced in the parameter block; empty between updates. */
    ModulationUndoLog overrides{};
    /** The envelope timing offsets the envelopes were last set up with. */
    std::array<float, envelopeTimingCount> envelopeTimingOffsets{};
    /** The noise source's sample clock ratio of the direct sample clock (2^-16 .. 16). */
    float noiseSampleClockRatio = 1.0f;

    // Modulation sources of the current frame.
    ModSources sources{};
    std::array<float, 4> envelopeAmounts{}; ///< ENV 1..4 after velocity and the bipolar bound
    std::array<float, 4> lfoHeldValues{};   ///< values of per-voice LFO 5..8 while switched off
    std::array<float, 4> msegHeldValues{};
    std::array<FollowerSettingsMemo, 4> followerMemos{};
    bool anyFollowerEnabled = false;

    /** Scratch route set of the note-start envelope modulation, kept here so
        that a note start builds it without a large stack frame. */
    ModulationRouteSet noteStartRoutes{};

    // Frame loop: the drift phase step of the motion value and render rate it was computed for.
    float driftStepMotion = -1.0f;
    double driftStepRate = 0.0;
    double driftStep = 0.0;

    // Control-rate update: the inputs of its last complete run, for the repeat check.
    ControlUpdateMemo repeatMemo{};
};

} // namespace velmor
