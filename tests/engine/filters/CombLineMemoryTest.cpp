#include "engine/filters/FilterUnit.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>

// The comb model's delay lines of a channel served on demand, as the voice
// pool's channels are: wanted when the comb model runs its circuit or its
// resonator (switched on the audio thread), served by the message thread
// (lineMemory.service()), let go when the model changes away.

namespace
{

using velmor::FilterModel;
using velmor::FilterStageSwitch;
using velmor::FilterUnit;
using velmor::OnDemandBlock;

constexpr int combModel = static_cast<int> (FilterModel::comb);

enum class CombPath
{
    circuit,
    resonator
};

struct PathCase
{
    const char* label;
    CombPath path;
    double hostRate;
    int oversamplingFactor; // 1, 2 and 4 run the circuit below, at and above its internal rate
};

constexpr PathCase pathCases[]{
    { "comb circuit, 48 kHz, 1x", CombPath::circuit, 48000.0, 1 },
    { "comb circuit, 48 kHz, 2x", CombPath::circuit, 48000.0, 2 },
    { "comb circuit, 44.1 kHz, 4x", CombPath::circuit, 44100.0, 4 },
    { "comb resonator, 48 kHz, 1x", CombPath::resonator, 48000.0, 1 },
    { "comb resonator, 96 kHz, 4x", CombPath::resonator, 96000.0, 4 },
};

/** Seeded noise with an impulse every 4096 samples. */
struct Excitation
{
    uint32_t state = 0x1234567u;
    int n = 0;

    float next() noexcept
    {
        state = state * 1664525u + 1013904223u;
        const float noise = 0.2f * (static_cast<float> (state >> 8) / 8388608.0f - 1.0f);
        return n++ % 4096 == 0 ? 1.0f : noise;
    }
};

/** A channel prepared for the case's rates; served on demand as in the voice
    pool, or holding its lines from prepare on as a channel on its own. */
std::unique_ptr<FilterUnit> makeChannel (const PathCase& c, bool servedOnDemand)
{
    auto unit = std::make_unique<FilterUnit>();
    unit->lineMemory.servedOnDemand = servedOnDemand;
    unit->prepare (c.hostRate * c.oversamplingFactor, c.hostRate);
    unit->setMode (0);
    return unit;
}

/** What a voice's filter update does on the audio thread: the comb model with the case's path. */
void switchToComb (FilterUnit& unit, const PathCase& c)
{
    unit.setModel (combModel);
    if (c.path == CombPath::circuit)
    {
        unit.setStageEnabled (FilterStageSwitch::combCircuit, true);
        unit.combCircuitCharacter = 0.35f;
        unit.combCircuitLength = 0.3f;
        unit.setCutoffAndResonance (6000.0f, 0.93f);
    }
    else
    {
        unit.setStageEnabled (FilterStageSwitch::combResonator, true);
        unit.combResonatorInputs = { 2.0f, 4000.0f, 30.0f };
        unit.setCutoffAndResonance (55.0f, 0.97f);
    }
}

/** Largest magnitude over n samples; -1 when a sample is not finite. */
float renderPeak (FilterUnit& unit, Excitation& excitation, int samples)
{
    float peak = 0.0f;
    for (int n = 0; n < samples; ++n)
    {
        const float y = unit.processSample (excitation.next(), 1.0f, 0);
        if (!std::isfinite (y))
            return -1.0f;
        peak = std::max (peak, std::abs (y));
    }
    return peak;
}

/** Serves a unit waiting for its lines: the next processed sample takes the
    block without allocating and the comb sounds. */
void expectServedAndSounding (FilterUnit& unit, Excitation& excitation)
{
    ASSERT_TRUE (unit.lineMemory.service());
    EXPECT_FALSE (unit.lineMemory.needsService());
    {
        velmor::test::ScopedAllocationCounter counter;
        EXPECT_GT (renderPeak (unit, excitation, 8192), 0.01f);
        EXPECT_EQ (counter.allocations(), 0u);
    }
    EXPECT_TRUE (unit.lineMemory.isAttached());
}

/** Makes every reservation fail while it lives. */
struct FailingReservations
{
    FailingReservations() { OnDemandBlock::failReservationsForTesting (true); }
    ~FailingReservations() { OnDemandBlock::failReservationsForTesting (false); }
};

/** Byte range of one view. */
struct ByteRange
{
    const char* name;
    std::uintptr_t begin;
    std::uintptr_t end;
};

template <typename Span>
ByteRange rangeOf (const char* name, const Span& view)
{
    const auto begin = reinterpret_cast<std::uintptr_t> (view.data());
    return { name, begin, begin + view.size_bytes() };
}

/** Whether every range lies inside [begin, begin + bytes). */
void expectInside (std::initializer_list<ByteRange> ranges, const void* begin, std::size_t bytes)
{
    const auto first = reinterpret_cast<std::uintptr_t> (begin);
    for (const auto& range : ranges)
    {
        SCOPED_TRACE (range.name);
        EXPECT_GE (range.begin, first);
        EXPECT_LE (range.end, first + bytes);
    }
}

TEST (CombLineMemory, EachPathsLinesLieSideBySideInsideAnAlignedBlockOfItsOwn)
{
    for (const double hostRate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (hostRate);
        // At 4x the resonator's line fills its whole block. Both paths on:
        // the circuit runs, and the resonator's line is held beside it.
        const PathCase c{ "comb", CombPath::circuit, hostRate, 4 };
        auto unit = makeChannel (c, true);
        switchToComb (*unit, c);
        unit->setStageEnabled (FilterStageSwitch::combResonator, true);
        ASSERT_TRUE (unit->lineMemory.service());
        unit->reset();
        ASSERT_TRUE (unit->lineMemory.isCircuitAttached());
        ASSERT_TRUE (unit->lineMemory.isResonatorAttached());

        const auto& circuit = unit->combCircuit;
        EXPECT_EQ (circuit.historyRing.size(), velmor::CombCircuit::historyLength);
        EXPECT_EQ (circuit.crossfadeRing.size(), static_cast<int> (0.005 * 2.0 * hostRate) + 1);
        EXPECT_EQ (circuit.crossfadeRing.outputs.size(), circuit.crossfadeRing.inputs.size());
        EXPECT_EQ (unit->combResonator.line.size(), static_cast<std::size_t> (std::ceil (0.4 * hostRate)) + 4);

        const ByteRange ranges[]{
            rangeOf ("history inputs", circuit.historyRing.inputs),
            rangeOf ("history outputs", circuit.historyRing.outputs),
            rangeOf ("cross-fade inputs", circuit.crossfadeRing.inputs),
            rangeOf ("cross-fade outputs", circuit.crossfadeRing.outputs),
        };
        std::uintptr_t lowest = ranges[0].begin;
        std::uintptr_t highest = ranges[0].end;
        std::size_t viewed = 0;
        for (const auto& r : ranges)
        {
            lowest = std::min (lowest, r.begin);
            highest = std::max (highest, r.end);
            viewed += r.end - r.begin;
            for (const auto& other : ranges)
                if (&other != &r)
                    EXPECT_TRUE (r.end <= other.begin || other.end <= r.begin) << r.name << " / " << other.name;
        }
        const auto line = rangeOf ("resonator line", unit->combResonator.line);
        EXPECT_TRUE (line.end <= lowest || highest <= line.begin);
        for (const auto& r : { ranges[1], ranges[3], line })
            EXPECT_EQ (r.begin % alignof (double), 0u) << r.name;

        const auto circuitBytes = unit->lineMemory.circuitBlock.getHeldBytes();
        const auto resonatorBytes = unit->lineMemory.resonatorBlock.getHeldBytes();
        EXPECT_EQ (viewed, circuitBytes);
        EXPECT_EQ (highest - lowest, circuitBytes);
        EXPECT_EQ (line.end - line.begin, resonatorBytes);
        EXPECT_EQ (unit->lineMemory.getHeldBytes(), circuitBytes + resonatorBytes);
    }
}

TEST (CombLineMemory, AChannelHoldsTheBlocksOfThePathsItHasOnAndNoOther)
{
    // At 48 kHz: the circuit's rings 16,400 history and 481 cross-fade
    // samples of a float and a double each; the resonator's line at 4x
    // ceil(0.1 x 192,000) + 4 doubles.
    constexpr std::size_t circuitBytes = (16400 + 481) * 12;
    constexpr std::size_t resonatorBytes = (19200 + 4) * 8;
    struct HoldCase
    {
        const char* label;
        bool circuit;
        bool resonator;
        std::size_t heldBytes;
    };
    const HoldCase cases[]{
        { "circuit", true, false, circuitBytes },
        { "resonator", false, true, resonatorBytes },
        { "both (the circuit runs)", true, true, circuitBytes + resonatorBytes },
        { "neither (the plain line)", false, false, 0 },
    };
    for (const int factor : { 1, 4 })
    {
        for (const auto& h : cases)
        {
            SCOPED_TRACE (factor);
            SCOPED_TRACE (h.label);
            const PathCase c{ h.label, CombPath::circuit, 48000.0, factor };
            auto unit = makeChannel (c, true);
            unit->setModel (combModel);
            unit->setStageEnabled (FilterStageSwitch::combCircuit, h.circuit);
            unit->setStageEnabled (FilterStageSwitch::combResonator, h.resonator);
            ASSERT_TRUE (unit->lineMemory.service());
            EXPECT_EQ (unit->lineMemory.getHeldBytes(), h.heldBytes);
            EXPECT_EQ (unit->lineMemory.circuitBlock.isWanted(), h.circuit);
            EXPECT_EQ (unit->lineMemory.resonatorBlock.isWanted(), h.resonator);

            // A reset (a note start) keeps what the paths on want.
            unit->reset();
            ASSERT_TRUE (unit->lineMemory.service());
            EXPECT_EQ (unit->lineMemory.getHeldBytes(), h.heldBytes);
        }
    }
}

TEST (CombLineMemory, TheResonatorBesideTheCircuitKeepsItsLineAndSoundsAtOnceWhenTheCircuitGoesOff)
{
    // Resonator on, then the circuit on top (it runs, the resonator rests),
    // then the circuit off: the resonator resumes its ringing line, with no
    // service in between. The same after a note start (a reset) with both
    // on. A channel served on demand renders the bits of one holding both
    // blocks from prepare on.
    for (const int factor : { 1, 2, 4 })
    {
        SCOPED_TRACE (factor);
        const PathCase c{ "resonator", CombPath::resonator, 48000.0, factor };
        auto reference = makeChannel (c, false);
        auto served = makeChannel (c, true);
        Excitation a, b;
        int differing = 0;
        auto renderBoth = [&] (int samples, bool silentInput, bool serve)
        {
            if (serve)
            {
                EXPECT_TRUE (served->lineMemory.service());
            }
            float peak = 0.0f;
            for (int n = 0; n < samples; ++n)
            {
                const float xa = a.next();
                const float xb = b.next();
                const float expected = reference->processSample (silentInput ? 0.0f : xa, 1.0f, 0);
                const float actual = served->processSample (silentInput ? 0.0f : xb, 1.0f, 0);
                if (std::bit_cast<uint32_t> (expected) != std::bit_cast<uint32_t> (actual))
                    ++differing;
                peak = std::max (peak, std::abs (expected));
            }
            return peak;
        };
        auto switchCircuit = [&] (bool on)
        {
            for (auto* unit : { reference.get(), served.get() })
            {
                unit->setStageEnabled (FilterStageSwitch::combCircuit, on);
                if (on)
                    unit->setCutoffAndResonance (6000.0f, 0.93f);
                else
                    unit->setCutoffAndResonance (55.0f, 0.97f);
            }
        };

        for (auto* unit : { reference.get(), served.get() })
            switchToComb (*unit, c);
        renderBoth (4096, false, true);
        switchCircuit (true);
        renderBoth (2048, false, true);
        // Silence in: what sounds is the resonator's line from before the circuit.
        switchCircuit (false);
        EXPECT_GT (renderBoth (64, true, false), 1.0e-4f);

        switchCircuit (true);
        for (auto* unit : { reference.get(), served.get() })
            unit->reset();
        renderBoth (1024, false, true);
        switchCircuit (false);
        EXPECT_GT (renderBoth (2048, false, false), 0.01f);
        EXPECT_EQ (differing, 0);
        EXPECT_TRUE (served->lineMemory.isResonatorAttached());
    }
}

TEST (CombLineMemory, SwitchingToTheCombOnTheAudioThreadAllocatesNothingAndStaysSilentUntilServed)
{
    for (const auto& c : pathCases)
    {
        SCOPED_TRACE (c.label);
        auto unit = makeChannel (c, true);
        EXPECT_EQ (unit->lineMemory.getHeldBytes(), 0u);
        EXPECT_FALSE (unit->lineMemory.needsService());

        Excitation excitation;
        {
            velmor::test::ScopedAllocationCounter counter;
            switchToComb (*unit, c);
            for (int n = 0; n < 4096; ++n)
                ASSERT_EQ (unit->processSample (excitation.next(), 1.0f, 0), 0.0f) << "sample " << n;
            EXPECT_EQ (counter.allocations(), 0u);
            EXPECT_EQ (counter.deallocations(), 0u);
        }
        EXPECT_TRUE (unit->lineMemory.isWanted());
        EXPECT_TRUE (unit->lineMemory.needsService());
        EXPECT_FALSE (unit->lineMemory.isAttached());

        expectServedAndSounding (*unit, excitation);
    }
}

TEST (CombLineMemory, ServedLinesRenderBitForBitLikeLinesReservedAtPrepare)
{
    for (const auto& c : pathCases)
    {
        SCOPED_TRACE (c.label);
        auto reference = makeChannel (c, false);
        switchToComb (*reference, c);
        auto served = makeChannel (c, true);
        switchToComb (*served, c);
        Excitation waiting;
        renderPeak (*served, waiting, 300);
        ASSERT_TRUE (served->lineMemory.service());
        // The served channel holds its path's block alone, the reference both.
        const auto& held = reference->lineMemory;
        EXPECT_EQ (served->lineMemory.getHeldBytes(),
                   c.path == CombPath::circuit ? held.circuitBlock.getHeldBytes() : held.resonatorBlock.getHeldBytes());

        // A note start resets the channel; from there both render the same.
        for (auto* unit : { reference.get(), served.get() })
        {
            unit->reset();
            switchToComb (*unit, c);
        }
        EXPECT_TRUE (served->lineMemory.isAttached());

        Excitation a, b;
        const int samples = static_cast<int> (0.5 * c.hostRate * c.oversamplingFactor);
        int differing = 0;
        float peak = 0.0f;
        for (int n = 0; n < samples; ++n)
        {
            const float expected = reference->processSample (a.next(), 1.0f, 0);
            const float actual = served->processSample (b.next(), 1.0f, 0);
            if (std::bit_cast<uint32_t> (expected) != std::bit_cast<uint32_t> (actual))
                ++differing;
            peak = std::max (peak, std::abs (expected));
        }
        EXPECT_EQ (differing, 0);
        EXPECT_GT (peak, 0.01f);
    }
}

TEST (CombLineMemory, SwitchingAwayLetsGoAndTheServiceFreesTheBlock)
{
    for (const auto& c : pathCases)
    {
        SCOPED_TRACE (c.label);
        auto unit = makeChannel (c, true);
        switchToComb (*unit, c);
        ASSERT_TRUE (unit->lineMemory.service());
        Excitation excitation;
        renderPeak (*unit, excitation, 256);
        ASSERT_TRUE (unit->lineMemory.isAttached());
        const auto blockBytes = unit->lineMemory.getHeldBytes();

        {
            velmor::test::ScopedAllocationCounter counter;
            unit->setModel (static_cast<int> (FilterModel::ladder));
            EXPECT_GE (renderPeak (*unit, excitation, 256), 0.0f);
            EXPECT_EQ (counter.allocations(), 0u);
            EXPECT_EQ (counter.deallocations(), 0u); // freeing is the message thread's work
        }
        EXPECT_FALSE (unit->lineMemory.isAttached());
        EXPECT_FALSE (unit->lineMemory.isWanted());
        EXPECT_TRUE (unit->lineMemory.needsService());
        EXPECT_EQ (unit->lineMemory.getHeldBytes(), blockBytes);

        EXPECT_TRUE (unit->lineMemory.service());
        EXPECT_EQ (unit->lineMemory.getHeldBytes(), 0u);
        EXPECT_FALSE (unit->lineMemory.needsService());
        EXPECT_EQ (unit->combCircuit.historyRing.size(), 0);
        EXPECT_TRUE (unit->combResonator.line.empty());

        // Back on the comb: a fresh block, and the comb sounds again.
        switchToComb (*unit, c);
        EXPECT_TRUE (unit->lineMemory.needsService());
        ASSERT_TRUE (unit->lineMemory.service());
        EXPECT_EQ (unit->lineMemory.getHeldBytes(), blockBytes);
        EXPECT_GT (renderPeak (*unit, excitation, 8192), 0.01f);
    }
}

TEST (CombLineMemory, ALetGoBlockTakenBackBeforeTheServiceIsKept)
{
    const auto& c = pathCases[0];
    auto unit = makeChannel (c, true);
    switchToComb (*unit, c);
    ASSERT_TRUE (unit->lineMemory.service());
    Excitation excitation;
    renderPeak (*unit, excitation, 256);

    // Away and back within one block: the published block is taken again
    // (cleared), and a service now keeps it.
    unit->setModel (0);
    switchToComb (*unit, c);
    EXPECT_TRUE (unit->lineMemory.isAttached());
    EXPECT_TRUE (unit->lineMemory.service());
    EXPECT_GT (unit->lineMemory.getHeldBytes(), 0u);
    EXPECT_TRUE (unit->lineMemory.isAttached());
    EXPECT_GT (renderPeak (*unit, excitation, 8192), 0.01f);
}

TEST (CombLineMemory, FailedReservationLeavesTheCombSilentAndReported)
{
    for (const auto& c : pathCases)
    {
        SCOPED_TRACE (c.label);
        auto unit = makeChannel (c, true);
        switchToComb (*unit, c);
        bool reserved = true;
        {
            FailingReservations failing;
            reserved = unit->lineMemory.service();
        }
        EXPECT_FALSE (reserved);
        EXPECT_TRUE (unit->lineMemory.hasFailed());
        EXPECT_EQ (unit->lineMemory.getHeldBytes(), 0u);
        EXPECT_FALSE (unit->lineMemory.needsService()); // not retried on every block

        Excitation excitation;
        for (int n = 0; n < 4096; ++n)
            ASSERT_EQ (unit->processSample (excitation.next(), 1.0f, 0), 0.0f) << "sample " << n;

        // Another model has nothing to report; the comb again gets a new attempt.
        unit->setModel (0);
        EXPECT_TRUE (unit->lineMemory.service());
        EXPECT_FALSE (unit->lineMemory.hasFailed());
        switchToComb (*unit, c);
        EXPECT_TRUE (unit->lineMemory.service());
        EXPECT_GT (renderPeak (*unit, excitation, 8192), 0.01f);
    }
}

TEST (CombLineMemory, AChannelOnItsOwnThatCannotReserveAtPrepareIsSilentAndReported)
{
    for (const auto& c : pathCases)
    {
        SCOPED_TRACE (c.label);
        std::unique_ptr<FilterUnit> unit;
        {
            FailingReservations failing;
            unit = makeChannel (c, false);
        }
        EXPECT_TRUE (unit->lineMemory.hasFailed());
        EXPECT_EQ (unit->lineMemory.getHeldBytes(), 0u);
        switchToComb (*unit, c);
        Excitation excitation;
        for (int n = 0; n < 2048; ++n)
            ASSERT_EQ (unit->processSample (excitation.next(), 1.0f, 0), 0.0f) << "sample " << n;
    }
}

TEST (CombLineMemory, AQualityChangeOnTheAudioThreadKeepsTheServedBlock)
{
    constexpr double hostRate = 48000.0;
    const PathCase resonator{ "comb resonator", CombPath::resonator, hostRate, 2 };
    auto unit = makeChannel (resonator, true);
    switchToComb (*unit, resonator);
    ASSERT_TRUE (unit->lineMemory.service());
    Excitation excitation;
    renderPeak (*unit, excitation, 64);
    ASSERT_TRUE (unit->lineMemory.isAttached());
    const auto blockBytes = unit->lineMemory.getHeldBytes();

    for (const int factor : { 4, 1, 2 })
    {
        SCOPED_TRACE (factor);
        {
            velmor::test::ScopedAllocationCounter counter;
            unit->prepare (hostRate * factor, hostRate);
            switchToComb (*unit, resonator);
            EXPECT_GT (renderPeak (*unit, excitation, 8192), 0.01f);
            EXPECT_EQ (counter.allocations(), 0u);
            EXPECT_EQ (counter.deallocations(), 0u);
        }
        EXPECT_TRUE (unit->lineMemory.isAttached());
        EXPECT_FALSE (unit->lineMemory.needsService());
        EXPECT_EQ (unit->lineMemory.getHeldBytes(), blockBytes);
        EXPECT_EQ (unit->combResonator.line.size(), static_cast<std::size_t> (std::ceil (0.1 * hostRate * factor)) + 4);
    }
}

TEST (CombLineMemory, TheCombModelOnItsPlainLineHoldsNoBlockAndSoundsAsBefore)
{
    // The comb model without its circuit or resonator runs the line of the
    // channel's own record: served on demand it asks for nothing, and it
    // renders what a channel holding its block from prepare on renders.
    struct RateCase
    {
        double hostRate;
        int oversamplingFactor;
    };
    for (const auto& r : { RateCase{ 48000.0, 1 }, RateCase{ 48000.0, 4 }, RateCase{ 192000.0, 2 } })
    {
        SCOPED_TRACE (r.hostRate * r.oversamplingFactor);
        const PathCase c{ "plain comb line", CombPath::circuit, r.hostRate, r.oversamplingFactor };
        auto reference = makeChannel (c, false);
        auto served = makeChannel (c, true);
        Excitation a, b;
        int differing = 0;
        float peak = 0.0f;
        {
            velmor::test::ScopedAllocationCounter counter;
            for (auto* unit : { reference.get(), served.get() })
            {
                unit->setModel (combModel);
                unit->setCutoffAndResonance (55.0f, 0.95f);
            }
            for (int n = 0; n < 16384; ++n)
            {
                const float expected = reference->processSample (a.next(), 1.0f, 0);
                const float actual = served->processSample (b.next(), 1.0f, 0);
                if (std::bit_cast<uint32_t> (expected) != std::bit_cast<uint32_t> (actual))
                    ++differing;
                peak = std::max (peak, std::abs (expected));
            }
            EXPECT_EQ (counter.allocations(), 0u);
        }
        EXPECT_EQ (differing, 0);
        EXPECT_GT (peak, 0.01f);
        EXPECT_FALSE (served->lineMemory.isWanted());
        EXPECT_FALSE (served->lineMemory.needsService());
        EXPECT_EQ (served->lineMemory.getHeldBytes(), 0u);
        EXPECT_GT (reference->lineMemory.getHeldBytes(), 0u);
    }
}

TEST (CombLineMemory, ACombPathSwitchedOnAsksForTheBlockWhicheverComesFirst)
{
    for (const bool modelFirst : { true, false })
    {
        for (const auto& c : pathCases)
        {
            SCOPED_TRACE (c.label);
            SCOPED_TRACE (modelFirst ? "model, then the path" : "path, then the model");
            auto unit = makeChannel (c, true);
            const auto stage =
                c.path == CombPath::circuit ? FilterStageSwitch::combCircuit : FilterStageSwitch::combResonator;
            {
                velmor::test::ScopedAllocationCounter counter;
                if (modelFirst)
                {
                    unit->setModel (combModel);
                    EXPECT_FALSE (unit->lineMemory.isWanted());
                }
                else
                {
                    unit->setStageEnabled (stage, true);
                    EXPECT_FALSE (unit->lineMemory.isWanted()); // another model does not read the lines
                }
                switchToComb (*unit, c);
                EXPECT_EQ (counter.allocations(), 0u);
            }
            EXPECT_TRUE (unit->lineMemory.isWanted());
            EXPECT_TRUE (unit->lineMemory.needsService());
            Excitation excitation;
            expectServedAndSounding (*unit, excitation);
        }
    }
}

TEST (CombLineMemory, APathSwitchedOffKeepsTheBlockUntilTheNextReset)
{
    for (const auto& c : pathCases)
    {
        SCOPED_TRACE (c.label);
        auto unit = makeChannel (c, true);
        switchToComb (*unit, c);
        ASSERT_TRUE (unit->lineMemory.service());
        Excitation excitation;
        renderPeak (*unit, excitation, 512);
        const auto blockBytes = unit->lineMemory.getHeldBytes();
        ASSERT_GT (blockBytes, 0u);

        // Off: the plain line sounds, and the block stays for a path switched on again.
        unit->setStageEnabled (FilterStageSwitch::combCircuit, false);
        unit->setStageEnabled (FilterStageSwitch::combResonator, false);
        EXPECT_GE (renderPeak (*unit, excitation, 512), 0.0f);
        EXPECT_TRUE (unit->lineMemory.isWanted());
        EXPECT_TRUE (unit->lineMemory.isAttached());
        EXPECT_FALSE (unit->lineMemory.needsService());

        // A reset with both paths off lets the block go; the service frees it.
        {
            velmor::test::ScopedAllocationCounter counter;
            unit->reset();
            EXPECT_EQ (counter.deallocations(), 0u);
        }
        EXPECT_FALSE (unit->lineMemory.isWanted());
        EXPECT_FALSE (unit->lineMemory.isAttached());
        EXPECT_TRUE (unit->lineMemory.needsService());
        EXPECT_TRUE (unit->lineMemory.service());
        EXPECT_EQ (unit->lineMemory.getHeldBytes(), 0u);
        EXPECT_EQ (unit->combCircuit.historyRing.size(), 0);
        EXPECT_TRUE (unit->combResonator.line.empty());
    }
}

TEST (CombLineMemory, AQualityChangeWhileBothPathsRingStaysInsideTheBlock)
{
    // The circuit at its longest delay and the resonator at its lowest pitch
    // ring while the quality moves to the highest and back: no allocation,
    // the block is kept and every view lies inside it.
    for (const double hostRate : { 48000.0, 192000.0 })
    {
        SCOPED_TRACE (hostRate);
        const PathCase start{ "circuit", CombPath::circuit, hostRate, 1 };
        auto unit = makeChannel (start, true);
        switchToComb (*unit, start);
        // The length whose period is 8191 samples at the internal rate: the
        // longest delay the circuit designs, 8192 samples.
        const auto longest =
            static_cast<float> (std::log2 (2.0 * hostRate / (8.175798915643707 * 8191.0)) / 10.666666666666666);
        unit->combCircuitLength = longest;
        unit->setCutoffAndResonance (6000.0f, 0.93f);
        ASSERT_EQ (unit->combCircuit.targetLength, 8192);
        // The resonator on beside the circuit holds its line from here on.
        unit->setStageEnabled (FilterStageSwitch::combResonator, true);
        ASSERT_TRUE (unit->lineMemory.service());
        Excitation excitation;
        EXPECT_GT (renderPeak (*unit, excitation, 20000), 0.01f);
        const auto blockBytes = unit->lineMemory.getHeldBytes();
        const auto circuitBytes = unit->lineMemory.circuitBlock.getHeldBytes();
        const auto resonatorBytes = unit->lineMemory.resonatorBlock.getHeldBytes();
        const double* const circuitBegin = unit->combCircuit.historyRing.outputs.data();
        const auto* const resonatorBegin = unit->lineMemory.resonatorBlock.published();
        ASSERT_NE (resonatorBegin, nullptr);

        for (const int factor : { 4, 2, 1, 4 })
        {
            SCOPED_TRACE (factor);
            for (const auto path : { CombPath::circuit, CombPath::resonator })
            {
                const PathCase c{ "ringing", path, hostRate, factor };
                {
                    velmor::test::ScopedAllocationCounter counter;
                    unit->prepare (hostRate * factor, hostRate);
                    unit->setStageEnabled (FilterStageSwitch::combCircuit, path == CombPath::circuit);
                    switchToComb (*unit, c);
                    if (path == CombPath::circuit)
                        unit->combCircuitLength = longest;
                    unit->setCutoffAndResonance (path == CombPath::circuit ? 6000.0f : 10.0f,
                                                 path == CombPath::circuit ? 0.93f : 0.97f);
                    EXPECT_GT (renderPeak (*unit, excitation, 16384), 0.01f);
                    EXPECT_EQ (counter.allocations(), 0u);
                    EXPECT_EQ (counter.deallocations(), 0u);
                }
                EXPECT_TRUE (unit->lineMemory.isAttached());
                EXPECT_FALSE (unit->lineMemory.needsService());
                EXPECT_EQ (unit->lineMemory.getHeldBytes(), blockBytes);
                if (path == CombPath::circuit)
                {
                    const auto active = static_cast<std::size_t> (unit->combCircuit.activeDelay);
                    EXPECT_EQ (unit->combCircuit.delays[active].delayLength, 8192);
                }
                else
                {
                    // 10 Hz: near the longest delay, a tenth of a second less the
                    // damping's and dispersion's phase delays.
                    EXPECT_GE (unit->combResonator.delaySamples, 0.099 * hostRate * factor);
                }
                expectInside ({ rangeOf ("history outputs", unit->combCircuit.historyRing.outputs),
                                rangeOf ("history inputs", unit->combCircuit.historyRing.inputs),
                                rangeOf ("cross-fade outputs", unit->combCircuit.crossfadeRing.outputs),
                                rangeOf ("cross-fade inputs", unit->combCircuit.crossfadeRing.inputs) },
                              circuitBegin,
                              circuitBytes);
                expectInside ({ rangeOf ("resonator line", unit->combResonator.line) }, resonatorBegin, resonatorBytes);
                const auto expectedLine = static_cast<std::size_t> (std::ceil (0.1 * hostRate * factor)) + 4;
                EXPECT_EQ (unit->combResonator.line.size(), expectedLine);
            }
        }
    }
}

} // namespace
