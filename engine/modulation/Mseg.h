#pragma once

#include "engine/snapshot/MsegSettings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace velmor
{

/** How an MSEG runs through its cycle (MsegSettings::mode). */
enum class MsegMode : int32_t
{
    oneShot = 0,  ///< once, then it holds the last level
    loop = 1,     ///< repeats between the loop points
    envelope = 2, ///< waits at the sustain point while the note is held (per-voice MSEGs only)
};

/** The shape of one segment (MsegSettings::segmentTypes). */
enum class MsegSegmentType : int32_t
{
    smooth = 0, ///< curved by the segment's curve, power law or exponential law
    linear = 1,
    step = 2, ///< holds the segment's start level
};

/** What restarts an MSEG (MsegSettings::retriggerMode). */
enum class MsegRetrigger : int32_t
{
    freeRunning = 0,
    note = 1,
    transport = 2,
};

/** One multi-segment envelope: a shape of 2 to 32 points (levels -1..1,
    optional custom point times, one curve and one type per segment) run as a
    normalised position 0..1 across one cycle, once, in a loop or as an
    envelope that waits at its sustain point. The cycle lasts a free duration,
    a free function rate or a tempo-synced length.

    The engine owns four (the global MSEGs), every voice four more. The owner
    hands it its settings with applySettings (per block, before the block's
    values), calls nextValue per sample (the engine) or per frame (a voice),
    and starts and releases it by writing `position` and `released` itself.
    After changing sampleRate or tempoBpm it calls updateIncrement.

    A plain record: audio thread only, it allocates nothing, locks nothing and
    never fails. The timeline and the increment are recomputed only when the
    settings they depend on change; the value of the segment under the
    position is computed from a small cache of that segment, refreshed when
    the position leaves it or the settings change. */
struct Mseg
{
    static constexpr int maxPoints = MsegSettings::maxPoints;
    static constexpr int maxSegments = maxPoints - 1;
    static constexpr double defaultSampleRate = 44100.0;
    static constexpr double defaultTempoBpm = 120.0;

    // What every step reads and writes comes first, so that a step touches
    // the front of the record only.
    double position = 0.0;  ///< normalised position in the cycle, 0..1
    double increment = 0.0; ///< position step per nextValue
    bool released = false;  ///< the note that started the MSEG was released

private:
    bool curvedRun = false; ///< the segment under the position is curved: curvedValue reads it
    bool wraps = false;     ///< Loop mode: a step that reaches the limit wraps to the loop start

    /** The segment under the position, valid while runFrom <= position <
        runUntil; a straight segment (and the unipolar mapping) folded into
        the line intercept + slope x position. */
    double runFrom = 1.0;
    double runUntil = 0.0; ///< empty: the first value locates its segment
    double intercept = 0.0;
    double slope = 0.0;

    /** Where a step stops (or wraps) while the note is held and after its release. */
    double heldLimit = 1.0;
    double releasedLimit = 1.0;

public:
    double sampleRate = defaultSampleRate;              ///< calls of nextValue per second
    double tempoBpm = defaultTempoBpm;                  ///< the owner keeps it within 20..400
    MsegSettings settings{};                            ///< the clamped copy
    std::array<double, maxPoints> pointPositions{};     ///< beyond the last point: the last point's position
    std::array<double, maxSegments> segmentDurations{}; ///< at least minimumSegmentDuration

    /** The defaults: 8 equally spaced points over a 2 s One Shot cycle. */
    Mseg() noexcept;

    /** Takes the settings of a block, clamped (a non-finite float keeps its
        previous value; custom point times are repaired to rise from 0 to 1);
        recomputes the increment and the timeline only when their inputs changed. */
    void applySettings (const MsegSettings& next) noexcept;

    /** The value of the current position, then one advance. */
    float nextValue() noexcept
    {
        const float value = currentValue();
        advance();
        return value;
    }

    /** The value at the current position, as nextValue returns it, without advancing. */
    float currentValue() noexcept
    {
        if (!(position >= runFrom && position < runUntil)) [[unlikely]]
            locateSegment();
        if (curvedRun) [[unlikely]]
            return curvedValue();
        return static_cast<float> (intercept + slope * position);
    }

    /** Steps the position by one increment: wraps in Loop mode, holds at the
        sustain point in Envelope mode while the note is held, else stops at 1. */
    void advance() noexcept { stepBy (increment); }

    /** The position that `steps` advances would reach, in one step of their
        total length (for owners that count the steps nobody read). */
    void advanceBy (uint64_t steps) noexcept
    {
        if (steps != 0)
            stepBy (increment * static_cast<double> (steps));
    }

    /** The per-call step from the clock settings, the tempo and the sample
        rate; a period below 1 ms counts as 1 ms. */
    void updateIncrement() noexcept;

    /** The point positions and segment durations from the point count and times. */
    void rebuildTimeline() noexcept;

    void resetPosition() noexcept { position = 0.0; }

private:
    enum class CurveLaw : int32_t
    {
        powerRise, ///< t^k
        powerFall, ///< 1 - (1 - t)^k
        exponential,
    };

    /** What a curved segment's value needs (read only while curvedRun is set). */
    struct CurvedSegment
    {
        double origin = 0.0;
        double scale = 0.0; ///< 1 / the segment's duration
        double level = 0.0;
        double delta = 0.0;
        float curve = 0.0f; ///< the power law's exponent or the exponential law's curve
        CurveLaw law = CurveLaw::powerRise;
        bool unipolar = false;
    };

    void stepBy (double amount) noexcept
    {
        double next = position + amount;
        const double limit = released ? releasedLimit : heldLimit;
        if (next >= limit) [[unlikely]]
            next = wraps ? wrapped (next) : limit;
        position = next;
    }

    double wrapped (double next) const noexcept;
    float curvedValue() const noexcept;
    double cycleSeconds() const noexcept;
    void locateSegment() noexcept;
    void refreshBounds() noexcept;
    void repairPointTimes() noexcept;

    CurvedSegment curved{};
    double loopStart = 0.0;
    double loopLength = 1.0;
};

} // namespace velmor
