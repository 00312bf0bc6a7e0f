#pragma once

#include "engine/modulation/VectorMotionPath.h"

#include <cstdint>
#include <vector>

namespace velmor::ui
{
/** The vector pad's capture buffer: the pen's offsets from the base position
    while a route is recorded, with the pauses, jumps and clicked anchors that
    make up its gestures, and the reduction of a finished capture to a stored
    path of at most 256 points.

    Owned by the pad; message thread only. The sample storage is reserved once
    for the most it ever holds, so a recording never allocates. */
class VectorMotionRecorder
{
public:
    /** One captured sample: seconds since the recording began, the offset
        (each -1..1) and its marks. */
    struct Sample
    {
        float time = 0.0f;
        float x = 0.0f, y = 0.0f;
        uint8_t flags = 0;
    };

    static constexpr uint8_t jumpBit = 1;   ///< the route jumps here, no glide from the sample before
    static constexpr uint8_t holdBit = 2;   ///< a stationary sample (pointer resting or released)
    static constexpr uint8_t anchorBit = 4; ///< a clicked anchor of Points + gestures, numbered when drawn

    static constexpr int capacity = 4096;    ///< samples beyond this are dropped
    static constexpr int fullSamples = 4090; ///< the recording ends at this many samples
    static constexpr int fullPoints = 252;   ///< ... or at this many structural points
    static constexpr float longestSeconds = 30.0f;

    VectorMotionRecorder();

    /** The first press: clears the capture and takes its first sample at time 0
        (an anchor in Points + gestures). */
    void start (bool pointsAndGestures, float x, float y);
    /** A further press at `t` seconds: Points + gestures jumps to it as a new
        anchor; Continuous glides there within 10 ms from where the pen rested. */
    void press (float t, float x, float y);
    /** A pen move while pressed; a pen at rest becomes a hold whose time follows the clock. */
    void addPenMove (float t, float x, float y);
    /** The pen lifted at `t` at the given offset. */
    void release (float t, float x, float y);
    /** The clock's tick: a resting pen (or a lifted one) holds its position up to `t`. */
    void appendHold (float t);

    /** True once the capture holds 4090 samples or 252 points of structure. */
    bool isFull() const;

    /** Closes the capture at `elapsed` seconds (at least 50 ms, at most 30 s)
        with a hold to its end and reduces it: the structural samples (ends,
        anchors, jumps, starts and ends of holds), then, while fewer than 256,
        the sample farthest from the straight glide between its chosen
        neighbours until every sample lies within 0.00025. The path is timed
        and marked; empty when nothing was captured. */
    velmor::VectorMotionPath buildPath (double elapsed);

    const std::vector<Sample>& getSamples() const noexcept { return samples; }
    bool isPointsAndGestures() const noexcept { return pointsMode; }
    bool isPointerDown() const noexcept { return pointerDown; }

private:
    void appendSample (float t, float x, float y, uint8_t flags);
    /** How many samples the structure rule chooses, ends included; stops counting at `limit`. */
    int countStructure (int limit) const;
    bool isStructural (int j) const;

    std::vector<Sample> samples;
    bool pointsMode = false;
    bool pointerDown = false;
    float lastPointerTime = 0.0f;
};

/** A recording time in seconds: 0 when not finite, else clamped to 0..30. */
float clampRecordingTime (double seconds) noexcept;
} // namespace velmor::ui
