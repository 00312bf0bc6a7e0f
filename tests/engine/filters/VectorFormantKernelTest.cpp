/*
 * Checks the formant table's stored values first, then how a design turns position, structure and
 * resonance into taps and resonators, then the sample step. At 48 kHz the designed taps are held
 * against the table's impulses, either at a table point or blended between eight of them. The
 * sample-step tests plant stale or non-finite values straight into the kernel's states and history
 * and watch what the next calls of process leave there. A kernel is prepared with its rate, then
 * designed, then fed samples.
 */
#include "engine/filters/VectorFormantKernel.h"
#include "engine/filters/VectorFormantTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>

// The Vector Formants kernel and its generated table: the measured entries,
// the ranges the table keeps, the blend between table points, the impulse at
// other rates and the kernel's guards.

namespace
{

using velmor::formantTablePoint;
using velmor::VectorFormantKernel;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

const velmor::VectorFormantTables& table()
{
    return velmor::vectorFormantTables();
}

// ---- the table ------------------------------------------------------------

struct MeasuredEntry
{
    int vowel, structure, resonance, slot;
    velmor::FormantResonatorEntry entry;
};

// A row gives the vowel, structure and resonance point and the slot, then frequency, decay, cosine
// amplitude, sine amplitude and weight. The slot 8 row is a single real pole: frequency and sine
// amplitude 0, weight 1.
const MeasuredEntry measuredEntries[]{
    { 0, 0, 0, 0, { 263.238633747, 375.669991721, 0.00792626388648, 0.00190831857891, 2.0 } },
    { 0, 0, 0, 1, { 2297.92036468, 617.520459117, 0.0130914299454, 0.000415525401916, 2.0 } },
    { 0, 0, 0, 2, { 2997.8986533, 733.212371984, 0.0153347699786, 0.000399823889729, 2.0 } },
    { 0, 0, 0, 6, { 2587.33389884, 6753.73269849, -0.0179246879803, -0.015622689318, 2.0 } },
    { 0, 0, 0, 8, { 0.0, 2636.58335345, -0.00872868262387, 0.0, 1.0 } },
    { 4, 1, 2, 0, { 837.670572214, 169.569980866, 0.00361511742004, 0.000133839928514, 2.0 } },
    { 8, 2, 3, 2, { 4799.8587202, 250.560358128, 0.00528843879843, 2.71791607923e-05, 2.0 } },
};

// The comparison has no tolerance, so the table must hold the very double that each decimal
// literal rounds to.
TEST (VectorFormantTable, HoldsTheMeasuredEntriesExactly)
{
    for (const auto& m : measuredEntries)
    {
        const auto& e = table().resonators[static_cast<size_t> (formantTablePoint (m.vowel, m.structure, m.resonance))]
                                          [static_cast<size_t> (m.slot)];
        SCOPED_TRACE (std::to_string (m.vowel) + std::to_string (m.structure) + std::to_string (m.resonance) +
                      " slot " + std::to_string (m.slot));
        EXPECT_EQ (e.frequencyHz, m.entry.frequencyHz);
        EXPECT_EQ (e.decayPerSecond, m.entry.decayPerSecond);
        EXPECT_EQ (e.cosineAmplitude, m.entry.cosineAmplitude);
        EXPECT_EQ (e.sineAmplitude, m.entry.sineAmplitude);
        EXPECT_EQ (e.weight, m.entry.weight);
    }
}

TEST (VectorFormantTable, TheFirstImpulseIsTheMeasuredOneAndDecays)
{
    const double start[]{ -0.0385838287394, -0.0474688879097, -0.0492548154062,  -0.044252055193,
                          -0.0338842513065, -0.0203169346213, -0.00629295348858, 0.000866962143346 };
    const auto& impulse = table().impulses[0];
    for (size_t n = 0; n < std::size (start); ++n)
        EXPECT_EQ (impulse[n], start[n]) << "tap " << n;
    // The last tap must be small but not zero, so the impulse really fills its 24 taps.
    EXPECT_GT (std::abs (impulse[23]), 1.0e-5);
    EXPECT_LT (std::abs (impulse[23]), 1.0e-4);
    // The check starts at tap 12 because the magnitudes do not fall steadily from the start: the
    // first three grow from 0.0386 to 0.0475 to 0.0493.
    for (size_t n = 12; n < impulse.size(); ++n)
        EXPECT_LT (std::abs (impulse[n]), std::abs (impulse[n - 1])) << "the tail decays at tap " << n;
}

TEST (VectorFormantTable, KeepsItsRangesAndItsKindsOfSlot)
{
    // Both start beyond the expected extremes, so the first filled slot replaces them.
    double lowestDecay = 1.0e9;
    double highestFrequency = 0.0;
    for (const auto& point : table().resonators)
        for (const auto& e : point)
        {
            ASSERT_TRUE (e.weight == 0.0 || e.weight == 1.0 || e.weight == 2.0);
            if (e.weight == 0.0)
            {
                // An empty slot.
                EXPECT_EQ (e.frequencyHz, 0.0);
                EXPECT_EQ (e.decayPerSecond, 14000.0);
                EXPECT_EQ (e.cosineAmplitude, 0.0);
                EXPECT_EQ (e.sineAmplitude, 0.0);
                continue;
            }
            if (e.weight == 1.0)
            {
                // A single real pole.
                EXPECT_EQ (e.frequencyHz, 0.0);
                EXPECT_EQ (e.sineAmplitude, 0.0);
            }
            EXPECT_GE (e.frequencyHz, 0.0);
            EXPECT_LE (e.decayPerSecond, 14000.0);
            lowestDecay = std::min (lowestDecay, e.decayPerSecond);
            highestFrequency = std::max (highestFrequency, e.frequencyHz);
        }
    EXPECT_NEAR (lowestDecay, 75.7, 0.05);
    EXPECT_NEAR (highestFrequency, 5550.0, 5.0);
}

TEST (VectorFormantTable, HoldsElevenThousandTwoHundredThirtyTwoValues)
{
    // Nine vowel, three structure and four resonance points make 108 table points. With 24 taps
    // that is 108 * 24 = 2592 values, and with 16 slots of five numbers 108 * 16 * 5 = 8640,
    // together the 11232 of the test's name.
    const size_t impulseValues = table().impulses.size() * velmor::formantImpulseTaps;
    const size_t resonatorValues = table().resonators.size() * velmor::formantResonatorSlots * 5;
    EXPECT_EQ (impulseValues, 2592u);
    EXPECT_EQ (resonatorValues, 8640u);
}

TEST (VectorFormantTable, GeneratesTheSameTableEveryTime)
{
    // memcmp looks at the bytes, so even a 0.0 that became -0.0 would count as a difference.
    const auto again = velmor::generateVectorFormantTables();
    EXPECT_EQ (std::memcmp (&again, &table(), sizeof again), 0);
}

// ---- the design ----------------------------------------------------------------

std::unique_ptr<VectorFormantKernel> designed (double rate, float position, float structure, float resonance)
{
    // prepare has to come before design, since the taps depend on the rate: 24 at 48 kHz, 48 at 96
    // kHz. The last design argument is the drive amount, and 0 leaves the input at unity gain.
    auto kernel = std::make_unique<VectorFormantKernel>();
    kernel->prepare (rate);
    kernel->design (position, structure, resonance, 0.0f);
    return kernel;
}

/** Tap i of the kernel (the taps are stored last first). */
double tapOf (const VectorFormantKernel& kernel, int i)
{
    // Tap 0 sits at index paddedTapCount - 1, so counting down from there finds tap i however much
    // padding lies at the low indexes.
    return kernel.reversedTaps[static_cast<size_t> (kernel.paddedTapCount - 1 - i)];
}

TEST (VectorFormantDesign, At48kHzTheTapsAreTheBlendedImpulse)
{
    // Position 0.3, structure 0.2 and resonance 0.4 lie between points
    // (2, 0, 1) and (3, 1, 2): m = 2.4, s = 0.4, r = 1.333.
    const auto kernel = designed (48000.0, 0.3f, 0.2f, 0.4f);
    ASSERT_EQ (kernel->tapCount, 24);
    // The fractions between the points: a = 0.4 of a vowel step, b = 0.4 of a structure step, e =
    // 0.333 of a resonance step. They start from the same float literals the design receives, so
    // the rounding of 0.3f, 0.2f and 0.4f is shared.
    const double a = 8.0 * 0.3f - 2.0, b = 2.0 * 0.2f, e = 0.4f / 0.3 - 1.0;
    for (int k = 0; k < 24; ++k)
    {
        double expected = 0.0;
        for (int corner = 0; corner < 8; ++corner)
        {
            // The three bits of corner pick the lower or upper point on each axis. Corner 5 is
            // binary 101: point (3, 0, 2) with weight 0.4 * 0.6 * 0.333 = 0.08. The eight weights
            // add up to 1.
            const int dm = corner >> 2, ds = (corner >> 1) & 1, dr = corner & 1;
            const double w = (dm ? a : 1.0 - a) * (ds ? b : 1.0 - b) * (dr ? e : 1.0 - e);
            expected +=
                w *
                table().impulses[static_cast<size_t> (formantTablePoint (2 + dm, ds, 1 + dr))][static_cast<size_t> (k)];
        }
        EXPECT_NEAR (tapOf (*kernel, k), expected, 1.0e-9) << "tap " << k;
    }
}

TEST (VectorFormantDesign, At96kHzTheImpulseHasTwiceTheTapsEachHalved)
{
    const auto kernel = designed (96000.0, 0.0f, 0.0f, 0.0f);
    ASSERT_EQ (kernel->tapCount, 48);
    const auto& impulse = table().impulses[0];
    for (int i = 0; i < 24; ++i)
    {
        // Even taps are the table's own, halved because there are twice as many to add up; halving
        // a double here is exact, hence EXPECT_EQ.
        EXPECT_EQ (tapOf (*kernel, 2 * i), impulse[static_cast<size_t> (i)] * 0.5);
        const double next = i < 23 ? impulse[static_cast<size_t> (i + 1)] : 0.0;
        // Odd taps lie midway between two neighbours and are halved too, which makes a quarter of
        // their sum: tap 1 is 0.25 * (-0.03858 - 0.04747) = -0.02151. Past the last table tap the
        // neighbour counts as 0.
        EXPECT_NEAR (tapOf (*kernel, 2 * i + 1), 0.25 * (impulse[static_cast<size_t> (i)] + next), 1.0e-17);
    }
}

struct EdgeCase
{
    const char* label;
    float position, structure, resonance;
    int vowel, structurePoint, resonancePoint; ///< the table point the design must equal
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// EdgeCase; without it a failure would print the struct's raw bytes.
void PrintTo (const EdgeCase& c, std::ostream* os)
{
    *os << c.label;
}

class VectorFormantEdges : public testing::TestWithParam<EdgeCase>
{
};

TEST_P (VectorFormantEdges, DesignTheTablePointItNames)
{
    const auto& c = GetParam();
    const auto kernel = designed (48000.0, c.position, c.structure, c.resonance);
    const auto point = static_cast<size_t> (formantTablePoint (c.vowel, c.structurePoint, c.resonancePoint));
    // Equality is exact, so the other corners must contribute nothing at all. 0.9f is slightly
    // below 0.9, yet it has to land on resonance point 3 with a fraction of exactly 1.
    for (int k = 0; k < 24; ++k)
        EXPECT_EQ (tapOf (*kernel, k), table().impulses[point][static_cast<size_t> (k)]) << "tap " << k;
    const auto& first = table().resonators[point][0];
    // At table point (0, 0, 0) this is 2 * 0.00792626388648 = 0.01585252777296.
    EXPECT_NEAR (kernel->resonators.b0[0], first.weight * first.cosineAmplitude, 1.0e-15);
}

// The last pair of vowel points with fraction 1; resonance 0.9 and above the
// last pair of resonance points with fraction 1; and the fallbacks: a NaN
// vowel position or structure is 0.5, a NaN resonance 0, 1.5 is 0.9.
INSTANTIATE_TEST_SUITE_P (Edges,
                          VectorFormantEdges,
                          testing::Values (EdgeCase{ "lastVowel", 1.0f, 0.0f, 0.0f, 8, 0, 0 },
                                           EdgeCase{ "lastStructure", 0.0f, 1.0f, 0.0f, 0, 2, 0 },
                                           EdgeCase{ "resonancePointNine", 0.0f, 0.0f, 0.9f, 0, 0, 3 },
                                           EdgeCase{ "resonanceAboveTheRange", 0.0f, 0.0f, 1.5f, 0, 0, 3 },
                                           EdgeCase{ "resonanceNotANumber", 0.0f, 0.0f, nan, 0, 0, 0 },
                                           EdgeCase{ "vowelNotANumber", nan, 0.0f, 0.0f, 4, 0, 0 },
                                           EdgeCase{ "structureNotANumber", 0.0f, nan, 0.0f, 0, 1, 0 }),
                          [] (const auto& info) { return std::string (info.param.label); });

TEST (VectorFormantDesign, TheDriveAmountSetsOnlyThePreGain)
{
    auto kernel = designed (48000.0, 0.2f, 0.6f, 0.3f);
    // A copy by value, so the designs that follow can't change what they are compared with.
    const auto taps = kernel->reversedTaps;
    kernel->design (0.2f, 0.6f, 0.3f, 1.0f);
    EXPECT_FLOAT_EQ (kernel->preGain, 16.0f);
    EXPECT_EQ (kernel->reversedTaps, taps);
    // A drive amount that is not a number falls back to unity gain.
    kernel->design (0.2f, 0.6f, 0.3f, nan);
    EXPECT_FLOAT_EQ (kernel->preGain, 1.0f);
}

TEST (VectorFormantDesign, ADesignKeepsTheStatesSoASweepIsContinuous)
{
    auto kernel = designed (48000.0, 0.1f, 0.1f, 0.1f);
    for (int n = 0; n < 100; ++n)
        kernel->process (static_cast<float> (std::sin (0.1 * n)));
    // The sine before this fills the states, so the comparison is not merely between zeros.
    // Clearing them on a design would make the output jump whenever a control moves.
    const auto states = kernel->resonators.s1;
    const auto history = kernel->history;
    kernel->design (0.7f, 0.9f, 0.5f, 0.0f);
    EXPECT_EQ (kernel->resonators.s1, states);
    EXPECT_EQ (kernel->history, history);
}

// ---- the sample step -------------------------------------------------------------

TEST (VectorFormantProcess, AnImpulseGivesTheTapsPlusTheResonators)
{
    const auto kernel = designed (48000.0, 0.0f, 0.0f, 0.0f);
    // The first output of a unit impulse is tap 0 plus every resonator's b0.
    double b0Sum = 0.0;
    for (const double b0 : kernel->resonators.b0)
        b0Sum += b0;
    // With empty states nothing but the current input reaches the output. The tolerance leaves
    // room for process returning a float.
    EXPECT_NEAR (kernel->process (1.0f), table().impulses[0][0] + b0Sum, 1.0e-7);
}

TEST (VectorFormantProcess, EmptySlotsAreSkippedAndHoldNoState)
{
    const auto kernel = designed (48000.0, 0.5f, 0.5f, 0.5f);
    // Planted after the design, so the sample step itself has to remove it.
    kernel->resonators.s1[12] = 0.5; // a stale state in an empty slot
    for (int n = 0; n < 500; ++n)
        kernel->process (static_cast<float> (std::sin (0.02 * n)));
    for (int slot = 9; slot < 16; ++slot)
    {
        EXPECT_EQ (kernel->resonators.b0[static_cast<size_t> (slot)], 0.0);
        EXPECT_EQ (kernel->resonators.s1[static_cast<size_t> (slot)], 0.0) << "slot " << slot;
        EXPECT_EQ (kernel->resonators.s2[static_cast<size_t> (slot)], 0.0) << "slot " << slot;
    }
    // Shows that the filled slots did run, so the zeros above are not those of an idle kernel.
    EXPECT_NE (kernel->resonators.s1[0], 0.0);
}

TEST (VectorFormantProcess, ANonFiniteResonatorIsClearedAndTheOthersSound)
{
    const auto kernel = designed (48000.0, 0.0f, 0.0f, 0.0f);
    for (int n = 0; n < 50; ++n)
        kernel->process (0.3f);
    kernel->resonators.s1[1] = std::numeric_limits<double>::infinity();
    const float y = kernel->process (0.3f);
    EXPECT_TRUE (std::isfinite (y));
    EXPECT_NE (y, 0.0f);
    // Exactly 0 after the same step that met the infinity: the slot is cleared, and this step's
    // input leaves nothing in it either. The neighbouring slot keeps its state.
    EXPECT_EQ (kernel->resonators.s1[1], 0.0);
    EXPECT_NE (kernel->resonators.s1[0], 0.0);
}

TEST (VectorFormantProcess, ANonFiniteHistoryClearsTheKernel)
{
    const auto kernel = designed (48000.0, 0.0f, 0.0f, 0.0f);
    kernel->process (0.3f);
    // The newest input, in both of its copies.
    kernel->history[static_cast<size_t> (kernel->writePosition + 127)] = std::numeric_limits<double>::quiet_NaN();
    // With writePosition at 1 the two copies are indexes 128 and 0. Spoiling both makes the next
    // step read the NaN whichever copy it uses.
    kernel->history[static_cast<size_t> ((kernel->writePosition + 127) % 128)] =
        std::numeric_limits<double>::quiet_NaN();
    // Unlike a bad resonator, a bad history silences the whole step and empties the kernel: even
    // the 0.3 just handed in is gone from the history. A NaN left there would spoil the output for
    // as long as the taps reached it.
    EXPECT_EQ (kernel->process (0.3f), 0.0f);
    EXPECT_TRUE (std::all_of (kernel->history.begin(), kernel->history.end(), [] (double v) { return v == 0.0; }));
    EXPECT_TRUE (std::isfinite (kernel->process (0.3f)));
    EXPECT_NE (kernel->process (0.3f), 0.0f);
}

TEST (VectorFormantProcess, ClearStateEmptiesTheHistoryAndTheResonators)
{
    const auto kernel = designed (96000.0, 0.4f, 0.4f, 0.4f);
    // 300 samples go round the 128-sample history more than twice, so all of it has been written
    // before the clear.
    for (int n = 0; n < 300; ++n)
        kernel->process (static_cast<float> (std::sin (0.05 * n)));
    kernel->clearState();
    EXPECT_EQ (kernel->writePosition, 0);
    EXPECT_EQ (kernel->process (0.0f), 0.0f);
    // A second silent step would reveal a leftover state that takes one more sample to reach the
    // output.
    EXPECT_EQ (kernel->process (0.0f), 0.0f);
}

} // namespace
