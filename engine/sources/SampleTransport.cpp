#include "engine/sources/SampleTransport.h"

#include "engine/sources/FloatFlush.h"
#include "engine/sources/SampleScanMath.h"
#include "engine/sources/SourceReaders.h"

#include <algorithm>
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

} // namespace

float SampleTransport::render (SampleTransportState& st,
                               const SamplePlaybackData& data,
                               const SampleSourceSettings& s,
                               double frequency,
                               double renderRate,
                               float startPosition,
                               double phaseOffset) noexcept
{
    if (!samplescan::playableRows (data) || !(renderRate > 0.0) || !std::isfinite (frequency))
        return silent (st);
    const double step = samplescan::playbackStep (data, frequency, renderRate);
    if (!std::isfinite (step))
        return silent (st);

    const int n = data.sampleCount();
    const double last = static_cast<double> (n - 1);
    const Loop loop = loopOf (s, last);

    if (st.position < 0.0)
    {
        const double u = samplescan::unipolar (st.randomState);
        st.position = last * std::clamp (clamp01 (s.randomStart, 0.0) * u + clamp01 (startPosition, 0.0), 0.0, 1.0);
    }

    if (st.finished)
        return silent (st);

    if (loop.looping)
        wrapIntoLoop (st, loop);

    if (!(st.position >= 0.0 && st.position < static_cast<double> (n)))
    {
        st.finished = true;
        return silent (st);
    }

    double r = st.position;
    if (std::isfinite (phaseOffset) && phaseOffset != 0.0)
    {
        r += phaseOffset * data.sampleRate / std::max (data.rootFrequency, 0.000001);
        if (loop.looping && st.position >= loop.lo)
        {
            r = loop.lo + std::fmod (r - loop.lo, loop.length);
            if (r < loop.lo)
                r += loop.length;
        }
    }

    float left = readSampleFrame (data, 0, r, 0);
    float right = readSampleFrame (data, 1, r, 0);

    // The forward loop's end blends toward its start over c samples (at most half the loop).
    const double c = clamp01 (s.loopCrossfade, 0.0) * 0.5 * loop.length;
    if (loop.looping && loop.mode == forward && c > 0.0 && st.position > loop.hi - c)
    {
        const double into = st.position - (loop.hi - c);
        const auto t = static_cast<float> (into / c);
        const double from = loop.lo + into;
        left += (readSampleFrame (data, 0, from, 0) - left) * t;
        right += (readSampleFrame (data, 1, from, 0) - right) * t;
    }

    left = flushFloat (left);
    right = flushFloat (right);
    st.sideOutput = (left - right) * 0.5f;
    st.position += step * st.direction;
    return (left + right) * 0.5f;
}

} // namespace velmor
