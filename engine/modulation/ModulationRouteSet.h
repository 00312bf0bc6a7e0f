#pragma once

#include "engine/modulation/ModOffsetBlock.h"
#include "engine/modulation/ModSources.h"
#include "engine/modulation/ParameterModOffsets.h"
#include "engine/modulation/TransferShape.h"
#include "engine/snapshot/ModulationRouteRecord.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace velmor
{

/** One route's settings as the parameter snapshot carries them. */
using ModRoute = ModulationRouteRecord;

/** What compile derives from one active route. */
struct CompiledModRoute
{
    int32_t sourceUnipolar = 0; ///< the source's natural polarity (1 unipolar)
    int32_t unipolar = 0;       ///< after the route's polarity setting
    int32_t viaUnipolar = 0;
    float curve = 0.0f;
    float curveGain = 1.0f;
    bool linear = true;
    float amount = 0.0f;
    float rangeMin = 0.0f;
    float rangeMax = 0.0f;
    uint64_t sourceBit = 0;
    bool macroRange = false;
    bool smoothing = false;
    bool fastPath = false;
};

/** Up to 72 modulation routes (64 matrix routes, 8 custom XY lanes) compiled
    once per parameter snapshot and evaluated into additive offsets.

    The engine owns one set for its once-per-block routes, every voice one for
    its per-note routes, editor previews their own. A set belongs to one
    thread; compile and every evaluation work on fixed arrays and never
    allocate, lock or fail. The owner: on prepare calls prepare (recompiles and
    clears the smoothing); on a new snapshot loads the shapes (copyShapeTables),
    disables the routes it does not handle and compiles; per block fills a
    ModSources and evaluates. */
struct ModulationRouteSet
{
    static constexpr int routeCount = 72;
    static constexpr int shapeCount = 16;
    static constexpr int firstParameterDestination = 93;
    static constexpr int lastParameterDestination = 2026;
    static constexpr int firstLfoRateDestination = 1803; ///< "LFO 1 Rate Position" .. 1810 "LFO 8 Rate Position"
    static constexpr int lastLfoRateDestination = 1810;

    using Routes = std::array<ModRoute, routeCount>;

    ModulationRouteSet() noexcept;

    bool hasParameterRoutes = false;
    Routes routes{};
    std::array<TransferShape, shapeCount> shapes{};
    std::array<float, routeCount> smoothedValue{};
    std::array<bool, routeCount> smoothingStarted{};
    std::array<int64_t, routeCount> routeList{}; ///< block routes from the front, parameter routes from the back
    uint64_t blockRouteCount = 0;
    uint64_t parameterRouteCount = 0;
    uint64_t usedSourceMask = 0; ///< bit n: an active route reads source n (1..63) as source or via
    std::array<float, routeCount> smoothingCoefficient{};
    std::array<CompiledModRoute, routeCount> compiled{};
    bool compiledOnce = false;
    double lastCompileRate = 0.0;
    double sampleRate = 44100.0;
    /** Taken anew, unique in the process, by every compile, prepare and
        clearEvaluation: what is drawn from the compiled routes and from
        which of them have started holds while the stamp stays. */
    uint64_t compileStamp = 0;

    /** New sample rate (at least 1 Hz): recompiles the stored routes, which
        recomputes every smoothing coefficient, and clears the smoothing. */
    void prepare (double newSampleRate) noexcept;

    /** Clears every smoothed value and started flag; the compiled routes stay. */
    void clearEvaluation() noexcept;

    /** Prepares the routes for evaluation. Routes the owner does not handle
        must arrive with enabled cleared. */
    void compile (const Routes& newRoutes) noexcept;

    /** Block routes into the full offset block (612 slots). */
    void evaluate (const ModSources& sources, ModOffsetBlock& offsets) noexcept;

    /** Block routes into the synth section only (per-voice evaluation).
        A route that reads only sources in restingSources (as source and as
        via) and stands at +-0 is passed over: the caller vouches that those
        sources hold what they held when the route took that value, so it
        would take it again and write no slot. */
    void evaluateVoice (const ModSources& sources, VoiceModOffsets& offsets, uint64_t restingSources = 0) noexcept;

    /** Parameter routes into per-row offsets; steps is the number of samples
        since the previous call (at least 1), so smoothing keeps its time. */
    void evaluateParameterRoutes (const ModSources& sources, int steps, ParameterModOffsets& offsets) noexcept;

    /** One route's current value; advances its smoothing by steps samples. */
    float computeRouteValue (int routeIndex, const ModSources& sources, int steps) noexcept;

    /** True when route i's value is its clamped source times its depth
        (no polarity change, shape, curve, range or via, source not
        inverted in sources), so that stepPlainRoute gives it. */
    bool isPlainRoute (size_t i, const ModSources& sources) const noexcept
    {
        return compiled[i].fastPath && (compiled[i].sourceBit & sources.invertedSourceMask) == 0;
    }

    /** One sample's step of plain route i whose source reads `source`: the
        value computeRouteValue (i, sources, 1) gives, with the same steps. */
    float stepPlainRoute (size_t i, float source) noexcept
    {
        const CompiledModRoute& c = compiled[i];
        float value = c.amount * std::clamp (source, c.sourceUnipolar == 1 ? 0.0f : -1.0f, 1.0f);
        if (c.smoothing && smoothingStarted[i])
            value = smoothedValue[i] + (value - smoothedValue[i]) * smoothingCoefficient[i];
        smoothedValue[i] = value;
        smoothingStarted[i] = true;
        return value;
    }

    bool holdsAnyRoute() const noexcept { return blockRouteCount > 0 || parameterRouteCount > 0; }

    bool usesSource (int sourceId) const noexcept
    {
        return sourceId > 0 && sourceId < 64 && (usedSourceMask >> sourceId & 1u) != 0;
    }

    /** Whether a route counts as active (enabled, with a source, a target and a non-zero depth). */
    static bool isActiveRoute (const ModRoute& route) noexcept;

private:
    void compileRoute (int index, const ModRoute& newRoute) noexcept;
    float smoothRoute (int index, float value, int steps) noexcept;
    float
    shapeSource (const ModRoute& route, const CompiledModRoute& c, float v, const ModSources& sources) const noexcept;
    float applyCurve (const ModRoute& route, const CompiledModRoute& c, float v) const noexcept;
    float viaFactor (const ModRoute& route, const CompiledModRoute& c, const ModSources& sources) const noexcept;
    void evaluateBlockRoutes (const ModSources& sources, float* slots, bool withFx, uint64_t restingSources) noexcept;
    bool restsAtZero (size_t index, uint64_t restingSources) const noexcept;
};

/** The name some callers use for the same set. */
using ModRouteSet = ModulationRouteSet;

/** Loads the 16 transfer shapes of the snapshot into the set, each sanitised
    as copyShapeTable does. Called before every compile. */
void copyShapeTables (ModulationRouteSet& set,
                      const std::array<ModTransferCurve, ModulationRouteSet::shapeCount>& shapes) noexcept;

} // namespace velmor
