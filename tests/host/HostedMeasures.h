#pragma once

// Measures of rendered audio shared by the end-to-end host tests.

#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace hosttest
{

/** Spectral centroid in Hz of `windowSamples` samples of x from `first`, over
    the bins 1..highestBin of a plain DFT of the window. */
inline double
spectralCentroidHz (const std::vector<float>& x, size_t first, int windowSamples, int highestBin, double sampleRate)
{
    const double binHz = sampleRate / windowSamples;
    double weighted = 0.0, total = 0.0;

    for (int bin = 1; bin <= highestBin; ++bin)
    {
        double re = 0.0, im = 0.0;

        for (int i = 0; i < windowSamples; ++i)
        {
            const double phase = 2.0 * std::numbers::pi * bin * i / windowSamples;
            re += x[first + (size_t) i] * std::cos (phase);
            im -= x[first + (size_t) i] * std::sin (phase);
        }

        const double power = re * re + im * im;
        weighted += power * bin * binHz;
        total += power;
    }

    return total > 0.0 ? weighted / total : 0.0;
}

} // namespace hosttest
