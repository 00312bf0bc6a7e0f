/*
 * Recomputes three filter stages with plain scalar arithmetic and compares the results with the
 * stages' own process(). Each reference function reads the coefficients that design() left in the
 * record and updates its states in place, so both sides share one design and only the per-sample
 * arithmetic is compared. firstDifference copies a designed record, feeds both the same signal and
 * stops at the first mismatch. The order is therefore prepare, design, copy, process. One further
 * test runs the kernel alone, to see its states decay to rest and clear after an overflow.
 */
#include "engine/filters/ResponseCascadeStage.h"
#include "engine/filters/ResponseCascadeWeights.h"
#include "engine/filters/StateFloor.h"
#include "engine/filters/SteepKernel.h"
#include "engine/filters/TabledResponseStage.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

// The sections of the steep kernel, the response cascade and the tabled stage
// against their
// one-state form, bit for bit: the outputs and every state after every
// sample, for each response or stage index, over noise, a tail decaying
// through the state floor, signed zeros and inputs large enough to turn the
// states non-finite.

namespace
{

using velmor::ResponseCascadeFamily;
using velmor::ResponseCascadeStage;
using velmor::SteepKernel;
using velmor::TabledResponseStage;

/** One section after another, one state at a time, in the order of operations
    the kernel's sections keep. */
double referenceCascade (SteepKernel::Cascade& cascade, double input, bool highPass)
{
    const double a1 = cascade.a1;
    const double a2 = cascade.a2;
    const double a3 = cascade.a3;
    double x = input;
    // Each section's output becomes the next one's input through x, so the sections have to run in
    // storage order.
    for (auto& [ic1, ic2] : cascade.states)
    {
        // The rest terms hold what depends on the states alone; the input adds a2 * x and a3 * x
        // afterwards. Regrouping this as a2 * (x - ic2) is equal on paper but rounds differently,
        // which is enough to break a bit comparison.
        const double bandRest = a1 * ic1 - a2 * ic2;
        const double lowRest = a2 * ic1 + ic2 - a3 * ic2;
        const double band = bandRest + a2 * x;
        const double low = lowRest + a3 * x;
        // The high pass is x - sqrt2 * band - low with the input terms gathered into a1 * x, which
        // holds when a1 = 1 - sqrt2 * a2 - a3.
        const double next = highPass ? a1 * x - (std::numbers::sqrt2 * bandRest + lowRest) : low;
        // The states are overwritten last, because lowRest needs the old ic1 as well as the old
        // ic2.
        ic1 = velmor::flushBelowStateFloor (2.0 * band - ic1);
        ic2 = velmor::flushBelowStateFloor (2.0 * low - ic2);
        x = next;
    }
    return x;
}

double referenceSample (SteepKernel& kernel, double input)
{
    double y = 0.0;
    switch (kernel.response)
    {
        case 1: y = referenceCascade (kernel.cascadeB, input, true); break;
        // In series: cascade B's high pass runs first and its output feeds cascade A's low pass.
        // Case 4 instead gives both cascades the same input and adds their outputs.
        case 2: y = referenceCascade (kernel.cascadeA, referenceCascade (kernel.cascadeB, input, true), false); break;
        case 4:
            y = referenceCascade (kernel.cascadeA, input, false) + referenceCascade (kernel.cascadeB, input, true);
            break;
        default: y = referenceCascade (kernel.cascadeA, input, false); break;
    }
    // The reference has to reset exactly where the kernel does, or the two would part for the rest
    // of the run. The value returned is positive zero, since -0.0 would count as a difference.
    if (!std::isfinite (y))
    {
        kernel.reset();
        return 0.0;
    }
    return y;
}

/** The response cascade's sample, one state at a time. */
double referenceCascadeSample (ResponseCascadeStage& stage, double input)
{
    // A non-finite input is replaced by zero before it can reach the states, whereas
    // referenceSample lets it in and resets afterwards.
    const double e = std::isfinite (input) ? input : 0.0;
    double y = 0.0;
    if (stage.onePole)
    {
        // With g = 1, a state of 0 and e = 1, v is 0.5, low is 0.5 and the state becomes 1; a
        // second input of 1 then gives v = 0 and low = 1, so the low pass has settled.
        const double v = (e - stage.onePoleState) * stage.g / (stage.g + 1.0);
        const double low = stage.onePoleState + v;
        stage.onePoleState = velmor::flushBelowStateFloor (low + v);
        y = stage.family == static_cast<int> (ResponseCascadeFamily::lowPass) ? low : e - low;
    }
    else
    {
        const double a1 = stage.a1;
        const double a2 = stage.a2;
        const double a3 = stage.a3;
        const double k = stage.k;
        double x = e;
        // Only the first `order` sections are stepped; the others keep their states, which the
        // test still compares.
        for (int n = 0; n < stage.order; ++n)
        {
            auto& [s1, s2] = stage.sections[static_cast<size_t> (n)];
            const double band = s1 * a1 + (x - s2) * a2;
            const double low = s1 * a2 + s2 + (x - s2) * a3;
            s1 = velmor::flushBelowStateFloor (2.0 * band - s1);
            s2 = velmor::flushBelowStateFloor (2.0 * low - s2);
            // Since high + low is x - k * band, the notch removes the band once and the peak case
            // gives x - 2k * band.
            const double high = x - k * band - low;
            switch (static_cast<ResponseCascadeFamily> (stage.family))
            {
                case ResponseCascadeFamily::lowPass: x = low; break;
                case ResponseCascadeFamily::highPass: x = high; break;
                case ResponseCascadeFamily::bandPass: x = band; break;
                case ResponseCascadeFamily::notch: x = high + low; break;
                case ResponseCascadeFamily::peak: x = high + low - k * band; break;
            }
        }
        // The level is applied once after the last section, and the one-pole branch does not use
        // it. This product can overflow while the section states are finite, so the check below
        // looks at y.
        y = x * stage.level;
    }
    if (!std::isfinite (y))
    {
        stage.clearStates();
        return 0.0;
    }
    return y;
}

velmor::SectionOutputs referenceSection (TabledResponseStage::Section& s, double x)
{
    const double band = s.a1 * s.ic1 + s.a2 * (x - s.ic2);
    const double low = s.a2 * s.ic1 + s.ic2 + s.a3 * (x - s.ic2);
    s.ic1 = velmor::flushBelowStateFloor (2.0 * band - s.ic1);
    s.ic2 = velmor::flushBelowStateFloor (2.0 * low - s.ic2);
    // The braces fill SectionOutputs by position, so the order high, band, low has to match its
    // fields.
    return { x - s.k * band - low, band, low };
}

/** The tabled stage's sample, one state at a time. */
double referenceTabledSample (TabledResponseStage& stage, double input)
{
    const auto first = referenceSection (stage.designed, input);
    const double a = first.lowPass * stage.levelCompensation;
    // An amount of 0 gives the compensated low pass and 1 the high pass: with a = 0.2, a high pass
    // of 0.6 and amount 0.5 the blend is 0.4.
    const double blended = a + (first.highPass - a) * stage.amount;
    const auto fixed = referenceSection (stage.fixedLow, stage.mixCoefficient * blended);
    const double z = fixed.lowPass + fixed.highPass - TabledResponseStage::fixedDamping * fixed.bandPass;
    // A one-pole high pass: with highPassG = 1, state 0 and z = 1, y is 0.5 and the state becomes
    // 1, so a second z of 1 gives 0 and a constant input is blocked.
    const double y = (z - stage.highPassState) / (1.0 + stage.highPassG);
    stage.highPassState = velmor::flushBelowStateFloor (z - y + stage.highPassG * y);
    // The state is checked as well as y, because its own sum can overflow while y is still finite.
    if (!std::isfinite (y) || !std::isfinite (stage.highPassState))
    {
        stage.clearStates();
        return 0.0;
    }
    return y;
}

uint64_t bitsOf (double v)
{
    // Comparing with == would accept -0.0 for 0.0 and reject a NaN that is identical on both
    // sides; the bit pattern avoids both.
    return std::bit_cast<uint64_t> (v);
}

template <size_t n>
bool sameBits (const std::array<std::array<double, 2>, n>& a, const std::array<std::array<double, 2>, n>& b)
{
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < 2; ++j)
            if (bitsOf (a[i][j]) != bitsOf (b[i][j]))
                return false;
    return true;
}

bool sameBits (const SteepKernel::Cascade& a, const SteepKernel::Cascade& b)
{
    return sameBits (a.states, b.states);
}

/** Noise, then a signed-zero stretch, then silence long enough for the tail
    to fall through the state floor, then huge and non-finite samples between
    stretches of noise. */
std::vector<double> testInput()
{
    // The seed is fixed, but the distribution's values may differ between standard libraries. The
    // tests don't depend on them, as both sides get the same samples.
    std::mt19937 random (47);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    std::vector<double> input;
    for (int i = 0; i < 600; ++i)
        input.push_back (noise (random));
    for (int i = 0; i < 40; ++i)
        input.push_back (i % 2 == 0 ? -0.0 : 0.0);
    for (int i = 0; i < 30000; ++i)
        input.push_back (0.0);
    input.push_back (1.0e300);
    input.push_back (-1.0e300);
    for (int i = 0; i < 300; ++i)
        input.push_back (noise (random));
    input.push_back (std::numeric_limits<double>::infinity());
    input.push_back (std::numeric_limits<double>::quiet_NaN());
    for (int i = 0; i < 100; ++i)
        input.push_back (noise (random));
    for (int i = 0; i < 8; ++i)
        input.push_back (1.7e308); // a sum or a level that overflows while the states stay finite
    for (int i = 0; i < 100; ++i)
        input.push_back (noise (random));
    // There are 31152 samples. To place a reported index: noise up to 599, signed zeros up to 639,
    // silence up to 30639, the 1e300 pair at 30640, infinity and NaN at 30942 and 30943, and the
    // 1.7e308 run from 31044 to 31051.
    return input;
}

/** Runs `record` and a copy of it over testInput, the record's own process
    against referenceStep on the copy; gives the first sample after which the
    outputs' or the states' bits differ, or -1. */
template <typename Record, typename ReferenceStep, typename SameStates>
long firstDifference (Record& record, ReferenceStep referenceStep, SameStates sameStates)
{
    static const auto input = testInput();
    // The copy has to be taken before the first sample, while both hold the same coefficients and
    // states. The caller's record is advanced in place and stays used afterwards.
    Record reference = record;
    for (size_t i = 0; i < input.size(); ++i)
    {
        const double got = record.process (input[i]);
        const double want = referenceStep (reference, input[i]);
        // States are compared even when the outputs agree, because a difference in a state may
        // reach the output only samples later.
        if (bitsOf (got) != bitsOf (want) || !sameStates (record, reference))
            return static_cast<long> (i);
    }
    return -1;
}

struct SectionsCase
{
    int response;
    double cutoffHz;
    double spread;
    double rate;
};

TEST (SteepKernelSections, EveryResponseMatchesTheOneStateFormBitForBit)
{
    // Responses 3 and 6 have no case of their own in referenceSample and must behave as the low
    // pass on cascade A. The 30000 Hz case asks for a cutoff above half the 48000 Hz rate.
    const SectionsCase cases[]{
        { 0, 1000.0, 0.5, 48000.0 },  { 0, 20.0, 0.5, 48000.0 },   { 0, 30000.0, 0.5, 48000.0 },
        { 1, 1000.0, 0.5, 48000.0 },  { 1, 8.0, 0.5, 96000.0 },    { 1, 18000.0, 0.5, 44100.0 },
        { 2, 1000.0, 0.0, 48000.0 },  { 2, 300.0, 1.0, 96000.0 },  { 4, 1000.0, 0.0, 48000.0 },
        { 4, 5000.0, 1.0, 192000.0 }, { 3, 2500.0, 0.5, 48000.0 }, { 6, 700.0, 0.5, 48000.0 },
    };
    for (const auto& c : cases)
    {
        SteepKernel kernel;
        kernel.prepare (c.rate);
        kernel.design (c.response, c.cutoffHz, c.spread);
        // Both cascades are compared for every response, so a kernel that touched the one a
        // response leaves idle would be caught too.
        const auto sameStates = [] (const SteepKernel& a, const SteepKernel& b)
        { return sameBits (a.cascadeA, b.cascadeA) && sameBits (a.cascadeB, b.cascadeB); };
        EXPECT_EQ (firstDifference (kernel, referenceSample, sameStates), -1)
            << "response " << c.response << " at " << c.cutoffHz << " Hz";
        EXPECT_TRUE (std::isfinite (kernel.process (0.25))) << "response " << c.response;
    }
}

TEST (SteepKernelSections, ATailFallsToRestAndAHugeInputClearsTheStates)
{
    SteepKernel kernel;
    kernel.prepare (48000.0);
    kernel.design (0, 1000.0, 0.5);
    for (int i = 0; i < 200; ++i)
        kernel.process (i % 7 == 0 ? 1.0 : -0.3);
    // Without energy in the states the loop below would end at once and prove nothing.
    ASSERT_FALSE (kernel.isAtRest());
    int frames = 0;
    // The frame limit turns a tail that never settles into a failed expectation instead of an
    // endless loop.
    while (!kernel.isAtRest() && frames < 200000)
    {
        kernel.process (0.0);
        ++frames;
    }
    EXPECT_TRUE (kernel.isAtRest()) << "the tail never reached the state floor";

    kernel.process (0.5);
    // Starting from 1.0 lets the loop begin; it ends at the first output of exactly zero, which is
    // what a reset returns.
    double last = 1.0;
    for (int i = 0; i < 50 && last != 0.0; ++i)
        last = kernel.process (1.0e308);
    EXPECT_EQ (last, 0.0) << "the states never turned non-finite";
    EXPECT_TRUE (kernel.isAtRest());
    EXPECT_TRUE (std::isfinite (kernel.process (0.25)));
}

struct CascadeCase
{
    double cutoffHz;
    double resonance;
    double rate;
};

TEST (ResponseCascadeSections, EveryStageIndexMatchesTheOneStateFormBitForBit)
{
    const CascadeCase cases[]{
        { 1000.0, 0.0, 48000.0 },
        { 30.0, 1.0, 48000.0 },
        { 15000.0, 0.6, 44100.0 },
        { 4000.0, 0.95, 96000.0 },
    };
    // The section states and the one-pole state are both compared, so one predicate serves either
    // branch of the stage.
    const auto sameStates = [] (const ResponseCascadeStage& a, const ResponseCascadeStage& b)
    { return sameBits (a.sections, b.sections) && bitsOf (a.onePoleState) == bitsOf (b.onePoleState); };
    for (int index = 0; index <= 16; ++index)
        for (const auto& c : cases)
        {
            ResponseCascadeStage stage;
            stage.prepare (c.rate);
            stage.design (index, c.cutoffHz, c.resonance);
            EXPECT_EQ (firstDifference (stage, referenceCascadeSample, sameStates), -1)
                << "index " << index << " at " << c.cutoffHz << " Hz";
        }
}

struct TabledCase
{
    double cutoffHz;
    double resonance;
    double amount;
    double rate;
};

TEST (TabledStageSections, EveryDesignMatchesTheOneStateFormBitForBit)
{
    const TabledCase cases[]{
        { 1000.0, 0.0, 0.0, 48000.0 }, { 1000.0, 1.0, 1.0, 48000.0 }, { 25.0, 0.5, 0.3, 48000.0 },
        { 60.0, 0.9, 0.5, 44100.0 },   { 18000.0, 0.2, 0.7, 96000.0 },
    };
    const auto sameSection = [] (const TabledResponseStage::Section& a, const TabledResponseStage::Section& b)
    { return bitsOf (a.ic1) == bitsOf (b.ic1) && bitsOf (a.ic2) == bitsOf (b.ic2); };
    const auto sameStates = [sameSection] (const TabledResponseStage& a, const TabledResponseStage& b)
    {
        return sameSection (a.designed, b.designed) && sameSection (a.fixedLow, b.fixedLow) &&
               bitsOf (a.highPassState) == bitsOf (b.highPassState);
    };
    for (const auto& c : cases)
    {
        TabledResponseStage stage;
        stage.prepare (c.rate);
        stage.design (c.cutoffHz, c.resonance, c.amount);
        EXPECT_EQ (firstDifference (stage, referenceTabledSample, sameStates), -1)
            << c.cutoffHz << " Hz, resonance " << c.resonance << ", amount " << c.amount;
    }
}

} // namespace
