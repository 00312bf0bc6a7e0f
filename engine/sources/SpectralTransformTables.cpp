#include "engine/sources/SpectralTransformTables.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <utility>

namespace velmor
{

namespace
{

constexpr int indexBits = 11;
constexpr float windowScale = 2.0f / 3.0f;

void fillBitReverse (SpectralTransformTables& t) noexcept
{
    // A counter that increments from its top bit down visits the reversed indices in order.
    int32_t reversed = 0;
    for (int i = 0; i < SpectralTransformTables::size; ++i)
    {
        t.bitReverse[static_cast<size_t> (i)] = reversed;
        int32_t bit = 1 << (indexBits - 1);
        while (bit != 0 && (reversed & bit) != 0)
        {
            reversed ^= bit;
            bit >>= 1;
        }
        reversed |= bit;
    }
}

void fillTwiddles (SpectralTransformTables& t) noexcept
{
    for (int h = 1; h < SpectralTransformTables::size; h <<= 1)
    {
        // Rotating (1, 0) step by step in float arithmetic, as the transform expects.
        const auto c = static_cast<float> (std::cos (std::numbers::pi / h));
        const auto s = static_cast<float> (std::sin (std::numbers::pi / h));
        float re = 1.0f;
        float im = 0.0f;
        for (int j = 0; j < h; ++j)
        {
            t.twiddles[static_cast<size_t> (h + j)] = { re, im };
            t.twiddleCosines[static_cast<size_t> (h + j)] = re;
            t.twiddleSines[static_cast<size_t> (h + j)] = im;
            const float nextRe = re * c - im * s;
            const float nextIm = re * s + im * c;
            re = nextRe;
            im = nextIm;
        }
    }
}

std::unique_ptr<SpectralTransformTables> buildTables()
{
    auto t = std::make_unique<SpectralTransformTables>();
    fillBitReverse (*t);
    fillTwiddles (*t);

    for (int n = 0; n < SpectralTransformTables::size; ++n)
    {
        const auto hann = static_cast<float> (
            (0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * n / SpectralTransformTables::size)) * windowScale);
        t->window[static_cast<size_t> (n)] = hann * (1.0f / SpectralTransformTables::size);
    }

    for (int k = 0; k <= SpectralTransformTables::sineSize; ++k)
        t->sine[static_cast<size_t> (k)] =
            static_cast<float> (std::sin (2.0 * std::numbers::pi * k / SpectralTransformTables::sineSize));

    return t;
}

} // namespace

const SpectralTransformTables& getSpectralTransformTables() noexcept
{
    static const std::unique_ptr<SpectralTransformTables> tables = buildTables();
    return *tables;
}

namespace
{

/** One butterfly stage of half-size h over split rows. */
template <int h>
inline void
butterflyStage (float* __restrict re, float* __restrict im, const float* cosines, const float* sines) noexcept
{
    for (int base = 0; base < SpectralTransformTables::size; base += 2 * h)
    {
        float* __restrict ar = re + base;
        float* __restrict ai = im + base;
        float* __restrict br = re + base + h;
        float* __restrict bi = im + base + h;
        const float* __restrict wr = cosines + h;
        const float* __restrict wi = sines + h;
        for (int j = 0; j < h; ++j)
        {
            const float tr = br[j] * wr[j] - bi[j] * wi[j];
            const float ti = br[j] * wi[j] + bi[j] * wr[j];
            br[j] = ar[j] - tr;
            bi[j] = ai[j] - ti;
            ar[j] += tr;
            ai[j] += ti;
        }
    }
}

template <int... halves>
inline void allStages (
    float* re, float* im, const float* cosines, const float* sines, std::integer_sequence<int, halves...>) noexcept
{
    (butterflyStage<(1 << halves)> (re, im, cosines, sines), ...);
}

} // namespace

void inverseTransform2048 (float* real, float* imaginary, const SpectralTransformTables& tables) noexcept
{
    constexpr int n = SpectralTransformTables::size;
    for (int i = 0; i < n; ++i)
    {
        const int j = tables.bitReverse[static_cast<size_t> (i)];
        if (i < j)
        {
            std::swap (real[i], real[j]);
            std::swap (imaginary[i], imaginary[j]);
        }
    }

    allStages (real,
               imaginary,
               tables.twiddleCosines.data(),
               tables.twiddleSines.data(),
               std::make_integer_sequence<int, indexBits>{});
}

} // namespace velmor
