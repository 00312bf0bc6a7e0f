#pragma once

#include "engine/sources/SampleSourceData.h"

#include <algorithm>
#include <cstddef>

namespace velmor
{

/** readSampleFrame on one row of a sample, its samples and length taken
    once: the same bounds and the same interpolation, for a loop that reads
    the row many times a sample (the grain players). Audio thread; reads
    only. */
struct SampleRowReader
{
    const float* samples;
    int length;

    SampleRowReader (const SampleSourceData& data, int channel) noexcept
        : samples (data.channels[static_cast<size_t> (std::clamp (channel, 0, 1))].data())
        , length (static_cast<int> (data.channels[static_cast<size_t> (std::clamp (channel, 0, 1))].size()))
    {
    }

    /** readSampleFrame (data, channel, position, limit). */
    float at (double position, int limit) const noexcept
    {
        const int c = (limit < 1 || limit >= length) ? length : limit;
        if (!(position >= 0.0 && position < static_cast<double> (c)))
            return 0.0f;
        const int i = static_cast<int> (position);
        const float a = samples[i];
        const float b = samples[std::min (i + 1, c - 1)];
        return a + (b - a) * static_cast<float> (position - i);
    }
};

} // namespace velmor
