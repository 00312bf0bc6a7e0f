/*
 * Converts cached modulation parameters into the synth's parameter block: LFOs, envelopes, MSEGs,
 * routes, transfer curves and followers. fillModulation runs two halves, one for the block arrays
 * and one for the amp envelope, the long-envelope flag and the followers; the second works out its
 * flag from the cache itself, so neither half needs the other to have run. Older and newer LFOs
 * and envelopes follow different clamping rules, chosen by index. Routes merge several generations
 * of source and destination parameters into one code each.
 */
#include "engine/modulation/Lfo.h"
#include "parameters/DivisionChoices.h"
#include "processor/ModRouteDestinations.h"
#include "processor/SnapshotFillParts.h"

#include <algorithm>
#include <cstring>

namespace velmor::snapshotfill
{

namespace
{

// Destinations 1803..1810 stand for the eight LFO rates; subtracting the offset 1802 turns them
// into rate targets 1..8, leaving 0 for no target.
constexpr int firstLfoRateDestination = 1803;
constexpr int lastLfoRateDestination = 1810;
constexpr int lfoRateDestinationOffset = 1802;
// Highest code the base source parameter can give. Ids from 34 up come from the separate
// parameters merged in newestSourceCode.
constexpr int maxSourceCode = 33;
constexpr float maxRouteSmoothingSeconds = 0.2f;
constexpr int maxFxDestination = 496;
// Inclusive span of the eight macro sources within the base codes.
constexpr int firstMacroSource = 8;
constexpr int lastMacroSource = 15;

// The first check keeps the point loop inside the cached array, the second keeps the memcpy in
// fillCustomShape from writing past or short of the destination.
static_assert (ParameterValueCache::curvePointCount == LfoCustomShape::maxPoints);
static_assert (sizeof (LfoSettings::customPoints) == sizeof (LfoCustomShape));

/** The custom shape in the LFO's own word layout. Times never fall back below
    an earlier point's; LFOs 1..4 also clamp times and levels to 0..1 and curves
    to -20..20, while the newer LFOs take them as stored. */
void fillCustomShape (LfoSettings& lfo, const ParameterValueCache::Lfo& l, bool newerLfo) noexcept
{
    LfoCustomShape shape;
    shape.pointCount = choice (l.customCount, 0, LfoCustomShape::maxPoints);

    float runningX = 0.0f;
    // All points are converted, also those beyond pointCount, so the copied record is fully
    // defined.
    for (size_t k = 0; k < (size_t) LfoCustomShape::maxPoints; ++k)
    {
        const auto& point = l.customPoints[k];
        const float x = value (point[0]) * 0.01f;
        const float y = value (point[1]) * 0.01f;
        const float curve = value (point[2]);
        // Carries the largest time so far: stored times 20, 10, 50 become 0.2, 0.2, 0.5. A point
        // out of order is thus moved onto its predecessor's time, not sorted.
        runningX = std::max (runningX, newerLfo ? x : std::clamp (x, 0.0f, 1.0f));
        shape.pointPhase[k] = runningX;
        shape.pointValue[k] = newerLfo ? y : std::clamp (y, 0.0f, 1.0f);
        shape.pointCurve[k] = newerLfo ? curve : std::clamp (curve, -20.0f, 20.0f);
    }

    // The settings keep the shape as raw words, so the typed record is built locally and copied
    // bytewise; its size is matched by the static_assert above.
    std::memcpy (static_cast<void*> (lfo.customPoints.data()), &shape, sizeof (shape));
}

// Merges three parameters into one mode with a fixed priority: first note gives 3, transport gives
// 2, and only without both does the plain retrigger give 1 or 0.
int triggerModeOf (const ParameterValueCache::Lfo& l, bool newerLfo) noexcept
{
    if (on (l.firstNote))
        return 3;
    if (on (l.transportRetrigger))
        return 2;
    if (newerLfo)
        return on (l.retrigger) ? 1 : 0;
    return choice (l.retrigger, 0, 1);
}

void fillLfo (LfoSettings& lfo, const ParameterValueCache::Lfo& l, bool newerLfo) noexcept
{
    // Newer LFOs store the waveform 0..5 in one parameter and have rate and division clamped. The
    // older ones need the extension parameter, and their rate and division go on unclamped.
    if (newerLfo)
    {
        lfo.waveform = choice (l.wave, 0, 5);
        lfo.rateHz = clamped (l.rateHz, 0.001f, 100.0f);
        lfo.amount = value (l.amount) * 0.01f;
        lfo.symmetry = value (l.skew) * 0.01f;
        const int division = choice (l.syncDivision, 0, 32);
        lfo.syncBeats = noteDivisionToBeats (division);
    }
    else
    {
        lfo.waveform = choice (l.wave, 0, 3);
        // The base parameter reaches 3 at most; extension 1 or 2 overrides it with waveform 4 or
        // 5, and 0 keeps the base choice.
        if (const int extension = choice (l.waveExtension, 0, 2); extension > 0)
            lfo.waveform = extension + 3;
        // The switch selects between two rate parameters; the one not selected has no effect.
        lfo.rateHz = on (l.useRateHz2) ? value (l.rateHz2) : value (l.rateHz);
        lfo.amount = value (l.amount) / 100.0f;
        lfo.symmetry = value (l.skew) / 100.0f;
        lfo.syncBeats = noteDivisionToBeats (static_cast<int> (std::trunc (value (l.syncDivision))));
    }

    lfo.startPhase = snapshotconv::phaseValue (value (l.phaseDegrees));
    lfo.triggerMode = triggerModeOf (l, newerLfo);
    // True for mode 1 alone; the transport and first-note modes are told apart by triggerMode and
    // leave this flag false.
    lfo.retrigger = lfo.triggerMode == 1;
    lfo.scope = on (l.scope) ? 1 : 0;
    lfo.tempoSync = on (l.tempoSync);
    lfo.bipolar = on (l.polarity);
    lfo.oneShot = on (l.oneShot);
    lfo.delaySeconds = seconds (l.delayMs);
    lfo.fadeInSeconds = seconds (l.fadeInMs);
    lfo.smoothingSeconds = seconds (l.slewMs);
    fillCustomShape (lfo, l, newerLfo);
}

// Shared by the amp envelope and ENV 2..4, whose settings types differ but have the same tail. The
// tail's delay is left to the caller, because it must be multiplied by the time scale.
template <typename Settings>
void fillEnvelopeTail (Settings& settings, const ParameterValueCache::Envelope& e) noexcept
{
    // Inverted on purpose of the field's meaning: a stored retrigger below 0.5 sets noRetrigger.
    settings.tail.noRetrigger = value (e.retrigger) < 0.5f;
    settings.tail.loop = on (e.loop);
    settings.tail.amount = value (e.amount) / 100.0f;
    settings.tail.loopSpeed = value (e.loopSpeed) / 100.0f;
    settings.tail.adMode = on (e.adMode);
}

/** The time scale 1..12 of ENV 1..4; a value below 1 gives 1. */
float timeScaleOf (const ParameterValueCache::Envelope& e) noexcept
{
    return clamped (e.timeScale, 1.0f, 12.0f);
}

// The flag is passed in and out and can only be raised here, so one call after another collects
// whether any scale exceeds 1. With scale 3, an attack of 2000 ms becomes 6 s; sustain, velocity
// and curves are not scaled.
void fillAmpEnvelope (NoteHandlingBlock& notes, const ParameterValueCache::Envelope& e, bool& longEnvelopes) noexcept
{
    auto& amp = notes.ampEnvelope;
    const float scale = timeScaleOf (e);
    longEnvelopes = longEnvelopes || scale > 1.0f;

    amp.attackSeconds = seconds (e.attackMs) * scale;
    amp.decaySeconds = seconds (e.decayMs) * scale;
    amp.sustain = percent (e.sustain);
    amp.releaseSeconds = seconds (e.releaseMs) * scale;
    amp.velocityAmount = percent (e.velocity);
    amp.holdSeconds = seconds (e.holdMs) * scale;
    amp.attackCurve = bipolar (e.attackCurve);
    amp.decayCurve = bipolar (e.decayCurve);
    amp.releaseCurve = bipolar (e.releaseCurve);
    fillEnvelopeTail (amp, e);
    amp.tail.delaySeconds = seconds (e.delayMs) * scale;
}

// Same time scaling as the amp envelope, but for the EnvelopeSettings type, where velocity is a
// plain field next to the curves.
void fillEnvelope (EnvelopeSettings& env, const ParameterValueCache::Envelope& e, bool& longEnvelopes) noexcept
{
    const float scale = timeScaleOf (e);
    longEnvelopes = longEnvelopes || scale > 1.0f;

    env.attackSeconds = seconds (e.attackMs) * scale;
    env.decaySeconds = seconds (e.decayMs) * scale;
    env.sustain = percent (e.sustain);
    env.releaseSeconds = seconds (e.releaseMs) * scale;
    env.holdSeconds = seconds (e.holdMs) * scale;
    env.attackCurve = bipolar (e.attackCurve);
    env.decayCurve = bipolar (e.decayCurve);
    env.releaseCurve = bipolar (e.releaseCurve);
    env.velocity = percent (e.velocity);
    fillEnvelopeTail (env, e);
    env.tail.delaySeconds = seconds (e.delayMs) * scale;
}

/** ENV 5..8: times x 0.001 x their time scale (which leaves the long-envelope flag alone), levels x 0.01 unclamped. */
void fillLateEnvelope (EnvelopeSettings& env, const ParameterValueCache::Envelope& e) noexcept
{
    // Every time below is multiplied by this, the delay included: 250 ms at scale 4 gives 1 s.
    const float scale = timeScaleOf (e);
    env.attackSeconds = value (e.attackMs) * 0.001f * scale;
    env.decaySeconds = value (e.decayMs) * 0.001f * scale;
    env.releaseSeconds = value (e.releaseMs) * 0.001f * scale;
    env.holdSeconds = value (e.holdMs) * 0.001f * scale;
    env.sustain = value (e.sustain) * 0.01f;
    env.attackCurve = value (e.attackCurve) * 0.01f;
    env.decayCurve = value (e.decayCurve) * 0.01f;
    env.releaseCurve = value (e.releaseCurve) * 0.01f;
    env.velocity = value (e.velocity) * 0.01f;
    env.tail.noRetrigger = value (e.retrigger) < 0.5f;
    env.tail.loop = on (e.loop);
    env.tail.amount = value (e.amount) * 0.01f;
    env.tail.loopSpeed = value (e.loopSpeed) * 0.01f;
    env.tail.adMode = on (e.adMode);
    env.tail.delaySeconds = value (e.delayMs) * 0.001f * scale;
}

// The six pointers are taken by position: enable, input, gain, attack, release, threshold. The
// cache must list them in this order.
void fillFollower (EnvelopeFollowerSettings& follower, const std::array<ParameterValuePointer, 6>& p) noexcept
{
    follower.enabled = on (p[0]);
    follower.input = choice (p[1], 0, 8);
    follower.gainDb = value (p[2]);
    follower.attackMs = value (p[3]);
    follower.releaseMs = value (p[4]);
    follower.thresholdDb = value (p[5]);
}

void fillMseg (MsegSettings& mseg, const ParameterValueCache::Mseg& m) noexcept
{
    mseg.scope = on (m.scope) ? 1 : 0;
    // The envelope switch overrides the mode parameter with 2. Mode 2 is kept only when scope is
    // 1; with scope 0 the next test returns it to 0.
    mseg.mode = on (m.envelopeMode) ? 2 : choice (m.mode, 0, 1);
    if (mseg.mode == 2 && mseg.scope == 0)
        mseg.mode = 0;

    mseg.rateMode = choice (m.rateMode, 0, 1);
    const float durationMs = on (m.useDurationMs2) ? value (m.durationMs2) : value (m.durationMs);
    // Milliseconds to seconds, held within 0.01..60: 5 ms gives 0.01 and 90000 ms gives 60.
    mseg.durationSeconds = std::clamp (durationMs / 1000.0f, 0.01f, 60.0f);
    const int extension = choice (m.syncExtension, 0, 4);
    // Extension values 1..4 continue the base divisions 0..8 as 9..12; extension 0 leaves the base
    // parameter in charge.
    mseg.syncDivision = extension > 0 ? extension + 8 : choice (m.syncRate, 0, 8);
    mseg.functionRate = value (m.functionRate);
    mseg.functionSync = value (m.functionSync);
    mseg.functionSyncGrid = choice (m.functionSyncGrid, 0, 3);

    // The transport switch wins with 2. Otherwise any stored value whose integer part is not zero
    // gives 1, so 0.7 still counts as 0.
    mseg.retriggerMode =
        on (m.transportRetrigger) ? 2 : (static_cast<int> (std::trunc (value (m.retrigger))) != 0 ? 1 : 0);
    mseg.retrigger = mseg.retriggerMode == 1;
    mseg.bipolar = on (m.polarity);
    mseg.curveLaw = on (m.curveLaw);
    mseg.instantTimes = on (m.instantTimes);
    mseg.usePointTimes = on (m.usePointTimes);

    // The parameter counts points beyond the two that always exist, so 0 gives 2 and 30 or more
    // gives 32. Limiting to -2 first keeps very negative values out of the cast.
    const int points = std::clamp (static_cast<int> (std::trunc (std::max (value (m.pointCount), -2.0f))) + 2, 2, 32);
    mseg.pointCount = points;
    // Start is at most points - 2, which leaves room for an end at least one point later. With 4
    // points, a start of 2 and a stored end of 1, the end becomes 3.
    mseg.loopStart = choice (m.loopStart, 0, points - 2);
    const int loopEnd = static_cast<int> (std::trunc (value (m.loopEnd)));
    mseg.loopEnd = loopEnd >= mseg.loopStart + 1 ? std::min (loopEnd, points - 1) : mseg.loopStart + 1;
    mseg.sustainPoint = choice (m.sustainPoint, 0, points - 2);

    // All 32 points and 31 segments between them are filled regardless of pointCount.
    for (size_t k = 0; k < 32; ++k)
    {
        mseg.pointLevels[k] = bipolar (m.points[k]);
        mseg.pointTimes[k] = percent (m.times[k]);
    }
    for (size_t k = 0; k < 31; ++k)
    {
        mseg.segmentCurves[k] = bipolar (m.curves[k]);
        mseg.segmentTypes[k] = choice (m.segmentTypes[k], 0, 2);
    }
}

/** Newer source ids, applied in order so that the newest set one wins. */
int newestSourceCode (int code,
                      ParameterValuePointer v6,
                      ParameterValuePointer v47,
                      ParameterValuePointer noteEvent,
                      ParameterValuePointer lorenz) noexcept
{
    // Zero means not set and keeps the code found so far. The ranges follow on without overlap:
    // 34..37 here, then 38..43, 44..46 and 47..48. A later parameter that is set replaces an
    // earlier one.
    if (const int v = choice (v6, 0, 4); v > 0)
        code = v + 33;
    if (const int v = choice (v47, 0, 6); v > 0)
        code = v + 37;
    if (const int v = choice (noteEvent, 0, 3); v > 0)
        code = v + 43;
    if (const int v = choice (lorenz, 0, 2); v > 0)
        code = v + 46;
    return code;
}

// Builds one route. The FX target is decided before the synth destination, and the destination may
// at the end be turned into a rate target, so the order of these steps matters.
void fillRoute (ModulationRouteRecord& route,
                const ParameterValueCache::Route& r,
                const SnapshotFillContext::RouteRange& range) noexcept
{
    route.enabled = on (r.enabled);
    route.source = newestSourceCode (
        choice (r.source, 0, maxSourceCode), r.sourceV6, r.sourceV47, r.sourceNoteEvent, r.sourceLorenzZ);
    route.via = newestSourceCode (choice (r.via, 0, maxSourceCode), r.viaV6, r.viaV47, r.viaNoteEvent, r.viaLorenzZ);
    route.fxTarget = std::clamp (modRouteFxDestination (r), 0, maxFxDestination);
    // A route has one target: when an FX target is set, the synth destination is 0.
    route.destination = route.fxTarget != 0 ? 0 : modRouteSynthDestination (r);
    route.amount = bipolar (r.amount);
    route.polarity = choice (r.polarity, 0, 3);
    route.curve = bipolar (r.curve);
    route.curveMode = choice (r.curveMode, 0, 1);
    route.smoothingSeconds = std::clamp (seconds (r.smoothingMs), 0.0f, maxRouteSmoothingSeconds);
    route.sourceCurve = clamped (r.sourceCurve, -20.0f, 20.0f);
    route.viaCurve = clamped (r.viaCurve, -20.0f, 20.0f);
    route.sourceTransfer = choice (r.sourceTransfer, 0, 16);
    route.viaTransfer = choice (r.viaTransfer, 0, 16);
    route.viaInverted = on (r.viaInverted);
    route.squaredFxOutput = on (r.squaredFxOutput);
    route.rateTarget = choice (r.rateTarget, 0, 8);

    // A macro source plays through the range the macro panel set for the route.
    const int plainSource = choice (r.source, 0, maxSourceCode);
    // The route counts as macro-driven when the base source is 8..15 and the panel's range is
    // enabled. The limits below are filled either way, with 0 for a non-finite value.
    route.macroRouteActive = plainSource >= firstMacroSource && plainSource <= lastMacroSource && range.enabled;
    route.minimum = std::isfinite (range.minimum) ? std::clamp (range.minimum, -1.0f, 1.0f) : 0.0f;
    route.maximum = std::isfinite (range.maximum) ? std::clamp (range.maximum, -1.0f, 1.0f) : 0.0f;

    // An LFO rate position destination becomes the route's rate target.
    if (route.destination >= firstLfoRateDestination && route.destination <= lastLfoRateDestination)
    {
        // Replaces the rate target read above: destination 1805 gives 3. The destination is then
        // cleared so that the rate is addressed in one way only.
        if (route.fxTarget == 0)
            route.rateTarget = route.destination - lfoRateDestinationOffset;
        route.destination = 0;
    }
}

/** A transfer curve: its point count and points whose x never falls below an earlier point's. */
void fillTransferCurve (ModTransferCurve& curve, const ParameterValueCache::TransferCurve& p) noexcept
{
    // Limited to the array's capacity and stored as a float, like the other words of the curve.
    const int count = choice (p.count, 0, ModTransferCurve::maxPoints);
    curve.pointCount = static_cast<float> (count);

    // The words hold the 32 x values, then the 32 y values, then the 32 curves,
    // the layout in which the route sets and the velocity transfer read them.
    constexpr size_t points = ModTransferCurve::maxPoints;
    float runningX = 0.0f;
    for (size_t k = 0; k < points; ++k)
    {
        // The running maximum keeps x from decreasing: 30, 20, 60 become 0.3, 0.3, 0.6. Points
        // past the count are filled as well.
        runningX = std::max (runningX, clampOrFloor (value (p.points[k][0]) * 0.01f, 0.0f, 1.0f));
        curve.points[k] = runningX;
        curve.points[points + k] = clampOrFloor (value (p.points[k][1]) * 0.01f, 0.0f, 1.0f);
        curve.points[2 * points + k] = clampOrFloor (value (p.points[k][2]), -1000.0f, 1000.0f);
    }
}

} // namespace

// Complete fill of the modulation part; a caller can also refresh either half alone.
void fillModulation (SynthParameterBlock& synth,
                     const ParameterValueCache& values,
                     const SnapshotFillContext& context) noexcept
{
    fillModulationBlocks (synth, values, context);
    fillModulationOutsideBlocks (synth, values);
}

// Fills the arrays of LFOs, ENV 2..8, MSEGs, routes and transfer curves. The amp envelope is not
// touched here.
void fillModulationBlocks (SynthParameterBlock& synth,
                           const ParameterValueCache& values,
                           const SnapshotFillContext& context) noexcept
{
    auto& lfoBlock = synth.lfoBlock;

    for (size_t n = 0; n < 8; ++n)
    {
        const auto& l = values.lfos[n];
        // Indices 0..3 are LFOs 1..4 with the older rules, 4..7 are LFOs 5..8 with the newer ones.
        fillLfo (lfoBlock.lfos[n], l, n >= 4);
        lfoBlock.ratePosition[n] = clamped (l.rateBase, -1.0f, 1.0f);
        lfoBlock.rateLaw[n] = on (l.rateLaw);
        lfoBlock.syncGrid[n] = choice (l.syncGrid, 0, 3);
        if (n >= 4)
            lfoBlock.lfo5to8Enabled[n - 4] = on (l.waveExtension); // the EnabledV6 switch of LFOs 5..8
    }

    bool longEnvelopes = false; // set by fillModulationOutsideBlocks
    // Envelopes are numbered from 2 on the synth side but from 0 in the cache, hence n - 2: ENV 2
    // reads entry 0 and ENV 8 entry 6.
    for (int n = 2; n <= 4; ++n)
        fillEnvelope (synth.envelopeBlock.envelope (n), values.envelopes[(size_t) (n - 2)], longEnvelopes);
    for (int n = 5; n <= 8; ++n)
        fillLateEnvelope (synth.envelopeBlock.envelope (n), values.envelopes[(size_t) (n - 2)]);
    synth.envelopeBlock.modMidiCcNumber = static_cast<int32_t> (std::trunc (value (values.global.modMidiCcNumber)));

    for (size_t m = 0; m < 4; ++m)
        fillMseg (synth.msegs[m], values.msegs[m]);

    // The context must hold a range for each route, including routes that are disabled or have no
    // macro source.
    for (size_t r = 0; r < ParameterValueCache::routeCount; ++r)
        fillRoute (synth.routes[r], values.routes[r], context.routeRanges[r]);

    for (size_t t = 0; t < ParameterValueCache::transferCurveCount; ++t)
        fillTransferCurve (synth.transferCurves[t], values.transferCurves[t]);
}

void fillModulationOutsideBlocks (SynthParameterBlock& synth, const ParameterValueCache& values) noexcept
{
    bool longEnvelopes = false;
    // Starts the flag with the amp envelope's scale; the loop below adds ENV 2..4 straight from
    // the cache. ENV 5..8 do not take part.
    fillAmpEnvelope (synth.noteHandling, values.ampEnvelope, longEnvelopes);
    for (size_t n = 0; n < 3; ++n) // ENV 2..4
        longEnvelopes = longEnvelopes || timeScaleOf (values.envelopes[n]) > 1.0f;
    synth.noteHandling.longEnvelopes = longEnvelopes;

    for (size_t n = 0; n < synth.contours.followers.size(); ++n)
        fillFollower (synth.contours.followers[n], values.envelopeFollowers[n]);
}

} // namespace velmor::snapshotfill
