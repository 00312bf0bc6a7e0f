#pragma once

#include "fx/algorithms/FxSlotEngine.h"
#include "fx/rack/EngineSetFxDescriptors.h"
#include "fx/rack/FxTypeCatalogue.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace velmor::test
{

/** The default settings of a type: catalogue and detail defaults, mode 0. */
inline FxEngineSettings makeFxSettings (int type, int mode = 0)
{
    FxEngineSettings s;
    s.mode = mode;
    const auto& info = getFxTypeInfo (type);
    for (int i = 0; i < info.controlCount; ++i)
        s.mainValues[static_cast<std::size_t> (i)] = info.controls[static_cast<std::size_t> (i)].defaultValue;
    const auto& table = getFxTypeControlTable (type);
    for (int i = 0; i < table.count; ++i)
        s.detailValues[static_cast<std::size_t> (i)] = table.rows[static_cast<std::size_t> (i)].defaultValue;
    return s;
}

/** Slot settings of an engine-set type (34..56): the descriptor's default
    positions of a mode (rows 0..15 in the main values, 16..31 in the detail
    values), with some rows set in their units. */
inline FxEngineSettings
makeEngineSetSettings (int type, int mode, std::initializer_list<std::pair<int, float>> rowValues = {})
{
    auto s = makeFxSettings (type, mode);
    const auto descriptor = describeEngineSetFx (type, mode);
    const auto positions = computeEngineSetFxDefaults (type, mode);
    const auto place = [&s] (int row, float position)
    {
        if (row < FxEngineSettings::mainControlCount)
            s.mainValues[static_cast<std::size_t> (row)] = position;
        else
            s.detailValues[static_cast<std::size_t> (row - FxEngineSettings::mainControlCount)] = position;
    };
    for (int row = 0; row < descriptor.count; ++row)
        place (row, positions[static_cast<std::size_t> (row)]);
    for (const auto& [row, value] : rowValues)
        place (row, descriptor.rows[static_cast<std::size_t> (row)].convertTo0to1 (value));
    return s;
}

/** A prepared engine configured for the settings and reset, so every ramp
    starts at its configured value. */
inline std::unique_ptr<FxSlotEngine> makeFxEngine (int type, const FxEngineSettings& s, double rate = 48000.0)
{
    auto engine = std::make_unique<FxSlotEngine>();
    engine->prepare (rate);
    engine->configure (type, s);
    engine->reset();
    return engine;
}

struct StereoBuffer
{
    std::vector<float> left, right;
};

using SignalFunction = std::function<float (int64_t n, int channel)>;

inline StereoBuffer renderFx (FxSlotEngine& engine, int64_t samples, const SignalFunction& input)
{
    StereoBuffer out;
    out.left.resize (static_cast<std::size_t> (samples));
    out.right.resize (static_cast<std::size_t> (samples));
    for (int64_t n = 0; n < samples; ++n)
    {
        float l = input (n, 0);
        float r = input (n, 1);
        engine.process (l, r);
        out.left[static_cast<std::size_t> (n)] = l;
        out.right[static_cast<std::size_t> (n)] = r;
    }
    return out;
}

inline float silenceSignal (int64_t, int) { return 0.0f; }

/** Seeded white noise in -amplitude..amplitude, independent per channel. */
inline SignalFunction noiseSignal (float amplitude, uint32_t seed = 12345u)
{
    auto state = std::make_shared<uint32_t> (seed);
    return [state, amplitude] (int64_t, int) {
        uint32_t s = *state;
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        *state = s;
        return amplitude * (static_cast<float> (s & 0xFFFFFFu) / 8388608.0f - 1.0f);
    };
}

inline SignalFunction sineSignal (float amplitude, double frequencyHz, double rate = 48000.0)
{
    return [=] (int64_t n, int) {
        return amplitude * static_cast<float> (std::sin (2.0 * std::numbers::pi * frequencyHz * static_cast<double> (n) / rate));
    };
}

inline float impulseSignal (int64_t n, int) { return n == 0 ? 1.0f : 0.0f; }

/** A test-name part made of a case's description: letters and digits kept, the rest '_'. */
inline std::string caseName (const char* text)
{
    std::string name;
    for (; *text != 0; ++text)
        name += std::isalnum (static_cast<unsigned char> (*text)) ? *text : '_';
    return name;
}

inline double rms (const std::vector<float>& x, std::size_t begin, std::size_t end)
{
    double sum = 0.0;
    for (std::size_t i = begin; i < end; ++i)
        sum += static_cast<double> (x[i]) * x[i];
    return std::sqrt (sum / static_cast<double> (end - begin));
}

/** The amplitude of a sine at hz in x over [begin, end), by Goertzel's recurrence. */
inline double
amplitudeAt (const std::vector<float>& x, std::size_t begin, std::size_t end, double hz, double rate = 48000.0)
{
    const double coefficient = 2.0 * std::cos (2.0 * std::numbers::pi * hz / rate);
    double s1 = 0.0, s2 = 0.0;
    for (std::size_t i = begin; i < end; ++i)
    {
        const double s0 = x[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    return 2.0 * std::sqrt (std::max (power, 0.0)) / static_cast<double> (end - begin);
}

/** The mean power of x per resolved frequency within a third of an octave around hz. */
inline double
thirdOctaveDensity (const std::vector<float>& x, std::size_t begin, std::size_t end, double hz, double rate = 48000.0)
{
    const double resolution = rate / static_cast<double> (end - begin);
    double sum = 0.0;
    int count = 0;
    for (double f = hz * std::exp2 (-1.0 / 6.0); f <= hz * std::exp2 (1.0 / 6.0); f += resolution, ++count)
        sum += std::pow (amplitudeAt (x, begin, end, f, rate), 2.0);
    return sum / count;
}

} // namespace velmor::test
