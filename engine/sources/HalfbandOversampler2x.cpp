/*
 * Doubles or halves a signal's sample rate with two chains of three first-order all-pass sections,
 * and brings runs of stereo frames down to one output each. The two directions keep separate
 * states in the caller's object, and each call continues where the last one in its direction
 * stopped, so samples must arrive in order. decimateStereoFrames chooses the AVX or the baseline
 * path once a call; with SSE2 or AVX the decimating states are copied into locals, stepped through
 * the run and written back at its end. The paths leave the states in the same layout, so
 * successive calls may take different ones. The four stage references must name four separate
 * objects, since the write-back of one would overwrite another's.
 */
#include "engine/sources/HalfbandOversampler2x.h"
#include "engine/sources/HalfbandStereoDecimation.h"

#include <cmath>
#include <cstddef>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace velmor
{

namespace
{

/** All-pass coefficients of the two polyphase branches. */
constexpr double branchA[3]{ 0.04536216434896102, 0.33714968797907396, 0.7080641363635387 };
// Each coefficient in both tables lies between 0 and 1, which keeps every section's pole inside
// the unit circle, so a state dies away once the input stops. Index i of both tables is used in
// the same step of the paired loops, so the tables must keep equal lengths.
constexpr double branchB[3]{ 0.1680874812345023, 0.5223778543083539, 0.8974455911727723 };

/** States below this are dropped so that no denormal tail remains. */
constexpr double stateFloor = 1.0e-25;

#if defined(__SSE2__)
/** Both branches side by side: lane 0 runs branch A, lane 1 branch B, each
    with the same double precision operations in the same order as a chain
    on its own (y = c x + s, s = x - c y, a state below the floor in
    magnitude becomes +0, NaN is kept). */
__m128d allpassChainPair (double (&statesA)[3], double (&statesB)[3], __m128d x) noexcept
{
    // All bits but the sign: the AND below takes the absolute value, so small negative states are
    // caught too.
    const __m128d magnitudeMask = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffLL));
    const __m128d floor = _mm_set1_pd (stateFloor);
    __m128d in = x;

    for (int i = 0; i < 3; ++i)
    {
        // _mm_set_pd takes the high lane first, hence branch B before branch A.
        const __m128d c = _mm_set_pd (branchB[i], branchA[i]);
        const __m128d state = _mm_loadh_pd (_mm_load_sd (&statesA[i]), &statesB[i]);
        const __m128d y = _mm_add_pd (_mm_mul_pd (c, in), state);
        // The new state needs this step's y, not the old state, so it can only follow the line
        // above.
        const __m128d s = _mm_sub_pd (in, _mm_mul_pd (c, y));
        // The comparison is false for NaN, so its mask is zero there and the andnot below lets the
        // NaN through; a small state gets an all-ones mask and is cleared to +0.
        const __m128d small = _mm_cmplt_pd (_mm_and_pd (s, magnitudeMask), floor);
        const __m128d kept = _mm_andnot_pd (small, s);
        _mm_storel_pd (&statesA[i], kept);
        _mm_storeh_pd (&statesB[i], kept);
        in = y;
    }

    // Lane 0 holds the third section's output of branch A, lane 1 that of branch B.
    return in;
}
#endif

double allpassChain (const double (&coefficients)[3], double (&states)[3], double x) noexcept
{
    double in = x;

    for (int i = 0; i < 3; ++i)
    {
        // Reads the state of the previous sample before it is replaced below. From a cleared state
        // with coefficient 0.5224, an input of 1 gives y = 0.5224 and leaves s = 1 - 0.5224 *
        // 0.5224 = 0.7271; an input of 0 next gives y = 0.7271.
        const double y = coefficients[i] * in + states[i];
        double s = in - coefficients[i] * y;
        // NaN fails this test and stays in the state, as in the paired form; a state of -1e-26
        // becomes 0.
        if (std::abs (s) < stateFloor)
            s = 0.0;
        states[i] = s;
        in = y;
    }

    return in;
}

} // namespace

// Both branches get the same x at the low rate; branch A's output is the earlier of the two
// samples and branch B's the later. Neither is scaled, and the decimating states are not touched.
void HalfbandOversampler2x::upsample (double x, double& first, double& second) noexcept
{
#if defined(__SSE2__)
    const __m128d out = allpassChainPair (upStatesA, upStatesB, _mm_set1_pd (x));
    first = _mm_cvtsd_f64 (out);
    second = _mm_cvtsd_f64 (_mm_unpackhi_pd (out, out));
#else
    upsampleOneBranchAtATime (x, first, second);
#endif
}

// Each branch sees one sample of the pair, so the filter runs at the low rate: a goes to branch A,
// b to branch B. Branch B's output is held back one call, so b first counts in the next result.
double HalfbandOversampler2x::downsample (double a, double b) noexcept
{
#if defined(__SSE2__)
    const __m128d out = allpassChainPair (downStatesA, downStatesB, _mm_set_pd (b, a));
    const double outA = _mm_cvtsd_f64 (out);
    const double outB = _mm_cvtsd_f64 (_mm_unpackhi_pd (out, out));
    // Must read delayedBranch before the next line replaces it. After clearing it is 0, so the
    // first result is half of branch A's output alone.
    const double result = (outA + delayedBranch) * 0.5;
    delayedBranch = outB;
    return result;
#else
    return downsampleOneBranchAtATime (a, b);
#endif
}

// Works on the same states as upsample, so the two can be mixed from sample to sample.
void HalfbandOversampler2x::upsampleOneBranchAtATime (double x, double& first, double& second) noexcept
{
    first = allpassChain (branchA, upStatesA, x);
    second = allpassChain (branchB, upStatesB, x);
}

double HalfbandOversampler2x::downsampleOneBranchAtATime (double a, double b) noexcept
{
    // The chains share no state, so their order does not matter; only the delayed output ties them
    // together, below.
    const double outA = allpassChain (branchA, downStatesA, a);
    const double outB = allpassChain (branchB, downStatesB, b);
    const double result = (outA + delayedBranch) * 0.5;
    delayedBranch = outB;
    return result;
}

namespace
{

/** Calls run with the frame count 4, 3, 2 or (for any other) 1 as a
    compile-time constant, for the loops made for each. */
template <typename Run>
[[maybe_unused]] void byFrameCount (int framesPerSample, Run&& run) noexcept
{
    // The count travels in the argument's type, so the callee can use it as a template argument
    // and drop the branches for other counts at compile time.
    switch (framesPerSample)
    {
        case 4:
            run (std::integral_constant<int, 4>{});
            return;
        case 3:
            run (std::integral_constant<int, 3>{});
            return;
        case 2:
            run (std::integral_constant<int, 2>{});
            return;
        default:
            run (std::integral_constant<int, 1>{});
            return;
    }
}

} // namespace

#if defined(__SSE2__)
namespace
{

/** One decimating stage held in registers: its branch states side by side
    (A in lane 0, B in lane 1) and its delayed branch output. */
struct HeldStage
{
    // These are copies: the object's own states stay out of date until storeInto runs.
    __m128d states[3];
    double delayed;

    // Takes only the decimating half of the object; the interpolating states are neither read here
    // nor written by storeInto.
    explicit HeldStage (const HalfbandOversampler2x& o) noexcept
        : states{ _mm_loadh_pd (_mm_load_sd (&o.downStatesA[0]), &o.downStatesB[0]),
                  _mm_loadh_pd (_mm_load_sd (&o.downStatesA[1]), &o.downStatesB[1]),
                  _mm_loadh_pd (_mm_load_sd (&o.downStatesA[2]), &o.downStatesB[2]) }
        , delayed (o.delayedBranch)
    {
    }

    void storeInto (HalfbandOversampler2x& o) const noexcept
    {
        for (int i = 0; i < 3; ++i)
        {
            _mm_storel_pd (&o.downStatesA[i], states[i]);
            _mm_storeh_pd (&o.downStatesB[i], states[i]);
        }
        o.delayedBranch = delayed;
    }

    /** downsample's steps on the held states. */
    [[gnu::always_inline]] double downsample (double a, double b) noexcept
    {
        const __m128d magnitudeMask = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffLL));
        const __m128d floor = _mm_set1_pd (stateFloor);
        __m128d in = _mm_set_pd (b, a);
        for (int i = 0; i < 3; ++i)
        {
            // Same lane order as the states: branch A low, branch B high.
            const __m128d c = _mm_set_pd (branchB[i], branchA[i]);
            const __m128d y = _mm_add_pd (_mm_mul_pd (c, in), states[i]);
            const __m128d s = _mm_sub_pd (in, _mm_mul_pd (c, y));
            const __m128d small = _mm_cmplt_pd (_mm_and_pd (s, magnitudeMask), floor);
            states[i] = _mm_andnot_pd (small, s);
            in = y;
        }
        // Uses the delayed output of the previous call, then replaces it, in the order
        // HalfbandOversampler2x::downsample keeps.
        const double result = (_mm_cvtsd_f64 (in) + delayed) * 0.5;
        delayed = _mm_cvtsd_f64 (_mm_unpackhi_pd (in, in));
        return result;
    }
};

template <int FramesPerSample>
void decimateHeld (HalfbandStereoStages stages,
                   const std::array<float, 2>* frames,
                   int count,
                   std::array<float, 2>* outputs) noexcept
{
    // All four stages are loaded whatever the frame count, so the second-stage references must be
    // valid even where only the first stages run.
    HeldStage leftFirst (stages.leftFirst);
    HeldStage rightFirst (stages.rightFirst);
    HeldStage leftSecond (stages.leftSecond);
    HeldStage rightSecond (stages.rightSecond);
    for (int i = 0; i < count; ++i)
    {
        // The index is widened before the multiplication, so a long run cannot overflow int. At 4
        // frames a sample, sample 5 starts at frame 20.
        const std::array<float, 2>* f = frames + static_cast<ptrdiff_t> (i) * FramesPerSample;
        if constexpr (FramesPerSample == 4)
        {
            // The first stage runs twice for each output, on frames 0 and 1 and then on 2 and 3.
            // The second run starts from the states the first left, so the pairs must stay in time
            // order.
            const double leftA = leftFirst.downsample (f[0][0], f[1][0]);
            const double rightA = rightFirst.downsample (f[0][1], f[1][1]);
            const double leftB = leftFirst.downsample (f[2][0], f[3][0]);
            const double rightB = rightFirst.downsample (f[2][1], f[3][1]);
            // The second stage takes the two first-stage results as its pair. They stay in double
            // between the stages and are rounded to float only here.
            outputs[i] = { static_cast<float> (leftSecond.downsample (leftA, leftB)),
                           static_cast<float> (rightSecond.downsample (rightA, rightB)) };
        }
        else
        {
            // Stays 0 when a sample has one frame; branch B still advances on that 0. At 3 frames
            // a sample, the third is stepped over unread.
            float leftB = 0.0f;
            float rightB = 0.0f;
            if constexpr (FramesPerSample >= 2)
            {
                leftB = f[1][0];
                rightB = f[1][1];
            }
            outputs[i] = { static_cast<float> (leftFirst.downsample (f[0][0], leftB)),
                           static_cast<float> (rightFirst.downsample (f[0][1], rightB)) };
        }
    }
    leftFirst.storeInto (stages.leftFirst);
    rightFirst.storeInto (stages.rightFirst);
    // The second stages ran only at 4 frames; otherwise their objects keep the states they had.
    if constexpr (FramesPerSample == 4)
    {
        leftSecond.storeInto (stages.leftSecond);
        rightSecond.storeInto (stages.rightSecond);
    }
}

} // namespace
#endif

#if defined(__x86_64__) && defined(__GNUC__)
namespace modelframe
{
// A true result lets the AVX code below run, so it must imply that the processor and the system
// support AVX; elsewhere those instructions would trap.
bool wideSamplesAvailable() noexcept; // OscillatorUnitModel.cpp
}

namespace
{

/** Both sides' stages of one rank held in one AVX register each: lanes 0
    and 1 the left side's branches A and B, lanes 2 and 3 the right side's;
    the same operations in the same order as HeldStage, so the same values
    (AVX without fused multiply-adds). */
struct HeldStagePair
{
    __m256d states[3];
    double delayedLeft;
    double delayedRight;

    [[gnu::target ("avx")]] HeldStagePair (const HalfbandOversampler2x& left,
                                           const HalfbandOversampler2x& right) noexcept
        : delayedLeft (left.delayedBranch)
        , delayedRight (right.delayedBranch)
    {
        // Arguments run from lane 3 down to lane 0, so the right side's branch B comes first.
        for (int i = 0; i < 3; ++i)
            states[i] =
                _mm256_set_pd (right.downStatesB[i], right.downStatesA[i], left.downStatesB[i], left.downStatesA[i]);
    }

    [[gnu::target ("avx")]] void storeInto (HalfbandOversampler2x& left, HalfbandOversampler2x& right) const noexcept
    {
        for (int i = 0; i < 3; ++i)
        {
            // _mm256_store_pd requires a 32-byte aligned address.
            alignas (32) double lanes[4];
            _mm256_store_pd (lanes, states[i]);
            left.downStatesA[i] = lanes[0];
            left.downStatesB[i] = lanes[1];
            right.downStatesA[i] = lanes[2];
            right.downStatesB[i] = lanes[3];
        }
        left.delayedBranch = delayedLeft;
        right.delayedBranch = delayedRight;
    }

    /** downsample (a, b) on the left and (c, d) on the right. */
    [[gnu::target ("avx")]] [[gnu::always_inline]] inline void
    downsample (double a, double b, double c, double d, double& left, double& right) noexcept
    {
        // The steps are those of HeldStage::downsample on four lanes. No lane is mixed with
        // another inside the loop, so the left side cannot affect the right.
        const __m256d magnitudeMask = _mm256_castsi256_pd (_mm256_set1_epi64x (0x7fffffffffffffffLL));
        const __m256d floor = _mm256_set1_pd (stateFloor);
        __m256d in = _mm256_set_pd (d, c, b, a);
        for (int i = 0; i < 3; ++i)
        {
            const __m256d k = _mm256_set_pd (branchB[i], branchA[i], branchB[i], branchA[i]);
            const __m256d y = _mm256_add_pd (_mm256_mul_pd (k, in), states[i]);
            const __m256d s = _mm256_sub_pd (in, _mm256_mul_pd (k, y));
            // An ordered comparison, false for NaN, so a NaN state is kept here too.
            const __m256d small = _mm256_cmp_pd (_mm256_and_pd (s, magnitudeMask), floor, _CMP_LT_OQ);
            states[i] = _mm256_andnot_pd (small, s);
            in = y;
        }
        // Splits the register by side: the low half holds the left branches, the high half the
        // right ones, each then finished with its own delayed output.
        const __m128d low = _mm256_castpd256_pd128 (in);
        const __m128d high = _mm256_extractf128_pd (in, 1);
        left = (_mm_cvtsd_f64 (low) + delayedLeft) * 0.5;
        delayedLeft = _mm_cvtsd_f64 (_mm_unpackhi_pd (low, low));
        right = (_mm_cvtsd_f64 (high) + delayedRight) * 0.5;
        delayedRight = _mm_cvtsd_f64 (_mm_unpackhi_pd (high, high));
    }
};

template <int FramesPerSample>
[[gnu::target ("avx")]] [[gnu::noinline]] void decimateHeldWide (HalfbandStereoStages stages,
                                                                 const std::array<float, 2>* frames,
                                                                 int count,
                                                                 std::array<float, 2>* outputs) noexcept
{
    // One pair holds the first stages of both sides, the other the second stages. The second is
    // loaded at every frame count but stepped and stored only at 4.
    HeldStagePair first (stages.leftFirst, stages.rightFirst);
    HeldStagePair second (stages.leftSecond, stages.rightSecond);
    for (int i = 0; i < count; ++i)
    {
        const std::array<float, 2>* f = frames + static_cast<ptrdiff_t> (i) * FramesPerSample;
        double left = 0.0;
        double right = 0.0;
        if constexpr (FramesPerSample == 4)
        {
            double leftA = 0.0;
            double rightA = 0.0;
            double leftB = 0.0;
            double rightB = 0.0;
            // Arguments go by side, then by time: left frames 0 and 1, then right frames 0 and 1.
            first.downsample (f[0][0], f[1][0], f[0][1], f[1][1], leftA, rightA);
            first.downsample (f[2][0], f[3][0], f[2][1], f[3][1], leftB, rightB);
            second.downsample (leftA, leftB, rightA, rightB, left, right);
        }
        else
        {
            float leftB = 0.0f;
            float rightB = 0.0f;
            if constexpr (FramesPerSample >= 2)
            {
                leftB = f[1][0];
                rightB = f[1][1];
            }
            first.downsample (f[0][0], leftB, f[0][1], rightB, left, right);
        }
        outputs[i] = { static_cast<float> (left), static_cast<float> (right) };
    }
    first.storeInto (stages.leftFirst, stages.rightFirst);
    if constexpr (FramesPerSample == 4)
        second.storeInto (stages.leftSecond, stages.rightSecond);
}

} // namespace
#endif

void decimateStereoFrames (HalfbandStereoStages stages,
                           const std::array<float, 2>* frames,
                           int count,
                           int framesPerSample,
                           std::array<float, 2>* outputs) noexcept
{
    // An empty run returns before any state is loaded, leaving states and outputs as they were.
    if (count <= 0)
        return;
#if defined(__x86_64__) && defined(__GNUC__)
    if (modelframe::wideSamplesAvailable())
    {
        // The lambda's parameter is an integral_constant, so its type gives the template argument.
        byFrameCount (framesPerSample,
                      [&] (auto n) { decimateHeldWide<decltype (n)::value> (stages, frames, count, outputs); });
        return;
    }
#endif
    decimateStereoFramesBaseline (stages, frames, count, framesPerSample, outputs);
}

void decimateStereoFramesBaseline (HalfbandStereoStages stages,
                                   const std::array<float, 2>* frames,
                                   int count,
                                   int framesPerSample,
                                   std::array<float, 2>* outputs) noexcept
{
    // Checked again because this function can also be called directly.
    if (count <= 0)
        return;
#if defined(__SSE2__)
    byFrameCount (framesPerSample,
                  [&] (auto n) { decimateHeld<decltype (n)::value> (stages, frames, count, outputs); });
#else
    const auto n = static_cast<ptrdiff_t> (framesPerSample);
    for (int i = 0; i < count; ++i)
    {
        const std::array<float, 2>* f = frames + static_cast<ptrdiff_t> (i) * n;
        std::array<float, 2> out{};
        // The sides share no state, so finishing the left before the right gives the same values
        // as stepping them together.
        for (size_t side = 0; side < 2; ++side)
        {
            auto& first = side == 0 ? stages.leftFirst : stages.rightFirst;
            auto& second = side == 0 ? stages.leftSecond : stages.rightSecond;
            if (framesPerSample == 4)
            {
                // Separate statements fix the order of the two calls. As arguments of one call
                // their order would be unspecified, and both change the first stage's states.
                const double a = first.downsample (f[0][side], f[1][side]);
                const double b = first.downsample (f[2][side], f[3][side]);
                out[side] = static_cast<float> (second.downsample (a, b));
            }
            else
                out[side] = static_cast<float> (first.downsample (f[0][side], n >= 2 ? f[1][side] : 0.0f));
        }
        // Written only after all frames of sample i are read.
        outputs[i] = out;
    }
#endif
}

} // namespace velmor
