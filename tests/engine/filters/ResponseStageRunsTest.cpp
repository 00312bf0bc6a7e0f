#include "engine/filters/ResponseStageRuns.h"
#include "engine/filters/ResponseBiquadStage.h"
#include "engine/filters/ResponseCascadeStage.h"
#include "engine/filters/SectionLanes.h"
#include "engine/filters/StateFloor.h"
#include "engine/filters/SteepKernel.h"
#include "engine/filters/TabledResponseStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

// Runs of samples through the clean model's response stages against the
// record's own process called once a sample, in each encoding: the outputs
// and every state the same bits after every run, over runs of many lengths,
// noise, a tail falling through the state floor, signed zeros, and infinite
// and NaN inputs that turn the states non-finite in the middle of a run.

namespace
{

using velmor::ResponseBiquadStage;
using velmor::ResponseCascadeStage;
using velmor::SteepKernel;
using velmor::TabledResponseStage;

uint64_t bitsOf (double v)
{
    return std::bit_cast<uint64_t> (v);
}

uint32_t bitsOf (float v)
{
    return std::bit_cast<uint32_t> (v);
}

template <size_t n>
bool sameBits (const std::array<std::array<double, 2>, n>& a, const std::array<std::array<double, 2>, n>& b)
{
    for (size_t i = 0; i < n; ++i)
        if (bitsOf (a[i][0]) != bitsOf (b[i][0]) || bitsOf (a[i][1]) != bitsOf (b[i][1]))
            return false;
    return true;
}

bool sameStates (const SteepKernel& a, const SteepKernel& b)
{
    return sameBits (a.cascadeA.states, b.cascadeA.states) && sameBits (a.cascadeB.states, b.cascadeB.states);
}

bool sameStates (const TabledResponseStage& a, const TabledResponseStage& b)
{
    return bitsOf (a.designed.ic1) == bitsOf (b.designed.ic1) && bitsOf (a.designed.ic2) == bitsOf (b.designed.ic2) &&
           bitsOf (a.fixedLow.ic1) == bitsOf (b.fixedLow.ic1) && bitsOf (a.fixedLow.ic2) == bitsOf (b.fixedLow.ic2) &&
           bitsOf (a.highPassState) == bitsOf (b.highPassState);
}

bool sameStates (const ResponseBiquadStage& a, const ResponseBiquadStage& b)
{
    for (size_t i = 0; i < a.states.size(); ++i)
        if (bitsOf (a.states[i]) != bitsOf (b.states[i]))
            return false;
    return bitsOf (a.previousOutput) == bitsOf (b.previousOutput);
}

bool sameStates (const ResponseCascadeStage& a, const ResponseCascadeStage& b)
{
    return sameBits (a.sections, b.sections) && bitsOf (a.onePoleState) == bitsOf (b.onePoleState);
}

/** Noise, signed zeros, a silence long enough for a tail to reach the state
    floor, then the float extremes and non-finite samples between noise. */
const std::vector<float>& testInput()
{
    static const std::vector<float> input = []
    {
        std::mt19937 random (4711);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        std::vector<float> v;
        const auto addNoise = [&] (int count)
        {
            for (int i = 0; i < count; ++i)
                v.push_back (noise (random));
        };
        addNoise (700);
        for (int i = 0; i < 40; ++i)
            v.push_back (i % 2 == 0 ? -0.0f : 0.0f);
        v.insert (v.end(), 30000, 0.0f);
        addNoise (100);
        v.push_back (std::numeric_limits<float>::max());
        v.push_back (-std::numeric_limits<float>::max());
        addNoise (300);
        v.push_back (std::numeric_limits<float>::infinity());
        addNoise (50);
        v.push_back (std::numeric_limits<float>::quiet_NaN());
        addNoise (60);
        v.push_back (-std::numeric_limits<float>::infinity());
        v.push_back (std::numeric_limits<float>::quiet_NaN());
        addNoise (200);
        return v;
    }();
    return input;
}

/** Run lengths in turn; a run of 0 frames must leave the record as it is. */
constexpr std::array<int, 11> runLengths{ 16, 1, 3, 0, 16, 5, 2, 64, 13, 4, 257 };

template <typename Record>
using RunForm = void (*) (Record&, const float*, float*, int);

/** Runs `record` with `run` over testInput in runs of runLengths, a copy of it
    with `step` once a sample; gives the first sample after whose run the
    outputs or the states differ, or -1. The runs go in place on every third
    run, as the channel runs them. */
template <typename Record, typename Step>
long firstDifference (const Record& prepared, RunForm<Record> run, Step step)
{
    const auto& input = testInput();
    Record ran = prepared;
    Record stepped = prepared;
    std::vector<float> output (input.size(), 7.0f);
    size_t at = 0;
    for (size_t r = 0; at < input.size(); ++r)
    {
        const size_t length = std::min (static_cast<size_t> (runLengths[r % runLengths.size()]), input.size() - at);
        if (r % 3 == 2)
        {
            std::copy (input.begin() + static_cast<long> (at),
                       input.begin() + static_cast<long> (at + length),
                       output.begin() + static_cast<long> (at));
            run (ran, output.data() + at, output.data() + at, static_cast<int> (length));
        }
        else
        {
            run (ran, input.data() + at, output.data() + at, static_cast<int> (length));
        }
        for (size_t i = at; i < at + length; ++i)
        {
            const float want = step (stepped, input[i]);
            if (bitsOf (output[i]) != bitsOf (want))
                return static_cast<long> (i);
        }
        if (!sameStates (ran, stepped))
            return static_cast<long> (at + length);
        at += length;
    }
    return -1;
}

/** Both encodings of a stage's run against its process. */
template <typename Record, typename Step>
void expectBothFormsMatch (
    const Record& prepared, RunForm<Record> run, RunForm<Record> portable, Step step, const std::string& label)
{
    EXPECT_EQ (firstDifference (prepared, run, step), -1) << label << ", the processor's form";
    EXPECT_EQ (firstDifference (prepared, portable, step), -1) << label << ", the SSE2 form";
}

struct SteepCase
{
    int response;
    double cutoffHz;
    double spread;
    double rate;
};

TEST (ResponseStageRuns, SteepKernelRunsMatchItsSamplesInEveryForm)
{
    const SteepCase cases[]{
        { 0, 1000.0, 0.5, 96000.0 }, { 0, 20.0, 0.5, 48000.0 },    { 0, 30000.0, 0.5, 48000.0 },
        { 1, 1000.0, 0.5, 96000.0 }, { 1, 18000.0, 0.5, 44100.0 }, { 2, 1000.0, 0.0, 48000.0 },
        { 2, 300.0, 1.0, 96000.0 },  { 4, 1000.0, 0.0, 48000.0 },  { 4, 5000.0, 1.0, 192000.0 },
        { 6, 700.0, 0.5, 48000.0 },
    };
    for (const auto& c : cases)
    {
        SteepKernel kernel;
        kernel.prepare (c.rate);
        // Both cascades hold states before the case's response runs, so
        // that a clear must reach the cascade the response leaves alone too.
        kernel.design (4, 2000.0, 0.5);
        for (int i = 0; i < 300; ++i)
            kernel.process (std::sin (0.05 * i));
        kernel.design (c.response, c.cutoffHz, c.spread);
        expectBothFormsMatch<SteepKernel> (
            kernel,
            velmor::runSteepKernel,
            velmor::runSteepKernelPortable,
            [] (SteepKernel& k, float x) { return static_cast<float> (k.process (x)); },
            "response " + std::to_string (c.response) + " at " + std::to_string (c.cutoffHz) + " Hz");
    }
}

struct TabledCase
{
    double cutoffHz;
    double resonance;
    double amount;
    double rate;
};

TEST (ResponseStageRuns, TabledStageRunsMatchItsSamplesInEveryForm)
{
    const TabledCase cases[]{
        { 1000.0, 0.0, 0.0, 96000.0 },
        { 1000.0, 1.0, 1.0, 48000.0 },
        { 25.0, 0.5, 0.3, 48000.0 },
        { 18000.0, 0.2, 0.7, 96000.0 },
    };
    for (const auto& c : cases)
    {
        TabledResponseStage stage;
        stage.prepare (c.rate);
        stage.design (c.cutoffHz, c.resonance, c.amount);
        expectBothFormsMatch<TabledResponseStage> (
            stage,
            velmor::runTabledStage,
            velmor::runTabledStagePortable,
            [] (TabledResponseStage& s, float x) { return static_cast<float> (s.process (x)); },
            std::to_string (c.cutoffHz) + " Hz, resonance " + std::to_string (c.resonance));
    }
}

/** The default stage's sample one state at a time, in the order of
    operations the stage keeps (its process runs the same steps as a run). */
float referenceBiquadSample (ResponseBiquadStage& stage, float input)
{
    auto& [s1, s2, s3, s4] = stage.states;
    const double x = input;
    const double G = stage.G;
    const double h = 1.0 - G;
    const double g2 = G * G;
    const double g3 = g2 * G;
    const double g4 = g3 * G;
    const double carried = (g3 * s1 + g2 * s2) + (G * s3 + s4);
    const double b1 = h * s1;
    const double b2 = h * (G * s1 + s2);
    const double b3 = h * ((g2 * s1 + G * s2) + s3);
    const double b4 = h * carried;
    const double u = x * stage.solveFactor - (stage.k * h * stage.solveFactor) * carried;
    const double y1 = G * u + b1;
    const double y2 = g2 * u + b2;
    const double y3 = g3 * u + b3;
    const double y4 = g4 * u + b4;
    s1 = velmor::flushBelowStateFloor (2.0 * y1 - s1);
    s2 = velmor::flushBelowStateFloor (2.0 * y2 - s2);
    s3 = velmor::flushBelowStateFloor (2.0 * y3 - s3);
    s4 = velmor::flushBelowStateFloor (2.0 * y4 - s4);
    const double high = u - 2.0 * y1 + y2;
    double v = y2;
    if (stage.onePoleSwitch)
        v = stage.response == 1 ? u - y1 : y1;
    else if (stage.response == 1)
        v = high;
    else if (stage.response == 2)
        v = stage.steep ? y2 - 2.0 * y3 + y4 : y1 - y2;
    else if (stage.response == 4)
        v = y2 + high;
    else if (stage.response == 5)
        v = y2 + high - 2.0 * (y1 - y2);
    else if (stage.steep)
        v = y4;
    const double out = ((v - stage.previousOutput) * stage.emphasis + v) * stage.outputGain;
    stage.previousOutput = v;
    if (!std::isfinite (out) || !std::isfinite (s4))
    {
        stage.clearStates();
        return 0.0f;
    }
    return static_cast<float> (out);
}

struct BiquadCase
{
    int response;
    bool steep;
    bool onePoleSwitch;
    double cutoffHz;
    double resonance;
};

TEST (ResponseStageRuns, DefaultStageRunsMatchItsOneStateFormInEveryForm)
{
    const BiquadCase cases[]{
        { 0, false, false, 1000.0, 0.0 }, { 0, true, false, 1000.0, 1.0 },  { 1, false, false, 300.0, 0.5 },
        { 2, false, false, 2000.0, 0.7 }, { 2, true, false, 2000.0, 0.7 },  { 4, false, false, 800.0, 0.9 },
        { 5, false, false, 5000.0, 0.3 }, { 3, true, false, 12000.0, 0.2 }, { 0, false, true, 1500.0, 0.4 },
        { 1, false, true, 1500.0, 0.4 },
    };
    for (const auto& c : cases)
    {
        ResponseBiquadStage stage;
        stage.prepare (96000.0);
        stage.design (c.response, c.steep, c.cutoffHz, c.resonance);
        stage.onePoleSwitch = c.onePoleSwitch;
        expectBothFormsMatch<ResponseBiquadStage> (stage,
                                                   velmor::runResponseBiquad,
                                                   velmor::runResponseBiquadPortable,
                                                   referenceBiquadSample,
                                                   "response " + std::to_string (c.response) +
                                                       (c.steep ? ", steep" : "") +
                                                       (c.onePoleSwitch ? ", one-pole" : ""));
    }
}

TEST (ResponseStageRuns, CascadeRunsMatchItsSamplesForEveryStageIndexInEveryForm)
{
    // A float input cannot overflow the stage (a non-finite one counts as
    // 0), so the poisoned cases start from infinite states, which turn the
    // first output non-finite and clear the stage at the start of a run.
    for (int index = 0; index <= 16; ++index)
        for (const auto& [resonance, poisoned] :
             { std::pair{ 0.0, false }, std::pair{ 0.9, false }, std::pair{ 0.5, true } })
        {
            ResponseCascadeStage stage;
            stage.prepare (48000.0);
            // Every section holds states, so that a clear must reach those
            // the stage index leaves alone too.
            stage.design (3, 3000.0, 0.5);
            for (int i = 0; i < 200; ++i)
                stage.process (std::sin (0.07 * i));
            stage.design (index, 1200.0, resonance);
            if (poisoned)
            {
                constexpr double infinity = std::numeric_limits<double>::infinity();
                stage.sections[0] = { infinity, -infinity };
                stage.onePoleState = infinity;
            }
            expectBothFormsMatch<ResponseCascadeStage> (
                stage,
                velmor::runResponseCascade,
                velmor::runResponseCascadePortable,
                [] (ResponseCascadeStage& s, float x) { return static_cast<float> (s.process (x)); },
                "index " + std::to_string (index) + ", resonance " + std::to_string (resonance) +
                    (poisoned ? ", infinite states" : ""));
        }
}

/** One run of `input` apart from its output through `run`, against a copy
    of `prepared` stepped once a sample: the first sample whose output
    differs, input.size() when only the states differ, or -1. */
template <typename Record, typename Step>
long firstDifferenceOfOneRun (const Record& prepared, RunForm<Record> run, Step step, const std::vector<float>& input)
{
    Record ran = prepared;
    Record stepped = prepared;
    std::vector<float> output (input.size(), 7.0f);
    run (ran, input.data(), output.data(), static_cast<int> (input.size()));
    for (size_t i = 0; i < input.size(); ++i)
        if (bitsOf (output[i]) != bitsOf (step (stepped, input[i])))
            return static_cast<long> (i);
    return sameStates (ran, stepped) ? -1 : static_cast<long> (input.size());
}

/** Takes `record` through a tone with `step`, so that every state holds a
    value, then expects one run of `input` apart from its output to give
    what its samples give. */
template <typename Record, typename Step>
void expectOneRunMatches (
    Record record, RunForm<Record> run, Step step, const std::vector<float>& input, const std::string& label)
{
    for (int i = 0; i < 100; ++i)
        step (record, static_cast<float> (std::sin (0.05 * i)));
    EXPECT_EQ (firstDifferenceOfOneRun<Record> (record, run, step, input), -1) << label;
}

/** The stage a case runs. */
enum class StageKind
{
    steepLowPass,
    steepBandPass,
    tabled,
    defaultStage,
    cascade
};

/** What one sample of a run holds where the rest is a tone. */
enum class Event
{
    infinity,
    nan,
    largestFloats ///< finite inputs whose resonant outputs overflow a float
};

struct NonFiniteRunCase
{
    StageKind stage;
    Event event;
    int at; ///< the sample of the 16 that holds the event
};

std::vector<float> runInputWith (Event event, int at)
{
    std::vector<float> input (16);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = 0.6f * static_cast<float> (std::sin (0.3 * static_cast<double> (i)));
    constexpr float largest = std::numeric_limits<float>::max();
    switch (event)
    {
        case Event::infinity:
            input[static_cast<size_t> (at)] = std::numeric_limits<float>::infinity();
            break;
        case Event::nan:
            input[static_cast<size_t> (at)] = std::numeric_limits<float>::quiet_NaN();
            break;
        case Event::largestFloats:
            for (size_t i = static_cast<size_t> (at); i < input.size(); ++i)
                input[i] = i % 2 == 0 ? largest : -largest;
            break;
    }
    return input;
}

/** Runs apart from their inputs check once a run: where a sample turns an
    output non-finite (or a float overflows), the run must still give what
    the samples give, the clear at that sample included. */
TEST (ResponseStageRuns, RunsApartFromTheirInputsMatchTheirSamplesWhereASampleGoesNonFinite)
{
    std::vector<NonFiniteRunCase> cases;
    for (const StageKind stage : { StageKind::steepLowPass,
                                   StageKind::steepBandPass,
                                   StageKind::tabled,
                                   StageKind::defaultStage,
                                   StageKind::cascade })
    {
        for (const int at : { 0, 7, 15 })
        {
            cases.push_back ({ stage, Event::infinity, at });
            cases.push_back ({ stage, Event::nan, at });
        }
        cases.push_back ({ stage, Event::largestFloats, 4 });
    }
    const auto floatStep = [] (auto& record, float x) { return static_cast<float> (record.process (x)); };
    for (const auto& c : cases)
    {
        const auto input = runInputWith (c.event, c.at);
        const std::string label = "stage " + std::to_string (static_cast<int> (c.stage)) + ", event " +
                                  std::to_string (static_cast<int> (c.event)) + " at " + std::to_string (c.at);
        switch (c.stage)
        {
            case StageKind::steepLowPass:
            case StageKind::steepBandPass:
            {
                SteepKernel kernel;
                kernel.prepare (48000.0);
                kernel.design (c.stage == StageKind::steepLowPass ? 0 : 2, 1500.0, 0.3);
                expectOneRunMatches (kernel, velmor::runSteepKernel, floatStep, input, label);
                expectOneRunMatches (
                    kernel, velmor::runSteepKernelPortable, floatStep, input, label + ", the SSE2 form");
                break;
            }
            case StageKind::tabled:
            {
                TabledResponseStage stage;
                stage.prepare (48000.0);
                stage.design (1500.0, 0.9, 0.4);
                expectOneRunMatches (stage, velmor::runTabledStage, floatStep, input, label);
                break;
            }
            case StageKind::defaultStage:
            {
                ResponseBiquadStage stage;
                stage.prepare (48000.0);
                stage.design (0, false, 1500.0, 1.0);
                expectOneRunMatches (stage, velmor::runResponseBiquad, referenceBiquadSample, input, label);
                break;
            }
            case StageKind::cascade:
            {
                ResponseCascadeStage stage;
                stage.prepare (48000.0);
                stage.design (3, 1500.0, 0.9);
                expectOneRunMatches (stage, velmor::runResponseCascade, floatStep, input, label);
                break;
            }
        }
    }
}

/** The default stage's sample also clears where its last state alone turns
    non-finite: with no feedback (resonance 0) a last state near the top of
    the double range overflows on a sample whose low-pass output stays
    small, so a run that checked its outputs only would keep the infinite
    state when that sample ends the run. */
TEST (ResponseStageRuns, TheDefaultStageClearsWhereOnlyItsLastStateOverflows)
{
    ResponseBiquadStage stage;
    stage.prepare (48000.0);
    stage.design (0, false, 1000.0, 0.0);
    stage.states = { 0.0, 0.0, 0.0, 1.0e308 };

    ResponseBiquadStage stepped = stage;
    ASSERT_EQ (referenceBiquadSample (stepped, 0.25f), 0.0f);
    ASSERT_TRUE (stepped.isAtRest()) << "the case must clear the stage";

    for (const size_t frames : { 1u, 16u })
        EXPECT_EQ (firstDifferenceOfOneRun<ResponseBiquadStage> (
                       stage, velmor::runResponseBiquad, referenceBiquadSample, std::vector<float> (frames, 0.25f)),
                   -1)
            << frames << " frames";
}

// ---- paired runs: two records side by side ----

template <typename Record>
using PairRunForm = void (*) (Record&, const float*, float*, Record&, const float*, float*, int);

/** testInput from sample `from` on, wrapping: the second record's input,
    whose silences and non-finite samples fall elsewhere than the first's. */
std::vector<float> rotatedInput (size_t from)
{
    auto input = testInput();
    std::rotate (input.begin(), input.begin() + static_cast<long> (from), input.end());
    return input;
}

/** Runs `first` and `second` paired with `pair` over their inputs in runs
    of runLengths from its entry `lengthsFrom` on, each apart from its
    output, and a copy of each alone with `alone`; gives the first sample
    after whose run either record's outputs or states differ from its own
    run's, or where a run wrote past its end, or -1. */
template <typename Record>
long firstPairDifference (const Record& first,
                          const Record& second,
                          PairRunForm<Record> pair,
                          RunForm<Record> alone,
                          const std::vector<float>& inputA,
                          const std::vector<float>& inputB,
                          size_t lengthsFrom = 0)
{
    constexpr float untouched = 7.0f;
    Record a = first, b = second, soloA = first, soloB = second;
    const size_t total = inputA.size();
    std::vector<float> outA (total + 1, untouched), outB (outA), wantA (total), wantB (total);
    size_t at = 0;
    for (size_t r = lengthsFrom; at < total; ++r)
    {
        const size_t length = std::min (static_cast<size_t> (runLengths[r % runLengths.size()]), total - at);
        const int n = static_cast<int> (length);
        pair (a, inputA.data() + at, outA.data() + at, b, inputB.data() + at, outB.data() + at, n);
        alone (soloA, inputA.data() + at, wantA.data() + at, n);
        alone (soloB, inputB.data() + at, wantB.data() + at, n);
        for (size_t i = at; i < at + length; ++i)
            if (bitsOf (outA[i]) != bitsOf (wantA[i]) || bitsOf (outB[i]) != bitsOf (wantB[i]))
                return static_cast<long> (i);
        if (bitsOf (outA[at + length]) != bitsOf (untouched) || bitsOf (outB[at + length]) != bitsOf (untouched) ||
            !sameStates (a, soloA) || !sameStates (b, soloB))
            return static_cast<long> (at + length);
        at += length;
    }
    return -1;
}

/** A cascade designed for a stage index after a tone through every section. */
ResponseCascadeStage cascadeAt (int index, double cutoffHz, double resonance, bool poisoned)
{
    ResponseCascadeStage stage;
    stage.prepare (48000.0);
    stage.design (3, 3000.0, 0.5);
    for (int i = 0; i < 200; ++i)
        stage.process (std::sin (0.07 * i));
    stage.design (index, cutoffHz, resonance);
    if (poisoned)
        stage.sections[0] = { std::numeric_limits<double>::infinity(), 1.0 };
    return stage;
}

/** A steep kernel on a response after a tone through both cascades. */
SteepKernel steepAt (int response, double cutoffHz, bool poisoned)
{
    SteepKernel kernel;
    kernel.prepare (48000.0);
    kernel.design (4, 2000.0, 0.5);
    for (int i = 0; i < 300; ++i)
        kernel.process (std::sin (0.05 * i));
    kernel.design (response, cutoffHz, 0.3);
    if (poisoned)
        for (auto* cascade : { &kernel.cascadeA, &kernel.cascadeB })
            cascade->states[4] = { std::numeric_limits<double>::quiet_NaN(), 0.0 };
    return kernel;
}

struct CascadePairCase
{
    int firstIndex;
    int secondIndex;
    bool secondPoisoned;
};

/** Each record of a paired cascade run gives what its own run gives, the
    records designed apart: every two-pole family and order, a record whose
    states are infinite, and records the check refuses (other orders,
    families or the one-pole), which the paired run hands to their own runs. */
TEST (ResponseStagePairedRuns, EachCascadeOfAPairMatchesItsOwnRun)
{
    std::vector<CascadePairCase> cases;
    for (int index = 0; index <= 16; ++index)
    {
        cases.push_back ({ index, index, false });
        cases.push_back ({ index, index, true });
    }
    for (const auto& refused : { CascadePairCase{ 3, 2, false },
                                 CascadePairCase{ 3, 7, false },
                                 CascadePairCase{ 1, 0, false },
                                 CascadePairCase{ 12, 15, true } })
        cases.push_back (refused);
    const auto inputB = rotatedInput (500);
    for (const auto& c : cases)
    {
        const auto first = cascadeAt (c.firstIndex, 1200.0, 0.9, false);
        const auto second = cascadeAt (c.secondIndex, 300.0, 0.2, c.secondPoisoned);
        EXPECT_EQ (firstPairDifference<ResponseCascadeStage> (
                       first, second, velmor::runResponseCascadePair, velmor::runResponseCascade, testInput(), inputB),
                   -1)
            << "indices " << c.firstIndex << " and " << c.secondIndex << (c.secondPoisoned ? ", poisoned" : "");
    }
}

struct SteepPairCase
{
    int firstResponse;
    int secondResponse;
    bool secondPoisoned;
};

/** The same for the steep split: the low-pass (and the responses that run
    as it) and the high-pass at cutoffs apart, a record with NaN states, and
    the two-cascade responses and mixed ones that run alone. */
TEST (ResponseStagePairedRuns, EachSteepKernelOfAPairMatchesItsOwnRun)
{
    const SteepPairCase cases[]{
        { 0, 0, false }, { 0, 0, true },  { 1, 1, false }, { 1, 1, true },  { 6, 0, false },
        { 0, 1, false }, { 2, 2, false }, { 4, 4, true },  { 0, 2, false },
    };
    const auto inputB = rotatedInput (777);
    for (const auto& c : cases)
    {
        const auto first = steepAt (c.firstResponse, 1500.0, false);
        const auto second = steepAt (c.secondResponse, 9000.0, c.secondPoisoned);
        EXPECT_EQ (firstPairDifference<SteepKernel> (
                       first, second, velmor::runSteepKernelPair, velmor::runSteepKernel, testInput(), inputB),
                   -1)
            << "responses " << c.firstResponse << " and " << c.secondResponse << (c.secondPoisoned ? ", poisoned" : "");
    }
}

/** A state value that a run must check: not finite, or finite but so large
    that the section's next values overflow. */
enum class OddState
{
    nanFirst,     ///< ic1 NaN
    infiniteTwo,  ///< ic2 +inf
    hugeFinite,   ///< both 1e308
    hugeOpposite, ///< ic1 -1e308, ic2 1e308
};

struct SteepOddStateCase
{
    int response;
    bool oddFirst; ///< the first kernel of the pair holds the odd state, else the second
    size_t section;
    OddState odd;
};

/** steepAt's kernel with one section of the cascade its response runs set
    to an odd state. */
SteepKernel steepWithOddState (int response, double cutoffHz, size_t section, OddState odd)
{
    auto kernel = steepAt (response, cutoffHz, false);
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    auto& state = (response == 1 ? kernel.cascadeB : kernel.cascadeA).states[section];
    switch (odd)
    {
        case OddState::nanFirst:
            state[0] = nan;
            break;
        case OddState::infiniteTwo:
            state[1] = inf;
            break;
        case OddState::hugeFinite:
            state = { 1.0e308, 1.0e308 };
            break;
        case OddState::hugeOpposite:
            state = { -1.0e308, 1.0e308 };
            break;
    }
    return kernel;
}

/** Either kernel of a pair with an odd state in a section of its first
    half, its second half or its last section, the other kernel sound: each
    must give what its own run gives (which clears where an output is not
    finite), and the sound one must run on as if alone. */
TEST (ResponseStagePairedRuns, EachSteepKernelOfAPairMatchesItsOwnRunWhereEitherHoldsAnOddState)
{
    std::vector<SteepOddStateCase> cases;
    for (const int response : { 0, 1, 6 })
        for (const bool oddFirst : { true, false })
            for (const size_t section : { 2u, 7u, 9u })
                for (const OddState odd :
                     { OddState::nanFirst, OddState::infiniteTwo, OddState::hugeFinite, OddState::hugeOpposite })
                    cases.push_back ({ response, oddFirst, section, odd });
    const auto inputB = rotatedInput (333);
    for (const auto& c : cases)
    {
        const auto odd = steepWithOddState (c.response, c.oddFirst ? 1500.0 : 9000.0, c.section, c.odd);
        const auto sound = steepAt (c.response, c.oddFirst ? 9000.0 : 1500.0, false);
        const auto& first = c.oddFirst ? odd : sound;
        const auto& second = c.oddFirst ? sound : odd;
        for (const size_t from : { 0u, 1u, 7u })
            EXPECT_EQ (
                firstPairDifference<SteepKernel> (
                    first, second, velmor::runSteepKernelPair, velmor::runSteepKernel, testInput(), inputB, from),
                -1)
                << "response " << c.response << ", odd state in the " << (c.oddFirst ? "first" : "second")
                << " kernel's section " << c.section << ", kind " << static_cast<int> (c.odd) << ", runs from " << from;
    }
}

/** Noise broken by silences of growing length, so that a tail falls
    through the state floor again and again at other phases; `quiet` false
    gives the noise throughout. */
std::vector<float> fallingTails (bool quiet)
{
    std::mt19937 random (90210);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> v;
    for (int burst = 0; burst < 6; ++burst)
    {
        for (int i = 0; i < 200 + 37 * burst; ++i)
            v.push_back (noise (random));
        for (int i = 0; i < 2500 + 400 * burst; ++i)
            v.push_back (quiet ? 0.0f : noise (random));
    }
    return v;
}

struct SteepFloorCase
{
    int response;
    double cutoffHz;
    double rate;
};

/** A paired steep run whose first record's tails fall through the state
    floor while the second's input never stops: the pair must flush the
    first record's states just where its own run does, whichever of a
    section's two states comes under the floor first, and keep the second's
    as its own run keeps them. Runs start at each entry of runLengths. */
TEST (ResponseStagePairedRuns, EachSteepKernelOfAPairMatchesItsOwnRunWhereItsStatesFallThroughTheFloor)
{
    const SteepFloorCase cases[]{
        { 0, 150.0, 48000.0 },   { 0, 1500.0, 48000.0 }, { 0, 6000.0, 44100.0 },
        { 0, 19000.0, 48000.0 }, { 0, 700.0, 96000.0 },  { 1, 150.0, 48000.0 },
        { 1, 2500.0, 48000.0 },  { 1, 9000.0, 96000.0 }, { 6, 3000.0, 192000.0 },
    };
    const auto tails = fallingTails (true);
    const auto steady = fallingTails (false);
    for (const auto& c : cases)
        for (size_t from = 0; from < runLengths.size(); from += 3)
        {
            SteepKernel first;
            first.prepare (c.rate);
            first.design (c.response, c.cutoffHz, 0.5);
            SteepKernel second = first;
            second.design (c.response, c.cutoffHz * 1.3, 0.5);
            EXPECT_EQ (firstPairDifference<SteepKernel> (
                           first, second, velmor::runSteepKernelPair, velmor::runSteepKernel, tails, steady, from),
                       -1)
                << "response " << c.response << " at " << c.cutoffHz << " Hz, " << c.rate << " Hz, runs from " << from;
        }
}

/** The same for the tabled stage, whose designs always pair: cutoffs,
    resonances and amounts apart, and a record whose high-pass state is
    infinite. */
TEST (ResponseStagePairedRuns, EachTabledStageOfAPairMatchesItsOwnRun)
{
    const auto tabledAt = [] (double cutoffHz, double resonance, double amount, double rate, bool poisoned)
    {
        TabledResponseStage stage;
        stage.prepare (rate);
        stage.design (cutoffHz, resonance, amount);
        for (int i = 0; i < 200; ++i)
            stage.process (std::sin (0.07 * i));
        if (poisoned)
            stage.highPassState = std::numeric_limits<double>::infinity();
        return stage;
    };
    const auto inputB = rotatedInput (321);
    for (const bool poisoned : { false, true })
        for (const auto& [first, second] :
             { std::pair{ tabledAt (1000.0, 0.0, 0.0, 48000.0, false), tabledAt (25.0, 0.5, 0.3, 48000.0, poisoned) },
               std::pair{ tabledAt (18000.0, 1.0, 1.0, 96000.0, false),
                          tabledAt (1500.0, 0.9, 0.4, 96000.0, poisoned) } })
            EXPECT_EQ (firstPairDifference<TabledResponseStage> (
                           first, second, velmor::runTabledStagePair, velmor::runTabledStage, testInput(), inputB),
                       -1)
                << first.cachedCutoffHz << " and " << second.cachedCutoffHz << " Hz" << (poisoned ? ", poisoned" : "");
}

/** A default stage on a response, its cutoff and resonance scaled by
    `designScale`, after a tone; `lastStateHuge` sets its last state near
    the top of the double range, which overflows on the next sample (where
    the output may stay small: with no feedback it does not read the last
    state). */
ResponseBiquadStage biquadAt (const BiquadCase& c, double designScale, bool lastStateHuge)
{
    ResponseBiquadStage stage;
    stage.prepare (96000.0);
    stage.design (c.response, c.steep, c.cutoffHz * designScale, c.resonance * designScale);
    stage.onePoleSwitch = c.onePoleSwitch;
    for (int i = 0; i < 100; ++i)
        stage.process (static_cast<float> (std::sin (0.05 * i)));
    if (lastStateHuge)
        stage.states[3] = 1.0e308;
    return stage;
}

/** The same for the default stage: every output it hands on, designs apart,
    a record whose last state overflows on the one sample of a run (only
    the end-of-run check of that state sees it where there is no feedback),
    and outputs apart, which run alone. */
TEST (ResponseStagePairedRuns, EachDefaultStageOfAPairMatchesItsOwnRun)
{
    const BiquadCase cases[]{
        { 0, false, false, 1000.0, 0.0 }, { 0, true, false, 1000.0, 1.0 },  { 1, false, false, 300.0, 0.5 },
        { 2, false, false, 2000.0, 0.7 }, { 2, true, false, 2000.0, 0.7 },  { 4, false, false, 800.0, 0.9 },
        { 5, false, false, 5000.0, 0.3 }, { 3, true, false, 12000.0, 0.2 }, { 0, false, true, 1500.0, 0.4 },
        { 1, false, true, 1500.0, 0.4 },
    };
    const auto inputB = rotatedInput (999);
    for (const auto& c : cases)
        for (const bool huge : { false, true })
            EXPECT_EQ (firstPairDifference<ResponseBiquadStage> (biquadAt (c, 1.0, false),
                                                                 biquadAt (c, 0.5, huge),
                                                                 velmor::runResponseBiquadPair,
                                                                 velmor::runResponseBiquad,
                                                                 testInput(),
                                                                 inputB,
                                                                 huge ? 1 : 0),
                       -1)
                << "response " << c.response << (c.steep ? ", steep" : "") << (c.onePoleSwitch ? ", one-pole" : "")
                << (huge ? ", last state huge" : "");
    const BiquadCase lowPass{ 0, false, false, 1000.0, 0.5 }, highPass{ 1, false, false, 1000.0, 0.5 };
    EXPECT_EQ (firstPairDifference<ResponseBiquadStage> (biquadAt (lowPass, 1.0, false),
                                                         biquadAt (highPass, 1.0, false),
                                                         velmor::runResponseBiquadPair,
                                                         velmor::runResponseBiquad,
                                                         testInput(),
                                                         inputB),
               -1)
        << "a low-pass beside a high-pass";
}

/** Which records the paired runs take: the same form of run whatever the
    designs; never without AVX. */
TEST (ResponseStagePairedRuns, RecordsPairOnlyWhereTheirRunsAgree)
{
#if VELMOR_HAS_SECTION_VEX_CLONE
    const bool avx = velmor::sectionVexFormAvailable;
#else
    const bool avx = false;
#endif
    struct Case
    {
        int first;
        int second;
        bool pairs;
    };
    // Cascade stage indices: 3 and 2 low-pass orders 3 and 2, 7 the
    // high-pass of order 3, 0 and 4 the one-poles, 10 and 13 band-pass and
    // notch of order 3.
    for (const Case c : { Case{ 3, 3, true },
                          Case{ 10, 10, true },
                          Case{ 16, 16, true },
                          Case{ 3, 2, false },
                          Case{ 3, 7, false },
                          Case{ 10, 13, false },
                          Case{ 0, 0, false },
                          Case{ 4, 4, false } })
        EXPECT_EQ (velmor::responseCascadesPair (cascadeAt (c.first, 1200.0, 0.9, false),
                                                 cascadeAt (c.second, 300.0, 0.1, false)),
                   c.pairs && avx)
            << "cascade indices " << c.first << " and " << c.second;
    // Steep responses: 6 runs as the low-pass, 2 and 4 run both cascades.
    for (const Case c : { Case{ 0, 0, true },
                          Case{ 1, 1, true },
                          Case{ 6, 0, true },
                          Case{ 0, 1, false },
                          Case{ 2, 2, false },
                          Case{ 4, 4, false },
                          Case{ 0, 4, false } })
        EXPECT_EQ (velmor::steepKernelsPair (steepAt (c.first, 1500.0, false), steepAt (c.second, 300.0, false)),
                   c.pairs && avx)
            << "steep responses " << c.first << " and " << c.second;
    EXPECT_EQ (velmor::tabledStagesPair (TabledResponseStage{}, TabledResponseStage{}), avx);
    // Default stages pair where they hand on the same output.
    const BiquadCase steepLow{ 0, true, false, 1000.0, 0.5 }, plainLow{ 0, false, false, 3000.0, 0.1 },
        onePoleLow{ 0, false, true, 1000.0, 0.5 };
    EXPECT_EQ (velmor::responseBiquadsPair (biquadAt (steepLow, 1.0, false), biquadAt (steepLow, 0.5, false)), avx);
    EXPECT_EQ (velmor::responseBiquadsPair (biquadAt (plainLow, 1.0, false), biquadAt (plainLow, 0.3, false)), avx);
    EXPECT_FALSE (velmor::responseBiquadsPair (biquadAt (steepLow, 1.0, false), biquadAt (plainLow, 1.0, false)));
    EXPECT_FALSE (velmor::responseBiquadsPair (biquadAt (onePoleLow, 1.0, false), biquadAt (plainLow, 1.0, false)));
}

} // namespace
