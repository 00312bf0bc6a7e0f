#include "engine/sources/LumenGrainClock.h"

#include "engine/sources/GrainFrameLanes.h"
#include "engine/sources/GrainRunSlots.h"
#include "engine/sources/SampleRowReader.h"
#include "engine/sources/SourceReaders.h"
#include "engine/sources/TableRead.h"

#include <algorithm>
#include <array>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmor
{

namespace
{
/** The shared sine table, read inline by the grain windows (lookupSine's
    own read, without the call for every grain and sample). */
const float* const grainSineRow = sineTable();

/** The cloud holds 32 grains when anything spreads the grains, else 8. */
constexpr int smallCloud = 8;
constexpr int largeCloud = SamplePlayerState::grainSlotCount;

enum GrainWindow : int32_t
{
    hannWindow = 0,
    triangleWindow = 1,
    tukeyWindow = 2,
    decayWindow = 3,
};

/** The synced clock: a whole note at the tempo, in grains per second, is tempo / 480 x 2^n. */
constexpr double beatsPerSyncUnit = 480.0;
constexpr double dottedClockFactor = 1.5;
constexpr double tripletClockFactor = 2.0 / 3.0;
constexpr int32_t dottedClockMode = 2;
constexpr int32_t tripletClockMode = 3;

/** With the decay window the clock drops up to 95 % of the births, on the jitter's 1.5th power. */
constexpr double dropoutDepth = 0.95;
constexpr double dropoutCurve = 1.5;

/** No grain outlasts two minutes; the decay window's grains last at most 2 s. */
constexpr double longestGrainSeconds = 120.0;
constexpr double longestDecayGrainSeconds = 2.0;
/** Window 0's exponential fall: decay 0 falls by e^-8 over the grain, decay 1 by e^-3. */
constexpr double expDecaySpan = 5.0;
constexpr double expDecayFloor = 3.0;
/** 0.5 ms linear edges: 2000 per second. */
constexpr double expDecayEdgesPerSecond = 2000.0;
/** The decay window falls by e^-(10 x decay); below this k the fall is linear. */
constexpr double decayWindowDepth = 10.0;
constexpr double linearDecayLimit = 0.0001;
/** The triangle's peak runs over 5 % .. 95 % of the grain. */
constexpr float trianglePeakSpan = 0.9f;
constexpr float trianglePeakOffset = 0.05f;
constexpr double concertA = 440.0;
constexpr int concertANote = 69;

/** xorshift32, drawn as (x >> 8) 2^-23 - 1 in -1..1. */
double drawSigned (uint32_t& x) noexcept
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return static_cast<double> (x >> 8) * 0x1p-23 - 1.0;
}

double drawUnit (uint32_t& x) noexcept
{
    return 0.5 * (drawSigned (x) + 1.0);
}

/** Clamp that tolerates lo > hi (the upper bound wins), as a range read from data may be. */
double clampTo (double x, double lo, double hi) noexcept
{
    return std::min (std::max (x, lo), hi);
}

/** What the clock is this sample: its rate, whether the Lumen clock runs it,
    the pitch randomness in semitones, the phase-lock period (0 = none) and
    the cloud's size. */
struct ClockValues
{
    double rate = 0.0;
    bool active = false;
    double pitchRandom = 0.0;
    double period = 0.0;
    int cloud = smallCloud;
};

/** The source span of one birth: where it reads, at which ratio, gain and pan. */
struct GrainSource
{
    double span = 0.0; ///< L: the readable span in source samples
    double base = 0.0;
    float ratio = 1.0f;
    float gain = 1.0f;
    float pan = 0.0f;
    int32_t regionStart = 0;
    int32_t regionEnd = 0;
};

/** The source of the next birth; false when the data's slot holds no range. */
bool nextGrainSource (
    SamplePlayerState& state, const SampleSettings& d, int n, float startPosition, GrainSource& out) noexcept
{
    const int slots = std::clamp (d.grainSlotCount, 0, SampleSettings::maximumGrainSlots);
    const double where = std::clamp (static_cast<double> (startPosition), 0.0, 1.0);
    if (slots == 0)
    {
        out.span = n - 1;
        out.base = out.span * where;
        return true;
    }

    const auto& slot = d.grainSlots[state.slotCounter % static_cast<uint32_t> (slots)];
    ++state.slotCounter;
    if (slot.end <= slot.first)
        return false;

    out.span = static_cast<double> (slot.end) - slot.first - 1.0;
    out.base = out.span * where;
    out.ratio = slot.pitchRatio;
    out.gain = slot.gain;
    out.pan = slot.pan;
    out.regionStart = slot.first;
    out.regionEnd = slot.end;
    return true;
}

/** Scan travel: the base moved by the scan offset and kept, wrapped or folded in the scan range. */
double scannedPosition (const SamplePlayerState& state, const SampleSettings& d, double base, double span) noexcept
{
    const double b = base + state.scanOffset;
    const double hi = d.grainScanEnd * span;
    const double lo = std::min (d.grainScanStart * span, hi);
    const double width = hi - lo;
    constexpr int32_t holdScan = 3;
    constexpr int32_t foldScan = 2;

    if (width < 1.0 || d.grainScanMode == holdScan)
        return clampTo (b, 0.0, hi);

    const bool leftRange = (d.grainScanRate >= 0.0f && b > hi) || (d.grainScanRate < 0.0f && b < lo);
    if (!leftRange)
        return clampTo (b, 0.0, span);

    const double period = d.grainScanMode == foldScan ? 2.0 * width : width;
    double u = std::fmod (b - lo, period);
    if (u < 0.0)
        u += period;
    return u <= width ? lo + u : lo + period - u;
}

/** The grain's playback ratio from the pitch randomness, quantised to the scale when asked. */
double grainPitchRatio (SamplePlayerState& state,
                        const SamplePlaybackData& data,
                        const GrainClockCall& call,
                        double h) noexcept
{
    if (!(h > 0.0))
        return 1.0;

    const double o = drawSigned (state.randomState) * h;
    if (!state.controls.quantizePitch)
        return std::exp2 (o / 12.0);

    const double reference =
        call.note < 0 ? data.rootFrequency : concertA * std::exp2 ((call.note - concertANote) / 12.0);
    const double k = std::round (12.0 * std::log2 (call.frequencyHz / reference));
    if (!std::isfinite (k))
        return 1.0;
    const double q = quantizeToScale (static_cast<float> (k + o), state.controls.scaleMask);
    return std::exp2 ((q - k) / 12.0);
}

/** Wraps a head into the whole sample or into its region. A head already
    inside needs no fmod (which would return it unchanged). */
double wrapHead (double x, int n, int32_t regionStart, int32_t regionEnd) noexcept
{
    if (regionEnd >= 1)
    {
        if (x >= regionStart && x < regionEnd)
            return x;
        const double width = static_cast<double> (regionEnd) - regionStart;
        double offset = std::fmod (x - regionStart, width);
        if (offset < 0.0)
            offset += width;
        return regionStart + offset;
    }
    if (x >= 0.0 && x < n)
        return x;
    double y = std::fmod (x, static_cast<double> (n));
    if (y < 0.0)
        y += n;
    return y;
}

/** The forms of grainWeight: the Hann window's exponential decay, else
    the window (an unknown window weighs as Hann's). */
constexpr int expDecayForm = -1;

constexpr int weightFormOf (const LumenGrainSlot& g, int32_t window) noexcept
{
    if (g.expDecay)
        return expDecayForm;
    return window == decayWindow || window == triangleWindow || window == tukeyWindow ? window : hannWindow;
}

/** The grain window's weight at the slot's current point in one form, advancing its envelope. */
template <int form>
[[gnu::always_inline]] inline float grainWeightOf (LumenGrainSlot& g, double renderRate) noexcept
{
    const double t = 1.0 - static_cast<double> (g.remaining) / g.length;

    if constexpr (form == expDecayForm)
    {
        const double rise = std::min (1.0, (g.length - g.remaining) * expDecayEdgesPerSecond / renderRate);
        const double fall = std::min (1.0, g.remaining * expDecayEdgesPerSecond / renderRate);
        const auto w = static_cast<float> (g.envelope * rise * fall);
        g.envelope *= g.envelopeFactor;
        return w;
    }
    else if constexpr (form == decayWindow)
    {
        const float w = g.envelopeNorm == 0.0f ? static_cast<float> (1.0 - t)
                                               : std::max (0.0f, (g.envelope - g.envelopeFloor) * g.envelopeNorm);
        g.envelope *= g.envelopeFactor;
        return w;
    }
    else if constexpr (form == triangleWindow)
    {
        const double a = g.shape * trianglePeakSpan + trianglePeakOffset;
        return static_cast<float> (std::min (t / a, (1.0 - t) / (1.0 - a)));
    }
    else if constexpr (form == tukeyWindow)
    {
        const double c = 0.5 * g.shape;
        const double m = std::min (t, 1.0 - t);
        // cos(pi m / c) = sin(2 pi (m / (2c) + 1/4)) from the shared table.
        return c <= m ? 1.0f : 0.5f - 0.5f * readTableRow (grainSineRow, 0.5 * m / c + 0.25);
    }
    else
        return 0.5f - 0.5f * readTableRow (grainSineRow, t + 0.25);
}

/** The grain window's weight at the slot's current point, advancing its envelope. */
float grainWeight (LumenGrainSlot& g, int32_t window, double renderRate) noexcept
{
    switch (weightFormOf (g, window))
    {
        case expDecayForm:
            return grainWeightOf<expDecayForm> (g, renderRate);
        case decayWindow:
            return grainWeightOf<decayWindow> (g, renderRate);
        case triangleWindow:
            return grainWeightOf<triangleWindow> (g, renderRate);
        case tukeyWindow:
            return grainWeightOf<tukeyWindow> (g, renderRate);
        default:
            return grainWeightOf<hannWindow> (g, renderRate);
    }
}

/** Fills a free slot for a birth; every draw of the birth after the dropout test happens here, in order. */
void bearGrain (SamplePlayerState& state,
                const SamplePlaybackData& data,
                const GrainClockCall& call,
                const ClockValues& clock,
                LumenGrainSlot& slot) noexcept
{
    const double period = clock.period;
    const bool clockActive = clock.active;
    const auto& d = data.settings;
    const auto& c = state.controls;
    const int n = data.sampleCount();
    const double start = (n - 1) * std::clamp (static_cast<double> (call.startPosition), 0.0, 1.0);

    GrainSource source;
    if (!nextGrainSource (state, d, n, call.startPosition, source))
        return;
    const double span = source.span;

    double pos = d.grainScanMode != 0 ? scannedPosition (state, d, source.base, span) : source.base;

    if (d.grainOffsetRandom > 0.0f)
    {
        double r = drawSigned (state.randomState);
        if (d.grainOffsetDirection != 0)
            r = (0.5 * r + 0.5) * (d.grainOffsetDirection < 0 ? -1.0 : 1.0);
        pos = clampTo (pos + r * d.grainOffsetRandom * span, 0.0, span);
    }

    if (period > 1.0)
    {
        const double locked = pos + std::remainder (start + state.periodPhase - pos, period);
        if (locked >= 0.0 && locked < n)
            pos = locked;
    }

    // Length: the draw is taken whichever length applies.
    const double lengthDraw = drawSigned (state.randomState);
    double ratio = c.lumenLengthRatio > 0.0 ? c.lumenLengthRatio : 0.0;
    if (ratio <= 0.0 && clockActive && d.lumenGrainRatio > 0.0f)
        ratio = d.lumenGrainRatio;
    double seconds = ratio > 0.0 ? std::min (ratio / clock.rate, longestGrainSeconds) : d.grainLengthMs / 1000.0;
    seconds *= 1.0 + lengthDraw * d.grainLengthRandom;
    if (d.lumenWindow == decayWindow)
        seconds = std::min (seconds, longestDecayGrainSeconds);
    const double samples = seconds * call.renderRate;
    // Bounded so that a hostile length stays a finite count of samples.
    constexpr double longestGrainSamples = 1 << 30;
    const auto length = static_cast<int32_t> (samples >= 1.0 ? std::min (samples, longestGrainSamples) : 1.0);

    slot = LumenGrainSlot{};
    const double x = c.decayShape >= 0.0f ? c.decayShape : (clockActive ? d.lumenDecayShape : -1.0);
    slot.shape = static_cast<float> (std::clamp (x >= 0.0 ? x : d.lumenTukeyShape, 0.0, 1.0));

    if (d.lumenWindow == hannWindow && x >= 0.0)
    {
        slot.expDecay = true;
        slot.envelopeFactor = static_cast<float> (std::exp (-((1.0 - x) * expDecaySpan + expDecayFloor) / length));
    }
    else if (d.lumenWindow == decayWindow)
    {
        const double k = decayWindowDepth * std::max (x, 0.0);
        slot.envelopeFactor = static_cast<float> (std::exp (-k / length));
        slot.envelopeFloor = static_cast<float> (std::exp (-k));
        slot.envelopeNorm = k > linearDecayLimit ? static_cast<float> (1.0 / (1.0 - std::exp (-k))) : 0.0f;
    }

    slot.length = length;
    slot.remaining = length;
    slot.step = call.baseStep;
    slot.regionStart = source.regionStart;
    slot.regionEnd = source.regionEnd;
    slot.position = pos + source.regionStart;
    slot.gain = source.gain;
    slot.pan =
        static_cast<float> (std::clamp (source.pan + drawSigned (state.randomState) * d.grainPanRandom, -1.0, 1.0));

    slot.pitch = static_cast<float> (grainPitchRatio (state, data, call, clock.pitchRandom) * source.ratio);
    if (d.grainReverseChance > 0.0f && drawUnit (state.randomState) < d.grainReverseChance)
        slot.pitch = -slot.pitch;

    const double w = c.startWidth >= 0.0f ? c.startWidth : d.lumenStartWidth;
    if (w > 0.0 && d.grainOffsetRandom > 0.0f)
    {
        const double spread = drawSigned (state.randomState) * w * w * w * d.grainOffsetRandom * span;
        slot.secondHead = true;
        slot.secondPosition = source.regionStart + clampTo (slot.position - source.regionStart + spread, 0.0, span);
    }
}

/** The clock's rate in grains per second; the synced rate is cached on its steps and mode. */
double grainClockRate (SamplePlayerState& state, const SampleSettings& d, bool clockActive) noexcept
{
    const auto& c = state.controls;
    if (!clockActive)
        return d.grainsPerSecond;
    if (d.lumenClockMode < 1)
        return c.lumenFreeRate;

    if (state.cachedSyncSteps == 0 || state.cachedSyncSteps != d.lumenSyncSteps ||
        state.cachedClockMode != d.lumenClockMode)
    {
        state.cachedClockRate =
            syncedGrainClockRate (c.tempoBpm, c.lumenClockPercent, d.lumenSyncSteps, d.lumenClockMode);
        state.cachedSyncSteps = d.lumenSyncSteps;
        state.cachedClockMode = d.lumenClockMode;
    }
    return state.cachedClockRate;
}

/** A birth attempt when the countdown ran out: the dropout test, the birth
    into the first slot isFree (i) names, by bear (i), and the reload. */
template <typename IsFree, typename Bear>
void attemptBirthWith (SamplePlayerState& state,
                       const SamplePlaybackData& data,
                       const GrainClockCall& call,
                       const ClockValues& clock,
                       IsFree isFree,
                       Bear bear) noexcept
{
    const bool clockActive = clock.active;
    const auto& d = data.settings;
    const auto& c = state.controls;
    const double j = c.jitter >= 0.0f ? (d.lumenJitterSlower ? c.jitter : -c.jitter) : d.lumenClockJitter;
    const bool dropping = clockActive && d.lumenWindow == decayWindow && j > 0.0;

    bool dropped = false;
    if (dropping && state.clockStarted)
        dropped = drawUnit (state.randomState) < dropoutDepth * std::pow (j, dropoutCurve);
    if (clockActive)
        state.clockStarted = true;

    if (!dropped)
        for (int i = 0; i < clock.cloud; ++i)
            if (isFree (i))
            {
                bear (i);
                break;
            }

    if (!clockActive)
        state.grainCountdown += call.renderRate / clock.rate;
    else if (dropping || j == 0.0)
        state.grainCountdown += 1.0;
    else
        state.grainCountdown += std::exp2 (2.0 * j * drawUnit (state.randomState));
}

/** attemptBirth on the state's slots as they stand. */
void attemptBirth (SamplePlayerState& state,
                   const SamplePlaybackData& data,
                   const GrainClockCall& call,
                   const ClockValues& clock) noexcept
{
    attemptBirthWith (
        state,
        data,
        call,
        clock,
        [&state] (int i) noexcept { return state.grainSlots[static_cast<size_t> (i)].remaining < 1; },
        [&] (int i) noexcept { bearGrain (state, data, call, clock, state.grainSlots[static_cast<size_t> (i)]); });
}

/** The aux oscillator's sample at its phase: 1 triangle, 2 saw with a polyBLEP, else sine. */
float auxWave (int32_t wave, double phi, double inc) noexcept
{
    constexpr int32_t triangleAux = 1;
    constexpr int32_t sawAux = 2;
    if (wave == triangleAux)
        return static_cast<float> (1.0 - 4.0 * std::abs (phi - 0.5));
    if (wave == sawAux)
    {
        double correction = 0.0;
        if (phi < inc)
        {
            const double x = phi / inc - 1.0;
            correction = -x * x;
        }
        else if (phi > 1.0 - inc)
        {
            const double x = (phi - 1.0) / inc + 1.0;
            correction = x * x;
        }
        return static_cast<float> (2.0 * phi - 1.0 - correction);
    }
    return lookupSine (phi);
}

void addAuxOscillator (
    SamplePlayerState& state, const SampleSettings& d, const GrainClockCall& call, float& left, float& right) noexcept
{
    double f = 0.0;
    if (d.lumenAuxFrequency > 0.0f)
        f = d.lumenAuxFrequency;
    else if (d.lumenAuxRatio > 0.0f)
        f = d.lumenAuxRatio * call.frequencyHz;
    else
        return;

    const double inc = f / call.renderRate;
    const double level = state.controls.auxLevel;
    if (level > 0.0 && inc < 0.5)
    {
        const auto y = static_cast<float> (level * auxWave (d.lumenAuxWave, state.auxPhase, inc));
        left += y;
        right += y;
    }
    const double next = state.auxPhase + inc;
    state.auxPhase = next - std::floor (next);
}
} // namespace

double syncedGrainClockRate (float tempoBpm, float clockPercent, int32_t syncSteps, int32_t clockMode) noexcept
{
    const long n = std::lroundf (0.01f * clockPercent * static_cast<float> (syncSteps - 1));
    const double m = clockMode == dottedClockMode    ? dottedClockFactor
                     : clockMode == tripletClockMode ? tripletClockFactor
                                                     : 1.0;
    return std::ldexp (tempoBpm / beatsPerSyncUnit, static_cast<int> (std::clamp (n, -64L, 64L))) * m;
}

namespace
{
/** What the clock is for a call: its rate (the synced rate's cache filled),
    the pitch randomness, the phase-lock period and the cloud's size. */
ClockValues
clockValuesOf (SamplePlayerState& state, const SamplePlaybackData& data, const GrainClockCall& call) noexcept
{
    const auto& d = data.settings;
    const auto& c = state.controls;
    ClockValues clock;
    clock.active = c.lumenClockPercent >= 0.0f;
    clock.rate = grainClockRate (state, d, clock.active);
    clock.pitchRandom = c.pitchRandomSemitones >= 0.0f ? c.pitchRandomSemitones : d.grainPitchRandom;
    const int slots = std::clamp (d.grainSlotCount, 0, SampleSettings::maximumGrainSlots);
    const bool lock = call.phaseLock.overrideActive ? call.phaseLock.phaseLock : d.grainPhaseLock;
    if (slots == 0 && lock && clock.pitchRandom == 0.0 && d.grainReverseChance == 0.0f)
        clock.period = data.sampleRate / data.rootFrequency;
    const bool spread = d.grainScanMode != 0 || d.grainOffsetRandom > 0.0f || d.grainReverseChance > 0.0f ||
                        clock.pitchRandom > 0.0 || slots > 0;
    clock.cloud = spread ? largeCloud : smallCloud;
    return clock;
}

/** The clock's steps of a call after its birth attempt: the countdown, the
    phase-lock accumulator and the scan travel. */
void stepClock (SamplePlayerState& state,
                const SamplePlaybackData& data,
                const GrainClockCall& call,
                const ClockValues& clock) noexcept
{
    const auto& d = data.settings;
    if (clock.rate > 0.0 && std::isfinite (clock.rate))
        state.grainCountdown -= clock.active ? clock.rate / call.renderRate : 1.0;

    const double period = clock.period;
    if (period > 1.0)
    {
        state.periodPhase += call.baseStep;
        if (state.periodPhase >= period)
            state.periodPhase = std::fmod (state.periodPhase, period);
    }
    if (d.grainScanMode != 0)
        state.scanOffset += d.grainScanRate * (d.grainScanKeyTrack ? call.baseStep : data.sampleRate / call.renderRate);
}

/** True when the clock tries a birth this call: a rate above 0 (a clock
    whose rate is not bears nothing and its countdown rests) whose countdown
    ran out. */
bool birthDue (const SamplePlayerState& state, const ClockValues& clock) noexcept
{
    return clock.rate > 0.0 && std::isfinite (clock.rate) && !(state.grainCountdown > 0.0);
}

/** One sounding grain's sample (remaining above 0): its weighted pair added
    to l and r, its weight to weightSum, then its heads advanced. A form
    other than anyForm is the grain's weightFormOf. */
constexpr int anyForm = 99;

template <int form = anyForm>
[[gnu::always_inline]] inline void grainSample (LumenGrainSlot& g,
                                                const SampleSettings& d,
                                                const GrainClockCall& call,
                                                int n,
                                                const SampleRowReader& leftRow,
                                                const SampleRowReader& rightRow,
                                                float& l,
                                                float& r,
                                                float& weightSum) noexcept
{
    float w = 0.0f;
    if constexpr (form == anyForm)
        w = grainWeight (g, d.lumenWindow, call.renderRate);
    else
        w = grainWeightOf<form> (g, call.renderRate);
    const bool region = g.regionEnd >= 1;
    const float wg = w * (region ? g.gain : 1.0f);
    const int limit = region ? g.regionEnd : 0;
    l += (1.0f - std::max (g.pan, 0.0f)) * wg * leftRow.at (g.position, limit);
    r += (1.0f + std::min (g.pan, 0.0f)) * wg * rightRow.at (g.secondHead ? g.secondPosition : g.position, limit);
    weightSum += w;

    const double advance = g.pitch * (d.lumenWindow == decayWindow ? g.step : call.baseStep);
    g.position = wrapHead (g.position + advance, n, g.regionStart, g.regionEnd);
    if (g.secondHead)
        g.secondPosition = wrapHead (g.secondPosition + advance, n, g.regionStart, g.regionEnd);
    --g.remaining;
}

/** The frames a run takes at a time: its births and sums live on the stack. */
constexpr int runChunkFrames = 64;

#if defined(__SSE2__)
/** What plainGrainFrames' lane pass reads and where it sums. */
struct PlainGrainLanes
{
    double renderRate;
    SampleRowReader leftRow;
    SampleRowReader rightRow;
    bool oneRow;
    const double* heads;
    float leftGain;
    float rightGain;
    float* sumsLeft;
    float* sumsRight;
    float* weights;
    int count; ///< a multiple of four
};

/** plainGrainFrames' lane pass: the frames of a plain grain on rows of one
    length from its heads, four at a time: the weights (Hann's in lanes),
    then the reads and sums in lanes. The grain and the inputs are worked on
    as copies that nothing else can reach, the grain's count and envelope
    written back. */
template <int form>
[[gnu::always_inline]] inline void plainGrainLaneFrames (LumenGrainSlot& g, const PlainGrainLanes& inputs) noexcept
{
    constexpr int lanes = 4;
    LumenGrainSlot h = g;
    const PlainGrainLanes p = inputs;
    const __m128 leftGains = _mm_set1_ps (p.leftGain);
    const __m128 rightGains = _mm_set1_ps (p.rightGain);
    for (int f = 0; f < p.count; f += lanes)
    {
        __m128 weight;
        bool quad = false;
        if constexpr (form == hannWindow)
            quad = grainlanes::hannWeightQuad (grainSineRow, h.remaining, h.length, weight);
        if (quad)
            h.remaining -= lanes;
        else
        {
            alignas (16) float w[lanes];
            for (float& x : w)
            {
                x = grainWeightOf<form> (h, p.renderRate);
                --h.remaining;
            }
            weight = _mm_load_ps (w);
        }
        grainlanes::plainGrainLanes (p.leftRow,
                                     p.rightRow,
                                     p.oneRow,
                                     p.heads + f,
                                     weight,
                                     leftGains,
                                     rightGains,
                                     p.sumsLeft + f,
                                     p.sumsRight + f,
                                     p.weights + f);
    }
    g = h;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VELMOR_HAS_GRAIN_LANE_VEX_CLONE 1

/** The lane pass in the three-operand AVX encodings of the same 128-bit
    operations (no fused multiply-add), which save the register copies the
    two-operand forms need: every value is the one the SSE2 form computes. */
template <int form>
[[gnu::target ("avx")]] void plainGrainLaneRunVex (LumenGrainSlot& g, const PlainGrainLanes& p) noexcept
{
    plainGrainLaneFrames<form> (g, p);
}

/** True where the processor and the system support AVX. */
bool detectGrainLaneVex() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx") != 0;
}

const bool grainLaneVexAvailable = detectGrainLaneVex();
#else
#define VELMOR_HAS_GRAIN_LANE_VEX_CLONE 0
#endif

/** The lane pass in the form the processor takes. */
template <int form>
void plainGrainLaneRun (LumenGrainSlot& g, const PlainGrainLanes& p) noexcept
{
#if VELMOR_HAS_GRAIN_LANE_VEX_CLONE
    if (grainLaneVexAvailable)
    {
        plainGrainLaneRunVex<form> (g, p);
        return;
    }
#endif
    plainGrainLaneFrames<form> (g, p);
}
#endif

/** grainSample<form> over frames from to end - 1 into the sums, for a
    grain with no region and one head (the cloud's common grain): its
    reads' limit is each row's length, its gains the pan's alone (w * 1 is
    w) and its head wraps in the whole sample, so those choices, the pan
    gains and the advance are taken once for the frames. The operations on
    each frame are grainSample's, in its order. With sameRows (rows of one
    length) both reads share their bounds and their point, and with oneRow
    (rows of the same samples) one read serves both. */
template <int form, bool sameRows>
[[gnu::always_inline]] inline void plainGrainFrames (LumenGrainSlot& g,
                                                     const SampleSettings& d,
                                                     const GrainClockCall& call,
                                                     int n,
                                                     const SampleRowReader& leftRow,
                                                     const SampleRowReader& rightRow,
                                                     [[maybe_unused]] bool oneRow,
                                                     float* sumsLeft,
                                                     float* sumsRight,
                                                     float* weights,
                                                     int from,
                                                     int end) noexcept
{
    // The frames work on a copy that nothing else can reach, so its fields
    // stay in registers over the loop.
    LumenGrainSlot h = g;
    const float leftGain = 1.0f - std::max (h.pan, 0.0f);
    const float rightGain = 1.0f + std::min (h.pan, 0.0f);
    const double advance = h.pitch * (d.lumenWindow == decayWindow ? h.step : call.baseStep);
    const auto whole = static_cast<double> (n);
    const auto frame = [&](int k, float w) noexcept __attribute__ ((always_inline))
    {
        float left = 0.0f;
        float right = 0.0f;
        if constexpr (sameRows)
            grainlanes::readRowsAt (leftRow, rightRow, h.position, left, right);
        else
        {
            left = leftRow.at (h.position, 0);
            right = rightRow.at (h.position, 0);
        }
        sumsLeft[k] += leftGain * w * left;
        sumsRight[k] += rightGain * w * right;
        weights[k] += w;
        // wrapHead's test for a head inside the whole sample, on n held as a double.
        const double next = h.position + advance;
        h.position = next >= 0.0 && next < whole ? next : wrapHead (next, n, 0, 0);
        --h.remaining;
    };
    int k = from;
#if defined(__SSE2__)
    if constexpr (sameRows)
    {
        // The frames four at a time in three passes: the heads (a chain of
        // adds, each wrapped as the frame wraps it), the weights (which read
        // only the count and the envelope), then the reads and sums in
        // lanes. Each frame's values are the frame's own, and this grain's
        // terms still land on the sums after the earlier grains'.
        constexpr int lanes = 4;
        const int count = (end - k) / lanes * lanes;
        if (count > 0)
        {
            alignas (16) std::array<double, runChunkFrames> heads;
            double position = h.position;
            for (int f = 0; f < count;)
            {
                // A step moves the head one way only, so four steps whose
                // first and last land inside the sample land inside
                // throughout: none of them wraps.
                const double p1 = position + advance;
                const double p2 = p1 + advance;
                const double p3 = p2 + advance;
                const double p4 = p3 + advance;
                if (p1 >= 0.0 && p1 < whole && p4 >= 0.0 && p4 < whole)
                {
                    heads[static_cast<size_t> (f)] = position;
                    heads[static_cast<size_t> (f + 1)] = p1;
                    heads[static_cast<size_t> (f + 2)] = p2;
                    heads[static_cast<size_t> (f + 3)] = p3;
                    position = p4;
                    f += 4;
                    continue;
                }
                for (const int last = f + 4; f < last; ++f)
                {
                    heads[static_cast<size_t> (f)] = position;
                    const double next = position + advance;
                    position = next >= 0.0 && next < whole ? next : wrapHead (next, n, 0, 0);
                }
            }
            h.position = position;
            plainGrainLaneRun<form> (h,
                                     { call.renderRate,
                                       leftRow,
                                       rightRow,
                                       oneRow,
                                       heads.data(),
                                       leftGain,
                                       rightGain,
                                       sumsLeft + k,
                                       sumsRight + k,
                                       weights + k,
                                       count });
            k += count;
        }
    }
    // Hann's weights read only the count, so two frames take theirs together.
    else if constexpr (form == hannWindow)
        for (; k + 1 < end; k += 2)
        {
            float first = 0.0f;
            float second = 0.0f;
            if (!grainlanes::hannWeightPair (grainSineRow, h.remaining, h.length, first, second))
                break;
            frame (k, first);
            frame (k + 1, second);
        }
#endif
    for (; k < end; ++k)
        frame (k, grainWeightOf<form> (h, call.renderRate));
    g = h;
}

/** A call's finish of the cloud's sum: the normaliser, the level and sample
    gains and the aux oscillator, added into left and right. */
void finishCloud (SamplePlayerState& state,
                  const SamplePlaybackData& data,
                  const GrainClockCall& call,
                  float l,
                  float r,
                  float weightSum,
                  float& left,
                  float& right) noexcept
{
    const auto& d = data.settings;
    const auto& c = state.controls;
    if (!c.lumenActive)
    {
        const float norm = std::max (weightSum, 1.0f);
        l /= norm;
        r /= norm;
    }

    if (c.levelSet())
    {
        const auto g = static_cast<float> (c.levelGain) * d.lumenSlotGain;
        l *= g;
        r *= g;
    }
    if (c.applySampleGain)
    {
        l *= data.gain;
        r *= data.gain;
    }

    addAuxOscillator (state, d, call, l, r);
    left += l;
    right += r;
}

/** A birth a run found ahead: the slot's grain from that frame on. */
struct RunBirth
{
    int frame = 0;
    int slot = 0;
    LumenGrainSlot grain;
};

/** frames (at most runChunkFrames) calls of the clock into left and right. */
void renderClockChunk (SamplePlayerState& state,
                       const SamplePlaybackData& data,
                       const GrainClockCall& call,
                       const ClockValues& clock,
                       float* left,
                       float* right,
                       int frames) noexcept
{
    const auto& d = data.settings;
    const int n = data.sampleCount();
    const int cloud = clock.cloud;

    // The clock first. A birth reads only the clock's states and picks the
    // first slot whose grain has ended by then: a grain with r samples to go
    // at frame s has r - (k - s) at frame k (a grain stops counting at 0).
    std::array<int32_t, SamplePlayerState::grainSlotCount> remainingFrom{};
    std::array<int, SamplePlayerState::grainSlotCount> countedFrom{};
    for (int i = 0; i < cloud; ++i)
        remainingFrom[static_cast<size_t> (i)] = state.grainSlots[static_cast<size_t> (i)].remaining;
    std::array<RunBirth, runChunkFrames> births;
    int birthCount = 0;
    for (int k = 0; k < frames; ++k)
    {
        if (birthDue (state, clock))
            attemptBirthWith (
                state,
                data,
                call,
                clock,
                [&] (int i) noexcept
                {
                    const auto slot = static_cast<size_t> (i);
                    return remainingFrom[slot] - (k - countedFrom[slot]) < 1;
                },
                [&] (int i) noexcept
                {
                    auto& birth = births[static_cast<size_t> (birthCount)];
                    birth.grain.remaining = 0; // kept when the slot's data holds no range
                    bearGrain (state, data, call, clock, birth.grain);
                    if (birth.grain.remaining < 1)
                        return;
                    birth.frame = k;
                    birth.slot = i;
                    remainingFrom[static_cast<size_t> (i)] = birth.grain.remaining;
                    countedFrom[static_cast<size_t> (i)] = k;
                    ++birthCount;
                });
        stepClock (state, data, call, clock);
    }

    // Then each grain over the frames it sounds in, the cloud in its order,
    // so that every frame's sums take the grains as a call takes them.
    std::array<float, runChunkFrames> sumsLeft{};
    std::array<float, runChunkFrames> sumsRight{};
    std::array<float, runChunkFrames> weights{};
    const SampleRowReader leftRow (data, 0);
    const SampleRowReader rightRow (data, 1);
    for (int i = 0; i < cloud; ++i)
    {
        LumenGrainSlot g = state.grainSlots[static_cast<size_t> (i)];
        playSlotOverChunk (g,
                           i,
                           births,
                           birthCount,
                           frames,
                           [&] (int from, int sounding) noexcept
                           {
                               int k = from;
                               // The grain's window form holds over its frames: the loop takes it once.
                               const auto segment = [&]<int form>() noexcept
                               {
                                   if (g.regionEnd < 1 && !g.secondHead)
                                   {
                                       if (leftRow.length == rightRow.length)
                                           plainGrainFrames<form, true> (g,
                                                                         d,
                                                                         call,
                                                                         n,
                                                                         leftRow,
                                                                         rightRow,
                                                                         data.identicalChannels,
                                                                         sumsLeft.data(),
                                                                         sumsRight.data(),
                                                                         weights.data(),
                                                                         k,
                                                                         sounding);
                                       else
                                           plainGrainFrames<form, false> (g,
                                                                          d,
                                                                          call,
                                                                          n,
                                                                          leftRow,
                                                                          rightRow,
                                                                          data.identicalChannels,
                                                                          sumsLeft.data(),
                                                                          sumsRight.data(),
                                                                          weights.data(),
                                                                          k,
                                                                          sounding);
                                       return;
                                   }
                                   for (; k < sounding; ++k)
                                   {
                                       const auto f = static_cast<size_t> (k);
                                       grainSample<form> (
                                           g, d, call, n, leftRow, rightRow, sumsLeft[f], sumsRight[f], weights[f]);
                                   }
                               };
                               switch (weightFormOf (g, d.lumenWindow))
                               {
                                   case expDecayForm:
                                       segment.operator()<expDecayForm>();
                                       break;
                                   case decayWindow:
                                       segment.operator()<decayWindow>();
                                       break;
                                   case triangleWindow:
                                       segment.operator()<triangleWindow>();
                                       break;
                                   case tukeyWindow:
                                       segment.operator()<tukeyWindow>();
                                       break;
                                   default:
                                       segment.operator()<hannWindow>();
                                       break;
                               }
                           });
        state.grainSlots[static_cast<size_t> (i)] = g;
    }

    for (int k = 0; k < frames; ++k)
    {
        const auto f = static_cast<size_t> (k);
        float l = 0.0f;
        float r = 0.0f;
        finishCloud (state, data, call, sumsLeft[f], sumsRight[f], weights[f], l, r);
        left[k] = l;
        right[k] = r;
    }
}
} // namespace

void renderLumenGrainClock (SamplePlayerState& state,
                            const SamplePlaybackData& data,
                            const GrainClockCall& call,
                            float& left,
                            float& right) noexcept
{
    const auto& d = data.settings;
    const int n = data.sampleCount();
    state.grainSlotsUsed = true;

    const ClockValues clock = clockValuesOf (state, data, call);
    if (birthDue (state, clock))
        attemptBirth (state, data, call, clock);
    stepClock (state, data, call, clock);

    float l = 0.0f;
    float r = 0.0f;
    float weightSum = 0.0f;
    const SampleRowReader leftRow (data, 0);
    const SampleRowReader rightRow (data, 1);
    for (int i = 0; i < clock.cloud; ++i)
    {
        auto& g = state.grainSlots[static_cast<size_t> (i)];
        if (g.remaining > 0)
            grainSample (g, d, call, n, leftRow, rightRow, l, r, weightSum);
    }
    finishCloud (state, data, call, l, r, weightSum, left, right);
}

void renderLumenGrainClockRun (SamplePlayerState& state,
                               const SamplePlaybackData& data,
                               const GrainClockCall& call,
                               float* left,
                               float* right,
                               int frames) noexcept
{
    if (frames <= 0)
        return;
    state.grainSlotsUsed = true;
    // The clock's values are the same on every call of the run (a synced
    // rate is cached on its first).
    const ClockValues clock = clockValuesOf (state, data, call);
    for (int k = 0; k < frames; k += runChunkFrames)
        renderClockChunk (state, data, call, clock, left + k, right + k, std::min (runChunkFrames, frames - k));
}

} // namespace velmor
