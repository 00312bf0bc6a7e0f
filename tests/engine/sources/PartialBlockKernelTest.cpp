// The partial banks' runs of samples against their sample-by-sample loops:
// every sum, phase and decayed amplitude bit for bit, on the shorter forms
// the runs take for bounded groups and on the general steps they fall back
// to (negative ratios and steps, wrapped or non-finite phases, steps past
// one cycle, non-finite inputs).

#include "engine/sources/PartialBankKernel.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace
{

using velmor::ModalBlock;
using velmor::ModalRun;
using velmor::PartialBlock;
using velmor::PartialRun;
using velmor::PartialSums;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Bits are compared instead of values because == takes -0.0 and +0.0 as equal and a NaN as
// different from itself. Both occur in the cases below.
uint64_t bitsOf (double x)
{
    return std::bit_cast<uint64_t> (x);
}

struct BankCase
{
    const char* name;
    // Counts that are no multiple of four, such as 37 = 9 x 4 + 1, leave partials over after
    // groups of four. A count of 3 has no full group at all.
    int count;
    int samples;
    double ratioStep; ///< partial j's ratio is 1 + j ratioStep (negative: some ratios below 0)
    // Cycles a sample for a partial of ratio 1; partial j steps by its ratio times this. A
    // negative value runs the phases backwards.
    double increment;
    double incrementWobble; ///< each sample's increment moves by up to this share
    double offset;          ///< the largest |offset|; 0 gives +0 at every sample
    double ratioOffset;     ///< the largest |ratio offset| (0: no row)
    double windowScale;     ///< the largest |window scale| (0: no window)
    bool weighted;
    int oddPhases; ///< 0: phases in [0, 1); 1: -0, 1 and large phases; 2: a NaN phase
    bool nanOffset;
    /** The ratio offsets' row: random (none for a largest ratio offset of
        0), zeros of both signs, or the largest ratio offset at every sample. */
    enum class Row
    {
        random,
        signedZeros,
        constant,
    } ratioRow = Row::random;
    // This field and the row kind come last and have defaults, so that most cases can leave them
    // out of their positional lists.
    bool nanWeight = false; ///< the last partial's mid weight NaN
};

std::string caseName (const testing::TestParamInfo<BankCase>& info)
{
    return info.param.name;
}

// GoogleTest finds this function through the argument's type and prints the case's name where it
// would otherwise dump the bytes of the struct.
void PrintTo (const BankCase& c, std::ostream* os)
{
    *os << c.name;
}

// Owns the arrays that the kernels' structs point into. A copy has storage of its own, so two
// renderings can each advance their phases from the same start.
struct Bank
{
    std::vector<double> phases;
    std::vector<float> ratio, window, amplitude, midWeight, sideWeight;
    std::vector<double> increments, offsets, ratioOffsets, windowScales;
};

// The seed comes from the case's sizes, so a failing case gives the same numbers on each run: 32
// partials and 32 samples give 32 x 7919 + 32 = 253,440.
Bank makeBank (const BankCase& c)
{
    std::mt19937 random (static_cast<uint32_t> (c.count * 7919 + c.samples));
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    Bank b;
    for (int j = 0; j < c.count; ++j)
    {
        // The values share one generator, so their order is part of the case: a draw added or left
        // out here changes those after it, the sample rows included.
        b.phases.push_back (unit (random));
        // With a step of -0.5, partials 0 to 3 get the ratios 1, 0.5, 0 and -0.5, so that one bank
        // holds rising, standing and falling phases.
        b.ratio.push_back (static_cast<float> (1.0 + j * c.ratioStep));
        b.window.push_back (static_cast<float> (unit (random) * 2.0 - 0.5));
        // Partials 3, 8, 13 and so on are silent. They lie scattered, so a group of four holds at
        // most one of them and cannot be left out as a whole because of this pattern.
        b.amplitude.push_back (static_cast<float> (j % 5 == 3 ? 0.0 : unit (random)));
        b.midWeight.push_back (static_cast<float> (unit (random)));
        b.sideWeight.push_back (static_cast<float> (unit (random) - 0.5));
    }
    if (c.oddPhases == 1)
    {
        // The fixed indices reach up to 9, so a case with odd phases of kind 1 needs at least ten
        // partials; those below have 24 and 28.
        b.phases[1] = -0.0;
        b.phases[2] = 1.0;
        b.phases[5] = 3.75;
        b.phases[9] = -0.25;
    }
    else if (c.oddPhases == 2)
        b.phases[6] = nan;
    for (int s = 0; s < c.samples; ++s)
    {
        // An increment of 0.004 with a wobble of 0.01 lies between 0.00396 and 0.00404. A wobble
        // of 0 gives the same increment at each sample.
        b.increments.push_back (c.increment * (1.0 + c.incrementWobble * (unit (random) * 2.0 - 1.0)));
        // Zero is written out because 0.0 times a negative draw would be -0.0, and the case
        // promises +0.
        b.offsets.push_back (c.offset == 0.0 ? 0.0 : c.offset * (unit (random) * 2.0 - 1.0));
        b.ratioOffsets.push_back (c.ratioOffset * (unit (random) * 2.0 - 1.0));
        // Every third sample without the window term, as a zero scale leaves it out.
        b.windowScales.push_back (s % 3 == 1 ? 0.0 : c.windowScale * (unit (random) * 2.0 - 1.0));
    }
    // The NaN falls in the middle, at sample 10 of 21, so there are finite offsets before it and
    // after it.
    if (c.nanOffset)
        b.offsets[static_cast<size_t> (c.samples / 2)] = nan;
    // The fixed rows are written over the random one only after the draws are done, so choosing a
    // row kind does not shift the other random values.
    for (int s = 0; s < c.samples; ++s)
        if (c.ratioRow == BankCase::Row::signedZeros)
            b.ratioOffsets[static_cast<size_t> (s)] = s % 3 == 0 ? -0.0 : 0.0;
        else if (c.ratioRow == BankCase::Row::constant)
            b.ratioOffsets[static_cast<size_t> (s)] = c.ratioOffset;
    // The last of the 64 partials is silent as well, since 63 % 5 is 3. Zero times NaN is NaN, so
    // a shorter form that drops silent partials would lose a NaN that the sample loop adds in.
    if (c.nanWeight)
        b.midWeight.back() = std::numeric_limits<float>::quiet_NaN();
    return b;
}

class PartialBlockRun : public testing::TestWithParam<BankCase>
{
};

TEST_P (PartialBlockRun, RendersWhatTheSampleLoopRenders)
{
    const BankCase& c = GetParam();
    // Both banks start equal. The kernels write the advanced phases back into them, so each
    // rendering needs its own.
    Bank expected = makeBank (c);
    Bank actual = expected;

    std::vector<double> mid (static_cast<size_t> (c.samples)), side (mid.size());
    PartialBlock block;
    block.phases = actual.phases.data();
    block.ratio = actual.ratio.data();
    // A null pointer is how a case without a window is told to the kernel; the row of scales is
    // passed in either case.
    block.window = c.windowScale != 0.0 ? actual.window.data() : nullptr;
    block.amplitude = actual.amplitude.data();
    // The two weights and the side output go together: an unweighted bank passes null for all
    // three.
    block.midWeight = c.weighted ? actual.midWeight.data() : nullptr;
    block.sideWeight = c.weighted ? actual.sideWeight.data() : nullptr;
    block.count = c.count;
    block.samples = c.samples;
    block.increments = actual.increments.data();
    block.offsets = actual.offsets.data();
    // The case with zeros of both signs has a largest ratio offset of 0 and still needs its row,
    // so the row kind is asked as well.
    const bool ratioRow = c.ratioOffset != 0.0 || c.ratioRow != BankCase::Row::random;
    block.ratioOffsets = ratioRow ? actual.ratioOffsets.data() : nullptr;
    block.windowScales = actual.windowScales.data();
    velmor::renderPartialBlock (block, mid.data(), c.weighted ? side.data() : nullptr);

    for (int s = 0; s < c.samples; ++s)
    {
        const auto k = static_cast<size_t> (s);
        PartialRun run;
        run.phases = expected.phases.data();
        run.ratio = expected.ratio.data();
        run.ratioOffset = ratioRow ? expected.ratioOffsets[k] : 0.0;
        // The loop drops the window at samples whose scale is 0, while the block is handed the 0
        // itself. The block therefore has to treat a zero scale as no window at all, and not as a
        // window multiplied by 0.
        const bool windowed = c.windowScale != 0.0 && expected.windowScales[k] != 0.0;
        run.window = windowed ? expected.window.data() : nullptr;
        run.windowScale = windowed ? expected.windowScales[k] : 0.0;
        run.amplitude = expected.amplitude.data();
        run.midWeight = c.weighted ? expected.midWeight.data() : nullptr;
        run.sideWeight = c.weighted ? expected.sideWeight.data() : nullptr;
        run.count = c.count;
        run.offset = expected.offsets[k];
        run.increment = expected.increments[k];
        // Each call advances the phases of expected by one sample, so the samples have to be taken
        // in order and once each.
        const PartialSums sums = velmor::renderPartialRun (run);
        ASSERT_EQ (bitsOf (mid[k]), bitsOf (sums.mid)) << "sample " << s << ": " << mid[k] << " against " << sums.mid;
        if (c.weighted)
        {
            ASSERT_EQ (bitsOf (side[k]), bitsOf (sums.side)) << "sample " << s;
        }
    }
    // The sums cannot show the phase of a silent partial. Comparing the phases left behind covers
    // those partials and the state that a next block would start from.
    for (int j = 0; j < c.count; ++j)
        ASSERT_EQ (bitsOf (actual.phases[static_cast<size_t> (j)]), bitsOf (expected.phases[static_cast<size_t> (j)]))
            << "partial " << j;
}

// name, count, samples, ratio step, increment, wobble, offset, ratio offset, window scale, weighted, odd phases, NaN
// offset
INSTANTIATE_TEST_SUITE_P (
    PartialBanks,
    PartialBlockRun,
    testing::Values (BankCase{ "HeldHarmonics", 32, 32, 1.0, 0.004, 0.0, 0.0, 0.0, 0.0, false, 0, false },
                     BankCase{ "DriftingWithATail", 37, 31, 1.0, 0.004, 0.01, 0.0, 0.0, 0.0, false, 0, false },
                     BankCase{ "OffsetAndLongerThanARow", 29, 150, 0.75, 0.003, 0.02, 0.4, 0.0, 0.0, false, 0, false },
                     BankCase{
                         "HighPartialsSilentOrPastACycle", 64, 40, 7.75, 0.02, 0.05, 0.2, 0.0, 0.0, false, 0, false },
                     BankCase{ "ModulatedAndWeighted", 48, 45, 1.0, 0.005, 0.0, 0.3, 2.5, 0.0, true, 0, false },
                     BankCase{ "WindowedNegativeRatios", 40, 33, -0.5, 0.004, 0.1, 0.1, 1.0, 3.0, true, 0, false },
                     BankCase{ "NegativeSteps", 16, 20, 1.0, -0.003, 0.0, 0.0, 0.0, 0.0, true, 0, false },
                     BankCase{ "WrappedAndSignedZeroPhases", 24, 19, 1.0, 0.004, 0.0, 0.0, 0.0, 0.0, false, 1, false },
                     BankCase{ "NonFinitePhaseAndOffset", 24, 21, 1.0, 0.004, 0.0, 0.25, 0.0, 0.0, true, 2, true },
                     BankCase{ "FewerThanFourPartials", 3, 9, 1.0, 0.01, 0.0, 0.1, 0.0, 0.0, true, 0, false },
                     BankCase{ "OneSample", 12, 1, 1.0, 0.01, 0.0, 0.1, 0.0, 0.0, true, 0, false },
                     BankCase{ "ZeroRatioOffsetsOfBothSigns",
                               28,
                               40,
                               1.0,
                               0.004,
                               0.0,
                               0.0,
                               0.0,
                               0.0,
                               true,
                               1,
                               false,
                               BankCase::Row::signedZeros },
                     BankCase{ "OneRatioOffsetThroughout",
                               28,
                               40,
                               1.0,
                               0.004,
                               0.0,
                               0.2,
                               0.75,
                               0.0,
                               true,
                               0,
                               false,
                               BankCase::Row::constant },
                     BankCase{ "SilentPartialsWithANaNWeight",
                               64,
                               40,
                               7.75,
                               0.02,
                               0.05,
                               0.2,
                               0.0,
                               0.0,
                               true,
                               0,
                               false,
                               BankCase::Row::random,
                               true }),
    caseName);

// The modal bank ------------------------------------------------------------------

struct ModalCase
{
    const char* name;
    int count;
    int samples;
    double increment;
    double incrementWobble;
    double offset;
    float decay;      ///< every partial's decay a sample
    bool silentGroup; ///< partials 4..7 start at 0
    // Writes phases at indices up to 9, so the case needs at least ten partials; the one that sets
    // it has 16.
    bool oddPhases;
};

std::string modalName (const testing::TestParamInfo<ModalCase>& info)
{
    return info.param.name;
}

void PrintTo (const ModalCase& c, std::ostream* os)
{
    *os << c.name;
}

class ModalBlockRun : public testing::TestWithParam<ModalCase>
{
};

TEST_P (ModalBlockRun, RendersWhatTheSampleLoopRenders)
{
    const ModalCase& c = GetParam();
    // Seeded from the case's sizes, as for the partial bank, so that a failure can be repeated.
    std::mt19937 random (static_cast<uint32_t> (c.count * 104729 + c.samples));
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    std::vector<double> phases, increments;
    std::vector<float> ratio, amplitude, decay, sideWeight;
    for (int j = 0; j < c.count; ++j)
    {
        phases.push_back (unit (random));
        // The ratios grow with the square of the index: 0.1, 1.4, 5.3 and so on up to about 5,160
        // for partial 63. At an increment of 0.05 that one moves by some 258 cycles a sample.
        ratio.push_back (static_cast<float> (0.1 + j * j * 1.3));
        // Partials 4 to 7 form one whole group of four, so a group that is silent from the start
        // is covered.
        const bool silent = c.silentGroup && j >= 4 && j < 8;
        // Some amplitudes start near the floor, so that they snap to 0 inside the run.
        amplitude.push_back (silent ? 0.0f : static_cast<float> (j % 3 == 2 ? 4.0e-15 : unit (random)));
        // With a decay of 0.25, an amplitude of 1 is down to about 8e-25 after 40 samples, so even
        // the loud partials pass the floor within that case.
        decay.push_back (c.decay);
        // The first partial has no side part; the others alternate between +0.12 and -0.12.
        sideWeight.push_back (j == 0 ? 0.0f : (j % 2 == 1 ? 0.12f : -0.12f));
    }
    if (c.oddPhases)
    {
        phases[1] = -0.0;
        phases[3] = 1.0;
        phases[9] = 7.5;
    }
    for (int s = 0; s < c.samples; ++s)
        increments.push_back (c.increment * (1.0 + c.incrementWobble * (unit (random) * 2.0 - 1.0)));

    // Phases and amplitudes are what a rendering changes, so these two are copied. The ratios,
    // decays and side weights are shared by both renderings.
    auto blockPhases = phases;
    auto blockAmplitude = amplitude;
    std::vector<double> mid (static_cast<size_t> (c.samples)), side (mid.size());
    ModalBlock block;
    block.phases = blockPhases.data();
    block.ratio = ratio.data();
    block.amplitude = blockAmplitude.data();
    block.decay = decay.data();
    block.sideWeight = sideWeight.data();
    block.count = c.count;
    block.samples = c.samples;
    block.increments = increments.data();
    // One offset holds for the whole block here, where the partial bank takes a row with an offset
    // for each sample.
    block.offset = c.offset;
    velmor::renderModalBlock (block, mid.data(), side.data());

    for (int s = 0; s < c.samples; ++s)
    {
        const auto k = static_cast<size_t> (s);
        ModalRun run;
        run.phases = phases.data();
        run.ratio = ratio.data();
        run.amplitude = amplitude.data();
        run.decay = decay.data();
        run.sideWeight = sideWeight.data();
        run.count = c.count;
        run.offset = c.offset;
        run.increment = increments[k];
        // Besides advancing the phases, this call decays the amplitudes in place, so sample s sees
        // amplitudes decayed s times.
        const PartialSums sums = velmor::renderModalRun (run);
        ASSERT_EQ (bitsOf (mid[k]), bitsOf (sums.mid)) << "sample " << s << ": " << mid[k] << " against " << sums.mid;
        ASSERT_EQ (bitsOf (side[k]), bitsOf (sums.side)) << "sample " << s;
    }
    for (size_t j = 0; j < phases.size(); ++j)
    {
        ASSERT_EQ (bitsOf (blockPhases[j]), bitsOf (phases[j])) << "partial " << j;
        // The amplitudes are floats, so their 32 bits are compared. This shows whether both
        // renderings snapped the same partials to 0, even at the last sample, where the sums may
        // no longer tell.
        ASSERT_EQ (std::bit_cast<uint32_t> (blockAmplitude[j]), std::bit_cast<uint32_t> (amplitude[j])) << j;
    }
}

// name, count, samples, increment, wobble, offset, decay, silent group, odd phases
INSTANTIATE_TEST_SUITE_P (
    ModalBanks,
    ModalBlockRun,
    testing::Values (ModalCase{ "Held", 32, 16, 0.002, 0.0, 0.0, 0.999f, false, false },
                     ModalCase{ "DriftingWithATail", 30, 64, 0.002, 0.01, 0.0, 0.99f, true, false },
                     ModalCase{ "OffsetLongerThanARow", 21, 100, 0.001, 0.0, -0.35, 0.9f, true, false },
                     ModalCase{ "SnappingToZero", 12, 40, 0.003, 0.0, 0.2, 0.25f, false, false },
                     ModalCase{ "StepsPastACycle", 64, 24, 0.05, 0.02, 0.1, 0.999f, true, false },
                     ModalCase{ "WrappedAndSignedZeroPhases", 16, 20, 0.002, 0.0, 0.0, 0.99f, true, true },
                     ModalCase{ "ZeroIncrement", 8, 12, 0.0, 0.0, 0.0, 0.99f, false, false }),
    modalName);

} // namespace
