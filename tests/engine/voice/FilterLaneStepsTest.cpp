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

// The serial plan's lane blocks (a first filter held in bypass) and
// pipelined runs (a fully wet one) in their SSE2 form, against the scalar
// steps frame by frame: the first filter's input check, its step with its
// flushes and the mix, the second filter's input, check and step, the direct
// sum, a frame counting only when both filters take it. A table of settings
// (held, wet, a post filter in bypass, mixes near 1, -0, infinite or NaN,
// strict or not), inputs
// (healthy, or a frame turned zero, subnormal, NaN, infinite, stereo, or
// stopping only the second filter's input, at every position of a group),
// states (normal, NaN, infinite, subnormal, -0, overflowing) and run lengths
// around the groups and lags. A run the lanes take must give the scalar
// frames' outputs and states bit for bit and write no output past its last
// frame; a run handed back must leave the states as they were. Where the
// processor has AVX the pipelined runs' wide form must give the same.

namespace
{

using velmor::filterLaneSteps::laneBlockHandedBack;
using velmor::settledTwinSteps::SettledTwinSettings;
using velmor::settledTwinSteps::SettledTwinStates;
using Frames = std::vector<std::array<float, 2>>;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

/** The clean post filter's coefficients at a cutoff (fraction of the rate) and damping. */
SettledTwinSettings settingsAt (double cutoff, double damping, float mix, bool held, bool bypassed = false)
{
    const double g = std::tan (3.141592653589793 * cutoff);
    const double a1 = 1.0 / (1.0 + g * (g + damping));
    return { static_cast<float> (a1),
             static_cast<float> (g * a1),
             static_cast<float> (g * g * a1),
             mix,
             held,
             bypassed };
}

/** The scalar frames: the steps runSerialBlocks and the per-frame path take. */
template <bool strict>
int scalarFrames (const SettledTwinSettings& hs,
                  const SettledTwinSettings& ts,
                  SettledTwinStates& head,
                  SettledTwinStates& tail,
                  const Frames& own,
                  const Frames& other,
                  const Frames& direct,
                  Frames& outputs,
                  int count)
{
    using velmor::filterPathSteps::sumOf;
    using velmor::settledTwinSteps::advanceSettledTwins;
    using velmor::settledTwinSteps::takesTwinInputs;
    for (int k = 0; k < count; ++k)
    {
        const auto i = static_cast<size_t> (k);
        const std::array<float, 2> headInput =
            strict ? std::array<float, 2>{ sumOf (own[i][0], other[i][0]), sumOf (own[i][1], other[i][1]) } : own[i];
        if (!takesTwinInputs (headInput[0], headInput[1]))
            return k;
        auto nextHead = head;
        const float r1 = advanceSettledTwins (hs, nextHead, headInput[0], velmor::fastTanh (headInput[0]));
        const std::array<float, 2> tailInput =
            strict ? std::array<float, 2>{ r1, r1 } : std::array<float, 2>{ sumOf (r1, other[i][0]), sumOf (r1, other[i][1]) };
        if (!takesTwinInputs (tailInput[0], tailInput[1]))
            return k;
        const float r2 = advanceSettledTwins (ts, tail, tailInput[0], velmor::fastTanh (tailInput[0]));
        head = nextHead;
        outputs[i] = { sumOf (r2, direct[i][0]), sumOf (r2, direct[i][1]) };
    }
    return count;
}

struct LaneCase
{
    const char* label;
    SettledTwinSettings head;
    SettledTwinSettings tail;
    bool strict;
};

const std::vector<LaneCase>& laneCases()
{
    const float nearOne = std::nextafter (1.0f, 0.0f);
    static const std::vector<LaneCase> cases{
        { "held into held", settingsAt (0.05, 1.4, 1.0f, true), settingsAt (0.11, 0.7, 1.0f, true), false },
        { "held into wet", settingsAt (0.05, 1.4, 1.0f, true), settingsAt (0.11, 0.7, 1.0f, false), false },
        { "held into a bypassed post filter", settingsAt (0.05, 1.4, 1.0f, true), settingsAt (0.11, 0.7, 1.0f, true, true), false },
        { "bypassed post filter into wet", settingsAt (0.05, 1.4, 1.0f, true, true), settingsAt (0.02, 0.3, 1.0f, false), false },
        { "wet into held", settingsAt (0.19, 1.4, 1.0f, false), settingsAt (0.05, 0.7, 1.0f, true), false },
        { "wet into wet", settingsAt (0.19, 1.4, 1.0f, false), settingsAt (0.03, 0.2, 1.0f, false), false },
        { "wet into a bypassed post filter", settingsAt (0.19, 1.4, 1.0f, false), settingsAt (0.05, 0.7, 1.0f, true, true), false },
        { "wet into wet, mixes near 1", settingsAt (0.19, 1.4, nearOne, false), settingsAt (0.03, 0.2, nearOne, false), false },
        { "wet into held, mix 0.3", settingsAt (0.08, 0.9, 0.3f, false), settingsAt (0.05, 0.7, 0.3f, true), false },
        { "wet into held, mix -0", settingsAt (0.08, 0.9, 1.0f, false), settingsAt (0.05, 0.7, -0.0f, true), false },
        { "wet into held, mix infinite", settingsAt (0.08, 0.9, 1.0f, false), settingsAt (0.05, 0.7, inf, true), false },
        { "wet into held, mix NaN", settingsAt (0.08, 0.9, 1.0f, false), settingsAt (0.05, 0.7, nan, true), false },
        { "held into held, mix infinite", settingsAt (0.05, 1.4, inf, true), settingsAt (0.11, 0.7, nan, true), false },
        { "strict, held into wet", settingsAt (0.05, 1.4, 1.0f, true), settingsAt (0.11, 0.7, 1.0f, false), true },
        { "strict, wet into held", settingsAt (0.19, 1.4, 1.0f, false), settingsAt (0.05, 0.7, 1.0f, true), true },
        { "strict, wet into wet, mix near 1", settingsAt (0.19, 1.4, nearOne, false), settingsAt (0.03, 0.2, 1.0f, false), true },
    };
    return cases;
}

/** A frame turned at position p of a run: which input and how. */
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
        { "zero", 0, 0.0f, 0.0f },
        { "minus zero", 0, -0.0f, -0.0f },
        { "subnormal", 0, 1.0e-40f, 1.0e-40f },
        { "NaN", 0, nan, nan },
        { "infinite", 0, inf, inf },
        { "stereo", 0, 0.25f, std::nextafter (0.25f, 1.0f) },
        { "smallest normal", 0, std::numeric_limits<float>::min(), std::numeric_limits<float>::min() },
        { "loud", 0, 40.0f, 40.0f },
        { "second filter's input summing to 0", 3, 0.0f, 0.0f },
        { "NaN into the second filter", 1, nan, nan },
        { "stereo into the second filter", 1, 0.5f, -0.5f },
        { "NaN direct", 2, nan, nan },
        { "infinite direct", 2, inf, -inf },
    };
    return cases;
}

const std::vector<float>& presetStates()
{
    static const std::vector<float> values{ 0.0f, 0.3f, nan, inf, 1.0e-40f, -0.0f, 3.0e38f, std::numeric_limits<float>::min() };
    return values;
}

constexpr std::array<int, 14> runLengths{ 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 33, 127, 128 };

uint32_t bitsOf (float x)
{
    return std::bit_cast<uint32_t> (x);
}

bool sameFrames (const Frames& a, const Frames& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (bitsOf (a[i][0]) != bitsOf (b[i][0]) || bitsOf (a[i][1]) != bitsOf (b[i][1]))
            return false;
    return a.size() == b.size();
}

bool sameStates (const SettledTwinStates& a, const SettledTwinStates& b)
{
    return bitsOf (a.ic1eq) == bitsOf (b.ic1eq) && bitsOf (a.ic2eq) == bitsOf (b.ic2eq) &&
           bitsOf (a.lastOutput) == bitsOf (b.lastOutput);
}

template <bool strict, bool wide = false>
int laneFrames (const LaneCase& c,
                SettledTwinStates& head,
                SettledTwinStates& tail,
                const Frames& own,
                const Frames& other,
                const Frames& direct,
                Frames& outputs,
                int count)
{
    if (c.head.heldInBypass)
        return velmor::filterLaneSteps::runHeldHeadLanes<strict> (
            c.head, c.tail, head, tail, own.data(), other.data(), direct.data(), outputs.data(), count);
    return velmor::filterLaneSteps::runWetHeadPipeline<strict, wide> (
        c.head, c.tail, head, tail, own.data(), other.data(), direct.data(), outputs.data(), count);
}

/** Where the processor has AVX, the pipelined runs' form with the first filter's tanh eight lanes at a time. */
bool wideFormRuns()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx") != 0;
}

class FilterLaneSteps : public ::testing::TestWithParam<size_t>
{
};

TEST_P (FilterLaneSteps, RunsAgreeWithTheScalarFramesBitForBit)
{
    const auto& c = laneCases()[GetParam()];
    SCOPED_TRACE (c.label);
    const int most = c.head.heldInBypass ? velmor::filterLaneSteps::laneBlockFrames
                                         : velmor::filterLaneSteps::pipelineFrames;
    int runs = 0, handedBack = 0, healthyHandedBack = 0;
    for (const auto& turn : turns())
        for (const float preset : presetStates())
            for (const int length : runLengths)
            {
                const int count = std::min (length, most);
                // The turned frame at a position cycling through the run.
                const int position = (runs * 5) % count;
                ++runs;
                Frames own, other, direct;
                for (int k = 0; k < count; ++k)
                {
                    const float x = 0.6f * std::sin (0.07f * static_cast<float> (k + runs)) + 0.05f;
                    const float y = 0.3f * std::cos (0.11f * static_cast<float> (k));
                    std::array<std::array<float, 2>, 3> frame{ { { x, x }, { y, y }, { 0.01f * y, 0.01f * y } } };
                    if (k == position && turn.target == 3)
                        frame[1] = { -x, -x };
                    else if (k == position && turn.target >= 0)
                        frame[static_cast<size_t> (turn.target)] = { turn.left, turn.right };
                    own.push_back (frame[0]);
                    other.push_back (frame[1]);
                    direct.push_back (frame[2]);
                }
                const SettledTwinStates start{ preset, -0.5f * preset, 0.125f };
                SettledTwinStates scalarHead = start, scalarTail = start, laneHead = start, laneTail = start;
                Frames expected (static_cast<size_t> (count), { 9.0f, 9.0f });
                Frames ran (static_cast<size_t> (count), { 9.0f, 9.0f });
                const int scalarTaken = c.strict ? scalarFrames<true> (c.head, c.tail, scalarHead, scalarTail, own, other, direct, expected, count)
                                                 : scalarFrames<false> (c.head, c.tail, scalarHead, scalarTail, own, other, direct, expected, count);
                const int taken = c.strict ? laneFrames<true> (c, laneHead, laneTail, own, other, direct, ran, count)
                                           : laneFrames<false> (c, laneHead, laneTail, own, other, direct, ran, count);

                if (wideFormRuns() && !c.head.heldInBypass)
                {
                    SettledTwinStates wideHead = start, wideTail = start;
                    Frames wideRan (static_cast<size_t> (count), { 9.0f, 9.0f });
                    const int wideTaken = c.strict ? laneFrames<true, true> (c, wideHead, wideTail, own, other, direct, wideRan, count)
                                                   : laneFrames<false, true> (c, wideHead, wideTail, own, other, direct, wideRan, count);
                    ASSERT_EQ (wideTaken, taken) << "the wide form";
                    ASSERT_TRUE (sameStates (wideHead, laneHead) && sameStates (wideTail, laneTail)) << "the wide form";
                    if (taken != laneBlockHandedBack)
                    {
                        ASSERT_TRUE (sameFrames (wideRan, ran)) << "the wide form";
                    }
                }
                const std::string where = std::string (turn.label) + " at " + std::to_string (position) + " of " +
                                          std::to_string (count) + ", states " + std::to_string (preset);
                if (taken == laneBlockHandedBack)
                {
                    // The scalar steps run it again: the states must be those it started from.
                    ++handedBack;
                    healthyHandedBack += turn.target < 0 && preset == 0.3f ? 1 : 0;
                    ASSERT_TRUE (sameStates (laneHead, start) && sameStates (laneTail, start)) << where;
                    continue;
                }
                ASSERT_EQ (taken, scalarTaken) << where;
                for (size_t i = 0; i < ran.size(); ++i)
                {
                    ASSERT_EQ (bitsOf (ran[i][0]), bitsOf (expected[i][0])) << where << ", frame " << i;
                    ASSERT_EQ (bitsOf (ran[i][1]), bitsOf (expected[i][1])) << where << ", frame " << i;
                }
                ASSERT_TRUE (sameStates (laneHead, scalarHead)) << where << ": first filter's states";
                ASSERT_TRUE (sameStates (laneTail, scalarTail)) << where << ": second filter's states";
            }
    // Healthy runs from normal states are the lanes' to take.
    EXPECT_EQ (healthyHandedBack, 0);
    EXPECT_LT (handedBack, runs / 2);
}

INSTANTIATE_TEST_SUITE_P (Settings,
                          FilterLaneSteps,
                          ::testing::Range<size_t> (0, laneCases().size()),
                          [] (const ::testing::TestParamInfo<size_t>& info) { return std::to_string (info.param); });

} // namespace

namespace
{

/** First filter states, found by search, whose step on input e gives a
    subnormal low-pass output while both new states stay normal floats. */
bool findSubnormalOutputStates (const SettledTwinSettings& s, float e, SettledTwinStates& found)
{
    // States small enough for the sum's rounding steps to be finer than the smallest normal.
    const float c = 2.0e-32f;
    const double target = -(static_cast<double> (c) + static_cast<double> (s.a3) * (static_cast<double> (e) - c)) /
                          static_cast<double> (s.a2);
    float candidate = static_cast<float> (target);
    for (int step = 0; step < 2000; ++step)
        candidate = std::nextafter (candidate, -1.0f);
    for (int step = 0; step < 4000; ++step, candidate = std::nextafter (candidate, 1.0f))
    {
        const float diff = e - c;
        const float low = c + s.a2 * candidate + s.a3 * diff;
        const float band = s.a1 * candidate + s.a2 * diff;
        const float ic1 = 2.0f * band - candidate;
        const float ic2 = 2.0f * low - c;
        if (low != 0.0f && std::fabs (low) < std::numeric_limits<float>::min() && std::isnormal (ic1) &&
            std::isnormal (ic2))
        {
            found = { candidate, c, 0.125f };
            return true;
        }
    }
    return false;
}

struct SubnormalOutputCase
{
    const char* label;
    SettledTwinSettings head;
    SettledTwinSettings tail;
    bool tailCrafted; ///< the second filter's states crafted, else the first's
};

TEST (FilterLaneSteps, AFilterOutputTurningSubnormalWithNormalStatesIsFlushedAsTheScalarFramesDo)
{
    // A wet filter at mix 0.5 on a tiny normal input whose states make its
    // low-pass output subnormal: the scalar frame flushes that output to 0,
    // which moves what follows (the second filter's input or the output).
    const std::vector<SubnormalOutputCase> cases{
        { "wet into held", settingsAt (0.19, 1.4, 0.5f, false), settingsAt (0.05, 0.7, 1.0f, true), false },
        { "wet into wet, the first", settingsAt (0.19, 1.4, 0.5f, false), settingsAt (0.05, 0.7, 1.0f, false), false },
        { "held into wet", settingsAt (0.19, 1.4, 1.0f, true), settingsAt (0.05, 0.7, 0.5f, false), true },
    };
    const float a = 4.0e-38f; // with an output flushed, what follows gets a / 2, still normal
    for (const auto& c : cases)
        for (const int count : { 1, 5, 16 })
        {
            SCOPED_TRACE (std::string (c.label) + ", run of " + std::to_string (count));
            const Frames own (static_cast<size_t> (count), { a, a });
            const Frames other (static_cast<size_t> (count), { 0.0f, 0.0f }), direct (other);
            const SettledTwinStates plain{ 0.25f, -0.25f, 0.0f };
            SettledTwinStates crafted;
            // The second filter is crafted only behind a first filter held in
            // bypass, whose output (the second filter's input) is its input.
            ASSERT_TRUE (findSubnormalOutputStates (c.tailCrafted ? c.tail : c.head, velmor::fastTanh (a), crafted));
            const SettledTwinStates headStart = c.tailCrafted ? plain : crafted;
            const SettledTwinStates tailStart = c.tailCrafted ? crafted : plain;
            SettledTwinStates scalarHead = headStart, scalarTail = tailStart, laneHead = headStart, laneTail = tailStart;
            Frames expected (static_cast<size_t> (count), { 9.0f, 9.0f }), ran (expected);
            const int scalarTaken = scalarFrames<false> (c.head, c.tail, scalarHead, scalarTail, own, other, direct, expected, count);
            ASSERT_GT (scalarTaken, 0);
            const LaneCase lanes{ c.label, c.head, c.tail, false };
            const int taken = laneFrames<false> (lanes, laneHead, laneTail, own, other, direct, ran, count);
            if (taken == laneBlockHandedBack)
            {
                EXPECT_TRUE (sameStates (laneHead, headStart) && sameStates (laneTail, tailStart));
                continue;
            }
            ASSERT_EQ (taken, scalarTaken);
            EXPECT_TRUE (sameFrames (ran, expected));
            EXPECT_TRUE (sameStates (laneHead, scalarHead) && sameStates (laneTail, scalarTail));
        }
}

} // namespace
