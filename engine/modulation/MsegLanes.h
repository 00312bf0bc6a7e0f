#pragma once

#include "engine/modulation/Mseg.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define VELMOR_MSEG_LANES_SSE2 1
#else
#define VELMOR_MSEG_LANES_SSE2 0
#endif

namespace velmor
{

/** Four MSEGs stepped side by side: the engine's four global MSEGs, or one
    voice's four. Each lane keeps its settings, clock and timeline in an Mseg
    record; what every step reads and writes (position, increment, step limit
    and the run under the position) lives in lane arrays, so that one step of
    all four is a few vector operations.

    A straight run gives intercept + slope x position, exactly as Mseg does.
    A power-law run follows a cubic in the position, span by span: a span
    reaches as far as keeps its cubic within valueTolerance of the law (bounds
    on the law's fourth and fifth derivatives over the span decide, from one
    pow where it starts), and the cubic is the law's Taylor cubic about the
    span's middle, or on a longer span its quartic one with the x^4 term
    levelled to a quadratic (a second pow, at the middle). While any lane is
    on a curved run, all four take the cubic form, whose higher terms are 0
    for a straight run. The exponential law is evaluated exactly at every step.

    Steps of all four lanes are taken ahead, up to aheadCapacity at a time:
    while no lane leaves its run (a segment end, a curved span, a wrap or its
    limit), nextValues fills the coming steps' values in one pass, and the
    calls that follow only hand them out; a fill ends with the step that
    leaves a run, or just before one that wraps or stops. Every setter first
    drops the steps not yet taken, so the lanes stand where the calls so far
    left them; values and positions are those of stepping one call at a time.

    The owner sets positions and the release through the setters (they
    invalidate the lane's run); operator[] shows a lane as one Mseg record.
    The step of all four runs in SSE2 registers where the compiler targets
    them, on the operations of the one-lane form (no fused multiply-add), so
    both give the same values. Audio thread only: it allocates nothing, locks
    nothing and never fails. */
class MsegLanes
{
public:
    static constexpr int laneCount = 4;
    static constexpr uint32_t allLanes = (1u << laneCount) - 1u;

    /** The largest difference between a stepped power-law value and the exact law. */
    static constexpr double valueTolerance = 1.0e-7;

    MsegLanes() noexcept;

    /** Lane `lane` as one record, its position and release brought up to date (for reading). */
    const Mseg& operator[] (int lane) const noexcept;

    /** The lane's position: the next value's, before its step. */
    double position (int lane) const noexcept
    {
        const auto k = static_cast<size_t> (lane);
        if (aheadNext >= aheadEnd) [[likely]]
            return positions[k];
        // From the last position the fill kept, the steps handed out since,
        // added again one by one as the fill added them.
        const uint32_t handedOut = aheadNext / laneCount;
        const uint32_t kept = handedOut / aheadMarkSpacing;
        double at = aheadMarks[kept][k];
        for (uint32_t n = kept * aheadMarkSpacing; n < handedOut; ++n)
            at += increments[k];
        return at;
    }
    bool released (int lane) const noexcept { return records[static_cast<size_t> (lane)].released; }

    void setPosition (int lane, double position) noexcept;
    void resetPosition (int lane) noexcept { setPosition (lane, 0.0); }
    void setReleased (int lane, bool released) noexcept;

    /** Mseg::applySettings for one lane (per block; a repeated record costs a comparison). */
    void applySettings (int lane, const MsegSettings& settings) noexcept;

    /** Sets every lane's sample rate and recomputes the increments. */
    void setSampleRate (double rate) noexcept;

    /** Sets the tempo of every lane that holds another one, and recomputes its increment. */
    void setTempo (double bpm) noexcept;

    /** The value of each lane in readLanes at its position (the others' entries
        are left undefined), then one step of every lane. */
    void nextValues (float* values, uint32_t readLanes = allLanes) noexcept
    {
        if (aheadNext < aheadEnd && (readLanes & aheadUnlocated) == 0) [[likely]]
        {
            std::memcpy (values, &aheadValues[aheadNext], sizeof (float) * lanes);
            aheadNext += laneCount;
            return;
        }
        fillAhead (values, readLanes);
    }

    /** The value and one step of the lanes in `lanes` only: their entries of
        `values` are written, the other lanes keep their positions and entries. */
    void nextValuesOf (float* values, uint32_t lanes) noexcept;

    /** The value of one lane at its position, without a step. */
    float currentValue (int lane) noexcept;

    /** One step of every lane, no values. */
    void advance() noexcept
    {
        if (aheadNext < aheadEnd) [[likely]]
        {
            aheadNext += laneCount;
            return;
        }
#if VELMOR_MSEG_LANES_SSE2
        stepPositions (_mm_load_pd (&positions[0]), _mm_load_pd (&positions[2]));
#else
        for (int k = 0; k < laneCount; ++k)
            stepLane (k);
#endif
    }

    /** `steps` steps of every lane at once (Mseg::advanceBy). */
    void advanceBy (uint64_t steps) noexcept;

    /** The most steps taken ahead by one fill. */
    static constexpr int aheadCapacity = 32;

    /** A fill keeps the lanes' positions every this many steps, so that a
        position read inside it adds fewer than this many increments. */
    static constexpr uint32_t aheadMarkSpacing = 8;

private:
    static constexpr size_t lanes = static_cast<size_t> (laneCount);
    using LaneDoubles = std::array<double, lanes>;

    // Steps taken ahead: the laneCount values from aheadValues[laneCount x n]
    // are those of the n-th call after the fill, whose positions are the
    // fill's start stepped n times. While aheadNext < aheadEnd the lanes'
    // positions[] stand after the last of them and the runs stay as located.
    uint32_t aheadNext = 0; ///< the index in aheadValues of the next call's first value
    uint32_t aheadEnd = 0;  ///< one past the last value filled
    uint32_t aheadUnlocated = 0; ///< lanes not located when the fill ran: their values are not filled
    static constexpr size_t aheadMarkCount = static_cast<size_t> (aheadCapacity) / aheadMarkSpacing;
    /** Mark m: the positions of entry m x aheadMarkSpacing (mark 0: where the fill started). */
    alignas (32) std::array<LaneDoubles, aheadMarkCount> aheadMarks{};
    alignas (64) std::array<float, static_cast<size_t> (aheadCapacity) * lanes> aheadValues{};

    // The step's state, one entry per lane. A step adds the increment and
    // compares the position with the lane's boundary: the nearer of the run's
    // end and the step limit. Crossing it (rare) leaves the vector form.
    alignas (32) LaneDoubles positions{};
    alignas (32) LaneDoubles increments{}; ///< 0 while the lane waits at its limit
    alignas (32) LaneDoubles limits{};     ///< the position a step stops at or wraps from; +infinity while waiting
    alignas (32) LaneDoubles runUntil{};   ///< the run holds up to here; +infinity while stale
    alignas (32) LaneDoubles boundaries{}; ///< the smaller of runUntil and limits
    // The value: intercept + slope x position on a straight run; on a curved
    // run the cubic intercept + x (slope + x (square + x cube)), x = position - origin.
    alignas (32) LaneDoubles intercepts{};
    alignas (32) LaneDoubles slopes{};
    alignas (32) LaneDoubles origins{}; ///< 0 on a straight run
    alignas (32) LaneDoubles squares{}; ///< 0 on a straight run
    alignas (32) LaneDoubles cubes{};   ///< 0 on a straight run
    alignas (32) LaneDoubles lows{};    ///< a curved run's value range; infinite on a straight run
    alignas (32) LaneDoubles highs{};
    uint32_t curvedLanes = 0;  ///< lanes on a curved run: while there are any, every lane takes the cubic
    uint32_t staleLanes = 0;   ///< lanes whose run is located again before their next value
    uint32_t wrapLanes = 0;    ///< lanes in Loop mode
    uint32_t waitingLanes = 0; ///< lanes that reached their limit and wait there (not Loop mode)

    /** Settings, clock and timeline per lane; positions are copied in for the
        rare steps they take (wraps, counted steps, settings). */
    mutable std::array<Mseg, lanes> records{};

    /** Per lane the run of its record that was last located (empty after
        new settings): a curved segment is located again at every span, and
        a position inside it needs no new search. */
    std::array<MsegRun, lanes> locatedRuns{};

    /** nextValues with no steps ahead: fills them where every lane is located
        and stays in its run, else takes the one step alone. */
    void fillAhead (float* values, uint32_t readLanes) noexcept;
    /** Drops the steps not taken: the lanes stand where the calls left them. */
    void dropAhead() noexcept;
    /** The value and the step of every lane, one call's worth. */
    void stepOnce (float* values) noexcept;

    void relocate (int lane) noexcept;
    void relocateStale (uint32_t readLanes) noexcept;
    void startCurvedSpan (int lane, const MsegRun& run, double at) noexcept;
    void setRun (int lane, double until, double intercept, double slope) noexcept;
    void markStale (int lane) noexcept;
    void syncClock (int lane) noexcept;
    void crossBoundaries (uint32_t crossed) noexcept;
    double laneValue (int lane) const noexcept;

#if VELMOR_MSEG_LANES_SSE2
    /** laneValue's cubic for the two lanes from `first`. */
    __m128d cubicValues (__m128d p, size_t first) const noexcept
    {
        const __m128d x = _mm_sub_pd (p, _mm_load_pd (&origins[first]));
        __m128d v = _mm_add_pd (_mm_load_pd (&squares[first]), _mm_mul_pd (x, _mm_load_pd (&cubes[first])));
        v = _mm_add_pd (_mm_load_pd (&slopes[first]), _mm_mul_pd (x, v));
        v = _mm_add_pd (_mm_load_pd (&intercepts[first]), _mm_mul_pd (x, v));
        return _mm_min_pd (_mm_max_pd (v, _mm_load_pd (&lows[first])), _mm_load_pd (&highs[first]));
    }

    /** stepLane's position step for all four lanes (p0: lanes 0 and 1, p1: lanes 2 and 3). */
    void stepPositions (__m128d p0, __m128d p1) noexcept
    {
        const __m128d next0 = _mm_add_pd (p0, _mm_load_pd (&increments[0]));
        const __m128d next1 = _mm_add_pd (p1, _mm_load_pd (&increments[2]));
        _mm_store_pd (&positions[0], next0);
        _mm_store_pd (&positions[2], next1);
        const __m128d beyond = _mm_or_pd (_mm_cmpnlt_pd (next0, _mm_load_pd (&boundaries[0])),
                                          _mm_cmpnlt_pd (next1, _mm_load_pd (&boundaries[2])));
        if (_mm_movemask_pd (beyond) != 0) [[unlikely]]
            crossBoundaries (crossedLanes());
    }
#endif
    uint32_t crossedLanes() const noexcept;
    void stepLane (int lane) noexcept;

    friend struct MsegLanesFill; ///< the fills of MsegLanes.cpp
};

} // namespace velmor
