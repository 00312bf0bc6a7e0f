#include "engine/voice/DriftPhaseSteps.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{

/** The steady run's drift phase steps in checked blocks against the frame loop's step by step. */

double driftPhaseFrameByFrame (double phase, double step, int32_t frames)
{
    for (int32_t i = 0; i < frames; ++i)
    {
        phase += step;
        if (phase >= 1.0)
            phase -= 1.0;
    }
    return phase;
}

struct DriftCase
{
    const char* label;
    double phase;
    double step;
    int32_t frames;
};

TEST (ChunkStageShortcuts, DriftPhaseStepsMatchTheFrameByFrameStepsBitForBit)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const double tiny = std::ldexp (1.0, -53);
    const std::vector<DriftCase> cases{
        { "no frames", 0.3, 1.0e-6, 0 },
        { "one frame", 0.3, 1.0e-6, 1 },
        { "7 frames", 0.3, 1.0e-6, 7 },
        { "8 frames", 0.3, 1.0e-6, 8 },
        { "9 frames", 0.3, 1.0e-6, 9 },
        { "15 frames", 0.3, 1.0e-6, 15 },
        { "16 frames", 0.3, 1.0e-6, 16 },
        { "17 frames", 0.3, 1.0e-6, 17 },
        { "wrap on the 16th frame", 1.0 - 15.5e-6, 1.0e-6, 16 },
        { "wrap on the 17th frame", 1.0 - 16.5e-6, 1.0e-6, 33 },
        { "a chunk far from the wrap", 0.2, 2.3e-6, 125 },
        { "wrap inside the first block", 1.0 - 3.5e-6, 1.0e-6, 40 },
        { "wrap inside a later block", 1.0 - 20.5e-6, 1.0e-6, 128 },
        { "wrap in the tail", 1.0 - 9.5e-6, 1.0e-6, 10 },
        { "a step that lands on 1 exactly", 0.0, 0.125, 64 },
        { "one ulp short of 1, then onto it", 1.0 - 2.0 * tiny, tiny, 9 },
        { "several wraps a block", 0.999, 0.3, 17 },
        { "no step", 0.5, 0.0, 64 },
        { "a step of -0", 0.5, -0.0, 64 },
        { "a falling phase", 0.5, -0.01, 33 },
        { "a phase at 1", 1.0, 1.0e-6, 20 },
        { "a phase above 1", 1.7, 1.0e-3, 20 },
        { "a NaN phase", nan, 1.0e-3, 20 },
        { "a NaN step", 0.1, nan, 20 },
        { "an infinite step", 0.1, std::numeric_limits<double>::infinity(), 12 },
    };
    for (const auto& c : cases)
    {
        const double expected = driftPhaseFrameByFrame (c.phase, c.step, c.frames);
        const double stepped = velmor::steadyrun::steppedDriftPhase (c.phase, c.step, c.frames);
        EXPECT_EQ (std::bit_cast<uint64_t> (stepped), std::bit_cast<uint64_t> (expected))
            << c.label << ": " << stepped << " against " << expected;
    }
}

} // namespace
