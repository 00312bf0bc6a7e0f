/*
 * Drives two racks through one scripted series of edits and demands bit-equal output, then checks
 * the counter that picks the short path. Each step acts on both racks through a shared
 * configuration, after which both process the same signal and their outputs, meters and ramps are
 * compared. State carries over from step to step, so the order of the table is part of the test.
 * In emptySlotsRampSamples, -1 means the full path, 0 means at rest, and a positive value means
 * ramps on empty slots still run.
 */
#include "FxRackTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

// The classic path of a rack whose slots are all empty skips the slots once
// their ramps rest. Run in lockstep with a rack that always takes the full
// path: ramps started on empty slots, an effect that comes and goes, routing
// fades and the level match must give the same samples, meters and ramps.
namespace velmor::test
{
namespace
{

constexpr int samplesPerStep = 700;

struct EmptyRackPair
{
    RackFixture shortcut;
    RackFixture full;
    // Refers into the shortcut fixture, so it must be declared after it. Both racks are configured
    // from this one object; the configuration owned by the full fixture is not used.
    FxRackConfiguration& config = *shortcut.config;
    int sampleIndex = 0;

    EmptyRackPair() { forceFullPath(); }

    /** The reference never sees its slots as resting. */
    void forceFullPath() { full.rack->emptySlotsRampSamples = -1; }

    // The counter is forced back after every action because configure() recomputes it. Without
    // that the reference could take the short path too, and the test would compare the shortcut
    // with itself.
    void both (const std::function<void (FxRack&)>& action)
    {
        action (*shortcut.rack);
        action (*full.rack);
        forceFullPath();
    }

    bool sameRamps (const LinearRamp& a, const LinearRamp& b) const
    {
        return a.current == b.current && a.target == b.target && a.stepsLeft == b.stepsLeft;
    }

    bool matches (const std::string& label)
    {
        // sampleIndex runs on across calls, so the signal continues from step to step instead of
        // restarting: ten steps of two 700-sample runs cover 14000 samples.
        for (int i = 0; i < samplesPerStep; ++i, ++sampleIndex)
        {
            float l1 = 0.0f, r1 = 0.0f;
            testSignal (sampleIndex, l1, r1);
            float l2 = l1, r2 = r1;
            shortcut.rack->processClassic (l1, r1);
            full.rack->processClassic (l2, r2);
            // Compares bits, not values, so even 0.0 against -0.0 counts as a difference.
            if (std::memcmp (&l1, &l2, sizeof l1) != 0 || std::memcmp (&r1, &r2, sizeof r1) != 0)
            {
                ADD_FAILURE() << label << ": sample " << i << " differs";
                return false;
            }
        }

        const auto& a = *shortcut.rack;
        const auto& b = *full.rack;
        if (a.peak != b.peak || a.inputPower != b.inputPower || a.outputPower != b.outputPower ||
            a.levelMatchGain != b.levelMatchGain || !sameRamps (a.parallelMixRamp, b.parallelMixRamp))
        {
            ADD_FAILURE() << label << ": the meters or the level match differ";
            return false;
        }
        // Ramps are compared as well as samples, since a ramp on an empty slot can be wrong
        // without being heard until an effect arrives there.
        for (int s = 0; s < FxRack::slotCount; ++s)
        {
            const auto& x = a.slots[(size_t) s];
            const auto& y = b.slots[(size_t) s];
            if (!sameRamps (x.inputGainRamp, y.inputGainRamp) || !sameRamps (x.outputGainRamp, y.outputGainRamp) ||
                !sameRamps (x.mixRamp, y.mixRamp) || !sameRamps (x.activeRamp, y.activeRamp))
            {
                ADD_FAILURE() << label << ": the ramps of slot " << s << " differ";
                return false;
            }
        }
        return true;
    }

    void configure()
    {
        both ([this] (FxRack& rack) { rack.configure (config); });
    }
};

struct Step
{
    const char* label;
    std::function<void (EmptyRackPair&)> act;
};

const std::vector<Step>& steps()
{
    static const std::vector<Step> table{
        { "empty and at rest", [] (EmptyRackPair& p) { p.configure(); } },
        { "ramps start on empty slots",
          [] (EmptyRackPair& p)
          {
              p.config.slots[2].mix = 0.25f;
              p.config.slots[9].inputDb = -6.0f;
              p.config.slots[15].enabled = false;
              p.configure();
          } },
        { "the mix targets move by themselves",
          [] (EmptyRackPair& p)
          {
              // Edits a copy, so slot 4 keeps its earlier mix in the shared configuration and the
              // next configure() hands that value back to the racks.
              FxRackConfiguration moved = p.config;
              moved.slots[4].mix = 0.5f;
              p.both ([&] (FxRack& rack) { rack.updateSlotMixTargets (moved); });
          } },
        { "an effect comes",
          [] (EmptyRackPair& p)
          {
              p.config.slots[1].type = 14;
              p.configure();
              // Type 14 needs a memory block, which configure() only requests; the service has to
              // follow it for the effect to run.
              p.both ([] (FxRack& rack) { rack.serviceMemory(); });
          } },
        { "the effect goes while it rings",
          [] (EmptyRackPair& p)
          {
              p.config.slots[1].type = 0;
              p.configure();
          } },
        { "a parallel routing fades in",
          [] (EmptyRackPair& p)
          {
              p.config.routingMode = 1;
              p.configure();
          } },
        { "back to linear",
          [] (EmptyRackPair& p)
          {
              p.config.routingMode = 0;
              p.configure();
          } },
        { "the level match on",
          [] (EmptyRackPair& p)
          {
              p.config.levelMatch = true;
              p.config.slots[3].outputDb = 3.0f;
              p.configure();
          } },
        { "a reset", [] (EmptyRackPair& p) { p.both ([] (FxRack& rack) { rack.reset(); }); } },
        { "nothing changes", [] (EmptyRackPair&) {} },
    };
    return table;
}

TEST (FxRackEmptySlotsTest, RestingEmptySlotsProcessAsTheFullPathDoes)
{
    EmptyRackPair pair;
    for (const auto& step : steps())
    {
        step.act (pair);
        ASSERT_TRUE (pair.matches (step.label));
        // The second run covers samples 700 to 1399 after the edit, to catch a difference that
        // shows only later.
        ASSERT_TRUE (pair.matches (std::string (step.label) + ", later"));
    }
    EXPECT_EQ (pair.shortcut.rack->emptySlotsRampSamples, 0) << "the empty rack ends at rest";
}

TEST (FxRackEmptySlotsTest, AnEffectOrAProcessorKeepsTheFullPath)
{
    RackFixture fixture;
    EXPECT_EQ (fixture.rack->emptySlotsRampSamples, 0);

    fixture.slot (5).processor = 3;
    fixture.rack->configure (*fixture.config);
    EXPECT_EQ (fixture.rack->emptySlotsRampSamples, -1);

    // Clears the processor first, so that the type alone accounts for the next -1.
    fixture.slot (5).processor = 0;
    fixture.slot (0).type = 11;
    fixture.rack->configure (*fixture.config);
    EXPECT_EQ (fixture.rack->emptySlotsRampSamples, -1);

    fixture.slot (0).type = 0;
    fixture.slot (0).mix = 0.3f;
    fixture.rack->configure (*fixture.config);
    // No sample has been processed since configure(), so the ramp has had no chance to run down.
    EXPECT_GT (fixture.rack->emptySlotsRampSamples, 0) << "the mix ramp of an empty slot still runs";
}

} // namespace
} // namespace velmor::test
