#include "engine/voice/VoiceFilterLaneSteps.h"
#include "engine/voice/VoiceFilterPathSteps.h"
#include "engine/voice/VoiceFilterPipelineSteps.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

// The pipelined runs of the serial plan (a first filter fully wet) against
// the scalar frames for run lengths up to the longest a run takes (every
// one to 136, then every ninth, so every remainder of the groups), with one
// frame turned at every position near the run's ends and every
// fifth in between (so the first or only
// the second filter stops at every position of a group, before, inside and
// after the lag), from states near the flush edge or not finite, on signals
// loud, ordinary or quiet enough to cross that edge. The SSE2 form and,
// where the processor has it, the AVX form must give the scalar frames'
// outputs and states bit for bit, write nothing past the last frame taken,
// and hand a run back only with its states untouched.

namespace
{

using velmor::filterLaneSteps::laneBlockHandedBack;
using velmor::filterLaneSteps::pipelineFrames;
using velmor::settledTwinSteps::SettledTwinSettings;
using velmor::settledTwinSteps::SettledTwinStates;
using Frames = std::vector<std::array<float, 2>>;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

SettledTwinSettings settingsAt (double cutoff, double damping, float mix, bool held, bool bypassed = false)
{
    const double g = std::tan (3.141592653589793 * cutoff);
    const double a1 = 1.0 / (1.0 + g * (g + damping));
    return { static_cast<float> (a1), static_cast<float> (g * a1), static_cast<float> (g * g * a1), mix, held, bypassed };
}

/** The reference: per frame the first filter's check and step with its
    flushes, the second filter's input, check and step, the direct sum; a
    frame counts only when both filters take it. */
int scalarFrames (bool strict,
                  const SettledTwinSettings& hs,
                  const SettledTwinSettings& ts,
                  SettledTwinStates& head,
                  SettledTwinStates& tail,
                  const Frames& own,
                  const Frames& other,
                  const Frames& direct,
                  Frames& outputs)
{
    using velmor::filterPathSteps::sumOf;
    using velmor::settledTwinSteps::advanceSettledTwins;
    using velmor::settledTwinSteps::takesTwinInputs;
    for (size_t i = 0; i < own.size(); ++i)
    {
        const std::array<float, 2> headInput =
            strict ? std::array<float, 2>{ sumOf (own[i][0], other[i][0]), sumOf (own[i][1], other[i][1]) } : own[i];
        if (!takesTwinInputs (headInput[0], headInput[1]))
            return static_cast<int> (i);
        auto nextHead = head;
        const float r1 = advanceSettledTwins (hs, nextHead, headInput[0], velmor::fastTanh (headInput[0]));
        const std::array<float, 2> tailInput = strict ? std::array<float, 2>{ r1, r1 }
                                                      : std::array<float, 2>{ sumOf (r1, other[i][0]), sumOf (r1, other[i][1]) };
        if (!takesTwinInputs (tailInput[0], tailInput[1]))
            return static_cast<int> (i);
        const float r2 = advanceSettledTwins (ts, tail, tailInput[0], velmor::fastTanh (tailInput[0]));
        head = nextHead;
        outputs[i] = { sumOf (r2, direct[i][0]), sumOf (r2, direct[i][1]) };
    }
    return static_cast<int> (own.size());
}

struct PipelineCase
{
    const char* label;
    SettledTwinSettings head;
    SettledTwinSettings tail;
    bool strict;
    float level;
};

const std::vector<PipelineCase>& pipelineCases()
{
    // The default sound's first filter: 18 kHz at the 96 kHz render rate.
    const auto defaultHead = settingsAt (0.1875, 1.414, 1.0f, false);
    const auto defaultTail = settingsAt (0.2, 1.0, 1.0f, true);
    const auto startUpFilter = settingsAt (0.125, 1.414, 1.0f, false);
    static const std::vector<PipelineCase> cases{
        { "default sound", defaultHead, defaultTail, false, 1.0f },
        { "default sound, loud", defaultHead, defaultTail, false, 12.0f },
        { "default sound, quiet", defaultHead, defaultTail, false, 5.0e-38f },
        { "wet into wet", defaultHead, settingsAt (0.03, 0.2, 1.0f, false), false, 1.0f },
        { "wet into wet, quiet", defaultHead, settingsAt (0.03, 0.2, 1.0f, false), false, 5.0e-38f },
        { "wet into a bypassed post filter", defaultHead, settingsAt (0.05, 0.7, 1.0f, true, true), false, 1.0f },
        { "wet into held, mix NaN", defaultHead, settingsAt (0.05, 0.7, nan, true), false, 1.0f },
        { "strict, wet into held", defaultHead, defaultTail, true, 1.0f },
        { "strict, wet into wet, quiet", defaultHead, settingsAt (0.03, 0.2, 1.0f, false), true, 5.0e-38f },
        // The start-up sound with its routing defaults: both filters wet at 12 kHz, strict.
        { "strict, wet into wet", startUpFilter, startUpFilter, true, 1.0f },
        { "strict, wet into wet, loud", startUpFilter, startUpFilter, true, 12.0f },
        { "strict, wet into a wet mix of 0.8", startUpFilter, settingsAt (0.125, 1.414, 0.8f, false), true, 1.0f },
        { "wet into a wet mix of 0", defaultHead, settingsAt (0.125, 1.414, 0.0f, false), false, 1.0f },
        { "strict, wet into a wet mix of NaN", startUpFilter, settingsAt (0.125, 1.414, nan, false), true, 1.0f },
    };
    return cases;
}

struct Turn
{
    const char* label;
    int target; ///< 0 own, 1 other, 2 direct, 3 other the negated own input; -1 none
    float left;
    float right;
};

const std::vector<Turn>& turns()
{
    static const std::vector<Turn> cases{
        { "none", -1, 0.0f, 0.0f },
        { "subnormal", 0, 1.0e-40f, 1.0e-40f },
        { "NaN", 0, nan, nan },
        { "infinite", 0, -inf, -inf },
        { "stereo", 0, 0.25f, std::nextafter (0.25f, 1.0f) },
        { "second filter's input summing to 0", 3, 0.0f, 0.0f },
        { "stereo into the second filter", 1, 0.5f, -0.5f },
        { "direct NaNs of two payloads", 2, nan, -std::bit_cast<float> (0x7fc01234u) },
    };
    return cases;
}

/** The states a run starts from, cycling with the run. */
SettledTwinStates startStates (int run)
{
    constexpr std::array<float, 8> values{ 0.3f, -0.1f, 2.0e-38f, std::numeric_limits<float>::min(), 1.0e-40f, -0.0f, nan, 3.0e38f };
    const float v = values[static_cast<size_t> (run) % values.size()];
    return { v, -0.5f * v, 0.125f };
}

uint32_t bitsOf (float x)
{
    return std::bit_cast<uint32_t> (x);
}

bool sameStates (const SettledTwinStates& a, const SettledTwinStates& b)
{
    return bitsOf (a.ic1eq) == bitsOf (b.ic1eq) && bitsOf (a.ic2eq) == bitsOf (b.ic2eq) &&
           bitsOf (a.lastOutput) == bitsOf (b.lastOutput);
}

bool wideFormRuns()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx") != 0;
}

template <bool wide>
int pipelined (const PipelineCase& c, SettledTwinStates& head, SettledTwinStates& tail, const Frames& own, const Frames& other, const Frames& direct, Frames& outputs)
{
    const int count = static_cast<int> (own.size());
    if (c.strict)
        return velmor::filterLaneSteps::runWetHeadPipeline<true, wide> (
            c.head, c.tail, head, tail, own.data(), other.data(), direct.data(), outputs.data(), count);
    return velmor::filterLaneSteps::runWetHeadPipeline<false, wide> (
        c.head, c.tail, head, tail, own.data(), other.data(), direct.data(), outputs.data(), count);
}

/** The turned frame's positions in a run of count frames: every one near
    the run's ends and in short runs, every fifth in between. */
int nextPosition (int position, int count, bool noTurn)
{
    if (noTurn)
        return count;
    const bool nearAnEnd = position < 40 || position >= count - 40;
    return position + (nearAnEnd ? 1 : 5);
}

/** Every run length and turn of case c against the scalar frames, in the
    caller's present floating-point modes (see the file's comment). */
void expectEveryLengthAndTurnAgrees (const PipelineCase& c)
{
    SCOPED_TRACE (c.label);
    const bool wide = wideFormRuns();
    int runs = 0, handedBack = 0, healthyHandedBack = 0;
    for (const auto& turn : turns())
        for (int count = 1; count <= pipelineFrames; count += count < 136 ? 1 : 9)
            for (int position = 0; position < count; position = nextPosition (position, count, turn.target < 0))
            {
                const int run = runs++;
                Frames own, other, direct;
                for (int k = 0; k < count; ++k)
                {
                    const float x = c.level * (0.6f * std::sin (0.13f * static_cast<float> (k + run)) + 0.05f);
                    const float y = c.level * 0.3f * std::cos (0.11f * static_cast<float> (k));
                    std::array<std::array<float, 2>, 3> frame{ { { x, x }, { y, y }, { 0.01f * y, 0.01f * y } } };
                    if (k == position && turn.target == 3)
                        frame[1] = { -x, -x };
                    else if (k == position && turn.target >= 0)
                        frame[static_cast<size_t> (turn.target)] = { turn.left, turn.right };
                    own.push_back (frame[0]);
                    other.push_back (frame[1]);
                    direct.push_back (frame[2]);
                }
                const auto start = startStates (run);
                SettledTwinStates scalarHead = start, scalarTail = start;
                Frames expected (static_cast<size_t> (count), { 9.0f, 9.0f });
                const int scalarTaken = scalarFrames (c.strict, c.head, c.tail, scalarHead, scalarTail, own, other, direct, expected);

                int portableTaken = 0;
                for (const bool wideForm : { false, true })
                {
                    if (wideForm && !wide)
                        continue;
                    const std::string where = std::string (wideForm ? "AVX" : "SSE2") + ", " + turn.label + " at " +
                                              std::to_string (position) + " of " + std::to_string (count) + ", run " +
                                              std::to_string (run);
                    SettledTwinStates head = start, tail = start;
                    Frames ran (static_cast<size_t> (count), { 9.0f, 9.0f });
                    const int taken = wideForm ? pipelined<true> (c, head, tail, own, other, direct, ran)
                                               : pipelined<false> (c, head, tail, own, other, direct, ran);
                    if (wideForm)
                    {
                        ASSERT_EQ (taken, portableTaken) << where << ": the two forms";
                    }
                    portableTaken = taken;
                    if (taken == laneBlockHandedBack)
                    {
                        handedBack += wideForm ? 0 : 1;
                        healthyHandedBack += !wideForm && turn.target < 0 && run % 8 < 2 && c.level == 1.0f ? 1 : 0;
                        ASSERT_TRUE (sameStates (head, start) && sameStates (tail, start)) << where;
                        continue;
                    }
                    ASSERT_EQ (taken, scalarTaken) << where;
                    // The frames taken as the scalar frames give them, the others untouched.
                    for (size_t i = 0; i < ran.size(); ++i)
                    {
                        ASSERT_EQ (bitsOf (ran[i][0]), bitsOf (expected[i][0])) << where << ", frame " << i;
                        ASSERT_EQ (bitsOf (ran[i][1]), bitsOf (expected[i][1])) << where << ", frame " << i;
                    }
                    ASSERT_TRUE (sameStates (head, scalarHead)) << where << ": first filter's states";
                    ASSERT_TRUE (sameStates (tail, scalarTail)) << where << ": second filter's states";
                }
            }
    // Healthy runs from ordinary states are the pipeline's to take.
    EXPECT_EQ (healthyHandedBack, 0);
    EXPECT_LT (handedBack, runs);
}

class FilterPipelineLockstep : public ::testing::TestWithParam<size_t>
{
};

TEST_P (FilterPipelineLockstep, EveryLengthAndTurnAgreesWithTheScalarFrames)
{
    expectEveryLengthAndTurnAgrees (pipelineCases()[GetParam()]);
}

#if defined(__SSE2__)
/** The processor's render modes for the scope: flush-to-zero and
    denormals-are-zero, as the audio block runs (the caller's modes back after). */
class DenormalsFlushed
{
public:
    DenormalsFlushed()
        : saved (_mm_getcsr())
    {
        _mm_setcsr (saved | flushToZero | denormalsAreZero);
    }
    ~DenormalsFlushed() { _mm_setcsr (saved); }
    DenormalsFlushed (const DenormalsFlushed&) = delete;
    DenormalsFlushed& operator= (const DenormalsFlushed&) = delete;

private:
    static constexpr unsigned flushToZero = 0x8000u;
    static constexpr unsigned denormalsAreZero = 0x0040u;
    unsigned saved;
};

TEST_P (FilterPipelineLockstep, EveryLengthAndTurnAgreesWithTheScalarFramesWithDenormalsFlushed)
{
    // Both sides in the modes the audio block sets: the pipeline's watches
    // must still give the scalar frames' bits there.
    const DenormalsFlushed modes;
    expectEveryLengthAndTurnAgrees (pipelineCases()[GetParam()]);
}
#endif

INSTANTIATE_TEST_SUITE_P (Settings,
                          FilterPipelineLockstep,
                          ::testing::Range<size_t> (0, pipelineCases().size()),
                          [] (const ::testing::TestParamInfo<size_t>& info) { return std::to_string (info.param); });

} // namespace

namespace
{

/** An input near x whose step from the first filter's states gives a
    subnormal low-pass output while both new states stay normal floats (the
    scalar step flushes that output to 0); 0 when none is found. */
float subnormalLowInput (const SettledTwinSettings& s, const SettledTwinStates& states)
{
    // low = (ic2 + a2 ic1) + a3 (e - ic2) is 0 at this e; tiny inputs keep e close to x.
    const double target = static_cast<double> (states.ic2eq) -
                          (static_cast<double> (states.ic2eq) + static_cast<double> (s.a2) * static_cast<double> (states.ic1eq)) /
                              static_cast<double> (s.a3);
    float x = static_cast<float> (target);
    for (int step = 0; step < 3000; ++step)
        x = std::nextafter (x, -1.0f);
    for (int step = 0; step < 6000; ++step, x = std::nextafter (x, 1.0f))
    {
        if (!std::isnormal (x))
            continue;
        const float e = velmor::fastTanh (x);
        const float diff = e - states.ic2eq;
        const float band = s.a1 * states.ic1eq + s.a2 * diff;
        const float low = states.ic2eq + s.a2 * states.ic1eq + s.a3 * diff;
        if (low != 0.0f && std::fabs (low) < std::numeric_limits<float>::min() &&
            std::isnormal (2.0f * band - states.ic1eq) && std::isnormal (2.0f * low - states.ic2eq))
            return x;
    }
    return 0.0f;
}

TEST (FilterPipelineLockstep, AFirstFilterOutputTurningSubnormalInsideTheGroupsIsFlushedAsTheScalarFramesDo)
{
    // A wet first filter at mix 0.5 on tiny normal inputs: at frame p its
    // low-pass output turns subnormal with its states normal. The scalar frame
    // flushes the output to 0, which moves the second filter's input: the
    // pipeline must give the same (or hand the run back).
    const auto head = settingsAt (0.19, 1.4, 0.5f, false);
    const auto tail = settingsAt (0.05, 0.7, 1.0f, true);
    const PipelineCase c{ "crafted", head, tail, false, 1.0f };
    const bool wide = wideFormRuns();
    int crafted = 0;
    for (int p = 0; p < 60; ++p)
    {
        const int count = p + 1 + p % 6;
        Frames own, other (static_cast<size_t> (count), { 0.0f, 0.0f }), direct (other);
        for (int k = 0; k < count; ++k)
        {
            const float a = 4.0e-34f * (1.0f + 0.25f * std::sin (0.3f * static_cast<float> (k)));
            own.push_back ({ a, a });
        }
        // The first filter's states at frame p from the scalar steps.
        const SettledTwinStates start{ 3.0e-34f, 2.0e-34f, 0.0f };
        SettledTwinStates atP = start;
        for (int k = 0; k < p; ++k)
            velmor::settledTwinSteps::advanceSettledTwins (head, atP, own[static_cast<size_t> (k)][0], velmor::fastTanh (own[static_cast<size_t> (k)][0]));
        const float x = subnormalLowInput (head, atP);
        if (x == 0.0f)
            continue;
        own[static_cast<size_t> (p)] = { x, x };
        // The second filter's states ordinary, so that only the crafted output nears the flush edge.
        const SettledTwinStates tailStart{ 0.25f, -0.25f, 0.0f };
        SettledTwinStates scalarHead = start, scalarTail = tailStart;
        Frames expected (static_cast<size_t> (count), { 9.0f, 9.0f });
        const int scalarTaken = scalarFrames (false, head, tail, scalarHead, scalarTail, own, other, direct, expected);
        if (scalarTaken <= p)
            continue; // the scalar frames stopped before the crafted frame
        ++crafted;
        for (const bool wideForm : { false, true })
        {
            if (wideForm && !wide)
                continue;
            SCOPED_TRACE (std::string (wideForm ? "AVX" : "SSE2") + ", frame " + std::to_string (p) + " of " + std::to_string (count));
            SettledTwinStates laneHead = start, laneTail = tailStart;
            Frames ran (static_cast<size_t> (count), { 9.0f, 9.0f });
            const int taken = wideForm ? pipelined<true> (c, laneHead, laneTail, own, other, direct, ran)
                                       : pipelined<false> (c, laneHead, laneTail, own, other, direct, ran);
            if (taken == laneBlockHandedBack)
            {
                EXPECT_TRUE (sameStates (laneHead, start) && sameStates (laneTail, tailStart));
                continue;
            }
            ASSERT_EQ (taken, scalarTaken);
            for (size_t i = 0; i < ran.size(); ++i)
            {
                ASSERT_EQ (bitsOf (ran[i][0]), bitsOf (expected[i][0])) << "frame " << i;
                ASSERT_EQ (bitsOf (ran[i][1]), bitsOf (expected[i][1])) << "frame " << i;
            }
            EXPECT_TRUE (sameStates (laneHead, scalarHead) && sameStates (laneTail, scalarTail));
        }
    }
    // Most positions, in the prologue and in the groups after it, are crafted.
    EXPECT_GE (crafted, 40);
}

} // namespace

#if defined(__SSE2__)
namespace
{

using velmor::filterLaneSteps::FlagWatch;

constexpr unsigned flushToZeroBit = 0x8000u;
constexpr unsigned exceptionFlagBits = 0x3fu;

/** A difference of two normal floats below the smallest normal: exact, so
    it raises no flag unless flush-to-zero is on. */
float exactTinyDifference()
{
    volatile float larger = 1.5f * std::numeric_limits<float>::min();
    volatile float smaller = std::numeric_limits<float>::min();
    return larger - smaller;
}

TEST (FilterPipelineFlagWatch, ATinyValueEndsTheWatchAndTheCallersModesComeBack)
{
    // In either mode of the caller, with its flags set or clear: an exact
    // tiny difference, which only flush-to-zero flags, fails the watch; a
    // stretch of ordinary values passes it; the caller's control and flags
    // are as they were afterwards, and so is its arithmetic.
    const unsigned original = _mm_getcsr();
    for (const unsigned callerMode : { original & ~flushToZeroBit & ~exceptionFlagBits,
                                       (original | flushToZeroBit) & ~exceptionFlagBits,
                                       (original & ~flushToZeroBit) | 0x20u })
    {
        SCOPED_TRACE (callerMode);
        for (const bool tiny : { true, false })
        {
            _mm_setcsr (callerMode);
            __m128 value = _mm_set1_ps (0.25f);
            bool kept = false;
            {
                FlagWatch watch;
                volatile float ordinary = 0.75f;
                volatile float sum = ordinary + ordinary;
                value = _mm_add_ps (value, _mm_set1_ps (tiny ? exactTinyDifference() : sum));
                kept = watch.end (value);
            }
            const unsigned after = _mm_getcsr();
            const float outside = exactTinyDifference();
            _mm_setcsr (original);
            EXPECT_EQ (kept, !tiny);
            EXPECT_EQ (after, callerMode);
            // The caller's own flush mode holds again outside the watch.
            EXPECT_EQ (outside == 0.0f, (callerMode & flushToZeroBit) != 0u);
        }
    }
    // A watch left without its end gives the modes back too.
    _mm_setcsr (original & ~flushToZeroBit);
    {
        FlagWatch watch;
    }
    const unsigned afterUnended = _mm_getcsr();
    _mm_setcsr (original);
    EXPECT_EQ (afterUnended, original & ~flushToZeroBit);
}

} // namespace
#endif
