#include "FilterSweepHarness.h"
#include "support/AllocationGuard.h"

#include "engine/filters/FilterKernels.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A channel's runs of frames (runPathFrames) against the same frames one by
// one (runPathSample): every kernel of the clean model, every solved circuit
// and every response stage, with the dry mix settled, on its way into or out
// of bypass, under a change-over and with the drive shaping. After every run
// the outputs, the output states, the counts and the running kernel's or
// record's states must be the same bits. And a reset after any of the ways a
// kernel record takes states must leave it as a full clear does.

namespace
{

using filtersweep::Configure;
using velmor::FilterUnit;

constexpr double rate = 48000.0;
constexpr int bypass = 3;

/** Something done to both channels before the run of a given chunk. */
using BetweenRuns = std::function<void (FilterUnit&, int chunk)>;

struct RunFramesCase
{
    std::string label;
    Configure configure;
    float drive = 1.0f;
    int driveStyle = 2;
    BetweenRuns between; ///< may be empty
};

constexpr std::array<int, 8> chunkLengths{ 16, 1, 2, 5, 128, 16, 37, 64 };
// Long enough for a dry mix on its way into bypass to come within a few
// steps of its float resting point and out again.
constexpr int chunkCount = 200;

/** A tone of normal floats: now and then a tiny one whose output flushes to 0. */
float toneAt (int n)
{
    if (n % 97 == 40)
        return 3.0e-38f;
    const float x = static_cast<float> (0.6 * std::sin (2.0 * 3.141592653589793 * 230.0 * n / rate) +
                                        0.25 * std::sin (2.0 * 3.141592653589793 * 3100.0 * n / rate));
    return x == 0.0f ? 1.0e-3f : x;
}

void leavesAndEntersBypass (FilterUnit& unit, int chunk)
{
    if (chunk == 6)
        unit.setMode (bypass);
    if (chunk == 170)
        unit.setMode (unit.response);
}

void changesResponse (FilterUnit& unit, int chunk)
{
    if (chunk % 10 == 3)
        unit.setMode (unit.response == 0 ? 1 : 0);
}

void movesCutoff (FilterUnit& unit, int chunk)
{
    if (chunk % 6 == 2)
        unit.setCutoffAndResonance (chunk % 12 == 2 ? 700.0f : 2600.0f, 0.7f);
}

const std::vector<RunFramesCase>& runFramesCases()
{
    static std::vector<RunFramesCase> cases;
    if (!cases.empty())
        return cases;
    const std::array<int, 15> responses{ 0, 2, 0, 0, 0, 0, 0, 0, 0, 4, 4, 5, 5, 1, 1 };
    for (int kernel = 1; kernel < velmor::filterKernelCount; ++kernel)
    {
        const std::string name = velmor::filterKernelRows[static_cast<size_t> (kernel)].name;
        const int response = responses[static_cast<size_t> (kernel)];
        cases.push_back ({ name, filtersweep::cleanKernel (kernel, response, false, 1200.0f, 0.6f, 0.3f) });
        cases.push_back ({ name + ", driven, second stage",
                           filtersweep::cleanKernel (kernel, response, true, 800.0f, 0.9f, 0.8f),
                           4.0f,
                           2 });
        cases.push_back ({ name + ", into and out of bypass",
                           filtersweep::cleanKernel (kernel, response, false, 1500.0f, 0.3f),
                           1.0f,
                           2,
                           leavesAndEntersBypass });
        cases.push_back ({ name + ", moving cutoff",
                           filtersweep::cleanKernel (kernel, response, false, 1500.0f, 0.3f),
                           1.0f,
                           2,
                           movesCutoff });
    }
    cases.push_back ({ "Contour State, response changes under a change-over",
                       filtersweep::cleanKernel (13, 0, true, 900.0f, 0.8f, 0.2f),
                       1.0f,
                       2,
                       changesResponse });

    for (const int model : { 4, 6, 7, 8, 9, 10, 11 })
    {
        const auto onModel = [model] (FilterUnit& unit)
        {
            unit.setModel (model);
            unit.setMode (0);
            unit.setCutoffAndResonance (1800.0f, 0.6f);
        };
        const std::string name = "model " + std::to_string (model);
        cases.push_back ({ name, onModel });
        cases.push_back ({ name + ", drive 3, style 3", onModel, 3.0f, 3 });
        cases.push_back ({ name + ", into and out of bypass", onModel, 1.0f, 2, leavesAndEntersBypass });
        cases.push_back ({ name + ", moving cutoff", onModel, 1.0f, 1, movesCutoff });
    }
    cases.push_back ({ "model 4 on a response it passes",
                       [] (FilterUnit& unit)
                       {
                           unit.setModel (4);
                           unit.setMode (6);
                           unit.setCutoffAndResonance (1800.0f, 0.6f);
                       } });

    using velmor::FilterStageSwitch;
    const std::array<std::pair<const char*, Configure>, 4> stages{ {
        { "the steep split", filtersweep::cleanStage (std::nullopt, 0, 1500.0f, 0.5f) },
        { "the tabled stage", filtersweep::cleanStage (FilterStageSwitch::tabledStage, 0, 1500.0f, 0.5f) },
        { "the default stage", filtersweep::cleanStage (FilterStageSwitch::responseBiquad, 2, 1500.0f, 0.5f) },
        { "the cascade, order 3", filtersweep::cleanStage (FilterStageSwitch::responseCascade, 0, 1500.0f, 0.7f, 3) },
    } };
    for (const auto& [name, configure] : stages)
    {
        cases.push_back ({ name, configure });
        cases.push_back ({ std::string (name) + ", drive 3", configure, 3.0f, 2 });
        cases.push_back ({ std::string (name) + ", unity drive, style 1", configure, 1.0f, 1 });
        cases.push_back (
            { std::string (name) + ", into and out of bypass", configure, 1.0f, 2, leavesAndEntersBypass });
    }
    return cases;
}

uint32_t bitsOf (float x)
{
    return std::bit_cast<uint32_t> (x);
}

/** The first thing that differs between two channels after the same frames, or null. */
const char* firstDifference (const FilterUnit& a, const FilterUnit& b)
{
    if (bitsOf (a.lastOutput) != bitsOf (b.lastOutput) || bitsOf (a.dryCurrent) != bitsOf (b.dryCurrent) ||
        bitsOf (a.changeOverOffset) != bitsOf (b.changeOverOffset) || a.hasOutput != b.hasOutput ||
        a.changeOverPending != b.changeOverPending)
        return "output states";
    if (a.changeCounts() != b.changeCounts())
        return "counts";
    if (a.runsKernel() != b.runsKernel() ||
        (a.runsKernel() && !velmor::filterKernelRows[static_cast<size_t> (a.kernel)].twins (a.kernels, b.kernels)))
        return "kernel states";
    if (a.recordPath() != b.recordPath() || (a.recordPath() != velmor::FilterRecordPath::none && !a.isRecordTwinOf (b)))
        return "record states";
    return nullptr;
}

class FilterUnitRunFrames : public ::testing::TestWithParam<size_t>
{
};

TEST_P (FilterUnitRunFrames, RunsAgreeWithTheFramesOneByOneBitForBit)
{
    const auto& c = runFramesCases()[GetParam()];
    SCOPED_TRACE (c.label);
    auto run = filtersweep::preparedUnit (rate, c.configure);
    auto single = filtersweep::preparedUnit (rate, c.configure);
    ASSERT_TRUE (run->runsTwinPath());

    int n = 0;
    for (int chunk = 0; chunk < chunkCount; ++chunk)
    {
        if (c.between)
        {
            c.between (*run, chunk);
            c.between (*single, chunk);
        }
        const int length = chunkLengths[static_cast<size_t> (chunk) % chunkLengths.size()];
        std::vector<float> input (static_cast<size_t> (length));
        for (auto& x : input)
            x = toneAt (n++);
        std::vector<float> ran (input.size(), 5.0f);
        run->runPathFrames (input.data(), ran.data(), length, c.drive, c.driveStyle);
        for (size_t i = 0; i < input.size(); ++i)
        {
            const float expected = single->runPathSample (input[i], c.drive, c.driveStyle);
            ASSERT_EQ (bitsOf (ran[i]), bitsOf (expected)) << "run " << chunk << ", frame " << i;
        }
        const char* difference = firstDifference (*run, *single);
        ASSERT_EQ (difference, nullptr) << difference << " differ after run " << chunk;
    }

    // Both channels go on alike from the states the runs left.
    for (int i = 0; i < 256; ++i, ++n)
        ASSERT_EQ (bitsOf (run->processSample (toneAt (n), c.drive, c.driveStyle)),
                   bitsOf (single->processSample (toneAt (n), c.drive, c.driveStyle)))
            << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P (Paths,
                          FilterUnitRunFrames,
                          ::testing::Range<size_t> (0, runFramesCases().size()),
                          [] (const ::testing::TestParamInfo<size_t>& info) { return std::to_string (info.param); });

TEST (FilterUnitRunFramesGuard, KernelAndRecordRunsAllocateNothing)
{
    auto kernel = filtersweep::preparedUnit (rate, filtersweep::cleanKernel (10, 4, false, 1200.0f, 0.6f));
    auto circuit = filtersweep::preparedUnit (rate,
                                              [] (FilterUnit& unit)
                                              {
                                                  unit.setModel (8);
                                                  unit.setMode (0);
                                              });
    std::array<float, 64> input{};
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = toneAt (static_cast<int> (i));
    std::array<float, 64> output{};
    velmor::test::ScopedAllocationCounter counter;
    kernel->runPathFrames (input.data(), output.data(), 64, 2.0f, 2);
    circuit->runPathFrames (input.data(), output.data(), 64, 2.0f, 2);
    EXPECT_EQ (counter.allocations(), 0u);
}

// ---- the kernel records' clears ---------------------------------------------

/** How a kernel record of the follower comes to hold states before the reset. */
enum class StatesTaken
{
    ownSamples,     ///< it ran the tone itself
    ownRun,         ///< it ran the tone as one run of frames
    twinSamples,    ///< it followed a twin's samples (copyKernelStatesFrom)
    twinRun,        ///< it took over a twin's run (finishKernelTwinsRun)
    otherKernelRan, ///< another kernel ran, then this one was chosen again
};

struct ClearCase
{
    int kernel;
    int response;
    StatesTaken taken;
};

const std::vector<ClearCase>& clearCases()
{
    const std::array<int, 15> responses{ 0, 2, 0, 0, 0, 0, 0, 0, 0, 4, 4, 5, 5, 1, 1 };
    static std::vector<ClearCase> cases;
    if (!cases.empty())
        return cases;
    for (int kernel = 1; kernel < velmor::filterKernelCount; ++kernel)
        for (const auto taken : { StatesTaken::ownSamples,
                                  StatesTaken::ownRun,
                                  StatesTaken::twinSamples,
                                  StatesTaken::twinRun,
                                  StatesTaken::otherKernelRan })
            cases.push_back ({ kernel, responses[static_cast<size_t> (kernel)], taken });
    return cases;
}

class KernelRecordClears : public ::testing::TestWithParam<size_t>
{
};

TEST_P (KernelRecordClears, AResetLeavesTheRecordAsAFreshChannelHasIt)
{
    const auto& c = clearCases()[GetParam()];
    SCOPED_TRACE ("kernel " + std::to_string (c.kernel) + ", way " + std::to_string (static_cast<int> (c.taken)));
    const Configure configure = filtersweep::cleanKernel (c.kernel, c.response, true, 900.0f, 0.85f, 0.7f);
    auto fresh = filtersweep::preparedUnit (rate, configure);
    auto leader = filtersweep::preparedUnit (rate, configure);
    auto channel = filtersweep::preparedUnit (rate, configure);

    constexpr int frames = 300;
    std::array<float, frames> input{};
    for (int i = 0; i < frames; ++i)
        input[static_cast<size_t> (i)] = toneAt (i);
    std::array<float, frames> output{};

    // Both start clear: the first reset is a full clear or skips nothing that matters.
    leader->reset();
    channel->reset();
    switch (c.taken)
    {
        case StatesTaken::ownSamples:
            for (const float x : input)
                channel->processSample (x, 2.0f, 2);
            break;
        case StatesTaken::ownRun:
            channel->runPathFrames (input.data(), output.data(), frames, 2.0f, 2);
            break;
        case StatesTaken::twinSamples:
            for (const float x : input)
            {
                leader->processSample (x, 2.0f, 2);
                channel->copyKernelStatesFrom (*leader);
            }
            break;
        case StatesTaken::twinRun:
            leader->runPathFrames (input.data(), output.data(), frames, 2.0f, 2);
            FilterUnit::finishKernelTwinsRun (*leader, *channel, frames);
            break;
        case StatesTaken::otherKernelRan:
        {
            const int other = c.kernel == 13 ? 11 : 13;
            channel->runPathFrames (input.data(), output.data(), frames, 2.0f, 2); // the chosen kernel's states
            channel->setKernel (other);                                            // a real change clears them all
            channel->setMode (other == 13 ? 0 : 5);
            channel->runPathFrames (input.data(), output.data(), frames, 2.0f, 2); // the other kernel's states
            channel->setMode (c.response);
            channel->setKernel (c.kernel);
            break;
        }
    }
    ASSERT_TRUE (channel->runsKernel());
    channel->reset();
    fresh->reset();
    EXPECT_EQ (channel->kernels.heldRecords, 0u);

    // From the reset on, the channel must sound as the fresh one, bit for bit.
    for (int i = 0; i < frames; ++i)
        ASSERT_EQ (bitsOf (channel->processSample (input[static_cast<size_t> (i)], 2.0f, 2)),
                   bitsOf (fresh->processSample (input[static_cast<size_t> (i)], 2.0f, 2)))
            << "sample " << i;
    EXPECT_TRUE (velmor::filterKernelRows[static_cast<size_t> (c.kernel)].twins (channel->kernels, fresh->kernels));
}

INSTANTIATE_TEST_SUITE_P (Ways,
                          KernelRecordClears,
                          ::testing::Range<size_t> (0, clearCases().size()),
                          [] (const ::testing::TestParamInfo<size_t>& info) { return std::to_string (info.param); });

TEST (KernelRecordClears, AClearOfABankAtRestStillCountsForTheFormantTwin)
{
    // The formant kernel's follow takes a whole copy when its twin's clear
    // count moved; a skipped clear must move it as a real one does.
    velmor::FilterKernelBank bank;
    bank.prepare (rate);
    bank.clearStates();
    ASSERT_EQ (bank.heldRecords, 0u);
    const auto before = bank.vectorFormants.clearGeneration;
    bank.clearStates();
    EXPECT_EQ (bank.vectorFormants.clearGeneration, before + 1);
}

} // namespace
