#include "engine/filters/FastTanh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

// fastTanh of a normal float is a normal float, of the input's sign: the
// main filters' straight loop takes only normal inputs and leaves out the
// flush of their tanh on that ground. Where the fit's numerator v * a1 is
// subnormal (inputs below about 2^-118) its rounding is coarse, so those
// binades are checked float by float; above them a stride through every
// binade, both signs.

namespace
{

constexpr uint32_t smallestNormalBits = 0x00800000u;
constexpr uint32_t infinityBits = 0x7f800000u;
constexpr uint32_t signBit = 0x80000000u;
constexpr uint32_t coarseNumeratorEndBits = 0x05000000u; // 2^-117

/** The first input bits (magnitude, positive) in [from, to) whose tanh is not
    a normal float of the input's sign, through the four-lane form (which gives
    the scalar bits); 0 when there is none. */
uint32_t firstNonNormalTanh (uint32_t from, uint32_t to, uint32_t stride)
{
    std::array<float, 4> in{}, out{};
    for (uint64_t b = from; b < to; b += 4ull * stride)
    {
        for (uint32_t k = 0; k < 4; ++k)
        {
            const uint64_t lane = std::min<uint64_t> (b + k * stride, to - 1);
            in[k] = std::bit_cast<float> (static_cast<uint32_t> (lane) | (k % 2 == 1 ? signBit : 0u));
        }
        velmor::fastTanhQuad (in.data(), out.data());
        for (size_t k = 0; k < 4; ++k)
            if (!std::isnormal (out[k]) || std::signbit (out[k]) != std::signbit (in[k]))
                return std::bit_cast<uint32_t> (in[k]);
    }
    return 0;
}

TEST (FastTanhNormalOutput, EveryInputWhereTheNumeratorIsSubnormalGivesANormalTanh)
{
    EXPECT_EQ (firstNonNormalTanh (smallestNormalBits, coarseNumeratorEndBits, 1), 0u);
}

TEST (FastTanhNormalOutput, AStrideThroughEveryNormalBinadeGivesANormalTanh)
{
    EXPECT_EQ (firstNonNormalTanh (coarseNumeratorEndBits, infinityBits, 997), 0u);
}

TEST (FastTanhNormalOutput, TheEdgesOfTheNormalRangeGiveNormalTanhsAndZeroOrNaNDoNot)
{
    struct Case
    {
        const char* label;
        float input;
        bool normal;
    };
    const std::array<Case, 7> cases{ { { "smallest normal", std::bit_cast<float> (smallestNormalBits), true },
                                       { "minus smallest normal", -std::bit_cast<float> (smallestNormalBits), true },
                                       { "largest float", std::bit_cast<float> (infinityBits - 1u), true },
                                       { "at the clamp", velmor::fastTanhFit::saturationInput, true },
                                       { "smallest subnormal", std::bit_cast<float> (1u), false },
                                       { "zero", 0.0f, false },
                                       { "NaN", std::nanf (""), false } } };
    for (const auto& c : cases)
        EXPECT_EQ (std::isnormal (velmor::fastTanh (c.input)), c.normal) << c.label;
}

} // namespace
