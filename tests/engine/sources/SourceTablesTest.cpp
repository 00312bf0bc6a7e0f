/*
 * Checks the precomputed tables for partial bands and the spectral transform at chosen entries,
 * against closed-form values that show how each table is indexed.
 */
#include "engine/sources/PartialBandTables.h"
#include "engine/sources/SpectralTransformTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{

TEST (PartialBandTables, SlotsAndWeights)
{
    const auto& t = velmor::getPartialBandTables();
    EXPECT_EQ (t.bandSlot[0], 0.0);
    EXPECT_EQ (t.bandSlot[31], 31.0);
    // Above slot 31 the values fit a logarithmic scale: 64 is one octave over 32 and 256 is three,
    // so index 63 lies a third of the way through the last 32 slots.
    EXPECT_NEAR (t.bandSlot[63], 31.0 + 32.0 / 3.0, 1.0e-12);
    EXPECT_NEAR (t.bandSlot[255], 63.0, 1.0e-12);
    EXPECT_NEAR (t.weight[99], std::pow (100.0, 0.68), 1.0e-9);
    EXPECT_EQ (&t, &velmor::getPartialBandTables());
}

TEST (SpectralTransformTables, BitReversalTwiddlesWindowAndSine)
{
    const auto& t = velmor::getSpectralTransformTables();
    EXPECT_EQ (t.bitReverse[0], 0);
    // Indices reverse over 11 bits, so 1 becomes 1024 and 3 becomes 1536.
    EXPECT_EQ (t.bitReverse[1], 1024);
    EXPECT_EQ (t.bitReverse[2], 512);
    EXPECT_EQ (t.bitReverse[3], 1536);
    EXPECT_EQ (t.bitReverse[2047], 2047);

    EXPECT_EQ (t.twiddles[0].cosine, 0.0f);
    EXPECT_EQ (t.twiddles[0].sine, 0.0f);
    EXPECT_EQ (t.twiddles[1].cosine, 1.0f);
    // The twiddles for half-size h occupy entries h to 2h - 1, which leaves entry 0 unused and
    // zero.
    for (const int h : { 2, 64, 1024 })
        for (const int j : { 0, 1, h / 2, h - 1 })
        {
            const double theta = std::numbers::pi * j / h;
            EXPECT_NEAR (t.twiddles[static_cast<size_t> (h + j)].cosine, std::cos (theta), 2.0e-5) << h << " " << j;
            EXPECT_NEAR (t.twiddles[static_cast<size_t> (h + j)].sine, std::sin (theta), 2.0e-5) << h << " " << j;
        }

    EXPECT_EQ (t.window[0], 0.0f);
    // The window includes the output scale, so its centre is about 0.000326, not 1.
    EXPECT_FLOAT_EQ (t.window[1024], (2.0f / 3.0f) / 2048.0f);
    EXPECT_FLOAT_EQ (t.sine[2048], 1.0f);
    // A quarter cycle is 2048 entries, so 8192 closes the full cycle and must exist.
    EXPECT_NEAR (t.sine[8192], 0.0f, 1.0e-6f);
}

} // namespace
