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
/** The same sums four frames at a time while four are left: a frame's
    pair as { left, right, left, right } (after the pan's product) times
    { gain 3, gain 3, gain 4, gain 4 }. Each lane takes the scalar steps
    (no fused multiply-add). Returns where it stopped. */
inline size_t sumFours (ExtraInputs* inputs, const Signals& signals, size_t frames) noexcept
{
    __m128 gains[maxSignals];
    __m128 pans[maxSignals];
    for (size_t s = 0; s < signals.count; ++s)
    {
        const Signal& signal = signals.list[s];
        gains[s] = _mm_setr_ps (signal.gains[0], signal.gains[0], signal.gains[1], signal.gains[1]);
        pans[s] = _mm_setr_ps (signal.pan[0], signal.pan[1], signal.pan[0], signal.pan[1]);
    }
    size_t i = 0;
    for (; i + 4 <= frames; i += 4)
    {
        __m128 sums[4] = { _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps() };
        for (size_t s = 0; s < signals.count; ++s)
        {
            const Signal& signal = signals.list[s];
            __m128 x[4] = { _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps() };
            if (signal.left != nullptr)
            {
                const __m128 left = _mm_loadu_ps (signal.left + i);
                const __m128 right = _mm_loadu_ps (signal.right + i);
                const __m128 low = _mm_unpacklo_ps (left, right);
                const __m128 high = _mm_unpackhi_ps (left, right);
                x[0] = _mm_movelh_ps (low, low);
                x[1] = _mm_movehl_ps (low, low);
                x[2] = _mm_movelh_ps (high, high);
                x[3] = _mm_movehl_ps (high, high);
                if (signal.panned)
                    for (auto& pair : x)
                        pair = _mm_mul_ps (pair, pans[s]);
            }
            for (size_t k = 0; k < 4; ++k)
                sums[k] = _mm_add_ps (sums[k], _mm_mul_ps (x[k], gains[s]));
        }
        for (size_t k = 0; k < 4; ++k)
            _mm_storeu_ps (inputs[i + k].data(), sums[k]);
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
