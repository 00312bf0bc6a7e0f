#include "engine/sources/WavetableBankBuilder.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{

namespace
{

constexpr int frameLength = WavetableFrame::length;
constexpr int nyquistHarmonic = frameLength / 2;
/** The highest harmonic a level may hold; the Nyquist bin is always dropped. */
constexpr int highestKeptHarmonic = nyquistHarmonic - 1;
constexpr double silenceThreshold = 1.0e-8;

bool isPowerOfTwo (size_t n) noexcept
{
    return n >= 2 && (n & (n - 1)) == 0;
}

/** Resamples one input frame to 2048 steps with linear interpolation across
    the wrap and removes its mean. */
std::vector<double> resampleFrame (const std::vector<float>& input)
{
    std::vector<double> out (frameLength, 0.0);
    const size_t m = input.size();

    if (m == 1)
        std::fill (out.begin(), out.end(), static_cast<double> (input[0]));
    else if (m > 1)
    {
        for (int j = 0; j < frameLength; ++j)
        {
            const double x = static_cast<double> (j) * static_cast<double> (m) / frameLength;
            const double whole = std::floor (x);
            const size_t i = static_cast<size_t> (whole) % m;
            const size_t k = (i + 1) % m;
            const double a = input[i];
            const double b = input[k];
            out[static_cast<size_t> (j)] = a + (b - a) * (x - whole);
        }
    }

    double mean = 0.0;
    for (double v : out)
        mean += v;
    mean /= frameLength;

    for (double& v : out)
        v -= mean;

    return out;
}

void normaliseDoubles (std::vector<double>& values) noexcept
{
    double peak = 0.0;
    for (double v : values)
        peak = std::max (peak, std::abs (v));

    if (peak > silenceThreshold)
        for (double& v : values)
            v /= peak;
}

int harmonicOfBin (int bin) noexcept
{
    return bin <= nyquistHarmonic ? bin : frameLength - bin;
}

void fillLevels (WavetableFrame& frame, const std::vector<std::complex<double>>& spectrum, bool preserveAmplitude)
{
    std::vector<std::complex<double>> work (frameLength);

    for (int level = 0; level < WavetableFrame::levelCount; ++level)
    {
        const int limit = std::min (1 << level, highestKeptHarmonic);
        work = spectrum;
        work[0] = 0.0;

        for (int bin = 1; bin < frameLength; ++bin)
            if (harmonicOfBin (bin) > limit)
                work[static_cast<size_t> (bin)] = 0.0;

        transformFft (work, true);

        auto& row = frame.levels[static_cast<size_t> (level)];
        for (int i = 0; i < frameLength; ++i)
            row[static_cast<size_t> (i)] = static_cast<float> (work[static_cast<size_t> (i)].real());

        if (!preserveAmplitude)
            detail::normaliseToPeak (row.data(), frameLength);

        row[frameLength] = row[0];
    }
}

} // namespace

void detail::normaliseToPeak (float* values, int count) noexcept
{
    float peak = 0.0f;
    for (int i = 0; i < count; ++i)
        peak = std::max (peak, std::abs (values[i]));

    if (static_cast<double> (peak) > silenceThreshold)
        for (int i = 0; i < count; ++i)
            values[i] /= peak;
}

void transformFft (std::vector<std::complex<double>>& data, bool inverse) noexcept
{
    const size_t n = data.size();
    if (!isPowerOfTwo (n))
        return;

    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;

        if (i < j)
            std::swap (data[i], data[j]);
    }

    const double sign = inverse ? 1.0 : -1.0;

    for (size_t length = 2; length <= n; length <<= 1)
    {
        const size_t half = length / 2;

        // One twiddle per butterfly position serves every block of the stage.
        for (size_t k = 0; k < half; ++k)
        {
            const double angle = sign * 2.0 * std::numbers::pi * static_cast<double> (k) / static_cast<double> (length);
            const std::complex<double> w (std::cos (angle), std::sin (angle));

            for (size_t start = 0; start < n; start += length)
            {
                // Written out: std::complex's operator* checks for NaN products (a library call).
                const auto u = data[start + k];
                const auto x = data[start + k + half];
                const std::complex<double> v (x.real() * w.real() - x.imag() * w.imag(),
                                              x.real() * w.imag() + x.imag() * w.real());
                data[start + k] = u + v;
                data[start + k + half] = u - v;
            }
        }
    }

    if (inverse)
        for (auto& value : data)
            value /= static_cast<double> (n);
}

std::shared_ptr<WavetableBank> detail::buildMutableWavetableBank (const std::vector<std::vector<float>>& frames,
                                                                  std::string name,
                                                                  bool preserveAmplitude)
{
    if (frames.empty())
        return nullptr;

    auto bank = std::make_shared<WavetableBank>();
    const size_t used = std::min (frames.size(), static_cast<size_t> (WavetableBank::maximumFrames));
    bank->frames.resize (used);

    for (size_t f = 0; f < used; ++f)
    {
        auto values = resampleFrame (frames[f]);

        if (!preserveAmplitude)
            normaliseDoubles (values);

        std::vector<std::complex<double>> spectrum (values.begin(), values.end());
        transformFft (spectrum, false);
        fillLevels (bank->frames[f], spectrum, preserveAmplitude);
    }

    bank->name = std::move (name);
    return bank;
}

WavetableBankPtr
buildWavetableBank (const std::vector<std::vector<float>>& frames, std::string name, bool preserveAmplitude)
{
    return detail::buildMutableWavetableBank (frames, std::move (name), preserveAmplitude);
}

} // namespace velmor
