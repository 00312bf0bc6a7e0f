/*
 * Steps a SteepKernel and a plain scalar copy of it side by side and requires equal bits in output
 * and states after each sample. The copy is taken once the kernel is prepared and designed, so
 * both start from the same coefficients and states; from there the kernel moves by its own process
 * and the copy by the loops here, which work on its cascades directly. A second test uses the
 * kernel alone, to see a tail come to rest and a runaway end in cleared states.
 */
#include "engine/filters/SteepKernel.h"

#include "engine/filters/StateFloor.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

// The steep kernel's sections against their one-state form, bit for bit: the
// outputs and all twenty state pairs after every sample, for each response,
// over noise, a tail decaying through the state floor, signed zeros and an
// input large enough to turn the states non-finite.

namespace
{

using velmor::SteepKernel;

/** One section after another, one state at a time, in the order of operations
    the kernel's sections keep. */
double referenceCascade (SteepKernel::Cascade& cascade, double input, bool highPass)
{
    const double a1 = cascade.a1;
    const double a2 = cascade.a2;
    const double a3 = cascade.a3;
    double x = input;
    for (auto& [ic1, ic2] : cascade.states)
    {
        // bandRest and lowRest hold what the states alone contribute. The high-pass line stands
        // for x - sqrt2 * band - low, which it equals when a1 + sqrt2 * a2 + a3 is 1, but
        // regrouping it would round differently and break the match in bits.
        const double bandRest = a1 * ic1 - a2 * ic2;
        const double lowRest = a2 * ic1 + ic2 - a3 * ic2;
        const double band = bandRest + a2 * x;
        const double low = lowRest + a3 * x;
        const double next = highPass ? a1 * x - (std::numbers::sqrt2 * bandRest + lowRest) : low;
        ic1 = velmor::flushBelowStateFloor (2.0 * band - ic1);
        ic2 = velmor::flushBelowStateFloor (2.0 * low - ic2);
        x = next;
    }
    return x;
}

double referenceSample (SteepKernel& kernel, double input)
{
    double y = 0.0;
    // Response 2 runs the high-pass on cascadeB first and feeds its result to the low-pass on
    // cascadeA; 4 gives both the same input and adds them. Responses 0, 3 and 6 in the cases below
    // take the default low-pass.
    switch (kernel.response)
    {
        case 1: y = referenceCascade (kernel.cascadeB, input, true); break;
        case 2: y = referenceCascade (kernel.cascadeA, referenceCascade (kernel.cascadeB, input, true), false); break;
        case 4:
            y = referenceCascade (kernel.cascadeA, input, false) + referenceCascade (kernel.cascadeB, input, true);
            break;
        default: y = referenceCascade (kernel.cascadeA, input, false); break;
    }
    if (!std::isfinite (y))
    {
        kernel.reset();
        return 0.0;
    }
    return y;
}

// Comparing bit patterns tells 0.0 from -0.0 and lets identical NaNs match; == on doubles does
// neither.
bool sameBits (const SteepKernel::Cascade& a, const SteepKernel::Cascade& b)
{
    for (size_t i = 0; i < a.states.size(); ++i)
        for (size_t j = 0; j < 2; ++j)
            if (std::bit_cast<uint64_t> (a.states[i][j]) != std::bit_cast<uint64_t> (b.states[i][j]))
                return false;
    return true;
}

/** Noise, then a signed-zero stretch, then silence long enough for the tail
    to fall through the state floor, then one huge sample and more noise. */
std::vector<double> testInput()
{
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
    for (int i = 0; i < 100; ++i)
        input.push_back (noise (random));
    return input;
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
    // 30000 Hz lies above half the 48000 Hz rate, so that row also covers a cutoff the rate can't
    // carry.
    const SectionsCase cases[]{
        { 0, 1000.0, 0.5, 48000.0 },  { 0, 20.0, 0.5, 48000.0 },   { 0, 30000.0, 0.5, 48000.0 },
        { 1, 1000.0, 0.5, 48000.0 },  { 1, 8.0, 0.5, 96000.0 },    { 1, 18000.0, 0.5, 44100.0 },
        { 2, 1000.0, 0.0, 48000.0 },  { 2, 300.0, 1.0, 96000.0 },  { 4, 1000.0, 0.0, 48000.0 },
        { 4, 5000.0, 1.0, 192000.0 }, { 3, 2500.0, 0.5, 48000.0 }, { 6, 700.0, 0.5, 48000.0 },
    };
    const auto input = testInput();
    for (const auto& c : cases)
    {
        SteepKernel kernel;
        kernel.prepare (c.rate);
        kernel.design (c.response, c.cutoffHz, c.spread);
        SteepKernel reference = kernel;
        for (size_t i = 0; i < input.size(); ++i)
        {
            const double got = kernel.process (input[i]);
            const double want = referenceSample (reference, input[i]);
            ASSERT_EQ (std::bit_cast<uint64_t> (got), std::bit_cast<uint64_t> (want))
                << "response " << c.response << " at " << c.cutoffHz << " Hz, sample " << i;
            // Both cascades are compared whatever the response, so the kernel must leave an idle
            // one alone: at response 0 the copy does not step cascadeB.
            ASSERT_TRUE (sameBits (kernel.cascadeA, reference.cascadeA) && sameBits (kernel.cascadeB, reference.cascadeB))
                << "response " << c.response << " at " << c.cutoffHz << " Hz, sample " << i;
        }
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
    ASSERT_FALSE (kernel.isAtRest());
    int frames = 0;
    // The bound, about 4.2 seconds at 48 kHz, turns a tail that never settles into a failure
    // instead of a hang.
    while (!kernel.isAtRest() && frames < 200000)
    {
        kernel.process (0.0);
        ++frames;
    }
    EXPECT_TRUE (kernel.isAtRest()) << "the tail never reached the state floor";

    kernel.process (0.5);
    double last = 1.0;
    // Once a section's low output nears 1e308, doubling it for the state update gives 2e308, past
    // the largest double of about 1.8e308. The output then turns non-finite, and the exact 0.0
    // that ends the loop marks the reset.
    for (int i = 0; i < 50 && last != 0.0; ++i)
        last = kernel.process (1.0e308);
    EXPECT_EQ (last, 0.0) << "the states never turned non-finite";
    EXPECT_TRUE (kernel.isAtRest());
    EXPECT_TRUE (std::isfinite (kernel.process (0.25)));
}

} // namespace
