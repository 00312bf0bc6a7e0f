#include "engine/sources/WavetableBankBuilder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

void fillLevels (WavetableFrame& frame, const std::vector<std::complex<double>>& spectrum, bool preserveAmplitude)
{
    std::vector<std::complex<double>> work (frameLength);

    for (int level = 0; level < WavetableFrame::levelCount; ++level)
    {
        // Harmonic h sits in bins h and 2048 - h; the level keeps harmonics 1
        // to its limit (below the Nyquist bin, so the two runs never meet)
        // and clears everything else, the mean in bin 0 included.
        const auto limit = static_cast<std::ptrdiff_t> (std::min (1 << level, highestKeptHarmonic));
        std::fill (work.begin(), work.end(), std::complex<double> (0.0));
        std::copy (spectrum.begin() + 1, spectrum.begin() + 1 + limit, work.begin() + 1);
        std::copy (spectrum.end() - limit, spectrum.end(), work.end() - limit);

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

namespace
{

/** The twiddle of butterfly position k in a stage of `length` points. Every
    path of the transform takes its twiddles from here, so a table of them
    holds exactly the values the stage would compute. */
std::complex<double> stageTwiddle (double sign, size_t k, size_t length) noexcept
{
    const double angle = sign * 2.0 * std::numbers::pi * static_cast<double> (k) / static_cast<double> (length);
    return { std::cos (angle), std::sin (angle) };
}

/** The twiddles of every stage of a transform of one frame's length, stage
    after stage: the stage of `length` points starts at index length / 2 - 1.
    Computing them took most of a bank build (two library calls for each of
    the 2047 positions of each of the 12 transforms per frame); built once,
    in static storage, by the first transform of a frame's length. */
struct FrameTwiddles
{
    static constexpr size_t count = frameLength - 1;
    std::array<std::complex<double>, count> forward, inverse;

    FrameTwiddles() noexcept
    {
        for (size_t length = 2; length <= static_cast<size_t> (frameLength); length <<= 1)
            for (size_t k = 0; k < length / 2; ++k)
            {
                forward[length / 2 - 1 + k] = stageTwiddle (-1.0, k, length);
                inverse[length / 2 - 1 + k] = stageTwiddle (1.0, k, length);
            }
    }
};

/** One butterfly: data[a] and data[b] become a + w b and a - w b. Written
    out: std::complex's operator* checks for NaN products (a library call). */
inline void butterfly (std::complex<double>& a, std::complex<double>& b, std::complex<double> w) noexcept
{
    const auto u = a;
    const auto x = b;
    const std::complex<double> v (x.real() * w.real() - x.imag() * w.imag(), x.real() * w.imag() + x.imag() * w.real());
    a = u + v;
    b = u - v;
}

/** The stages with their twiddles from a table. The butterflies of a stage
    are independent, so the blocks run in memory order. */
void runStages (std::complex<double>* data, size_t n, const std::complex<double>* twiddles) noexcept
{
#if defined(__SSE2__)
    // The same butterfly, one complex value per register. Every lane does the
    // scalar form's operations on the same operands: the real part's
    // difference is the sum with the negated product, which IEEE arithmetic
    // defines it to be, so the bits are those of the scalar form (a NaN
    // could come out with the other sign; bank frames are finite).
    static_assert (sizeof (std::complex<double>) == 2 * sizeof (double));
    auto* values = reinterpret_cast<double*> (data);
    const auto* factors = reinterpret_cast<const double*> (twiddles);
    const __m128d negateReal = _mm_set_pd (0.0, -0.0);

    for (size_t length = 2; length <= n; length <<= 1)
    {
        const size_t half = length / 2;
        const double* stage = factors + 2 * (half - 1);

        for (size_t start = 0; start < n; start += length)
            for (size_t k = 0; k < half; ++k)
            {
                double* a = values + 2 * (start + k);
                double* b = a + 2 * half;
                const __m128d w = _mm_loadu_pd (stage + 2 * k);    // wr, wi
                const __m128d wSwapped = _mm_shuffle_pd (w, w, 1); // wi, wr
                const __m128d x = _mm_loadu_pd (b);
                const __m128d xr = _mm_unpacklo_pd (x, x);
                const __m128d xi = _mm_unpackhi_pd (x, x);
                const __m128d crossed = _mm_xor_pd (_mm_mul_pd (xi, wSwapped), negateReal); // -xi wi, xi wr
                const __m128d v = _mm_add_pd (_mm_mul_pd (xr, w), crossed);
                const __m128d u = _mm_loadu_pd (a);
                _mm_storeu_pd (a, _mm_add_pd (u, v));
                _mm_storeu_pd (b, _mm_sub_pd (u, v));
            }
    }
#else
    for (size_t length = 2; length <= n; length <<= 1)
    {
        const size_t half = length / 2;
        const auto* stage = twiddles + (half - 1);

        for (size_t start = 0; start < n; start += length)
            for (size_t k = 0; k < half; ++k)
                butterfly (data[start + k], data[start + k + half], stage[k]);
    }
#endif
}

/** The stages computing their twiddles: one per butterfly position serves
    every block of the stage. */
void runStages (std::complex<double>* data, size_t n, double sign) noexcept
{
    for (size_t length = 2; length <= n; length <<= 1)
    {
        const size_t half = length / 2;

        for (size_t k = 0; k < half; ++k)
        {
            const auto w = stageTwiddle (sign, k, length);

            for (size_t start = 0; start < n; start += length)
                butterfly (data[start + k], data[start + k + half], w);
        }
    }
}

} // namespace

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

    if (n == static_cast<size_t> (frameLength))
    {
        static const FrameTwiddles table;
        runStages (data.data(), n, inverse ? table.inverse.data() : table.forward.data());
    }
    else
    {
        runStages (data.data(), n, inverse ? 1.0 : -1.0);
    }

    // n is a power of two, so multiplying by its reciprocal rounds exactly as dividing by it would.
    if (inverse)
    {
        const double scale = 1.0 / static_cast<double> (n);
        for (auto& value : data)
            value = { value.real() * scale, value.imag() * scale };
    }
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
