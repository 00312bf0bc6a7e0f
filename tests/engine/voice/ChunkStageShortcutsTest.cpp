/*
 * Compares two block-wise shortcuts with plain loops that do the same work one frame at a time,
 * bit for bit. The first test steps a drift phase through stepDriftLaneBy and through a loop that
 * wraps at 1. The second lets finishOnlyUnits pan, scale and flush up to four units into their
 * stereo lanes, then works out each lane value again from the same unit outputs and gains.
 */
#include "engine/sources/BinadeStretch.h"
#include "engine/sources/FloatFlush.h"
#include "engine/voice/SourceRunLaneSums.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace
{

/** The steady run's shortcuts against the frame loop's own steps: the drift
    phase stepped in checked blocks, and the single units of a source run
    finished into their lanes in one pass over the frames. */

double driftPhaseFrameByFrame (double phase, double step, int32_t frames)
{
    // At most one 1.0 is taken off per frame, and a phase below 0 is left there. So 1.7 stepped by
    // 0.001 gives 0.701 after one frame, while a NaN fails the comparison and stays NaN. The
    // shortcut has to reproduce these results too.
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
    // 2^-53 is the spacing of doubles just below 1. Starting at 1 - 2^-52, the first step gives 1
    // - 2^-53 and the second exactly 1, which wraps to 0; the other 7 of the 9 frames then climb
    // to 7 * 2^-53.
    const double tiny = std::ldexp (1.0, -53);
    // The half steps in the wrap cases keep rounding from moving the wrap: from 1 - 15.5e-6, 15
    // steps of 1e-6 end about 0.5e-6 below 1 and the 16th passes it. The slow drifts cross 0.25
    // and 0.5, where the spacing of doubles doubles and the same step can round differently.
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
        { "a slow drift across 0.5", 0.4999, 1.0e-6, 256 },
        { "a slow drift across 0.25 and 0.5 over a long run", 0.2499, 3.1e-6, 90000 },
    };
    for (const auto& c : cases)
    {
        const double expected = driftPhaseFrameByFrame (c.phase, c.step, c.frames);
        const double stepped = velmor::stepDriftLaneBy (c.phase, c.step, c.frames);
        EXPECT_EQ (std::bit_cast<uint64_t> (stepped), std::bit_cast<uint64_t> (expected))
            << c.label << ": " << stepped << " against " << expected;
    }
}

using velmor::sourcerun::RunLane;
using Lanes = std::array<std::array<RunLane, 2>, 4>;

/** Unit outputs with the values the finish must flush: -0, +0, NaN, infinities, subnormals, tiny products. */
constexpr std::array<float, 13> unitOutputs{ 0.25f,
                                             -0.0f,
                                             0.0f,
                                             -0.7f,
                                             std::numeric_limits<float>::quiet_NaN(),
                                             std::numeric_limits<float>::infinity(),
                                             1.0e-40f,
                                             -std::numeric_limits<float>::infinity(),
                                             1.0e-37f,
                                             0.999f,
                                             -1.0e-39f,
                                             3.0f,
                                             0.5f };

struct FinishCase
{
    const char* label;
    size_t units;
    bool mirrored; ///< every unit pans the same to both sides
    size_t frames;
};

// Unit counts may not exceed 4, the size of the mids, lanes, finishes and gains, and the frame
// count must fit a RunLane.
TEST (ChunkStageShortcuts, SingleUnitsFinishedInOnePassMatchTheFramePathsFinish)
{
    const std::vector<FinishCase> cases{
        { "one unit, mirrored", 1, true, 128 },     { "two units, stereo", 2, false, 125 },
        { "three units, mirrored", 3, true, 7 },    { "four units, stereo", 4, false, 128 },
        { "four units, mirrored", 4, true, 33 },    { "four units, one frame", 4, false, 1 },
        { "four units, three frames", 4, true, 3 },
    };
    // Left pan, right pan and scale per unit; a mirrored case uses the left pan for both sides.
    // The pan of 0 turns an infinite output into NaN, and the scale of 1e-30 takes 1e-37 below
    // what a float can hold.
    const std::array<std::array<float, 3>, 4> gains{
        { { 0.7f, 0.7f, 0.25f }, { 0.3f, 0.9f, 0.5f }, { 1.0f, 0.0f, 1.0e-30f }, { 0.5f, 0.5f, 2.0f } }
    };
    for (const auto& c : cases)
    {
        auto mids = std::make_unique<std::array<RunLane, 4>>();
        auto lanes = std::make_unique<Lanes>();
        std::array<velmor::sourcerun::OnlyUnitFinish, 4> finishes{};
        for (size_t u = 0; u < c.units; ++u)
        {
            // The offset of 5 lets units meet different values in the same frame: in frame 0,
            // units 0 to 3 take entries 0, 5, 10 and 2, which are 0.25, infinity, -1e-39 and +0.
            for (size_t k = 0; k < c.frames; ++k)
                (*mids)[u][k] = unitOutputs[(k + 5 * u) % unitOutputs.size()];
            const float right = c.mirrored ? gains[u][0] : gains[u][1];
            finishes[u] = { &(*lanes)[u], &(*mids)[u], gains[u][0], right, gains[u][2] };
        }
        // The flag is a template argument, so the run-time value has to choose between two
        // instantiations. The true form is called with equal pans on both sides.
        if (c.mirrored)
            velmor::sourcerun::finishOnlyUnits<true> (finishes, c.units, c.frames);
        else
            velmor::sourcerun::finishOnlyUnits<false> (finishes, c.units, c.frames);

        // The frame path: (output + side) * left pan and (output - side) * right pan, side 0, scaled and flushed.
        constexpr float side = 0.0f;
        for (size_t u = 0; u < c.units; ++u)
            for (size_t k = 0; k < c.frames; ++k)
            {
                const float m = (*mids)[u][k];
                const auto& f = finishes[u];
                // The product with the pan is rounded before the scale is applied; multiplying by
                // pan * scale instead could change the last bit. Adding side turns -0 into +0,
                // while subtracting it on the right keeps -0, so the two sides can differ in sign
                // before the flush.
                const float left = velmor::flushFloat (((m + side) * f.panLeft) * f.scale);
                const float right = velmor::flushFloat (((m - side) * f.panRight) * f.scale);
                ASSERT_EQ (std::bit_cast<uint32_t> ((*lanes)[u][0][k]), std::bit_cast<uint32_t> (left))
                    << c.label << ", unit " << u << ", frame " << k << ", left";
                ASSERT_EQ (std::bit_cast<uint32_t> ((*lanes)[u][1][k]), std::bit_cast<uint32_t> (right))
                    << c.label << ", unit " << u << ", frame " << k << ", right";
            }
    }
}

} // namespace
