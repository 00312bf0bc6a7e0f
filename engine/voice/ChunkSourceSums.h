#pragma once

#include "engine/sources/FloatFlush.h"
#include "engine/voice/SourceRenderState.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VELMOR_CHUNK_SUMS_WIDE 1
#else
#define VELMOR_CHUNK_SUMS_WIDE 0
#endif

namespace velmor::chunksums
{

/** The steady chunk's two passes around the main filters: the straight sum
    of the sources' run lanes into one filter input, and the settled output
    stage after the filters. Each comes in a portable form (SSE2, four frames
    a step) and a wide form (AVX2, eight frames a step) for processors that
    have it; every lane of either takes the same IEEE steps as the scalar
    code (no fused multiply-add), so both give the same bits. */

using Pair = std::array<float, 2>;
using SourceLanes = std::array<std::array<SourceRenderState::RunLane, 2>, SourceRenderState::sources>;
using RingLanes = std::array<SourceRenderState::RunLane, 2>;

/** The lanes of a chunk: frames [first, first + frames) of the run. */
struct ChunkRead
{
    static constexpr uint32_t allSources = (1u << SourceRenderState::sources) - 1u;

    const SourceLanes& sources;
    const RingLanes& ring;
    size_t first;
    size_t frames;
    /** Bit s set: source s joins the sum (at least one must); the others are
        left out, as the frame path leaves out a source it routes elsewhere. */
    uint32_t joined = allSources;
};

/** The chunk's lanes of the sources that join the sum, in their order. */
struct JoinedLanes
{
    std::array<const float*, SourceRenderState::sources> lefts{};
    std::array<const float*, SourceRenderState::sources> rights{};
    size_t count = 0;

    explicit JoinedLanes (const ChunkRead& read) noexcept
    {
        for (size_t s = 0; s < read.sources.size(); ++s)
            if (((read.joined >> s) & 1u) != 0u)
            {
                lefts[count] = read.sources[s][0].data() + read.first;
                rights[count] = read.sources[s][1].data() + read.first;
                ++count;
            }
    }
};

/** Frames [from, frames) of the straight sum of `count` joined sources, one
    at a time: 0 + A + B + C + D per side (of the sources that join), as the
    frame path adds a cleared pair. Returns the OR of the ring values' bits. */
template <size_t count>
[[gnu::always_inline]] inline uint32_t
sumJoinedScalar (Pair* target, const ChunkRead& read, const JoinedLanes& lanes, size_t from) noexcept
{
    uint32_t ringBits = 0;
    for (size_t i = from; i < read.frames; ++i)
    {
        const size_t k = read.first + i;
        Pair sum{};
        for (size_t s = 0; s < count; ++s)
        {
            sum[0] += lanes.lefts[s][i];
            sum[1] += lanes.rights[s][i];
        }
        target[i] = sum;
        ringBits |= std::bit_cast<uint32_t> (read.ring[0][k]) | std::bit_cast<uint32_t> (read.ring[1][k]);
    }
    return ringBits;
}

#if defined(__SSE2__)
/** Frames [from, frames) of the straight sum, four at a time while four are
    left; returns where it stopped and ORs the ring values' bits into ringBits. */
template <size_t count>
[[gnu::always_inline]] inline size_t sumJoinedFours (
    Pair* target, const ChunkRead& read, const JoinedLanes& sources, size_t from, uint32_t& ringBits) noexcept
{
    const float* ringLeft = read.ring[0].data() + read.first;
    const float* ringRight = read.ring[1].data() + read.first;
    __m128i ring = _mm_setzero_si128();
    size_t i = from;
#pragma GCC unroll 2
    for (; i + 4 <= read.frames; i += 4)
    {
        __m128 left = _mm_add_ps (_mm_setzero_ps(), _mm_loadu_ps (sources.lefts[0] + i));
        __m128 right = _mm_add_ps (_mm_setzero_ps(), _mm_loadu_ps (sources.rights[0] + i));
        for (size_t s = 1; s < count; ++s)
        {
            left = _mm_add_ps (left, _mm_loadu_ps (sources.lefts[s] + i));
            right = _mm_add_ps (right, _mm_loadu_ps (sources.rights[s] + i));
        }
        _mm_storeu_ps (target[i].data(), _mm_unpacklo_ps (left, right));
        _mm_storeu_ps (target[i + 2].data(), _mm_unpackhi_ps (left, right));
        ring = _mm_or_si128 (ring,
                             _mm_or_si128 (_mm_castps_si128 (_mm_loadu_ps (ringLeft + i)),
                                           _mm_castps_si128 (_mm_loadu_ps (ringRight + i))));
    }
    ringBits |= static_cast<uint32_t> (_mm_movemask_epi8 (_mm_cmpeq_epi32 (ring, _mm_setzero_si128()))) ^ 0xffffu;
    return i;
}
#endif

/** The portable straight sum of `count` joined sources: four frames a step, then one. */
template <size_t count>
inline uint32_t sumJoinedPortable (Pair* target, const ChunkRead& read, const JoinedLanes& joined) noexcept
{
    uint32_t ringBits = 0;
    size_t i = 0;
#if defined(__SSE2__)
    i = sumJoinedFours<count> (target, read, joined, 0, ringBits);
#endif
    return ringBits | sumJoinedScalar<count> (target, read, joined, i);
}

/** The straight sum of the chunk into target[0 .. frames): 0 + A + B + C + D
    per side, of the sources that join it. Returns nonzero when any ring
    value of the chunk is not +0. */
inline uint32_t sumSourcesStraight (Pair* target, const ChunkRead& read) noexcept
{
    static_assert (SourceRenderState::sources == 4);
    const JoinedLanes joined (read);
    switch (joined.count)
    {
        case 1:
            return sumJoinedPortable<1> (target, read, joined);
        case 2:
            return sumJoinedPortable<2> (target, read, joined);
        case 3:
            return sumJoinedPortable<3> (target, read, joined);
        default:
            return sumJoinedPortable<4> (target, read, joined);
    }
}

#if defined(__SSE2__)
/** flushFloat per lane: the exponent field plus one exponent step is above
    one step exactly for normal finite values; the others become +0. */
inline __m128 flushLanes (__m128 x) noexcept
{
    const __m128i exponent = _mm_and_si128 (_mm_castps_si128 (x), _mm_set1_epi32 (0x7f800000));
    const __m128i shifted = _mm_add_epi32 (exponent, _mm_set1_epi32 (0x00800000));
    return _mm_and_ps (x, _mm_castsi128_ps (_mm_cmpgt_epi32 (shifted, _mm_set1_epi32 (0x00800000))));
}
#endif

/** Values [from, values) of the settled output stage, one at a time. */
template <bool scaled>
inline void
settleScalar (float* out, const float* in, size_t from, size_t values, float level, float outputGain) noexcept
{
    for (size_t j = from; j < values; ++j)
    {
        float x = level * in[j];
        if constexpr (scaled)
            x = x * outputGain;
        out[j] = flushFloat (x);
    }
}

/** Values [from, values) of the settled output stage, four at a time while
    four are left; returns where it stopped. */
template <bool scaled>
inline size_t
settleFours (float* out, const float* in, size_t from, size_t values, float level, float outputGain) noexcept
{
    size_t j = from;
#if defined(__SSE2__)
    const __m128 levels = _mm_set1_ps (level);
    const __m128 gains = _mm_set1_ps (outputGain);
    const auto settle = [&] (size_t at)
    {
        __m128 x = _mm_mul_ps (levels, _mm_loadu_ps (in + at));
        if constexpr (scaled)
            x = _mm_mul_ps (x, gains);
        _mm_storeu_ps (out + at, flushLanes (x));
    };
    for (; j + 8 <= values; j += 8)
    {
        settle (j);
        settle (j + 4);
    }
    for (; j + 4 <= values; j += 4)
        settle (j);
#endif
    return j;
}

/** The settled output stage of each frame: level x filtered, times the
    output gain unless it is 1, flushed, into slots[i] = { 0, 0 } plus the
    output. The slots hold 0 + out, which differs from out only for -0,
    which the flush never gives, so out goes in as it is. Returns the last
    frame's output. */
template <bool scaled>
inline Pair settledOutputs (Pair* slots, const Pair* filtered, size_t frames, float level, float outputGain) noexcept
{
    const float* in = filtered[0].data();
    float* out = slots[0].data();
    const size_t values = 2 * frames;
    const size_t j = settleFours<scaled> (out, in, 0, values, level, outputGain);
    settleScalar<scaled> (out, in, j, values, level, outputGain);
    return slots[frames - 1];
}

/** The voice's level of each frame while ENV 1 moves: ((envelope level x
    amount) x offset scale) x headroom, the product the output stage forms
    frame by frame, in the same order. */
inline void frameLevels (
    float* levels, const float* envelope, size_t frames, float amount, float offsetScale, float headroom) noexcept
{
    size_t i = 0;
#if defined(__SSE2__)
    const __m128 a = _mm_set1_ps (amount);
    const __m128 c = _mm_set1_ps (offsetScale);
    const __m128 f = _mm_set1_ps (headroom);
    for (; i + 4 <= frames; i += 4)
        _mm_storeu_ps (levels + i, _mm_mul_ps (_mm_mul_ps (_mm_mul_ps (_mm_loadu_ps (envelope + i), a), c), f));
#endif
    for (; i < frames; ++i)
        levels[i] = envelope[i] * amount * offsetScale * headroom;
}

/** The output stage of each frame at its own level: levels[i] x filtered,
    times the output gain unless it is 1, flushed, into slots as
    settledOutputs puts them. Returns the last frame's output. */
template <bool scaled>
inline Pair
levelledOutputs (Pair* slots, const Pair* filtered, const float* levels, size_t frames, float outputGain) noexcept
{
    size_t i = 0;
#if defined(__SSE2__)
    const __m128 gains = _mm_set1_ps (outputGain);
    for (; i + 4 <= frames; i += 4)
    {
        // Each level twice, for the left and right value of its frame.
        const __m128 four = _mm_loadu_ps (levels + i);
        const __m128 low = _mm_unpacklo_ps (four, four);
        const __m128 high = _mm_unpackhi_ps (four, four);
        __m128 x = _mm_mul_ps (low, _mm_loadu_ps (filtered[i].data()));
        __m128 y = _mm_mul_ps (high, _mm_loadu_ps (filtered[i + 2].data()));
        if constexpr (scaled)
        {
            x = _mm_mul_ps (x, gains);
            y = _mm_mul_ps (y, gains);
        }
        _mm_storeu_ps (slots[i].data(), flushLanes (x));
        _mm_storeu_ps (slots[i + 2].data(), flushLanes (y));
    }
#endif
    for (; i < frames; ++i)
    {
        Pair x{ levels[i] * filtered[i][0], levels[i] * filtered[i][1] };
        if constexpr (scaled)
            x = { x[0] * outputGain, x[1] * outputGain };
        slots[i] = { flushFloat (x[0]), flushFloat (x[1]) };
    }
    return slots[frames - 1];
}
#if VELMOR_CHUNK_SUMS_WIDE
/** flushLanes on eight lanes. */
[[gnu::target ("avx2"), gnu::always_inline]] inline __m256 flushLanes8 (__m256 x) noexcept
{
    const __m256i exponent = _mm256_and_si256 (_mm256_castps_si256 (x), _mm256_set1_epi32 (0x7f800000));
    const __m256i shifted = _mm256_add_epi32 (exponent, _mm256_set1_epi32 (0x00800000));
    return _mm256_and_ps (x, _mm256_castsi256_ps (_mm256_cmpgt_epi32 (shifted, _mm256_set1_epi32 (0x00800000))));
}

/** sumSourcesStraight of `count` joined sources eight frames a step, the
    rest as the portable form takes it. */
template <size_t count>
[[gnu::target ("avx2"), gnu::always_inline]] inline uint32_t
sumJoinedWide (Pair* target, const ChunkRead& read, const JoinedLanes& joined) noexcept
{
    // The lanes' addresses and the chunk's bounds in locals: the stores cannot change them.
    const float* lefts[count];
    const float* rights[count];
    for (size_t s = 0; s < count; ++s)
    {
        lefts[s] = joined.lefts[s];
        rights[s] = joined.rights[s];
    }
    const float* ringLeft = read.ring[0].data() + read.first;
    const float* ringRight = read.ring[1].data() + read.first;
    const size_t frames = read.frames;
    __m256 ring = _mm256_setzero_ps();
    size_t i = 0;
    for (; i + 8 <= frames; i += 8)
    {
        __m256 left = _mm256_add_ps (_mm256_setzero_ps(), _mm256_loadu_ps (lefts[0] + i));
        __m256 right = _mm256_add_ps (_mm256_setzero_ps(), _mm256_loadu_ps (rights[0] + i));
        for (size_t s = 1; s < count; ++s)
        {
            left = _mm256_add_ps (left, _mm256_loadu_ps (lefts[s] + i));
            right = _mm256_add_ps (right, _mm256_loadu_ps (rights[s] + i));
        }
        // Frames 0, 1, 4, 5 and 2, 3, 6, 7 as pairs; the halves put them in order.
        const __m256 low = _mm256_unpacklo_ps (left, right);
        const __m256 high = _mm256_unpackhi_ps (left, right);
        _mm256_storeu_ps (target[i].data(), _mm256_permute2f128_ps (low, high, 0x20));
        _mm256_storeu_ps (target[i + 4].data(), _mm256_permute2f128_ps (low, high, 0x31));
        ring = _mm256_or_ps (ring, _mm256_or_ps (_mm256_loadu_ps (ringLeft + i), _mm256_loadu_ps (ringRight + i)));
    }
    uint32_t ringBits = _mm256_testz_si256 (_mm256_castps_si256 (ring), _mm256_castps_si256 (ring)) ? 0u : 1u;
    i = sumJoinedFours<count> (target, read, joined, i, ringBits);
    return ringBits | sumJoinedScalar<count> (target, read, joined, i);
}

/** sumSourcesStraight eight frames a step, the rest as the portable form takes it. */
[[gnu::target ("avx2")]] inline uint32_t sumSourcesStraightWide (Pair* target, const ChunkRead& read) noexcept
{
    static_assert (SourceRenderState::sources == 4);
    const JoinedLanes joined (read);
    switch (joined.count)
    {
        case 1:
            return sumJoinedWide<1> (target, read, joined);
        case 2:
            return sumJoinedWide<2> (target, read, joined);
        case 3:
            return sumJoinedWide<3> (target, read, joined);
        default:
            return sumJoinedWide<4> (target, read, joined);
    }
}

/** settledOutputs eight values a step, the rest as the portable form takes it. */
template <bool scaled>
[[gnu::target ("avx2")]] inline Pair
settledOutputsWide (Pair* slots, const Pair* filtered, size_t frames, float level, float outputGain) noexcept
{
    const float* in = filtered[0].data();
    float* out = slots[0].data();
    const size_t values = 2 * frames;
    const __m256 levels = _mm256_set1_ps (level);
    const __m256 gains = _mm256_set1_ps (outputGain);
    size_t j = 0;
#pragma GCC unroll 2
    for (; j + 8 <= values; j += 8)
    {
        __m256 x = _mm256_mul_ps (levels, _mm256_loadu_ps (in + j));
        if constexpr (scaled)
            x = _mm256_mul_ps (x, gains);
        _mm256_storeu_ps (out + j, flushLanes8 (x));
    }
    j = settleFours<scaled> (out, in, j, values, level, outputGain);
    settleScalar<scaled> (out, in, j, values, level, outputGain);
    return slots[frames - 1];
}

/** True where the processor and the system support AVX2. */
inline bool detectWideForm() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}
#else
inline bool detectWideForm() noexcept
{
    return false;
}
#endif

} // namespace velmor::chunksums
