/*
 * Proves two fast steppers against slow loops that advance one frame at a time. Cases come from a
 * hand-written table and a seeded random sweep; each is run both ways from copies of the same
 * start state, and the results are compared by their bits. The remaining tests cut runs into
 * pieces, count that the cases really reach the edges they are meant for, and bound the guess used
 * to split a stretch.
 */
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

// The stretched steps against the frame-by-frame ones, bit for bit: the
// unheard run (stepUnheardRun: phase, wrap flag, drift phases and the frames
// taken before a phase would land on 0) and the drift phases' run
// (stepDriftPhasesBy), over a table of states next to every edge the
// stretches rely on, and a seeded sweep of states a few steps below a wrap.

namespace
{

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
// About 1.43e-6 of a cycle per frame, so a drift phase stepped by it needs some 700000 frames for
// one turn.
constexpr double slow = 0.137 / 96000.0;
// The largest double below 1, which is 1 - 2^-53.
const double belowOne = std::nextafter (1.0, 0.0);

// Everything a run may change. Both steppers write into it in place, so a comparison starts from
// two copies.
struct RunState
{
    double phase;
    // Some cases start with this set, which shows whether a step clears it and whether a run of no
    // frames leaves it alone.
    bool wrapped;
    std::array<double, 4> drift;
};

struct RunCase
{
    std::string label;
    RunState start;
    double increment;
    std::array<double, 4> driftIncrements;
    // The most frames the run may take. It takes fewer when the phase would land on 0.
    int32_t frames;
};

/** The unheard run one frame at a time: the frame's step, kept unless its phase is 0. */
int32_t referenceRun (RunState& s, double increment, const std::array<double, 4>& driftIncrements, int32_t frames)
{
    int32_t taken = 0;
    for (; taken < frames; ++taken)
    {
        // The step works on a copy, so the frame that lands on 0 is dropped whole: phase, flag and
        // drift phases stay as they were before it.
        RunState next = s;
        velmor::stepUnheardState (next.phase, next.wrapped, next.drift, increment, driftIncrements);
        // A phase of -0 stops the run too, since it compares equal to 0. NaN compares unequal, so
        // such a run goes on. Drift phases are not looked at here and may land on 0 freely.
        if (next.phase == 0.0)
            break;
        s = next;
    }
    return taken;
}

// Names the first field that differs, or returns an empty string when the states match. Comparing
// bits lets two equal NaNs pass and tells 0 from -0, neither of which == would do.
std::string stateDifference (const RunState& a, const RunState& b)
{
    if (std::bit_cast<uint64_t> (a.phase) != std::bit_cast<uint64_t> (b.phase))
        return "the phase";
    if (a.wrapped != b.wrapped)
        return "the wrap flag";
    for (size_t i = 0; i < a.drift.size(); ++i)
        if (std::bit_cast<uint64_t> (a.drift[i]) != std::bit_cast<uint64_t> (b.drift[i]))
            return "drift phase " + std::to_string (i);
    return {};
}

// With slowSteps, even 300 frames move the last of these by only about 0.002, so cases that use
// them test the main phase without a drift wrap getting in the way.
const std::array<double, 4> farDrift{ 0.1, 0.2, 0.3, 0.4 };
const std::array<double, 4> slowSteps{ slow, 2.0 * slow, 3.0 * slow, 5.0 * slow };
// About 0.00068 of a cycle, or some 1468 frames per turn, so a run of 250 frames meets at most one
// wrap.
constexpr double subStep = 65.4 / 96000.0;

// Starts such as 1 - 40.5 steps put the crossing half a step away from a frame, here in the 41st,
// where rounding cannot move it. Exact landings use binary fractions instead: 0.5 plus four steps
// of 0.125 is 1 without error, so the run keeps three frames and drops the fourth. In the case
// that rounds onto 1, 1 - 2^-53 plus 2^-54 lies halfway between two doubles and the tie goes to 1.
std::vector<RunCase> tableCases()
{
    return {
        { "far from every wrap", { 0.3, true, farDrift }, subStep, slowSteps, 250 },
        { "the phase wraps inside the run", { 1.0 - 40.5 * subStep, false, farDrift }, subStep, slowSteps, 250 },
        { "the phase wraps on the last frame", { 1.0 - 250.0 * subStep, false, farDrift }, subStep, slowSteps, 250 },
        { "the phase wraps a frame past the run", { 1.0 - 251.0 * subStep, false, farDrift }, subStep, slowSteps, 250 },
        { "the phase just below 1", { belowOne, false, farDrift }, subStep, slowSteps, 60 },
        { "the phase lands on 1 exactly: the run stops", { 0.5, false, farDrift }, 0.125, slowSteps, 40 },
        { "the phase lands on 0 exactly: the run stops", { -0.5, false, farDrift }, 0.125, slowSteps, 40 },
        { "a step of 0 from 0: no frame", { 0.0, true, farDrift }, 0.0, slowSteps, 30 },
        { "a step of 0 from -0: no frame", { -0.0, true, farDrift }, 0.0, slowSteps, 30 },
        { "a step of 0", { 0.4, true, farDrift }, 0.0, slowSteps, 300 },
        { "from 0", { 0.0, false, farDrift }, subStep, slowSteps, 200 },
        { "from -0", { -0.0, false, farDrift }, subStep, slowSteps, 200 },
        { "a tiny step", { 0.7, false, farDrift }, 0x1p-52, slowSteps, 200 },
        { "a subnormal step from 0", { 0.0, false, farDrift }, 0x1p-1070, slowSteps, 200 },
        { "a large step", { 0.2, false, farDrift }, 0.61, slowSteps, 100 },
        { "a step of 1", { 0.2, false, farDrift }, 1.0, slowSteps, 20 },
        { "a step past 1", { 0.2, false, farDrift }, 2.75, slowSteps, 20 },
        { "a backward step", { 0.9, false, farDrift }, -0.013, slowSteps, 200 },
        { "a NaN step", { 0.4, false, farDrift }, nan, slowSteps, 20 },
        { "an infinite step", { 0.4, false, farDrift }, inf, slowSteps, 20 },
        { "a NaN phase", { nan, false, farDrift }, subStep, slowSteps, 20 },
        { "a phase past 1", { 3.25, false, farDrift }, subStep, slowSteps, 50 },
        { "a negative phase", { -0.01, false, farDrift }, subStep, slowSteps, 50 },
        { "a drift phase wraps inside the run",
          { 0.3, false, { 0.1, 1.0 - 77.5 * 2.0 * slow, 0.3, 0.4 } },
          subStep,
          slowSteps,
          250 },
        { "every drift phase wraps at a frame of its own",
          { 0.3,
            false,
            { 1.0 - 3.5 * slow, 1.0 - 50.5 * 2.0 * slow, 1.0 - 120.5 * 3.0 * slow, 1.0 - 249.5 * 5.0 * slow } },
          subStep,
          slowSteps,
          250 },
        { "drift phases just below 1",
          { 0.3, false, { belowOne, belowOne, belowOne, belowOne } },
          subStep,
          slowSteps,
          60 },
        { "a drift step that rounds onto 1",
          { 0.3, false, { 1.0 - 0x1p-53, 0.2, 0.3, 0.4 } },
          subStep,
          { 0x1p-54, slow, slow, slow },
          8 },
        { "drift phases landing on 1 exactly",
          { 0.3, false, { 0.5, 0.5, 0.75, 0.0 } },
          subStep,
          { 0.125, 0.25, 0.125, 0.5 },
          40 },
        { "drift phases at 1 and past it", { 0.3, false, { 1.0, 1.75, 0.5, 0.5 } }, subStep, slowSteps, 40 },
        { "a negative drift phase", { 0.3, false, { -0.25, 0.5, 0.5, 0.5 } }, subStep, { 0.01, slow, slow, slow }, 60 },
        { "drift steps of 0", { 0.3, false, { 0.0, 0.99, 0.5, belowOne } }, subStep, { 0.0, 0.0, 0.0, 0.0 }, 300 },
        { "a backward drift step", { 0.3, false, farDrift }, subStep, { -0.2, slow, slow, slow }, 40 },
        { "a NaN drift phase", { 0.3, false, { nan, 0.5, 0.5, 0.5 } }, subStep, slowSteps, 40 },
        { "an infinite drift step", { 0.3, false, farDrift }, subStep, { slow, inf, slow, slow }, 40 },
        { "large drift steps wrap often",
          { 0.3, false, { 0.0, 0.3, 0.6, 0.9 } },
          subStep,
          { 0.3, 0.7, 0.11, 0.999 },
          100 },
        { "one frame", { 0.3, false, farDrift }, subStep, slowSteps, 1 },
        { "no frame", { 0.3, true, farDrift }, subStep, slowSteps, 0 },
        { "a long run across many wraps", { 0.9, false, { 0.999, 0.5, 0.9999, 0.25 } }, subStep, slowSteps, 5000 },
    };
}

/** States a few frames (0 to 9, and a quarter frame either way) below a
    wrap of the phase or of one drift phase, with runs of 1 to 300 frames. */
std::vector<RunCase> sweepCases()
{
    std::vector<RunCase> cases;
    // The fixed seed repeats the same sweep on each run. All draws share this generator, so adding
    // or moving one changes every case after it.
    std::mt19937 random (20261221u);
    std::uniform_int_distribution<int> framesBelow (0, 9);
    // -1 places the main phase near its wrap, 0 to 3 the drift phase of that index.
    std::uniform_int_distribution<int> lane (-1, 3);
    std::uniform_int_distribution<int> runLength (1, 300);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    for (int n = 0; n < 400; ++n)
    {
        const double increment = n % 3 == 0 ? subStep : unit (random) * 0.02;
        std::array<double, 4> steps{};
        // Even cases get drift steps below 1.0e-5, which rarely wrap, and odd cases steps up to
        // 0.01, which can wrap several times in 300 frames.
        for (auto& d : steps)
            d = unit (random) * (n % 2 == 0 ? 1.0e-5 : 0.01);
        RunState start{ unit (random), n % 5 == 0, {} };
        for (auto& q : start.drift)
            q = unit (random);
        // The quarter depends on n % 4: none for 0 and 2, minus for 1, plus for 3. With 3 drawn,
        // the start lies 3, 2.75 or 3.25 steps below 1. With 0 drawn it lies on 1, or a quarter
        // step to either side.
        const double below = static_cast<double> (framesBelow (random)) + (n % 4 == 0 ? 0.0 : (n % 4 - 2) * 0.25);
        const int nearLane = lane (random);
        // Just one of the five phases is moved next to its wrap; the others keep their random
        // values.
        if (nearLane < 0)
            start.phase = 1.0 - below * increment;
        else
            start.drift[static_cast<size_t> (nearLane)] = 1.0 - below * steps[static_cast<size_t> (nearLane)];
        cases.push_back ({ "sweep " + std::to_string (n), start, increment, steps, runLength (random) });
    }
    return cases;
}

std::vector<RunCase> allCases()
{
    auto cases = tableCases();
    const auto sweep = sweepCases();
    cases.insert (cases.end(), sweep.begin(), sweep.end());
    return cases;
}

TEST (UnheardRunStep, StretchedRunStepsWhatSingleFramesStep)
{
    for (const auto& c : allCases())
    {
        RunState single = c.start;
        const int32_t singleTaken = referenceRun (single, c.increment, c.driftIncrements, c.frames);

        RunState run = c.start;
        const int32_t runTaken =
            velmor::stepUnheardRun (run.phase, run.wrapped, run.drift, c.increment, c.driftIncrements, c.frames);

        // The count is checked apart from the state, because the caller learns from it whether the
        // run stopped early.
        EXPECT_EQ (runTaken, singleTaken) << c.label << ": the frames taken";
        const auto difference = stateDifference (run, single);
        EXPECT_TRUE (difference.empty()) << c.label << ": " << difference;
    }
}

TEST (UnheardRunStep, RunsInPiecesStepWhatOneRunSteps)
{
    // A run cut into pieces and taken again piece by piece (as the voice's
    // runs follow one another) ends where the whole run ends.
    constexpr std::array<int32_t, 6> pieces{ 1, 7, 3, 64, 2, 125 };
    for (const auto& c : tableCases())
    {
        RunState whole = c.start;
        // 202 is the sum of the pieces (1 + 7 + 3 + 64 + 2 + 125). The case's own frame count is
        // not used here, so the two numbers must change together.
        const int32_t wholeTaken = referenceRun (whole, c.increment, c.driftIncrements, 202);

        RunState pieced = c.start;
        int32_t piecedTaken = 0;
        for (const int32_t piece : pieces)
        {
            const int32_t taken = velmor::stepUnheardRun (
                pieced.phase, pieced.wrapped, pieced.drift, c.increment, c.driftIncrements, piece);
            piecedTaken += taken;
            // A short piece means the next frame would land on 0. The state stands just before
            // that frame, so a further piece would meet it again.
            if (taken < piece)
                break;
        }

        EXPECT_EQ (piecedTaken, wholeTaken) << c.label;
        const auto difference = stateDifference (pieced, whole);
        EXPECT_TRUE (difference.empty()) << c.label << ": " << difference;
    }
}

TEST (UnheardRunStep, TheWatchedEdgesOccur)
{
    // Guards the guard: the table holds runs that stop on a zero phase, runs
    // that end right after a wrap, and runs that take every frame.
    int stopped = 0, endWrapped = 0, whole = 0;
    // The reference does the counting, so these numbers describe the cases and not the function
    // under test.
    for (const auto& c : allCases())
    {
        RunState s = c.start;
        const int32_t taken = referenceRun (s, c.increment, c.driftIncrements, c.frames);
        stopped += taken < c.frames ? 1 : 0;
        // Asking for at least one taken frame leaves out runs whose flag was already set at the
        // start.
        endWrapped += taken > 0 && s.wrapped ? 1 : 0;
        whole += taken == c.frames ? 1 : 0;
    }
    EXPECT_GT (stopped, 3);
    EXPECT_GT (endWrapped, 3);
    EXPECT_GT (whole, 100);
}

TEST (DriftPhaseStretches, StepWhatSingleStepsStep)
{
    for (const auto& c : allCases())
    {
        // Here the main phase plays no part and cannot end the run early, so all the frames are
        // stepped.
        auto single = c.start.drift;
        for (int32_t k = 0; k < c.frames; ++k)
            velmor::stepDriftPhases (single, c.driftIncrements);

        auto run = c.start.drift;
        velmor::stepDriftPhasesBy (run, c.driftIncrements, c.frames);

        // NaN and infinite steps are among the cases, and a NaN never equals itself, so the bits
        // are compared.
        for (size_t i = 0; i < run.size(); ++i)
            EXPECT_EQ (std::bit_cast<uint64_t> (run[i]), std::bit_cast<uint64_t> (single[i]))
                << c.label << ", drift phase " << i;
    }
}

TEST (DriftPhaseStretches, GuessesNeverOutrunTheProof)
{
    // A guess is only a place to split, which the proof then checks; still,
    // a guess past the wrap would waste every split.
    for (const auto& c : allCases())
    {
        // The guess is one number for all four drift phases, so the one that wraps first limits
        // it.
        const int guess = velmor::driftStepsBelowOneGuess (c.start.drift, c.driftIncrements, c.frames);
        EXPECT_GE (guess, 0) << c.label;
        EXPECT_LE (guess, c.frames) << c.label;
        if (guess > 0)
        {
            // The steps are added one by one, since rounding gathers differently than in a single
            // product.
            auto phases = c.start.drift;
            for (int k = 0; k < guess; ++k)
                for (size_t i = 0; i < phases.size(); ++i)
                {
                    // No wrap is applied, so a phase that reaches 1 stays visible to the check
                    // below. A NaN fails that check as well, which means a NaN phase or step
                    // allows no guess but 0.
                    phases[i] += c.driftIncrements[i];
                    ASSERT_LT (phases[i], 1.0) << c.label << ": the guess reaches a wrap at step " << k;
                }
        }
    }
}

} // namespace
