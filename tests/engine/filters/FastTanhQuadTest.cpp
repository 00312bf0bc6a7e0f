#include "engine/filters/FastTanh.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

// The four-lane tanh against four scalar calls, bit for bit: every lane must
// give what fastTanh gives for its input, whatever the other lanes hold.

namespace
{

uint32_t bitsOf (float x)
{
    return std::bit_cast<uint32_t> (x);
}

void expectLanesMatchScalar (const std::array<float, 4>& in)
{
    std::array<float, 4> out{};
    velmor::fastTanhQuad (in.data(), out.data());
    for (size_t k = 0; k < in.size(); ++k)
        ASSERT_EQ (bitsOf (out[k]), bitsOf (velmor::fastTanh (in[k]))) << "input bits " << bitsOf (in[k]) << " in lane " << k;
}

TEST (FastTanhQuad, EveryLaneGivesTheScalarBitsOverAStrideThroughAllFloats)
{
    // Positive and negative, tiny, subnormal, huge, infinite and NaN patterns,
    // each lane a different stretch of the stride.
    constexpr uint32_t stride = 65521u;
    for (uint64_t start = 0; start < (1ull << 32); start += 4ull * stride)
    {
        std::array<float, 4> in{};
        for (size_t k = 0; k < 4; ++k)
            in[k] = std::bit_cast<float> (static_cast<uint32_t> (start + k * stride));
        expectLanesMatchScalar (in);
    }
}

TEST (FastTanhQuad, EdgeValuesInEveryLane)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const std::array<float, 12> edges{ 0.0f,
                                       -0.0f,
                                       1.0e-40f,
                                       -1.0e-45f,
                                       velmor::fastTanhFit::saturationInput,
                                       -velmor::fastTanhFit::saturationInput,
                                       std::nextafter (velmor::fastTanhFit::saturationInput, 0.0f),
                                       inf,
                                       -inf,
                                       std::numeric_limits<float>::quiet_NaN(),
                                       std::bit_cast<float> (0xffc01234u),
                                       std::numeric_limits<float>::max() };
    for (size_t shift = 0; shift < edges.size(); ++shift)
        expectLanesMatchScalar ({ edges[shift],
                                  edges[(shift + 1) % edges.size()],
                                  edges[(shift + 5) % edges.size()],
                                  edges[(shift + 7) % edges.size()] });
}

} // namespace
