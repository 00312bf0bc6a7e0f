/*
 * Checks the built-in wave tables as data: their exact bytes, the layout of the flat array, the
 * level of the rows, and their harmonic content. The tests read one const table through sets(),
 * address it by flatIndex or row, and measure rows with harmonicOf, so a wrong layout can upset
 * several of them at once. The fundamentals come from a separate table, which is held against the
 * same rows.
 */
#include "engine/sources/BuiltInWaveSets.h"
#include "presets/factory/Sha256Text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace
{

using Sets = velmor::BuiltInWaveSets;

const Sets& sets()
{
    return velmor::getBuiltInWaveSets();
}

/** The cosine and sine coefficient of harmonic n of a row, in full-scale units. */
struct Harmonic
{
    double a = 0.0, b = 0.0;
    double magnitude() const { return std::hypot (a, b); }
};

// Correlates one cycle with a cosine and a sine of n periods. The factor 2 / cycleLength turns the
// sums into amplitudes, so a row of 16384 * sin gives b = 0.5 at n = 1. This scaling holds for n
// from 1 to below half the cycle length.
Harmonic harmonicOf (const int16_t* row, int n)
{
    Harmonic h;
    // Stops before the guard sample, which repeats the first and would count it twice.
    for (int k = 0; k < Sets::cycleLength; ++k)
    {
        const double x = row[k] / 32768.0;
        const double phi = 2.0 * std::numbers::pi * n * k / Sets::cycleLength;
        h.a += x * std::cos (phi) * 2.0 / Sets::cycleLength;
        h.b += x * std::sin (phi) * 2.0 / Sets::cycleLength;
    }
    return h;
}

TEST (BuiltInWaveSets, HoldTheirValuesBitForBit)
{
    const auto& s = sets();
    ASSERT_NE (s.values, nullptr);
    // The hash covers the values as they lie in memory, guard samples included, so byte order
    // counts too.
    EXPECT_EQ (velmor::sha256Hex (s.values, Sets::valueCount * sizeof (int16_t)),
               "2419c1803c9ea528d78f701317c3368b5b15d3a766470e806ea442731795ef29");

    struct Sample
    {
        int set, reg, position, band, sample;
        int16_t value;
    };
    // A changed hash does not say where the data differ; these samples from both sets and several
    // bands can narrow it down.
    const Sample samples[]{
        { 0, 0, 0, 0, 0, 3104 },       { 0, 0, 0, 7, 128, 31052 },  { 0, 1, 16, 5, 77, 25259 },
        { 0, 2, 40, 7, 1, -22421 },    { 0, 3, 67, 3, 300, -7521 }, { 1, 0, 88, 7, 10, 27501 },
        { 1, 1, 104, 6, 256, -12858 }, { 1, 2, 128, 7, 3, 25293 },  { 1, 3, 32, 4, 511, -2208 },
        { 1, 3, 128, 7, 512, -1262 },  { 0, 0, 37, 2, 200, 13012 }, { 1, 2, 84, 1, 450, -15423 },
    };
    for (const auto& x : samples)
        EXPECT_EQ (s.values[Sets::flatIndex (x.set, x.reg, x.position, x.band, x.sample)], x.value)
            << x.set << " " << x.reg << " " << x.position << " " << x.band << " " << x.sample;
}

TEST (BuiltInWaveSets, FlatIndexFollowsSetRegisterPositionBandSample)
{
    EXPECT_EQ (Sets::flatIndex (0, 0, 0, 0, 1), 1u);
    EXPECT_EQ (Sets::flatIndex (0, 0, 0, 1, 0), 513u);
    EXPECT_EQ (Sets::flatIndex (0, 0, 1, 0, 0), 8u * 513u);
    EXPECT_EQ (Sets::flatIndex (0, 1, 0, 0, 0), 129u * 8u * 513u);
    EXPECT_EQ (Sets::flatIndex (1, 0, 0, 0, 0), 4u * 129u * 8u * 513u);
    // The last index is one short of the count: 2 * 4 * 129 * 8 * 513 = 4235328 values, without
    // gaps.
    EXPECT_EQ (Sets::flatIndex (1, 3, 128, 7, 512) + 1, Sets::valueCount);
}

TEST (BuiltInWaveSets, EveryRowIsOneCycleWithItsGuardWithoutDcPeakingNear095)
{
    const auto& s = sets();
    for (int set = 0; set < Sets::setCount; ++set)
        for (int reg = 0; reg < Sets::registerCount; ++reg)
            for (int position = 0; position < Sets::positionCount; ++position)
            {
                // Kept across the bands of a position, because only the loudest one has to reach
                // the level; a single band may peak lower.
                int peak = 0;
                for (int band = 0; band < Sets::bandCount; ++band)
                {
                    const int16_t* row = s.row (set, reg, position, band);
                    // Reading on past the end of the cycle meets its first value again without
                    // wrapping the index.
                    ASSERT_EQ (row[Sets::cycleLength], row[0]) << set << reg << " " << position << " " << band;
                    long sum = 0;
                    for (int k = 0; k < Sets::cycleLength; ++k)
                    {
                        sum += row[k];
                        peak = std::max (peak, std::abs (static_cast<int> (row[k])));
                    }
                    // Rounding each sample leaves at most half a step of mean.
                    ASSERT_LE (std::abs (static_cast<double> (sum) / Sets::cycleLength), 0.5)
                        << set << reg << " " << position << " " << band;
                }
                // The loudest band level of a position peaks at 0.95 (or its
                // full wave, between two samples of the rows, does).
                EXPECT_LE (peak / 32768.0, 0.9501) << set << reg << " " << position;
                // Together the two bounds allow peaks from 29492 to 31132 in sample steps; 0.95
                // itself rounds to 31130.
                EXPECT_GT (peak / 32768.0, 0.9) << set << reg << " " << position;
            }
}

TEST (BuiltInWaveSets, BandLevelBStopsAfterHarmonic2PowerB)
{
    const auto& s = sets();
    // A quantised row keeps noise of about 2^-15 / sqrt(512) per harmonic.
    constexpr double emptyHarmonic = 2.0e-4;
    for (const int set : { 0, 1 })
        for (const int reg : { 0, 3 })
            for (const int position : { 0, 20, 40, 67, 88, 128 })
                for (int band = 0; band < Sets::bandCount - 1; ++band)
                {
                    const int16_t* row = s.row (set, reg, position, band);
                    const int16_t* full = s.row (set, reg, position, Sets::bandCount - 1);
                    // Band 3, for example, keeps harmonics 1 to 8. The last band is the full wave
                    // compared against, so the loop leaves it out.
                    const int top = 1 << band;
                    for (int n = 1; n <= top; ++n)
                    {
                        // Comparing both coefficients also catches a shift of phase, which the
                        // magnitude would miss.
                        const auto h = harmonicOf (row, n);
                        const auto f = harmonicOf (full, n);
                        ASSERT_NEAR (h.a, f.a, 1.0e-4)
                            << "the full wave's amplitudes: set " << set << " register " << reg << " position "
                            << position << " band " << band << " harmonic " << n;
                        ASSERT_NEAR (h.b, f.b, 1.0e-4) << "the full wave's amplitudes, harmonic " << n;
                    }
                    // The cap of 255 stays below half the 512-sample cycle, where the scaling of
                    // harmonicOf still holds: band 6 is checked from 65 to 255, band 0 from 2 to
                    // 4.
                    for (int n = top + 1; n <= std::min (4 * top, 255); ++n)
                        ASSERT_LT (harmonicOf (row, n).magnitude(), emptyHarmonic)
                            << "set " << set << " register " << reg << " position " << position << " band " << band
                            << " harmonic " << n;
                }
}

TEST (BuiltInWaveSets, FamiliesHaveTheirShapes)
{
    const auto& s = sets();
    // Measures the full wave of set 0, register 0. The checks compare harmonics with harmonic 1 of
    // the same row, so the level of a position drops out.
    const auto harmonic = [&] (int position, int n)
    { return harmonicOf (s.row (0, 0, position, Sets::bandCount - 1), n).magnitude(); };

    // 0: the triangle, odd harmonics falling as 1 / n^2.
    EXPECT_LT (harmonic (0, 2), 0.01 * harmonic (0, 1));
    EXPECT_NEAR (harmonic (0, 3) / harmonic (0, 1), 1.0 / 9.0, 0.02);
    // 40: the saw, every harmonic as 1 / n.
    EXPECT_NEAR (harmonic (40, 2) / harmonic (40, 1), 0.5, 0.05);
    // 88: the square, odd harmonics only.
    EXPECT_LT (harmonic (88, 2), 0.01 * harmonic (88, 1));
    EXPECT_NEAR (harmonic (88, 3) / harmonic (88, 1), 1.0 / 3.0, 0.05);
    // 128: a narrow pulse, its even harmonics back.
    EXPECT_GT (harmonic (128, 2), 0.5 * harmonic (128, 1));
}

TEST (BuiltInWaveSets, FundamentalsAreHarmonic1OfPosition0Band0)
{
    const auto& s = sets();
    const auto& table = velmor::builtInWaveFundamentals();
    for (int set = 0; set < Sets::setCount; ++set)
        for (int reg = 0; reg < Sets::registerCount; ++reg)
        {
            const auto h = harmonicOf (s.row (set, reg, 0, 0), 1);
            const auto& f = table[static_cast<size_t> (set)][static_cast<size_t> (reg)];
            EXPECT_NEAR (f.cosine, h.a, 1.0e-4) << set << " " << reg;
            EXPECT_NEAR (f.sine, h.b, 1.0e-4) << set << " " << reg;
            // Band 0 is the fundamental alone, so it is the whole row's peak.
            EXPECT_NEAR (std::hypot (f.cosine, f.sine), 0.95 * 0.81, 0.2) << set << " " << reg;
            EXPECT_NE (f.cosine, 0.0f) << "the output stage turns the phase";
        }

    // Pinned: the coefficients the Wave 3 sine is rebuilt from.
    EXPECT_NEAR (table[0][0].cosine, 0.094738, 1.0e-6);
    // The tolerance is a hundred times tighter than the one against the rows, so a small drift of
    // the table shows here. These two parts give a magnitude of about 0.778.
    EXPECT_NEAR (table[0][0].sine, 0.772635, 1.0e-6);
    EXPECT_NEAR (table[0][3].cosine, -0.080204, 1.0e-6);
    EXPECT_NEAR (table[1][2].sine, 0.784807, 1.0e-6);
    EXPECT_NEAR (table[1][3].cosine, -0.021314, 1.0e-6);
}

} // namespace
