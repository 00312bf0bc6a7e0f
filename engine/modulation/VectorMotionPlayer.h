#pragma once

#include "engine/modulation/VectorMotionPath.h"
#include "engine/snapshot/VectorMotionSettings.h"

#include <cstdint>

namespace velmor
{

/** One step of the vector motion: the pad offset, the cycle position the
    editor shows, and whether a one-shot recorded playback reached its end. */
struct VectorMotionOutput
{
    float x = 0.0f;
    float y = 0.0f;
    float phase = 0.0f;
    bool finished = false;
};

/** The engine's vector motion runtime: turns the block's motion settings into
    an X/Y offset per sample, from a generated shape or by playing the
    recorded path (loop, ping pong or one shot) with smoothed returns, seeks,
    live following of a pad drag and 5 ms cross-fades on shaping changes.

    Owned by the engine; audio thread only (prepare, update, advance and
    retrigger are never called concurrently). Nothing here allocates or
    locks: the prepared path is a value record, rebuilt only when its inputs
    change. */
class VectorMotionPlayer
{
public:
    /** Resets the motion state and adopts `next`. */
    void prepare (double sampleRate, const VectorMotionSettings& next) noexcept;

    /** The state of prepare without new settings (the engine's resets). */
    void reset() noexcept;

    /** Adopts the block's settings, normalised; rebuilds the prepared path
        and starts a cross-fade when its shaping changed. */
    void update (const VectorMotionSettings& next) noexcept;

    /** One sample of motion. */
    VectorMotionOutput advance() noexcept;

    /** The recorded branch of advance() (shape 4). */
    VectorMotionOutput advanceRecorded() noexcept;

    /** Cycles per second: the free rate (times the retimed path's speed for
        the recorded shape) or the sync length at the engine's tempo. */
    double cycleRate() const noexcept;

    /** Note-start restart, called by the engine when `retrigger` is 1. */
    void retrigger() noexcept;

    /** Beats per minute from the engine, clamped to 20..400; 120 when not finite. */
    void setTempo (double beatsPerMinute) noexcept;

    const VectorMotionSettings& currentSettings() const noexcept { return settings; }
    const VectorMotionPath& preparedPath() const noexcept { return prepared; }
    double tempoBpm() const noexcept { return tempo; }

private:
    void randomSegmentStep (bool fromCentre) noexcept;
    VectorMotionPoint playbackAt (float t) const noexcept;
    VectorMotionOutput recordedOutput() noexcept;

    double sampleRate = 48000.0;
    double tempo = 120.0;
    VectorMotionSettings settings{};
    VectorMotionOutput output{};
    double cyclePhase = 0.0;
    uint32_t randomState = 0;
    VectorMotionPoint randomFrom{}, randomTo{};
    bool recordedStarted = false;
    bool prevPathPlay = false, prevLive = false, prevEnabled = false;
    uint64_t prevRevision = 0;
    VectorMotionPoint position{}, returnFrom{}, heldPosition{};
    float returnProgress = 1.0f;
    VectorMotionPath prepared{};
    bool rebuilt = false;
    bool oneShotFinished = false;
    bool forceRestart = false;
    float speed = 1.0f;
    float pathPhase = 0.0f;
    float returnPhase = 0.0f;
    uint64_t lastRestart = 0, lastSeek = 0;
    VectorMotionPoint fadeFrom{};
    float fadeProgress = 1.0f;
    float amountSmoothed = 1.0f;
    bool started = false;
};

} // namespace velmor
