/*
 * Checks the functions that sum a source's units over a whole run of frames into a left and a
 * right lane. Each test feeds the units one after the other into the same two lanes and works out
 * the expected pairs by plain per-frame arithmetic. The step passed with a unit tells the sum
 * where that unit stands among the source's units, so the order of the calls is part of what is
 * tested. Results are compared as bits, and two of the tests also look at the element just past
 * the run.
 */
#include "engine/voice/SourceRunLaneSums.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

// The source run's lane sums against the frame path's per-frame sum of the
// same terms: sources of one to four units, run lengths of 1 to 128 frames,
// unit outputs that include -0, +0, NaN, infinities, subnormals and values
// whose products flush, and pans the same on both sides (the mirrored
// shortcut) or not; units with a side signal by the portable and the AVX2
// forms. Every finished lane value must be the same bits.

namespace
{

using velmor::sourcerun::RunLane;
using velmor::sourcerun::SumStep;
namespace run = velmor::sourcerun;

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nanValue = std::numeric_limits<float>::quiet_NaN();

/** The unit outputs, cycled over frames and shifted per unit. */
constexpr std::array<float, 14> outputs{ 0.25f, -0.0f,    0.0f,   -0.7f,     nanValue, inf,   1.0e-40f,
                                         -inf,  1.0e-30f, 0.999f, -1.0e-39f, 3.0f,     -0.0f, 0.5f };

// Unit 1 at frame 0 gives outputs[3], -0.7, and at frame 11 it wraps round to outputs[14 % 14],
// 0.25. The shift of 3 puts different special values side by side: at frame 4 unit 0 gives NaN
// while unit 1 gives -infinity.
float outputOf (int unit, size_t frame)
{
    return outputs[(frame + static_cast<size_t> (3 * unit)) % outputs.size()];
}

/** The frame path: a cleared pair, each unit's (mid + side) * pan and (mid - side) * pan added, then the finish. */
std::array<float, 2> framePathPair (size_t frame, int units, const std::vector<std::array<float, 2>>& pans, float scale)
{
    constexpr float side = 0.0f;
    // The sum starts from +0, so in the default rounding a first product of -0 becomes +0. A lane
    // sum that stored its first product as it is would keep the minus sign.
    std::array<float, 2> pair{};
    for (int u = 0; u < units; ++u)
    {
        const float mid = outputOf (u, frame);
        pair[0] += (mid + side) * pans[static_cast<size_t> (u)][0];
        pair[1] += (mid - side) * pans[static_cast<size_t> (u)][1];
    }
    // Scale and flush come once, after the last unit. Scaling each unit's product instead would
    // round differently and break the bit comparison.
    return { velmor::flushFloat (pair[0] * scale), velmor::flushFloat (pair[1] * scale) };
}

/** Calls sum with the step as a compile-time constant. */
template <typename Sum>
void atStep (SumStep step, Sum&& sum)
{
    // A template argument cannot come from a run-time value, so each branch passes a tag object
    // whose type carries the step and the callable reads it from that type.
    switch (step)
    {
        case SumStep::only:
            sum (std::integral_constant<SumStep, SumStep::only>{});
            break;
        case SumStep::first:
            sum (std::integral_constant<SumStep, SumStep::first>{});
            break;
        case SumStep::middle:
            sum (std::integral_constant<SumStep, SumStep::middle>{});
            break;
        case SumStep::last:
            sum (std::integral_constant<SumStep, SumStep::last>{});
            break;
    }
}

// Lets the tests pass a run-time step and a pan pair to sumUnitPair, which takes the step as a
// template argument.
void sumUnit (SumStep step,
              std::array<RunLane, 2>& lanes,
              const RunLane& mid,
              size_t n,
              std::array<float, 2> pan,
              float scale,
              bool mirrored)
{
    atStep (step,
            [&] (auto at) { run::sumUnitPair<decltype (at)::value> (lanes, mid, n, pan[0], pan[1], scale, mirrored); });
}

// The number of pans is also the number of units. Set mirrored only where left and right are equal
// for every unit of the case, as it selects the shortcut for equal pans; the case with equal pans
// and mirrored off sends the same kind of input through the general form.
struct PanCase
{
    const char* label;
    std::vector<std::array<float, 2>> pans; ///< per unit: left, right
    bool mirrored;
    float scale;
};

const std::vector<PanCase>& panCases()
{
    static const std::vector<PanCase> cases{
        { "one centred unit", { { 0.70710677f, 0.70710677f } }, true, 0.25f },
        { "one unit panned", { { 0.3f, 0.9f } }, false, 0.25f },
        { "one unit, pans the same, mirrored off", { { 0.5f, 0.5f } }, false, 1.5f },
        { "two centred units", { { 0.6f, 0.6f }, { 0.8f, 0.8f } }, true, 0.7f },
        { "three units spread", { { 0.2f, 0.95f }, { 0.7f, 0.7f }, { 0.95f, 0.2f } }, false, 0.5f },
        { "four centred units, a tiny scale",
          { { 0.5f, 0.5f }, { 0.5f, 0.5f }, { -0.25f, -0.25f }, { 1.0f, 1.0f } },
          true,
          1.0e-36f },
        { "four units, a huge scale",
          { { 0.5f, 0.4f }, { 0.5f, 0.6f }, { 0.25f, 0.3f }, { 1.0f, 0.9f } },
          false,
          1.0e36f },
    };
    return cases;
}

TEST (SourceRunLaneSums, GiveTheFramePathsFinishedPairs)
{
    for (const auto& c : panCases())
        for (const size_t n : { 1u, 2u, 3u, 4u, 5u, 17u, 127u, 128u })
        {
            const int units = static_cast<int> (c.pans.size());
            std::array<RunLane, 2> lanes;
            // The fills are nonzero and differ per side, so a first unit that added to the lanes
            // instead of overwriting them would show, and so would a mix-up of the two sides.
            lanes[0].fill (123.0f); // stale values of an earlier run
            lanes[1].fill (-321.0f);
            for (int u = 0; u < units; ++u)
            {
                RunLane mid{};
                for (size_t k = 0; k < n; ++k)
                    mid[k] = outputOf (u, k);
                // The lanes carry the partial sums from one unit to the next, so the units must go
                // in ascending order.
                sumUnit (run::sumStep (u, units), lanes, mid, n, c.pans[static_cast<size_t> (u)], c.scale, c.mirrored);
            }

            for (size_t k = 0; k < n; ++k)
            {
                const auto expected = framePathPair (k, units, c.pans, c.scale);
                for (size_t side = 0; side < 2; ++side)
                    ASSERT_EQ (std::bit_cast<uint32_t> (lanes[side][k]), std::bit_cast<uint32_t> (expected[side]))
                        << c.label << ", " << n << " frames: frame " << k << ", side " << side;
            }
            // When the run fills the lane there is no element after it to look at.
            if (n < lanes[0].size())
            {
                EXPECT_EQ (lanes[0][n], 123.0f) << c.label << ": nothing past the run is written";
                EXPECT_EQ (lanes[1][n], -321.0f) << c.label << ": nothing past the run is written";
            }
        }
}

// The counterpart of sumUnit for units with a side signal; wide picks the AVX2 form over the
// portable one.
void sumUnitWithSide (SumStep step,
                      std::array<RunLane, 2>& lanes,
                      const RunLane& mid,
                      const RunLane& side,
                      size_t n,
                      std::array<float, 2> pan,
                      float scale,
                      bool wide)
{
    atStep (step,
            [&] (auto at)
            { run::sumUnitPairWithSide<decltype (at)::value> (lanes, mid, side, n, pan[0], pan[1], scale, wide); });
}

TEST (SourceRunLaneSums, SideSumsGiveTheFramePathsFinishedPairsInBothForms)
{
    // The portable form, and the AVX2 form where the processor has it: every
    // length up to 40 (the eight-frame steps and every tail after them) and
    // longer runs up to the lanes' capacity.
    std::vector<size_t> lengths;
    // Lengths 1 to 40 cover each remainder modulo 8 five times, so a tail of every length follows
    // several different numbers of full steps.
    for (size_t n = 1; n <= 40; ++n)
        lengths.push_back (n);
    for (const size_t n : { 127u, 128u, 300u, 512u })
        lengths.push_back (n);
    // The wide form is run only where detection reports it, since AVX2 instructions fault on a
    // processor that lacks them. Elsewhere the test covers the portable form alone.
    std::vector<bool> forms{ false };
    if (run::detectWideLaneSums())
        forms.push_back (true);

    for (const bool wide : forms)
        for (const auto& c : panCases())
            for (const size_t n : lengths)
            {
                const int units = static_cast<int> (c.pans.size());
                std::array<RunLane, 2> lanes;
                lanes[0].fill (123.0f);
                lanes[1].fill (-321.0f);
                // Gathers the expected sums unit by unit from the same mid and side values that
                // the lanes receive, starting at +0.
                std::vector<std::array<float, 2>> expected (n, std::array<float, 2>{});
                for (int u = 0; u < units; ++u)
                {
                    RunLane mid{}, side{};
                    for (size_t k = 0; k < n; ++k)
                    {
                        mid[k] = outputOf (u, k);
                        // Another unit and frame shift keep side from copying mid. At u = 0 and k
                        // = 8 mid is 1.0e-30 and side is outputs[(13 + 6) % 14], infinity, so the
                        // left sum gets +infinity and the right one -infinity.
                        side[k] = outputOf (u + 2, k + 5);
                    }
                    const auto pan = c.pans[static_cast<size_t> (u)];
                    sumUnitWithSide (run::sumStep (u, units), lanes, mid, side, n, pan, c.scale, wide);
                    for (size_t k = 0; k < n; ++k)
                    {
                        // Side is added or subtracted before the pan is applied. Multiplying each
                        // part by the pan first would round twice and could give other bits.
                        expected[k][0] += (mid[k] + side[k]) * pan[0];
                        expected[k][1] += (mid[k] - side[k]) * pan[1];
                    }
                }

                for (size_t k = 0; k < n; ++k)
                    for (size_t s = 0; s < 2; ++s)
                        ASSERT_EQ (std::bit_cast<uint32_t> (lanes[s][k]),
                                   std::bit_cast<uint32_t> (velmor::flushFloat (expected[k][s] * c.scale)))
                            << (wide ? "wide, " : "portable, ") << c.label << ", " << n << " frames: frame " << k
                            << ", side " << s;
                if (n < lanes[0].size())
                {
                    EXPECT_EQ (lanes[0][n], 123.0f) << c.label << ": nothing past the run is written";
                    EXPECT_EQ (lanes[1][n], -321.0f) << c.label << ": nothing past the run is written";
                }
            }
}

TEST (SourceRunLaneSums, RingSumsGiveTheFramePathsFinishedPairs)
{
    for (const size_t n : { 1u, 3u, 4u, 17u, 128u })
        for (const int units : { 1, 2, 3 })
        {
            std::array<RunLane, 2> lanes{};
            std::vector<std::array<float, 2>> expected (n);
            const float scale = 0.35f;
            for (int u = 0; u < units; ++u)
            {
                RunLane a{}, b{};
                for (size_t k = 0; k < n; ++k)
                {
                    a[k] = outputOf (u, k);
                    b[k] = outputOf (u + 5, k);
                }
                // Left and right gains differ for each unit: 0.4 and 0.9 for unit 0, 0.5 and 0.7
                // for unit 1, 0.6 and 0.5 for unit 2.
                const float gainLeft = 0.4f + 0.1f * static_cast<float> (u);
                const float gainRight = 0.9f - 0.2f * static_cast<float> (u);
                // Three units are the fewest that can have one in the middle, so the counts 1, 2
                // and 3 are enough to reach all four steps.
                switch (run::sumStep (u, units))
                {
                    case SumStep::only:
                        run::sumUnitRing<SumStep::only> (lanes, a, b, n, gainLeft, gainRight, scale);
                        break;
                    case SumStep::first:
                        run::sumUnitRing<SumStep::first> (lanes, a, b, n, gainLeft, gainRight, scale);
                        break;
                    case SumStep::middle:
                        run::sumUnitRing<SumStep::middle> (lanes, a, b, n, gainLeft, gainRight, scale);
                        break;
                    case SumStep::last:
                        run::sumUnitRing<SumStep::last> (lanes, a, b, n, gainLeft, gainRight, scale);
                        break;
                }
                for (size_t k = 0; k < n; ++k)
                {
                    // The order of the factors is fixed: 0.5 * a first, then b, then the gain.
                    // Float products are not associative, so another grouping can change the last
                    // bit or underflow at a different point.
                    const float product = 0.5f * a[k] * b[k];
                    expected[k][0] += gainLeft * product;
                    expected[k][1] += gainRight * product;
                }
            }
            for (size_t k = 0; k < n; ++k)
                for (size_t side = 0; side < 2; ++side)
                    ASSERT_EQ (std::bit_cast<uint32_t> (lanes[side][k]),
                               std::bit_cast<uint32_t> (velmor::flushFloat (expected[k][side] * scale)))
                        << units << " units, " << n << " frames: frame " << k << ", side " << side;
        }
}

} // namespace
