/*
 * Sums the zone heads recorded by the last render, each read at a position shifted along its own
 * step, and leaves the records unchanged. renderCapturedHeads checks a record, works out the
 * shifted position and passes it down one of three paths: a release sample, a head that has not
 * looped or whose zone is ping-pong or unlooped, or a head already inside a forward loop. Each
 * path wraps the position or drops it when out of range, then adds a weighted frame to the shared
 * left and right.
 */
#include "engine/sources/ZonePlayHeadTaps.h"

#include "engine/sources/ZoneInstrumentPlayer.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace
{
float rowValue (const std::vector<float>& row, long long k, long long n) noexcept
{
    return k >= 0 && k < n ? row[static_cast<size_t> (k)] : 0.0f;
}

/** A release head reads the rows plainly, limited to the zone's end. */
void readReleaseFrame (
    const SamplePlaybackData& data, const SampleZone& z, double x, float& left, float& right) noexcept
{
    auto n = static_cast<long long> (std::min (data.channels[0].size(), data.channels[1].size()));
    if (z.end >= 1)
        n = std::min (n, static_cast<long long> (z.end));
    left = right = 0.0f;
    // The negated test also rejects NaN, which must not reach the integer cast below. On the last
    // sample i + 1 equals n and reads 0, so the interpolation there runs towards silence.
    if (!(x >= 0.0) || x >= static_cast<double> (n))
        return;

    const auto i = static_cast<long long> (x);
    const auto t = static_cast<float> (x - static_cast<double> (i));
    const float l0 = rowValue (data.channels[0], i, n);
    const float r0 = rowValue (data.channels[1], i, n);
    left = l0 + (rowValue (data.channels[0], i + 1, n) - l0) * t;
    right = r0 + (rowValue (data.channels[1], i + 1, n) - r0) * t;
}

double fold (double x, double start, double length) noexcept
{
    // std::fmod keeps the sign of x - start, so a negative rest is lifted by one length. With
    // start 150 and length 350, 520 gives 170 and 140 gives 490.
    double w = std::fmod (x - start, length);
    if (w < 0.0)
        w += length;
    return start + w;
}

/** Reflects x into the ping-pong span [loopStart, loopEnd - 1]. */
double reflect (double x, const SampleZone& z) noexcept
{
    // A round trip is 2 * s samples. For a loop from 100 to 105, s is 4: 105 gives w = 5 and
    // returns 103, 99 gives w = 7 and returns 101. A one-sample loop would make s 0 and the result
    // NaN, so callers check zoneLoops first.
    const double s = static_cast<double> (z.loopEnd - z.loopStart - 1);
    double w = std::fmod (x - z.loopStart, 2.0 * s);
    if (w < 0.0)
        w += 2.0 * s;
    return z.loopStart + (w < s ? w : 2.0 * s - w);
}

double ramp (double distance, double fadeLength) noexcept
{
    return std::clamp (distance / fadeLength, 0.0, 1.0);
}

void addFrame (const SamplePlaybackData& data,
               const SampleZone& z,
               double x,
               bool seam,
               double g,
               float& left,
               float& right) noexcept
{
    float l = 0.0f;
    float r = 0.0f;
    readZoneFrame (data, z, x, seam, l, r);
    left += static_cast<float> (g) * l;
    right += static_cast<float> (g) * r;
}

void tapReleaseHead (const ZonePlayHead& head,
                     const SamplePlaybackData& data,
                     const SampleZone& z,
                     double x,
                     float& left,
                     float& right) noexcept
{
    // Distance to the nearer edge, so one ratio fades both ends. With releaseStart 1000, end 1100
    // and fadeLength 20, x = 1010 plays at half gain and 1095 at a quarter.
    const double m = std::min (x - z.releaseStart, z.end - x);
    if (!(m > 0.0))
        return;

    const double g = head.gain * std::min (m / head.fadeLength, 1.0);
    float l = 0.0f;
    float r = 0.0f;
    readReleaseFrame (data, z, x, l, r);
    left += static_cast<float> (g) * l;
    right += static_cast<float> (g) * r;
}

/** Heads before their loop, or of ping-pong zones: they wrap here and fade in from their restart. */
void tapPlayingHead (const ZonePlayHead& head,
                     const SamplePlaybackData& data,
                     const SampleZone& z,
                     double offset,
                     double x,
                     float& left,
                     float& right) noexcept
{
    const bool loops = zoneLoops (z);
    const double b = loops ? z.loopEnd : z.end;
    bool looped = head.looped;
    const double restart = looped && loops ? static_cast<double> (z.loopStart) : head.restartPosition;

    if (loops)
    {
        const double loopEdge = z.pingPong ? z.loopEnd - 1.0 : static_cast<double> (z.loopEnd);
        // Below loopStart only a looped head is wrapped; one that has not looped may still be
        // playing the lead-in there.
        if (x >= loopEdge || (looped && x < z.loopStart))
        {
            const double a = z.loopStart + (z.pingPong ? 0 : z.crossfade);
            x = z.pingPong ? reflect (x, z) : fold (x, a, z.loopEnd - a);
            looped = true;
        }
    }

    // Captures looped by reference, so a head wrapped just above gets no fade-in. The fade towards
    // b applies only without a loop.
    const auto fades = [&] (double g, double from, double at)
    {
        if (!looped)
            g *= ramp (at - from, head.fadeLength);
        if (!loops)
            g *= ramp (b - at, head.fadeLength);
        return g;
    };

    if (restart <= x && x < b)
        addFrame (data, z, x, looped, fades (head.gain, restart, x), left, right);

    if (head.secondWeight != 0.0f)
    {
        // The second head moves by the same step but is not wrapped, so past b it is silent.
        const double x2 = head.secondPosition + head.step * offset;
        if (head.secondStart <= x2 && x2 < b)
            addFrame (data, z, x2, looped, fades (head.secondWeight, head.secondStart, x2), left, right);
    }
}

void tapLoopedHead (const ZonePlayHead& head,
                    const SamplePlaybackData& data,
                    const SampleZone& z,
                    double x,
                    float& left,
                    float& right) noexcept
{
    if (x < z.loopStart || x >= z.loopEnd)
    {
        const double a = z.loopStart + z.crossfade;
        x = fold (x, a, z.loopEnd - a);
    }
    // Adding the length to a tiny negative rest in fold can round up to exactly loopEnd, which is
    // outside the loop.
    if (x >= z.loopEnd)
        return;
    addFrame (data, z, x, true, head.gain, left, right);
}
} // namespace

void renderCapturedHeads (
    const ZoneInstrumentState& state, const SamplePlaybackData& data, double offset, float& left, float& right) noexcept
{
    left = right = 0.0f;
    const int count = std::clamp (state.captureCount, 0, ZoneInstrumentState::maximumVoices);
    const auto zoneCount = static_cast<int> (data.zones.size());

    for (int i = 0; i < count; ++i)
    {
        const auto& head = state.captureRecords[static_cast<size_t> (i)];
        if (head.zone < 0 || head.zone >= zoneCount)
            continue;

        const auto& z = data.zones[static_cast<size_t> (head.zone)];
        // step is signed: from 480 with step 1.5, an offset of -40 reads 420.
        const double x = head.position + head.step * offset;
        if (!std::isfinite (x))
            continue;

        if (head.release)
            tapReleaseHead (head, data, z, x, left, right);
        else if (!head.looped || z.pingPong || !zoneLoops (z))
            tapPlayingHead (head, data, z, offset, x, left, right);
        else
            tapLoopedHead (head, data, z, x, left, right);
    }
}

} // namespace velmor
