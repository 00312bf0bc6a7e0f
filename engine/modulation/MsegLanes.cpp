#include "engine/modulation/MsegLanes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace velmor
{

namespace
{

constexpr double infinity = std::numeric_limits<double>::infinity();

/** The slope of a held value: x + (-0) x position is x for every x, the sign of a zero included. */
constexpr double heldSlope = -0.0;

/** The cubic's remainder is at most max |f''''| x span^4 / 4!. */
constexpr double taylorRemainderDivisor = 24.0;

/** A falling power law below exponent 4 grows steeper towards its end: its
    span keeps u above half its start, where |f''''| is at most 2^(4-k) < 8
    times its value at the start. */
constexpr double fallingSpanShare = 0.5;
constexpr double fallingBoundFactor = 8.0;

constexpr double unipolarScale = 0.5; ///< -1..1 to 0..1: (v + 1) / 2

uint32_t bit (int lane) noexcept
{
    return 1u << lane;
}

/** The SSE2 forms of max and min: the second operand where the comparison fails. */
double atLeast (double v, double low) noexcept
{
    return v > low ? v : low;
}

double atMost (double v, double high) noexcept
{
    return v < high ? v : high;
}

template <typename Each>
void forEachLane (uint32_t mask, Each&& each) noexcept
{
    for (; mask != 0; mask &= mask - 1)
        each (std::countr_zero (mask));
}

} // namespace

//==============================================================================
MsegLanes::MsegLanes() noexcept
{
    for (int k = 0; k < laneCount; ++k)
    {
        syncClock (k);
        markStale (k);
    }
}

const Mseg& MsegLanes::operator[] (int lane) const noexcept
{
    auto& record = records[static_cast<size_t> (lane)];
    record.position = positions[static_cast<size_t> (lane)];
    return record;
}

void MsegLanes::setPosition (int lane, double position) noexcept
{
    positions[static_cast<size_t> (lane)] = position;
    syncClock (lane);
    markStale (lane);
}

void MsegLanes::setReleased (int lane, bool released) noexcept
{
    auto& record = records[static_cast<size_t> (lane)];
    if (record.released == released)
        return;
    record.released = released;
    syncClock (lane);
    markStale (lane);
}

void MsegLanes::applySettings (int lane, const MsegSettings& settings) noexcept
{
    const auto k = static_cast<size_t> (lane);
    auto& record = records[k];
    record.position = positions[k];
    const bool changed = record.applySettings (settings);
    if (!changed && record.position == positions[k])
        return;

    positions[k] = record.position;
    syncClock (lane);
    markStale (lane);
}

void MsegLanes::setSampleRate (double rate) noexcept
{
    for (int k = 0; k < laneCount; ++k)
    {
        auto& record = records[static_cast<size_t> (k)];
        record.sampleRate = rate;
        record.updateIncrement();
        syncClock (k);
        markStale (k);
    }
}

void MsegLanes::setTempo (double bpm) noexcept
{
    for (int k = 0; k < laneCount; ++k)
    {
        auto& record = records[static_cast<size_t> (k)];
        if (record.tempoBpm == bpm)
            continue;
        record.tempoBpm = bpm;
        record.updateIncrement();
        syncClock (k);
        markStale (k);
    }
}

void MsegLanes::syncClock (int lane) noexcept
{
    const auto k = static_cast<size_t> (lane);
    const auto& record = records[k];
    const bool wraps = record.settings.mode == static_cast<int32_t> (MsegMode::loop);
    increments[k] = record.increment;
    limits[k] = record.stepLimit (record.released);
    boundaries[k] = std::min (runUntil[k], limits[k]);
    wrapLanes = wraps ? (wrapLanes | bit (lane)) : (wrapLanes & ~bit (lane));
    waitingLanes &= ~bit (lane);
}

//==============================================================================
void MsegLanes::setRun (int lane, double until, double intercept, double slope) noexcept
{
    const auto k = static_cast<size_t> (lane);
    runUntil[k] = until;
    boundaries[k] = std::min (until, limits[k]);
    intercepts[k] = intercept;
    slopes[k] = slope;
    origins[k] = 0.0;
    squares[k] = 0.0;
    cubes[k] = 0.0;
    lows[k] = -infinity;
    highs[k] = infinity;
    curvedLanes &= ~bit (lane);
}

void MsegLanes::markStale (int lane) noexcept
{
    setRun (lane, infinity, 0.0, 0.0);
    staleLanes |= bit (lane);
}

void MsegLanes::relocateStale (uint32_t readLanes) noexcept
{
    forEachLane (staleLanes & readLanes, [this] (int lane) { relocate (lane); });
}

void MsegLanes::relocate (int lane) noexcept
{
    const auto k = static_cast<size_t> (lane);
    staleLanes &= ~bit (lane);
    if (std::isnan (positions[k]))
        positions[k] = 0.0;

    const double at = positions[k];
    const MsegRun run = records[k].runAt (at);
    if (!run.curved)
    {
        setRun (lane, run.until, run.intercept, run.slope);
        return;
    }

    // A lane that waits at its limit (Envelope mode's sustain point, One
    // Shot's end) holds one value while it waits.
    if ((waitingLanes & bit (lane)) != 0)
    {
        setRun (lane, infinity, static_cast<double> (Mseg::curvedValue (run.curve, at)), heldSlope);
        return;
    }

    startCurvedSpan (lane, run, at);
}

void MsegLanes::startCurvedSpan (int lane, const MsegRun& run, double at) noexcept
{
    const auto k = static_cast<size_t> (lane);
    const auto& curve = run.curve;
    const double increment = increments[k];

    setRun (lane, run.until, 0.0, 0.0);
    curvedLanes |= bit (lane);
    origins[k] = at;
    lows[k] = curve.unipolar ? 0.0 : -1.0;
    highs[k] = 1.0;

    // value = a + b u^exponent, u running from 0 to 1 (rising law) or 1 to 0 (falling law).
    const bool rising = curve.law == MsegCurveLaw::powerRise;
    const double t = std::clamp ((at - curve.origin) * curve.scale, 0.0, 1.0);
    const double u = rising ? t : 1.0 - t;
    const double exponent = static_cast<double> (curve.curve);
    const double oneStep = std::min (run.until, at + 0.5 * increment);

    // The exponential law, the start of a rising law (u = 0, where the
    // derivatives below are not defined) and a clock without a step take
    // the exact value for one step.
    if (curve.law == MsegCurveLaw::exponential || !(u > 0.0) || !(increment > 0.0))
    {
        intercepts[k] = static_cast<double> (Mseg::curvedValue (curve, at));
        runUntil[k] = oneStep;
        boundaries[k] = std::min (oneStep, limits[k]);
        return;
    }

    const double outScale = curve.unipolar ? unipolarScale : 1.0;
    const double outOffset = curve.unipolar ? unipolarScale : 0.0;
    const double a = outScale * (rising ? curve.level : curve.level + curve.delta) + outOffset;
    const double b = outScale * (rising ? curve.delta : -curve.delta);
    const double g = rising ? curve.scale : -curve.scale; // u per unit of position

    // The law and its first four derivatives at u.
    const double f0 = std::pow (u, exponent);
    const double f1 = exponent * f0 / u;
    const double f2 = (exponent - 1.0) * f1 / u;
    const double f3 = (exponent - 2.0) * f2 / u;
    const double f4 = std::abs ((exponent - 3.0) * f3 / u);

    // The largest fourth derivative the span can meet: u^(exponent - 4)
    // falls with u below exponent 4 and rises above it, and u stays within 0..1.
    double f4Bound = f4;
    double longestSpan = infinity;
    if (rising && exponent >= 4.0)
        f4Bound = std::abs (exponent * (exponent - 1.0) * (exponent - 2.0) * (exponent - 3.0));
    else if (!rising && exponent < 4.0)
    {
        f4Bound = fallingBoundFactor * f4;
        longestSpan = fallingSpanShare * u;
    }

    const double weight = f4Bound * std::abs (b);
    double span = weight > 0.0 ? std::sqrt (std::sqrt (taylorRemainderDivisor * valueTolerance / weight)) : infinity;
    span = std::min (span, longestSpan);

    // The cubic's Taylor terms in x = position - at.
    intercepts[k] = a + b * f0;
    slopes[k] = b * f1 * g;
    squares[k] = b * f2 * g * g * 0.5;
    cubes[k] = b * f3 * g * g * g / 6.0;

    // A span shorter than a step holds for this position only.
    runUntil[k] = std::max (std::min (run.until, at + span / curve.scale), oneStep);
    boundaries[k] = std::min (runUntil[k], limits[k]);
}

//==============================================================================
void MsegLanes::crossBoundaries (uint32_t crossed) noexcept
{
    forEachLane (crossed,
                 [this] (int lane)
                 {
                     // Past its limit a lane in Loop mode wraps (its position holds
                     // the unwrapped step) and any other stops there and waits;
                     // short of it the position left its run.
                     const auto k = static_cast<size_t> (lane);
                     if (positions[k] >= limits[k])
                     {
                         if ((wrapLanes & bit (lane)) != 0)
                             positions[k] = records[k].wrapped (positions[k]);
                         else
                         {
                             positions[k] = limits[k];
                             increments[k] = 0.0;
                             limits[k] = infinity;
                             waitingLanes |= bit (lane);
                         }
                     }
                     markStale (lane);
                 });
}

double MsegLanes::laneValue (int lane) const noexcept
{
    const auto k = static_cast<size_t> (lane);
    if (curvedLanes == 0)
        return intercepts[k] + slopes[k] * positions[k];

    // With any curved run every lane takes the cubic, as the vector form does.
    const double x = positions[k] - origins[k];
    const double v = intercepts[k] + x * (slopes[k] + x * (squares[k] + x * cubes[k]));
    return atMost (atLeast (v, lows[k]), highs[k]);
}

float MsegLanes::currentValue (int lane) noexcept
{
    if ((staleLanes & bit (lane)) != 0)
        relocate (lane);
    return static_cast<float> (laneValue (lane));
}

void MsegLanes::stepLane (int lane) noexcept
{
    const auto k = static_cast<size_t> (lane);
    const double next = positions[k] + increments[k];
    positions[k] = next;
    if (!(next < boundaries[k])) [[unlikely]]
        crossBoundaries (bit (lane));
}

void MsegLanes::nextValuesOf (float* values, uint32_t lanesToStep) noexcept
{
    lanesToStep &= allLanes;
    if (lanesToStep == allLanes)
    {
        nextValues (values);
        return;
    }

    forEachLane (lanesToStep,
                 [this, values] (int lane)
                 {
                     values[lane] = currentValue (lane);
                     stepLane (lane);
                 });
}

void MsegLanes::advanceBy (uint64_t steps) noexcept
{
    if (steps == 0)
        return;

    for (int lane = 0; lane < laneCount; ++lane)
    {
        const auto k = static_cast<size_t> (lane);
        auto& record = records[k];
        record.position = positions[k];
        record.advanceBy (steps);
        positions[k] = record.position;
        syncClock (lane);
        markStale (lane);
    }
}

uint32_t MsegLanes::crossedLanes() const noexcept
{
    uint32_t crossed = 0;
    for (size_t k = 0; k < lanes; ++k)
        if (!(positions[k] < boundaries[k]))
            crossed |= 1u << k;
    return crossed;
}

//==============================================================================
#if !VELMOR_MSEG_LANES_SSE2

void MsegLanes::nextValues (float* values, uint32_t readLanes) noexcept
{
    if ((staleLanes & readLanes) != 0)
        relocateStale (readLanes);
    for (int k = 0; k < laneCount; ++k)
        values[k] = static_cast<float> (laneValue (k));
    advance();
}

void MsegLanes::advance() noexcept
{
    for (int k = 0; k < laneCount; ++k)
        stepLane (k);
}

#endif

} // namespace velmor
