#pragma once

// A small in-memory zone instrument for the zone player's tests: rows filled
// by a function of the sample index, zones given as written (no bank builder
// in between, so hostile zones reach the player as they are).

#include "engine/sources/SamplePlaybackBankBuilder.h"
#include "engine/sources/SampleSourceData.h"

#include <functional>
#include <memory>
#include <vector>

namespace zonetest
{

inline constexpr double renderRate = 48000.0;
/** A zone recorded at the render rate with its root at 440 Hz plays one
    source sample per output sample at 440 Hz. */
inline constexpr double zoneRate = 48000.0;
inline constexpr double rootHz = 440.0;

inline velmor::SampleZone plainZone (int first, int end)
{
    velmor::SampleZone z;
    z.first = first;
    z.end = end;
    z.rate = zoneRate;
    z.root = 69;
    z.rootFrequency = rootHz;
    return z;
}

inline std::shared_ptr<velmor::SamplePlaybackData>
instrument (int length, const std::function<float (int)>& value, std::vector<velmor::SampleZone> zones)
{
    auto data = std::make_shared<velmor::SamplePlaybackData>();
    data->settings.sampleMode = velmor::zoneInstrumentSampleMode;
    data->sampleRate = zoneRate;
    for (auto& row : data->channels)
    {
        row.resize (static_cast<size_t> (length));
        for (int i = 0; i < length; ++i)
            row[static_cast<size_t> (i)] = value (i);
    }
    data->zones = std::move (zones);
    for (const auto& z : data->zones)
    {
        data->hasSequences = data->hasSequences || z.sequenceLength > 1;
        data->hasChokeGroups = data->hasChokeGroups || z.chokeGroup > 0 || z.offBy > 0;
    }
    return data;
}

/** A row whose value tells the position: index / 1000. */
inline float ramp (int i)
{
    return static_cast<float> (i) * 0.001f;
}

} // namespace zonetest
