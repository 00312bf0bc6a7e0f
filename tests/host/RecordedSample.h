#pragma once

// Measures of a recorded sample source at 48 kHz shared by the hosted sample
// tests: a time slice, its RMS and how far one frequency stands above its
// neighbours.

#include "HeldNoteSpectrum.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace hosttest::recorded
{

inline constexpr double rate = 48000.0;

inline std::vector<float> slice (const std::vector<float>& x, double fromSeconds, double toSeconds)
{
    const auto a = (std::ptrdiff_t) (fromSeconds * rate);
    const auto b = (std::ptrdiff_t) std::min ((double) x.size(), toSeconds * rate);
    return { x.begin() + a, x.begin() + b };
}

inline double rms (const std::vector<float>& x)
{
    double sum = 0.0;
    for (float v : x)
        sum += (double) v * v;
    return x.empty() ? 0.0 : std::sqrt (sum / (double) x.size());
}

/** How far the magnitude at hz stands above the mean of its two neighbours `apart` Hz away. */
inline double prominence (const std::vector<float>& x, double hz, double apart)
{
    const double around = 0.5 * (magnitudeAt (x, hz - apart, rate) + magnitudeAt (x, hz + apart, rate));
    return magnitudeAt (x, hz, rate) / std::max (around, 1.0e-12);
}

} // namespace hosttest::recorded
