/*
 * Compiles modulation routes into flags and constants, then evaluates the active ones against the
 * current source values. Compiling sorts them into block routes, which evaluate and evaluateVoice
 * sum into offset slots, and parameter routes, which evaluateParameterRoutes sums into one entry
 * per row. A source passes through polarity, shape, curve, depth and via, and smoothRoute then
 * glides towards the result. Each evaluation advances that smoothing state, so the number of calls
 * matters; a recompile keeps it unless a route's identity or active state changes.
 */
#include "engine/modulation/ModulationRouteSet.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/modulation/ModulationCurves.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>

namespace velmor
{
namespace
{
/** The next compile stamp: unique across every set of the process, so that
    a copied set's stamp still names what it holds. Lock-free. */
std::atomic<uint64_t> nextCompileStamp{ 1 };
// The build fails on a platform where taking a stamp could need a lock.
static_assert (std::atomic<uint64_t>::is_always_lock_free);

uint64_t takeCompileStamp() noexcept
{
    // Relaxed order is enough for a unique number, as no other memory is published through it.
    return nextCompileStamp.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

namespace
{

/** Sets the synth section's slots to +0 with 16-byte stores (kept from
    becoming a memset, which the compiler emits as a string store). */
#if defined(__GNUC__) && !defined(__clang__)
[[gnu::optimize ("no-tree-loop-distribute-patterns")]]
#endif
void clearSynthSlots (float* slots) noexcept
{
    // The vector loop stores four floats at a time, so a count that is not a multiple of 4 would
    // make its last store run past the section.
    static_assert (ModOffsetBlock::synthSlotCount % 4 == 0);
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps();
    for (int k = 0; k < ModOffsetBlock::synthSlotCount; k += 4)
        _mm_storeu_ps (slots + k, zero);
#else
    std::fill_n (slots, ModOffsetBlock::synthSlotCount, 0.0f);
#endif
}

} // namespace

namespace
{
constexpr float maxSmoothingSeconds = 0.2f;
constexpr float linearCurveThreshold = 1.0e-6f;
constexpr float curveGainBase = 4.0f;
constexpr float twoPiFloat = 6.2831855f;
constexpr int sineWarpCurveMode = 1;
constexpr int32_t maskedSourceLimit = 64;

bool inRange (int32_t value, int32_t first, int32_t last) noexcept
{
    return value >= first && value <= last;
}

bool isMacroSource (int32_t source) noexcept
{
    return inRange (source, modSourceMacro1, modSourceMacro8);
}

// Ids outside 0..63 have no bit, so they never count as inverted. The range test also keeps the
// shift below the 64-bit width, where it would be undefined.
uint64_t sourceBitOf (int32_t source) noexcept
{
    return inRange (source, 0, maskedSourceLimit - 1) ? (uint64_t{ 1 } << source) : 0;
}

bool isInverted (int32_t source, uint64_t invertedMask) noexcept
{
    return (sourceBitOf (source) & invertedMask) != 0;
}

float bipolarFromUnit (float unit) noexcept
{
    return 2.0f * unit - 1.0f;
}

float unitFromBipolar (float bipolar) noexcept
{
    return (bipolar + 1.0f) / 2.0f;
}

const TransferShape* shapeFor (const std::array<TransferShape, ModulationRouteSet::shapeCount>& shapes,
                               int32_t index) noexcept
{
    // Shape numbers start at 1: number 1 reads shapes[0], while 0 or a number past the last shape
    // means no shape.
    return inRange (index, 1, ModulationRouteSet::shapeCount) ? &shapes[static_cast<size_t> (index - 1)] : nullptr;
}

/** Whether a route's identity changed, so that its smoothing must restart. */
bool sameIdentity (const ModRoute& a, const ModRoute& b) noexcept
{
    // True means that nothing listed here changed. Depth, curve amounts, range and smoothing time
    // are not compared, so after a change to them the value glides on from where it is instead of
    // jumping.
    return a.enabled == b.enabled && a.source == b.source && a.destination == b.destination &&
           a.fxTarget == b.fxTarget && a.rateTarget == b.rateTarget && a.via == b.via && a.polarity == b.polarity &&
           a.curveMode == b.curveMode && a.sourceTransfer == b.sourceTransfer && a.viaTransfer == b.viaTransfer &&
           a.viaInverted == b.viaInverted;
}

float clampedSmoothingSeconds (float seconds) noexcept
{
    // A non-finite time counts as 0, which turns smoothing off.
    return std::isfinite (seconds) ? std::clamp (seconds, 0.0f, maxSmoothingSeconds) : 0.0f;
}
} // namespace

//==============================================================================
ModulationRouteSet::ModulationRouteSet() noexcept
{
    // Enabled alone does not make a route active; isActiveRoute also asks for a source, a target
    // and a non-zero depth or range.
    for (auto& route : routes)
        route.enabled = true;
}

bool ModulationRouteSet::isActiveRoute (const ModRoute& route) noexcept
{
    if (!route.enabled || route.source == modSourceNone)
        return false;

    if (route.destination == 0 && route.fxTarget == 0 && route.rateTarget <= 0)
        return false;

    // A macro route takes its depth from minimum..maximum and ignores amount, so a range of 0..0
    // is what makes it idle.
    if (route.macroRouteActive && isMacroSource (route.source))
        return route.minimum != 0.0f || route.maximum != 0.0f;

    return route.amount != 0.0f;
}

void ModulationRouteSet::prepare (double newSampleRate) noexcept
{
    // The rate is set before compile runs, since the smoothing coefficients derive from it. A
    // non-finite rate becomes 44100 and a finite one is at least 1, so it can serve as a divisor.
    sampleRate = std::isfinite (newSampleRate) ? std::max (newSampleRate, 1.0) : 44100.0;
    // compile takes its argument by reference and assigns routes near its end, so it gets a copy
    // that does not alias the member.
    const Routes stored = routes;
    compile (stored);
    clearEvaluation();
}

void ModulationRouteSet::clearEvaluation() noexcept
{
    compileStamp = takeCompileStamp();
    smoothedValue.fill (0.0f);
    // With this flag false, a route's next value is taken as it is, so nothing glides up from the
    // zeros above.
    smoothingStarted.fill (false);
}

void ModulationRouteSet::compile (const Routes& newRoutes) noexcept
{
    compileStamp = takeCompileStamp();
    // Every derived value is a function of the routes and the rate alone, or
    // is kept while a route's identity and smoothing time stay: compiling the
    // very routes the set holds, at the rate it compiled them, rewrites each
    // value with itself. Every voice of one sound meets this at its note start.
    if (compiledOnce && sampleRate == lastCompileRate &&
        std::memcmp (routes.data(), newRoutes.data(), sizeof (Routes)) == 0)
        return;

    const bool needsRateTargets = std::any_of (
        newRoutes.begin(),
        newRoutes.end(),
        [] (const ModRoute& route) {
            return route.fxTarget == 0 && inRange (route.destination, firstLfoRateDestination, lastLfoRateDestination);
        });

    if (needsRateTargets)
    {
        // Routes to the LFO rate positions become rate-target routes.
        Routes converted = newRoutes;
        for (auto& route : converted)
        {
            if (!inRange (route.destination, firstLfoRateDestination, lastLfoRateDestination))
                continue;

            // The first LFO rate destination becomes rateTarget 1, the next one 2, and so on.
            if (route.fxTarget == 0)
                route.rateTarget = route.destination - (firstLfoRateDestination - 1);
            route.destination = 0;
        }

        // The set ends up holding the converted routes. Compiling the same unconverted routes
        // again is therefore recognised as unchanged only in this inner call.
        compile (converted);
        return;
    }

    // These totals restart from nothing, because compileRoute only adds to them.
    hasParameterRoutes = false;
    blockRouteCount = 0;
    parameterRouteCount = 0;
    usedSourceMask = 0;

    for (int i = 0; i < routeCount; ++i)
        compileRoute (i, newRoutes[static_cast<size_t> (i)]);

    // Stored only now: compileRoute compares each new route and the rate with the previous ones to
    // decide which smoothing state to keep.
    routes = newRoutes;
    lastCompileRate = sampleRate;
    compiledOnce = true;
}

void ModulationRouteSet::compileRoute (int index, const ModRoute& route) noexcept
{
    const auto i = static_cast<size_t> (index);
    const ModRoute& old = routes[i];
    const bool wasActive = isActiveRoute (old);
    const bool active = isActiveRoute (route);

    // A restarted route jumps to its next value, so a new source or target does not glide in from
    // the value of the old one.
    if (!sameIdentity (old, route) || wasActive != active)
        smoothingStarted[i] = false;

    const float t = clampedSmoothingSeconds (route.smoothingSeconds);
    const bool smoothingTimeChanged = !(old.smoothingSeconds == route.smoothingSeconds);
    // One-pole coefficient per step: 0.01 s at a rate of 48000 gives 1 - exp(-1/480), about
    // 0.0021. It is updated for inactive routes too, ahead of the return below; otherwise a time
    // changed while the route was off would look unchanged when it came back on, and the old
    // coefficient would stay.
    if (sampleRate != lastCompileRate || smoothingTimeChanged)
        smoothingCoefficient[i] =
            t > 0.0f ? static_cast<float> (1.0 - std::exp (-1.0 / (static_cast<double> (t) * sampleRate))) : 0.0f;

    // An inactive route keeps its old compiled entry but enters neither list, so the evaluations
    // pass over it.
    if (!active)
        return;

    auto& c = compiled[i];
    c.smoothing = t > 0.0f;

    c.sourceUnipolar = isUnipolarModSource (route.source) ? 1 : 0;
    // Polarity 1 makes the signal bipolar and 2 makes it unipolar; other settings, inversion
    // included, keep the range of the source.
    c.unipolar = route.polarity == 1 ? 0 : (route.polarity == 2 ? 1 : c.sourceUnipolar);
    c.viaUnipolar = isUnipolarModSource (route.via) ? 1 : 0;

    c.curve = std::isfinite (route.curve) ? std::clamp (route.curve, -1.0f, 1.0f) : 0.0f;
    c.linear = std::abs (c.curve) <= linearCurveThreshold;
    // The exponent is 4^curve: curve 1 gives 4, curve -1 gives 0.25. The sine warp uses curve
    // directly and needs no exponent.
    c.curveGain = (c.linear || route.curveMode == sineWarpCurveMode) ? 1.0f : std::pow (curveGainBase, c.curve);

    c.amount = std::clamp (route.amount, -1.0f, 1.0f);
    c.rangeMin = std::clamp (route.minimum, -1.0f, 1.0f);
    c.rangeMax = std::clamp (route.maximum, -1.0f, 1.0f);
    c.macroRange = route.macroRouteActive && isMacroSource (route.source);
    c.sourceBit = sourceBitOf (route.source);

    // Inversion is not part of this flag, because it is known only at evaluation; code that takes
    // the fast path must also test invertedSourceMask.
    c.fastPath = c.sourceBit != 0 && !c.macroRange && route.via == 0 && route.polarity == 0 &&
                 route.sourceCurve == 0.0f && route.sourceTransfer == 0 && c.linear;

    // Both kinds share one array: block routes fill it from the front, parameter routes from the
    // back. A route goes into just one of them, so at most routeCount entries are written and the
    // two ends cannot overlap.
    if (route.destination >= firstParameterDestination && route.fxTarget == 0)
    {
        ++parameterRouteCount;
        routeList[static_cast<size_t> (routeCount) - parameterRouteCount] = index;
    }
    else
    {
        routeList[blockRouteCount++] = index;
    }

    if (inRange (route.destination, firstParameterDestination, lastParameterDestination))
        hasParameterRoutes = true;

    for (const int32_t id : { route.source, route.via })
        if (inRange (id, 1, maskedSourceLimit - 1))
            usedSourceMask |= uint64_t{ 1 } << id;
}

//==============================================================================
float ModulationRouteSet::shapeSource (const ModRoute& route,
                                       const CompiledModRoute& c,
                                       float v,
                                       const ModSources& sources) const noexcept
{
    const bool unipolar = c.unipolar == 1;

    // A transfer shape takes precedence over sourceCurve. Both work on 0..1, so a bipolar value is
    // moved there and back: -0.5 is looked up at 0.25, and a result of 0.25 returns as -0.5.
    if (const auto* shape = shapeFor (shapes, route.sourceTransfer))
    {
        if (route.source == modSourceKeyTrack)
        {
            // Key Track reads the note's keyboard position through its shape.
            const float shaped = evaluatePointShape (*shape, sources.keyPosition);
            return unipolar ? shaped : bipolarFromUnit (shaped);
        }

        return unipolar ? evaluatePointShape (*shape, v)
                        : bipolarFromUnit (evaluatePointShape (*shape, unitFromBipolar (v)));
    }

    if (route.sourceCurve != 0.0f)
        return unipolar ? expCurve (v, route.sourceCurve)
                        : bipolarFromUnit (expCurve (unitFromBipolar (v), route.sourceCurve));

    return v;
}

float ModulationRouteSet::applyCurve (const ModRoute& route, const CompiledModRoute& c, float v) const noexcept
{
    if (c.linear)
        return v;

    const bool unipolar = c.unipolar == 1;

    if (route.curveMode == sineWarpCurveMode)
    {
        // The warp leaves 0, 0.5 and 1 in place and never reverses direction, because the curve is
        // at most 1 in magnitude. With curve 1, x = 0.25 becomes about 0.091.
        const float x = unipolar ? std::clamp (v, 0.0f, 1.0f) : std::clamp (0.5f * v + 0.5f, 0.0f, 1.0f);
        const float y = std::clamp (x - std::sin (twoPiFloat * x) * c.curve / twoPiFloat, 0.0f, 1.0f);
        return unipolar ? y : bipolarFromUnit (y);
    }

    if (unipolar)
        return std::pow (std::clamp (v, 0.0f, 1.0f), c.curveGain);

    // The power acts on the magnitude and the sign is put back, so -0.5 with exponent 4 gives
    // -0.0625.
    return std::copysign (std::pow (std::clamp (std::abs (v), 0.0f, 1.0f), c.curveGain), v);
}

float ModulationRouteSet::viaFactor (const ModRoute& route,
                                     const CompiledModRoute& c,
                                     const ModSources& sources) const noexcept
{
    const bool viaInverted = isInverted (route.via, sources.invertedSourceMask);

    float w;
    if (route.via == modSourceKeyTrack && route.viaTransfer > 0)
    {
        w = sources.keyPosition;
    }
    else
    {
        w = sources.value (route.via);
        // The mask's inversion is taken out here and put back at the return, so that the shape or
        // curve sees the upright signal.
        if (viaInverted)
            w = -w;
        // A bipolar via is mapped to 0..1, so without a shape or curve -0.5 scales the route by
        // 0.25.
        w = c.viaUnipolar == 1 ? std::clamp (w, 0.0f, 1.0f) : std::clamp (0.5f * w + 0.5f, 0.0f, 1.0f);
    }

    if (const auto* shape = shapeFor (shapes, route.viaTransfer))
        w = evaluatePointShape (*shape, w);
    else if (route.viaCurve != 0.0f)
        w = expCurve (w, route.viaCurve);

    if (route.viaInverted)
        w = 1.0f - w;

    // This is separate from the route's own flag above: that one turns 0.25 into 0.75, while this
    // one changes the sign and so reverses the direction of the route.
    return viaInverted ? -w : w;
}

float ModulationRouteSet::smoothRoute (int index, float value, int steps) noexcept
{
    const auto i = static_cast<size_t> (index);

    if (compiled[i].smoothing && smoothingStarted[i])
    {
        float k = smoothingCoefficient[i];
        // Several steps are taken at once by compounding: k = 0.1 and 4 steps give 1 - 0.9^4 =
        // 0.3439, the same as four single steps towards a steady value.
        if (steps != 1)
            k = 1.0f - std::pow (1.0f - k, static_cast<float> (steps));
        value = smoothedValue[i] + (value - smoothedValue[i]) * k;
    }

    // Stored for unsmoothed routes too, because restsAtZero reads the last value whether or not
    // the route smooths.
    smoothedValue[i] = value;
    smoothingStarted[i] = true;
    return value;
}

float ModulationRouteSet::computeRouteValue (int routeIndex, const ModSources& sources, int steps) noexcept
{
    const auto i = static_cast<size_t> (routeIndex);
    const ModRoute& route = routes[i];
    const CompiledModRoute& c = compiled[i];

    // A plain route (no polarity change, shape, curve, range or via) is its
    // clamped source times its depth: the steps of the shaped path give
    // exactly that. The shaped path is kept out of line, so that the plain
    // one (a waiting route's step in every counted frame) saves no registers.
    if (c.fastPath && (c.sourceBit & sources.invertedSourceMask) == 0)
        return smoothRoute (routeIndex,
                            c.amount *
                                std::clamp (sources.value (route.source), c.sourceUnipolar == 1 ? 0.0f : -1.0f, 1.0f),
                            steps);

    const auto shaped = [ this, &route, &c, &sources ]() __attribute__ ((noinline))
    {
        const bool inverted = isInverted (route.source, sources.invertedSourceMask);
        float v = sources.value (route.source);
        if (inverted)
            v = -v;

        const bool sourceUnipolar = c.sourceUnipolar == 1;
        // The clamp follows the sign change, since a unipolar source that arrives negated would
        // otherwise be cut to 0.
        v = sourceUnipolar ? std::clamp (v, 0.0f, 1.0f) : std::clamp (v, -1.0f, 1.0f);

        switch (route.polarity)
        {
            case 1:
                if (sourceUnipolar)
                    v = 2.0f * v - 1.0f;
                break;
            case 2:
                if (!sourceUnipolar)
                    v = 0.5f * v + 0.5f;
                break;
            case 3:
                // Inverting keeps the range: 0.2 becomes 0.8 when unipolar and -0.2 when bipolar.
                v = sourceUnipolar ? 1.0f - v : -v;
                break;
            default:
                break;
        }

        v = shapeSource (route, c, v, sources);
        v = applyCurve (route, c, v);

        if (c.macroRange)
        {
            const float x = std::clamp (v, 0.0f, 1.0f);
            // The end point is returned directly, because adding the span to the minimum can miss
            // the maximum by a rounding error.
            v = x == 1.0f ? c.rangeMax : c.rangeMin + (c.rangeMax - c.rangeMin) * x;
        }
        else
        {
            v *= c.amount;
        }

        // A negative depth mirrors the shaped curve instead of shaping the inverted signal.
        if (inverted)
            v = -v;

        if (route.via != modSourceNone)
            v *= viaFactor (route, c, sources);
        return v;
    };
    return smoothRoute (routeIndex, shaped(), steps);
}

//==============================================================================
bool ModulationRouteSet::restsAtZero (size_t index, uint64_t restingSources) const noexcept
{
    const auto resting = [restingSources] (int32_t id)
    { return id == modSourceNone || (inRange (id, 1, 63) && (restingSources >> id & 1u) != 0); };
    const ModRoute& route = routes[index];
    // Skipping a route matches evaluating it only while the masked sources would still yield zero.
    // A route not evaluated since its last restart is not skipped, as its stored value says
    // nothing yet. The shift drops the sign bit, so -0 counts as zero too.
    return resting (route.source) && resting (route.via) && smoothingStarted[index] &&
           (std::bit_cast<uint32_t> (smoothedValue[index]) << 1) == 0u;
}

void ModulationRouteSet::evaluateBlockRoutes (const ModSources& sources,
                                              float* slots,
                                              bool withFx,
                                              uint64_t restingSources) noexcept
{
    const int slotCount = withFx ? ModOffsetBlock::slotCount : ModOffsetBlock::synthSlotCount;
    // A voice clears its 100 slots in every frame it evaluates routes: plain
    // vector stores there, where a string store costs more than the routes.
    if (withFx)
        std::fill_n (slots, slotCount, 0.0f);
    else
        clearSynthSlots (slots);

    if (blockRouteCount == 0)
        return;

    // The slots the routes wrote: only they can need the NaN rule or a clamp
    // (every other slot holds the 0 it was filled with). A route writes at most
    // two slots; a slot listed twice is clamped twice, which changes nothing.
    std::array<int16_t, 2 * routeCount> touchedSlots;
    int touchedCount = 0;
    uint64_t cachedSources = 0;
    // Left uninitialised: an element is read only once its bit in cachedSources is set.
    std::array<float, maskedSourceLimit> cachedValues;

    for (uint64_t k = 0; k < blockRouteCount; ++k)
    {
        const auto index = static_cast<int> (routeList[k]);
        const auto i = static_cast<size_t> (index);
        if (restingSources != 0 && restsAtZero (i, restingSources))
            continue;
        const ModRoute& route = routes[i];
        const CompiledModRoute& c = compiled[i];

        float v;
        if (c.fastPath && (c.sourceBit & sources.invertedSourceMask) == 0)
        {
            const auto source = static_cast<size_t> (route.source);
            // The clamp depends on the source alone, so plain routes that share a source can reuse
            // one clamped value.
            if ((cachedSources & c.sourceBit) == 0)
            {
                cachedValues[source] =
                    std::clamp (sources.value (route.source), c.sourceUnipolar == 1 ? 0.0f : -1.0f, 1.0f);
                cachedSources |= c.sourceBit;
            }
            v = smoothRoute (index, c.amount * cachedValues[source], 1);
        }
        else
        {
            v = computeRouteValue (index, sources, 1);
        }

        // The smoothing state has already been advanced by now, so only the slot work is skipped.
        if (v == 0.0f)
            continue;

        // A valid rate target is exclusive: the route writes that one slot, and its effect target
        // and destination are not looked at. Rate target 1 maps to firstLfoRatePositionSlot
        // itself.
        if (inRange (route.rateTarget, 1, ModOffsetBlock::lfoRatePositionSlotCount))
        {
            const int slot = ModOffsetBlock::firstLfoRatePositionSlot - 1 + route.rateTarget;
            slots[slot] += v;
            touchedSlots[static_cast<size_t> (touchedCount++)] = static_cast<int16_t> (slot);
            continue;
        }

        if (withFx)
        {
            const auto target = fxModTargetSlot (decodeModDestination (route.fxTarget), route.squaredFxOutput);
            if (target.slot >= 0)
            {
                slots[target.slot] += v * target.scale;
                touchedSlots[static_cast<size_t> (touchedCount++)] = static_cast<int16_t> (target.slot);
            }
        }

        // This runs even after an effect target was written, which is how one route can reach two
        // slots.
        const auto named = modDestinationSlot (route.destination);
        if (named.slot >= 0)
        {
            slots[named.slot] += v * named.scale;
            touchedSlots[static_cast<size_t> (touchedCount++)] = static_cast<int16_t> (named.slot);
        }
    }

    for (int k = 0; k < touchedCount; ++k)
    {
        const int slot = touchedSlots[static_cast<size_t> (k)];
        if (slot >= slotCount)
            continue;

        // NaN has to go before the clamp, which would let it through.
        if (modOffsetSlotZeroesNaN (slot) && std::isnan (slots[slot]))
            slots[slot] = 0.0f;

        // Limits apply to the finished sum, so routes can cancel first: 0.8 + 0.8 - 0.9 gives 0.7
        // under a limit of 1, where clamping after each addition would give 0.1. A limit of 0 or
        // below leaves the slot unbounded.
        const float limit = modOffsetSlotLimit (slot);
        if (limit > 0.0f)
            slots[slot] = std::clamp (slots[slot], -limit, limit);
    }
}

void ModulationRouteSet::evaluate (const ModSources& sources, ModOffsetBlock& offsets) noexcept
{
    evaluateBlockRoutes (sources, offsets.values.data(), true, 0);
}

void ModulationRouteSet::evaluateVoice (const ModSources& sources,
                                        VoiceModOffsets& offsets,
                                        uint64_t restingSources) noexcept
{
    evaluateBlockRoutes (sources, offsets.data(), false, restingSources);
}

void ModulationRouteSet::evaluateParameterRoutes (const ModSources& sources,
                                                  int steps,
                                                  ParameterModOffsets& offsets) noexcept
{
    // Cleared before the early return, so a set without parameter routes gives an empty result and
    // not the previous one.
    offsets = {};

    if (!hasParameterRoutes)
        return;

    const int controlSteps = std::max (steps, 1);

    for (uint64_t k = 0; k < parameterRouteCount; ++k)
    {
        // Reads the back part of the array from its end inwards, which is the order in which
        // compileRoute added the routes.
        const auto index = static_cast<int> (routeList[static_cast<size_t> (routeCount) - 1 - k]);
        const int32_t destination = routes[static_cast<size_t> (index)].destination;

        // compileRoute lists destinations from firstParameterDestination up without an upper
        // bound, so ids past the last one are dropped here.
        if (!inRange (destination, firstParameterDestination, lastParameterDestination))
            continue;

        const float v = computeRouteValue (index, sources, controlSteps);
        // A non-finite result is left out, as it would spoil the sum of the other routes to the
        // same row.
        if (!std::isfinite (v))
            continue;

        const int32_t row = destination - firstParameterDestination;
        // Routes to the same row share an entry. For a new row the search ends on the first free
        // entry, which is filled below; once the table is full, new rows are dropped while rows
        // already listed keep adding up.
        auto* entry = std::find_if (offsets.entries.begin(),
                                    offsets.entries.begin() + offsets.count,
                                    [row] (const ParameterModOffsets::Entry& e) { return e.row == row; });

        if (entry == offsets.entries.begin() + offsets.count)
        {
            if (offsets.count >= ParameterModOffsets::maxEntries)
                continue;
            *entry = { row, 0.0f };
            ++offsets.count;
        }

        entry->offset += v;
    }

    for (int k = 0; k < offsets.count; ++k)
    {
        auto& entry = offsets.entries[static_cast<size_t> (k)];
        entry.offset = std::clamp (entry.offset, -1.0f, 1.0f);
    }
}

//==============================================================================
void copyShapeTables (ModulationRouteSet& set,
                      const std::array<ModTransferCurve, ModulationRouteSet::shapeCount>& shapes) noexcept
{
    // Table s is the one that routes select with transfer number s + 1.
    for (size_t s = 0; s < shapes.size(); ++s)
        copyShapeTable (set.shapes[s], shapes[s]);
}

} // namespace velmor
