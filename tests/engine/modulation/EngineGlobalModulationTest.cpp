/*
 * Drives a whole SynthEngine through its parameter snapshot and checks where the output of one
 * instrument-wide LFO arrives: in the global offset block, the per-parameter route offsets, the
 * active FX rack or the output gain. The fixture edits its own snapshot, and the engine takes an
 * edit over only through applyParameterSnapshot, so a test writes settings, applies them, renders
 * and then reads engine state back. At 3 Hz one rendered second holds about six sign changes,
 * which is how the tests recognise the LFO's rate. The closing tests cover routes that leave the
 * global set empty and rendering that must not allocate.
 */
#include "engine/SynthEngine.h"
#include "engine/modulation/ParameterModTargets.h"
#include "ParameterRowLookup.h"
#include "fx/rack/FxRack.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string_view>
#include <vector>

namespace
{

using velmor::EngineParameterSnapshot;
using velmor::ModOffsetBlock;
using velmor::SynthEngine;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;
constexpr int lfo1Source = 1;
constexpr int vectorXDestination = 27;
// The offset block is indexed one below the destination number: destination 27 is read back from
// slot 26.
constexpr int vectorXSlot = 26;
constexpr float lfoRateHz = 3.0f;
constexpr int freeRunning = 0;
constexpr int globalScope = 0;

using enginetest::parameterRow;

/** An engine whose LFO 1 runs once for the instrument, free, at lfoRateHz. */
class EngineGlobalModulation : public testing::Test
{
protected:
    // Prepares the engine but applies nothing yet; the LFO settings written here reach it with the
    // first routeLfo1To call.
    void SetUp() override
    {
        auto& lfo = snapshot->synth.lfoBlock.lfos[0];
        lfo.scope = globalScope;
        lfo.triggerMode = freeRunning;
        lfo.retrigger = false;
        lfo.rateHz = lfoRateHz;
        lfo.bipolar = false; // polarity 0: the output swings -1..1
        engine->prepare (sampleRate, blockSize);
    }

    // Fills route 0 and applies the whole snapshot, so edits a test made beforehand, such as
    // another LFO scope or an fxTarget, go in with the same call. It leaves fxTarget as it finds
    // it.
    void routeLfo1To (int destination, float amount)
    {
        auto& route = snapshot->synth.routes[0];
        route.enabled = true;
        route.source = lfo1Source;
        route.destination = destination;
        route.amount = amount;
        engine->applyParameterSnapshot (*snapshot);
    }

    /** Renders one second in blocks and returns the value read after each block. */
    template <typename Read>
    std::vector<float> renderOneSecond (Read read)
    {
        std::vector<float> values;
        std::vector<float> left (blockSize), right (blockSize);
        // 48000 / 64 is exactly 750 blocks, so the result holds 750 values, 250 for each cycle of
        // the 3 Hz LFO.
        for (int done = 0; done < static_cast<int> (sampleRate); done += blockSize)
        {
            engine->renderBlock (left.data(), right.data(), blockSize, nullptr, 0);
            values.push_back (read());
        }
        return values;
    }

    // Zero counts as non-negative, so leaving zero upwards is no change but leaving it downwards
    // is one: 0, 0.2, -0.1, 0 gives two changes. Fewer than two values give none.
    static int countSignChanges (const std::vector<float>& values)
    {
        int changes = 0;
        for (size_t i = 1; i < values.size(); ++i)
            if ((values[i - 1] < 0.0f) != (values[i] < 0.0f))
                ++changes;
        return changes;
    }

    float vectorXOffset() const { return engine->getGlobalModOffsets().values[vectorXSlot]; }

    std::unique_ptr<SynthEngine> engine = std::make_unique<SynthEngine>();
    std::unique_ptr<EngineParameterSnapshot> snapshot = std::make_unique<EngineParameterSnapshot>();
};

TEST_F (EngineGlobalModulation, AnLfoRouteMovesTheEngineOffsetAtTheLfoRate)
{
    routeLfo1To (vectorXDestination, 1.0f);
    ASSERT_TRUE (engine->getGlobalRoutes().holdsAnyRoute());

    const auto values = renderOneSecond ([this] { return vectorXOffset(); });

    // The extremes start at the wrong ends of the range, so an offset that stays at zero fails
    // both checks below.
    float lowest = 1.0f, highest = -1.0f;
    for (const float v : values)
    {
        lowest = std::min (lowest, v);
        highest = std::max (highest, v);
    }
    EXPECT_GT (highest, 0.5f);
    EXPECT_LT (lowest, -0.5f);

    // A bipolar LFO crosses zero twice a cycle.
    const int expected = static_cast<int> (2 * lfoRateHz);
    // Two crossings in each of three cycles make 6; the tolerance of 1 allows for a crossing that
    // falls on the start or end of the second.
    EXPECT_NEAR (countSignChanges (values), expected, 1);
}

TEST_F (EngineGlobalModulation, AnLfoRouteToAnEngineParameterMovesItsTickOffset)
{
    const int masterRow = parameterRow ("masterGain");
    routeLfo1To (velmor::firstParameterModDestination + masterRow, 0.5f);

    const auto values = renderOneSecond (
        [this, masterRow]
        {
            const auto& offsets = engine->getParameterRouteOffsets();
            // The offsets are a list of the routed rows, not a table indexed by row, so the entry
            // has to be searched for. A missing entry reads as 0, which would then show up as too
            // few sign changes.
            for (int i = 0; i < offsets.count; ++i)
                if (offsets.entries[static_cast<size_t> (i)].row == masterRow)
                    return offsets.entries[static_cast<size_t> (i)].offset;
            return 0.0f;
        });

    EXPECT_NEAR (countSignChanges (values), static_cast<int> (2 * lfoRateHz), 1);
    // The LFO swings within -1..1 and the amount is 0.5, so the offset stays within 0.5 apart from
    // a small rounding margin.
    for (const float v : values)
        ASSERT_LE (std::abs (v), 0.5f + 1.0e-4f);

    // The tick restores the snapshot: the unmodulated master level stays.
    EXPECT_EQ (engine->getCurrentSnapshot().synth.filterPair.masterGain, snapshot->synth.filterPair.masterGain);
}

TEST_F (EngineGlobalModulation, AnFxRouteReachesTheActiveRacksModulationBlock)
{
    constexpr int fxSlot1Mix = 3;
    auto& route = snapshot->synth.routes[0];
    // Set before routeLfo1To, because that helper applies the snapshot. The destination passed to
    // it is 0; the route's aim lies in fxTarget.
    route.fxTarget = fxSlot1Mix;
    routeLfo1To (0, 1.0f);

    const auto values =
        renderOneSecond ([this] { return engine->getActiveFxRack().modulation[ModOffsetBlock::fxMixSlot]; });
    EXPECT_NEAR (countSignChanges (values), static_cast<int> (2 * lfoRateHz), 1);
    EXPECT_EQ (values.back(), engine->getGlobalModOffsets().values[ModOffsetBlock::fxMixSlot]);

    // Without routes the rack's block is cleared at the next block start.
    snapshot->synth.routes[0].enabled = false;
    engine->applyParameterSnapshot (*snapshot);
    // Only the rendering matters here, so the reader returns a dummy value and the result is
    // dropped.
    renderOneSecond ([] { return 0.0f; });
    for (const float v : engine->getActiveFxRack().modulation)
        ASSERT_EQ (v, 0.0f);
}

TEST_F (EngineGlobalModulation, ARemovedMasterGainRouteReturnsTheGainToTheSnapshotLevelAtTheNextTick)
{
    routeLfo1To (velmor::firstParameterModDestination + parameterRow ("masterGain"), 1.0f);
    engine->setOutputGain (1.0f);

    // A twelfth of a second: the 3 Hz LFO is near its crest.
    std::vector<float> left (blockSize), right (blockSize);
    // 4000 samples are a quarter cycle at 3 Hz; whole blocks make that 62 * 64 = 3968, just short
    // of it.
    for (int i = 0; i < static_cast<int> (sampleRate / 12) / blockSize; ++i)
        engine->renderBlock (left.data(), right.data(), blockSize, nullptr, 0);
    const float modulatedGain = engine->getOutputGain();
    EXPECT_NE (modulatedGain, 1.0f);

    snapshot->synth.routes[0].enabled = false;
    engine->applyParameterSnapshot (*snapshot);
    // Half a block is enough for the tick that takes the removed route's effect back.
    engine->renderBlock (left.data(), right.data(), 32, nullptr, 0);
    EXPECT_FLOAT_EQ (engine->getOutputGain(), 1.0f);

    // With neither routes nor pending classes the tick stops: the gain set by the host stays.
    engine->setOutputGain (0.5f);
    engine->renderBlock (left.data(), right.data(), blockSize, nullptr, 0);
    EXPECT_FLOAT_EQ (engine->getOutputGain(), 0.5f);
}

TEST_F (EngineGlobalModulation, ARouteWithAmountZeroLeavesTheOffsetStill)
{
    // An amount of zero keeps the enabled route out of the global set altogether, rather than
    // evaluating it to zero on each tick.
    routeLfo1To (vectorXDestination, 0.0f);
    EXPECT_FALSE (engine->getGlobalRoutes().holdsAnyRoute());

    for (const float v : renderOneSecond ([this] { return vectorXOffset(); }))
        ASSERT_EQ (v, 0.0f);
}

TEST_F (EngineGlobalModulation, APerVoiceLfoToAVoiceDestinationStaysOutOfTheGlobalSet)
{
    snapshot->synth.lfoBlock.lfos[0].scope = 1;
    constexpr int filter1CutoffDestination = 3;
    routeLfo1To (filter1CutoffDestination, 1.0f);
    EXPECT_FALSE (engine->getGlobalRoutes().holdsAnyRoute());
}

TEST_F (EngineGlobalModulation, ControlRateModulationAllocatesNothing)
{
    routeLfo1To (vectorXDestination, 1.0f);
    auto& second = snapshot->synth.routes[1];
    // Copying route 0 keeps source and amount, so the same LFO now feeds both the offset block and
    // a parameter row. The helper applied the snapshot before this edit, hence the second apply.
    second = snapshot->synth.routes[0];
    second.destination = velmor::firstParameterModDestination + parameterRow ("masterGain");
    engine->applyParameterSnapshot (*snapshot);

    std::vector<float> left (blockSize), right (blockSize);
    engine->renderBlock (left.data(), right.data(), blockSize, nullptr, 0);

    // Counting starts after the buffers exist and one block has run, so only steady rendering is
    // measured.
    velmor::test::ScopedAllocationCounter counter;
    for (int i = 0; i < 20; ++i)
        engine->renderBlock (left.data(), right.data(), blockSize, nullptr, 0);
    EXPECT_EQ (counter.allocations(), 0u);
}

} // namespace
