/*
 * Checks the comb circuit from its coefficient tables up to rendered sound. Most tests build a
 * whole FilterUnit with makeCircuitChannel, then either read the designed values out of its
 * combCircuit member or render through processSample. Character and length are plain fields, so
 * tests that change them write them first and then call setCutoffAndResonance before looking at
 * the design. A few tests overwrite circuit fields directly and call combCircuit.process to force
 * a cross-fade or a fault that normal settings would not give on demand.
 */
#include "engine/filters/CombCircuit.h"
#include "engine/filters/CombCircuitTables.h"
#include "engine/filters/FilterUnit.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace
{

using velmor::FilterUnit;

constexpr double pi = std::numbers::pi;

std::unique_ptr<FilterUnit> makeCircuitChannel (double renderRate,
                                                double hostRate,
                                                float resonance,
                                                float character,
                                                float lengthParameter,
                                                float cutoffHz = 8000.0f)
{
    // Model, stage switch, character and length are all in place before setCutoffAndResonance, so
    // a caller can read the finished design from the returned unit.
    auto unit = std::make_unique<FilterUnit>();
    unit->prepare (renderRate, hostRate);
    unit->setModel (3);
    unit->setMode (0);
    unit->setStageEnabled (velmor::FilterStageSwitch::combCircuit, true);
    unit->combCircuitCharacter = character;
    unit->combCircuitLength = lengthParameter;
    unit->setCutoffAndResonance (cutoffHz, resonance);
    return unit;
}

std::vector<double> renderImpulse (FilterUnit& unit, int length)
{
    std::vector<double> out (static_cast<std::size_t> (length));
    // The unit is not reset here, so the result is a pure impulse response only for a fresh or
    // just reset unit.
    for (int n = 0; n < length; ++n)
        out[static_cast<std::size_t> (n)] = unit.processSample (n == 0 ? 1.0f : 0.0f, 1.0f, 0);
    return out;
}

double magnitudeAt (const std::vector<double>& signal, double frequencyHz, double rate)
{
    // One term of the Fourier sum at a freely chosen frequency, not bound to a transform grid:
    // 12000 Hz at a rate of 48000 gives w = pi / 2. The sum is not normalised, so only ratios
    // between results are meaningful.
    const double w = 2.0 * pi * frequencyHz / rate;
    std::complex<double> sum{};
    for (std::size_t n = 0; n < signal.size(); ++n)
        sum += signal[n] * std::polar (1.0, -w * static_cast<double> (n));
    return std::abs (sum);
}

/** Reflection coefficients of 1 - c0 z^-1 - c1 z^-2 - c2 z^-3 - c3 z^-4 (all
    inside the unit circle when the recursion is stable). */
std::array<double, 4> reflectionCoefficients (const std::array<double, 29>& c)
{
    // Only the first four of the 29 coefficients feed back, and the sign changes because they
    // stand on the other side of the recursion.
    std::array<double, 5> a{ 1.0, -c[0], -c[1], -c[2], -c[3] };
    std::array<double, 4> k{};
    for (int j = 4; j >= 1; --j)
    {
        // The last coefficient of each order is its reflection coefficient; the loop then lowers
        // the order by one. For c0 = 1.5 and c1 = -0.56, with poles at 0.7 and 0.8, the values are
        // 0.56 and about -0.96, both below 1 in size.
        const double kj = a[static_cast<std::size_t> (j)];
        k[static_cast<std::size_t> (j - 1)] = kj;
        // The update reads entries i and j - i of the old order, so it needs a copy; in place,
        // half of them would already be overwritten.
        const auto previous = a;
        for (int i = 1; i < j; ++i)
            a[static_cast<std::size_t> (i)] =
                (previous[static_cast<std::size_t> (i)] - kj * previous[static_cast<std::size_t> (j - i)]) /
                (1.0 - kj * kj);
    }
    return k;
}

// ---- design tables ------------------------------------------------------------

TEST (CombCircuitTables, ReproduceTheVoicedValues)
{
    // The table is indexed by character, resonance row and column. Columns 0 to 3 hold the
    // recursion, and columns 29 to 31 the tone multiplier, the angular frequency and the phase
    // term that the rate test below reads back.
    const auto& t = velmor::combCircuitTables().coefficients;
    struct Expected
    {
        int character;
        int row;
        int firstColumn;
        std::vector<double> values;
    };
    const Expected expected[] = {
        { 0, 0, 0, { 0.999252, 0.0, 0.0, 0.0 } },
        { 0, 0, 29, { 1.008165, 32.403659, -0.031397 } },
        { 0, 2, 0, { 2.581733, -2.170911, 0.589128, 0.0 } },
        { 1, 2, 0, { 3.57579, -4.736261, 2.745107, -0.584635 } },
        { 1, 2, 29, { 0.993657, 31.947314, 0.838138 } },
        { 1, 4, 29, { 0.993129, 34.427948, 0.92255 } },
    };
    for (const auto& e : expected)
        for (std::size_t i = 0; i < e.values.size(); ++i)
            EXPECT_DOUBLE_EQ (t[static_cast<std::size_t> (e.character)][static_cast<std::size_t> (e.row)]
                               [static_cast<std::size_t> (e.firstColumn) + i],
                              e.values[i])
                << "T" << e.character << " row " << e.row << " column " << e.firstColumn + static_cast<int> (i);

    EXPECT_EQ (velmor::combCircuitBreakpoints, (std::array<double, 5>{ 0.0, 0.25, 0.559064, 0.75, 1.0 }));
}

TEST (CombCircuitTables, GenerationIsDeterministicAndGridCornersAreNearOne)
{
    // A fresh generation is compared exactly with the shared tables, so any dependence on earlier
    // state would show.
    const auto again = velmor::generateCombCircuitTables();
    const auto& tables = velmor::combCircuitTables();
    EXPECT_EQ (again.coefficients, tables.coefficients);
    EXPECT_EQ (again.gainGrids, tables.gainGrids);

    for (const auto& grid : tables.gainGrids)
        for (const double corner : { grid[0][0], grid[0][32], grid[32][0], grid[32][32] })
            EXPECT_TRUE (corner == 1.0 || std::abs (corner - 0.99627) < 1e-12) << corner;
    // The loop above would also accept grids whose corners are all 1.0; this pins one corner to
    // the other value.
    EXPECT_NEAR (tables.gainGrids[1][32][32], 0.99627, 1e-12);
}

TEST (CombCircuitWarp, ZeroCoefficientReturnsThePolynomialAndOthersMapTheVariable)
{
    const std::array<double, 5> p{ 1.0, -1.5, 0.7, -0.2, 0.05 };
    // Exact equality is asked for here, so a zero coefficient may not add even rounding error.
    EXPECT_EQ (velmor::warpPolynomial (0.0, p), p);

    // q (w) = (1 + a w)^4 p ((a + w) / (1 + a w)) for every w.
    const double a = -0.3;
    // The factor (1 + a w)^4 clears the denominators, which is why the result is again a
    // polynomial of degree four.
    const auto q = velmor::warpPolynomial (a, p);
    for (const double w : { -0.8, 0.1, 0.6 })
    {
        double lhs = 0.0;
        double rhs = 0.0;
        const double mapped = (a + w) / (1.0 + a * w);
        // Horner's scheme from the highest power down, so index 0 is the constant term in both
        // arrays.
        for (int i = 4; i >= 0; --i)
        {
            lhs = lhs * w + q[static_cast<std::size_t> (i)];
            rhs = rhs * mapped + p[static_cast<std::size_t> (i)];
        }
        EXPECT_NEAR (lhs, std::pow (1.0 + a * w, 4.0) * rhs, 1e-12) << w;
    }
}

// ---- design -----------------------------------------------------------------------

TEST (CombCircuitDesign, FeedbackIsStableForEveryResonanceCharacterAndRate)
{
    for (const double hostRate : { 48000.0, 22050.0, 96000.0 })
    {
        auto unit = makeCircuitChannel (2.0 * hostRate, hostRate, 0.0f, 0.0f, 0.5f);
        for (int rs = 0; rs <= 20; ++rs)
            for (int hs = 0; hs <= 10; ++hs)
            {
                unit->combCircuitCharacter = 0.1f * static_cast<float> (hs);
                unit->setCutoffAndResonance (2000.0f, 0.05f * static_cast<float> (rs));
                // A NaN would fail this comparison too, so a division by zero in the order
                // reduction cannot pass unnoticed.
                for (const double k : reflectionCoefficients (unit->combCircuit.coefficients))
                    ASSERT_LT (std::abs (k), 1.0) << "host " << hostRate << ", r " << 0.05 * rs << ", h " << 0.1 * hs;
            }
    }
}

TEST (CombCircuitDesign, SegmentsMeetAtTheBreakpoints)
{
    const auto& t0 = velmor::combCircuitTables().coefficients[0];
    auto unit = makeCircuitChannel (96000.0, 48000.0, 0.25f, 0.0f, 0.5f); // 96 kHz: no warp
    // Resonance 0.25 closes segment 0 (position 1): row 1 of the character-0 table.
    EXPECT_NEAR (unit->combCircuit.coefficients[4], t0[1][4], 1e-12);
    EXPECT_NEAR (unit->combCircuit.coefficients[14], t0[1][14], 1e-12);

    // Resonance 0.3 lies in segment 1.
    unit->setCutoffAndResonance (8000.0f, 0.3f);
    // The float 0.3f is widened on purpose: the double 0.3 would move the position, about 0.162,
    // by some 4e-8, which may exceed the tolerance once scaled by the table step.
    const double position = (static_cast<double> (0.3f) - 0.25) / (0.559064 - 0.25);
    EXPECT_NEAR (unit->combCircuit.coefficients[14], t0[1][14] + (t0[2][14] - t0[1][14]) * position, 1e-9);
}

TEST (CombCircuitDesign, RateMovesTheAngularStepAndPhaseTerm)
{
    auto unit = makeCircuitChannel (48000.0, 24000.0, 0.0f, 0.0f, 0.5f); // internal rate 48 kHz
    EXPECT_NEAR (unit->combCircuit.angularStep, 2.0 * pi * 32.403659 / 48000.0, 1e-12);
    // The tabled phase is scaled about 0.5 by the ratio of the internal rate to 96000: (-0.031397
    // - 0.5) / 2 + 0.5 = 0.2343015. At 96000 the table value would come out unchanged.
    EXPECT_NEAR (unit->combCircuit.phaseTerm, 48000.0 * (-0.031397 - 0.5) / 96000.0 + 0.5, 1e-12);
    EXPECT_NEAR (unit->combCircuit.toneFrequencyMultiplier, 1.008165, 1e-12);
}

// ---- sample step --------------------------------------------------------------------

TEST (CombCircuitStep, CrossFadeLastsFiveMillisecondsWithAFloorOfSixteen)
{
    // Five milliseconds at 96000 are 480 samples; at 3000 they would be 15, which the floor raises
    // to 16.
    for (const auto& [internalRate, expected] : { std::pair{ 96000.0, 480 }, std::pair{ 3000.0, 16 } })
    {
        auto unit = makeCircuitChannel (96000.0, 48000.0, 0.5f, 0.0f, 0.5f);
        // Only the rate field is overwritten, after the design, so the coefficients stay those of
        // 96000 and just the fade length changes.
        unit->combCircuit.internalRate = internalRate;
        for (int n = 0; n < 64; ++n)
            unit->combCircuit.process (0.1f);
        unit->combCircuit.targetLength = 100;
        int samples = 0;
        // The body has to run once before the counter is tested, since the new target length is
        // picked up inside process and the counter may be zero until then. The sample limit ends a
        // fade that never finishes.
        do
        {
            unit->combCircuit.process (0.1f);
            ++samples;
        } while (unit->combCircuit.crossfadeCounter != 0 && samples < 10000);
        EXPECT_EQ (samples, expected) << internalRate; // N - 1 blended samples, then the hand-over
        EXPECT_EQ (unit->combCircuit.activeDelay, 1);
        EXPECT_EQ (unit->combCircuit.delays[1].delayLength, 100);
    }
}

TEST (CombCircuitStep, TapsOlderThanTheFillCountReadZero)
{
    auto fresh = makeCircuitChannel (96000.0, 48000.0, 0.9f, 0.4f, 0.6f);
    const auto reference = renderImpulse (*fresh, 4096);

    auto used = makeCircuitChannel (96000.0, 48000.0, 0.9f, 0.4f, 0.6f);
    // These 20000 samples are more than the 16400 slots of the rings, so old signal lies
    // throughout them when the reset comes.
    for (int n = 0; n < 20000; ++n)
        used->processSample (static_cast<float> (std::sin (0.37 * n)), 1.0f, 0);
    used->resetCombCircuit();
    used->setCutoffAndResonance (8000.0f, 0.9f);
    const auto afterReset = renderImpulse (*used, 4096);
    for (std::size_t n = 0; n < reference.size(); ++n)
        ASSERT_NEAR (afterReset[n], reference[n], 1e-6) << n;
    // The rings never grow.
    EXPECT_EQ (used->combCircuit.historyRing.outputs.size(), 16400u);
    EXPECT_EQ (used->combCircuit.historyRing.inputs.size(), 16400u);
}

struct RateCase
{
    std::string label;
    double renderRate;
    double hostRate;
    int direction;
};

class CombCircuitSpectrum : public ::testing::TestWithParam<RateCase>
{
};

TEST_P (CombCircuitSpectrum, PeaksSitAtTheCombFrequencyAndItsHarmonics)
{
    const auto& c = GetParam();
    auto unit = makeCircuitChannel (c.renderRate, c.hostRate, 0.9f, 0.0f, 0.5f);
    ASSERT_EQ (unit->combCircuit.rateDirection, c.direction);
    const auto response = renderImpulse (*unit, 32768);
    // The delay is counted in samples at the internal rate, not the render rate: a length of 200
    // at 96000 would give 480 Hz. Record 0 is the one in use because the unit is new and its
    // length has not changed.
    const double combHz = unit->combCircuit.internalRate / unit->combCircuit.delays[0].delayLength;
    for (int h = 1; h <= 4; ++h)
    {
        const double peak = magnitudeAt (response, combHz * h, c.renderRate);
        // Halfway between two harmonics the comb is weakest. The 12 dB asked for below is an
        // amplitude ratio of about 4.
        const double trough = magnitudeAt (response, combHz * (h + 0.5), c.renderRate);
        EXPECT_GT (20.0 * std::log10 (peak / trough), 12.0) << c.label << ", harmonic " << h;
    }
}

INSTANTIATE_TEST_SUITE_P (Rates,
                          CombCircuitSpectrum,
                          ::testing::Values (RateCase{ "same_rate", 96000.0, 48000.0, 0 },
                                             RateCase{ "render_below", 48000.0, 48000.0, -1 },
                                             RateCase{ "render_above", 192000.0, 48000.0, 1 }),
                          [] (const auto& info) { return info.param.label; });

TEST (CombCircuitDecay, EveryResonanceAndCharacterDecaysAndStaysBounded)
{
    for (int rs = 0; rs <= 10; ++rs)
        for (const float character : { 0.0f, 0.1f, 0.2f, 0.25f, 0.28f, 0.3f, 0.6f, 1.0f })
        {
            const float r = 0.1f * static_cast<float> (rs);
            auto unit = makeCircuitChannel (48000.0, 48000.0, r, character, 0.4f, 3000.0f);
            const auto response = renderImpulse (*unit, 96000);
            double head = 0.0;
            double tail = 0.0;
            for (std::size_t n = 0; n < response.size(); ++n)
            {
                // This has to come before the maxima, because std::max (head, NaN) returns head
                // and would hide the NaN.
                ASSERT_TRUE (std::isfinite (response[n])) << "r " << r << ", h " << character;
                ASSERT_LT (std::abs (response[n]), 64.0) << "r " << r << ", h " << character;
                // The response is two seconds long; its first and last tenth of a second are
                // compared, and the tail must be 60 dB below the head.
                if (n < 4800)
                    head = std::max (head, std::abs (response[n]));
                if (n >= response.size() - 4800)
                    tail = std::max (tail, std::abs (response[n]));
            }
            EXPECT_LT (tail, 1e-3 * head) << "r " << r << ", h " << character;
            // A fault clears the record and would make the tail silent, so the decay only counts
            // when no fault occurred.
            EXPECT_EQ (unit->combCircuit.faultCounter, 0) << "r " << r << ", h " << character;
        }
}

TEST (CombCircuitFailures, NanInputGivesZeroAndTheCircuitRecovers)
{
    auto unit = makeCircuitChannel (48000.0, 48000.0, 0.8f, 0.2f, 0.5f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ (unit->processSample (nan, 1.0f, 0), 0.0f);
    double level = 0.0;
    for (int n = 0; n < 9600; ++n)
    {
        const float in = (n % 101 == 0) ? nan : static_cast<float> (0.5 * std::sin (2.0 * pi * 300.0 * n / 48000.0));
        const float y = unit->processSample (in, 1.0f, 0);
        ASSERT_TRUE (std::isfinite (y));
        // The level is taken from the second half, after dozens of NaN inputs, so a circuit that
        // stayed silent after the first one would fail.
        if (n >= 4800)
            level = std::max (level, static_cast<double> (std::abs (y)));
    }
    EXPECT_GT (level, 0.01);
}

TEST (CombCircuitFailures, BlownUpRecursionClearsTheRecordAndCountsAFault)
{
    auto unit = makeCircuitChannel (96000.0, 48000.0, 0.5f, 0.0f, 0.5f);
    unit->combCircuit.coefficients[4] = 1e12; // forces the recursion past its limit
    // The sample that trips the limit already returns zero, so the huge value never reaches the
    // caller.
    EXPECT_EQ (unit->combCircuit.process (1.0f), 0.0);
    EXPECT_EQ (unit->combCircuit.faultCounter, 1);
    EXPECT_EQ (unit->combCircuit.delays[0].fillCount, 0);
    EXPECT_EQ (unit->combCircuit.delays[0].writePosition, 0);
}

TEST (CombCircuitRateIslands, DecimatingPathHoldsZeroFirst)
{
    auto unit = makeCircuitChannel (192000.0, 48000.0, 0.5f, 0.0f, 0.5f);
    // The render rate is twice the internal rate here, and the first output is exactly zero
    // although an impulse goes in.
    EXPECT_EQ (unit->processSample (1.0f, 1.0f, 0), 0.0f);
}

TEST (CombCircuitRealTime, DesignAndProcessingDoNotAllocate)
{
    for (const double renderRate : { 48000.0, 96000.0, 192000.0 })
    {
        auto unit = makeCircuitChannel (renderRate, 48000.0, 0.7f, 0.3f, 0.5f);
        // Counting starts after the channel is built, since creating the unit allocates.
        velmor::test::ScopedAllocationCounter counter;
        for (int n = 0; n < 4096; ++n)
        {
            // Sixteen redesigns fall within the run, each with a new length and resonance, so
            // design and processing are counted together.
            if (n % 256 == 0)
            {
                unit->combCircuitLength = 0.3f + 0.0001f * static_cast<float> (n);
                unit->setCutoffAndResonance (2000.0f, 0.7f - 0.0001f * static_cast<float> (n));
            }
            unit->processSample (static_cast<float> (std::sin (0.01 * n)), 1.0f, 0);
        }
        EXPECT_EQ (counter.allocations(), 0u) << renderRate;
    }
}

} // namespace
