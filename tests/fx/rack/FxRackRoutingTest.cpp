/*
 * Runs signals through a rack and checks the gain, delay and smoothness of its series, parallel
 * and send/return topologies, then the bus graph, and last that running and configuring allocate
 * nothing. Each test edits the fixture's configuration and applies it before the first sample; a
 * later edit reaches the rack only through another configure. processClassic runs the topologies
 * and processSample the bus graph, both writing their output over the input. Utility slots act as
 * plain gains, so the expected values can be worked out by hand.
 */
#include "FxRackTestSupport.h"

#include "fx/rack/ImpulseReverb.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <vector>

using namespace velmor;
using velmor::test::RackFixture;
using velmor::test::testSignal;

namespace
{

// Returns the output interleaved: out[2 * n] is the left and out[2 * n + 1] the right of sample n.
// The rack's state carries over from one call to the next, while the signal starts again at
// offset.
std::vector<float> renderClassic (FxRack& rack, int samples, int offset = 0)
{
    std::vector<float> out;
    for (int n = 0; n < samples; ++n)
    {
        float l, r;
        testSignal (n + offset, l, r);
        rack.processClassic (l, r);
        out.push_back (l);
        out.push_back (r);
    }
    return out;
}

/** Two utility slots: slot 0 at -6 dB on branch A, slot 1 at +6 dB on branch B. */
void twoUtilitySlots (RackFixture& f, int routing)
{
    for (const int i : { 0, 1 })
    {
        f.slot (i).type = 20;
        f.slot (i).processor = 5;
        // 6.0206 dB is a factor of 2, so slot 0 halves and slot 1 doubles.
        f.slot (i).utilityGain = i == 0 ? -6.0206f : 6.0206f;
        f.config->slotBranch[(size_t) i] = i;
    }
    f.config->routingMode = routing;
}

} // namespace

TEST (FxRackRouting, EmptyRackPassesTheInputInEveryTopology)
{
    struct Case
    {
        int routing;
        float expectedGain;
        const char* label;
    };
    // With no slots both parallel branches carry the input, so 0.5 x + 0.5 x = x; in send/return
    // an empty branch B must add nothing to the dry path.
    const Case cases[] = { { 0, 1.0f, "linear" },
                           { 1, 1.0f, "parallel at 0.5" },
                           { 2, 1.0f, "send/return: dry only" } };
    for (const auto& c : cases)
    {
        RackFixture f;
        f.config->routingMode = c.routing;
        f.apply();
        const auto out = renderClassic (*f.rack, 256);
        for (int n = 0; n < 256; ++n)
        {
            float l, r;
            testSignal (n, l, r);
            ASSERT_NEAR (out[(size_t) (2 * n)], l * c.expectedGain, 1.0e-6f) << c.label;
            ASSERT_NEAR (out[(size_t) (2 * n + 1)], r * c.expectedGain, 1.0e-6f) << c.label;
        }
    }
}

TEST (FxRackRouting, TwoSlotsInEachTopology)
{
    // Utility slots at -6 dB (A) and +6 dB (B): in series they cancel; in
    // parallel at mix 0.5 they give (0.5 + 2) / 2; in send/return the B slot
    // is the return: the dry path after A (0.5) plus 0.251 x (2 x 0.5).
    struct Case
    {
        int routing;
        float expectedGain;
        const char* label;
    };
    // The send/return case comes to about 0.751: A leaves 0.5 of the input on the dry path, B
    // doubles that back to 1, and the return adds it at 0.25118864, which is -12 dB as a gain.
    const Case cases[] = { { 0, 1.0f, "linear" }, { 1, 1.25f, "parallel" }, { 2, 0.5f + 0.25118864f, "send/return" } };
    for (const auto& c : cases)
    {
        RackFixture f;
        twoUtilitySlots (f, c.routing);
        f.apply();
        const auto out = renderClassic (*f.rack, 512);
        for (int n = 0; n < 512; ++n)
        {
            float l, r;
            testSignal (n, l, r);
            ASSERT_NEAR (out[(size_t) (2 * n)], l * c.expectedGain, 1.0e-5f) << c.label << " sample " << n;
        }
    }
}

TEST (FxRackRouting, PostSlotsRunAfterTheTopology)
{
    RackFixture f;
    twoUtilitySlots (f, 1);
    f.slot (2).type = 20;
    f.slot (2).processor = 5;
    f.slot (2).utilityGain = -6.0206f;
    // Branch 2 is POST, behind the point where A and B meet. The parallel mix gives 1.25 and this
    // slot halves it to 0.625; index 20 below is the left channel of sample 10.
    f.config->slotBranch[2] = 2;
    f.apply();
    const auto out = renderClassic (*f.rack, 64);
    float l, r;
    testSignal (10, l, r);
    EXPECT_NEAR (out[20], l * 1.25f * 0.5f, 1.0e-5f);
}

TEST (FxRackRouting, DisabledReturnSlotAddsNoReturn)
{
    RackFixture f;
    twoUtilitySlots (f, 2);
    // A disabled slot on B must silence the return, not turn into a wire: passing the send through
    // would give 0.5 + 0.251 x 0.5, about 0.626, instead of 0.5.
    f.slot (1).enabled = false;
    f.apply();
    const auto out = renderClassic (*f.rack, 64);
    float l, r;
    testSignal (10, l, r);
    EXPECT_NEAR (out[20], l * 0.5f, 1.0e-6f);
}

TEST (FxRackRouting, ParallelBranchesAreLatencyAligned)
{
    // A spectral slot (1024 samples) on A; B is undelayed, so the rack delays B
    // by 1024 to meet A. At mix 0 the slot returns its dry signal, which it
    // delays by its own latency.
    RackFixture f;
    f.config->routingMode = 1;
    f.slot (0).type = 22;
    f.slot (0).mix = 0.0f; // dry only: exactly the input delayed by 1024
    f.config->parallelMix = 0.5f;
    f.apply();
    std::vector<float> out;
    for (int n = 0; n < 1100; ++n)
    {
        // A single impulse, so the index at which it comes out is the delay of the path.
        float l = n == 0 ? 1.0f : 0.0f, r = 0.0f;
        f.rack->processClassic (l, r);
        out.push_back (l);
    }
    EXPECT_EQ (f.rack->reportedLatency, 1024);
    // Both halves of the mix arrive together, 0.5 + 0.5 = 1. Without the delay on B there would be
    // 0.5 at sample 0 and another 0.5 at sample 1024.
    EXPECT_FLOAT_EQ (out[1024], 1.0f);
    EXPECT_EQ (out[0], 0.0f);
}

TEST (FxRackRouting, SendReturnDelaysTheDryPathByTheReturnLatency)
{
    RackFixture f;
    f.config->routingMode = 2;
    f.slot (0).type = 22;
    // On branch B the slot becomes the return, so its latency has to be made up on the dry path.
    // At -60 dB the return has a gain of 0.001, small enough to tell apart from the dry impulse.
    f.config->slotBranch[0] = 1;
    f.config->returnDb = -60.0f;
    f.apply();
    std::vector<float> out;
    for (int n = 0; n < 1100; ++n)
    {
        float l = n == 0 ? 1.0f : 0.0f, r = 0.0f;
        f.rack->processClassic (l, r);
        out.push_back (l);
    }
    EXPECT_NEAR (out[1024], 1.0f, 1.0e-6f);
    EXPECT_NEAR (out[0], 0.001f, 1.0e-6f) << "the return of the slot whose model passes audio through, undelayed";
}

TEST (FxRackRouting, LevelMatchPullsAGainedSlotBackWithinItsBounds)
{
    RackFixture f;
    f.slot (0).type = 20;
    f.slot (0).processor = 5;
    f.slot (0).utilityGain = 6.0206f;
    f.config->levelMatch = true;
    f.apply();
    // Two seconds for the slow level match to settle: the slot doubles the signal, so the
    // correction ends near 0.5.
    renderClassic (*f.rack, 96000);
    EXPECT_NEAR (f.rack->levelMatchGain, 0.5f, 0.02f);

    // 24 dB is a gain of about 15.8, which would call for a correction near 0.063; the lower bound
    // of 0.25 stops it first.
    f.slot (0).utilityGain = 24.0f;
    f.rack->configure (*f.config);
    renderClassic (*f.rack, 480000);
    EXPECT_NEAR (f.rack->levelMatchGain, 0.25f, 0.01f);
    EXPECT_GE (f.rack->levelMatchGain, 0.25f);
}

TEST (FxRackRouting, TopologySwitchesDoNotClick)
{
    // A sine through two unity slots, one on each branch, with the return at
    // -60 dB so that every topology has (nearly) the same level: a switch may
    // then step no further than the sine itself moves between two samples.
    // The switches fall at arbitrary phases of the sine.
    RackFixture f;
    twoUtilitySlots (f, 0);
    f.slot (0).utilityGain = 0.0f;
    f.slot (1).utilityGain = 0.0f;
    f.slot (1).type = 29; // a 240-sample latency on branch B exercises the branch delays
    f.slot (1).processor = 0;
    // At mix 0 the slot returns its dry signal, delayed by its latency, so the branch keeps unity
    // gain.
    f.slot (1).mix = 0.0f;
    f.config->returnDb = -60.0f;
    f.apply();

    float previous = 0.0f;
    float largestStep = 0.0f;
    int n = 0;
    // This order goes through all six changes between two different topologies: 0 to 1, 1 to 2, 2
    // to 1, 1 to 0, 0 to 2 and 2 to 0. The first entry only repeats the starting mode.
    for (const int routing : { 0, 1, 2, 1, 0, 2, 0 })
    {
        f.config->routingMode = routing;
        f.rack->configure (*f.config);
        for (int i = 0; i < 4801; ++i, ++n)
        {
            float l, r;
            testSignal (n, l, r);
            f.rack->processClassic (l, r);
            // The first sample has no predecessor, so it is left out of the step measurement.
            if (n > 0)
                largestStep = std::max (largestStep, std::abs (l - previous));
            previous = l;
        }
    }
    // The steepest step of a 440 Hz sine of amplitude 0.5 at 48 kHz is about 0.0288, so with the
    // 10 % margin a switch may move the output by up to about 0.0317 per sample.
    const float sineStep = 0.5f * 2.0f * 3.14159265f * 440.0f / 48000.0f;
    EXPECT_LT (largestStep, 1.1f * sineStep);
}

//==============================================================================
TEST (FxRackBusGraph, EmptyFastPathAddsTheDirectSignal)
{
    RackFixture f;
    f.config->returnLevels = { 0.5f, 1.0f, 1.0f };
    f.apply();
    float l = 0.2f, r = 0.1f;
    // After the main pair come the inputs of bus 1, bus 2 and the direct signal. returnLevels[0]
    // scales the direct pair, so the left is 0.2 + 0.5 x 0.4; the two buses are empty and stay
    // unheard.
    f.rack->processSample (l, r, 0.3f, 0.3f, 0.3f, 0.3f, 0.4f, 0.6f);
    EXPECT_FLOAT_EQ (l, 0.2f + 0.2f);
    EXPECT_FLOAT_EQ (r, 0.1f + 0.3f);
}

TEST (FxRackBusGraph, PassBitDecidesWhetherAnEmptyBusIsHeard)
{
    for (const bool pass : { false, true })
    {
        RackFixture f;
        f.config->aux1Pass = pass;
        // Index 1 is the return of bus 1, so with the pass bit set the left gives 0.8 x 0.5 = 0.4.
        f.config->returnLevels = { 1.0f, 0.5f, 1.0f };
        f.apply();
        float l = 0.0f, r = 0.0f;
        f.rack->processSample (l, r, 0.8f, 0.4f, 0.0f, 0.0f, 0.0f, 0.0f);
        EXPECT_FLOAT_EQ (l, pass ? 0.4f : 0.0f);
        EXPECT_FLOAT_EQ (r, pass ? 0.2f : 0.0f);
    }
}

TEST (FxRackBusGraph, ParallelMainDoublesAndCascadeReturnsThroughBusTwo)
{
    RackFixture f;
    // The main signal is added to its parallel copy, and as no slot changes either, the output is
    // twice the input.
    f.config->mainParallel = true;
    f.apply();
    float l = 0.25f, r = 0.5f;
    f.rack->processSample (l, r, 0, 0, 0, 0, 0, 0);
    EXPECT_FLOAT_EQ (l, 0.5f);
    EXPECT_FLOAT_EQ (r, 1.0f);

    RackFixture c;
    // In cascade the main signal joins bus 2 and is heard only through that bus's return, index 2:
    // (0.25 + 0.1) x 0.5 = 0.175 on the left.
    c.config->cascade = true;
    c.config->returnLevels = { 1.0f, 1.0f, 0.5f };
    c.apply();
    l = 0.25f;
    r = 0.5f;
    c.rack->processSample (l, r, 0, 0, 0.1f, 0.1f, 0, 0);
    EXPECT_FLOAT_EQ (l, (0.25f + 0.1f) * 0.5f);
    EXPECT_FLOAT_EQ (r, (0.5f + 0.1f) * 0.5f);
}

// The two bands must add up to a flat magnitude. Their sum may still be shifted in phase, so the
// test compares power and not samples.
TEST (FxRackBusGraph, SplitWithoutBandSlotsIsAllPass)
{
    RackFixture f;
    f.config->splitEnabled = true;
    f.config->splitFrequencyHz = 1000.0f;
    f.apply();
    for (const double hz : { 100.0, 1000.0, 5000.0 })
    {
        // Clears the split filters, so the last tone doesn't ring into the next measurement.
        f.rack->reset();
        double inPower = 0.0, outPower = 0.0;
        for (int n = 0; n < 48000; ++n)
        {
            auto l = static_cast<float> (std::sin (2.0 * 3.141592653589793 * hz * n / 48000.0));
            float r = l;
            const float input = l;
            f.rack->processSample (l, r, 0, 0, 0, 0, 0, 0);
            // The first half second lets the filters settle and isn't measured.
            if (n > 24000)
            {
                inPower += input * input;
                outPower += l * l;
            }
        }
        EXPECT_NEAR (10.0 * std::log10 (outPower / inPower), 0.0, 0.05) << hz;
    }
}

TEST (FxRackBusGraph, PostSendFeedsBusOneThroughTheFaderLaw)
{
    RackFixture f;
    f.config->postSend = 1.0f;
    // Bus 1 holds no slot, so without its pass bit the post send would not be heard.
    f.config->aux1Pass = true;
    f.apply();
    float l = 0.5f, r = 0.5f;
    f.rack->processSample (l, r, 0, 0, 0, 0, 0, 0);
    EXPECT_FLOAT_EQ (l, 1.0f) << "main plus the full post send returned by bus 1";
}

//==============================================================================
TEST (FxRackAllocation, ProcessingAndConfiguringAllocateNothing)
{
    RackFixture f;
    for (int i = 0; i < 16; ++i)
    {
        f.slot (i).type = 14 + i;
        f.slot (i).processor = i % 9;
        f.slot (i).shaperType = i;
        f.slot (i).shaperFilter = i % 3;
        f.config->slotBranch[(size_t) i] = i % 3;
    }
    f.slot (15).type = 32;
    f.config->routingMode = 1;
    f.apply();
    // Built before the counter starts, as this allocation would be counted too. It changes the
    // topology and one slot's type, so the configure below has real work to do.
    auto next = std::make_unique<FxRackConfiguration> (*f.config);
    next->routingMode = 2;
    next->slots[3].type = 40;

    // From here to the check, both sample paths, the configure and the meter calls must do without
    // the heap, as they would on the audio thread.
    velmor::test::ScopedAllocationCounter counter;
    for (int n = 0; n < 512; ++n)
    {
        float l = 0.1f, r = -0.1f;
        f.rack->processClassic (l, r);
        f.rack->processSample (l, r, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f);
    }
    f.rack->configure (*next);
    f.rack->updateSlotMixTargets (*next);
    f.rack->reset();
    f.rack->clearMeters();
    f.rack->decayMeters (512);
    EXPECT_EQ (counter.allocations(), 0u);
}
