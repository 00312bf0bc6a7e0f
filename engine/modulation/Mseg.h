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

/** How a curved segment bends its normalised time t (0..1). */
enum class MsegCurveLaw : int32_t
{
    powerRise,   ///< t^exponent
    powerFall,   ///< 1 - (1 - t)^exponent
    exponential, ///< segmentCurve (t, curve)
};

/** What a curved segment's value needs. */
struct MsegCurvedSegment
{
    double origin = 0.0; ///< the segment's start position
    double scale = 0.0;  ///< 1 / the segment's duration
    double level = 0.0;  ///< the start level
    double delta = 0.0;  ///< the end level less the start level
    float curve = 0.0f;  ///< the power law's exponent or the exponential law's curve
    MsegCurveLaw law = MsegCurveLaw::powerRise;
    bool unipolar = false; ///< the value is mapped from -1..1 to 0..1
};

/** The stretch of the cycle around a position over which an MSEG's value
    follows one formula: straight (the segment, or a hold, with the unipolar
    mapping folded into intercept + slope x position) or one curved law. */
struct MsegRun
{
    double from = 1.0;
    double until = 0.0; ///< from <= position < until; empty by default
    double intercept = 0.0;
    double slope = 0.0;
    bool curved = false; ///< the value is curvedValue (curve, position)
    MsegCurvedSegment curve{};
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
    /** The run under the position (a straight line or one curved law), valid
        while run.from <= position < run.until; empty at first, so that the
        first value locates its segment. */
    MsegRun run{};
    bool wraps = false; ///< Loop mode: a step that reaches the limit wraps to the loop start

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
        recomputes the increment and the timeline only when their inputs changed.
        Returns false when the record equals the clamped copy it holds. */
    bool applySettings (const MsegSettings& next) noexcept;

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
        if (!(position >= run.from && position < run.until)) [[unlikely]]
            locateSegment();
        if (run.curved) [[unlikely]]
            return curvedValue (run.curve, position);
        return static_cast<float> (run.intercept + run.slope * position);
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

    /** The run of the shape that holds `at` (a position that is not NaN). */
    MsegRun runAt (double at) const noexcept;

    /** A curved segment's value at a position inside it. */
    static float curvedValue (const MsegCurvedSegment& curve, double at) noexcept;

    /** Where a Loop-mode step that reached its loop end continues (next: the step's unwrapped position). */
    double wrapped (double next) const noexcept;

    /** The position a step stops at (or wraps from) while held or after the release. */
    double stepLimit (bool afterRelease) const noexcept { return afterRelease ? releasedLimit : heldLimit; }

private:
    void stepBy (double amount) noexcept
    {
        double next = position + amount;
        const double limit = released ? releasedLimit : heldLimit;
        if (next >= limit) [[unlikely]]
            next = wraps ? wrapped (next) : limit;
        position = next;
    }

    double cycleSeconds() const noexcept;
    void locateSegment() noexcept;
    void refreshBounds() noexcept;
    void repairPointTimes() noexcept;

    double loopStart = 0.0;
    double loopLength = 1.0;
};

} // namespace velmor
