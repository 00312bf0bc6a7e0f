#include "FilterSweepHarness.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <tuple>

// The clean model's response stages through a filter channel: extreme inputs
// stay finite, silence gives silence, a stage's tail rings out instead of
// being skipped, a state turning non-finite clears the stage (the channel
// outputs 0, never NaN) and nothing allocates. A stage joins with one row.

namespace
{

using velmor::FilterStageSwitch;
using velmor::FilterUnit;

constexpr double nanD = std::numeric_limits<double>::quiet_NaN();

struct StageFacts
{
    std::string name;
    std::optional<FilterStageSwitch> stage; ///< empty: the steep split
    int response;
    int cascadeOrder;
    std::function<void (FilterUnit&)> poison; ///< makes one of its states non-finite
    double ringDownSeconds = 1.0;             ///< how long the largest floats take to ring down
};

void PrintTo (const StageFacts& facts, std::ostream* os)
{
    *os << facts.name;
}

const StageFacts stageFacts[]{
    { "cascadeLp3",
      FilterStageSwitch::responseCascade,
      0,
      3,
      [] (FilterUnit& u) { u.responseCascade.sections[2][1] = nanD; } },
    { "cascadeHp0",
      FilterStageSwitch::responseCascade,
      1,
      0,
      [] (FilterUnit& u) { u.responseCascade.onePoleState = nanD; } },
    { "cascadePeak2",
      FilterStageSwitch::responseCascade,
      5,
      2,
      [] (FilterUnit& u) { u.responseCascade.sections[0][0] = nanD; } },
    { "defaultStageBp",
      FilterStageSwitch::responseBiquad,
      2,
      2,
      [] (FilterUnit& u) { u.responseBiquad.states[1] = nanD; } },
    { "defaultStageLp",
      FilterStageSwitch::responseBiquad,
      0,
      2,
      [] (FilterUnit& u) { u.responseBiquad.states[3] = nanD; } },
    { "tabledStage",
      FilterStageSwitch::tabledStage,
      0,
      2,
      [] (FilterUnit& u) { u.tabledStage.fixedLow.ic1 = nanD; },
      5.0 },
    { "steepNotch", std::nullopt, 4, 2, [] (FilterUnit& u) { u.steepKernel.cascadeB.states[9][0] = nanD; } },
    { "steepBp", std::nullopt, 2, 2, [] (FilterUnit& u) { u.steepKernel.cascadeA.states[4][1] = nanD; } },
};

class ResponseStageFamily : public testing::TestWithParam<std::tuple<StageFacts, double>>
{
protected:
    const StageFacts& facts() const { return std::get<0> (GetParam()); }
    double rate() const { return std::get<1> (GetParam()); }

    /** A channel on the stage, resonant, with its second stage on. */
    std::unique_ptr<FilterUnit> channel() const
    {
        return filtersweep::preparedUnit (
            rate(),
            filtersweep::cleanStage (facts().stage, facts().response, 900.0f, 0.9f, facts().cascadeOrder, true));
    }
};

TEST_P (ResponseStageFamily, ExtremeInputsGiveFiniteOutputAndItFiltersAfterwards)
{
    auto unit = channel();
    const auto& extremes = filtersweep::extremeInputs;
    for (int n = 0; n < 700; ++n)
        ASSERT_TRUE (std::isfinite (unit->processSample (extremes[n % extremes.size()], 1.0f, 0))) << "sample " << n;

    // The stages are linear: what the largest floats leave rings down at the
    // stage's own rate (the tabled stage's 9.2 Hz section is the slowest).
    const int ringDown = static_cast<int> (facts().ringDownSeconds * rate());
    for (int n = 0; n < ringDown; ++n)
        ASSERT_TRUE (std::isfinite (unit->processSample (0.0f, 1.0f, 0))) << "sample " << n;

    float loudest = 0.0f;
    for (int n = 0; n < 20000; ++n)
    {
        const float y = unit->processSample (filtersweep::familyTone (n, rate()), 1.0f, 0);
        ASSERT_TRUE (std::isfinite (y));
        if (n > 15000)
            loudest = std::max (loudest, std::abs (y));
    }
    EXPECT_GT (loudest, 1.0e-3f);
    EXPECT_LT (loudest, 300.0f);
}

TEST_P (ResponseStageFamily, SilenceGivesSilence)
{
    auto unit = channel();
    for (int n = 0; n < 2000; ++n)
        ASSERT_EQ (unit->processSample (0.0f, 2.0f, 0), 0.0f) << "sample " << n;
}

TEST_P (ResponseStageFamily, ItsTailRingsOutAndSkippingSilenceChangesNothing)
{
    // The voice asks skipsSilentSample before each sample: a channel that
    // skips must give what one that runs every sample gives.
    auto skipping = channel();
    auto running = channel();
    const auto comparison = filtersweep::compareSkippingWithRunning (*skipping, *running, rate());
    EXPECT_EQ (comparison.firstMismatch, -1) << "the first sample that differs";
    EXPECT_FALSE (comparison.restedWhenInputStopped) << "its states hold the signal";
}

TEST_P (ResponseStageFamily, ANonFiniteStateGivesZeroAndTheStageSoundsAgain)
{
    auto unit = channel();
    for (int n = 0; n < 1000; ++n)
        unit->processSample (filtersweep::familyTone (n, rate()), 1.0f, 0);
    facts().poison (*unit);
    EXPECT_EQ (unit->processSample (filtersweep::familyTone (1000, rate()), 1.0f, 0), 0.0f);
    float loudest = 0.0f;
    for (int n = 0; n < 4000; ++n)
    {
        const float y = unit->processSample (filtersweep::familyTone (n, rate()), 1.0f, 0);
        ASSERT_TRUE (std::isfinite (y)) << "sample " << n;
        loudest = std::max (loudest, std::abs (y));
    }
    EXPECT_GT (loudest, 1.0e-3f) << "it sounds again";
}

TEST_P (ResponseStageFamily, DesignsAndSamplesAllocateNothing)
{
    auto unit = channel();
    velmor::test::ScopedAllocationCounter counter;
    for (int step = 0; step < 64; ++step)
    {
        unit->setCutoffAndResonance (200.0f + 150.0f * static_cast<float> (step), 0.015f * static_cast<float> (step));
        unit->setSteepSplit (unit->steepSplitEnabled, 0.015f * static_cast<float> (step));
        for (int n = 0; n < 64; ++n)
            unit->processSample (filtersweep::familyTone (64 * step + n, rate()), 1.0f, 0);
    }
    unit->reset();
    EXPECT_EQ (counter.allocations(), 0u);
}

INSTANTIATE_TEST_SUITE_P (Stages,
                          ResponseStageFamily,
                          testing::Combine (testing::ValuesIn (stageFacts), testing::Values (48000.0, 96000.0)),
                          [] (const auto& info)
                          {
                              return std::get<0> (info.param).name + "At" +
                                     std::to_string (static_cast<int> (std::get<1> (info.param) / 1000.0)) + "k";
                          });

} // namespace
