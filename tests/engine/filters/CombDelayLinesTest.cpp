#include "engine/filters/FilterUnit.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

// The delay lines of model 3 (the comb circuit's two delay records, the comb
// resonator's line and the comb line) are sized for the prepared rates. These
// tests pin what a comb channel renders, bit for bit, at three host rates and
// the three oversampling factors, over a scenario that reaches the longest
// delays, cross-fades between the delay records (also when the length moves
// again during a cross-fade), resets, a blown-up recursion, every resonator
// mode at its lowest pitch and the comb line. The checksums were recorded
// with the first implementation, whose lines all had fixed sizes. Run with
// VELMORA_PRINT_COMB_CHECKSUMS=1 to print the table.

namespace
{

using velmor::FilterStageSwitch;
using velmor::FilterUnit;

/** FNV-1a over the bit patterns of the rendered samples. */
struct Checksum
{
    uint64_t value = 0xcbf29ce484222325ull;
    int64_t samples = 0;

    void add (float sample) noexcept
    {
        auto bits = std::bit_cast<uint32_t> (sample);
        for (int byte = 0; byte < 4; ++byte)
        {
            value ^= bits & 0xffu;
            value *= 0x100000001b3ull;
            bits >>= 8;
        }
        ++samples;
    }
};

/** What a scenario reached, so that the checksums keep covering the longest delays and the hand-overs. */
struct Coverage
{
    int longestCircuitLength = 0;
    int handOvers = 0;
    int faults = 0;
    double longestResonatorDelay = 0.0;
    int64_t silentSamples = 0;
};

/** Seeded noise with an impulse at the start of every segment. */
struct Excitation
{
    uint32_t state = 0x2545F491u;

    float next() noexcept
    {
        state = state * 1664525u + 1013904223u;
        return 0.3f * (static_cast<float> (state >> 8) / 8388608.0f - 1.0f);
    }
};

/** The lowest length parameter at which a channel prepared at the host rate
    designs the longest delay, 8192 samples (the period 8191 before the + 1),
    found by probing the design itself. */
float longestLengthParameter (double hostRate)
{
    FilterUnit probe;
    probe.prepare (2.0 * hostRate, hostRate);
    probe.setModel (3);
    probe.setStageEnabled (FilterStageSwitch::combCircuit, true);
    const double internalRate = 2.0 * hostRate;
    const double estimate = std::log2 (internalRate / (8.175798915643707 * 8191.0)) / 10.666666666666666;
    for (int step = -2000; step <= 2000; ++step)
    {
        probe.combCircuitLength = static_cast<float> (estimate + 1e-6 * step);
        probe.setCutoffAndResonance (6000.0f, 0.9f);
        if (probe.combCircuit.targetLength == 8192)
            return probe.combCircuitLength;
    }
    ADD_FAILURE() << "no length parameter gives 8192 samples at " << hostRate;
    return 0.0f;
}

class CombScenario
{
public:
    /** servedOnDemand: the channel's lines are served after the switch to
        the comb, as in the voice pool, instead of being reserved in prepare. */
    CombScenario (double hostRate, int oversamplingFactor, bool servedOnDemand = false)
        : unit (std::make_unique<FilterUnit>())
        , segmentSamples (12000 * oversamplingFactor)
        , longest (longestLengthParameter (hostRate))
    {
        unit->lineMemory.servedOnDemand = servedOnDemand;
        unit->prepare (hostRate * oversamplingFactor, hostRate);
        unit->setModel (3);
        unit->setMode (0);
        // The comb model on its plain line reads no block: none is wanted
        // until a comb path is switched on (runCombCircuit serves it then).
        if (servedOnDemand)
        {
            EXPECT_FALSE (unit->lineMemory.isWanted());
        }
    }

    Checksum run()
    {
        runCombCircuit();
        runResonator();
        // Back to the circuit: the resonator's line keeps its content meanwhile.
        unit->setStageEnabled (FilterStageSwitch::combCircuit, true);
        designCircuit (0.3f);
        render (segmentSamples);
        unit->setStageEnabled (FilterStageSwitch::combCircuit, false);
        unit->setStageEnabled (FilterStageSwitch::combResonator, true);
        unit->setCutoffAndResonance (10.0f, 0.97f);
        render (segmentSamples);
        runCombLine();
        return checksum;
    }

    const Coverage& coverage() const noexcept { return reached; }

private:
    void render (int samples)
    {
        for (int n = 0; n < samples; ++n)
        {
            const int activeBefore = unit->combCircuit.activeDelay;
            const float y = unit->processSample (n == 0 ? 1.0f : excitation.next(), 1.0f, 0);
            checksum.add (y);
            if (y == 0.0f)
                ++reached.silentSamples;
            if (unit->combCircuit.activeDelay != activeBefore && unit->combCircuit.crossfadeCounter == 0)
                ++reached.handOvers;
            for (const auto& delay : unit->combCircuit.delays)
                reached.longestCircuitLength = std::max (reached.longestCircuitLength, delay.delayLength);
        }
        reached.faults = unit->combCircuit.faultCounter;
        reached.longestResonatorDelay = std::max (reached.longestResonatorDelay, unit->combResonator.delaySamples);
    }

    void designCircuit (float lengthParameter, float cutoffHz = 6000.0f, float resonance = 0.93f)
    {
        unit->combCircuitLength = lengthParameter;
        unit->setCutoffAndResonance (cutoffHz, resonance);
    }

    void runCombCircuit()
    {
        unit->setStageEnabled (FilterStageSwitch::combCircuit, true);
        if (unit->lineMemory.servedOnDemand)
        {
            EXPECT_TRUE (unit->lineMemory.service());
        }
        unit->combCircuitCharacter = 0.45f; // above the knee: drive on
        unit->combCircuitSoftDriveSource = true;

        // Lengths: middle, the longest, long after the wrap, short, exactly 0
        // (no + 1), the longest again.
        for (const float x : { 0.5f, longest, 0.0001f, 0.9f, 0.0f, 0.3f, longest, 0.0005f })
        {
            designCircuit (x);
            render (segmentSamples);
        }

        // A length change during a running cross-fade, then another one.
        designCircuit (0.25f);
        render (40);
        designCircuit (longest, 2500.0f, 0.99f);
        render (segmentSamples);
        designCircuit (0.6f);
        render (7);
        designCircuit (0.61f);
        render (segmentSamples);

        // A reset keeps the active length; the next change cross-fades again.
        unit->resetCombCircuit();
        designCircuit (0.0002f, 9000.0f, 0.8f);
        render (segmentSamples);

        // A blown-up recursion during a cross-fade clears both records.
        designCircuit (0.4f);
        render (20);
        const double kept = unit->combCircuit.coefficients[4];
        unit->combCircuit.coefficients[4] = 1e12;
        render (3);
        unit->combCircuit.coefficients[4] = kept;
        render (segmentSamples);
        unit->setStageEnabled (FilterStageSwitch::combCircuit, false);
    }

    void runResonator()
    {
        unit->setStageEnabled (FilterStageSwitch::combResonator, true);
        // The resonator's line has a block of its own, served as the circuit's.
        if (unit->lineMemory.servedOnDemand)
        {
            EXPECT_TRUE (unit->lineMemory.service());
        }
        for (int mode = 0; mode <= 4; ++mode)
        {
            unit->combResonatorInputs.mode = static_cast<float> (mode);
            unit->combResonatorInputs.dampingHz = mode == 2 ? 30.0f : 4000.0f;
            unit->combResonatorInputs.dispersionPercent = mode >= 3 ? 0.0f : 60.0f;
            // The lowest pitch (10 Hz) gives the longest delay.
            unit->setCutoffAndResonance (10.0f, 0.96f);
            render (segmentSamples);
            unit->setCutoffAndResonance (10.4f, 0.9f);
            render (segmentSamples / 4);
        }
        unit->combResonatorInputs.dispersionPercent = 100.0f;
        unit->setCutoffAndResonance (10.0f, 1.0f);
        render (segmentSamples);
        unit->setStageEnabled (FilterStageSwitch::combResonator, false);
    }

    void runCombLine()
    {
        unit->setStageEnabled (FilterStageSwitch::combResonator, false);
        unit->setCombDamping (1200.0f);
        for (const float cutoffHz : { 10.0f, 37.0f, 2000.0f })
        {
            unit->setCutoffAndResonance (cutoffHz, 0.9f);
            render (segmentSamples);
        }
    }

    std::unique_ptr<FilterUnit> unit;
    int segmentSamples;
    float longest;
    Excitation excitation;
    Checksum checksum;
    Coverage reached;
};

struct ChecksumCase
{
    const char* label;
    double hostRate;
    int oversamplingFactor;
    uint64_t checksum;
};

constexpr ChecksumCase checksumCases[]{
    { "44.1 kHz, 1x", 44100.0, 1, 0x53275ea294b07a5full },
    { "44.1 kHz, 2x", 44100.0, 2, 0x668bef7267b6547dull },
    { "44.1 kHz, 4x", 44100.0, 4, 0xe8b9a9b682ad2cb6ull },
    { "48 kHz, 1x", 48000.0, 1, 0xb48ccd880e0c4a29ull },
    { "48 kHz, 2x", 48000.0, 2, 0xe9ff1c38fab46fb5ull },
    { "48 kHz, 4x", 48000.0, 4, 0x9ea516ae50aac53dull },
    { "96 kHz, 1x", 96000.0, 1, 0x0fcd452b483bcf02ull },
    { "96 kHz, 2x", 96000.0, 2, 0xeff6a7a7f5ff400bull },
    { "96 kHz, 4x", 96000.0, 4, 0xdfd9405226a59e7dull },
};

TEST (CombDelayLines, RenderBitForBitAsWithFixedSizeLines)
{
    const bool print = std::getenv ("VELMORA_PRINT_COMB_CHECKSUMS") != nullptr;
    for (const auto& c : checksumCases)
    {
        CombScenario scenario (c.hostRate, c.oversamplingFactor);
        const auto result = scenario.run();
        if (print)
            std::printf ("    { \"%s\", %.1f, %d, 0x%016llxull },\n",
                         c.label,
                         c.hostRate,
                         c.oversamplingFactor,
                         static_cast<unsigned long long> (result.value));
        EXPECT_EQ (result.value, c.checksum) << c.label;

        // The scenario reaches what the checksum is meant to cover.
        const auto& reached = scenario.coverage();
        EXPECT_EQ (reached.longestCircuitLength, 8192) << c.label;
        EXPECT_GE (reached.handOvers, 8) << c.label;
        EXPECT_GE (reached.faults, 1) << c.label;
        EXPECT_GE (reached.longestResonatorDelay, 0.0999 * c.hostRate * c.oversamplingFactor) << c.label;
        EXPECT_LT (reached.silentSamples, result.samples / 10) << c.label;
    }
}

} // namespace

namespace
{

TEST (CombDelayLines, LinesServedOnDemandRenderTheSameChecksums)
{
    for (const auto& c : checksumCases)
    {
        CombScenario scenario (c.hostRate, c.oversamplingFactor, true);
        EXPECT_EQ (scenario.run().value, c.checksum) << c.label;
        EXPECT_EQ (scenario.coverage().longestCircuitLength, 8192) << c.label;
    }
}

} // namespace
