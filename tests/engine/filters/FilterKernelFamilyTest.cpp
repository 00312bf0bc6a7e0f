#include "FilterSweepHarness.h"
#include "support/AllocationGuard.h"

#include "engine/filters/FilterKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <tuple>

// The kernel family's shared harness: every kernel of the table, through a
// filter channel, takes extreme inputs and stays finite, gives silence for
// silence, rings out its tail instead of being skipped, clears itself when a
// state turns non-finite and allocates nothing. A new kernel joins with one
// row of its own facts.

namespace
{

using velmor::FilterKernelBank;
using velmor::FilterUnit;

constexpr double nanD = std::numeric_limits<double>::quiet_NaN();

struct KernelFacts
{
    int kernel;
    int response;                                   ///< a response the kernel runs on
    bool rings;                                     ///< it keeps a tail after its input stops
    std::function<void (FilterKernelBank&)> poison; ///< makes one of its states non-finite
};

void PrintTo (const KernelFacts& facts, std::ostream* os)
{
    *os << "kernel " << facts.kernel;
}

const KernelFacts kernelFacts[]{
    { 1,
      2,
      true,
      [] (FilterKernelBank& b) { b.vectorSvf.sections[0].ic1eq = std::numeric_limits<float>::quiet_NaN(); } },
    { 2, 0, true, [] (FilterKernelBank& b) { b.vectorLadder.states[2] = nanD; } },
    { 3, 0, true, [] (FilterKernelBank& b) { b.vectorLadder.states[0] = nanD; } },
    { 4, 0, true, [] (FilterKernelBank& b) { b.vectorLadder.states[3] = nanD; } },
    { 5, 0, true, [] (FilterKernelBank& b) { b.vectorLadder.states[1] = nanD; } },
    { 6, 0, true, [] (FilterKernelBank& b) { b.vectorResonant.states[1] = nanD; } },
    { 7, 0, true, [] (FilterKernelBank& b) { b.vectorResonant.states[3] = nanD; } },
    { 8, 0, true, [] (FilterKernelBank& b) { b.vectorResonant.states[0] = nanD; } },
    { 9, 4, false, [] (FilterKernelBank& b) { b.vectorRing.phase = nanD; } },
    { 10,
      4,
      true,
      [] (FilterKernelBank& b) { b.vectorFormants.history[b.vectorFormants.writePosition + 127] = nanD; } },
    { 11, 5, true, [] (FilterKernelBank& b) { b.contour24.sections[1].ic2 = nanD; } },
    { 12, 5, true, [] (FilterKernelBank& b) { b.contourShelf.section.ic1 = nanD; } },
    { 13, 1, true, [] (FilterKernelBank& b) { b.contourState.sections[0].band = nanD; } },
    { 14, 1, true, [] (FilterKernelBank& b) { b.contourOne.state = nanD; } },
};

class FilterKernelFamily : public testing::TestWithParam<std::tuple<KernelFacts, double>>
{
protected:
    const KernelFacts& facts() const { return std::get<0> (GetParam()); }
    double rate() const { return std::get<1> (GetParam()); }

    /** A channel on the kernel, resonant and at the balance's extreme. */
    std::unique_ptr<FilterUnit> channel() const
    {
        return filtersweep::preparedUnit (
            rate(), filtersweep::cleanKernel (facts().kernel, facts().response, true, 900.0f, 0.9f, 1.0f));
    }
};

TEST_P (FilterKernelFamily, TheTableNamesTheKernelAndItsResponses)
{
    const auto& row = velmor::filterKernelRows[static_cast<size_t> (facts().kernel)];
    EXPECT_NE (std::strlen (row.name), 0u);
    EXPECT_TRUE (velmor::filterKernelRunsOn (facts().kernel, facts().response));
}

TEST_P (FilterKernelFamily, ExtremeInputsGiveFiniteBoundedOutput)
{
    auto unit = channel();
    // A square of 4 at full drive: the input stage limits it to 3.
    for (int n = 0; n < 4000; ++n)
    {
        const float y = unit->processSample ((n / 37) % 2 == 0 ? 4.0f : -4.0f, 32.0f, 0);
        ASSERT_TRUE (std::isfinite (y)) << "sample " << n;
        ASSERT_LT (std::abs (y), 300.0f) << "sample " << n;
    }
    const auto& extremes = filtersweep::extremeInputs;
    for (int n = 0; n < 700; ++n)
        ASSERT_TRUE (std::isfinite (unit->processSample (extremes[n % extremes.size()], 1.0f, 0))) << "sample " << n;

    // And it still filters afterwards.
    float loudest = 0.0f;
    for (int n = 0; n < 20000; ++n)
    {
        const float y = unit->processSample (filtersweep::familyTone (n, rate()), 1.0f, 0);
        ASSERT_TRUE (std::isfinite (y));
        if (n > 15000)
            loudest = std::max (loudest, std::abs (y));
    }
    EXPECT_GT (loudest, 1.0e-3f);
}

TEST_P (FilterKernelFamily, SilenceGivesSilence)
{
    auto unit = channel();
    for (int n = 0; n < 2000; ++n)
        ASSERT_EQ (unit->processSample (0.0f, 2.0f, 0), 0.0f) << "sample " << n;
}

TEST_P (FilterKernelFamily, ItsTailRingsOutAndSkippingSilenceChangesNothing)
{
    // The voice asks skipsSilentSample before each sample: a channel that
    // skips must give what one that runs every sample gives.
    auto skipping = channel();
    auto running = channel();
    const auto comparison = filtersweep::compareSkippingWithRunning (*skipping, *running, rate());
    EXPECT_EQ (comparison.firstMismatch, -1) << "the first sample that differs";
    if (facts().rings)
    {
        EXPECT_FALSE (comparison.restedWhenInputStopped) << "its states hold the signal";
    }

    if (!facts().rings)
        return;
    auto unit = channel();
    for (int n = 0; n < 2000; ++n)
        unit->processSample (filtersweep::familyTone (n, rate()), 1.0f, 0);
    float tail = 0.0f;
    for (int n = 0; n < 64; ++n)
        tail = std::max (tail, std::abs (unit->processSample (0.0f, 1.0f, 0)));
    EXPECT_GT (tail, 1.0e-5f);
}

TEST_P (FilterKernelFamily, ANonFiniteStateClearsTheKernelAndGivesSilence)
{
    auto unit = channel();
    for (int n = 0; n < 1000; ++n)
        unit->processSample (filtersweep::familyTone (n, rate()), 1.0f, 0);
    facts().poison (unit->kernels);
    EXPECT_EQ (unit->processSample (0.0f, 1.0f, 0), 0.0f);
    float loudest = 0.0f;
    for (int n = 0; n < 4000; ++n)
    {
        const float y = unit->processSample (filtersweep::familyTone (n, rate()), 1.0f, 0);
        ASSERT_TRUE (std::isfinite (y)) << "sample " << n;
        loudest = std::max (loudest, std::abs (y));
    }
    EXPECT_GT (loudest, 1.0e-3f) << "it sounds again";
}

TEST_P (FilterKernelFamily, TwinsRunOnceAndGiveWhatEachWouldGive)
{
    // A mono signal through both channels of a filter runs the kernel once:
    // the right channel follows the left one. Apart (a stereo stretch) each
    // runs its own sample until a note start resets both; a cutoff update of
    // both keeps them twins. The outputs are the same bits as two channels
    // run apart all along.
    auto left = channel();
    auto right = channel();
    auto apartLeft = channel();
    auto apartRight = channel();
    int shared = 0;
    for (int n = 0; n < 6000; ++n)
    {
        for (auto* unit : { left.get(), right.get(), apartLeft.get(), apartRight.get() })
        {
            if (n == 3000)
                unit->reset();
            if (n == 4500)
                unit->setCutoffAndResonance (1300.0f, 0.7f);
        }
        const float a = filtersweep::familyTone (n, rate());
        const float b = n >= 2000 && n < 3000 ? filtersweep::familyTone (n + 17, rate()) : a;
        const float expectedLeft = apartLeft->processSample (a, 1.0f, 0);
        const float expectedRight = apartRight->processSample (b, 1.0f, 0);
        float y = 0.0f;
        if (a == b && right->followsTwin (*left, a, 1.0f, 0, y))
        {
            ++shared;
            ASSERT_EQ (y, expectedLeft) << "sample " << n;
            ASSERT_EQ (y, expectedRight) << "sample " << n;
            continue;
        }
        ASSERT_EQ (left->processSample (a, 1.0f, 0), expectedLeft) << "sample " << n;
        ASSERT_EQ (right->processSample (b, 1.0f, 0), expectedRight) << "sample " << n;
    }
    EXPECT_EQ (shared, 5000);
}

TEST_P (FilterKernelFamily, DesignsAndSamplesAllocateNothing)
{
    auto unit = channel();
    velmor::test::ScopedAllocationCounter counter;
    for (int step = 0; step < 64; ++step)
    {
        unit->setCutoffAndResonance (200.0f + 150.0f * static_cast<float> (step), 0.015f * static_cast<float> (step));
        unit->vectorVowelPosition = 0.015f * static_cast<float> (step);
        for (int n = 0; n < 64; ++n)
            unit->processSample (
                filtersweep::familyTone (64 * step + n, rate()), 1.0f + 0.2f * static_cast<float> (n % 9), 0);
    }
    unit->setKernel (facts().kernel == 14 ? 1 : facts().kernel + 1);
    unit->reset();
    EXPECT_EQ (counter.allocations(), 0u);
}

INSTANTIATE_TEST_SUITE_P (Kernels,
                          FilterKernelFamily,
                          testing::Combine (testing::ValuesIn (kernelFacts), testing::Values (48000.0, 96000.0)),
                          [] (const auto& info)
                          {
                              return std::string ("kernel") + std::to_string (std::get<0> (info.param).kernel) + "At" +
                                     std::to_string (static_cast<int> (std::get<1> (info.param) / 1000.0)) + "k";
                          });

// ---- kernel selection -------------------------------------------------------------

/** A channel on `kernel` whose every kernel record has run a tone, so that each holds states. */
std::unique_ptr<FilterUnit> busyChannel (int kernel)
{
    auto unit = filtersweep::preparedUnit (48000.0, filtersweep::cleanKernel (1, 0, false, 800.0f, 0.5f));
    for (int k = 1; k < velmor::filterKernelCount; ++k)
    {
        unit->setKernel (k);
        unit->setCutoffAndResonance (800.0f, 0.5f);
        for (int n = 0; n < 300; ++n)
            unit->processSample (filtersweep::familyTone (n, 48000.0), 1.0f, 0);
    }
    unit->setKernel (kernel);
    unit->setCutoffAndResonance (800.0f, 0.5f);
    for (int n = 0; n < 300; ++n)
        unit->processSample (filtersweep::familyTone (n, 48000.0), 1.0f, 0);
    return unit;
}

bool everyKernelCleared (const FilterKernelBank& b)
{
    const auto& f = b.vectorFormants;
    return b.vectorSvf.restsOnSilence() && b.vectorLadder.restsOnSilence() && b.vectorResonant.restsOnSilence() &&
           b.vectorRing.phase == velmor::VectorRingKernel::startPhase && b.contour24.restsOnSilence() &&
           b.contourShelf.restsOnSilence() && b.contourState.restsOnSilence() && b.contourOne.restsOnSilence() &&
           f.writePosition == 0 &&
           std::all_of (f.history.begin(), f.history.end(), [] (double v) { return v == 0.0; }) &&
           std::all_of (f.resonators.s1.begin(), f.resonators.s1.end(), [] (double v) { return v == 0.0; });
}

struct SetKernelCase
{
    const char* label;
    int current;
    int requested;
    int selected;
    bool clears;
};

void PrintTo (const SetKernelCase& c, std::ostream* os)
{
    *os << c.label;
}

class FilterKernelSelection : public testing::TestWithParam<SetKernelCase>
{
};

TEST_P (FilterKernelSelection, ClampsAndClearsOnlyOnARealChange)
{
    const auto& c = GetParam();
    auto unit = busyChannel (c.current);
    ASSERT_FALSE (everyKernelCleared (unit->kernels));
    const auto before = unit->kernels.vectorLadder.states;
    unit->setKernel (c.requested);
    EXPECT_EQ (unit->kernel, c.selected);
    EXPECT_EQ (everyKernelCleared (unit->kernels), c.clears);
    if (!c.clears)
        EXPECT_EQ (unit->kernels.vectorLadder.states, before);
}

// 20 selects kernel 14 and -3 kernel 0; repeating the kernel, or a value that
// clamps to it, keeps every state; a real change clears every kernel record.
INSTANTIATE_TEST_SUITE_P (Cases,
                          FilterKernelSelection,
                          testing::Values (SetKernelCase{ "aboveTheRange", 3, 20, 14, true },
                                           SetKernelCase{ "belowTheRange", 3, -3, 0, true },
                                           SetKernelCase{ "repeated", 3, 3, 3, false },
                                           SetKernelCase{ "clampedToTheCurrent", 14, 20, 14, false },
                                           SetKernelCase{ "ringToLadder", 9, 2, 2, true },
                                           SetKernelCase{ "formantsToNone", 10, 0, 0, true }),
                          [] (const auto& info) { return std::string (info.param.label); });

TEST (FilterKernelSelection, AnOutOfRangeKernelRepeatedEveryUpdateKeepsItsSound)
{
    // The voice writes the kernel number at every parameter update.
    auto repeated = filtersweep::preparedUnit (48000.0, filtersweep::cleanKernel (20, 1, false, 900.0f, 0.6f));
    auto once = filtersweep::preparedUnit (48000.0, filtersweep::cleanKernel (20, 1, false, 900.0f, 0.6f));
    for (int n = 0; n < 4000; ++n)
    {
        if (n % 32 == 0)
        {
            repeated->setKernel (20);
            repeated->setCutoffAndResonance (900.0f, 0.6f);
            once->setCutoffAndResonance (900.0f, 0.6f);
        }
        ASSERT_EQ (repeated->processSample (filtersweep::familyTone (n, 48000.0), 1.0f, 0),
                   once->processSample (filtersweep::familyTone (n, 48000.0), 1.0f, 0))
            << "sample " << n;
    }
}

} // namespace
