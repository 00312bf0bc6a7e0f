#include "engine/sources/SpectralTransformTables.h"

#include <cmath>
#include <memory>
#include <numbers>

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

} // namespace velmor
