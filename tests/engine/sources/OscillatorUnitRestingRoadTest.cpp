/*
 * Feeds the same edge-case inputs to a fast form and a general form of the oscillator's phase and
 * wavetable code, and expects the same results, compared as bits wherever floating-point values
 * are concerned. The first tests take phase stepping, frame reads and table steps on their own,
 * without building an oscillator. The last one prepares two OscillatorUnit objects alike, renders
 * one in blocks and the other sample by sample, and compares samples and running state after each
 * block. The frame reads use small static banks filled with extreme floats, while the units play
 * the factory tables.
 */
#include "engine/sources/DriftPhaseStep.h"
#include "engine/sources/FactoryCoreTables.h"
#include "engine/sources/KeptFrameRead.h"
#include "engine/sources/OscillatorUnit.h"
#include "engine/sources/SourceReaders.h"
#include "engine/sources/TableRead.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

// The shortcuts of the resting wavetable road, each in lockstep with the
// general form it stands for: the drift phases stepped a run at a time, the
// frame reads split by read kind, the clamp-free table step, the bit test of
// a unit phase, and renderBlock's zero-offset run against renderSample.

namespace
{

using velmor::FrameReadKind;
using velmor::OscillatorUnit;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Comparing bits is stricter than == where it matters here: +0 and -0 count as different, and a
// NaN can equal itself.
uint64_t bitsOf (double x)
{
    uint64_t u = 0;
    std::memcpy (&u, &x, sizeof u);
    return u;
}

uint32_t bitsOf (float x)
{
    uint32_t u = 0;
    std::memcpy (&u, &x, sizeof u);
    return u;
}

/** The bits of a read, with every NaN as one: which sign an arithmetic NaN
    takes depends on the order of the instructions the compiler chose, and
    both readers hand the NaN on the same way. */
uint32_t readBitsOf (float x)
{
    return std::isnan (x) ? 0x7fc00000u : bitsOf (x);
}

//==============================================================================
// Drift phases a run at a time

struct DriftRunCase
{
    const char* label;
    std::array<double, 4> phases;
    // Entry i is added to phases[i] on each step, so one case can mix a troublesome phase with
    // three ordinary ones.
    std::array<double, 4> increments;
    int steps;
};

// About 1.43e-6 of a cycle per step: even 4096 steps add less than 0.006.
constexpr double slow = 0.137 / 96000.0;
/** The largest double below 1. */
const double belowOne = std::nextafter (1.0, 0.0);

std::vector<DriftRunCase> driftRunCases()
{
    // Two cases turn on the spacing of doubles just below 1, which is 2^-53. Adding 1.0e-17 to
    // belowOne is less than half that spacing, so the phase never moves. Adding 2^-54 to 1 - 2^-53
    // falls exactly halfway, and round-to-even gives 1.0 although the exact sum is below 1.
    return {
        { "far from the wrap", { 0.1, 0.2, 0.3, 0.4 }, { slow, slow, 2.0 * slow, 3.0 * slow }, 512 },
        { "one phase wraps on the last step", { 0.5, 0.5, 0.5, 1.0 - 64.0 * slow }, { slow, slow, slow, slow }, 64 },
        { "one phase wraps one step past the run", { 0.5, 0.5, 0.5, 1.0 - 65.0 * slow }, { slow, slow, slow, slow }, 64 },
        { "one phase just below 1", { 0.2, belowOne, 0.3, 0.4 }, { slow, 1.0e-17, slow, slow }, 16 },
        { "a step that rounds onto 1", { 0.2, 1.0 - 0x1p-53, 0.3, 0.4 }, { slow, 0x1p-54, slow, slow }, 8 },
        { "phase already at 1", { 1.0, 0.5, 0.5, 0.5 }, { slow, slow, slow, slow }, 8 },
        { "phase above 1", { 1.75, 0.5, 0.5, 0.5 }, { slow, slow, slow, slow }, 8 },
        { "negative phase", { -0.25, 0.5, 0.5, 0.5 }, { 0.01, slow, slow, slow }, 40 },
        { "negative increment", { 0.5, 0.5, 0.5, 0.5 }, { -0.2, slow, slow, slow }, 16 },
        { "not-a-number phase", { nan, 0.5, 0.5, 0.5 }, { slow, slow, slow, slow }, 16 },
        { "infinite increment", { 0.5, 0.5, 0.5, 0.5 }, { slow, inf, slow, slow }, 16 },
        { "large increments wrap often", { 0.0, 0.3, 0.6, 0.9 }, { 0.3, 0.7, 0.11, 0.999 }, 100 },
        { "zero increments", { 0.0, 0.0, 0.99, 0.5 }, { 0.0, 0.0, 0.0, 0.0 }, 300 },
        { "a run too short to test", { 0.5, 0.5, 0.5, 1.0 - slow }, { slow, slow, slow, slow }, 3 },
        { "a long run from the end of a cycle", { 0.999, 0.999, 0.999, 0.999 }, { slow, slow, slow, slow }, 1000 },
    };
}

TEST (DriftPhaseRun, StepsAsManySingleStepsDo)
{
    for (const auto& c : driftRunCases())
    {
        auto single = c.phases;
        for (int k = 0; k < c.steps; ++k)
            velmor::stepDriftPhases (single, c.increments);

        // The run starts from the case's own phases again, not from the stepped copy, so both
        // forms cover the same steps.
        auto run = c.phases;
        velmor::stepDriftPhasesBy (run, c.increments, c.steps);

        for (size_t i = 0; i < run.size(); ++i)
            EXPECT_EQ (bitsOf (run[i]), bitsOf (single[i])) << c.label << ", phase " << i;
    }
}

TEST (DriftPhaseRun, ProvesOnlyRunsThatStayBelowTheWrap)
{
    // The proof may be cautious near the wrap but never wrong: whenever it
    // holds, no single step of the run reaches 1.
    for (const auto& c : driftRunCases())
    {
        // A refusal is accepted for every case in the table, since the caller can still step one
        // at a time; only a wrong "yes" fails here.
        if (!velmor::driftPhasesStayBelowOne (c.phases, c.increments, c.steps))
            continue;
        auto phases = c.phases;
        for (int k = 0; k < c.steps; ++k)
            for (size_t i = 0; i < phases.size(); ++i)
            {
                // Plain addition without a wrap, so that a sum reaching 1 stays visible instead of
                // being folded back into the cycle.
                phases[i] += c.increments[i];
                // The comparison is also false for NaN, so a proof that accepted the not-a-number
                // phase would fail here, as would one that accepted the infinite increment. Only
                // the upper side is checked: phases that run below 0 pass.
                ASSERT_LT (phases[i], 1.0) << c.label << ", step " << k << ", phase " << i;
            }
    }

    const std::array<double, 4> far{ 0.1, 0.2, 0.3, 0.4 };
    const std::array<double, 4> steps{ slow, slow, slow, slow };
    // Keeps the proof useful: a function that refused everything would pass the loop above but
    // fail here.
    EXPECT_TRUE (velmor::driftPhasesStayBelowOne (far, steps, 4096)) << "a plain run far from the wrap";
}

//==============================================================================
// Frame reads by read kind

/** A bank of three frames whose rows hold the awkward values a read can
    meet: signed zeros, the largest floats, infinities and NaN. */
const velmor::WavetableBank* awkwardBank()
{
    // Built on the first call and held by the static pointer until the program ends, so the raw
    // pointer handed out stays valid for the tests.
    static const auto bank = []
    {
        auto b = std::make_shared<velmor::WavetableBank>();
        b->frames.resize (3);
        const std::array<float, 8> awkward{ -0.0f,
                                            0.0f,
                                            3.0e38f,
                                            -3.0e38f,
                                            std::numeric_limits<float>::infinity(),
                                            std::numeric_limits<float>::quiet_NaN(),
                                            0.25f,
                                            -0.75f };
        int n = 0;
        for (auto& frame : b->frames)
            for (auto& row : frame.levels)
            {
                // As 7 is -1 modulo 8, each row walks the eight values backwards, and n shifts the
                // start by one from row to row. In the first row cells 0, 1, 2, 3 take entries 0,
                // 7, 6, 5: -0, -0.75, 0.25, NaN. Neighbouring cells therefore always differ in
                // value or sign.
                for (int i = 0; i < velmor::WavetableFrame::length; ++i)
                    row[static_cast<size_t> (i)] = awkward[static_cast<size_t> ((i * 7 + n) % 8)];
                // The extra cell past the end repeats cell 0, so a blend between the last cell and
                // the one after it closes the cycle.
                row[velmor::WavetableFrame::length] = row[0];
                ++n;
            }
        return b;
    }();
    return bank.get();
}

const velmor::WavetableBank* oneFrameBank()
{
    static const auto bank = []
    {
        auto b = std::make_shared<velmor::WavetableBank>();
        // Copies the middle frame, so this bank owns its rows and differs from the larger one in
        // frame count, not in the kind of values it holds.
        b->frames.push_back (awkwardBank()->frames[1]);
        return b;
    }();
    return bank.get();
}

TEST (KeptFrameRead, ReadsWhatTheGeneralReaderReads)
{
    struct SelectionCase
    {
        const char* label;
        const velmor::WavetableBank* bank;
        float position;
        FrameReadKind kind;
    };
    const velmor::WavetableBank empty;
    // Landing exactly on a frame still counts as a pair unless it is the last one. From the last
    // frame on there is no next frame to blend with, so positions 1 and 7 both expect sameRow.
    const SelectionCase selections[]{
        { "between frames", awkwardBank(), 0.3f, FrameReadKind::pair },
        { "on the first frame", awkwardBank(), 0.0f, FrameReadKind::pair },
        { "on a middle frame", awkwardBank(), 0.5f, FrameReadKind::pair },
        { "on the last frame", awkwardBank(), 1.0f, FrameReadKind::sameRow },
        { "past the last frame", awkwardBank(), 7.0f, FrameReadKind::sameRow },
        { "one frame", oneFrameBank(), 0.4f, FrameReadKind::single },
        { "no frames", &empty, 0.4f, FrameReadKind::none },
    };

    std::vector<double> phases{ 0.0, 1.0e-300, 0.5, 0.123456789, belowOne, nan, -0.0 };
    // The added 0.37 keeps the sweep strictly inside the cycle, from 0.0000925 to about 0.99984;
    // the exact edges are in the list above.
    for (int i = 0; i < 4000; ++i)
        phases.push_back ((static_cast<double> (i) + 0.37) / 4000.0);

    for (const auto& s : selections)
        for (int level = 0; level < velmor::WavetableFrame::levelCount; level += 5)
        {
            const auto selection = velmor::locateBankFrames (*s.bank, level, s.position);
            // The kept reader is given the kind from the case table, so that kind must first be
            // shown to match the selection; otherwise the comparison below would test the wrong
            // pairing.
            ASSERT_EQ (velmor::readKindOf (selection), s.kind) << s.label;
            for (const double p : phases)
            {
                const float expected = velmor::readSelectedFramesAtWrapped (selection, p);
                const float kept = velmor::readKeptFrames (s.kind, selection, p);
                // Infinities and NaN in the rows can make the blend itself NaN, hence the
                // comparison that treats all NaNs as one.
                ASSERT_EQ (readBitsOf (kept), readBitsOf (expected)) << s.label << ", level " << level << ", phase " << p;
            }
        }
}

TEST (TableStep, UnitPhaseStepIsTheClampedStep)
{
    std::vector<double> phases{ 0.0, -0.0, 1.0e-320, belowOne, 0.5, nan };
    // The small addend moves the points off the exact ten-thousandths; the largest, 0.9999 +
    // 1.0e-9, is still below 1.
    for (int i = 0; i < 10000; ++i)
        phases.push_back (static_cast<double> (i) / 10000.0 + 1.0e-9);

    for (const double p : phases)
    {
        const auto clamped = velmor::tableStepOf<velmor::WavetableFrame::length> (p);
        const auto quick = velmor::tableStepOfUnitPhase<velmor::WavetableFrame::length> (p);
        ASSERT_EQ (quick.index, clamped.index) << p;
        ASSERT_EQ (bitsOf (quick.weight), bitsOf (clamped.weight)) << p;
        // The in-range form is held only to phases in [0, 1). NaN fails both comparisons and is
        // left out, while -0 passes, because -0.0 >= 0.0 is true.
        if (p >= 0.0 && p < 1.0)
        {
            const auto inRange = velmor::tableStepOfInRangePhase<velmor::WavetableFrame::length> (p);
            ASSERT_EQ (inRange.index, clamped.index) << p;
            ASSERT_EQ (bitsOf (inRange.weight), bitsOf (clamped.weight)) << p;
        }
    }
}

TEST (TableStep, UnitPhaseBitTestMatchesTheRangeTest)
{
    // Holds both signs of subnormals, infinity and NaN. -0 is left out because the range test
    // accepts it and the bit test does not, so it gets its own check below.
    const double cases[]{ 0.0, 1.0e-320, 0.5, belowOne, 1.0, 1.5, -1.0e-320, -0.5, inf, -inf, nan, -nan, 3.0e300 };
    for (const double x : cases)
        EXPECT_EQ (velmor::isUnitPhase (x), x >= 0.0 && x < 1.0) << x;

    // -0 is the one value the bit test sends to the wrap, which gives it back unchanged.
    EXPECT_FALSE (velmor::isUnitPhase (-0.0));
    // Compared as bits because +0 == -0 would hide a lost sign.
    EXPECT_EQ (bitsOf (velmor::wrapPhaseUnitQuick (velmor::wrapUnitPhase (-0.0))), bitsOf (-0.0));
}

//==============================================================================
// renderBlock's resting runs against renderSample

struct RestingRunCase
{
    const char* label;
    double startPhase;
    double hz = 130.8127826502993;
    double phaseOffset = 0.0;
    float position = 0.66f;
    /** Written straight into the unit when set (a step no setter makes). */
    double increment = nan;
};

// Plays one case on two units, one through renderBlock and one through renderSample, and stops at
// the first difference.
void expectRunsMatchSamples (const RestingRunCase& c)
{
    std::array<std::unique_ptr<OscillatorUnit>, 2> units;
    for (auto& unit : units)
    {
        // Both units get the same seed and the same calls in the same order, so a later difference
        // can only come from the way they are rendered.
        unit = std::make_unique<OscillatorUnit>();
        unit->prepare (96000.0, velmor::getFactoryCoreTables(), 48000.0);
        unit->setSeed (0x2468aceu);
        unit->setFrequency (c.hz);
        unit->startNote (true);
        // Two samples settle the smoothers and select the frames; then the phase is set as the case wants.
        for (int k = 0; k < 2; ++k)
            unit->renderSample (c.position, 0.0, 0, 0.0f, 0.0f, 0, 0.0f, false);
        // Written after the warm-up because rendering moves the phase; set earlier, the edge value
        // would be gone before the comparison starts.
        unit->phase = c.startPhase;
        if (!std::isnan (c.increment))
            unit->phaseIncrement = c.increment;
    }
    auto& single = *units[0];
    auto& block = *units[1];
    // Makes sure the case is about a resting unit at all. Checking one unit is enough, as both
    // were prepared alike.
    ASSERT_TRUE (single.plainAtRest) << c.label;

    // Twelve blocks of 97 frames make 1164 frames, and each block starts from the state the last
    // one left, so an error in the carried state can also show up in later samples.
    std::vector<float> out (97);
    for (int b = 0; b < 12; ++b)
    {
        block.renderBlock (out.data(), static_cast<int> (out.size()), c.position, c.phaseOffset, 0, 0.0f, 0, 0.0f);
        for (size_t k = 0; k < out.size(); ++k)
        {
            const float y = single.renderSample (c.position, c.phaseOffset, 0, 0.0f, 0.0f, 0, 0.0f, false);
            ASSERT_EQ (bitsOf (out[k]), bitsOf (y)) << c.label << ", block " << b << ", frame " << k;
        }
        // The state is compared as well as the samples, since a slip in a phase, the wrap flag or
        // the last output need not be heard within the same block.
        ASSERT_EQ (bitsOf (block.phase), bitsOf (single.phase)) << c.label << ", block " << b;
        ASSERT_EQ (block.cycleWrapped, single.cycleWrapped) << c.label << ", block " << b;
        ASSERT_EQ (bitsOf (block.lastOutput), bitsOf (single.lastOutput)) << c.label << ", block " << b;
        for (size_t i = 0; i < block.driftPhases.size(); ++i)
            ASSERT_EQ (bitsOf (block.driftPhases[i]), bitsOf (single.driftPhases[i])) << c.label << ", block " << b;
    }
}

TEST (OscillatorUnitRestingRun, MatchesSingleSamplesWhereverThePhaseStarts)
{
    // The fields after the label are start phase, pitch, offset, position and written step. At
    // 96000 frames a second, 47000 Hz is a step of about 0.49, so the phase wraps roughly every
    // other frame. The backward step of -0.0021 from 0.01 gets to 0.0016 after four frames and
    // crosses below 0 on the fifth.
    const RestingRunCase cases[]{
        { "phase in a cycle", 0.25 },
        { "phase at +0", 0.0 },
        { "phase at -0", -0.0 },
        { "phase just below 1", belowOne },
        { "phase at 1", 1.0 },
        { "phase past a cycle", 3.5 },
        { "negative phase", -0.4 },
        { "not-a-number phase", nan },
        { "offset -0 takes the tested road", 0.25, 130.8127826502993, -0.0 },
        { "small offset", 0.25, 130.8127826502993, 1.0e-12 },
        { "offset past a cycle", 0.25, 130.8127826502993, -2.5 },
        { "zero pitch", 0.7, 0.0 },
        { "pitch at the rate", 0.3, 96000.0 },
        { "pitch above the rate", 0.3, 150000.0 },
        { "wraps every second frame", 0.3, 47000.0 },
        { "on the last frame", 0.9, 880.0, 0.0, 1.0f },
        { "on the first frame", 0.9, 880.0, 0.0, 0.0f },
        { "infinite pitch", 0.3, inf },
        { "a step backwards", 0.01, 440.0, 0.0, 0.66f, -0.0021 },
        { "a step of -0", 0.01, 440.0, 0.0, 0.66f, -0.0 },
    };
    for (const auto& c : cases)
        expectRunsMatchSamples (c);
}

} // namespace
