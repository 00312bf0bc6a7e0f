/*
 * Checks when a filter channel holds the memory of its plain comb line, and that getting it late
 * does not change the sound. The tests change model and stage switches on a FilterUnit, call
 * lineMemory.service() as the message thread would, and read the byte counts or the rendered
 * samples. The order is change, service, then render: until the service the on-demand comb gives
 * zeros. A second channel that holds its line from prepare() is the reference for sound, and an
 * allocation counter watches the calls that stand for the audio thread.
 */
#include "engine/filters/FilterUnit.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>

// The plain comb line (model 3 with neither comb path on, and model 19) of a
// channel served on demand, as the voice pool's channels are: wanted while
// the model reads it, kept while the model can read it again, served by the
// message thread; until then the comb is silent.

namespace
{

using velmor::FilterStageSwitch;
using velmor::FilterUnit;

constexpr int lowPassModel = 0;
constexpr int combModel = 3;
constexpr int dampedNegativeCombModel = 19;
constexpr std::size_t plainLineBytes = 8192 * sizeof (float);
constexpr std::size_t circuitBytes = (16400 + 481) * 12;
constexpr double hostRate = 48000.0;

// Both flags are set before prepare(), because a channel with them off has its plain line once it
// is prepared, with no service() call. With them on, the line comes only from a later service().
std::unique_ptr<FilterUnit> makeChannel (bool servedOnDemand)
{
    auto unit = std::make_unique<FilterUnit>();
    unit->lineMemory.servedOnDemand = servedOnDemand;
    unit->lineMemory.plainLineOnDemand = servedOnDemand;
    unit->prepare (2.0 * hostRate, hostRate);
    unit->setMode (0);
    return unit;
}

/** Seeded noise with an impulse every 2048 samples. */
struct Excitation
{
    uint32_t state = 0x2468aceu;
    int n = 0;

    // The top 24 bits of the state fit a float exactly and map to [-1, 1), so the noise lies in
    // [-0.2, 0.2). The generator also steps on impulse samples, and the counter starts at 0, so
    // samples 0, 2048 and 4096 are impulses.
    float next() noexcept
    {
        state = state * 1664525u + 1013904223u;
        const float noise = 0.2f * (static_cast<float> (state >> 8) / 8388608.0f - 1.0f);
        return n++ % 2048 == 0 ? 1.0f : noise;
    }
};

TEST (CombPlainLine, AChannelHoldsThePlainLineWhileItsModelReadsItAndNoLonger)
{
    struct Step
    {
        const char* label;
        int model;
        bool circuit;
        bool resonator;
        std::size_t plainBytes; ///< after the service
        std::size_t pathBytes;
    };
    // Each row goes on from the one before on the same channel, as automation would.
    constexpr Step steps[]{
        { "low-pass", lowPassModel, false, false, 0, 0 },
        { "the comb on its plain line", combModel, false, false, plainLineBytes, 0 },
        { "the circuit switched on: the line stays for its way back", combModel, true, false, plainLineBytes, circuitBytes },
        { "the circuit switched off again", combModel, false, false, plainLineBytes, circuitBytes },
        { "low-pass again: every block goes", lowPassModel, false, false, 0, 0 },
        { "the damped negative comb", dampedNegativeCombModel, false, false, plainLineBytes, 0 },
    };
    auto unit = makeChannel (true);
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.label);
        if (unit->model != s.model)
            unit->setModel (s.model);
        // Both switches are written on every row, low-pass included, so a row states its whole
        // setting and inherits only the memory held so far.
        unit->setStageEnabled (FilterStageSwitch::combCircuit, s.circuit);
        unit->setStageEnabled (FilterStageSwitch::combResonator, s.resonator);
        ASSERT_TRUE (unit->lineMemory.service());
        EXPECT_EQ (unit->lineMemory.getPlainLineBytes(), s.plainBytes);
        EXPECT_EQ (unit->lineMemory.getHeldBytes(), s.pathBytes);
    }

    // A comb whose paths go on before its first service never holds the plain line.
    auto both = makeChannel (true);
    both->setModel (combModel);
    both->setStageEnabled (FilterStageSwitch::combCircuit, true);
    both->setStageEnabled (FilterStageSwitch::combResonator, true);
    ASSERT_TRUE (both->lineMemory.service());
    EXPECT_EQ (both->lineMemory.getPlainLineBytes(), 0u);
    EXPECT_EQ (makeChannel (false)->lineMemory.getPlainLineBytes(), plainLineBytes) << "a channel on its own holds it";
}

TEST (CombPlainLine, AServedLineRendersTheBitsOfALineHeldFromPrepareThroughPathAndModelSwitches)
{
    auto served = makeChannel (true);
    auto reference = makeChannel (false);
    // Two generators with the same seed, one per channel, so that both channels hear the same
    // sequence although their calls are interleaved.
    Excitation a, b;
    int differing = 0;
    float peak = 0.0f;
    auto run = [&] (int samples)
    {
        for (int n = 0; n < samples; ++n)
        {
            const float y = served->processSample (a.next(), 1.0f, 0);
            const float z = reference->processSample (b.next(), 1.0f, 0);
            // Comparing bit patterns also tells 0.0 from -0.0, which == would take as equal.
            differing += std::bit_cast<uint32_t> (y) != std::bit_cast<uint32_t> (z) ? 1 : 0;
            peak = std::max (peak, std::abs (z));
        }
    };
    // The change reaches both channels between the same two samples, and the service follows
    // before the next run. Without it the served comb would still be silent while the reference
    // sounds.
    auto both = [&] (auto&& change)
    {
        change (*served);
        change (*reference);
        ASSERT_TRUE (served->lineMemory.service());
    };

    both ([] (FilterUnit& u)
          {
              u.setModel (combModel);
              u.setCombDamping (3000.0f);
              u.setCutoffAndResonance (220.0f, 0.9f);
          });
    run (6000);
    // The resonator while the plain line keeps what it holds, then the plain line again.
    both ([] (FilterUnit& u)
          {
              u.combResonatorInputs = { 2.0f, 4000.0f, 30.0f };
              u.setStageEnabled (FilterStageSwitch::combResonator, true);
          });
    run (3000);
    both ([] (FilterUnit& u) { u.setStageEnabled (FilterStageSwitch::combResonator, false); });
    run (6000);
    both ([] (FilterUnit& u) { u.reset(); });
    run (3000);
    both ([] (FilterUnit& u)
          {
              u.setModel (dampedNegativeCombModel);
              u.setCutoffAndResonance (440.0f, 0.8f);
          });
    run (6000);
    // The peak is taken from the reference, so zero differences cannot come from two silent
    // channels.
    EXPECT_EQ (differing, 0);
    EXPECT_GT (peak, 0.05f);
}

TEST (CombPlainLine, SwitchingToThePlainCombOnTheAudioThreadAllocatesNothingAndStaysSilentUntilServed)
{
    for (const int model : { combModel, dampedNegativeCombModel })
    {
        SCOPED_TRACE (model);
        auto unit = makeChannel (true);
        Excitation excitation;
        float peak = 0.0f;
        {
            // The counter lives in its own block, so the service() call between the two blocks
            // stays out of both counts.
            velmor::test::ScopedAllocationCounter counter;
            unit->setModel (model);
            unit->setCutoffAndResonance (330.0f, 0.9f);
            for (int n = 0; n < 4096; ++n)
                peak = std::max (peak, std::abs (unit->processSample (excitation.next(), 1.0f, 0)));
            EXPECT_EQ (counter.allocations(), 0u);
        }
        // The silence has to be exact. The same peak variable runs on into the second block, so a
        // value above 0.01 there can only come from samples rendered after the service.
        EXPECT_EQ (peak, 0.0f);
        EXPECT_TRUE (unit->lineMemory.needsService());
        ASSERT_TRUE (unit->lineMemory.service());
        {
            velmor::test::ScopedAllocationCounter counter;
            for (int n = 0; n < 4096; ++n)
                peak = std::max (peak, std::abs (unit->processSample (excitation.next(), 1.0f, 0)));
            EXPECT_EQ (counter.allocations(), 0u);
        }
        EXPECT_GT (peak, 0.01f);
        EXPECT_TRUE (unit->lineMemory.isPlainLineAttached());
    }
}

} // namespace
