#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace velmor::test
{

/** The Blackman-Harris windowed magnitude spectrum of 2^16 samples of a
    sample source (a callable returning the next float), after it settled
    for a number of samples. */
struct UnitSpectrum
{
    static constexpr int order = 16;
    static constexpr int size = 1 << order;

    double rate;
    std::vector<float> magnitudes;

    template <typename Next>
    UnitSpectrum (Next&& next, double sampleRate, int settleSamples = 12000)
        : rate (sampleRate)
        , magnitudes (2 * size)
    {
        for (int i = 0; i < settleSamples; ++i)
            next();
        for (int i = 0; i < size; ++i)
        {
            const double x = 2.0 * M_PI * i / size;
            const double w = 0.35875 - 0.48829 * std::cos (x) + 0.14128 * std::cos (2 * x) - 0.01168 * std::cos (3 * x);
            magnitudes[static_cast<size_t> (i)] = static_cast<float> (w) * next();
        }
        juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (magnitudes.data());
    }

    double binHz() const { return rate / size; }

    /** The strongest magnitude within a few bins of hz. */
    double at (double hz) const
    {
        constexpr int lobe = 6;
        const int centre = static_cast<int> (std::lround (hz / binHz()));
        float m = 0.0f;
        for (int b = std::max (1, centre - lobe); b <= centre + lobe; ++b)
            m = std::max (m, magnitudes[static_cast<size_t> (b)]);
        return m;
    }

    /** The strongest magnitude between 60 Hz and topHz farther than guardHz from every multiple of f0. */
    double between (double f0, double topHz, double guardHz) const
    {
        float m = 0.0f;
        for (int b = static_cast<int> (60.0 / binHz()); b < static_cast<int> (topHz / binHz()); ++b)
        {
            const double hz = b * binHz();
            if (std::abs (hz - f0 * std::round (hz / f0)) > guardHz)
                m = std::max (m, magnitudes[static_cast<size_t> (b)]);
        }
        return m;
    }

    double strongest (double topHz) const
    {
        float m = 0.0f;
        for (int b = 1; b < static_cast<int> (topHz / binHz()); ++b)
            m = std::max (m, magnitudes[static_cast<size_t> (b)]);
        return m;
    }
};

inline double decibels (double ratio)
{
    return 20.0 * std::log10 (std::max (ratio, 1.0e-30));
}

} // namespace velmor::test
