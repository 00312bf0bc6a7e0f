#include "TableSynthesis.h"

#include "engine/sources/WavetableBankBuilder.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace velmor::factoryContent
{

namespace
{

/** Shapes are drawn this many times finer than a frame before they are band-limited. */
constexpr int shapeOversampling = 16;
/** Peak of the loudest sample of a table, leaving headroom for 24-bit files. */
constexpr double tablePeak = 0.95;

} // namespace

std::vector<double> frameFromSpectrum (const Spectrum& spectrum)
{
    // sin (x + phi) is the real part of -i e^(i (x + phi)): harmonic h goes
    // into bin h as -i a e^(i phi) / 2 and its mirror bin as the conjugate.
    std::vector<std::complex<double>> bins ((size_t) frameLength);

    for (int h = 1; h <= highestHarmonic && h < frameLength / 2; ++h)
    {
        const auto value = std::polar (spectrum.amplitude[(size_t) h] / 2.0, spectrum.phase[(size_t) h]) *
                           std::complex<double> (0.0, -1.0);
        bins[(size_t) h] = value;
        bins[(size_t) (frameLength - h)] = std::conj (value);
    }

    transformFft (bins, true);

    std::vector<double> frame ((size_t) frameLength);
    for (int i = 0; i < frameLength; ++i)
        frame[(size_t) i] = bins[(size_t) i].real() * (double) frameLength;

    return frame;
}

std::vector<double> frameFromShape (const WaveShape& shape, double t)
{
    const int fine = frameLength * shapeOversampling;
    std::vector<std::complex<double>> drawn ((size_t) fine);

    for (int i = 0; i < fine; ++i)
        drawn[(size_t) i] = shape (t, (double) i / (double) fine);

    transformFft (drawn, false);

    std::vector<std::complex<double>> bins ((size_t) frameLength);
    for (int h = 1; h <= highestHarmonic; ++h)
    {
        bins[(size_t) h] = drawn[(size_t) h];
        bins[(size_t) (frameLength - h)] = drawn[(size_t) (fine - h)];
    }

    transformFft (bins, true);

    std::vector<double> frame ((size_t) frameLength);
    const double scale = (double) frameLength / (double) fine;
    for (int i = 0; i < frameLength; ++i)
        frame[(size_t) i] = bins[(size_t) i].real() * scale;

    return frame;
}

std::vector<float> renderTable (const std::function<std::vector<double> (double t)>& frameAt)
{
    std::vector<double> table;
    table.reserve ((size_t) (frameLength * framesPerTable));

    for (int f = 0; f < framesPerTable; ++f)
    {
        const auto frame = frameAt ((double) f / (double) (framesPerTable - 1));
        table.insert (table.end(), frame.begin(), frame.end());
    }

    double peak = 0.0;
    for (const auto value : table)
        peak = std::max (peak, std::abs (value));

    const double gain = peak > 0.0 ? tablePeak / peak : 0.0;
    std::vector<float> samples (table.size());
    std::transform (table.begin(), table.end(), samples.begin(), [gain] (double v) { return (float) (v * gain); });
    return samples;
}

} // namespace velmor::factoryContent
