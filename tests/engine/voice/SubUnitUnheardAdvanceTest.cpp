/*
 * Compares a unit that is rendered with a twin that is only advanced by advanceUnheard(), frame by
 * frame and bit for bit, and then renders both to show that the sound carries on alike. The
 * advance answers true when no render is needed for the frame and false when the unit has to be
 * rendered after all. The other tests cover both answers at their limits: a unit without tables
 * has nothing to do, and a unit whose state depends on its output is refused and left untouched.
 */
#include "engine/sources/FactoryCoreTables.h"
#include "engine/sources/OscillatorUnit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace
{

using velmor::OscillatorUnit;

constexpr double renderRate = 96000.0;

/** A unit set up as the voice sets up its sub: the factory tables at the render rate, started at phase 0. */
std::unique_ptr<OscillatorUnit> subLikeUnit (double hz)
{
    auto unit = std::make_unique<OscillatorUnit>();
    unit->prepare (renderRate, velmor::getFactoryCoreTables(), 0.0);
    unit->setFrequency (hz);
    unit->resetAtPhase (0.0);
    return unit;
}

// One frame with fixed, neutral inputs. advanceUnheard() takes no arguments, so the comparison
// with it holds for a render called this way.
float renderOnce (OscillatorUnit& unit)
{
    return unit.renderSample (0.0f, 0.0, 0, 0.0f, 0.0f, 0, 0.0f, false);
}

// Comparing bits tells -0 from 0 and lets identical NaNs match, neither of which == on doubles
// does.
uint64_t bits (double x)
{
    return std::bit_cast<uint64_t> (x);
}

// Includes character and the smoothed control C beside the phases, since a smoother left behind
// would only be heard once the unit sounds again. The ASSERT macros need a function returning
// void.
void expectSameRunningState (const OscillatorUnit& a, const OscillatorUnit& b, int frame)
{
    ASSERT_EQ (bits (a.phase), bits (b.phase)) << "frame " << frame;
    ASSERT_EQ (a.cycleWrapped, b.cycleWrapped) << "frame " << frame;
    for (size_t i = 0; i < a.driftPhases.size(); ++i)
        ASSERT_EQ (bits (a.driftPhases[i]), bits (b.driftPhases[i])) << "frame " << frame << " drift phase " << i;
    ASSERT_EQ (std::bit_cast<uint32_t> (a.character), std::bit_cast<uint32_t> (b.character)) << "frame " << frame;
    ASSERT_EQ (std::bit_cast<uint32_t> (a.smoothedControlC), std::bit_cast<uint32_t> (b.smoothedControlC))
        << "frame " << frame;
}

// A named change made to a unit after subLikeUnit has built it; the label identifies the case in a
// failure.
struct AdvanceCase
{
    const char* label;
    std::function<void (OscillatorUnit&)> setUp;
};

TEST (SubUnitUnheardAdvance, KeepsTheStateOfARenderedUnitAndSoundsTheSameAfterwards)
{
    const std::vector<AdvanceCase> cases{
        { "smoothing at rest", [] (OscillatorUnit&) {} },
        // Control C does not reach the finish, so its smoothing runs while the unit is unheard.
        { "control C still smoothing", [] (OscillatorUnit& u) { u.smoothedControlC = 0.3f; } },
        { "negative zero control", [] (OscillatorUnit& u) { u.smoothedControlC = -0.0f; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // A pitch whose increment does not divide 1, so the phase wraps at varying points.
        auto rendered = subLikeUnit (173.3);
        auto advanced = subLikeUnit (173.3);
        c.setUp (*rendered);
        c.setUp (*advanced);

        // At 173.3 Hz and 96000 frames a second a cycle lasts about 554 frames, so this loop
        // crosses some 36 wraps.
        for (int frame = 0; frame < 20000; ++frame)
        {
            renderOnce (*rendered);
            // A refusal would leave the twin where it was, so the comparison after it would mean
            // nothing.
            ASSERT_TRUE (advanced->advanceUnheard());
            expectSameRunningState (*rendered, *advanced, frame);
        }

        // Heard again: the output continues bit for bit.
        float peak = 0.0f;
        for (int frame = 0; frame < 2000; ++frame)
        {
            // Both units render exactly once per frame here, which keeps them in step.
            const float expected = renderOnce (*rendered);
            ASSERT_EQ (std::bit_cast<uint32_t> (expected), std::bit_cast<uint32_t> (renderOnce (*advanced)))
                << "frame " << frame;
            peak = std::max (peak, std::abs (expected));
        }
        EXPECT_GT (peak, 0.1f); // the unit really sounds
    }
}

// With null in place of the tables the advance still returns true, yet the phase stays put
// although a frequency is set.
TEST (SubUnitUnheardAdvance, WithoutABankOnlyReportsThatNothingNeedsRendering)
{
    OscillatorUnit unit;
    unit.prepare (renderRate, nullptr, 0.0);
    unit.setFrequency (440.0);
    const double phase = unit.phase;
    EXPECT_TRUE (unit.advanceUnheard());
    EXPECT_EQ (bits (unit.phase), bits (phase));
}

TEST (SubUnitUnheardAdvance, RefusesEveryRoadWhoseStateFollowsTheOutputAndChangesNothing)
{
    // Each case changes one thing on a unit that would otherwise be advanced. Some choose another
    // way of rendering; others leave a value still on its way to its target. Control B in motion
    // is refused, while control C in motion is followed, as the test of the kept state shows.
    const std::vector<AdvanceCase> cases{
        { "self feedback", [] (OscillatorUnit& u) { u.settings.head.selfFeedback = true; } },
        { "another engine", [] (OscillatorUnit& u) { u.settings.head.engineId = 3; } },
        { "vector table kind", [] (OscillatorUnit& u) { u.settings.head.sourceKind = 1; } },
        { "table mode", [] (OscillatorUnit& u) { u.settings.head.tableMode = true; } },
        { "drift moving", [] (OscillatorUnit& u) { u.driftTarget = 0.5f; } },
        { "character off neutral", [] (OscillatorUnit& u) { u.characterTarget = 0.6f; } },
        { "model control A", [] (OscillatorUnit& u) { u.settings.head.modelControlA = 0.3f; } },
        { "model control B smoothing", [] (OscillatorUnit& u) { u.smoothedControlB = 0.1f; } },
        { "de-click armed", [] (OscillatorUnit& u) { u.declickPending = true; } },
        { "de-click decaying", [] (OscillatorUnit& u) { u.declickOffset = 0.25f; } },
    };

    for (const auto& c : cases)
    {
        auto unit = subLikeUnit (220.0);
        // Moves the unit off its starting phase, so that an unwanted reset would show as a change
        // too.
        renderOnce (*unit);
        c.setUp (*unit);
        // Taken after setUp, so only what advanceUnheard() itself does can make a difference.
        const double phase = unit->phase;
        const auto drift = unit->driftPhases;
        EXPECT_FALSE (unit->advanceUnheard()) << c.label;
        EXPECT_EQ (bits (unit->phase), bits (phase)) << c.label;
        EXPECT_EQ (unit->driftPhases, drift) << c.label;
    }
}

} // namespace
