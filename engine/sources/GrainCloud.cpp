#include "engine/sources/GrainCloud.h"

#include "engine/sources/FloatFlush.h"
#include "engine/sources/SampleRowReader.h"
#include "engine/sources/SampleScanMath.h"
#include "engine/sources/SourceReaders.h"
#include "engine/sources/TableRead.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

namespace velmor
{

namespace
{
/** The shared sine table, read inline by the grain windows (lookupSine's
    own read, without the call for every grain and sample). */
const float* const grainSineRow = sineTable();

using samplescan::bipolar;
using samplescan::clamp01;
using samplescan::finiteOr;

constexpr int grainCount = GrainCloudState::grainCount;
constexpr int pingPongMode = 2;
constexpr int triangleWindow = 1;
/** The skew percent's share of the triangle's peak position. */
constexpr double skewPerPercent = 0.005;
/** Grain lengths stay far inside int32 whatever the rate. */
constexpr double longestGrainSamples = 1.0 * (1 << 30);
constexpr double maximumLengthRandom = 0.999;

double grainLength (const GrainCloudSettings& g) noexcept
{
    return std::isfinite (g.grainLength)
               ? std::clamp<double> (g.grainLength, GrainCloud::minimumLengthSeconds, GrainCloud::maximumLengthSeconds)
               : GrainCloud::defaultLengthSeconds;
}

double density (const GrainCloudSettings& g) noexcept
{
    return std::isfinite (g.density)
               ? std::clamp<double> (g.density, GrainCloud::minimumDensity, GrainCloud::maximumDensity)
               : GrainCloud::defaultDensity;
}

double scanRate (const SampleSourceSettings& s) noexcept
{
    return std::clamp (finiteOr (s.scanRate, 0.0), -GrainCloud::maximumScanRate, GrainCloud::maximumScanRate);
}

int32_t samplesOf (double seconds, double renderRate) noexcept
{
    return static_cast<int32_t> (std::clamp (std::trunc (seconds * renderRate), 1.0, longestGrainSamples));
}

/** The first call after a reset: the scan origin and, for a filled Overlap
    start, grains 1 .. n-1 as if born k birth intervals earlier. */
void primeCloud (GrainCloudState& st,
                 const GrainCloudSettings& g,
                 const SampleSourceSettings& s,
                 double last,
                 double p01,
                 double step,
                 double increment,
                 double renderRate) noexcept
{
    st.primed = true;
    st.scanPosition = last * p01;
    if (!g.prime || g.densityInHz)
        return;

    const double lengthSeconds = grainLength (g);
    const double d = density (g);
    const double births = d / lengthSeconds;
    const double drift = s.freeze ? 0.0 : scanRate (s);
    const int n = static_cast<int> (std::min (std::ceil (d), static_cast<double> (grainCount)));
    if (n < 2)
        return;

    const int32_t length = samplesOf (lengthSeconds, renderRate);
    for (int k = 1; k < n; ++k)
    {
        auto& grain = st.grains[static_cast<size_t> (k)];
        const double age = std::min (std::trunc (k * renderRate / births), static_cast<double> (length - 1));
        grain.length = length;
        grain.remaining = length - static_cast<int32_t> (age);
        grain.position = st.scanPosition + (step - increment * drift) * age;
        grain.ratio = 1.0;
        grain.pan = 0.0f;
    }
    st.liveLimit = std::max (st.liveLimit, n);
}

/** The scan origin folded into the loop region once it has passed it in the scan direction. */
double scanOrigin (const GrainCloudState& st, const SampleSourceSettings& s, double last) noexcept
{
    double v = st.scanPosition;
    if (s.loopMode <= 0)
        return v;

    const double lo = last * clamp01 (s.loopStart, 0.0);
    const double hi = last * clamp01 (s.loopEnd, 1.0);
    const double len = hi - lo;
    if (!(len > 1.0))
        return v;

    const bool passed = finiteOr (s.scanRate, 0.0) < 0.0 ? v < lo : v >= hi;
    if (passed)
    {
        const double period = s.loopMode == pingPongMode ? 2.0 * len : len;
        double u = std::fmod (v - lo, period);
        if (u < 0.0)
            u += period;
        v = lo + (u <= len ? u : period - u);
    }
    return v;
}

void birthGrain (GrainCloudState& st,
                 const SamplePlaybackData& data,
                 const GrainCloudSettings& g,
                 double origin,
                 double last,
                 double renderRate) noexcept
{
    int free = 0;
    while (free < grainCount && st.grains[static_cast<size_t> (free)].remaining >= 1)
        ++free;
    if (free == grainCount)
        return;

    const auto& saved = data.settings;
    auto& grain = st.grains[static_cast<size_t> (free)];
    const double lengthRandom = std::clamp (finiteOr (saved.grainLengthRandom, 0.0), 0.0, maximumLengthRandom);
    grain.length = samplesOf ((1.0 + bipolar (st.randomState) * lengthRandom) * grainLength (g), renderRate);
    grain.remaining = grain.length;
    const double offset = bipolar (st.randomState) * finiteOr (saved.grainOffsetRandom, 0.0) * last;
    grain.position = std::clamp (finiteOr (origin + offset, origin), 0.0, last);
    grain.pan =
        static_cast<float> (bipolar (st.randomState) * std::clamp (finiteOr (saved.grainPanRandom, 0.0), 0.0, 1.0));
    const double pitch = std::clamp (finiteOr (g.pitchRandom, 0.0), 0.0, GrainCloud::maximumPitchRandom);
    grain.ratio = std::exp2 (pitch * bipolar (st.randomState) / 12.0);
    if ((bipolar (st.randomState) + 1.0) * 0.5 < saved.grainReverseChance)
        grain.ratio = -grain.ratio;
    st.liveLimit = std::max (st.liveLimit, free + 1);
}

double windowAt (const GrainCloudSettings& g, double t) noexcept
{
    if (g.window == triangleWindow)
    {
        const double a = std::clamp (finiteOr (g.skew, 0.0), -100.0, 100.0) * skewPerPercent + 0.5;
        if (t < a)
            return t / a;
        return a < 1.0 ? (1.0 - t) / (1.0 - a) : t;
    }
    // 0.5 - 0.5 cos(2 pi t), the cosine read from the shared sine table a quarter cycle on.
    constexpr double quarterCycle = 0.25;
    return 0.5 - 0.5 * static_cast<double> (readTableRow (grainSineRow, t + quarterCycle));
}

float silent (GrainCloudState& st) noexcept
{
    st.sideOutput = 0.0f;
    return 0.0f;
}

} // namespace

double GrainCloud::birthRate (const GrainCloudSettings& g) noexcept
{
    const double d = density (g);
    return g.densityInHz ? d : d / grainLength (g);
}

double GrainCloud::normaliser (const GrainCloudSettings& g) noexcept
{
    return std::max (std::min (birthRate (g) * grainLength (g), static_cast<double> (grainCount)) * 0.5, 1.0);
}

float GrainCloud::render (GrainCloudState& st,
                          const SamplePlaybackData& data,
                          const GrainCloudSettings& g,
                          const SampleSourceSettings& s,
                          double frequency,
                          double renderRate,
                          float position,
                          double phaseOffset) noexcept
{
    if (!samplescan::playableRows (data) || !(renderRate > 0.0) || !std::isfinite (renderRate) ||
        !std::isfinite (frequency))
        return silent (st);
    const double step = samplescan::playbackStep (data, frequency, renderRate);
    if (!std::isfinite (step))
        return silent (st);

    const double last = static_cast<double> (data.sampleCount() - 1);
    const double births = birthRate (g);
    const double p01 = clamp01 (position, 0.0);
    const double increment = g.keyTrack ? step : data.sampleRate / renderRate;

    if (!st.primed)
        primeCloud (st, g, s, last, p01, step, increment, renderRate);

    const double origin = scanOrigin (st, s, last);
    if (st.countdown <= 0.0)
    {
        birthGrain (st, data, g, origin, last, renderRate);
        st.countdown += renderRate / std::min (births, renderRate);
    }
    st.countdown -= 1.0;

    if (s.freeze)
        st.scanPosition = last * p01;
    else
    {
        st.scanPosition += increment * scanRate (s);
        if (s.loopMode == 0)
            st.scanPosition = std::clamp (st.scanPosition, 0.0, last);
    }

    const double offset = finiteOr (phaseOffset * data.sampleRate / data.rootFrequency, 0.0);
    double left = 0.0;
    double right = 0.0;
    int live = 0;
    const SampleRowReader leftRow (data, 0);
    const SampleRowReader rightRow (data, 1);
    for (int k = 0; k < st.liveLimit; ++k)
    {
        auto& grain = st.grains[static_cast<size_t> (k)];
        if (grain.remaining <= 0)
            continue;
        live = k + 1;
        const double t =
            std::clamp (finiteOr (1.0 - static_cast<double> (grain.remaining) / grain.length, 0.0), 0.0, 1.0);
        const double w = windowAt (g, t);
        const double at = grain.position + offset;
        left += (1.0 - std::max (grain.pan, 0.0f)) * w * leftRow.at (at, 0);
        right += (1.0 + std::min (grain.pan, 0.0f)) * w * rightRow.at (at, 0);
        grain.remaining -= 1;
        grain.position += step * grain.ratio;
    }
    st.liveLimit = live;

    const double k = normaliser (g);
    if (g.gain == 1.0f)
    {
        left /= k;
        right /= k;
    }
    else
    {
        const double gain = std::clamp (finiteOr (g.gain, 1.0), 0.0, maximumGain);
        left *= gain / k;
        right *= gain / k;
    }
    const float l = flushFloat (static_cast<float> (left));
    const float r = flushFloat (static_cast<float> (right));
    st.sideOutput = (l - r) * 0.5f;
    return (l + r) * 0.5f;
}

} // namespace velmor
