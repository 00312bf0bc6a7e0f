/*
 * Splits a signal into two outputs a quarter cycle apart by means of a windowed Hilbert filter.
 * prepare builds the tap table and folds its non-zero products into weights, without which process
 * returns a quadrature of 0. The counter n alone picks the ring slot, so it must rise by one per
 * sample of a channel.
 */
#include "fx/algorithms/QuadratureFilter.h"

#include <cmath>
#include <numbers>

namespace velmor
{

namespace
{
/** The Hamming window's constants. */
constexpr double kHammingBase = 0.54, kHammingSwing = 0.46;
} // namespace

void QuadratureFilter::prepare() noexcept
{
    constexpr double pi = std::numbers::pi;
    constexpr double span = tapCount - 1;
    for (int i = 0; i < tapCount; ++i)
    {
        const int k = i - centreTap;
        auto& tap = table[static_cast<std::size_t> (i)];
        // This also catches the centre tap, where 2 / (pi k) would divide by zero.
        if (k % 2 == 0)
        {
            tap = {};
            continue;
        }
        tap.coefficient = static_cast<float> (2.0 / (pi * k));
        tap.window = static_cast<float> (kHammingBase - kHammingSwing * std::cos (2.0 * pi * i / span));
    }
    // k = i - 31 is odd exactly for the even taps i.
    for (std::size_t j = 0; j < weights.size(); ++j)
        weights[j] = table[2 * j].coefficient * table[2 * j].window;
}

QuadratureFilter::Pair QuadratureFilter::process (int channel, float x, uint64_t n) noexcept
{
    auto& ring = rings[static_cast<std::size_t> (channel)];
    const auto p = static_cast<std::size_t> (n % tapCount);
    ring[p] = x;
    // With p = 0 the newest input is read at slot 63 and tap 62 at slot 1.
    ring[p + tapCount] = x;
    // The input i samples back sits at p + 63 - i.
    const float* newest = ring.data() + p + tapCount;
    float sum = 0.0f;
    for (std::size_t j = 0; j < weights.size(); ++j)
        sum += weights[j] * newest[-static_cast<std::ptrdiff_t> (2 * j)];
    return { newest[-centreTap], sum };
}

} // namespace velmor
