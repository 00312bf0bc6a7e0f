#pragma once

#include "fx/algorithms/FxSharedRoutines.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace velmor
{

/** A circular float delay line with a count of samples written since the
    last clear. The samples live in storage the slot engine reserves at
    prepare (the line only points into it), so clearing and reusing a line
    never allocates. Reads beyond the written count give 0, which keeps stale
    storage inaudible after a clear.

    Plain record; audio thread only once attached. */
struct FxDelayLine
{
    float* samples = nullptr;
    int32_t size = 0;
    int32_t writePosition = 0;
    int32_t writtenCount = 0;

    /** Points the line at `count` floats of storage and zeroes them (prepare only). */
    void attach (float* storage, int32_t count) noexcept
    {
        samples = storage;
        size = storage != nullptr ? count : 0;
        std::fill (samples, samples + size, 0.0f);
        clear();
    }

    void clear() noexcept
    {
        writePosition = 0;
        writtenCount = 0;
    }

    bool isEmpty() const noexcept { return size <= 0; }

    void write (float x) noexcept
    {
        if (size <= 0)
            return;
        samples[writePosition] = x;
        if (++writePosition >= size)
            writePosition = 0;
        writtenCount = std::min (size, writtenCount + 1);
    }

    /** The sample written k writes ago (k = 1 is the newest); 0 outside 1..written count. */
    float read (int32_t k) const noexcept
    {
        if (k < 1 || k > writtenCount)
            return 0.0f;
        int32_t index = writePosition - k;
        if (index < 0)
            index += size;
        return samples[index];
    }

    float readLinear (double delay) const noexcept
    {
        if (size <= 0 || !std::isfinite (delay))
            return 0.0f;
        delay = std::clamp (delay, 1.0, static_cast<double> (size - 3));
        const auto k = static_cast<int32_t> (delay);
        return readLinearAt (k, static_cast<float> (delay - k));
    }

    /** The linear read at whole samples k (1..size - 3) plus fraction t, for
        callers that keep a fixed read position between samples. */
    float readLinearAt (int32_t k, float t) const noexcept
    {
        // Both samples written and stored side by side (the usual case): no
        // per-sample range tests or wrap. Only a pair that straddles the
        // storage's end takes the slow reads.
        int32_t newer = writePosition - k;
        if (newer < 0)
            newer += size;
        if (k >= 1 && k + 1 <= writtenCount && newer >= 1 && newer < size)
        {
            const float a = samples[newer];
            return a + (samples[newer - 1] - a) * t;
        }
        const float a = read (k);
        return a + (read (k + 1) - a) * t;
    }

    /** The four samples around a cubic read and the fraction between the middle two. */
    struct CubicTaps
    {
        float a = 0.0f, b = 0.0f, c = 0.0f, e = 0.0f, t = 0.0f;
    };

    /** The Catmull-Rom cubic through four samples at fraction t between b and c. */
    static float cubicOf (float a, float b, float c, float e, float t) noexcept
    {
        return b + 0.5f * t * ((c - a) + t * ((2.0f * a - 5.0f * b + 4.0f * c - e) + t * (3.0f * (b - c) + e - a)));
    }

    /** The taps readCubic (delay) interpolates, and true; or false with the
        whole read in `direct` where it takes no cubic (no storage, a
        non-finite delay, or next to the newest sample, where it reads
        linearly). Callers interpolating many reads at once gather with this
        and run cubicOf across them. */
    bool cubicTaps (double delay, CubicTaps& q, float& direct) const noexcept
    {
        if (size <= 0 || !std::isfinite (delay))
        {
            direct = 0.0f;
            return false;
        }
        delay = std::clamp (delay, 1.0, static_cast<double> (size - 4));
        const auto k = static_cast<int32_t> (delay);
        if (k <= 1)
        {
            direct = readLinear (delay);
            return false;
        }
        q.t = static_cast<float> (delay - k);
        int32_t newest = writePosition - (k - 1);
        if (newest < 0)
            newest += size;
        if (k + 2 <= writtenCount && newest >= 3)
        {
            // All four samples written and stored side by side (only four
            // that straddle the storage's end take the slow reads).
            q.a = samples[newest];
            q.b = samples[newest - 1];
            q.c = samples[newest - 2];
            q.e = samples[newest - 3];
        }
        else
        {
            q.a = read (k - 1);
            q.b = read (k);
            q.c = read (k + 1);
            q.e = read (k + 2);
        }
        return true;
    }

    float readCubic (double delay) const noexcept
    {
        CubicTaps q;
        float direct = 0.0f;
        if (!cubicTaps (delay, q, direct))
            return direct;
        return cubicOf (q.a, q.b, q.c, q.e, q.t);
    }
};

} // namespace velmor
