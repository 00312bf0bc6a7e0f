#include "engine/voice/Voice.h"

#include "engine/voice/ControlReadRoutes.h"
#include "engine/voice/EnvelopeTriggerRuns.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

namespace velmor
{

// A sound's routes often read controls that sit at 0 (the wheel, the macros):
// each then adds exactly 0, frame after frame. Such a voice renders as one
// without routes, so it keeps the paths of a route-free voice (steady runs,
// unread modulator runs, repeated control updates) until an event moves
// what the routes read. Beside a route that moves, such resting routes write
// no slot either: the voice then takes the paths its moving routes alone
// would allow.

RouteRestInputs Voice::routeRestInputs() const noexcept
{
    RouteRestInputs inputs;
    inputs.expression = expressionInputs;
    inputs.macros = noteState.macros;
    inputs.randoms = noteState.randomValues;
    inputs.pitchBendSemitones = noteState.pitchBendSemitones;
    inputs.memberPressure = noteState.memberPressure;
    inputs.velocity = velocity;
    inputs.releaseVelocity = releaseVelocity;
    inputs.noteStamp = noteStamp;
    inputs.parameterGeneration = params.generation;
    inputs.note = note;
    inputs.held = (keyHeld ? 1u : 0u) | (sustained ? 2u : 0u);
    return inputs;
}

bool Voice::routesSettledAtZero() const noexcept
{
    // Parameter routes run on the control updates with their own smoothing;
    // a voice holding one stays on the full path.
    if (routes.parameterRouteCount != 0 || (routes.usedSourceMask & ~eventHeldSourceMask) != 0 || note < 0)
        return false;

    // Every route has taken its first value and smooths at +-0: with the
    // same inputs its target is what it was, and the smoothing stays at 0.
    for (uint64_t k = 0; k < routes.blockRouteCount; ++k)
    {
        const auto i = static_cast<size_t> (routes.routeList[static_cast<size_t> (k)]);
        if (!routes.smoothingStarted[i] || (std::bit_cast<uint32_t> (routes.smoothedValue[i]) << 1) != 0u)
            return false;
    }
    return true;
}

bool Voice::heldRoutesSettledAtZero() const noexcept
{
    if (routes.parameterRouteCount != 0 || note < 0)
        return false;

    // The routes that read only event-held sources follow from the compile.
    auto& memo = routeWaitMemo;
    if (routes.compileStamp == 0 || memo.heldOnlyStamp != routes.compileStamp)
    {
        memo.heldOnlyCount = 0;
        for (uint64_t k = 0; k < routes.blockRouteCount; ++k)
        {
            const auto i = static_cast<size_t> (routes.routeList[static_cast<size_t> (k)]);
            if (routeReadsOnlyHeldSources (routes.routes[i]))
                memo.heldOnly[memo.heldOnlyCount++] = static_cast<uint8_t> (i);
        }
        memo.heldOnlyStamp = routes.compileStamp;
    }

    // Every such route has settled at +-0 and adds nothing; at least one
    // sits beside the moving ones.
    for (uint32_t n = 0; n < memo.heldOnlyCount; ++n)
    {
        const size_t i = memo.heldOnly[n];
        if (!routes.smoothingStarted[i] || (std::bit_cast<uint32_t> (routes.smoothedValue[i]) << 1) != 0u)
            return false;
    }
    return memo.heldOnlyCount != 0;
}

void Voice::evaluateVoiceRoutes() noexcept
{
    // Routes found at rest beside moving ones keep their +-0 unevaluated
    // until an event wakes them (checkRouteRest).
    routes.evaluateVoice (control.sources, frame.offsets, heldRoutesResting ? eventHeldSourceMask : 0);
    routesResting = routesSettledAtZero();
    heldRoutesResting = !routesResting && heldRoutesSettledAtZero();
    if (routesResting || heldRoutesResting)
        routeRestMemo = routeRestInputs();
}

void Voice::checkRouteRest() noexcept
{
    if ((routesResting || heldRoutesResting) && !(routeRestInputs() == routeRestMemo))
    {
        // A run of unread frames still open (a horizon given past the event)
        // ends here: its frames so far were counted while the routes rested,
        // and from here on the woken routes read every frame.
        if (unreadRunFramesLeft > 0)
            endUnreadRun();
        wakeRestingRoutes();
    }
    refreshHeldSourcesOfWaitingRoutes (*this);
}

void Voice::wakeRestingRoutes() noexcept
{
    // The moving routes may have waited for the control update with MSEG
    // frames counted: those step one by one, as every frame evaluating the
    // routes steps them, before the woken routes are judged with the others.
    if (heldRoutesResting)
        catchUpMsegsAsRoutesRead (*this);
    routesResting = false;
    heldRoutesResting = false;
}

void catchUpMsegsAsRoutesRead (Voice& voice) noexcept
{
    if (voice.msegUnreadFrames != 0 && voiceRoutesWait (voice))
        stepCountedMsegFramesOneByOne (voice);
    voice.catchUpMsegs();
}

namespace
{
constexpr int perVoiceScope = 1;
constexpr std::array<int32_t, MsegLanes::laneCount> msegSourceIds{
    modSourceMseg1, modSourceMseg2, modSourceMseg3, modSourceMseg4
};
} // namespace

uint32_t perVoiceMsegLanes (const Voice& voice) noexcept
{
    uint32_t lanes = 0;
    for (size_t k = 0; k < msegSourceIds.size(); ++k)
        if (voice.params.synth.msegs[k].scope == perVoiceScope)
            lanes |= 1u << k;
    return lanes;
}

uint32_t msegLanesRead (const Voice& voice, uint32_t perVoice) noexcept
{
    uint32_t read = 0;
    for (size_t k = 0; k < msegSourceIds.size(); ++k)
        if ((perVoice >> k & 1u) != 0 && (voice.displayStateValid || voice.routes.usesSource (msegSourceIds[k])))
            read |= 1u << k;
    return read;
}

uint64_t sourcesSmoothedRoutesWaitOn (const Voice& voice) noexcept
{
    // Without a note the key values follow the glide from frame to frame.
    // The engine's MSEGs are handed over at every sample; a route on one
    // takes its step in each counted frame (stepRoutesOnEngineMsegs).
    return msegSourceBits (MsegLanes::allLanes) | (voice.note >= 0 ? eventHeldSourceMask : 0);
}

bool voiceRoutesWait (const Voice& voice) noexcept
{
    return voice.routesLive() && routeWaitVerdict (voice, perVoiceMsegLanes (voice)).wait;
}

bool voiceRoutesReadOnlyAtControlUpdates (const Voice& voice) noexcept
{
    return routeWaitVerdict (voice, perVoiceMsegLanes (voice)).wait ||
           routesReadOnlyAtControlUpdates (voice.routes, voice.heldRoutesResting);
}

bool Voice::updatesAheadLeaveModulatorsAlone() const noexcept
{
    // Routes that read only the voice's own MSEGs (beside routes resting at
    // 0, which write nothing) take their values from the lanes alone, and
    // waiting for the update they write only the cutoffs. Where the updates
    // ahead move only the filters (with no class to refresh), such an update
    // evaluates no parameter route, keeps the LFO offsets and sets up no
    // envelope: it reads and writes no modulator, and its frame needs no
    // modulator value but the MSEGs' (a valid display record has such a
    // frame step the LFOs in full).
    if (!routesLive() || control.classMask != 0 || displayStateValid)
        return false;
    const uint32_t perVoice = perVoiceMsegLanes (*this);
    if (!routeWaitVerdict (*this, perVoice).wait)
        return false;
    const uint64_t ownMsegs = msegSourceBits (perVoice);
    const bool ownMsegsOnly =
        everyJudgedRoute (routes,
                          heldRoutesResting,
                          [this, ownMsegs] (size_t i) { return !routeReadsOutside (routes.routes[i], ownMsegs); });
    return ownMsegsOnly && cutoffRouteUpdatesLeaveSourcesAlone();
}

void refreshHeldSourcesOfWaitingRoutes (Voice& voice) noexcept
{
    if (voice.note < 0 || !voice.routesLive() || (voice.routes.usedSourceMask & eventHeldSourceMask) == 0)
        return;
    auto& sources = voice.control.sources;
    ModSources fresh = sources;
    evaluateHeldSources (voice, fresh);
    if (std::memcmp (&fresh, &sources, sizeof (ModSources)) == 0)
        return;

    // Frames evaluating every route would read the new values from the next
    // frame on; where routes smooth while they wait, the counted frames
    // before it take their steps with the values they saw first.
    const auto& verdict = routeWaitVerdict (voice, perVoiceMsegLanes (voice));
    if (!verdict.wait || !verdict.smoothing)
        return;
    if (voice.unreadRunFramesLeft > 0)
        voice.endUnreadRun();
    catchUpMsegsAsRoutesRead (voice);
    sources = fresh;
}

namespace
{
/** True when the route reads one of the engine's MSEGs (lanes not in perVoice). */
bool readsEngineMseg (const ModRoute& route, uint32_t perVoice) noexcept
{
    const uint64_t engineMsegs = msegSourceBits (~perVoice & MsegLanes::allLanes);
    const auto engines = [engineMsegs] (int32_t id) { return id > 0 && id < 64 && (engineMsegs >> id & 1u) != 0; };
    return engines (route.source) || engines (route.via);
}

/** The engine's MSEG values as this frame holds them, in the sources' lanes
    of the MSEGs that are not the voice's own. */
void takeEngineMsegValues (const Voice& voice, uint32_t perVoice, ModSources& sources) noexcept
{
    std::array<float, MsegLanes::laneCount> values{ sources.mseg1, sources.mseg2, sources.mseg3, sources.mseg4 };
    fillMsegFrameValues (voice, perVoice, MsegLanes::allLanes, values.data());
    sources.mseg1 = values[0];
    sources.mseg2 = values[1];
    sources.mseg3 = values[2];
    sources.mseg4 = values[3];
}

/** Frames of lane values taken at a time by stepPlainRoutesOverCountedFrames. */
constexpr uint64_t plainStretchFrames = 32;
using LaneValues = std::array<float, MsegLanes::laneCount>;

/** Plain route i's steps over a stretch of frames: stepPlainRoute's
    operations in their order, frame by frame, its smoothed value carried in
    a register. Each frame's source is its lane's value, or `held` where
    lane is laneCount. */
void stepPlainRouteOver (
    ModulationRouteSet& routes, size_t i, const LaneValues* frames, size_t count, int8_t lane, float held) noexcept
{
    if (count == 0)
        return;
    const CompiledModRoute& c = routes.compiled[i];
    const float low = c.sourceUnipolar == 1 ? 0.0f : -1.0f;
    const bool fromLane = lane < MsegLanes::laneCount;
    const auto laneIndex = static_cast<size_t> (fromLane ? lane : 0);
    const float coefficient = routes.smoothingCoefficient[i];
    bool started = routes.smoothingStarted[i];
    float smoothed = routes.smoothedValue[i];
    for (size_t f = 0; f < count; ++f)
    {
        const float source = fromLane ? frames[f][laneIndex] : held;
        float value = c.amount * std::clamp (source, low, 1.0f);
        if (c.smoothing && started)
            value = smoothed + (value - smoothed) * coefficient;
        smoothed = value;
        started = true;
    }
    routes.smoothedValue[i] = smoothed;
    routes.smoothingStarted[i] = true;
}

/** stepCountedFrames where every listed route is plain (or steps on an
    engine MSEG in its own frames): no route reads control.sources, and each
    one's steps read only its source, so the lanes step a stretch of frames
    first, as the frame-by-frame loop steps them, then each route takes that
    stretch's steps. control.sources ends with the last frame's values, as
    that loop leaves it. */
void stepPlainRoutesOverCountedFrames (Voice& voice,
                                       uint64_t left,
                                       uint32_t read,
                                       const RouteWaitMemo& verdict,
                                       const int8_t* kinds,
                                       const float* heldValues) noexcept
{
    constexpr int8_t steppedEachFrame = -2;
    auto& routes = voice.routes;
    std::array<LaneValues, plainStretchFrames> stretch;
    // One record the lanes write, as the frame-by-frame loop keeps it: a
    // lane that is not read keeps what an earlier frame left there.
    LaneValues values{};
    bool stepped = false;
    while (voice.msegUnreadFrames > left)
    {
        const auto frames = static_cast<size_t> (std::min (voice.msegUnreadFrames - left, plainStretchFrames));
        for (size_t f = 0; f < frames; ++f)
        {
            voice.msegs.nextValues (values.data(), read);
            stretch[f] = values;
        }
        voice.msegUnreadFrames -= frames;
        stepped = true;
        for (size_t n = 0; n < verdict.steppedCount; ++n)
            if (kinds[n] != steppedEachFrame)
            {
                const bool held = kinds[n] == MsegLanes::laneCount;
                stepPlainRouteOver (
                    routes, verdict.stepped[n], stretch.data(), frames, kinds[n], held ? heldValues[n] : 0.0f);
            }
    }
    if (!stepped)
        return;
    auto& sources = voice.control.sources;
    sources.mseg1 = values[0];
    sources.mseg2 = values[1];
    sources.mseg3 = values[2];
    sources.mseg4 = values[3];
}

/** The counted frames' steps, each with its MSEG values and a step of every
    listed route. A plain route takes its step from its source's value
    directly: the lane's value for one of the voice's own MSEGs, or the
    value the frames hold still for any other source. */
void stepCountedFrames (Voice& voice, uint64_t left, uint32_t perVoice, const RouteWaitMemo& verdict) noexcept
{
    constexpr int8_t heldValue = MsegLanes::laneCount;
    constexpr int8_t shapedRoute = -1;
    constexpr int8_t steppedEachFrame = -2; // on an engine MSEG: stepped in its frame
    auto& routes = voice.routes;
    const uint32_t read = msegLanesRead (voice, perVoice);

    // The frames' MSEG values go where a frame evaluating the routes puts
    // them (the routes stepped here read nothing else that moves).
    auto& sources = voice.control.sources;
    const size_t count = verdict.steppedCount;
    std::array<int8_t, ModulationRouteSet::routeCount> kinds;
    std::array<float, ModulationRouteSet::routeCount> heldValues;
    for (size_t n = 0; n < count; ++n)
    {
        const size_t i = verdict.stepped[n];
        const int32_t source = routes.routes[i].source;
        kinds[n] = shapedRoute;
        if (readsEngineMseg (routes.routes[i], perVoice))
        {
            kinds[n] = steppedEachFrame;
            continue;
        }
        if (!routes.isPlainRoute (i, sources))
            continue;
        kinds[n] = heldValue;
        for (size_t k = 0; k < msegSourceIds.size(); ++k)
            if (source == msegSourceIds[k])
                kinds[n] = static_cast<int8_t> (k);
        if (kinds[n] == heldValue)
            heldValues[n] = sources.value (source);
    }

    const bool plainOnly = std::none_of (kinds.begin(),
                                         kinds.begin() + static_cast<std::ptrdiff_t> (count),
                                         [] (int8_t kind) noexcept { return kind == shapedRoute; });
    if (plainOnly)
    {
        stepPlainRoutesOverCountedFrames (voice, left, read, verdict, kinds.data(), heldValues.data());
        return;
    }

    std::array<float, MsegLanes::laneCount> values{};
    for (; voice.msegUnreadFrames > left; --voice.msegUnreadFrames)
    {
        voice.msegs.nextValues (values.data(), read);
        sources.mseg1 = values[0];
        sources.mseg2 = values[1];
        sources.mseg3 = values[2];
        sources.mseg4 = values[3];
        for (size_t n = 0; n < count; ++n)
        {
            const size_t i = verdict.stepped[n];
            const int8_t kind = kinds[n];
            if (kind == steppedEachFrame)
                continue;
            if (kind == shapedRoute)
                routes.computeRouteValue (static_cast<int> (i), sources, 1);
            else
                routes.stepPlainRoute (i, kind == heldValue ? heldValues[n] : values[static_cast<size_t> (kind)]);
        }
    }
}
} // namespace

const RouteWaitMemo& routeWaitVerdict (const Voice& voice, uint32_t perVoice) noexcept
{
    auto& memo = voice.routeWaitMemo;
    const auto& routes = voice.routes;
    const bool holdsNote = voice.note >= 0;
    if (memo.valid && memo.compileStamp == routes.compileStamp && memo.perVoiceLanes == perVoice &&
        memo.heldResting == voice.heldRoutesResting && memo.holdsNote == holdsNote)
        return memo;

    // The routes each counted frame steps: those that read only the voice's
    // own MSEGs (their values follow from the lanes' values alone), and
    // those that smooth reading the MSEGs and the event-held values, which
    // control.sources holds for those frames. Where the routes wait, the
    // verdict has visited every judged route.
    const uint64_t ownMsegs = msegSourceBits (perVoice);
    const uint64_t smoothedSources = sourcesSmoothedRoutesWaitOn (voice);
    memo.steppedCount = 0;
    const auto visit = [&memo, &routes, ownMsegs, smoothedSources] (size_t i) noexcept
    {
        const auto& route = routes.routes[i];
        if (!routeReadsOutside (route, ownMsegs) ||
            (routes.compiled[i].smoothing && !routeReadsOutside (route, smoothedSources)))
            memo.stepped[memo.steppedCount++] = static_cast<uint8_t> (i);
    };
    bool smoothing = false;
    memo.wait = routesWaitForControlUpdates (routes, voice.heldRoutesResting, smoothedSources, &smoothing, visit);
    // A smoothing route on an engine MSEG steps in each counted frame, with
    // that frame's values: it may read nothing whose steps are counted.
    for (uint32_t n = 0; n < memo.steppedCount && memo.wait; ++n)
    {
        const auto& route = routes.routes[memo.stepped[n]];
        if (readsEngineMseg (route, perVoice) && routeReadsOutside (route, smoothedSources & ~ownMsegs))
            memo.wait = false;
    }
    memo.smoothing = memo.wait && smoothing;
    memo.compileStamp = routes.compileStamp;
    memo.perVoiceLanes = perVoice;
    memo.heldResting = voice.heldRoutesResting;
    memo.holdsNote = holdsNote;
    memo.valid = true;
    return memo;
}

void stepCountedMsegFramesWithRoutes (Voice& voice, uint64_t left) noexcept
{
    // Called where the routes wait: the verdict's list holds every judged
    // route that a counted frame steps.
    const uint32_t perVoice = perVoiceMsegLanes (voice);
    stepCountedFrames (voice, left, perVoice, routeWaitVerdict (voice, perVoice));
}

bool stepCountedMsegFramesWhereRoutesSmooth (Voice& voice, uint64_t left) noexcept
{
    if (!voice.routesLive())
        return false;
    const uint32_t perVoice = perVoiceMsegLanes (voice);
    const auto& verdict = routeWaitVerdict (voice, perVoice);
    if (!verdict.smoothing)
        return false;
    stepCountedFrames (voice, left, perVoice, verdict);
    return true;
}

void stepRoutesOnEngineMsegs (Voice& voice, uint64_t frames) noexcept
{
    if (frames == 0 || !voice.routesLive())
        return;
    const uint32_t perVoice = perVoiceMsegLanes (voice);
    if (perVoice == MsegLanes::allLanes)
        return;
    const auto& verdict = routeWaitVerdict (voice, perVoice);
    if (!verdict.smoothing)
        return;
    auto& routes = voice.routes;
    auto& sources = voice.control.sources;
    bool taken = false;
    for (uint32_t n = 0; n < verdict.steppedCount; ++n)
    {
        const size_t i = verdict.stepped[n];
        if (!readsEngineMseg (routes.routes[i], perVoice))
            continue;
        if (!taken)
            takeEngineMsegValues (voice, perVoice, sources);
        taken = true;
        if (routes.isPlainRoute (i, sources))
        {
            const float source = sources.value (routes.routes[i].source);
            for (uint64_t f = 0; f < frames; ++f)
                routes.stepPlainRoute (i, source);
            continue;
        }
        for (uint64_t f = 0; f < frames; ++f)
            routes.computeRouteValue (static_cast<int> (i), sources, 1);
    }
}

void fillMsegFrameValues (const Voice& voice, uint32_t perVoice, uint32_t read, float* values) noexcept
{
    const auto& context = voice.modulationContext;
    for (size_t k = 0; k < msegSourceIds.size(); ++k)
    {
        if ((perVoice >> k & 1u) == 0)
            values[k] = k < 2 ? context.mseg1and2[k] : context.mseg3and4[k - 2];
        else if ((read >> k & 1u) == 0)
            values[k] = 0.0f;
    }
}

void settleWaitingRoutes (Voice& voice) noexcept
{
    if (voice.msegUnreadFrames == 0 || !voiceRoutesWait (voice))
        return;
    if (!voice.frameOffsetsCleared)
    {
        stepCountedMsegFramesWithRoutes (voice, 0);
        return;
    }

    // The frames before the last one step as above. The last one evaluates
    // the routes into the frame's offsets, as it would have without waiting:
    // a parameter application configures the filters from them.
    stepCountedMsegFramesWithRoutes (voice, 1);
    const uint32_t perVoice = perVoiceMsegLanes (voice);
    const uint32_t read = msegLanesRead (voice, perVoice);
    std::array<float, MsegLanes::laneCount> values{};
    voice.msegs.nextValues (values.data(), read);
    voice.msegUnreadFrames = 0;
    fillMsegFrameValues (voice, perVoice, read, values.data());
    auto& sources = voice.control.sources;
    sources.mseg1 = values[0];
    sources.mseg2 = values[1];
    sources.mseg3 = values[2];
    sources.mseg4 = values[3];

    // A route on an engine MSEG took this frame's step already: here it
    // adds the value it holds, and keeps it (a step by a factor of 0 gives
    // that value; a zero's sign, which the offsets never see, is put back).
    auto& routes = voice.routes;
    std::array<float, ModulationRouteSet::routeCount> heldCoefficients{};
    std::array<float, ModulationRouteSet::routeCount> heldValues{};
    const auto& verdict = routeWaitVerdict (voice, perVoice);
    const auto forEachEngineRoute = [&] (auto&& act)
    {
        if (!verdict.smoothing)
            return;
        for (uint32_t n = 0; n < verdict.steppedCount; ++n)
            if (readsEngineMseg (routes.routes[verdict.stepped[n]], perVoice))
                act (static_cast<size_t> (verdict.stepped[n]));
    };
    forEachEngineRoute (
        [&] (size_t i)
        {
            heldCoefficients[i] = routes.smoothingCoefficient[i];
            heldValues[i] = routes.smoothedValue[i];
            routes.smoothingCoefficient[i] = 0.0f;
        });
    routes.evaluateVoice (sources, voice.frame.offsets, voice.heldRoutesResting ? eventHeldSourceMask : 0);
    forEachEngineRoute (
        [&] (size_t i)
        {
            routes.smoothingCoefficient[i] = heldCoefficients[i];
            routes.smoothedValue[i] = heldValues[i];
        });
    voice.frameOffsetsCleared = false;
}

} // namespace velmor
