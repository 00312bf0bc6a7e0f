/*
 * Checks points on the vector motion shapes, and the precomputed Atom figure behind shape 13 most
 * closely. Tables of hand-worked phases cover the shape function, while the figure is compared row
 * by row, by hash, by spacing and through interpolation. One test runs in a fresh process, because
 * the figure is shared by the whole program and an earlier test may already have asked for it.
 */
#include "engine/modulation/VectorMotionShapes.h"
#include "engine/modulation/VectorMotionPlayer.h"
#include "presets/factory/Sha256Text.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

namespace
{

struct ShapeCase
{
    int shape;
    double phase;
    float x, y;
};

class VectorMotionShapeTable : public testing::TestWithParam<ShapeCase>
{
};

TEST_P (VectorMotionShapeTable, GivesThePointOfTheShape)
{
    const auto c = GetParam();
    const auto p = velmor::vectorMotionShapePoint (c.shape, c.phase);
    // The tolerance is needed because a sine or cosine at a zero crossing gives a tiny remainder
    // instead of exactly 0.
    EXPECT_NEAR (p.x, c.x, 1e-5f) << "shape " << c.shape << " at " << c.phase;
    EXPECT_NEAR (p.y, c.y, 1e-5f) << "shape " << c.shape << " at " << c.phase;
}

const float s60 = (float) std::sin (std::numbers::pi / 3.0); // sin 60 degrees

// Expected points are worked by hand. Orbit at 1.5 keeps phase 0.5, half a turn, so (-1, 0).
// Figure 8 at 0.125 gives sin 45 = 0.7071 and sin 90 = 1. Zigzag gives its six strokes equal
// phase: 11/12 * 6 = 5.5 is the middle of the last one. The final two rows hold shape numbers
// outside the list, which give the centre.
INSTANTIATE_TEST_SUITE_P (
    Shapes,
    VectorMotionShapeTable,
    testing::Values (ShapeCase{ 0, 0.25, 0.0f, 1.0f },                     // Orbit
                     ShapeCase{ 0, 1.5, -1.0f, 0.0f },                     // only the fractional phase counts
                     ShapeCase{ 1, 0.125, (float) std::sqrt (0.5), 1.0f }, // Figure 8
                     ShapeCase{ 2, 0.0, -1.0f, 0.0f },                     // Diamond: g = 0.25
                     ShapeCase{ 2, 0.5, 1.0f, 0.0f },
                     ShapeCase{ 2, 0.25, 0.0f, 1.0f },
                     ShapeCase{ 3, 0.3, 0.0f, 0.0f },   // Random Smooth: the player's own
                     ShapeCase{ 4, 0.3, 0.0f, 0.0f },   // Recorded: the player's own
                     ShapeCase{ 5, 0.125, 0.0f, 1.0f }, // Square: half way between corners 1 and 2
                     ShapeCase{ 5, 0.875, 1.0f, 0.0f },
                     ShapeCase{ 6, 0.0, 0.0f, 1.0f }, // Triangle
                     ShapeCase{ 6, 0.5, 0.0f, -0.8f },
                     ShapeCase{ 7, 0.5, -1.0f, 0.0f }, // Horizontal
                     ShapeCase{ 8, 0.5, 0.0f, -1.0f }, // Vertical
                     ShapeCase{ 9, 0.0, 1.0f, 0.0f },  // Double Orbit
                     ShapeCase{ 9, 0.25, 0.0f, 1.0f },
                     ShapeCase{ 10, 0.25, 0.0f, 0.0f },        // Butterfly
                     ShapeCase{ 11, 1.0 / 6.0, -0.5f, -s60 },  // Rose: cos 3a = -1 at 60 degrees
                     ShapeCase{ 12, 0.25, -0.425f, 0.0f },     // Zigzag: half way from corner 2 to 3
                     ShapeCase{ 12, 11.0 / 12.0, 0.0f, 0.0f }, // closing stroke from (1, 1) to (-1, -1)
                     ShapeCase{ 13, 0.0, 1.0f, 0.0f },         // Atom starts at the first orbit's tip
                     ShapeCase{ 14, 0.3, 0.0f, 0.0f },
                     ShapeCase{ -1, 0.3, 0.0f, 0.0f }));

//==============================================================================
struct AtomRow
{
    // Must lie in 0..1023: the lookup below is unchecked, and a negative value would turn into a
    // huge one in the cast.
    int index;
    float x, y;
};

class AtomFigureRows : public testing::TestWithParam<AtomRow>
{
};

TEST_P (AtomFigureRows, MeetsTheTellingRows)
{
    const auto r = GetParam();
    const auto& p = velmor::atomFigure()[(size_t) r.index];
    // Neighbouring rows lie about 0.018 apart, so this tolerance still catches a table shifted by
    // a single row.
    EXPECT_NEAR (p.x, r.x, 1e-3f) << "row " << r.index;
    EXPECT_NEAR (p.y, r.y, 1e-3f) << "row " << r.index;
}

// Rows 0, 341 and 683, a third of the table apart, sit near the orbit tips at 0, 120 and 240
// degrees. Rows 61 and 182 give the first orbit's half width, 0.32.
INSTANTIATE_TEST_SUITE_P (Rows,
                          AtomFigureRows,
                          testing::Values (AtomRow{ 0, 1.0f, 0.0f },
                                           AtomRow{ 1, 0.99839085f, 0.01814599f },
                                           AtomRow{ 61, -0.00594975f, 0.31999433f },
                                           AtomRow{ 121, -0.99980390f, 0.00633716f },
                                           AtomRow{ 182, -0.00039145f, -0.31999996f },
                                           AtomRow{ 341, -0.49465176f, 0.86891621f },
                                           AtomRow{ 463, 0.50495434f, -0.86297423f },
                                           AtomRow{ 683, -0.49464726f, -0.86890757f },
                                           AtomRow{ 804, 0.50022584f, 0.86589462f },
                                           AtomRow{ 1023, 0.99882466f, -0.01819482f }));

TEST (AtomFigure, HoldsItsValuesBitForBit)
{
    const auto& figure = velmor::atomFigure();
    // The hash reads raw bytes, so the points must hold two floats and no padding, whose bytes
    // would be unspecified.
    static_assert (sizeof (velmor::VectorMotionPoint) == 2 * sizeof (float));
    EXPECT_EQ (velmor::sha256Hex (figure.data(), figure.size() * sizeof (velmor::VectorMotionPoint)),
               "2d395afcd22a6a2da88bf94884eaca3e4b0e78d4055443c7ab35d1c465c8787f");
}

/** In a new process, where nothing has asked for the figure yet: a player
    prepared for the Atom shape then plays a second of it without allocating,
    and moves along the figure (at full depth, half the pad either side). */
void playAProcessFirstAtomMotion()
{
    velmor::VectorMotionSettings settings;
    settings.enabled = true;
    settings.shape = 13;
    settings.rateHz = 1.0f;
    settings.depthX = settings.depthY = 1.0f;
    settings.amount = 1.0f;

    velmor::VectorMotionPlayer player;
    // Has to come before the counter starts, so that whatever preparing allocates is not counted.
    player.prepare (48000.0, settings);

    float furthestY = 0.0f;
    velmor::test::ScopedAllocationCounter counter;
    // At 1 Hz and 48 kHz this is one whole cycle, so the furthest point of the figure is passed.
    for (int i = 0; i < 48000; ++i)
        furthestY = std::max (furthestY, std::abs (player.advance().y));
    // Read before anything is printed, since printing may allocate too.
    if (counter.allocations() != 0)
    {
        std::fprintf (stderr, "failed: the prepared player allocated while it played\n");
        std::exit (1);
    }
    if (furthestY < 0.4f) // the figure reaches |y| = 0.87, at half depth 0.43
    {
        std::fprintf (stderr, "failed: the motion did not follow the figure\n");
        std::exit (1);
    }
    // The exit test needs the process to end here; a plain return would count as a failure.
    std::exit (0);
}

TEST (AtomFigure, IsReadyOnceAPlayerIsPrepared)
{
    // This style starts the test program anew for the child. A plain fork would inherit a figure
    // that earlier tests had already built.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (playAProcessFirstAtomMotion(), ::testing::ExitedWithCode (0), "");
}

TEST (AtomFigure, IsClosedAndSpacedAtEqualArcLength)
{
    const auto& figure = velmor::atomFigure();
    double total = 0.0, shortest = 1.0, longest = 0.0;
    for (int i = 0; i < velmor::atomFigurePointCount; ++i)
    {
        const auto& a = figure[(size_t) i];
        // The modulo pairs row 1023 with row 0, so the closing step is measured like the others
        // and a gap there would show.
        const auto& b = figure[(size_t) ((i + 1) % velmor::atomFigurePointCount)];
        const double step = std::hypot (b.x - a.x, b.y - a.y);
        total += step;
        shortest = std::min (shortest, step);
        longest = std::max (longest, step);
        EXPECT_LE (std::hypot (a.x, a.y), 1.0 + 1e-5) << "row " << i << " stays on the pad";
    }
    // The total agrees with the step below: 18.677 / 1024 = 0.01824.
    EXPECT_NEAR (total, 18.677, 0.01);
    // A chord is slightly shorter than its arc where the curve bends, hence a margin of about 1%.
    // From row 0 to row 1 it is hypot (0.00161, 0.01815) = 0.01822.
    EXPECT_NEAR (shortest, 0.01824, 2e-4) << "chords of equal arcs";
    EXPECT_NEAR (longest, 0.01824, 2e-4);
}

TEST (AtomFigure, ShapePointInterpolatesBetweenRows)
{
    const auto& figure = velmor::atomFigure();
    // Phase times 1024 rows gives 10.5, so the point must be the mean of rows 10 and 11.
    const auto p = velmor::vectorMotionShapePoint (13, 10.5 / 1024.0);
    EXPECT_NEAR (p.x, 0.5f * (figure[10].x + figure[11].x), 1e-6f);
    EXPECT_NEAR (p.y, 0.5f * (figure[10].y + figure[11].y), 1e-6f);
}

} // namespace
