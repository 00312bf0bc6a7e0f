/*
 * Checks how a rack takes in a configuration and what it then reports: repaired and clamped
 * fields, latency, mix laws, ramps, meters and buffer sizes. Most tests fill the fixture's
 * configuration, apply it, and read the result from the rack's own copy or from its slots. An edit
 * made after that reaches the rack only through configure, or through updateSlotMixTargets for the
 * mixes. Tests that listen for the delay also call serviceMemory before the first sample.
 */
#include "FxRackTestSupport.h"

#include "fx/rack/dsp/LevelLaws.h"
#include "processor/FxSlotTiming.h"

#include <gtest/gtest.h>

using namespace velmor;
using velmor::test::RackFixture;

TEST (FxRackRuntime, LatencyPerBranchAndRoutingMode)
{
    // Spectral / Formant (1024 samples) on A, a 5 ms look-ahead limiter (240
    // samples at 48 kHz) on B and a convolution slot (128) on POST.
    struct Case
    {
        int routing;
        int expected;
        const char* label;
    };
    // In parallel the longer branch counts: max (1024, 240) + 128 = 1152. In series, and in
    // send/return where B is fed from the output of A, the latencies add up: 1024 + 240 + 128 =
    // 1392.
    const Case cases[] = { { 1, 1152, "parallel" }, { 0, 1392, "linear" }, { 2, 1392, "send/return" } };

    for (const auto& c : cases)
    {
        RackFixture f;
        f.slot (0).type = 22;
        f.slot (1).type = 29;
        f.config->slotBranch[1] = 1;
        f.slot (2).type = 32;
        f.config->slotBranch[2] = 2;
        f.config->routingMode = c.routing;
        f.apply();
        EXPECT_EQ (f.rack->reportedLatency, c.expected) << c.label;

        velmor::fxtiming::TypeCodes codes{};
        velmor::fxtiming::Branches branches{};
        for (int i = 0; i < 16; ++i)
        {
            // The timing code numbers the types one higher than the slots do; without the + 1 it
            // would look up the latency of a different type.
            codes[(size_t) i] = f.slot (i).type + 1;
            branches[(size_t) i] = f.config->slotBranch[(size_t) i];
        }
        // Two separate calculations that must agree: if one changes alone, the host compensates
        // for a delay the rack doesn't have.
        EXPECT_EQ (velmor::fxtiming::latencySamples (codes, branches, c.routing, velmor::test::rackTestRate),
                   f.rack->reportedLatency)
            << "the host sees the rack's own latency, " << c.label;
    }
}

TEST (FxRackRuntime, ProcessorOverrideKeepsTheTypesLatency)
{
    RackFixture f;
    f.slot (3).type = 22;
    // The override changes what the slot runs but not its latency, which follows type 22 and stays
    // at 1024.
    f.slot (3).processor = 5;
    f.apply();
    EXPECT_EQ (f.rack->reportedLatency, 1024);
}

TEST (FxRackRuntime, OrderRepairGivesAPermutation)
{
    RackFixture f;
    // One repair leads to the next: 2 at position 5 is taken by then and becomes 5, 4 at position
    // 6 becomes 6, and so on to the end.
    f.config->order = { 3, 3, 20, 0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13 };
    f.apply();
    // Position 1 (duplicate 3) takes 0, position 2 (20) takes 1; the later 0, 1
    // and 2 are duplicates in turn and take the lowest indices still free.
    std::array<bool, 16> seen{};
    for (const int entry : f.rack->config.order)
    {
        // The range checks come first and end the test on failure, because entry is used as an
        // index into seen right after.
        ASSERT_GE (entry, 0);
        ASSERT_LT (entry, 16);
        EXPECT_FALSE (seen[(size_t) entry]);
        seen[(size_t) entry] = true;
    }
    EXPECT_EQ (f.rack->config.order[0], 3);
    EXPECT_EQ (f.rack->config.order[1], 0);
    EXPECT_EQ (f.rack->config.order[2], 1);
    EXPECT_EQ (f.rack->config.order[3], 2);
    EXPECT_EQ (f.rack->config.order[4], 4);
}

TEST (FxRackRuntime, ConfigurationClampsAndTypeRules)
{
    // The values on the way in are out of range or contradict the slot's type; the checks read the
    // rack's own copy, where the repaired values land.
    RackFixture f;
    f.slot (0).type = 5; // a legacy fixed type from an old state
    f.slot (1).type = 33;
    // For type 33 the mode of its settings decides the slot's processor, filter model, filter mode
    // and slope, so configure has to fill those fields from it.
    f.slot (1).settingsFor (33)->mode = 5; // "Comb"
    f.slot (2).type = 33;
    f.slot (2).settingsFor (33)->mode = 1; // "LP 24"
    f.slot (3).type = 40;
    // Type 40 takes neither a processor override nor absolute output, so both come out cleared.
    f.slot (3).processor = 4;
    f.slot (3).absoluteOutput = true;
    f.slot (4).inputDb = 40.0f;
    f.slot (4).outputDb = 30.0f;
    f.slot (4).mix = 2.0f;
    // Routing modes and branches both end at 2, so 7 and the 9 below each become 2.
    f.config->routingMode = 7;
    f.config->slotBranch[5] = 9;
    f.config->sendDb = -80.0f;
    f.config->dryDb = 20.0f;
    f.apply();

    const auto& c = f.rack->config;
    EXPECT_EQ (c.slots[0].type, 0);
    EXPECT_EQ (c.slots[1].processor, 1);
    EXPECT_EQ (c.slots[1].filterModel, 3);
    EXPECT_EQ (c.slots[1].filterMode, 7);
    EXPECT_EQ (c.slots[2].filterMode, 0);
    EXPECT_TRUE (c.slots[2].filterSlope24);
    EXPECT_EQ (c.slots[3].processor, 0);
    EXPECT_FALSE (c.slots[3].absoluteOutput);
    EXPECT_EQ (c.slots[4].inputDb, 24.0f);
    EXPECT_EQ (c.slots[4].outputDb, 12.0f);
    EXPECT_EQ (c.slots[4].mix, 1.0f);
    EXPECT_EQ (c.routingMode, 2);
    EXPECT_EQ (c.slotBranch[5], 2);
    // The send stops at -60 dB, a gain of 0.001; an unclamped -80 dB would give 0.0001 and miss
    // the tolerance.
    EXPECT_NEAR (f.rack->sendRamp.target, 0.001f, 1.0e-6f);
    EXPECT_NEAR (f.rack->dryRamp.target, decibelsToGain (12.0f), 1.0e-5f);
}

TEST (FxRackRuntime, RampRuleIgnoresChangesBelowOneMillionth)
{
    RackFixture f;
    f.slot (0).type = 40;
    f.slot (0).mix = 0.3f;
    f.apply();
    // A move of 0.0000005 is below the threshold, so the ramp keeps its old target and doesn't
    // start.
    f.slot (0).mix = 0.3000005f;
    f.rack->configure (*f.config);
    EXPECT_EQ (f.rack->slots[0].mixRamp.stepsLeft, 0);
    EXPECT_EQ (f.rack->slots[0].mixRamp.target, 0.3f);

    f.slot (0).mix = 0.5f;
    f.rack->configure (*f.config);
    // The time is a float widened to double, a hair below 0.015, so the product falls just short
    // of 720 and truncates to 719. Writing 0.015 without the f would change the expected count.
    EXPECT_EQ (f.rack->slots[0].mixRamp.stepsLeft,
               static_cast<int> (static_cast<double> (0.015f) * velmor::test::rackTestRate));
    EXPECT_GT (f.rack->tailCountdown, 0);
}

TEST (FxRackRuntime, MixLawSelection)
{
    struct Case
    {
        int type;
        int processor;
        int vectorMix;
        int legacyLaw;
        int squared;
        int mode;
        int expected;
        const char* label;
    };
    // Together the rows fix the order of precedence: an explicit vectorMix first, then the class
    // of an engine-set type, then the legacy law, then the squared sine. A class of 0 still counts
    // as a class, so for type 40 the legacy law is ignored.
    const Case cases[] = {
        { 35, 0, 0, 0, 0, 3, -2, "up/down bands is wet only" },
        { 35, 0, 0, 0, 0, 2, 2, "engine-set class" },
        { 44, 0, 0, 0, 0, 0, 6, "engine-set class 6" },
        { 44, 0, 3, 0, 0, 0, 2, "explicit law wins over the class" },
        { 47, 0, 0, 2, 0, 0, 4, "class beats the legacy law" },
        { 40, 0, 0, 2, 0, 0, 0, "class 0 of an engine-set type also beats it" },
        { 20, 0, 0, 2, 0, 0, 2, "legacy law" },
        { 20, 0, 0, 0, 1, 0, -1, "squared sine" },
        { 20, 3, 0, 0, 0, 0, 0, "processor slot defaults to linear" },
    };
    for (const auto& c : cases)
    {
        RackFixture f;
        auto& s = f.slot (0);
        s.type = c.type;
        s.processor = c.processor;
        s.vectorMix = c.vectorMix;
        s.legacyMixLaw = c.legacyLaw;
        s.mixLaw = c.squared;
        // settingsFor can return null, so the mode is written only where the type has settings.
        if (auto* settings = s.settingsFor (c.type))
            settings->mode = c.mode;
        f.apply();
        EXPECT_EQ (f.rack->slots[0].mixLaw, c.expected) << c.label;
    }
}

TEST (FxRackRuntime, TypeSeenDecidesWhetherASwitchBackResetsTheEngine)
{
    RackFixture f;
    f.slot (0).type = 20;
    f.apply();
    float l = 0.1f, r = 0.1f;
    // Running the slot is what sets the mark, so the sample has to be processed before the check.
    f.rack->processSlot (0, l, r);
    EXPECT_TRUE (f.rack->slots[0].typeSeen[20]);

    f.slot (0).type = 21;
    f.rack->configure (*f.config);
    EXPECT_TRUE (f.rack->slots[0].typeSeen[20]) << "a type the slot moves away from keeps its mark";
    // Type 21 has been configured but not run, so it has no mark yet.
    EXPECT_FALSE (f.rack->slots[0].typeSeen[21]);

    f.slot (0).type = 20;
    f.rack->configure (*f.config);
    // The cleared mark shows that the engine was reset: going back to a type that already ran must
    // not replay its old state. The next processed sample sets the mark again.
    EXPECT_FALSE (f.rack->slots[0].typeSeen[20]) << "switching back resets the type first";
}

TEST (FxRackRuntime, SilentMetersReadTheFloor)
{
    RackFixture f;
    f.slot (0).type = 20;
    f.apply();
    f.rack->clearMeters();
    for (int n = 0; n < 256; ++n)
    {
        float l = 0.0f, r = 0.0f;
        f.rack->processClassic (l, r);
    }
    f.rack->decayMeters (256);
    FxRackMeterLevels levels;
    f.rack->getMeterLevels (levels);
    // All 16 slots are checked, the empty ones too: silence must read as the -72 dB floor and not
    // as the minus infinity that a logarithm of zero gives.
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ (levels.inputDb[(size_t) i], -72.0f);
        EXPECT_EQ (levels.outputDb[(size_t) i], -72.0f);
        EXPECT_EQ (levels.reductionDb[(size_t) i], 0.0f);
    }
    EXPECT_EQ (levels.branchADb, -72.0f);
    EXPECT_EQ (levels.branchBDb, -72.0f);
    EXPECT_EQ (levels.outputDbRack, -72.0f);
}

TEST (FxRackRuntime, MetersHoldAndReleasePeaks)
{
    RackFixture f;
    f.slot (0).type = 20;
    f.apply();
    f.rack->clearMeters();
    float l = 0.5f, r = -0.25f;
    // The meter takes the larger magnitude of the two channels, here 0.5, or about -6.02 dB.
    f.rack->processClassic (l, r);
    f.rack->decayMeters (1);
    FxRackMeterLevels levels;
    f.rack->getMeterLevels (levels);
    EXPECT_NEAR (levels.inputDb[0], 20.0f * std::log10 (0.5f), 0.01f);
    EXPECT_NEAR (levels.outputDbRack, 20.0f * std::log10 (0.5f), 0.01f);

    // This clears the newly gathered peaks but not the held level, so the decay below starts from
    // -6.02 dB. After 0.35 s the level has fallen by a factor of e, which is 8.69 dB, to about
    // -14.7 dB.
    f.rack->clearMeters();
    f.rack->decayMeters (static_cast<int> (0.35 * velmor::test::rackTestRate));
    f.rack->getMeterLevels (levels);
    EXPECT_NEAR (levels.inputDb[0], 20.0f * std::log10 (0.5f) - 8.69f, 0.05f) << "one time constant of release";

    f.rack->peak[0] = std::numeric_limits<float>::infinity();
    // A NaN must not get into a peak, where it would spoil later comparisons; the peak stays at
    // the 0 that clearMeters left.
    FxRack::updatePeak (f.rack->peak[1], std::numeric_limits<float>::quiet_NaN(), 0.0f);
    EXPECT_EQ (f.rack->peak[1], 0.0f);
}

TEST (FxRackRuntime, UpdateSlotMixTargetsOnlyMovesMixes)
{
    RackFixture f;
    f.slot (0).type = 20;
    f.slot (0).mix = 0.2f;
    f.apply();
    auto next = std::make_unique<FxRackConfiguration> (*f.config);
    next->slots[0].mix = 0.8f;
    // A type change is put in on purpose: this call may take over mixes only, so the slot must
    // stay at type 20.
    next->slots[0].type = 30;
    next->legacy.reverbMix = 0.7f;
    f.rack->updateSlotMixTargets (*next);
    EXPECT_EQ (f.rack->config.slots[0].type, 20);
    EXPECT_EQ (f.rack->config.slots[0].mix, 0.8f);
    EXPECT_EQ (f.rack->slots[0].mixRamp.target, 0.8f);
    EXPECT_EQ (f.rack->config.legacy.reverbMix, 0.7f);
}

TEST (FxRackRuntime, PrepareSizesDelayLinesForTheRate)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        RackFixture f (rate);
        const auto& slot = f.rack->slots[0];
        // The clean delay's lines are laid out for the rate in prepare and
        // held from the first service after the slot turns to the delay.
        const int lineSamples = static_cast<int> (std::trunc (rate * 3.01)) + 8;
        // One block holds both channels, hence the factor of 2.
        EXPECT_EQ (slot.delayLines.getBlockBytes(), 2 * sizeof (float) * static_cast<std::size_t> (lineSamples));
        // Nothing is held while no slot uses the delay, though the block's size is already known
        // from prepare.
        EXPECT_EQ (slot.delayLines.getHeldBytes(), 0u);
        f.slot (0).type = 20;
        f.slot (0).processor = 8;
        f.apply();
        ASSERT_TRUE (f.rack->serviceMemory());
        float l = 0.0f, r = 0.0f;
        f.rack->processSlot (0, l, r);
        EXPECT_EQ (slot.delay.length(), lineSamples);
        // At these four rates the floor of 1025 wins, as 5 ms is at most 960 samples at 192 kHz.
        // It leaves room for a delay of 1024 samples and the current one.
        EXPECT_EQ ((int) slot.dryDelay.leftBuffer.size(),
                   std::max (1025, static_cast<int> (std::ceil (0.005 * rate)) + 1));
        EXPECT_EQ ((int) slot.outputDelay.leftBuffer.size(),
                   std::max (2, static_cast<int> (std::ceil (0.00125 * rate)) + 1));
        // Room for 16 slots in a row on one branch, each with the largest latency: 1024 x 16 + 1 =
        // 16385 at all four rates.
        EXPECT_EQ ((int) f.rack->branchDelay[0].leftBuffer.size(),
                   std::max (1024, static_cast<int> (std::ceil (0.005 * rate))) * 16 + 1);
    }
}

TEST (FxRackRuntime, ReleaseHeldControlsClearsFreezeAndHold)
{
    RackFixture f;
    f.slot (0).type = 14;
    // Every control is set to 1, so a cleared one stands out. The settings of types 21 and 22 are
    // filled too although slot 0 runs type 14, because the release must reach the types that
    // aren't selected.
    for (auto& slot : f.config->slots)
    {
        slot.settingsFor (14)->controlValues.fill (1.0f);
        slot.settingsFor (21)->controlValues.fill (1.0f);
        slot.settingsFor (22)->controlValues.fill (1.0f);
    }
    f.apply();
    f.rack->releaseHeldControls();
    const auto& slot = f.rack->config.slots[0];
    EXPECT_EQ (slot.settingsFor (14)->controlValues[6], 0.0f); // FREEZE
    EXPECT_EQ (slot.settingsFor (21)->controlValues[5], 0.0f); // HOLD
    EXPECT_EQ (slot.settingsFor (22)->controlValues[0], 0.0f); // HOLD
    // A control that isn't a freeze or hold keeps its value.
    EXPECT_EQ (slot.settingsFor (14)->controlValues[0], 1.0f);
}

TEST (FxRackRuntime, NonFiniteOrTinyRatesStillGiveAWorkingRack)
{
    struct Case
    {
        double rate;
        double expected;
        const char* label;
    };
    // A rate that isn't finite falls back to 48 kHz, while a finite one that is too low is raised
    // to 1 Hz.
    const Case cases[] = { { std::numeric_limits<double>::quiet_NaN(), 48000.0, "NaN" },
                           { std::numeric_limits<double>::infinity(), 48000.0, "infinite" },
                           { 0.5, 1.0, "below 1 Hz" } };
    for (const auto& c : cases)
    {
        auto rack = std::make_unique<FxRack> (0);
        rack->prepare (c.rate);
        EXPECT_EQ (rack->sampleRate, c.expected) << c.label;
        auto config = std::make_unique<FxRackConfiguration>();
        config->slots[0].type = 20;
        config->slots[0].processor = 8;
        rack->configure (*config);
        float l = 0.5f, r = 0.5f;
        // Each output is the next input, so a NaN or an overflow at any step would still show in
        // the final check.
        for (int n = 0; n < 64; ++n)
            rack->processClassic (l, r);
        EXPECT_TRUE (std::isfinite (l)) << c.label;
    }
}

TEST (FxRackRuntime, StandbyRackRingsOutItsTailOnSilence)
{
    // The old sound's rack keeps its configuration and is run with silence:
    // the echo of the last input still comes out, level match relaxes to 1.
    RackFixture f;
    auto& s = f.slot (0);
    s.type = 20;
    s.processor = 8;
    // 100 ms is 4800 samples, so the echo of the 480 input samples starts 4320 samples into the
    // silence, well within the 9600 that are played.
    s.legacy.delayTimeLeftMs = 100.0f;
    s.legacy.delayTimeRightMs = 100.0f;
    s.legacy.delayFeedback = 0.5f;
    s.filterFrequency = 1000.0f;
    s.filterResonance = 0.005f;
    // Fully wet, so what comes out is the delay's signal.
    s.mix = 1.0f;
    f.apply();
    ASSERT_TRUE (f.rack->serviceMemory());

    for (int n = 0; n < 480; ++n)
    {
        float l, r;
        velmor::test::testSignal (n, l, r);
        f.rack->processClassic (l, r);
    }
    // Letting go of held controls must not cut the echo still in the line.
    f.rack->releaseHeldControls();

    float tailPeak = 0.0f;
    for (int n = 0; n < 9600; ++n)
    {
        float l = 0.0f, r = 0.0f;
        f.rack->processClassic (l, r);
        tailPeak = std::max (tailPeak, std::abs (l));
    }
    EXPECT_GT (tailPeak, 0.05f);
    EXPECT_NEAR (f.rack->levelMatchGain, 1.0f, 1.0e-6f);
}
