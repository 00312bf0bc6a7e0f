#include "engine/sources/FloatFlush.h"
#include "engine/voice/VoiceRecords.h"
#include "engine/voice/VoiceSampleRenderSteps.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif
#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#include <immintrin.h>
#endif

namespace velmor
{

namespace
{

constexpr double twoPi = 6.283185307179586;
constexpr double cornerOfBaseRate = 0.45;
constexpr double minimumCornerHz = 10.0;

/** Twice the section Q values 0.5411961 and 1.3065630 of a fourth-order Butterworth response. */
constexpr double sectionDivisors[2]{ 1.082392200292394, 2.613125929752754 };

int factorForQuality (int quality) noexcept
{
    return quality >= 4 ? 4 : quality >= 2 ? 2 : 1;
}

void designLowPassSection (BiquadSection& section, double w, double divisor) noexcept
{
    const double cosW = std::cos (w);
    const double alpha = std::sin (w) / divisor;
    const double a0 = 1.0 + alpha;
    const double b0 = (1.0 - cosW) / 2.0 / a0;

    section.coefficients = { static_cast<float> (b0),
                             static_cast<float> ((1.0 - cosW) / a0),
                             static_cast<float> (b0),
                             static_cast<float> (-2.0 * cosW / a0),
                             static_cast<float> ((1.0 - alpha) / a0) };
}

/** One transposed direct form II section with every value flushed. */
float processSection (BiquadSection& section, float x) noexcept
{
    const auto& c = section.coefficients;
    auto& s = section.state;
    const float y = flushFloat (c[0] * x + s[0]);
    s[0] = flushFloat (c[1] * x - c[3] * y + s[1]);
    s[1] = flushFloat (c[2] * x - c[4] * y);
    return y;
}

} // namespace

void AntiAliasFilter::prepare (double newBaseRate, int newFactor) noexcept
{
    baseRate = newBaseRate;
    factor = factorForQuality (newFactor);
    clearState();

    if (factor == 1)
        return;

    const double corner = std::max (cornerOfBaseRate * newBaseRate, minimumCornerHz);
    const double oversampledRate = std::max (std::max (newBaseRate, 1.0) * factor, 1.0);
    const double cornerHz = std::min (corner, cornerOfBaseRate * oversampledRate);
    const double w = twoPi * cornerHz / oversampledRate;

    for (size_t k = 0; k < sections.size(); ++k)
        designLowPassSection (sections[k], w, sectionDivisors[k]);
}

float AntiAliasFilter::process (float x) noexcept
{
    if (factor == 1)
        return x;

    return processSection (sections[1], processSection (sections[0], flushFloat (x)));
}

namespace sampleRender
{

namespace
{

/** flushFloat without a branch: a value keeps its bits exactly while its
    magnitude is a normal finite float, else it becomes +0 (NaN fails both tests). */
inline float flushBranchless (float x) noexcept
{
    const float magnitude = std::fabs (x);
    const bool normal =
        (magnitude >= std::numeric_limits<float>::min()) & (magnitude <= std::numeric_limits<float>::max());
    return normal ? x : 0.0f;
}

/** The two sections of one filter held in registers over a run of frames. */
struct SectionPair
{
    std::array<float, 5> a;
    std::array<float, 5> b;
    float a0, a1, b0, b1;

    explicit SectionPair (const AntiAliasFilter& filter) noexcept
        : a (filter.sections[0].coefficients)
        , b (filter.sections[1].coefficients)
        , a0 (filter.sections[0].state[0])
        , a1 (filter.sections[0].state[1])
        , b0 (filter.sections[1].state[0])
        , b1 (filter.sections[1].state[1])
    {
    }

    /** processSection (second, processSection (first, flushFloat (x))) with the same operations. */
    float process (float in) noexcept
    {
        const float x = flushBranchless (in);
        const float y = flushBranchless (a[0] * x + a0);
        a0 = flushBranchless (a[1] * x - a[3] * y + a1);
        a1 = flushBranchless (a[2] * x - a[4] * y);
        const float z = flushBranchless (b[0] * y + b0);
        b0 = flushBranchless (b[1] * y - b[3] * z + b1);
        b1 = flushBranchless (b[2] * y - b[4] * z);
        return z;
    }

    void store (AntiAliasFilter& filter) const noexcept
    {
        filter.sections[0].state = { a0, a1 };
        filter.sections[1].state = { b0, b1 };
    }
};

#if defined(__SSE2__)
/** Both sides' filters in one register per section state: lanes (left s0,
    right s0, left s1, right s1). A frame updates both states of a section
    with one multiply-subtract-add and one flush over the four lanes. Every
    lane runs the same single precision operations in the same order as the
    scalar form; the second state's lanes add a +0 where the scalar form adds
    nothing, which changes only the sign of a zero that the flush turns into
    +0 anyway. So the results are identical. */
struct StereoSections
{
    /** One section of both sides: c0 = (c0 left, c0 right, 0, 0), c12 =
        (c1 left, c1 right, c2 left, c2 right), c34 = (c3 ..., c4 ...). */
    struct Section
    {
        __m128 c0, c12, c34, state;

        explicit Section (const BiquadSection& l, const BiquadSection& r) noexcept
        {
            const __m128 zero = _mm_setzero_ps();
            const __m128 left = _mm_loadu_ps (l.coefficients.data());
            const __m128 right = _mm_loadu_ps (r.coefficients.data());
            const __m128 low = _mm_unpacklo_ps (left, right);  // l0 r0 l1 r1
            const __m128 high = _mm_unpackhi_ps (left, right); // l2 r2 l3 r3
            const __m128 fourth = _mm_unpacklo_ps (_mm_load_ss (&l.coefficients[4]), _mm_load_ss (&r.coefficients[4]));
            c0 = _mm_movelh_ps (low, zero);
            c12 = _mm_shuffle_ps (low, high, _MM_SHUFFLE (1, 0, 3, 2));
            c34 = _mm_shuffle_ps (high, fourth, _MM_SHUFFLE (1, 0, 3, 2));
            state = _mm_unpacklo_ps (_mm_loadl_pi (zero, reinterpret_cast<const __m64*> (l.state.data())),
                                     _mm_loadl_pi (zero, reinterpret_cast<const __m64*> (r.state.data())));
        }

        /** x holds (left, right, left, right); returns y the same way. */
        __m128 process (__m128 x) noexcept
        {
            // Lanes 2 and 3 of the sum are 0 x x + s1 and are not used.
            const __m128 y = flush (_mm_add_ps (_mm_mul_ps (c0, x), state));
            const __m128 both = _mm_movelh_ps (y, y);
            const __m128 carried = _mm_movehl_ps (_mm_setzero_ps(), state); // s1 left, s1 right, 0, 0
            state = flush (_mm_add_ps (_mm_sub_ps (_mm_mul_ps (c12, x), _mm_mul_ps (c34, both)), carried));
            return both;
        }

        void store (BiquadSection& l, BiquadSection& r) const noexcept
        {
            const __m128 sides = _mm_shuffle_ps (state, state, _MM_SHUFFLE (3, 1, 2, 0)); // l.s0 l.s1 r.s0 r.s1
            _mm_storel_pi (reinterpret_cast<__m64*> (l.state.data()), sides);
            _mm_storeh_pi (reinterpret_cast<__m64*> (r.state.data()), sides);
        }
    };

    Section a;
    Section b;

    StereoSections (const AntiAliasFilter& l, const AntiAliasFilter& r) noexcept
        : a (l.sections[0], r.sections[0])
        , b (l.sections[1], r.sections[1])
    {
    }

    /** flushFloat per lane. The exponent field plus one exponent step is
        above one step exactly for normal finite values: a zero or subnormal
        exponent stays at one step, the all-ones exponent of infinity and NaN
        turns the sum negative. */
    static __m128 flush (__m128 x) noexcept
    {
        const __m128i exponent = _mm_and_si128 (_mm_castps_si128 (x), _mm_set1_epi32 (0x7f800000));
        const __m128i shifted = _mm_add_epi32 (exponent, _mm_set1_epi32 (0x00800000));
        const __m128i normal = _mm_cmpgt_epi32 (shifted, _mm_set1_epi32 (0x00800000));
        return _mm_and_ps (x, _mm_castsi128_ps (normal));
    }

    /** One frame of both sides through both sections; returns (left, right, left, right). */
    __m128 process (float left, float right) noexcept
    {
        const __m128 pair = flush (_mm_unpacklo_ps (_mm_set_ss (left), _mm_set_ss (right)));
        return b.process (a.process (_mm_movelh_ps (pair, pair)));
    }

    static float lane (__m128 v, int index) noexcept
    {
        return index == 0 ? _mm_cvtss_f32 (v) : _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1)));
    }

    void store (AntiAliasFilter& l, AntiAliasFilter& r) const noexcept
    {
        a.store (l.sections[0], r.sections[0]);
        b.store (l.sections[1], r.sections[1]);
    }
};

/** Whether every value seen is a normal finite float, lane by lane: the
    exponent field plus one exponent step is above one step exactly for
    normal finite values (the flush's own test). The tests run off the
    recurrence, in the throughput its latency leaves free. */
struct NormalWatch
{
    __m128i all = _mm_set1_epi32 (-1);

    static __m128i normalOf (__m128 x) noexcept
    {
        const __m128i exponent = _mm_and_si128 (_mm_castps_si128 (x), _mm_set1_epi32 (0x7f800000));
        const __m128i shifted = _mm_add_epi32 (exponent, _mm_set1_epi32 (0x00800000));
        return _mm_cmpgt_epi32 (shifted, _mm_set1_epi32 (0x00800000));
    }

    void see (__m128 x) noexcept { all = _mm_and_si128 (all, normalOf (x)); }

    void see (__m128 a, __m128 b, __m128 c) noexcept
    {
        all = _mm_and_si128 (all, _mm_and_si128 (_mm_and_si128 (normalOf (a), normalOf (b)), normalOf (c)));
    }

    bool allNormal() const noexcept { return _mm_movemask_epi8 (all) == 0xffff; }
};

/** Both sections of both sides in one register per value, pipelined by one
    frame: lanes (first section left, first section right, second section
    left, second section right). In each step the first sections take frame
    f while the second sections take the first sections' output of frame
    f - 1, so one multiply-add and one flush of each value serve all four
    lanes. Every lane runs the scalar section's single precision operations
    in the same order: y = c0 x + s0, s0 = c1 x - c3 y + s1, s1 = c2 x - c4 y,
    each flushed. The second sections' inputs are flushed outputs already,
    which a flush leaves as they are. */
struct PipelinedSections
{
    __m128 c0, c1, c2, c3, c4, s0, s1;

    PipelinedSections (const AntiAliasFilter& l, const AntiAliasFilter& r) noexcept
    {
        const auto& la = l.sections[0];
        const auto& ra = r.sections[0];
        const auto& lb = l.sections[1];
        const auto& rb = r.sections[1];
        const auto coefficient = [&] (size_t k)
        { return _mm_setr_ps (la.coefficients[k], ra.coefficients[k], lb.coefficients[k], rb.coefficients[k]); };
        c0 = coefficient (0);
        c1 = coefficient (1);
        c2 = coefficient (2);
        c3 = coefficient (3);
        c4 = coefficient (4);
        s0 = _mm_setr_ps (la.state[0], ra.state[0], lb.state[0], rb.state[0]);
        s1 = _mm_setr_ps (la.state[1], ra.state[1], lb.state[1], rb.state[1]);
    }

    /** (left, right, 0, 0) of a frame pair. */
    static __m128 loadPair (const std::array<float, 2>& frame) noexcept
    {
        return _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (frame.data()));
    }

    /** The second sections' outputs (lanes 2 and 3) into a pair. */
    static void storeSecond (__m128 y, std::array<float, 2>& pair) noexcept
    {
        _mm_storeh_pi (reinterpret_cast<__m64*> (pair.data()), y);
    }

    /** One step on the four lane inputs x; returns the four outputs. */
    __m128 step (__m128 x) noexcept { return stepFlushed (StereoSections::flush (x)); }

    /** step on inputs that are flushed already. */
    __m128 stepFlushed (__m128 x) noexcept
    {
        const __m128 y = StereoSections::flush (_mm_add_ps (_mm_mul_ps (c0, x), s0));
        s0 = StereoSections::flush (_mm_add_ps (_mm_sub_ps (_mm_mul_ps (c1, x), _mm_mul_ps (c3, y)), s1));
        s1 = StereoSections::flush (_mm_sub_ps (_mm_mul_ps (c2, x), _mm_mul_ps (c4, y)));
        return y;
    }

    /** step without its flushes, for runs in which every value stays a
        normal finite float: while the inputs, y = c0 x + s0 and both states
        before their flush are normal, each flush would leave its value as it
        is, so this is step bit for bit. The watch sees y and both states;
        the caller has seen the inputs (the second sections' inputs are the
        first sections' y). */
    __m128 stepUnflushed (__m128 x, NormalWatch& watch) noexcept
    {
        const __m128 y = _mm_add_ps (_mm_mul_ps (c0, x), s0);
        s0 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (c1, x), _mm_mul_ps (c3, y)), s1);
        s1 = _mm_sub_ps (_mm_mul_ps (c2, x), _mm_mul_ps (c4, y));
        watch.see (y, s0, s1);
        return y;
    }

    /** A step of the first sections alone on the frame pair (left, right, 0, 0). */
    __m128 firstStep (__m128 pair) noexcept
    {
        const __m128 kept0 = s0;
        const __m128 kept1 = s1;
        const __m128 y = step (pair);
        s0 = _mm_shuffle_ps (s0, kept0, _MM_SHUFFLE (3, 2, 1, 0));
        s1 = _mm_shuffle_ps (s1, kept1, _MM_SHUFFLE (3, 2, 1, 0));
        return y;
    }

    /** A step of the second sections alone on the first sections' last outputs (lanes 0 and 1 of y). */
    __m128 lastStep (__m128 y) noexcept
    {
        const __m128 kept0 = s0;
        const __m128 kept1 = s1;
        const __m128 out = step (_mm_movelh_ps (_mm_setzero_ps(), y));
        s0 = _mm_shuffle_ps (kept0, s0, _MM_SHUFFLE (3, 2, 1, 0));
        s1 = _mm_shuffle_ps (kept1, s1, _MM_SHUFFLE (3, 2, 1, 0));
        return out;
    }

    void store (AntiAliasFilter& l, AntiAliasFilter& r) const noexcept
    {
        alignas (16) std::array<float, 4> first{};
        alignas (16) std::array<float, 4> second{};
        _mm_store_ps (first.data(), s0);
        _mm_store_ps (second.data(), s1);
        l.sections[0].state = { first[0], second[0] };
        r.sections[0].state = { first[1], second[1] };
        l.sections[1].state = { first[2], second[2] };
        r.sections[1].state = { first[3], second[3] };
    }
};
#endif

} // namespace

std::array<float, 2> antiAliasFramePair (std::array<AntiAliasFilter, 2>& filters,
                                         const std::array<float, 4>& left,
                                         const std::array<float, 4>& right,
                                         int count) noexcept
{
#if defined(__SSE2__)
    const int n = std::clamp (count, 0, 4);
    if (filters[0].factor != 1 && filters[1].factor != 1 && n > 0)
    {
        StereoSections sections (filters[0], filters[1]);
        __m128 y = _mm_setzero_ps();
        for (size_t i = 0; i < static_cast<size_t> (n); ++i)
            y = sections.process (left[i], right[i]);
        sections.store (filters[0], filters[1]);
        return { StereoSections::lane (y, 0), StereoSections::lane (y, 1) };
    }
#endif
    return { antiAliasFrames (filters[0], left, count), antiAliasFrames (filters[1], right, count) };
}

namespace
{

using Frame = std::array<float, 2>;

#if defined(__SSE2__)
/** The pipelined steps over a run of N frames a sample (N = 1, 2 or 4) in
    one straight loop. The first step has no earlier frame for the second
    sections and the last has no new frame for the first sections: those
    keep their state. While the first sections take frame f, the second
    take frame f - 1, so the second sections' output after the step on the
    first frame of sample i + 1 is sample i's output. With N even, frames
    come in pairs, flushed together (the second sections' inputs are
    flushed outputs already).

    Unflushed, the steps between the first and the last skip the flushes
    (stepUnflushed) on inputs known to be normal; the watch then tells
    whether the run was exact, and the caller runs it again flushed when it
    was not. */
template <int N, bool unflushed>
[[gnu::always_inline]] inline void pipelinedSamples (
    PipelinedSections& sections, const Frame* frames, size_t samples, Frame* out, NormalWatch& watch) noexcept
{
    const auto middleStep = [&] (__m128 x)
    {
        if constexpr (unflushed)
            return sections.stepUnflushed (x, watch);
        else
            return sections.stepFlushed (StereoSections::flush (x));
    };

    __m128 y = sections.firstStep (PipelinedSections::loadPair (frames[0]));
    const Frame* next = frames + 1;
    Frame* const lastOut = out + (samples - 1);

    for (; out != lastOut; ++out)
    {
        if constexpr (N == 1)
        {
            y = middleStep (_mm_movelh_ps (PipelinedSections::loadPair (*next), y));
            ++next;
        }
        else
        {
            for (int k = 0; k < N; k += 2, next += 2)
            {
                const __m128 raw = _mm_loadu_ps (next->data());
                const __m128 two = unflushed ? raw : StereoSections::flush (raw);
                if constexpr (unflushed)
                {
                    y = sections.stepUnflushed (_mm_movelh_ps (two, y), watch);
                    y = sections.stepUnflushed (_mm_shuffle_ps (two, y, _MM_SHUFFLE (1, 0, 3, 2)), watch);
                }
                else
                {
                    y = sections.stepFlushed (_mm_movelh_ps (two, y));
                    y = sections.stepFlushed (_mm_shuffle_ps (two, y, _MM_SHUFFLE (1, 0, 3, 2)));
                }
            }
        }
        PipelinedSections::storeSecond (y, *out);
    }

    for (int k = 1; k < N; ++k, ++next)
        y = middleStep (_mm_movelh_ps (PipelinedSections::loadPair (*next), y));
    PipelinedSections::storeSecond (sections.lastStep (y), *out);
}

/** True when every value of the frames and of the filters' states is a normal finite float. */
inline bool startsNormal (const PipelinedSections& sections, const Frame* frames, size_t count) noexcept
{
    NormalWatch watch;
    watch.see (sections.s0, sections.s1, sections.s1);
    size_t f = 0;
    for (; f + 2 <= count; f += 2)
        watch.see (_mm_loadu_ps (frames[f].data()));
    if (f < count)
    {
        const __m128 pair = PipelinedSections::loadPair (frames[f]);
        watch.see (_mm_movelh_ps (pair, pair));
    }
    return watch.allNormal();
}

/** pipelinedSamples, unflushed where the run starts normal and stays so, else flushed. */
template <int N>
[[gnu::always_inline]] inline void
pipelinedRun (PipelinedSections& sections, const Frame* frames, size_t samples, Frame* out) noexcept
{
    NormalWatch watch;
    if (startsNormal (sections, frames, samples * N))
    {
        const PipelinedSections start = sections;
        pipelinedSamples<N, true> (sections, frames, samples, out, watch);
        if (watch.allNormal())
            return;
        sections = start; // a value left the normal range: the flushes matter
    }
    pipelinedSamples<N, false> (sections, frames, samples, out, watch);
}

/** One voice's pipelined run of N frames a sample, unflushed, taken one
    output sample at a time, so that two voices' runs can share a loop: the
    steps of pipelinedSamples<N, true> in the same order. */
template <int N>
struct UnflushedRoad
{
    PipelinedSections& sections;
    const Frame* next;
    Frame* out;
    NormalWatch watch{};
    __m128 y = _mm_setzero_ps();

    [[gnu::always_inline]] void begin() noexcept
    {
        y = sections.firstStep (PipelinedSections::loadPair (*next));
        ++next;
    }

    /** The frames up to the second sections' output of the next sample. */
    [[gnu::always_inline]] void middleSample() noexcept
    {
        if constexpr (N == 1)
        {
            y = sections.stepUnflushed (_mm_movelh_ps (PipelinedSections::loadPair (*next), y), watch);
            ++next;
        }
        else
        {
            for (int k = 0; k < N; k += 2, next += 2)
            {
                const __m128 two = _mm_loadu_ps (next->data());
                y = sections.stepUnflushed (_mm_movelh_ps (two, y), watch);
                y = sections.stepUnflushed (_mm_shuffle_ps (two, y, _MM_SHUFFLE (1, 0, 3, 2)), watch);
            }
        }
        PipelinedSections::storeSecond (y, *out);
        ++out;
    }

    [[gnu::always_inline]] void end() noexcept
    {
        for (int k = 1; k < N; ++k, ++next)
            y = sections.stepUnflushed (_mm_movelh_ps (PipelinedSections::loadPair (*next), y), watch);
        PipelinedSections::storeSecond (sections.lastStep (y), *out);
    }
};

/** The pipelined steps for any frames per sample, counting frames. */
[[gnu::always_inline]] inline void pipelinedSamplesCounted (
    PipelinedSections& sections, const Frame* frames, size_t samples, int framesPerSample, Frame* out) noexcept
{
    const size_t total = samples * static_cast<size_t> (framesPerSample);
    __m128 y = sections.firstStep (PipelinedSections::loadPair (frames[0]));
    size_t sample = 0;
    int framesLeft = framesPerSample;
    for (size_t f = 1; f < total; ++f)
    {
        y = sections.step (_mm_movelh_ps (PipelinedSections::loadPair (frames[f]), y));
        // The second sections just took the last frame of a sample.
        if (--framesLeft == 0)
        {
            PipelinedSections::storeSecond (y, out[sample++]);
            framesLeft = framesPerSample;
        }
    }
    PipelinedSections::storeSecond (sections.lastStep (y), out[sample]);
}
#endif

/** antiAliasSampleRun, written once for every instruction set it is built for. */
[[gnu::always_inline]] inline void sampleRunBody (
    std::array<AntiAliasFilter, 2>& filters, const Frame* frames, int samples, int framesPerSample, Frame* out) noexcept
{
    const int n = std::clamp (framesPerSample, 1, 4);
    if (samples <= 0)
        return;
    const auto count = static_cast<size_t> (samples);
    const auto step = static_cast<size_t> (n);

    const bool filtered0 = filters[0].factor != 1;
    const bool filtered1 = filters[1].factor != 1;
    if (!filtered0 && !filtered1)
    {
        // Both filters pass frames through: each sample is its last frame.
        for (size_t s = 0; s < count; ++s)
            out[s] = frames[s * step + step - 1];
        return;
    }

#if defined(__SSE2__)
    if (filtered0 && filtered1)
    {
        PipelinedSections sections (filters[0], filters[1]);
        switch (n)
        {
            case 1:
                pipelinedRun<1> (sections, frames, count, out);
                break;
            case 2:
                pipelinedRun<2> (sections, frames, count, out);
                break;
            case 4:
                pipelinedRun<4> (sections, frames, count, out);
                break;
            default:
                pipelinedSamplesCounted (sections, frames, count, n, out);
                break;
        }
        sections.store (filters[0], filters[1]);
        return;
    }
#endif

    for (size_t s = 0; s < count; ++s)
    {
        std::array<float, 4> left{};
        std::array<float, 4> right{};
        for (size_t i = 0; i < step; ++i)
        {
            left[i] = frames[s * step + i][0];
            right[i] = frames[s * step + i][1];
        }
        out[s] = antiAliasFramePair (filters, left, right, n);
    }
}

/** Whether two voices' runs can share the pipelined loop: every filter
    filtered, 1, 2 or 4 frames a sample. */
inline bool pairsInOneLoop (const std::array<AntiAliasFilter, 2>& a,
                            const std::array<AntiAliasFilter, 2>& b,
                            int samples,
                            int framesPerSample) noexcept
{
    const bool filtered = a[0].factor != 1 && a[1].factor != 1 && b[0].factor != 1 && b[1].factor != 1;
    return filtered && samples > 0 && (framesPerSample == 1 || framesPerSample == 2 || framesPerSample == 4);
}

#if defined(__SSE2__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VELMOR_HAS_VEX_CLONE 1

/** The same operations in their three-operand AVX encodings, which save the
    register copies the two-operand SSE forms need. Only 128-bit lanes and no
    fused multiply-add: every value is the one the SSE form computes. */
[[gnu::target ("avx")]] void antiAliasSampleRunVex (
    std::array<AntiAliasFilter, 2>& filters, const Frame* frames, int samples, int framesPerSample, Frame* out) noexcept
{
    sampleRunBody (filters, frames, samples, framesPerSample, out);
}

/** True where the processor and the system support AVX. */
bool detectVexForm() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx") != 0;
}

const bool vexFormAvailable = detectVexForm();

#if defined(__GNUC__) && !defined(__clang__)
#define VELMOR_HAS_WIDE_PAIR 1
#pragma GCC push_options
#pragma GCC target("avx2")

/** Two voices' pipelined sections in one 256-bit register per value: voice
    A's four lanes low, voice B's high. Every lane runs the operations of
    PipelinedSections::stepUnflushed on its own values (AVX2, no fused
    multiply-add), so each voice's values are the ones its own run computes,
    at half the instructions. */
struct WidePairSections
{
    __m256 c0, c1, c2, c3, c4, s0, s1;

    static __m256 join (__m128 low, __m128 high) noexcept
    {
        return _mm256_insertf128_ps (_mm256_castps128_ps256 (low), high, 1);
    }
    static __m128 low (__m256 v) noexcept { return _mm256_castps256_ps128 (v); }
    static __m128 high (__m256 v) noexcept { return _mm256_extractf128_ps (v, 1); }

    WidePairSections (const PipelinedSections& a, const PipelinedSections& b) noexcept
        : c0 (join (a.c0, b.c0))
        , c1 (join (a.c1, b.c1))
        , c2 (join (a.c2, b.c2))
        , c3 (join (a.c3, b.c3))
        , c4 (join (a.c4, b.c4))
        , s0 (join (a.s0, b.s0))
        , s1 (join (a.s1, b.s1))
    {
    }

    void split (PipelinedSections& a, PipelinedSections& b) const noexcept
    {
        a.s0 = low (s0);
        a.s1 = low (s1);
        b.s0 = high (s0);
        b.s1 = high (s1);
    }

    static __m256i normalOf (__m256 x) noexcept
    {
        const __m256i exponent = _mm256_and_si256 (_mm256_castps_si256 (x), _mm256_set1_epi32 (0x7f800000));
        const __m256i shifted = _mm256_add_epi32 (exponent, _mm256_set1_epi32 (0x00800000));
        return _mm256_cmpgt_epi32 (shifted, _mm256_set1_epi32 (0x00800000));
    }

    __m256 stepUnflushed (__m256 x, __m256i& watch) noexcept
    {
        const __m256 y = _mm256_add_ps (_mm256_mul_ps (c0, x), s0);
        s0 = _mm256_add_ps (_mm256_sub_ps (_mm256_mul_ps (c1, x), _mm256_mul_ps (c3, y)), s1);
        s1 = _mm256_sub_ps (_mm256_mul_ps (c2, x), _mm256_mul_ps (c4, y));
        watch = _mm256_and_si256 (watch, _mm256_and_si256 (_mm256_and_si256 (normalOf (y), normalOf (s0)), normalOf (s1)));
        return y;
    }
};

/** UnflushedRoad<N>::middleSample for both roads at once, samples times. */
template <int N>
[[gnu::always_inline]] inline void
widePairMiddleSamples (UnflushedRoad<N>& roadA, UnflushedRoad<N>& roadB, size_t samples) noexcept
{
    WidePairSections sections (roadA.sections, roadB.sections);
    __m256 y = WidePairSections::join (roadA.y, roadB.y);
    __m256i watch = _mm256_set1_epi32 (-1);
    const Frame* nextA = roadA.next;
    const Frame* nextB = roadB.next;
    for (size_t i = 0; i < samples; ++i)
    {
        if constexpr (N == 1)
        {
            const __m256 pair =
                WidePairSections::join (PipelinedSections::loadPair (*nextA), PipelinedSections::loadPair (*nextB));
            y = sections.stepUnflushed (_mm256_shuffle_ps (pair, y, _MM_SHUFFLE (1, 0, 1, 0)), watch);
            ++nextA;
            ++nextB;
        }
        else
        {
            for (int k = 0; k < N; k += 2, nextA += 2, nextB += 2)
            {
                const __m256 two = WidePairSections::join (_mm_loadu_ps (nextA->data()), _mm_loadu_ps (nextB->data()));
                y = sections.stepUnflushed (_mm256_shuffle_ps (two, y, _MM_SHUFFLE (1, 0, 1, 0)), watch);
                y = sections.stepUnflushed (_mm256_shuffle_ps (two, y, _MM_SHUFFLE (1, 0, 3, 2)), watch);
            }
        }
        PipelinedSections::storeSecond (WidePairSections::low (y), roadA.out[i]);
        PipelinedSections::storeSecond (WidePairSections::high (y), roadB.out[i]);
    }
    sections.split (roadA.sections, roadB.sections);
    roadA.y = WidePairSections::low (y);
    roadB.y = WidePairSections::high (y);
    roadA.next = nextA;
    roadB.next = nextB;
    roadA.out += samples;
    roadB.out += samples;
    roadA.watch.all = _mm_and_si128 (roadA.watch.all, _mm256_castsi256_si128 (watch));
    roadB.watch.all = _mm_and_si128 (roadB.watch.all, _mm256_extracti128_si256 (watch, 1));
}

/** pipelinedPairRun with the middle samples of both voices in 256-bit registers. */
template <int N>
[[gnu::always_inline]] inline void widePairRun (PipelinedSections& a,
                                                const Frame* framesA,
                                                Frame* outA,
                                                PipelinedSections& b,
                                                const Frame* framesB,
                                                Frame* outB,
                                                size_t samples) noexcept
{
    const size_t frames = samples * N;
    if (!startsNormal (a, framesA, frames) || !startsNormal (b, framesB, frames))
    {
        pipelinedRun<N> (a, framesA, samples, outA);
        pipelinedRun<N> (b, framesB, samples, outB);
        return;
    }

    const PipelinedSections startA = a;
    const PipelinedSections startB = b;
    UnflushedRoad<N> roadA{ a, framesA, outA };
    UnflushedRoad<N> roadB{ b, framesB, outB };
    roadA.begin();
    roadB.begin();
    widePairMiddleSamples<N> (roadA, roadB, samples - 1);
    roadA.end();
    roadB.end();

    // A value left the normal range: that voice's flushes matter.
    NormalWatch unused;
    if (!roadA.watch.allNormal())
    {
        a = startA;
        pipelinedSamples<N, false> (a, framesA, samples, outA, unused);
    }
    if (!roadB.watch.allNormal())
    {
        b = startB;
        pipelinedSamples<N, false> (b, framesB, samples, outB, unused);
    }
}

/** antiAliasSampleRunPair with both voices in the halves of 256-bit registers. */
void antiAliasSampleRunPairWide (std::array<AntiAliasFilter, 2>& filtersA,
                                 const Frame* framesA,
                                 Frame* outA,
                                 std::array<AntiAliasFilter, 2>& filtersB,
                                 const Frame* framesB,
                                 Frame* outB,
                                 int samples,
                                 int framesPerSample) noexcept
{
    if (!pairsInOneLoop (filtersA, filtersB, samples, framesPerSample))
    {
        antiAliasSampleRunVex (filtersA, framesA, samples, framesPerSample, outA);
        antiAliasSampleRunVex (filtersB, framesB, samples, framesPerSample, outB);
        return;
    }
    PipelinedSections a (filtersA[0], filtersA[1]);
    PipelinedSections b (filtersB[0], filtersB[1]);
    const auto count = static_cast<size_t> (samples);
    if (framesPerSample == 1)
        widePairRun<1> (a, framesA, outA, b, framesB, outB, count);
    else if (framesPerSample == 2)
        widePairRun<2> (a, framesA, outA, b, framesB, outB, count);
    else
        widePairRun<4> (a, framesA, outA, b, framesB, outB, count);
    a.store (filtersA[0], filtersA[1]);
    b.store (filtersB[0], filtersB[1]);
}

#pragma GCC pop_options

/** True where the processor and the system support AVX2. */
bool detectWidePairForm() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}

const bool widePairFormAvailable = detectWidePairForm();
#else
#define VELMOR_HAS_WIDE_PAIR 0
#endif

#else
#define VELMOR_HAS_VEX_CLONE 0
#define VELMOR_HAS_WIDE_PAIR 0
#endif

} // namespace

void antiAliasSampleRun (std::array<AntiAliasFilter, 2>& filters,
                         const std::array<float, 2>* frames,
                         int samples,
                         int framesPerSample,
                         std::array<float, 2>* out) noexcept
{
#if defined(__SSE2__) && VELMOR_HAS_VEX_CLONE
    if (vexFormAvailable)
    {
        antiAliasSampleRunVex (filters, frames, samples, framesPerSample, out);
        return;
    }
#endif
    antiAliasSampleRunPortable (filters, frames, samples, framesPerSample, out);
}

void antiAliasSampleRunPortable (std::array<AntiAliasFilter, 2>& filters,
                                 const std::array<float, 2>* frames,
                                 int samples,
                                 int framesPerSample,
                                 std::array<float, 2>* out) noexcept
{
    sampleRunBody (filters, frames, samples, framesPerSample, out);
}

void antiAliasSampleRunPair (std::array<AntiAliasFilter, 2>& filtersA,
                             const std::array<float, 2>* framesA,
                             std::array<float, 2>* outA,
                             std::array<AntiAliasFilter, 2>& filtersB,
                             const std::array<float, 2>* framesB,
                             std::array<float, 2>* outB,
                             int samples,
                             int framesPerSample) noexcept
{
#if defined(__SSE2__) && VELMOR_HAS_VEX_CLONE && VELMOR_HAS_WIDE_PAIR
    if (widePairFormAvailable)
    {
        antiAliasSampleRunPairWide (filtersA, framesA, outA, filtersB, framesB, outB, samples, framesPerSample);
        return;
    }
#endif
    // In 128-bit registers two interleaved voices need more registers than
    // there are: measured, the spills ate what the overlap gained.
    antiAliasSampleRun (filtersA, framesA, samples, framesPerSample, outA);
    antiAliasSampleRun (filtersB, framesB, samples, framesPerSample, outB);
}

void antiAliasSampleRunPairPortable (std::array<AntiAliasFilter, 2>& filtersA,
                                     const std::array<float, 2>* framesA,
                                     std::array<float, 2>* outA,
                                     std::array<AntiAliasFilter, 2>& filtersB,
                                     const std::array<float, 2>* framesB,
                                     std::array<float, 2>* outB,
                                     int samples,
                                     int framesPerSample) noexcept
{
    sampleRunBody (filtersA, framesA, samples, framesPerSample, outA);
    sampleRunBody (filtersB, framesB, samples, framesPerSample, outB);
}

float antiAliasFrames (AntiAliasFilter& filter, const std::array<float, 4>& frames, int count) noexcept
{
    const int n = std::clamp (count, 0, 4);
    if (filter.factor == 1)
        return n > 0 ? frames[static_cast<size_t> (n - 1)] : 0.0f;

    SectionPair sections (filter);
    float y = 0.0f;
    for (int i = 0; i < n; ++i)
        y = sections.process (frames[static_cast<size_t> (i)]);
    sections.store (filter);
    return y;
}

} // namespace sampleRender

} // namespace velmor
