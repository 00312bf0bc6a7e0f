#include "engine/filters/FastTanh.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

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

/** expect (inputs) for groups of `lanes` bit patterns on a stride through
    all floats, each lane a different stretch of it. */
template <size_t lanes, typename Expect>
void overTheStride (Expect expect)
{
    constexpr uint32_t stride = 65521u;
    for (uint64_t start = 0; start < (1ull << 32); start += lanes * stride)
    {
        std::array<float, lanes> in{};
        for (size_t k = 0; k < lanes; ++k)
            in[k] = std::bit_cast<float> (static_cast<uint32_t> (start + k * stride));
        expect (in);
    }
}

TEST (FastTanhQuad, EveryLaneGivesTheScalarBitsOverAStrideThroughAllFloats)
{
    // Positive and negative, tiny, subnormal, huge, infinite and NaN patterns,
    // each lane a different stretch of the stride.
    overTheStride<4> (expectLanesMatchScalar);
}

/** Zeros, subnormals, the clamp's edges, infinities, NaNs and the largest float. */
std::array<float, 12> edgeValues()
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    return { 0.0f,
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
}

TEST (FastTanhQuad, EdgeValuesInEveryLane)
{
    const auto edges = edgeValues();
    for (size_t shift = 0; shift < edges.size(); ++shift)
        expectLanesMatchScalar ({ edges[shift],
                                  edges[(shift + 1) % edges.size()],
                                  edges[(shift + 5) % edges.size()],
                                  edges[(shift + 7) % edges.size()] });
}

#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)
/** Both eight-lane forms (constants broadcast, constants from rows) over eight inputs. */
[[gnu::target ("avx")]] void eightLanesOf (const std::array<float, 8>& in,
                                           std::array<float, 8>& broadcast,
                                           std::array<float, 8>& fromRows)
{
    const __m256 x = _mm256_loadu_ps (in.data());
    _mm256_storeu_ps (broadcast.data(), velmor::fastTanhEightLanes (x));
    _mm256_storeu_ps (fromRows.data(), velmor::fastTanhEightLanesFrom (velmor::opaqueEightLaneConstants(), x));
}

void expectEightLanesMatchScalar (const std::array<float, 8>& in)
{
    std::array<float, 8> broadcast{}, fromRows{};
    eightLanesOf (in, broadcast, fromRows);
    for (size_t k = 0; k < in.size(); ++k)
    {
        const uint32_t expected = bitsOf (velmor::fastTanh (in[k]));
        ASSERT_EQ (bitsOf (broadcast[k]), expected) << "input bits " << bitsOf (in[k]) << " in lane " << k;
        ASSERT_EQ (bitsOf (fromRows[k]), expected) << "input bits " << bitsOf (in[k]) << " in lane " << k << ", rows";
    }
}

TEST (FastTanhQuad, EightLanesGiveTheScalarBitsWithTheirConstantsBroadcastOrFromRows)
{
    // The stride through all floats and the edge values, eight lanes at a
    // time, in both AVX forms (their constants broadcast or read from rows).
    if (__builtin_cpu_supports ("avx") == 0)
        GTEST_SKIP() << "no AVX on this processor";
    overTheStride<8> (expectEightLanesMatchScalar);
    const auto edges = edgeValues();
    for (size_t shift = 0; shift < edges.size(); ++shift)
    {
        std::array<float, 8> in{};
        for (size_t k = 0; k < 8; ++k)
            in[k] = edges[(shift + 5 * k) % edges.size()];
        expectEightLanesMatchScalar (in);
    }
}
#endif

} // namespace
