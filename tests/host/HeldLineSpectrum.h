#pragma once

// The magnitude spectrum of a held note's recording and its lines, as a
// listener's analyser would see them: what the engine host tests measure.

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace hosttest
{

inline constexpr int lineSpectrumOrder = 16;
inline constexpr int lineSpectrumSize = 1 << lineSpectrumOrder;

/** The Blackman-Harris windowed magnitude spectrum of 2^16 samples of a recording from `start`. */
inline std::vector<float> heldLineSpectrum (const std::vector<float>& recording, int start)
{
    std::vector<float> data (2 * lineSpectrumSize, 0.0f);
    for (int i = 0; i < lineSpectrumSize; ++i)
    {
        const double x = 2.0 * M_PI * i / lineSpectrumSize;
        const double w = 0.35875 - 0.48829 * std::cos (x) + 0.14128 * std::cos (2 * x) - 0.01168 * std::cos (3 * x);
        data[static_cast<size_t> (i)] = static_cast<float> (w) * recording[static_cast<size_t> (start + i)];
    }
    juce::dsp::FFT (lineSpectrumOrder).performFrequencyOnlyForwardTransform (data.data());
    data.resize (lineSpectrumSize / 2);
    return data;
}

/** The strongest magnitude within six bins of hz. */
inline double lineAt (const std::vector<float>& spectrum, double hz, double binHz)
{
    constexpr int lobe = 6;
    const int centre = static_cast<int> (std::lround (hz / binHz));
    float m = 0.0f;
    for (int b = centre - lobe; b <= centre + lobe; ++b)
        m = std::max (m, spectrum[static_cast<size_t> (b)]);
    return m;
}

inline double decibels (double ratio)
{
    return 20.0 * std::log10 (std::max (ratio, 1.0e-30));
}

} // namespace hosttest
