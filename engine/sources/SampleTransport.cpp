#include "engine/sources/SampleTransport.h"

#include "engine/sources/FloatFlush.h"
#include "engine/sources/SampleReadLanes.h"
#include "engine/sources/SampleScanMath.h"
#include "engine/sources/SourceReaders.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace velmor
{

namespace
{

using samplescan::clamp01;

/** The loop region in source samples; looping needs a mode and a region of at least one sample. */
struct Loop
{
    double lo = 0.0;
    double hi = 0.0;
    double length = 0.0;
    bool looping = false;
    int mode = SampleTransport::oneShot;
};

Loop loopOf (const SampleSourceSettings& s, double last) noexcept
{
    Loop loop;
    const double start = clamp01 (s.loopStart, 0.0);
    loop.lo = last * start;
    loop.hi = last * std::max (start, clamp01 (s.loopEnd, 1.0));
    loop.length = loop.hi - loop.lo;
    loop.mode = std::clamp (s.loopMode, SampleTransport::oneShot, SampleTransport::pingPong);
    loop.looping = loop.mode >= SampleTransport::forward && loop.length >= 1.0;
    return loop;
}

/** Folds p (distance from the loop start, 0..2 len) back into the loop and sets the direction. */
void bounce (SampleTransportState& st, const Loop& loop, double p) noexcept
{
    const bool rising = p <= loop.length;
    st.direction = rising ? 1 : -1;
    st.position = loop.lo + (rising ? p : 2.0 * loop.length - p);
}

void wrapIntoLoop (SampleTransportState& st, const Loop& loop) noexcept
{
    const double len = loop.length;
    if (st.position >= loop.hi)
    {
        if (loop.mode == SampleTransport::pingPong)
        {
            double p = std::fmod (st.position - loop.lo, 2.0 * len);
            if (p < 0.0)
                p += 2.0 * len;
            bounce (st, loop, p);
        }
        else
            st.position = loop.lo + std::fmod (st.position - loop.hi, len);
    }

    if (st.direction < 0 && st.position < loop.lo)
        bounce (st, loop, std::fmod (loop.lo - st.position, 2.0 * len));
}

float silent (SampleTransportState& st) noexcept
{
    st.sideOutput = 0.0f;
    return 0.0f;
}

/** What every call with the same arguments shares: the read step, the
    sample's length and last index, the loop, the crossfade's length and
    the read offset in source samples (0 when the offset does not move the
    read). */
struct TransportCall
{
    double step = 0.0;
    int n = 0;
    double last = 0.0;
    Loop loop;
    double crossfade = 0.0;
    bool fades = false;
    double offset = 0.0;
    bool offsetMoves = false;
};

/** A call's set-up: false for the calls that are silent (unusable data, rate or pitch). */
bool prepareCall (const SamplePlaybackData& data,
                  const SampleSourceSettings& s,
                  double frequency,
                  double renderRate,
                  double phaseOffset,
                  TransportCall& c) noexcept
{
    if (!samplescan::playableRows (data) || !(renderRate > 0.0) || !std::isfinite (frequency))
        return false;
    c.step = samplescan::playbackStep (data, frequency, renderRate);
    if (!std::isfinite (c.step))
        return false;
    c.n = data.sampleCount();
    c.last = static_cast<double> (c.n - 1);
    c.loop = loopOf (s, c.last);
    // The forward loop's end blends toward its start over c samples (at most half the loop).
    c.crossfade = clamp01 (s.loopCrossfade, 0.0) * 0.5 * c.loop.length;
    c.fades = c.loop.looping && c.loop.mode == SampleTransport::forward && c.crossfade > 0.0;
    c.offsetMoves = std::isfinite (phaseOffset) && phaseOffset != 0.0;
    if (c.offsetMoves)
        c.offset = phaseOffset * data.sampleRate / std::max (data.rootFrequency, 0.000001);
    return true;
}

/** One call after its set-up: the mid returned, the side kept. */
float renderFrame (SampleTransportState& st,
                   const SamplePlaybackData& data,
                   const SampleSourceSettings& s,
                   const TransportCall& c,
                   float startPosition) noexcept
{
    const Loop& loop = c.loop;
    if (st.position < 0.0)
    {
        const double u = samplescan::unipolar (st.randomState);
        st.position = c.last * std::clamp (clamp01 (s.randomStart, 0.0) * u + clamp01 (startPosition, 0.0), 0.0, 1.0);
    }

    if (st.finished)
        return silent (st);

    if (loop.looping)
        wrapIntoLoop (st, loop);

    if (!(st.position >= 0.0 && st.position < static_cast<double> (c.n)))
    {
        st.finished = true;
        return silent (st);
    }

    double r = st.position;
    if (c.offsetMoves)
    {
        r += c.offset;
        if (loop.looping && st.position >= loop.lo)
        {
            r = loop.lo + std::fmod (r - loop.lo, loop.length);
            if (r < loop.lo)
                r += loop.length;
        }
    }

    float left = readSampleFrame (data, 0, r, 0);
    float right = readSampleFrame (data, 1, r, 0);

    if (c.fades && st.position > loop.hi - c.crossfade)
    {
        const double into = st.position - (loop.hi - c.crossfade);
        const auto t = static_cast<float> (into / c.crossfade);
        const double from = loop.lo + into;
        left += (readSampleFrame (data, 0, from, 0) - left) * t;
        right += (readSampleFrame (data, 1, from, 0) - right) * t;
    }

    left = flushFloat (left);
    right = flushFloat (right);
    st.sideOutput = (left - right) * 0.5f;
    st.position += c.step * st.direction;
    return (left + right) * 0.5f;
}

/** The frames a run reads in lanes at a time. */
constexpr int runChunkFrames = 64;

/** Per frame, the flushed rows' mid into mid and side into side. */
void finishFrames (const float* left, const float* right, float* mid, float* side, int count) noexcept
{
    for (int f = 0; f < count; ++f)
    {
        const float l = flushFloat (left[f]);
        const float r = flushFloat (right[f]);
        side[f] = (l - r) * 0.5f;
        mid[f] = (l + r) * 0.5f;
    }
}

/** A stretch of up to runChunkFrames frames from the play head whose steps
    can neither wrap, end nor (with fade) leave the crossfade: the heads'
    chain, the reads in lanes and, with fade, the blend toward the loop's
    start; each frame's operations those of renderFrame, so the same bits.
    Returns the frames rendered (0 when the next four steps would reach
    limit). */
int renderStretch (SampleTransportState& st,
                   const SamplePlaybackData& data,
                   const TransportCall& c,
                   double limit,
                   bool fade,
                   float* mid,
                   float* side,
                   int frames) noexcept
{
    std::array<double, runChunkFrames> heads;
    const int count =
        readlanes::stepHeadsBelow (st.position, c.step, limit, heads.data(), 0, std::min (frames, runChunkFrames));
    if (count == 0)
        return 0;

    const bool mono = data.identicalChannels;
    const readlanes::SampleRows rows{ data.channels[0].data(),
                                      data.channels[mono ? 0 : 1].data(),
                                      static_cast<long long> (c.n),
                                      static_cast<long long> (c.n - 1) };
    constexpr float unity = 1.0f; // x * 1 is x, and the flush takes any NaN to 0 as the frame's own flush does
    // Both rows read at count points; equal rows are read once.
    const auto readRows = [&] (const double* points, float* l, float* r) noexcept
    {
        if (mono)
        {
            readlanes::writeScaledReads<true> (rows, points, count, unity, l, nullptr);
            std::copy_n (l, count, r);
        }
        else
            readlanes::writeScaledReads<false> (rows, points, count, unity, l, r);
    };
    std::array<float, runChunkFrames> left;
    std::array<float, runChunkFrames> right;
    readRows (heads.data(), left.data(), right.data());

    if (fade)
    {
        const Loop& loop = c.loop;
        const double fadeStart = loop.hi - c.crossfade;
        std::array<double, runChunkFrames> from;
        std::array<float, runChunkFrames> t;
        for (int f = 0; f < count; ++f)
        {
            const double into = heads[static_cast<size_t> (f)] - fadeStart;
            t[static_cast<size_t> (f)] = static_cast<float> (into / c.crossfade);
            from[static_cast<size_t> (f)] = loop.lo + into;
        }
        std::array<float, runChunkFrames> fromLeft;
        std::array<float, runChunkFrames> fromRight;
        readRows (from.data(), fromLeft.data(), fromRight.data());
        for (int f = 0; f < count; ++f)
        {
            const auto i = static_cast<size_t> (f);
            left[i] += (fromLeft[i] - left[i]) * t[i];
            right[i] += (fromRight[i] - right[i]) * t[i];
        }
    }

    finishFrames (left.data(), right.data(), mid, side, count);
    st.sideOutput = side[count - 1];
    return count;
}

} // namespace

float SampleTransport::render (SampleTransportState& st,
                               const SamplePlaybackData& data,
                               const SampleSourceSettings& s,
                               double frequency,
                               double renderRate,
                               float startPosition,
                               double phaseOffset) noexcept
{
    TransportCall c;
    if (!prepareCall (data, s, frequency, renderRate, phaseOffset, c))
        return silent (st);
    return renderFrame (st, data, s, c, startPosition);
}

void SampleTransport::renderRun (SampleTransportState& st,
                                 const SamplePlaybackData& data,
                                 const SampleSourceSettings& s,
                                 double frequency,
                                 double renderRate,
                                 float startPosition,
                                 double phaseOffset,
                                 float* mid,
                                 float* side,
                                 int frames) noexcept
{
    if (frames <= 0)
        return;
    TransportCall c;
    if (!prepareCall (data, s, frequency, renderRate, phaseOffset, c))
    {
        silent (st);
        samplescan::fillSilence (mid, side, frames);
        return;
    }

    const Loop& loop = c.loop;
    const double fadeStart = loop.hi - c.crossfade;
    int k = 0;
    while (k < frames)
    {
        // A head that has started, plays forward at an unmoved read and has
        // not finished steps through renderFrame's checks without a turn:
        // below the loop's end (or the crossfade's start) it neither wraps
        // nor ends, and inside the crossfade up to the loop's end it only
        // blends.
        if (!st.finished && st.position >= 0.0 && st.direction == 1 && c.step >= 0.0 && !c.offsetMoves)
        {
            int done = 0;
            if (!loop.looping)
                done = renderStretch (st, data, c, static_cast<double> (c.n), false, mid + k, side + k, frames - k);
            else if (!c.fades)
                done = renderStretch (st, data, c, loop.hi, false, mid + k, side + k, frames - k);
            else if (!(st.position > fadeStart))
                done = renderStretch (st, data, c, fadeStart, false, mid + k, side + k, frames - k);
            else if (st.position < loop.hi)
                done = renderStretch (st, data, c, loop.hi, true, mid + k, side + k, frames - k);
            if (done > 0)
            {
                k += done;
                continue;
            }
        }
        mid[k] = renderFrame (st, data, s, c, startPosition);
        side[k] = st.sideOutput;
        ++k;
    }
}

} // namespace velmor
