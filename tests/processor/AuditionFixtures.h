#pragma once

// Banks and helpers for the audition tests: a sine wavetable, small in-memory
// zone instruments, and measurements of rendered audio.

#include "engine/sources/SampleSourceData.h"
#include "engine/sources/WavetableBank.h"
#include "engine/sources/WavetableBankBuilder.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

namespace auditiontest
{

inline std::vector<float> sineCycle()
{
    std::vector<float> cycle (256);
    for (size_t i = 0; i < cycle.size(); ++i)
        cycle[i] = static_cast<float> (std::sin (2.0 * std::numbers::pi * static_cast<double> (i) / cycle.size()));
    return cycle;
}

inline velmor::WavetableBankPtr sineBank()
{
    return velmor::buildWavetableBank ({ sineCycle() }, "sine", false);
}

/** A zone of the rows [first, end) recorded at `rate`, root A4 at 440 Hz, for every key. */
inline velmor::SampleZone zone (int first, int end, double rate = 48000.0)
{
    velmor::SampleZone z;
    z.first = first;
    z.end = end;
    z.rate = rate;
    z.root = 69;
    z.rootFrequency = 440.0;
    return z;
}

/** Instrument sample data (the zone-instrument mode) whose rows hold value(i) in both channels. */
inline std::unique_ptr<velmor::SamplePlaybackData>
instrumentData (int length, const std::function<float (int)>& value, std::vector<velmor::SampleZone> zones)
{
    auto data = std::make_unique<velmor::SamplePlaybackData>();
    data->settings.sampleMode = velmor::zoneInstrumentSampleMode;
    data->sampleRate = 48000.0;
    for (auto& row : data->channels)
    {
        row.resize (static_cast<size_t> (length));
        for (int i = 0; i < length; ++i)
            row[static_cast<size_t> (i)] = value (i);
    }
    data->identicalChannels = true;
    data->zones = std::move (zones);
    return data;
}

/** A bank carrying the sample data (frames from the sine so that it is a valid bank). */
inline velmor::WavetableBankPtr bankWith (std::unique_ptr<velmor::SamplePlaybackData> data)
{
    auto bank = velmor::detail::buildMutableWavetableBank ({ sineCycle() }, "instrument", false);
    bank->sampleData = std::move (data);
    return bank;
}

/** One second of a looped 440 Hz sine at 48 kHz: a held instrument note at A4. */
inline velmor::WavetableBankPtr loopedSineInstrument()
{
    constexpr int length = 48000;
    auto z = zone (0, length);
    z.loopStart = 0;
    z.loopEnd = length;
    return bankWith (instrumentData (
        length,
        [] (int i) { return 0.8f * static_cast<float> (std::sin (2.0 * std::numbers::pi * 440.0 * i / 48000.0)); },
        { z }));
}

/** The largest magnitude in [from, to) of one channel of a recording. */
inline float peak (const std::vector<float>& x, size_t from, size_t to)
{
    float p = 0.0f;
    for (size_t i = from; i < std::min (to, x.size()); ++i)
        p = std::max (p, std::abs (x[i]));
    return p;
}

/** Index one past the last sample above `floor`, 0 when none is. */
inline size_t soundingLength (const std::vector<float>& x, float floor = 1.0e-6f)
{
    for (size_t i = x.size(); i > 0; --i)
        if (std::abs (x[i - 1]) > floor)
            return i;
    return 0;
}

/** Frequency from upward zero crossings over [from, to). */
inline double crossingFrequency (const std::vector<float>& x, size_t from, size_t to, double rate)
{
    int crossings = 0;
    size_t first = 0, last = 0;
    for (size_t i = from + 1; i < std::min (to, x.size()); ++i)
        if (x[i - 1] <= 0.0f && x[i] > 0.0f)
        {
            if (crossings == 0)
                first = i;
            last = i;
            ++crossings;
        }
    return crossings > 1 ? (crossings - 1) * rate / static_cast<double> (last - first) : 0.0;
}

} // namespace auditiontest
