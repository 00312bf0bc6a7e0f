#include "engine/modulation/MsegLanes.h"

#include "engine/modulation/MsegFillForm.h"

#if VELMOR_MSEG_LANES_SSE2 && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VELMOR_MSEG_LANES_WIDE 1
#else
#define VELMOR_MSEG_LANES_WIDE 0
#endif

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace velmor
{

static_assert (msegFillSteps > 0 && msegFillSteps <= MsegLanes::aheadCapacity);
static_assert (msegCurvedFillSteps > 0 && msegCurvedFillSteps <= MsegLanes::aheadCapacity);
static_assert (msegFillSteps % MsegLanes::aheadMarkSpacing == 0 && msegCurvedFillSteps % MsegLanes::aheadMarkSpacing == 0);

namespace
{

constexpr double infinity = std::numeric_limits<double>::infinity();

/** The slope of a held value: x + (-0) x position is x for every x, the sign of a zero included. */
constexpr double heldSlope = -0.0;

/** The cubic about the middle of a span s stays within max |f''''| x (s/2)^4 / 4! of the law. */
constexpr double taylorRemainderDivisor = 24.0;

/** The share of the tolerance a span's bound spends, the rest left for the
    rounding of the bound and of the cubic's terms. */
constexpr double toleranceShare = 0.98;

/** The span over which the centred cubic stays within the tolerance where
    weight x |f''''| is at most `bound`. */
double spanWithin (double bound) noexcept
{
    const double allowance = taylorRemainderDivisor * toleranceShare * MsegLanes::valueTolerance;
    return 2.0 * std::sqrt (std::sqrt (allowance / bound));
}

/** The longest span (in u, the law's variable) from u over which the cubic
    about the span's middle stays within the tolerance of weight x u^exponent,
    u rising towards 1 or falling towards 0. |f''''| is lawFactor x
    u^(exponent - 4): it falls with u below exponent 4 and rises above it, so
    where u moves towards the steeper side the bound is taken at the span's
    far end. fromStart is the span that |f''''| at u allows. */
double centredSpan (double exponent, bool rising, double u, double weight, double lawFactor, double scaled) noexcept
{
    const double room = rising ? 1.0 - u : u;
    const double fromStart = spanWithin (scaled);
    double span = fromStart;
    if (!rising && exponent < 4.0)
    {
        // Over u - s .. u the bound grows by (u / (u - s))^(4 - exponent);
        // s = fromStart x u / (u + fromStart) leaves the remainder
        // (1 + fromStart / u)^-exponent times fromStart's, and s < u.
        span = fromStart * u / (u + fromStart);
    }
    else if (rising && exponent > 4.0)
    {
        // Over u .. u + s the bound grows by (1 + s / u)^(exponent - 4), at
        // most (1 + s / u)^n for the whole n at or above exponent - 4. The
        // law's largest |f''''| (at u = 1) gives another span that holds.
        const double growth = 1.0 + fromStart / u;
        double grown = growth;
        for (double n = 1.0; n < exponent - 4.0; n += 1.0)
            grown *= growth;
        const double overall = spanWithin (weight * lawFactor);
        span = std::max (fromStart / std::sqrt (std::sqrt (grown)), overall);
    }
    return std::min (span, room);
}

/** An upper bound on v^(exponent - 4) from power = u^(exponent - 4), u and v
    in 0..1: (v / u)^(exponent - 4) is at most 1 where it falls, else at most
    the whole power n at or above |exponent - 4| of v / u or u / v. */
double powerBoundAt (double v, double u, double power, double exponent) noexcept
{
    const double d = exponent - 4.0;
    double ratio = v / u;
    if (d == 0.0 || (ratio >= 1.0) == (d < 0.0))
        return power;
    if (ratio < 1.0)
        ratio = 1.0 / ratio;
    double grown = ratio;
    for (double n = 1.0; n < std::abs (d); n += 1.0)
        grown *= ratio;
    return power * grown;
}

/** A curved span in u and how its cubic is taken. */
struct CurvedSpan
{
    double span = 0.0;
    /** The cubic is the quartic Taylor polynomial about the middle with its
        x^4 term replaced by the nearest quadratic over the span (h^2 x^2 -
        h^4 / 8, h the half span: off by at most h^4 / 8), else the cubic
        Taylor polynomial. */
    bool levelled = false;
};

/** The levelled cubic's remainder over the span lo..hi (h its half): at
    most max |f'''''| h^5 / 5! from the quartic Taylor polynomial and
    |f''''(middle)| h^4 / (4! x 8) from the replaced x^4 term. */
constexpr double quinticRemainderDivisor = 120.0;
constexpr double levelledQuarticDivisor = 24.0 * 8.0;

/** How much longer than the plain span a levelled one is first tried, and
    the share it shrinks by while its bound fails. */
constexpr double levelledFirstTry = 1.6;
constexpr double levelledShrink = 0.85;

/** The span a curved run holds from u: the levelled cubic's where its bound holds on a
    span longer than the plain one, else the plain cubic's. */
CurvedSpan curvedSpan (double exponent, bool rising, double u, double weight) noexcept
{
    const double room = rising ? 1.0 - u : u;
    const double lawFactor = std::abs (exponent * (exponent - 1.0) * (exponent - 2.0) * (exponent - 3.0));
    if (!(weight * lawFactor > 0.0)) // exponent 1, 2 or 3, or no change: the cubic is the law
        return { room, false };
    const double power = std::pow (u, exponent - 4.0);
    const double scaled = weight * lawFactor * power;
    if (!(scaled > 0.0)) // u^(exponent - 4) below the smallest double (exponent above 4): at most 1 on any span
        return { std::min (spanWithin (weight * lawFactor), room), false };

    const double plain = centredSpan (exponent, rising, u, weight, lawFactor, scaled);
    const double allowance = toleranceShare * MsegLanes::valueTolerance;
    const double fifthFactor = lawFactor * std::abs (exponent - 4.0);
    for (double span = std::min (levelledFirstTry * plain, room); span > plain; span *= levelledShrink)
    {
        const double lo = rising ? u : u - span;
        const double hi = rising ? u + span : u;
        const double atLo = powerBoundAt (lo, u, power, exponent);
        const double atHi = powerBoundAt (hi, u, power, exponent);
        const double h = 0.5 * span;
        const double h4 = (h * h) * (h * h);
        const double fourth = lawFactor * std::max (atLo, atHi);
        const double fifth = fifthFactor * std::max (atLo / lo, atHi / hi);
        if (weight * (fourth * h4 / levelledQuarticDivisor + fifth * h4 * h / quinticRemainderDivisor) <= allowance)
            return { span, true };
    }
    return { plain, false };
}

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

/** The lanes of `stale` whose run a fill's last step ended: a fill marks
    them stale and keeps their runs (a finite runUntil, which markStale
    never leaves). */
uint32_t endedRuns (uint32_t stale, const double* runUntil) noexcept
{
    uint32_t ended = 0;
    forEachLane (stale,
                 [&ended, runUntil] (int lane)
                 {
                     if (runUntil[lane] != infinity)
                         ended |= bit (lane);
                 });
    return ended;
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
    record.position = position (lane);
    return record;
}

void MsegLanes::setPosition (int lane, double position) noexcept
{
    dropAhead();
    positions[static_cast<size_t> (lane)] = position;
    syncClock (lane);
    markStale (lane);
}

void MsegLanes::setReleased (int lane, bool released) noexcept
{
    auto& record = records[static_cast<size_t> (lane)];
    if (record.released == released)
        return;
    dropAhead();
    record.released = released;
    syncClock (lane);
    markStale (lane);
}

void MsegLanes::applySettings (int lane, const MsegSettings& settings) noexcept
{
    const auto k = static_cast<size_t> (lane);
    auto& record = records[k];
    record.position = position (lane);
    const bool changed = record.applySettings (settings);
    if (!changed && record.position == position (lane))
        return;
    if (changed)
        locatedRuns[k] = MsegRun{};

    dropAhead();
    positions[k] = record.position;
    syncClock (lane);
    markStale (lane);
}

void MsegLanes::setSampleRate (double rate) noexcept
{
    dropAhead();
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
        dropAhead();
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
    MsegRun& run = locatedRuns[k];
    if (!(at >= run.from && at < run.until))
        run = records[k].runAt (at);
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

    // The span, in u, and the cubic's centre inside it.
    const auto [span, levelled] = curvedSpan (exponent, rising, u, std::abs (b));
    const double half = 0.5 * span;
    const double centre = rising ? u + half : u - half;

    // The law and its first three derivatives at the centre.
    const double f0 = std::pow (centre, exponent);
    const double perU = 1.0 / centre;
    const double f1 = exponent * f0 * perU;
    const double f2 = (exponent - 1.0) * f1 * perU;
    const double f3 = (exponent - 2.0) * f2 * perU;
    const double f4 = levelled ? (exponent - 3.0) * f3 * perU : 0.0;

    // The cubic's terms in x = position - origin, the origin at the centre
    // (a levelled cubic: f4 / 4! x (h^2 x^2 - h^4 / 8) added).
    origins[k] = at + half / curve.scale;
    intercepts[k] = a + b * (f0 - f4 * (half * half) * (half * half) / levelledQuarticDivisor);
    slopes[k] = b * f1 * g;
    squares[k] = b * (f2 * 0.5 + f4 * half * half / taylorRemainderDivisor) * g * g;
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
    dropAhead();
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
    dropAhead();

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

    dropAhead();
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
void MsegLanes::dropAhead() noexcept
{
    const bool dropped = aheadNext < aheadEnd;
    if (dropped)
        for (int k = 0; k < laneCount; ++k)
            positions[static_cast<size_t> (k)] = position (k);

    // Runs a fill's last step ended: steps dropped before that one fall
    // back into them; once it is handed out they are over, as
    // crossBoundaries leaves them.
    if (staleLanes != 0) [[unlikely]]
    {
        const uint32_t ended = endedRuns (staleLanes, runUntil.data());
        if (dropped)
            staleLanes &= ~ended;
        else
            forEachLane (ended, [this] (int lane) { markStale (lane); });
    }
    aheadNext = 0;
    aheadEnd = 0;
    aheadUnlocated = 0;
}

#if VELMOR_MSEG_LANES_SSE2

void MsegLanes::stepOnce (float* values) noexcept
{
    // laneValue for the four lanes (lanes 0 and 1 low, 2 and 3 high).
    const __m128d p0 = _mm_load_pd (&positions[0]);
    const __m128d p1 = _mm_load_pd (&positions[2]);
    __m128d v0, v1;
    if (curvedLanes == 0)
    {
        v0 = _mm_add_pd (_mm_load_pd (&intercepts[0]), _mm_mul_pd (_mm_load_pd (&slopes[0]), p0));
        v1 = _mm_add_pd (_mm_load_pd (&intercepts[2]), _mm_mul_pd (_mm_load_pd (&slopes[2]), p1));
    }
    else
    {
        v0 = cubicValues (p0, 0);
        v1 = cubicValues (p1, 2);
    }
    _mm_storeu_ps (values, _mm_movelh_ps (_mm_cvtpd_ps (v0), _mm_cvtpd_ps (v1)));
    stepPositions (p0, p1);
}

namespace
{

/** The lanes whose position is not below their bound (NaN included). */
uint32_t lanesReaching (const double* positions, const double* bounds) noexcept
{
    const __m128d low = _mm_cmpnlt_pd (_mm_loadu_pd (positions), _mm_loadu_pd (bounds));
    const __m128d high = _mm_cmpnlt_pd (_mm_loadu_pd (positions + 2), _mm_loadu_pd (bounds + 2));
    return static_cast<uint32_t> (_mm_movemask_pd (low) | (_mm_movemask_pd (high) << 2));
}

/** The steps ahead of one fill, on the operations of laneValue and stepLane:
    `Value` gives the values of two lanes at their positions. Returns the
    steps filled, p0 and p1 standing after the last of them; where a step
    reaches a boundary (fewer than capacity filled) its values are the next
    entry and its positions are left in `crossing`. */
template <typename Value>
int fillSteps (__m128d& p0,
               __m128d& p1,
               const double* increments,
               const double* boundaries,
               float* aheadValues,
               double* marks,
               int capacity,
               double* crossing,
               Value&& value) noexcept
{
    constexpr int spacing = static_cast<int> (MsegLanes::aheadMarkSpacing);
    const __m128d increment0 = _mm_load_pd (increments);
    const __m128d increment1 = _mm_load_pd (increments + 2);
    const __m128d boundary0 = _mm_load_pd (boundaries);
    const __m128d boundary1 = _mm_load_pd (boundaries + 2);
    for (int n = 0; n < capacity; ++n)
    {
        if (n % spacing == 0)
        {
            _mm_store_pd (marks + 4 * n / spacing, p0);
            _mm_store_pd (marks + 4 * n / spacing + 2, p1);
        }
        const __m128 v = _mm_movelh_ps (_mm_cvtpd_ps (value (p0, 0)), _mm_cvtpd_ps (value (p1, 2)));
        _mm_store_ps (aheadValues + 4 * static_cast<size_t> (n), v);
        const __m128d next0 = _mm_add_pd (p0, increment0);
        const __m128d next1 = _mm_add_pd (p1, increment1);
        const __m128d beyond = _mm_or_pd (_mm_cmpnlt_pd (next0, boundary0), _mm_cmpnlt_pd (next1, boundary1));
        if (_mm_movemask_pd (beyond) != 0) [[unlikely]]
        {
            _mm_storeu_pd (crossing, next0);
            _mm_storeu_pd (crossing + 2, next1);
            return n;
        }
        p0 = next0;
        p1 = next1;
    }
    return capacity;
}

#if VELMOR_MSEG_LANES_WIDE

/** True where the processor and the system support AVX. */
bool detectWideFill() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx") != 0;
}

const bool wideFillAvailable = detectWideFill();
bool wideFillInUse = wideFillAvailable;

#endif

} // namespace

/** What the fills of fillAhead share: the lanes made ready before a fill,
    the step that ends runs after it, and the wide fill: the four lanes in
    one 256-bit register (AVX, no fused multiply-add), so every value and
    position is the one the two-lane form computes. */
struct MsegLanesFill
{
    /** Before a fill: a call that reads a lane the last fill left
        unlocated drops the steps ahead. Of the runs the last fill ended,
        those of lanes read now are located again; the others end as
        crossBoundaries leaves them. Then every stale lane read is located. */
    [[gnu::noinline]] static void prepare (MsegLanes& lanes, uint32_t readLanes) noexcept
    {
        if (lanes.aheadNext < lanes.aheadEnd)
            lanes.dropAhead();
        else
            forEachLane (endedRuns (lanes.staleLanes, lanes.runUntil.data()) & ~readLanes,
                         [&lanes] (int lane) { lanes.markStale (lane); });
        if ((lanes.staleLanes & readLanes) != 0)
            lanes.relocateStale (readLanes);
    }

    /** After a fill that stopped at a step reaching a boundary (`filled`
        steps before it; its values are the next entry, its positions
        `crossing`): a step that leaves runs but reaches no limit (no wrap,
        no wait: the positions stay the plain sums) is handed out with the
        others, and its lanes keep their runs until it is (see dropAhead).
        A step that reaches a limit goes alone: at once if it is the first.
        Returns the steps to hand out. */
    [[gnu::noinline]] static int takeCrossing (MsegLanes& lanes, int filled, const double* crossing) noexcept
    {
        const uint32_t crossed = lanesReaching (crossing, lanes.boundaries.data());
        if ((lanesReaching (crossing, lanes.limits.data()) & crossed) == 0)
        {
            std::memcpy (lanes.positions.data(), crossing, sizeof (lanes.positions));
            lanes.staleLanes |= crossed;
            return filled + 1;
        }
        if (filled == 0)
        {
            std::memcpy (lanes.positions.data(), crossing, sizeof (lanes.positions));
            lanes.crossBoundaries (crossed);
        }
        return filled;
    }

    /** The steps a fill takes: more where its values cost more than the memory they fill. */
    static constexpr int capacityOf (bool curved) noexcept { return curved ? msegCurvedFillSteps : msegFillSteps; }

#if VELMOR_MSEG_LANES_WIDE
    /** The slack of the reach test (reachesNoBoundary): far above the rounding of the
        capacity steps (each rounds by at most 2^-53 while positions stay
        within -2..2) and of the test's own three operations. */
    static constexpr double reachMargin = 0x1p-40;

    /** laneValue's straight line for the four lanes. */
    [[gnu::target ("avx"), gnu::always_inline]] static __m128 lineValue (__m256d at, __m256d intercept, __m256d slope) noexcept
    {
        return _mm256_cvtpd_ps (_mm256_add_pd (intercept, _mm256_mul_pd (slope, at)));
    }

    /** laneValue's cubic for the four lanes. */
    [[gnu::target ("avx"), gnu::always_inline]] static __m128 cubicValue (__m256d at,
                                                                        __m256d origin,
                                                                        __m256d intercept,
                                                                        __m256d slope,
                                                                        __m256d square,
                                                                        __m256d cube,
                                                                        __m256d low,
                                                                        __m256d high) noexcept
    {
        const __m256d x = _mm256_sub_pd (at, origin);
        __m256d c = _mm256_add_pd (square, _mm256_mul_pd (x, cube));
        c = _mm256_add_pd (slope, _mm256_mul_pd (x, c));
        c = _mm256_add_pd (intercept, _mm256_mul_pd (x, c));
        return _mm256_cvtpd_ps (_mm256_min_pd (_mm256_max_pd (c, low), high));
    }

    /** Fills the steps ahead from the lanes' positions; returns how many,
        the lanes' positions standing after the last of them. Where a step
        reaches a boundary (fewer than capacity filled) its values are the
        next entry and its positions are left in `crossing`. */
    template <bool curved>
    [[gnu::target ("avx")]] static int fill (MsegLanes& lanes, double* crossing) noexcept
    {
        constexpr int capacity = capacityOf (curved);
        __m256d p = _mm256_load_pd (lanes.positions.data());
        const __m256d increment = _mm256_load_pd (lanes.increments.data());
        const __m256d boundary = _mm256_load_pd (lanes.boundaries.data());
        const __m256d intercept = _mm256_load_pd (lanes.intercepts.data());
        const __m256d slope = _mm256_load_pd (lanes.slopes.data());
        __m256d origin{}, square{}, cube{}, low{}, high{};
        if constexpr (curved)
        {
            origin = _mm256_load_pd (lanes.origins.data());
            square = _mm256_load_pd (lanes.squares.data());
            cube = _mm256_load_pd (lanes.cubes.data());
            low = _mm256_load_pd (lanes.lows.data());
            high = _mm256_load_pd (lanes.highs.data());
        }
        float* const out = lanes.aheadValues.data();
        double* const marks = lanes.aheadMarks[0].data();
        constexpr int spacing = static_cast<int> (MsegLanes::aheadMarkSpacing);

        // Steps surely short of every boundary need no test of their own:
        // nearly always the whole fill.
        if (reachesNoBoundary (p, increment, boundary, capacity)) [[likely]]
        {
            p = untestedSteps<curved> (p, increment, intercept, slope, origin, square, cube, low, high, out, marks, capacity);
            _mm256_store_pd (lanes.positions.data(), p);
            return capacity;
        }
        const int clear = clearSteps (p, increment, boundary, capacity);
        p = untestedSteps<curved> (p, increment, intercept, slope, origin, square, cube, low, high, out, marks, clear);

#pragma GCC unroll 4
        for (int n = clear; n < capacity; ++n)
        {
            if (n % spacing == 0)
                _mm256_store_pd (marks + 4 * n / spacing, p);
            const __m128 v = curved ? cubicValue (p, origin, intercept, slope, square, cube, low, high)
                                    : lineValue (p, intercept, slope);
            const __m256d next = _mm256_add_pd (p, increment);
            _mm_store_ps (out + 4 * n, v);
            if (_mm256_movemask_pd (_mm256_cmp_pd (next, boundary, _CMP_NLT_UQ)) != 0) [[unlikely]]
            {
                _mm256_storeu_pd (crossing, next);
                _mm256_store_pd (lanes.positions.data(), p);
                return n;
            }
            p = next;
        }
        _mm256_store_pd (lanes.positions.data(), p);
        return capacity;
    }

    /** The values of `steps` steps from p (whole groups of
        aheadMarkSpacing) with the positions of each group's first; returns
        the positions after them. */
    template <bool curved>
    [[gnu::target ("avx"), gnu::always_inline]] static __m256d untestedSteps (__m256d p,
                                                                            __m256d increment,
                                                                            __m256d intercept,
                                                                            __m256d slope,
                                                                            __m256d origin,
                                                                            __m256d square,
                                                                            __m256d cube,
                                                                            __m256d low,
                                                                            __m256d high,
                                                                            float* out,
                                                                            double* marks,
                                                                            int steps) noexcept
    {
        constexpr int spacing = static_cast<int> (MsegLanes::aheadMarkSpacing);
        for (int mark = 0; mark < steps; mark += spacing)
        {
            _mm256_store_pd (marks + 4 * mark / spacing, p);
#pragma GCC unroll 8
            for (int n = mark; n < mark + spacing; ++n)
            {
                _mm_store_ps (out + 4 * n,
                              curved ? cubicValue (p, origin, intercept, slope, square, cube, low, high)
                                     : lineValue (p, intercept, slope));
                p = _mm256_add_pd (p, increment);
            }
        }
        return p;
    }

    /** True where `steps` steps from p stay short of every boundary. Positions
        never fall (increments are at least 0), so where the last of them
        does, all do. The test is a conservative bound on that last position,
        true only for positions from -1 that stay below 2. */
    [[gnu::target ("avx"), gnu::always_inline]] static bool reachesNoBoundary (__m256d p,
                                                                             __m256d increment,
                                                                             __m256d boundary,
                                                                             int steps) noexcept
    {
        const __m256d reach =
            _mm256_add_pd (_mm256_add_pd (p, _mm256_mul_pd (increment, _mm256_set1_pd (static_cast<double> (steps)))),
                           _mm256_set1_pd (reachMargin));
        const __m256d clear =
            _mm256_and_pd (_mm256_and_pd (_mm256_cmp_pd (reach, boundary, _CMP_LT_OQ),
                                          _mm256_cmp_pd (reach, _mm256_set1_pd (2.0), _CMP_LT_OQ)),
                           _mm256_and_pd (_mm256_cmp_pd (p, _mm256_set1_pd (-1.0), _CMP_GE_OQ),
                                          _mm256_cmp_pd (increment, _mm256_setzero_pd(), _CMP_GE_OQ)));
        return _mm256_movemask_pd (clear) == 0xf;
    }

    /** The most whole groups of aheadMarkSpacing steps from p, short of
        `capacity`, that reach no boundary. */
    [[gnu::target ("avx"), gnu::always_inline]] static int clearSteps (__m256d p,
                                                                     __m256d increment,
                                                                     __m256d boundary,
                                                                     int capacity) noexcept
    {
        constexpr int spacing = static_cast<int> (MsegLanes::aheadMarkSpacing);
        int steps = capacity - spacing;
        while (steps > 0 && !reachesNoBoundary (p, increment, boundary, steps))
            steps -= spacing;
        return steps;
    }
#endif
};

bool msegWideFillAvailable() noexcept
{
#if VELMOR_MSEG_LANES_WIDE
    return wideFillAvailable;
#else
    return false;
#endif
}

bool setMsegWideFill (bool wide) noexcept
{
#if VELMOR_MSEG_LANES_WIDE
    wideFillInUse = wide && wideFillAvailable;
    return wideFillInUse;
#else
    (void) wide;
    return false;
#endif
}

void MsegLanes::fillAhead (float* values, uint32_t readLanes) noexcept
{
    if (aheadNext < aheadEnd || staleLanes != 0) [[unlikely]]
        MsegLanesFill::prepare (*this, readLanes);

    // A lane left unread and not located steps towards its limit alone (its
    // value is 0, and nobody reads it): the fill steps it with the others,
    // and a later call that reads it locates it first.
    aheadUnlocated = staleLanes;

    // Where a step reaches a boundary, its values are the entry after the
    // last one filled and its positions are these.
    LaneDoubles crossing;
    const int capacity = MsegLanesFill::capacityOf (curvedLanes != 0);
    int filled = 0;
#if VELMOR_MSEG_LANES_WIDE
    if (wideFillInUse) [[likely]]
        filled = curvedLanes == 0 ? MsegLanesFill::fill<false> (*this, crossing.data())
                                  : MsegLanesFill::fill<true> (*this, crossing.data());
    else
#endif
    {
        __m128d p0 = _mm_load_pd (&positions[0]);
        __m128d p1 = _mm_load_pd (&positions[2]);
        const auto fillWith = [&] (auto&& value)
        {
            return fillSteps (p0,
                              p1,
                              increments.data(),
                              boundaries.data(),
                              aheadValues.data(),
                              aheadMarks[0].data(),
                              capacity,
                              crossing.data(),
                              value);
        };
        if (curvedLanes == 0) [[likely]]
        {
            const __m128d intercept0 = _mm_load_pd (&intercepts[0]);
            const __m128d intercept1 = _mm_load_pd (&intercepts[2]);
            const __m128d slope0 = _mm_load_pd (&slopes[0]);
            const __m128d slope1 = _mm_load_pd (&slopes[2]);
            filled = fillWith (
                [&] (__m128d p, size_t first)
                {
                    return first == 0 ? _mm_add_pd (intercept0, _mm_mul_pd (slope0, p))
                                      : _mm_add_pd (intercept1, _mm_mul_pd (slope1, p));
                });
        }
        else
            filled = fillWith ([this] (__m128d p, size_t first) { return cubicValues (p, first); });
        _mm_store_pd (&positions[0], p0);
        _mm_store_pd (&positions[2], p1);
    }

    const int steps = filled < capacity ? MsegLanesFill::takeCrossing (*this, filled, crossing.data()) : filled;
    aheadEnd = static_cast<uint32_t> (steps) * laneCount;
    aheadNext = steps > 0 ? laneCount : 0;
    std::memcpy (values, aheadValues.data(), sizeof (float) * lanes);
}

#else

bool msegWideFillAvailable() noexcept
{
    return false;
}

bool setMsegWideFill (bool) noexcept
{
    return false;
}

void MsegLanes::stepOnce (float* values) noexcept
{
    for (int k = 0; k < laneCount; ++k)
        values[k] = static_cast<float> (laneValue (k));
    for (int k = 0; k < laneCount; ++k)
        stepLane (k);
}

void MsegLanes::fillAhead (float* values, uint32_t readLanes) noexcept
{
    aheadNext = 0;
    aheadEnd = 0;
    if ((staleLanes & readLanes) != 0)
        relocateStale (readLanes);
    stepOnce (values);
}

#endif

} // namespace velmor
