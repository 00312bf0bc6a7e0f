#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace velmor
{

/** A value that is zero, subnormal, infinite or not a number becomes 0: the
    rule of the crossover sections, which keeps their states from running into
    denormals and lets a non-finite sample clear itself instead of sticking. */
inline float zeroUnlessNormal (float x) noexcept
{
    const float magnitude = std::fabs (x);
    return magnitude >= std::numeric_limits<float>::min() && magnitude <= std::numeric_limits<float>::max() ? x : 0.0f;
}

#if defined(__GNUC__)
/** A left and a right sample that the band blocks filter together: both
    channels share every coefficient, so one vector operation runs both. */
using FxStereoPair = float __attribute__ ((vector_size (8)));

inline FxStereoPair zeroUnlessNormal (FxStereoPair x) noexcept
{
    using Words = uint32_t __attribute__ ((vector_size (8)));
    constexpr Words exponentMask{ 0x7f800000u, 0x7f800000u };
    const auto exponent = reinterpret_cast<Words> (x) & exponentMask;
    const auto keep = (exponent != 0u) & (exponent != exponentMask);
    return reinterpret_cast<FxStereoPair> (reinterpret_cast<Words> (x) & reinterpret_cast<Words> (keep));
}
#else
struct FxStereoPair
{
    float v[2]{};
    float& operator[] (int i) noexcept { return v[i]; }
    float operator[] (int i) const noexcept { return v[i]; }
    friend FxStereoPair operator+ (FxStereoPair a, FxStereoPair b) noexcept
    {
        return { { a.v[0] + b.v[0], a.v[1] + b.v[1] } };
    }
    friend FxStereoPair operator- (FxStereoPair a, FxStereoPair b) noexcept
    {
        return { { a.v[0] - b.v[0], a.v[1] - b.v[1] } };
    }
    friend FxStereoPair operator* (float k, FxStereoPair a) noexcept { return { { k * a.v[0], k * a.v[1] } }; }
};

inline FxStereoPair zeroUnlessNormal (FxStereoPair x) noexcept
{
    return { { zeroUnlessNormal (x.v[0]), zeroUnlessNormal (x.v[1]) } };
}
#endif

/** One second-order Butterworth section of a band crossover, in transposed
    direct form II, with a state pair per stereo channel. The band dynamics
    blocks cascade them into fourth-order (Linkwitz-Riley) splits.

    Plain record: design on the audio thread only when a split frequency
    changed, process per sample; nothing allocates. */
struct FxCrossoverSection
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    FxStereoPair s1{}, s2{};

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
        s1 = FxStereoPair{};
        s2 = FxStereoPair{};
    }

    /** One step of both channels; states and output that are not normal become 0. */
    FxStereoPair process (FxStereoPair x) noexcept
    {
        const FxStereoPair y = b0 * x + s1;
        s1 = zeroUnlessNormal (b1 * x - a1 * y + s2);
        s2 = zeroUnlessNormal (b2 * x - a2 * y);
        return zeroUnlessNormal (y);
    }
};

/** Two sections in series: one fourth-order crossover filter. */
inline FxStereoPair processCrossoverPair (FxCrossoverSection* pair, FxStereoPair x) noexcept
{
    return pair[1].process (pair[0].process (x));
}

} // namespace velmor
