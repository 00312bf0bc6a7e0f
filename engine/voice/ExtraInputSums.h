#pragma once

#include <array>
#include <cstddef>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace velmor::extrasums
{

/** Filters 3 and 4's inputs of a frame: filter 3 left and right, filter 4 left and right. */
using ExtraInputs = std::array<float, 4>;

/** The gains a signal on an extra route (1 filter 3, 2 filter 4, 3 "Both")
    gives filters 3 and 4: "Both" gives half to each, or all to filter 3 in
    split routing. */
inline std::array<float, 2> gainsOf (int route, bool extraSplit) noexcept
{
    const float toFilter3 = route == 1 ? 1.0f : route == 2 ? 0.0f : (extraSplit ? 1.0f : 0.5f);
    const float toFilter4 = route == 2 ? 1.0f : route == 1 ? 0.0f : (extraSplit ? 0.0f : 0.5f);
    return { toFilter3, toFilter4 };
}

/** One signal of a chunk on its way to filters 3 and 4: its left and right
    frames (both null for a silent layer, whose pairs are +0), scaled by its
    pan first when `panned`, then by its two route gains. */
struct Signal
{
    const float* left = nullptr;
    const float* right = nullptr;
    bool panned = false;
    std::array<float, 2> pan{};
    std::array<float, 2> gains{};
};

/** The most signals a frame takes: four sources, the sub and the noise. */
inline constexpr size_t maxSignals = 6;

/** The signals of a chunk in their order. */
struct Signals
{
    std::array<Signal, maxSignals> list{};
    size_t count = 0;

    void add (const Signal& signal) noexcept { list[count++] = signal; }
};

/** Frame i of a signal, panned, before its route gains. */
inline std::array<float, 2> pairOf (const Signal& signal, size_t i) noexcept
{
    if (signal.left == nullptr)
        return { 0.0f, 0.0f };
    if (signal.panned)
        return { signal.left[i] * signal.pan[0], signal.right[i] * signal.pan[1] };
    return { signal.left[i], signal.right[i] };
}

/** Frames [from, frames) one at a time: each frame's inputs start at +0 and
    take the signals in their order, each pair by its two gains. */
inline void sumScalar (ExtraInputs* inputs, const Signals& signals, size_t from, size_t frames) noexcept
{
    for (size_t i = from; i < frames; ++i)
    {
        ExtraInputs sum{};
        for (size_t s = 0; s < signals.count; ++s)
        {
            const Signal& signal = signals.list[s];
            const auto x = pairOf (signal, i);
            sum[0] += x[0] * signal.gains[0];
            sum[1] += x[1] * signal.gains[0];
            sum[2] += x[0] * signal.gains[1];
            sum[3] += x[1] * signal.gains[1];
        }
        inputs[i] = sum;
    }
}

#if defined(__SSE2__)
/** The four inputs of four frames, one input to a register (filter 3
    left, filter 3 right, filter 4 left, filter 4 right), turned into the
    four frames' inputs, one frame to a register, and stored. */
inline void storeFrameQuads (ExtraInputs* inputs, __m128 left3, __m128 right3, __m128 left4, __m128 right4) noexcept
{
    const __m128 low3 = _mm_unpacklo_ps (left3, right3);  // frames 0, 1 of filter 3
    const __m128 high3 = _mm_unpackhi_ps (left3, right3); // frames 2, 3 of filter 3
    const __m128 low4 = _mm_unpacklo_ps (left4, right4);
    const __m128 high4 = _mm_unpackhi_ps (left4, right4);
    _mm_storeu_ps (inputs[0].data(), _mm_movelh_ps (low3, low4));
    _mm_storeu_ps (inputs[1].data(), _mm_movehl_ps (low4, low3));
    _mm_storeu_ps (inputs[2].data(), _mm_movelh_ps (high3, high4));
    _mm_storeu_ps (inputs[3].data(), _mm_movehl_ps (high4, high3));
}

/** The same sums four frames at a time while four are left: each of the
    four inputs over four frames in one register, a signal's left or right
    frames (after the pan's product) times its gain to filter 3 or 4 added
    in the signals' order, then the registers turned into frames. Each lane
    takes the scalar steps (no fused multiply-add). Returns where it stopped. */
inline size_t sumFours (ExtraInputs* inputs, const Signals& signals, size_t frames) noexcept
{
    struct Lanes
    {
        const float* left;
        const float* right;
        bool panned;
        __m128 panLeft, panRight, gain3, gain4;
    };
    std::array<Lanes, maxSignals> lanes;
    for (size_t s = 0; s < signals.count; ++s)
    {
        const Signal& signal = signals.list[s];
        lanes[s] = { signal.left,
                     signal.right,
                     signal.panned,
                     _mm_set1_ps (signal.pan[0]),
                     _mm_set1_ps (signal.pan[1]),
                     _mm_set1_ps (signal.gains[0]),
                     _mm_set1_ps (signal.gains[1]) };
    }
    size_t i = 0;
    for (; i + 4 <= frames; i += 4)
    {
        __m128 left3 = _mm_setzero_ps(), right3 = _mm_setzero_ps();
        __m128 left4 = _mm_setzero_ps(), right4 = _mm_setzero_ps();
        for (size_t s = 0; s < signals.count; ++s)
        {
            const Lanes& signal = lanes[s];
            __m128 left = _mm_setzero_ps(), right = _mm_setzero_ps();
            if (signal.left != nullptr)
            {
                left = _mm_loadu_ps (signal.left + i);
                right = _mm_loadu_ps (signal.right + i);
                if (signal.panned)
                {
                    left = _mm_mul_ps (left, signal.panLeft);
                    right = _mm_mul_ps (right, signal.panRight);
                }
            }
            left3 = _mm_add_ps (left3, _mm_mul_ps (left, signal.gain3));
            right3 = _mm_add_ps (right3, _mm_mul_ps (right, signal.gain3));
            left4 = _mm_add_ps (left4, _mm_mul_ps (left, signal.gain4));
            right4 = _mm_add_ps (right4, _mm_mul_ps (right, signal.gain4));
        }
        storeFrameQuads (inputs + i, left3, right3, left4, right4);
    }
    return i;
}
#endif

/** Filters 3 and 4's inputs of frames [0, frames): every frame summed from
    the signals in their order, +0 where no signal is given. */
inline void sum (ExtraInputs* inputs, const Signals& signals, size_t frames) noexcept
{
#if defined(__SSE2__)
    sumScalar (inputs, signals, sumFours (inputs, signals, frames), frames);
#else
    sumScalar (inputs, signals, 0, frames);
#endif
}

} // namespace velmor::extrasums
