/*
 * Drives two equally configured circuit records over one input, one through processFrames in place
 * and the other sample by sample through process, and stops at the first bit that differs. Between
 * runs moveSettings changes both records alike while the input index carries on, so whatever state
 * one run leaves behind shapes the next. After a run firstDifference compares the states the two
 * have reached and names the group that differs. A second test puts the runs, and the designs
 * between them, under an allocation counter.
 */
#include "engine/filters/CircuitFilterModel.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

// A circuit record's run of frames (processFrames) against the same frames
// one by one (process): every circuit with each of its pre- and post-stages
// on and off, at the oversampled and the single rate, over runs of uneven
// lengths with the settings moved between runs and inputs no circuit should
// keep. Every output and every state the samples write must be the same bits.

namespace
{

using velmor::CircuitFilterModel;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// One circuit set-up per row. The label becomes part of the test name, so it must be unique and
// made of letters, digits or underscores. The defaults let a row stop after p2.
struct FramesCase
{
    std::string label;
    int kind;
    float p1;
    float p2;
    int duoRevision = 0;
    int dcHighPass = 1;
    bool steep = false;
    int response = 0;
};

const std::vector<FramesCase>& framesCases()
{
    // Rows are filled by position, so one that sets a late field must spell out those before it:
    // 0, 1, false, 1 repeats the defaults of duoRevision, dcHighPass and steep just to reach
    // response 1.
    static const std::vector<FramesCase> cases{
        { "stateVariable", 4, 0.0f, 0.0f },
        { "stateVariable24dB", 4, 0.0f, 0.0f, 0, 1, true },
        { "stateVariableHighPass", 4, 0.0f, 0.0f, 0, 1, false, 1 },
        { "stateVariableNotch24dB", 4, 0.0f, 0.0f, 0, 1, true, 4 },
        { "prismWithoutClippers", 11, 0.0f, 0.0f },
        { "prismBothClippers", 11, 0.7f, 0.4f },
        { "prismInputClipperOnly24dB", 11, 0.5f, 0.0f, 0, 1, true },
        { "prismOutputClipperOnlyBandPass", 11, 0.0f, 0.9f, 0, 1, false, 2 },
        { "palisadeFlat", 7, 0.3f, 0.2f },
        { "palisadeLowShelf", 7, 0.8f, 0.6f, 0, 0 },
        { "palisadeHighPass", 7, 0.5f, 0.1f, 0, 3 },
        { "contour", 8, 0.2f, 0.0f },
        { "contourNarrowedByTheEnvelope", 8, 0.9f, 1.0f },
        { "cinder", 9, 0.0f, 0.0f },
        { "cinderDriven", 9, 0.9f, 0.7f },
        { "compassPair", 10, 0.3f, 0.6f, 0 },
        { "compassLadder", 10, 0.6f, 0.8f, 1 },
        { "compassWeightedLadder", 10, 0.1f, 0.4f, 2 },
        { "unknownKindPassesItsInput", 5, 0.0f, 0.0f },
    };
    return cases;
}

// The settings go in before prepare because no design() follows here: a field written afterwards
// would miss the coefficients derived from it.
void configure (CircuitFilterModel& m, const FramesCase& c, double rate)
{
    m.circuitKind = c.kind;
    m.p1 = c.p1;
    m.p2 = c.p2;
    m.duoRevision = c.duoRevision;
    m.dcHighPass = c.dcHighPass;
    m.steep24Db = c.steep;
    m.response = c.response;
    m.cutoffHz = 1400.0f;
    m.resonance = 0.85f;
    m.prepare (rate);
}

/** Between runs: the cutoff and resonance move (with a design) and the clipper
    amounts cross 0, so that a run starts on a clipper just switched on or off. */
void moveSettings (CircuitFilterModel& m, const FramesCase& c, int run)
{
    // Runs 2, 12, 22 take the low cutoff with full resonance, runs 7, 17, 27 the high cutoff with
    // 0.4.
    if (run % 5 == 2)
    {
        m.cutoffHz = run % 10 == 2 ? 600.0f : 5200.0f;
        m.resonance = run % 10 == 2 ? 1.0f : 0.4f;
        m.design();
    }
    if (run % 7 == 3)
    {
        // The switch reads the record's present value, so both records need the same calls in the
        // same order. A case with p1 at 0.7 goes to 0 at run 3 and back to 0.7 at run 10; a case
        // that starts at 0 goes to 0.35 and then back to 0.
        m.p1 = m.p1 > 0.0f ? 0.0f : (c.p1 > 0.0f ? c.p1 : 0.35f);
        m.p2 = m.p2 > 0.0f ? 0.0f : (c.p2 > 0.0f ? c.p2 : 0.55f);
        m.design();
    }
}

/** A loud two-tone signal with, now and then, input no circuit should keep. */
float inputAt (int n)
{
    // The period of 211 shares no factor with the 253 frames of one round of runLengths, so the
    // odd samples move about within the runs: the first NaN is frame 26 of the 128-frame run, the
    // next (n = 261) is frame 8 of a 16-frame run.
    switch (n % 211)
    {
        case 50:
            return nan;
        case 51:
            return inf;
        case 120:
            return -1.0e30f;
        case 121:
            return 0.0f;
        default:
            return static_cast<float> (1.6 * std::sin (0.041 * n) + 0.9 * std::sin (0.29 * n));
    }
}

// Comparing bits lets a NaN match the same NaN and tells 0.0 from -0.0; with == both would come
// out the other way round.
bool sameBits (double a, double b)
{
    return std::bit_cast<uint64_t> (a) == std::bit_cast<uint64_t> (b);
}

template <std::size_t size>
bool sameBits (const std::array<double, size>& a, const std::array<double, size>& b)
{
    for (std::size_t i = 0; i < size; ++i)
        if (!sameBits (a[i], b[i]))
            return false;
    return true;
}

// The size is deduced from both arguments, so two arrays of unequal length do not compile instead
// of being compared in part.
template <std::size_t size>
bool sameBits (const double (&a)[size], const double (&b)[size])
{
    for (std::size_t i = 0; i < size; ++i)
        if (!sameBits (a[i], b[i]))
            return false;
    return true;
}

/** The first state a sample writes that differs between two records, or null. */
const char* firstDifference (const CircuitFilterModel& a, const CircuitFilterModel& b)
{
    if (!sameBits (a.states, b.states) || !sameBits (a.outputs, b.outputs) ||
        !sameBits (a.previousOutputs, b.previousOutputs))
        return "ladder states";
    for (std::size_t i = 0; i < a.sections.size(); ++i)
    {
        const auto& s = a.sections[i];
        const auto& t = b.sections[i];
        if (!sameBits (s.bandState, t.bandState) || !sameBits (s.lowState, t.lowState) || !sameBits (s.band, t.band) ||
            !sameBits (s.previousBand, t.previousBand) || !sameBits (s.low, t.low) ||
            !sameBits (s.previousLow, t.previousLow))
            return "section states";
    }
    if (!sameBits (a.preStates, b.preStates) || !sameBits (a.envelope, b.envelope))
        return "pre-stages";
    if (!sameBits (a.inputClipper.previous, b.inputClipper.previous) ||
        a.inputClipper.started != b.inputClipper.started ||
        !sameBits (a.outputClipper.previous, b.outputClipper.previous) ||
        a.outputClipper.started != b.outputClipper.started)
        return "clippers";
    const auto& u = a.oversampler;
    const auto& v = b.oversampler;
    if (!sameBits (u.upStatesA, v.upStatesA) || !sameBits (u.upStatesB, v.upStatesB) ||
        !sameBits (u.downStatesA, v.downStatesA) || !sameBits (u.downStatesB, v.downStatesB) ||
        !sameBits (u.delayedBranch, v.delayedBranch))
        return "oversampler";
    // The pass count is compared too, since two solves can end on the same bits after a different
    // number of passes.
    if (!sameBits (a.dcTracker, b.dcTracker) || !sameBits (a.lastInput, b.lastInput) ||
        a.lastNewtonPasses != b.lastNewtonPasses)
        return "tracker, last input or pass count";
    return nullptr;
}

// Includes an empty run, a single frame and odd lengths. The 120 runs of the test make 15 rounds
// of 253 frames, 3795 frames at each rate.
constexpr std::array<int, 8> runLengths{ 16, 1, 2, 5, 128, 0, 37, 64 };

class CircuitFrames : public testing::TestWithParam<FramesCase>
{
};

TEST_P (CircuitFrames, RunsAgreeWithTheFramesOneByOneBitForBit)
{
    const auto& c = GetParam();
    for (const double rate : { 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        CircuitFilterModel run;
        CircuitFilterModel single;
        configure (run, c, rate);
        configure (single, c, rate);
        int n = 0;
        for (int r = 0; r < 120; ++r)
        {
            moveSettings (run, c, r);
            moveSettings (single, c, r);
            const int length = runLengths[static_cast<std::size_t> (r) % runLengths.size()];
            // The spare frame keeps data() pointing at real storage when the length is 0; it is
            // not processed.
            std::vector<float> frames (static_cast<std::size_t> (length) + 1);
            for (int i = 0; i < length; ++i)
                frames[static_cast<std::size_t> (i)] = inputAt (n++);
            // The run overwrites its frames, so the single record needs this copy of what went in.
            const std::vector<float> input = frames;
            run.processFrames (frames.data(), frames.data(), length); // in place, as the channel runs it
            for (int i = 0; i < length; ++i)
            {
                const auto expected = static_cast<float> (single.process (input[static_cast<std::size_t> (i)]));
                ASSERT_EQ (std::bit_cast<uint32_t> (frames[static_cast<std::size_t> (i)]),
                           std::bit_cast<uint32_t> (expected))
                    << "run " << r << ", frame " << i;
            }
            // The message is built only when the assertion fails, so a null pointer is not
            // streamed.
            const char* difference = firstDifference (run, single);
            ASSERT_EQ (difference, nullptr) << difference << " differ after run " << r;
        }
    }
}

TEST_P (CircuitFrames, RunsAllocateNothing)
{
    CircuitFilterModel m;
    configure (m, GetParam(), 48000.0);
    std::vector<float> frames (256);
    for (std::size_t i = 0; i < frames.size(); ++i)
        frames[i] = inputAt (static_cast<int> (i));
    // Counting starts after the set-up and the buffer, which may allocate.
    velmor::test::ScopedAllocationCounter counter;
    for (int r = 0; r < 16; ++r)
    {
        moveSettings (m, GetParam(), r);
        // From the second pass on the buffer holds the previous output, which is good enough here
        // because only allocations are checked.
        m.processFrames (frames.data(), frames.data(), static_cast<int> (frames.size()));
    }
    EXPECT_EQ (counter.allocations(), 0u);
}

INSTANTIATE_TEST_SUITE_P (Circuits,
                          CircuitFrames,
                          testing::ValuesIn (framesCases()),
                          [] (const auto& info) { return info.param.label; });

} // namespace
