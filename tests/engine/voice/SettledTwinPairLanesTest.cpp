/*
 * Checks that stepping two voices' settled tails side by side gives the same bits as stepping each
 * voice alone. Each case holds two blocks of settings, starting states and noise; copies of them
 * go once through stepAlone and once through runSettledTailLanes. Outputs, final filter states and
 * flush watches are then compared by bit pattern. A last test covers settledTailsStepInLanes, the
 * condition a pair must meet before it may run in lanes.
 */
#include "engine/filters/FastTanh.h"
#include "engine/voice/VoiceFilterPathSteps.h"
#include "engine/voice/VoiceSettledTwinPairLanes.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

// Two voices' settled tails stepped in lanes against each voice's own
// watched steps: outputs, states and the flush watch's smallest value, bit
// for bit.

namespace
{

using velmor::settledTwinSteps::FlushWatch;
using velmor::settledTwinSteps::SettledTailLane;
using velmor::settledTwinSteps::SettledTwinSettings;
using velmor::settledTwinSteps::SettledTwinStates;
using Frames = std::vector<std::array<float, 2>>;

// Every input, tanh, direct and output array has this length, and the lanes are told to run
// exactly as many frames.
constexpr int frames = 48;

/** One voice's block: its settings, starting states, inputs with their tanh and direct pairs. */
struct VoiceBlock
{
    SettledTwinSettings settings;
    SettledTwinStates states;
    // The tanh is stored beside its input and not worked out during the steps, so a case can plant
    // a value in one without touching the other.
    std::vector<float> inputs, tanhs;
    Frames direct;
};

/** Noise inputs (their tanh as the tail takes it) and direct pairs from a seed. */
VoiceBlock noiseBlock (SettledTwinSettings settings, SettledTwinStates states, unsigned seed)
{
    // A fixed seed repeats the same noise on each run. The standard leaves the distribution's
    // exact values to the library, which does no harm, as both ways of stepping read copies of the
    // same block.
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> noise (-0.9f, 0.9f);
    VoiceBlock v{ settings, states, {}, {}, {} };
    for (int k = 0; k < frames; ++k)
    {
        v.inputs.push_back (noise (random));
        v.tanhs.push_back (velmor::fastTanh (v.inputs.back()));
        v.direct.push_back ({ noise (random), noise (random) });
    }
    return v;
}

/** Each voice's own steps: what the lanes must give. */
void stepAlone (VoiceBlock& v, FlushWatch& watch, Frames& outputs)
{
    for (int k = 0; k < frames; ++k)
    {
        const auto i = static_cast<size_t> (k);
        // The template argument true selects the steps that report to the watch. The result is a
        // single value, added to both sides of the direct pair.
        const float r =
            velmor::settledTwinSteps::advanceSettledTwins<true> (v.settings, v.states, v.inputs[i], v.tanhs[i], &watch);
        outputs[i] = { velmor::filterPathSteps::sumOf (r, v.direct[i][0]),
                       velmor::filterPathSteps::sumOf (r, v.direct[i][1]) };
    }
}

// Stricter than == for zeros, as +0 and -0 differ here, and looser for NaN, as a NaN equals itself
// when its bits agree. The poisoned case could not pass with ==.
bool sameBits (float a, float b)
{
    return std::bit_cast<uint32_t> (a) == std::bit_cast<uint32_t> (b);
}

struct LanesCase
{
    const char* label;
    VoiceBlock first;
    VoiceBlock second;
};

const std::vector<LanesCase>& lanesCases()
{
    // The fourth value is the mix and the fifth is heldInBypass. The two cases of plain noise pair
    // settings that agree in the flags but differ in the numbers, so a lane using its neighbour's
    // coefficients would show.
    static constexpr SettledTwinSettings wet{ 0.62f, 0.31f, 0.155f, 1.0f, false, false };
    static constexpr SettledTwinSettings darker{ 0.9f, 0.08f, 0.0064f, 0.7f, false, false };
    static constexpr SettledTwinSettings held{ 0.62f, 0.31f, 0.155f, 0.0f, true, false };
    static constexpr SettledTwinSettings heldHalf{ 0.9f, 0.08f, 0.0064f, 0.5f, true, false };
    // Built by a lambda called on the spot, because two of the cases are altered after their noise
    // is made and the list is const afterwards.
    static const std::vector<LanesCase> cases = []
    {
        std::vector<LanesCase> c;
        c.push_back ({ "both wet, designs and mixes apart",
                       noiseBlock (wet, { 0.1f, -0.2f, 0.05f }, 1),
                       noiseBlock (darker, { -0.3f, 0.4f, 0.0f }, 2) });
        c.push_back ({ "both held in bypass, mixes apart",
                       noiseBlock (held, { 0.1f, -0.2f, 0.05f }, 3),
                       noiseBlock (heldHalf, { 0.0f, 0.0f, 0.0f }, 4) });
        // The second voice's first low output is subnormal while its next
        // states stay normal floats: only the watch on the output sees it.
        // (ic2 + a2 ic1 = 0, a3 (x - ic2) about 1e-38.)
        LanesCase faint{ "the second voice's output subnormal, its states normal",
                         noiseBlock (wet, { 0.1f, -0.2f, 0.05f }, 5),
                         noiseBlock (
                             { 0.8f, 0.5f, 1.0e-8f, 1.0f, false, false }, { -2.0f * 1.0e-37f, 1.0e-37f, 0.0f }, 6) };
        // With x = 1e-30 and a3 = 1e-8 the product is 1e-38, just under the smallest normal float
        // of about 1.18e-38. The state ic1 is exactly -2 times ic2, so with a2 = 0.5 the other
        // terms cancel without a rounding rest.
        faint.second.tanhs[0] = 1.0e-30f;
        c.push_back (faint);
        LanesCase poisoned{ "a NaN and an infinity in the first voice's block",
                            noiseBlock (wet, { 0.1f, -0.2f, 0.05f }, 7),
                            noiseBlock (darker, { -0.3f, 0.4f, 0.0f }, 8) };
        // Planted in the first voice alone: the second must still match its solo run, so anything
        // crossing between lanes is caught.
        poisoned.first.tanhs[5] = std::numeric_limits<float>::quiet_NaN();
        // Set after the tanhs were made, so tanhs[9] keeps the finite value of the noise input.
        poisoned.first.inputs[9] = std::numeric_limits<float>::infinity();
        c.push_back (poisoned);
        return c;
    }();
    return cases;
}

// The parameterised tests are registered under Cases/SettledTwinPairLanes, which keeps them apart
// from the plain test of the same suite name below.
class SettledTwinPairLanes : public ::testing::TestWithParam<size_t>
{
};

TEST_P (SettledTwinPairLanes, EachLaneMatchesItsVoicesOwnSteps)
{
    const auto& c = lanesCases()[GetParam()];
    SCOPED_TRACE (c.label);
    // Four copies, since both ways of stepping change the states: each starts from the same values
    // and the shared case stays untouched.
    VoiceBlock a = c.first, b = c.second, aloneA = c.first, aloneB = c.second;
    FlushWatch watchA, watchB, aloneWatchA, aloneWatchB;
    Frames outA (frames), outB (frames), wantA (frames), wantB (frames);
    stepAlone (aloneA, aloneWatchA, wantA);
    stepAlone (aloneB, aloneWatchB, wantB);

    // The lanes may run only for a pair this accepts, so a refused case stops here.
    ASSERT_TRUE (velmor::settledTwinSteps::settledTailsStepInLanes (a.settings, b.settings));
    // The final states and the watch are read from a and watchA after the run, so the lane has to
    // work on those objects and not on copies.
    const SettledTailLane laneA{ a.settings,     a.states,        watchA,     a.inputs.data(),
                                 a.tanhs.data(), a.direct.data(), outA.data() };
    const SettledTailLane laneB{ b.settings,     b.states,        watchB,     b.inputs.data(),
                                 b.tanhs.data(), b.direct.data(), outB.data() };
    // One template argument serves both lanes. Reading it from the first voice is enough, because
    // a pair with differing flags has been refused above.
    if (a.settings.heldInBypass)
        velmor::settledTwinSteps::runSettledTailLanes<true> (laneA, laneB, frames);
    else
        velmor::settledTwinSteps::runSettledTailLanes<false> (laneA, laneB, frames);

    // The assertions stop at the first differing frame, which is the one worth knowing: later
    // frames build on its states.
    for (size_t k = 0; k < static_cast<size_t> (frames); ++k)
        for (size_t side = 0; side < 2; ++side)
        {
            ASSERT_TRUE (sameBits (outA[k][side], wantA[k][side])) << "first voice, frame " << k;
            ASSERT_TRUE (sameBits (outB[k][side], wantB[k][side])) << "second voice, frame " << k;
        }
    // Holds pointers so that the loop compares the objects that were stepped, for each voice in
    // turn.
    for (const auto& [ran, alone, watch, aloneWatch] :
         { std::tuple{ &a, &aloneA, &watchA, &aloneWatchA }, std::tuple{ &b, &aloneB, &watchB, &aloneWatchB } })
    {
        EXPECT_TRUE (sameBits (ran->states.ic1eq, alone->states.ic1eq));
        EXPECT_TRUE (sameBits (ran->states.ic2eq, alone->states.ic2eq));
        EXPECT_TRUE (sameBits (ran->states.lastOutput, alone->states.lastOutput));
        EXPECT_TRUE (sameBits (watch->smallest, aloneWatch->smallest));
        // The verdict is compared as well as the smallest value, because it also takes in the
        // final states.
        EXPECT_EQ (watch->allKept (ran->states), aloneWatch->allKept (alone->states));
    }
}

INSTANTIATE_TEST_SUITE_P (Cases,
                          SettledTwinPairLanes,
                          ::testing::Range<size_t> (0, lanesCases().size()),
                          [] (const ::testing::TestParamInfo<size_t>& info) { return std::to_string (info.param); });

/** Settings that step apart run alone: a post filter in bypass, or one voice held in bypass and the other not. */
TEST (SettledTwinPairLanes, OnlyAlikeSettingsStepInLanes)
{
    // The three settings share their numbers and differ in one flag each, so the flags alone
    // decide the answers below.
    static constexpr SettledTwinSettings wet{ 0.62f, 0.31f, 0.155f, 1.0f, false, false };
    static constexpr SettledTwinSettings held{ 0.62f, 0.31f, 0.155f, 1.0f, true, false };
    static constexpr SettledTwinSettings bypassed{ 0.62f, 0.31f, 0.155f, 1.0f, false, true };
    using velmor::settledTwinSteps::settledTailsStepInLanes;
    EXPECT_TRUE (settledTailsStepInLanes (wet, wet));
    EXPECT_TRUE (settledTailsStepInLanes (held, held));
    EXPECT_FALSE (settledTailsStepInLanes (wet, held));
    EXPECT_FALSE (settledTailsStepInLanes (wet, bypassed));
    // Being equal is not enough: two bypassed post filters are refused too.
    EXPECT_FALSE (settledTailsStepInLanes (bypassed, bypassed));
}

} // namespace
