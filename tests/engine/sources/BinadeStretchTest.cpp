/*
 * Checks shortcuts that move a repeatedly incremented phase over many steps at once, by playing
 * the same steps singly and comparing bit patterns. The edge table and the seeded sweep both feed
 * StretchCase values to expectStretchMatchesAdditions, which rebuilds the chain beside the closed
 * form. The functions that advance one drift lane, four lanes or the unheard state are then run
 * beside plain loops from equal starting values. The tests share only constants and small helpers,
 * so their order does not matter.
 */
#include "engine/sources/BinadeStretch.h"
#include "engine/sources/DriftPhaseStep.h"
#include "engine/sources/UnheardStateStep.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

// The closed form of a phase chain against its additions, bit for bit: every
// phase of a proven stretch (binadeStretch) equals the chain's, the stretch
// ends inside its binade, the cases that must take the old step get no
// stretch, and the drift lane's closed-form run (stepDriftLaneBy) equals the
// masked steps one by one, over a table of cases at the edges the proof
// relies on and a seeded sweep.

namespace
{

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double tiniestNormal = std::numeric_limits<double>::min();

// Comparing patterns tells -0 from +0, which == calls equal, and lets a NaN match itself, which ==
// never does. A rounding difference of one unit fails too.
uint64_t bitsOf (double x)
{
    return std::bit_cast<uint64_t> (x);
}

// For positive x this is the largest double under it: below (1.0) is 1 - 2^-53, since doubles in
// [0.5, 1) lie 2^-53 apart.
double below (double x)
{
    return std::nextafter (x, 0.0);
}

// The gap depends on the binade of x itself, so above (0x1p-54) adds only 2^-106, which is enough
// to break a tie.
double above (double x)
{
    return std::nextafter (x, inf);
}

// Exactness alone would not show that a stretch was found: an answer of 0 steps leaves nothing to
// compare and would pass. Stating the outcome per case closes that gap.
enum class Expect
{
    stretch,   // a stretch of at least one step is proven
    none,      // the old step must be taken
    eitherWay, // the proof may or may not find one; only its exactness counts
};

struct StretchCase
{
    std::string label;
    double phase;
    double increment;
    // The most steps the stretch may cover; 0 must give none.
    int64_t limit;
    Expect expect;
};

// Halfway and just off it: for a phase in [0.5, 1) the unit is 2^-53.
const double halfwayInTopBinade = 0x1p-13 + 0x1p-54; // d / u = 2^40 + 1/2
// From 0.5, whose significand is even, this tie rounds to two units; from the next double up it
// rounds to one. No single step size fits both.
const double halfwayOneUnitAndAHalf = 0x1.8p-53;     // d / u = 3/2

std::vector<StretchCase> stretchCases()
{
    // Several cases sit on both sides of an edge. below (0.5) + 0.001 leaves [0.25, 0.5) at once,
    // while 0.5 itself starts a binade with room for hundreds of steps. 0.55 + 0.375 = 0.925 stays
    // below 1 once, which is enough for a stretch; 0.55 + 0.3 stays inside too, but 0.3 is an odd
    // multiple of 2^-54 and so a tie here. A step under half a unit rounds away, and the phase
    // stands still up to the limit.
    return {
        { "mid binade, an audio step", 0.6, 130.8 / 96000.0, 1000, Expect::stretch },
        { "just below 0.25", below (0.25), 0.001, 100, Expect::none },
        { "on 0.25", 0.25, 0.001, 1000, Expect::stretch },
        { "just below 0.5", below (0.5), 0.001, 100, Expect::none },
        { "on 0.5", 0.5, 0.001, 1000, Expect::stretch },
        { "just below 1", below (1.0), 0x1p-60, 100, Expect::stretch },
        { "just below 1, a step that reaches 1", below (1.0), 0x1p-53, 100, Expect::none },
        { "halfway in the top binade", 0.7, halfwayInTopBinade, 1000, Expect::none },
        { "halfway at one unit and a half", 0.5, halfwayOneUnitAndAHalf, 1000, Expect::none },
        { "half a unit exactly", 0.75, 0x1p-54, 1000, Expect::none },
        { "just above halfway", 0.7, above (halfwayInTopBinade), 1000, Expect::stretch },
        { "just below halfway", 0.7, below (halfwayInTopBinade), 1000, Expect::stretch },
        { "halfway in the top binade is whole one binade down", 0.3, halfwayInTopBinade, 1000, Expect::stretch },
        { "one unit", 0.5, 0x1p-53, 100000, Expect::stretch },
        { "just above half a unit rounds up", 0.5, above (0x1p-54), 100000, Expect::stretch },
        { "just below half a unit leaves the phase", 0.5, below (0x1p-54), 1 << 20, Expect::stretch },
        { "a power of two", 0.5, 0x1p-7, 100, Expect::stretch },
        { "a power of two that fills the binade", 0.5, 0x1p-2, 10, Expect::stretch },
        { "a tiny step", 0.3, 1.0e-300, 1 << 20, Expect::stretch },
        { "the smallest normal step", 0.3, tiniestNormal, 1000, Expect::stretch },
        { "a subnormal step", 0.3, 1.0e-310, 1000, Expect::none },
        { "a large step", 0.55, 0.375, 10, Expect::stretch },
        { "a large halfway step", 0.55, 0.3, 10, Expect::none },
        { "a step as wide as the binade", 0.5, 0.5, 10, Expect::none },
        { "a step wider than the phase's binade", 0.1, 0.3, 10, Expect::none },
        { "a zero step", 0.3, 0.0, 10, Expect::none },
        { "a negative zero step", 0.3, -0.0, 10, Expect::none },
        { "a negative step", 0.3, -0.001, 10, Expect::none },
        { "a NaN step", 0.3, nan, 10, Expect::none },
        { "an infinite step", 0.3, inf, 10, Expect::none },
        { "a zero phase", 0.0, 0.001, 10, Expect::none },
        { "a negative zero phase", -0.0, 0.001, 10, Expect::none },
        { "a negative phase", -0.25, 0.001, 10, Expect::none },
        { "a phase of 1", 1.0, 0.001, 10, Expect::none },
        { "a phase above 1", 1.5, 0.001, 10, Expect::none },
        { "a NaN phase", nan, 0.001, 10, Expect::none },
        { "an infinite phase", inf, 0.001, 10, Expect::none },
        { "a subnormal phase", 1.0e-310, 1.0e-320, 10, Expect::none },
        { "a phase below the lowest binade", 0x1p-70, 0x1p-90, 10, Expect::none },
        { "the lowest binade", 0x1p-64, 0x1p-90, 1000, Expect::stretch },
        { "no steps asked for", 0.6, 0.001, 0, Expect::none },
        { "a very long run in one binade", 0.5, 1.0e-9, 1 << 22, Expect::stretch },
        { "a drift step far from its wrap", 0.1, 0.137 / 96000.0, 125, Expect::stretch },
    };
}

/** Every phase of binadeStretch's stretch against the additions: the
    closed form x0 + k * step for k in [0, steps], and the stretch's end
    inside the start's binade (below 1 and above 0). */
void expectStretchMatchesAdditions (const StretchCase& c)
{
    const auto s = velmor::binadeStretch (c.phase, c.increment, c.limit);
    ASSERT_GE (s.steps, 0) << c.label;
    ASSERT_LE (s.steps, std::max<int64_t> (c.limit, 0)) << c.label;
    if (c.expect == Expect::stretch)
    {
        EXPECT_GT (s.steps, 0) << c.label << ": a stretch should be proven";
    }
    if (c.expect == Expect::none)
    {
        EXPECT_EQ (s.steps, 0) << c.label << ": the old step should be taken";
    }
    // Without a stretch there is nothing to compare, and leaving here keeps ilogb from being asked
    // for the binade of a zero or NaN phase.
    if (s.steps == 0)
        return;

    const int binade = std::ilogb (c.phase);
    double x = c.phase;
    // Both ends count: k = 0 is the start and k = steps the landing point. The sum made after the
    // last comparison is not used.
    for (int64_t k = 0; k <= s.steps; ++k)
    {
        // s.step must be what an addition really moves the phase, not the increment as given. From
        // 0.5 with an increment just above 2^-54, each addition rounds up to 2^-53: after two the
        // chain is two units on, while 2 * increment would give one.
        const double closed = c.phase + static_cast<double> (k) * s.step;
        ASSERT_EQ (bitsOf (closed), bitsOf (x)) << c.label << ", step " << k;
        // Doubles are evenly spaced only within one binade, which is what lets one rounded step
        // serve the whole stretch.
        ASSERT_EQ (std::ilogb (x), binade) << c.label << ", step " << k << " left the binade";
        x += c.increment;
    }
}

TEST (BinadeStretch, ClosedFormEqualsTheAdditionsAtTheEdges)
{
    for (const auto& c : stretchCases())
        expectStretchMatchesAdditions (c);
}

TEST (BinadeStretch, StretchesRunToTheEndOfTheBinade)
{
    // A stretch ends only where the limit or the binade does: one more
    // addition leaves the binade (or the proof could have gone on).
    struct EndCase
    {
        const char* label;
        double phase;
        double increment;
    };
    const EndCase cases[] = {
        { "top binade, audio step", 0.6, 130.8 / 96000.0 },
        { "second binade, audio step", 0.26, 130.8 / 96000.0 },
        { "top binade, one unit", 1.0 - 0x1p-40, 0x1p-53 },
        { "fourth binade, a power of two", 0.0625, 0x1p-12 },
    };
    for (const auto& c : cases)
    {
        // A limit of 2^40 lies far beyond the room in these binades, so it cannot be what ends the
        // stretch. From 0.0625 with 2^-12, 255 steps fit below 0.125 and the 256th reaches it.
        const auto s = velmor::binadeStretch (c.phase, c.increment, int64_t{ 1 } << 40);
        ASSERT_GT (s.steps, 0) << c.label;
        const double last = c.phase + static_cast<double> (s.steps) * s.step;
        EXPECT_NE (std::ilogb (last + s.step), std::ilogb (c.phase)) << c.label;
    }
}

TEST (BinadeStretch, HalfwayStepsWouldRoundByTheParityOfThePhase)
{
    // The reason for the exclusion: two neighbouring phases step by
    // different amounts when d / u is halfway.
    const double x = 0.7;
    // Neighbouring doubles have significands of opposite parity. Adding 2^40 + 1/2 units gives a
    // tie for both, and ties go to the even significand, so one moves 2^40 units and the other
    // 2^40 + 1. The subtractions are exact, so the difference comes from the additions.
    const double next = above (x);
    EXPECT_NE (bitsOf ((x + halfwayInTopBinade) - x), bitsOf ((next + halfwayInTopBinade) - next));
}

TEST (BinadeStretch, SeededSweepMatchesTheAdditions)
{
    std::mt19937_64 random (0x5eedb1adeull);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    std::uniform_int_distribution<int> scale (1, 60);
    for (int n = 0; n < 400; ++n)
    {
        const double phase = unit (random);
        // The scales reach from steps just under 0.5 down to less than 2^-60. From 2^-54 on, a
        // step can no longer move a phase in [0.5, 1), so large moves and standing still both
        // occur.
        const double increment = std::ldexp (unit (random), -scale (random));
        const StretchCase c{ "sweep " + std::to_string (n), phase, increment, 5000, Expect::eitherWay };
        expectStretchMatchesAdditions (c);
    }
}

//==============================================================================
// One drift lane in stretches

struct LaneCase
{
    const char* label;
    double phase;
    double increment;
    int64_t steps;
};

/** The masked step of stepDriftPhases for one lane, n times. */
double laneBySingleSteps (double x, double d, int64_t n)
{
    for (int64_t k = 0; k < n; ++k)
    {
        // A step takes off 1 at most once and never adds it: 1.75 + 0.01 becomes 0.76, a negative
        // phase stays negative, and NaN fails the comparison and stays NaN.
        x += d;
        x -= x >= 1.0 ? 1.0 : 0.0;
    }
    return x;
}

TEST (BinadeStretch, DriftLaneRunEqualsItsSingleSteps)
{
    // A zero step can still change a lane: at rest on 1 it goes to 0, on 1.5 to 0.5, and -0 + 0.0
    // gives +0, while -0 + -0 stays -0. The one-unit run starts 8 units below 1, so its eighth
    // step lands on 1 and wraps to 0. The halfway step from 0.49 is a whole number of units until
    // 0.5 and a tie beyond it.
    const LaneCase cases[] = {
        { "a chunk far from the wrap", 0.3, 0.137 / 96000.0, 125 },
        { "a run across 0.5", 0.49, 0.001, 40 },
        { "a run across 0.25 and 0.5", 0.2, 0.01, 40 },
        { "a run across the wrap", 0.98, 0.003, 40 },
        { "a run through many wraps and binades", 0.1, 0.0123, 100000 },
        { "a run from just above 0", 1.0e-12, 0.01, 500 },
        { "a run from 0", 0.0, 0.01, 500 },
        { "a run from -0", -0.0, 0.01, 500 },
        { "a halfway step across binades", 0.49, halfwayInTopBinade, 4000 },
        { "one unit across the wrap", 1.0 - 0x1p-50, 0x1p-53, 20 },
        { "a power-of-two step through the wrap", 0.75, 0x1p-3, 40 },
        { "a step of one", 0.3, 1.0, 10 },
        { "a lane at rest", 0.3, 0.0, 1000 },
        { "a lane at rest on 0", 0.0, 0.0, 10 },
        { "a lane at rest on -0", -0.0, 0.0, 10 },
        { "a lane at rest just below 1", below (1.0), 0.0, 10 },
        { "a lane at rest on 1", 1.0, 0.0, 10 },
        { "a lane at rest above 1", 1.5, 0.0, 10 },
        { "a lane at rest on NaN", nan, 0.0, 10 },
        { "a lane stepped by -0", 0.3, -0.0, 10 },
        { "a lane on -0 stepped by -0", -0.0, -0.0, 10 },
        { "a negative step", 0.3, -0.01, 100 },
        { "a subnormal step", 0.3, 1.0e-310, 100 },
        { "a NaN step", 0.3, nan, 10 },
        { "a NaN phase", nan, 0.01, 10 },
        { "a phase above 1", 1.75, 0.01, 10 },
        { "a very long slow run", 0.05, 1.0e-7, 3000000 },
    };
    for (const auto& c : cases)
    {
        const double expected = laneBySingleSteps (c.phase, c.increment, c.steps);
        const double run = velmor::stepDriftLaneBy (c.phase, c.increment, c.steps);
        EXPECT_EQ (bitsOf (run), bitsOf (expected)) << c.label;
    }
}

TEST (BinadeStretch, DriftRunsEqualTheFourLaneSteps)
{
    // The four-lane run (one stretch for all lanes where each holds one,
    // else lane by lane) and the lane run against the four-lane step the
    // units take.
    struct FourLaneCase
    {
        const char* label;
        std::array<double, 4> phases;
        std::array<double, 4> increments;
    };
    // Most cases alter one lane of a common set, so a run that treats the lanes together must
    // notice the odd one without disturbing the other three. In the first case even 30,000 steps
    // keep each lane in its binade: 0.1 moves to about 0.1111, still below 0.125.
    const FourLaneCase cases[] = {
        { "every lane far from its binade's end", { 0.3, 0.6, 0.1, 0.7 }, { 1.0e-6, 2.1e-6, 3.7e-7, 5.0e-6 } },
        { "one lane just below 0.5", { 0.3, below (0.5), 0.1, 0.7 }, { 1.0e-6, 2.1e-6, 3.7e-7, 5.0e-6 } },
        { "one lane on 0.5", { 0.3, 0.5, 0.1, 0.7 }, { 1.0e-6, 2.1e-6, 3.7e-7, 5.0e-6 } },
        { "one lane just below 1", { 0.3, 0.6, 0.1, below (1.0) }, { 1.0e-6, 2.1e-6, 3.7e-7, 5.0e-6 } },
        { "one lane just below 0.25", { below (0.25), 0.6, 0.1, 0.7 }, { 1.0e-6, 2.1e-6, 3.7e-7, 5.0e-6 } },
        { "one lane halfway", { 0.3, 0.6, 0.1, 0.7 }, { 1.0e-6, halfwayInTopBinade, 3.7e-7, 5.0e-6 } },
        { "one lane just off halfway", { 0.3, 0.6, 0.1, 0.7 }, { 1.0e-6, above (halfwayInTopBinade), 3.7e-7, 5.0e-6 } },
        { "one lane halfway at half a unit", { 0.3, 0.75, 0.1, 0.7 }, { 1.0e-6, 0x1p-54, 3.7e-7, 5.0e-6 } },
        { "one lane below half a unit", { 0.3, 0.75, 0.1, 0.7 }, { 1.0e-6, below (0x1p-54), 3.7e-7, 5.0e-6 } },
        { "one lane of one unit", { 0.3, 0.75, 0.1, 0.7 }, { 1.0e-6, 0x1p-53, 3.7e-7, 5.0e-6 } },
        { "one lane at rest", { 0.3, 0.6, 0.1, 0.7 }, { 1.0e-6, 0.0, 3.7e-7, 5.0e-6 } },
        { "one lane at 0", { 0.3, 0.0, 0.1, 0.7 }, { 1.0e-6, 2.1e-6, 3.7e-7, 5.0e-6 } },
        { "one lane below the lowest binade", { 0.3, 0x1p-70, 0.1, 0.7 }, { 1.0e-6, 0x1p-90, 3.7e-7, 5.0e-6 } },
        { "one lane on the lowest binade", { 0.3, 0x1p-64, 0.1, 0.7 }, { 1.0e-6, 0x1p-90, 3.7e-7, 5.0e-6 } },
        { "one lane with a subnormal step", { 0.3, 0.6, 0.1, 0.7 }, { 1.0e-6, 1.0e-310, 3.7e-7, 5.0e-6 } },
        { "one lane with a tiny step", { 0.3, 0.6, 0.1, 0.7 }, { 1.0e-6, 1.0e-300, 3.7e-7, 5.0e-6 } },
        { "one lane with a NaN step", { 0.3, 0.6, 0.1, 0.7 }, { 1.0e-6, nan, 3.7e-7, 5.0e-6 } },
        { "one lane with a negative step", { 0.3, 0.6, 0.1, 0.7 }, { 1.0e-6, -2.0e-6, 3.7e-7, 5.0e-6 } },
        { "one lane above 1", { 0.3, 1.25, 0.1, 0.7 }, { 1.0e-6, 2.1e-6, 3.7e-7, 5.0e-6 } },
        { "large steps across binades and wraps", { 0.4999, 0.98, 0.2, 1.0e-9 }, { 1.0e-3, 0.0021, 0.0123, 0x1p-20 } },
        { "power-of-two steps", { 0.5, 0.25, 0.125, 0.0625 }, { 0x1p-7, 0x1p-9, 0x1p-11, 0x1p-13 } },
    };
    // With 0 steps the phases must come back untouched; by 30,000 a step of 0.0123 has wrapped
    // about 369 times.
    for (const auto& c : cases)
        for (const int n : { 0, 1, 3, 125, 512, 1000, 30000 })
        {
            auto single = c.phases;
            for (int k = 0; k < n; ++k)
                velmor::stepDriftPhases (single, c.increments);
            auto run = c.phases;
            velmor::stepDriftPhasesBy (run, c.increments, n);
            for (size_t i = 0; i < single.size(); ++i)
            {
                EXPECT_EQ (bitsOf (run[i]), bitsOf (single[i])) << c.label << ", " << n << " steps, lane " << i;
                // Lanes do not affect one another, so a lane run alone must land on the same bits
                // as within the group.
                EXPECT_EQ (bitsOf (velmor::stepDriftLaneBy (c.phases[i], c.increments[i], n)), bitsOf (single[i]))
                    << c.label << ", " << n << " steps, lane " << i << " alone";
            }
        }
}

//==============================================================================
// The unheard run's phase in stretches

struct UnheardCase
{
    const char* label;
    double phase;
    double increment;
    int32_t frames;
};

TEST (BinadeStretch, UnheardRunEqualsItsFramesAtTheBinadeEdges)
{
    // The drift phases have edges of their own: 0.499999 is about one step from 0.5, 0.98 passes 1
    // on its tenth step, 0 lies in no binade, and the last meets ties once it is past 0.5.
    const std::array<double, 4> drift{ 0.499999, 0.98, 0.0, 0.3 };
    const std::array<double, 4> driftSteps{ 1.0e-6, 0.0021, 0x1p-20, halfwayInTopBinade };
    const UnheardCase cases[] = {
        { "just below 0.25", below (0.25), 0.00068, 600 },
        { "on 0.25", 0.25, 0.00068, 600 },
        { "just below 0.5", below (0.5), 0.00068, 600 },
        { "on 0.5", 0.5, 0.00068, 600 },
        { "just below 1", below (1.0), 0.00068, 600 },
        { "a step that lands on 1", 1.0 - 0x1p-10, 0x1p-12, 600 },
        { "a step that lands on 0 from 0.5", 0.5, 0.5, 10 },
        { "a halfway step through several binades", 0.1, halfwayInTopBinade, 20000 },
        { "just off the halfway step", 0.1, above (halfwayInTopBinade), 20000 },
        { "one unit", 0.5, 0x1p-53, 5000 },
        { "a power of two through the wrap", 0.0625, 0x1p-6, 200 },
        { "a tiny step", 0.3, 1.0e-300, 5000 },
        { "a subnormal step", 0.3, 1.0e-310, 50 },
        { "a large step", 0.55, 0.375, 50 },
        { "a zero step", 0.3, 0.0, 50 },
        { "a negative step", 0.3, -0.01, 200 },
        { "from 0", 0.0, 0.00068, 600 },
        { "from a phase above 1", 1.25, 0.00068, 600 },
        { "a very long run", 0.01, 0.00068, 200000 },
    };
    for (const auto& c : cases)
    {
        double phase = c.phase;
        // Set on both sides, so a run that left the flag unwritten would show wherever the single
        // steps clear it.
        bool wrapped = true;
        auto driftPhases = drift;
        int32_t expectedTaken = 0;
        for (; expectedTaken < c.frames; ++expectedTaken)
        {
            // The step is tried on copies, because a frame whose phase lands on 0 must not be
            // taken. The loop then ends with the state of the frame before, and expectedTaken
            // counts only the frames kept.
            double nextPhase = phase;
            bool nextWrapped = wrapped;
            auto nextDrift = driftPhases;
            velmor::stepUnheardState (nextPhase, nextWrapped, nextDrift, c.increment, driftSteps);
            if (nextPhase == 0.0)
                break;
            phase = nextPhase;
            wrapped = nextWrapped;
            driftPhases = nextDrift;
        }

        double runPhase = c.phase;
        bool runWrapped = true;
        auto runDrift = drift;
        // The run must stop before the same frame and report how many it took; fewer than c.frames
        // means the next one would land on 0.
        const int32_t taken = velmor::stepUnheardRun (runPhase, runWrapped, runDrift, c.increment, driftSteps, c.frames);
        EXPECT_EQ (taken, expectedTaken) << c.label;
        EXPECT_EQ (bitsOf (runPhase), bitsOf (phase)) << c.label;
        EXPECT_EQ (runWrapped, wrapped) << c.label;
        // The drift has to stop together with the main phase: an extra drift step for the refused
        // frame would show here.
        for (size_t i = 0; i < drift.size(); ++i)
            EXPECT_EQ (bitsOf (runDrift[i]), bitsOf (driftPhases[i])) << c.label << ", drift phase " << i;
    }
}

} // namespace
