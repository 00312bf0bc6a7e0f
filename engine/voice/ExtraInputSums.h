#pragma once

#include <array>
#include <cstddef>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif
#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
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
/** A signal with frames in the vector sums: its left and right frames, and
    whether its pan gains apply. */
struct LiveSignal
{
    const float* left;
    const float* right;
    bool panned;
    std::array<float, 2> pan;
    std::array<float, 2> gains;
};

/** The signals with frames, in their order. A silent signal adds +0 to each
    input, which leaves it as it is (an input starts at +0 and a sum is -0
    only when both terms are), so the vector sums leave it out. */
struct LiveSignals
{
    std::array<LiveSignal, maxSignals> list{};
    size_t count = 0;
    bool anyPanned = false;

    explicit LiveSignals (const Signals& signals) noexcept
    {
        for (size_t s = 0; s < signals.count; ++s)
        {
            const Signal& signal = signals.list[s];
            if (signal.left == nullptr)
                continue;
            anyPanned = anyPanned || signal.panned;
            list[count++] = { signal.left, signal.right, signal.panned, signal.pan, signal.gains };
        }
    }
};

/** Any count of signals in the vector loops (else the count is fixed). */
inline constexpr size_t anyCount = maxSignals + 1;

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

/** sum + term in every lane with sum as the first operand, as the frame
    path adds a term to an input: where both are NaN the sum's NaN is the
    one kept. (The compiler takes a vector addition as commutative and may
    swap its operands, which changes that choice.) */
[[gnu::always_inline]] inline __m128 addTerm (__m128 sum, __m128 term) noexcept
{
#if defined(__GNUC__) && !defined(__AVX__)
    __asm__ ("addps %1, %0" : "+x"(sum) : "x"(term));
    return sum;
#else
    return _mm_add_ps (sum, term);
#endif
}

/** The sums four frames at a time while four are left: each of the four
    inputs over four frames in one register, a signal's left or right frames
    (after the pan's product) times its gain to filter 3 or 4 added in the
    signals' order, then the registers turned into frames. Each lane takes
    the scalar steps (no fused multiply-add). With a fixed count and no pan
    (the usual case) there is no test per signal. Returns where it stopped. */
template <size_t fixedCount, bool mayPan>
size_t sumFoursOf (ExtraInputs* inputs, const LiveSignals& live, size_t from, size_t frames) noexcept
{
    const size_t count = fixedCount == anyCount ? live.count : fixedCount;
    struct Lanes
    {
        __m128 panLeft, panRight, gain3, gain4;
    };
    std::array<Lanes, maxSignals> lanes;
    for (size_t s = 0; s < count; ++s)
    {
        const LiveSignal& signal = live.list[s];
        lanes[s] = { _mm_set1_ps (signal.pan[0]),
                     _mm_set1_ps (signal.pan[1]),
                     _mm_set1_ps (signal.gains[0]),
                     _mm_set1_ps (signal.gains[1]) };
    }
    size_t i = from;
    for (; i + 4 <= frames; i += 4)
    {
        __m128 left3 = _mm_setzero_ps(), right3 = _mm_setzero_ps();
        __m128 left4 = _mm_setzero_ps(), right4 = _mm_setzero_ps();
        for (size_t s = 0; s < count; ++s)
        {
            const LiveSignal& signal = live.list[s];
            __m128 left = _mm_loadu_ps (signal.left + i);
            __m128 right = _mm_loadu_ps (signal.right + i);
            if (mayPan && signal.panned)
            {
                left = _mm_mul_ps (left, lanes[s].panLeft);
                right = _mm_mul_ps (right, lanes[s].panRight);
            }
            left3 = addTerm (left3, _mm_mul_ps (left, lanes[s].gain3));
            right3 = addTerm (right3, _mm_mul_ps (right, lanes[s].gain3));
            left4 = addTerm (left4, _mm_mul_ps (left, lanes[s].gain4));
            right4 = addTerm (right4, _mm_mul_ps (right, lanes[s].gain4));
        }
        storeFrameQuads (inputs + i, left3, right3, left4, right4);
    }
    return i;
}

/** Calls Form<count, mayPan>::run (inputs, live, from, frames) with the
    count fixed where no signal is panned and at most four (the sources) have frames. */
template <template <size_t, bool> typename Form>
size_t sumByCount (ExtraInputs* inputs, const LiveSignals& live, size_t from, size_t frames) noexcept
{
    if (!live.anyPanned)
    {
        switch (live.count)
        {
            case 0:
                return Form<0, false>::run (inputs, live, from, frames);
            case 1:
                return Form<1, false>::run (inputs, live, from, frames);
            case 2:
                return Form<2, false>::run (inputs, live, from, frames);
            case 3:
                return Form<3, false>::run (inputs, live, from, frames);
            case 4:
                return Form<4, false>::run (inputs, live, from, frames);
            default:
                break;
        }
    }
    return Form<anyCount, true>::run (inputs, live, from, frames);
}

template <size_t fixedCount, bool mayPan>
struct FoursForm
{
    static size_t run (ExtraInputs* inputs, const LiveSignals& live, size_t from, size_t frames) noexcept
    {
        return sumFoursOf<fixedCount, mayPan> (inputs, live, from, frames);
    }
};

/** sumFoursOf for the signals from frame `from` on. Returns where it stopped. */
inline size_t sumFours (ExtraInputs* inputs, const Signals& signals, size_t from, size_t frames) noexcept
{
    return sumByCount<FoursForm> (inputs, LiveSignals (signals), from, frames);
}
#endif

/** Filters 3 and 4's inputs of frames [0, frames): every frame summed from
    the signals in their order, +0 where no signal is given. */
inline void sum (ExtraInputs* inputs, const Signals& signals, size_t frames) noexcept
{
#if defined(__SSE2__)
    sumScalar (inputs, signals, sumFours (inputs, signals, 0, frames), frames);
#else
    sumScalar (inputs, signals, 0, frames);
#endif
}

/** outputs[i] += extra[i] on both sides for frames [from, frames): the
    main filters' outputs take filters 3 and 4's, each output the first
    operand of its addition (two frames a step with SSE2). */
inline void addOutputsFrom (std::array<float, 2>* outputs,
                            const std::array<float, 2>* extra,
                            size_t from,
                            size_t frames) noexcept
{
    size_t i = from;
#if defined(__SSE2__)
    for (; i + 2 <= frames; i += 2)
        _mm_storeu_ps (outputs[i].data(),
                       addTerm (_mm_loadu_ps (outputs[i].data()), _mm_loadu_ps (extra[i].data())));
    if (i < frames)
    {
        const __m128 output = _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (outputs[i].data()));
        const __m128 term = _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (extra[i].data()));
        _mm_storel_pi (reinterpret_cast<__m64*> (outputs[i].data()), addTerm (output, term));
    }
#else
    for (; i < frames; ++i)
    {
        outputs[i][0] += extra[i][0];
        outputs[i][1] += extra[i][1];
    }
#endif
}

inline void addOutputs (std::array<float, 2>* outputs, const std::array<float, 2>* extra, size_t frames) noexcept
{
    addOutputsFrom (outputs, extra, 0, frames);
}

#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)
#define VELMOR_EXTRA_SUMS_WIDE 1
/** addTerm on eight lanes, in the three-operand AVX encoding. */
[[gnu::target ("avx2"), gnu::always_inline]] inline __m256 addTermWide (__m256 sum, __m256 term) noexcept
{
    __m256 result;
    __asm__ ("vaddps %2, %1, %0" : "=x"(result) : "x"(sum), "x"(term));
    return result;
}

/** sumFoursOf eight frames at a time (AVX2 processors): the same lanes'
    steps, the registers turned into frames in pairs. Returns where it stopped. */
template <size_t fixedCount, bool mayPan>
[[gnu::target ("avx2")]] size_t
sumEightsOf (ExtraInputs* inputs, const LiveSignals& live, size_t from, size_t frames) noexcept
{
    const size_t count = fixedCount == anyCount ? live.count : fixedCount;
    struct Lanes
    {
        __m256 panLeft, panRight, gain3, gain4;
    };
    std::array<Lanes, maxSignals> lanes;
    for (size_t s = 0; s < count; ++s)
    {
        const LiveSignal& signal = live.list[s];
        lanes[s] = { _mm256_set1_ps (signal.pan[0]),
                     _mm256_set1_ps (signal.pan[1]),
                     _mm256_set1_ps (signal.gains[0]),
                     _mm256_set1_ps (signal.gains[1]) };
    }
    size_t i = from;
    for (; i + 8 <= frames; i += 8)
    {
        __m256 left3 = _mm256_setzero_ps(), right3 = _mm256_setzero_ps();
        __m256 left4 = _mm256_setzero_ps(), right4 = _mm256_setzero_ps();
        for (size_t s = 0; s < count; ++s)
        {
            const LiveSignal& signal = live.list[s];
            __m256 left = _mm256_loadu_ps (signal.left + i);
            __m256 right = _mm256_loadu_ps (signal.right + i);
            if (mayPan && signal.panned)
            {
                left = _mm256_mul_ps (left, lanes[s].panLeft);
                right = _mm256_mul_ps (right, lanes[s].panRight);
            }
            left3 = addTermWide (left3, _mm256_mul_ps (left, lanes[s].gain3));
            right3 = addTermWide (right3, _mm256_mul_ps (right, lanes[s].gain3));
            left4 = addTermWide (left4, _mm256_mul_ps (left, lanes[s].gain4));
            right4 = addTermWide (right4, _mm256_mul_ps (right, lanes[s].gain4));
        }
        // Frames 0 | 4, 1 | 5, 2 | 6 and 3 | 7, one to each half; the halves put them in order.
        const __m256 low3 = _mm256_unpacklo_ps (left3, right3);
        const __m256 high3 = _mm256_unpackhi_ps (left3, right3);
        const __m256 low4 = _mm256_unpacklo_ps (left4, right4);
        const __m256 high4 = _mm256_unpackhi_ps (left4, right4);
        const __m256 frames04 = _mm256_shuffle_ps (low3, low4, _MM_SHUFFLE (1, 0, 1, 0));
        const __m256 frames15 = _mm256_shuffle_ps (low3, low4, _MM_SHUFFLE (3, 2, 3, 2));
        const __m256 frames26 = _mm256_shuffle_ps (high3, high4, _MM_SHUFFLE (1, 0, 1, 0));
        const __m256 frames37 = _mm256_shuffle_ps (high3, high4, _MM_SHUFFLE (3, 2, 3, 2));
        _mm256_storeu_ps (inputs[i].data(), _mm256_permute2f128_ps (frames04, frames15, 0x20));
        _mm256_storeu_ps (inputs[i + 2].data(), _mm256_permute2f128_ps (frames26, frames37, 0x20));
        _mm256_storeu_ps (inputs[i + 4].data(), _mm256_permute2f128_ps (frames04, frames15, 0x31));
        _mm256_storeu_ps (inputs[i + 6].data(), _mm256_permute2f128_ps (frames26, frames37, 0x31));
    }
    return i;
}

template <size_t fixedCount, bool mayPan>
struct EightsForm
{
    static size_t run (ExtraInputs* inputs, const LiveSignals& live, size_t from, size_t frames) noexcept
    {
        return sumEightsOf<fixedCount, mayPan> (inputs, live, from, frames);
    }
};

/** sum on processors with AVX2 (see chunksums::detectWideForm): eight
    frames a step, then four, the rest one at a time. The same bits as sum. */
inline void sumWide (ExtraInputs* inputs, const Signals& signals, size_t frames) noexcept
{
    const LiveSignals live (signals);
    const size_t eights = sumByCount<EightsForm> (inputs, live, 0, frames);
    sumScalar (inputs, signals, sumByCount<FoursForm> (inputs, live, eights, frames), frames);
}
/** addOutputs four frames a step (AVX2 processors), the rest one at a time. */
[[gnu::target ("avx2")]] inline void
addOutputsWide (std::array<float, 2>* outputs, const std::array<float, 2>* extra, size_t frames) noexcept
{
    size_t i = 0;
    for (; i + 4 <= frames; i += 4)
        _mm256_storeu_ps (outputs[i].data(),
                          addTermWide (_mm256_loadu_ps (outputs[i].data()), _mm256_loadu_ps (extra[i].data())));
    addOutputsFrom (outputs, extra, i, frames);
}
#else
#define VELMOR_EXTRA_SUMS_WIDE 0
#endif

} // namespace velmor::extrasums
