#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace velmor
{

/** A value that is zero, subnormal, infinite or not a number becomes 0: the
    rule of the crossover sections, which keeps their states from running into
    denormals and lets a non-finite sample clear itself instead of sticking. */
inline float zeroUnlessNormal (float x) noexcept
{
    return std::isnormal (x) ? x : 0.0f;
}

/** One second-order Butterworth section of a band crossover, in transposed
    direct form II, with a state pair per stereo channel. The band dynamics
    blocks cascade them into fourth-order (Linkwitz-Riley) splits.

    Plain record: design on the audio thread only when a split frequency
    changed, process per sample; nothing allocates. */
struct FxCrossoverSection
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    std::array<float, 2> s1{}, s2{};

    /** A low-pass or high-pass section at `frequencyHz` (clamped to
        10 Hz..0.45 fs), Q = 1/sqrt 2. `sqrtTwo` is the divisor of the
        bandwidth term: the blocks round it differently. Designed in double,
        stored as float. */
    void design (bool lowpass, double frequencyHz, double sampleRate, double sqrtTwo = std::numbers::sqrt2) noexcept
    {
        const double f = std::clamp (frequencyHz, 10.0, 0.45 * sampleRate);
        const double w = 2.0 * std::numbers::pi * f / sampleRate;
        const double c = std::cos (w);
        const double alpha = std::sin (w) / sqrtTwo;
        const double a0 = 1.0 + alpha;
        const double edge = lowpass ? (1.0 - c) : (1.0 + c);
        b0 = static_cast<float> (edge / 2.0 / a0);
        b1 = static_cast<float> ((lowpass ? edge : -edge) / a0);
        b2 = b0;
        a1 = static_cast<float> (-2.0 * c / a0);
        a2 = static_cast<float> ((1.0 - alpha) / a0);
    }

    void clear() noexcept
    {
        s1 = {};
        s2 = {};
    }

    float process (int channel, float x) noexcept
    {
        auto& u = s1[static_cast<std::size_t> (channel)];
        auto& v = s2[static_cast<std::size_t> (channel)];
        const float y = b0 * x + u;
        u = zeroUnlessNormal (b1 * x - a1 * y + v);
        v = zeroUnlessNormal (b2 * x - a2 * y);
        return zeroUnlessNormal (y);
    }
};

} // namespace velmor
