#include "engine/filters/FilterKernelPairs.h"
#include "engine/filters/FilterKernels.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

// Every kernel row's run of frames against its sample step on the same inputs,
// one by one, straight on the kernel bank: the outputs, the record (design,
// drive cache and states, bit for bit) and the held bits must agree after
// every run. The inputs reach what the filter channel never hands a run
// (zeros, subnormals, NaN, infinities, values that overflow the states), the
// drive moves between runs and states are made non-finite from outside, so
// that every clear and cache of the sample step is met inside a run.

namespace
{

using velmor::FilterKernelBank;
using velmor::FilterKernelDesign;
using velmor::FilterKernelSample;

constexpr float nanF = std::numeric_limits<float>::quiet_NaN();
constexpr float infF = std::numeric_limits<float>::infinity();
constexpr double nanD = std::numeric_limits<double>::quiet_NaN();
constexpr double infD = std::numeric_limits<double>::infinity();

/** Writes a non-finite or overflowing value into one of the record's states. */
using Poison = std::function<void (FilterKernelBank&)>;

struct KernelRunCase
{
    std::string label;
    int kernel;
    int response = 0;
    bool secondStage = false;
    float cutoffHz = 1200.0f;
    float resonance = 0.6f;
    float balance = 0.5f;
    Poison poison;
    double sampleRate = 48000.0;
    float vowelPosition = 0.5f;
    float vowelStructure = 0.5f;
    Poison shape{}; ///< applied once after the design, to reach records the table's designs never make
};

/** A formant record's resonators cut to the first `span`, as a design without the others would leave them. */
Poison formantResonatorsCutTo (int span)
{
    return [span] (FilterKernelBank& b)
    {
        auto& r = b.vectorFormants.resonators;
        for (size_t i = static_cast<size_t> (span); i < r.b0.size(); ++i)
            r.b0[i] = r.b1[i] = 0.0;
        b.vectorFormants.resonatorSpan = span;
        b.vectorFormants.staleResonators = true;
    };
}

/** All sixteen of a formant record's resonators sounding: the empty slots
    take the first ones' coefficients, a little apart. */
void formantResonatorsFilled (FilterKernelBank& b)
{
    auto& r = b.vectorFormants.resonators;
    constexpr size_t filledFrom = 6;
    for (size_t i = filledFrom; i < r.b0.size(); ++i)
    {
        r.b0[i] = 0.9 * r.b0[i - filledFrom];
        r.b1[i] = 1.1 * r.b1[i - filledFrom];
        r.a1[i] = r.a1[i - filledFrom];
        r.a2[i] = 0.999 * r.a2[i - filledFrom];
    }
    b.vectorFormants.resonatorSpan = static_cast<int32_t> (r.b0.size());
}

/** Both halves of the formant history at the input `back` samples before the
    next one (which the next sample's impulse reads when the taps reach it). */
Poison formantInputBefore (int back, double value)
{
    return [back, value] (FilterKernelBank& b)
    {
        auto& k = b.vectorFormants;
        const auto at = static_cast<size_t> ((k.writePosition - back) & (velmor::VectorFormantKernel::maximumTaps - 1));
        k.history[at] = k.history[at + velmor::VectorFormantKernel::maximumTaps] = value;
    };
}

const std::vector<KernelRunCase>& kernelRunCases()
{
    static const std::vector<KernelRunCase> cases = []
    {
        const auto svfSum = [] (FilterKernelBank& b)
        {
            // Each state finite, their sum not.
            b.vectorSvf.sections[0].ic1eq = 3.0e38f;
            b.vectorSvf.sections[1].ic2eq = 3.0e38f;
        };
        const auto svfNaN = [] (FilterKernelBank& b) { b.vectorSvf.sections[1].ic1eq = nanF; };
        std::vector<KernelRunCase> c{
            { "SVF low-pass", 1, 0, false, 1200.0f, 0.6f, 0.5f, svfSum },
            { "SVF low-pass, two sections", 1, 0, true, 900.0f, 0.95f, 0.5f, svfNaN },
            { "SVF high-pass, two sections", 1, 1, true, 2500.0f, 0.3f, 0.5f, svfSum },
            { "SVF band-pass", 1, 2, false, 700.0f, 0.8f, 0.5f, svfNaN },
            { "ladder 6", 2, 0, false, 1200.0f, 0.6f, 0.5f, [] (FilterKernelBank& b) { b.vectorLadder.states[2] = nanD; } },
            { "ladder 12", 3, 0, false, 400.0f, 1.0f, 0.5f, [] (FilterKernelBank& b) { b.vectorLadder.states[0] = infD; } },
            { "ladder 18", 4, 0, false, 3000.0f, 0.2f, 0.5f, [] (FilterKernelBank& b) { b.vectorLadder.states[3] = nanD; } },
            { "ladder 24", 5, 0, false, 900.0f, 0.97f, 0.5f, [] (FilterKernelBank& b) { b.vectorLadder.states[1] = -infD; } },
            { "Resonant A", 6, 0, false, 1200.0f, 0.6f, 0.5f, [] (FilterKernelBank& b) { b.vectorResonant.states[1] = nanD; } },
            { "Resonant E", 7, 0, false, 500.0f, 0.99f, 0.5f, [] (FilterKernelBank& b) { b.vectorResonant.states[3] = infD; } },
            { "Resonant M", 8, 0, false, 2500.0f, 0.1f, 0.5f, [] (FilterKernelBank& b) { b.vectorResonant.states[0] = nanD; } },
            { "Ring", 9, 0, false, 330.0f, 0.0f, 0.5f, [] (FilterKernelBank& b) { b.vectorRing.phase = nanD; } },
            { "Formants", 10, 0, false, 1000.0f, 0.7f, 0.5f,
              [] (FilterKernelBank& b) { b.vectorFormants.history[b.vectorFormants.writePosition + 5] = nanD; } },
            // A second state turns the output non-finite only on the run's
            // second sample, past the first one that settles the run.
            { "Formants at 96 kHz, a resonator turned infinite", 10, 0, false, 1000.0f, 0.45f, 0.5f,
              [] (FilterKernelBank& b) { b.vectorFormants.resonators.s2[3] = infD; }, 96000.0, 0.3f, 0.8f },
            { "Formants, a resonator's states overflowing", 10, 0, false, 1000.0f, 0.9f, 0.5f,
              [] (FilterKernelBank& b)
              {
                  b.vectorFormants.resonators.s1[9] = 1.0e308;
                  b.vectorFormants.resonators.s2[9] = -1.0e308;
              },
              48000.0, 1.0f, 0.0f },
            { "Formants, an input the impulse still reads turned NaN", 10, 0, false, 1000.0f, 0.2f, 0.5f,
              formantInputBefore (7, nanD), 48000.0, 0.9f, 0.1f },
            // 128 taps: each sample reads the whole ring of inputs, each from
            // one half of the history or the other by the write position.
            // One half of an older input is poisoned: a sample reads it only
            // once the write position has wrapped below it.
            { "Formants at 384 kHz, one half of the history turned infinite", 10, 0, false, 1000.0f, 0.6f, 0.5f,
              [] (FilterKernelBank& b)
              {
                  auto& k = b.vectorFormants;
                  k.history[static_cast<size_t> ((k.writePosition - 10) & 127)] = infD;
              },
              384000.0, 0.55f, 0.45f },
            // Eight taps (8 kHz) and 32 (64 kHz): the fewest and a middle count the registers hold.
            { "Formants at 8 kHz", 10, 0, false, 1000.0f, 0.8f, 0.5f, formantInputBefore (3, nanD), 8000.0, 0.05f, 0.95f },
            { "Formants at 64 kHz", 10, 0, false, 1000.0f, 0.15f, 0.5f,
              [] (FilterKernelBank& b) { b.vectorFormants.resonators.s2[6] = -infD; }, 64000.0, 0.65f, 0.35f },
            { "Formants, sixteen resonators", 10, 0, false, 1000.0f, 0.3f, 0.5f,
              formantInputBefore (2, infD), 96000.0, 0.7f, 0.3f, formantResonatorsFilled },
            { "Formants, two resonators", 10, 0, false, 1000.0f, 0.6f, 0.5f,
              [] (FilterKernelBank& b) { b.vectorFormants.resonators.s2[1] = nanD; }, 48000.0, 0.1f, 0.6f,
              formantResonatorsCutTo (2) },
            { "Formants, six resonators", 10, 0, false, 1000.0f, 0.0f, 0.5f,
              [] (FilterKernelBank& b) { b.vectorFormants.resonators.s1[5] = -infD; }, 48000.0, 0.75f, 1.0f,
              formantResonatorsCutTo (6) },
            { "Formants, no resonators", 10, 0, false, 1000.0f, 0.5f, 0.5f, formantInputBefore (1, -infD), 48000.0,
              0.5f, 0.5f, formantResonatorsCutTo (0) },
            { "Contour 24, notch", 11, 0, false, 1200.0f, 0.9f, 0.5f, [] (FilterKernelBank& b) { b.contour24.sections[1].ic2 = nanD; } },
            { "Contour 24, low-pass", 11, 0, false, 800.0f, 0.995f, 0.0f, [] (FilterKernelBank& b) { b.contour24.sections[0].ic1 = infD; } },
            { "Contour 24, NaN balance", 11, 0, false, 800.0f, 0.5f, nanF, [] (FilterKernelBank& b) { b.contour24.sections[0].ic2 = nanD; } },
            // Finite, but doubling the band overflows: the first section clears
            // while its output is still finite, and the second must not take it.
            { "Contour 24, a first section near the largest doubles", 11, 0, false, 1200.0f, 0.9f, 0.5f,
              [] (FilterKernelBank& b) { b.contour24.sections[0].ic1 = 1.5e308; } },
            { "Contour Shelf, boost", 12, 0, false, 1500.0f, 0.7f, 1.0f, [] (FilterKernelBank& b) { b.contourShelf.section.ic1 = nanD; } },
            { "Contour Shelf, centre", 12, 0, false, 1500.0f, 0.7f, 0.5f, [] (FilterKernelBank& b) { b.contourShelf.section.ic2 = infD; } },
            { "Contour Shelf, NaN balance", 12, 0, false, 1500.0f, 0.7f, nanF, [] (FilterKernelBank& b) { b.contourShelf.section.ic1 = infD; } },
            { "Contour State low-pass, two sections", 13, 0, true, 900.0f, 0.8f, 0.2f,
              [] (FilterKernelBank& b) { b.contourState.sections[1].band = nanD; } },
            { "Contour State high-pass", 13, 1, false, 2000.0f, 0.5f, 1.0f, [] (FilterKernelBank& b) { b.contourState.sections[0].low = infD; } },
            // The unused second section keeps a state from an earlier design: a clear takes it too.
            { "Contour State high-pass, a stale second section", 13, 1, false, 1500.0f, 0.7f, 0.3f,
              [] (FilterKernelBank& b) { b.contourState.sections[1].band = 0.25; } },
            { "Contour State band-pass, NaN balance", 13, 2, true, 600.0f, 0.95f, nanF,
              [] (FilterKernelBank& b) { b.contourState.sections[0].band = -infD; } },
            { "Contour One low-pass", 14, 0, false, 1200.0f, 0.0f, 0.5f, [] (FilterKernelBank& b) { b.contourOne.state = nanD; } },
            { "Contour One high-pass", 14, 1, false, 300.0f, 0.0f, 0.5f, [] (FilterKernelBank& b) { b.contourOne.previousInput = infD; } },
        };
        return c;
    }();
    return cases;
}

/** A tone with, now and then, what a run meets only from other owners:
    zeros, subnormals, tiny and overflowing values, NaN and infinities. */
float inputAt (int n, bool onlyNormal)
{
    const float tone = static_cast<float> (0.7 * std::sin (0.0301 * n) + 0.3 * std::sin (0.411 * n));
    if (onlyNormal)
        return tone == 0.0f ? 1.0e-3f : tone;
    const int place = n % 211;
    // A stretch so quiet that the states sink under their floors, and a
    // steady one so loud that two finite states overflow when summed.
    if (place >= 110 && place < 140)
        return 1.0e-33f;
    if (place >= 140 && place < 150)
        return place % 2 == 0 ? 2.0e-38f : -3.0e-38f; // just above the subnormals
    if (place >= 160 && place < 185)
        return 1.7e38f;
    switch (place)
    {
        case 17: return 0.0f;
        case 40: return 1.0e-40f;
        case 63: return 3.0e38f;
        case 64: return -3.0e38f;
        case 101: return 1.0e30f;
        case 150: return nanF;
        case 190: return infF;
        default: return tone;
    }
}

/** The drives of successive runs: transparent, shaping, under unity, not a number. */
constexpr std::array<float, 6> runDrives{ 1.0f, 4.0f, 4.0f, 0.5f, nanF, 16.0f };
constexpr std::array<int, 9> runLengths{ 1, 16, 0, 2, 3, 37, 64, 5, 128 };

uint32_t bitsOf (float x)
{
    return std::bit_cast<uint32_t> (x);
}

/** A case's test name: its label and its inputs, in letters, digits and underscores. */
std::string caseName (const ::testing::TestParamInfo<std::tuple<size_t, bool>>& info)
{
    std::string name = kernelRunCases()[std::get<0> (info.param)].label + (std::get<1> (info.param) ? "_normal" : "_any");
    for (auto& ch : name)
        if (!std::isalnum (static_cast<unsigned char> (ch)))
            ch = '_';
    return name;
}

class FilterKernelRuns : public ::testing::TestWithParam<std::tuple<size_t, bool>>
{
};

TEST_P (FilterKernelRuns, ARunGivesTheSamplesOneByOneBitForBit)
{
    const auto& c = kernelRunCases()[std::get<0> (GetParam())];
    const bool onlyNormal = std::get<1> (GetParam());
    SCOPED_TRACE (c.label + (onlyNormal ? ", normal inputs" : ", every kind of input"));
    const auto& row = velmor::filterKernelRows[static_cast<size_t> (c.kernel)];

    FilterKernelBank ran;
    FilterKernelBank single;
    const FilterKernelDesign design{ .kernel = c.kernel,
                                     .response = c.response,
                                     .secondStage = c.secondStage,
                                     .cutoffHz = c.cutoffHz,
                                     .resonance = c.resonance,
                                     .vowelPosition = c.vowelPosition,
                                     .vowelStructure = c.vowelStructure };
    for (auto* bank : { &ran, &single })
    {
        bank->prepare (c.sampleRate);
        row.design (*bank, design);
        if (c.shape)
            c.shape (*bank);
        bank->heldRecords = 0;
    }

    int n = 0;
    for (int chunk = 0; chunk < 120; ++chunk)
    {
        // Now and then a state turns non-finite (or overflowing) between runs.
        if (chunk % 7 == 4)
        {
            c.poison (ran);
            c.poison (single);
        }
        const FilterKernelSample settings{ .input = 0.0f,
                                           .drive = runDrives[static_cast<size_t> (chunk / 3) % runDrives.size()],
                                           .balance = c.balance,
                                           .vowelPosition = c.vowelPosition,
                                           .vowelStructure = c.vowelStructure,
                                           .resonance = c.resonance };
        const int length = runLengths[static_cast<size_t> (chunk) % runLengths.size()];
        std::vector<float> input (static_cast<size_t> (length));
        for (auto& x : input)
            x = inputAt (n++, onlyNormal);
        std::vector<float> output (input.size() + 1, 7.0f);
        row.run (ran, settings, input.data(), output.data(), length);
        EXPECT_EQ (bitsOf (output.back()), bitsOf (7.0f)) << "run " << chunk << " wrote past its frames";
        for (int i = 0; i < length; ++i)
        {
            FilterKernelSample sample = settings;
            sample.input = input[static_cast<size_t> (i)];
            const float expected = row.process (single, sample);
            ASSERT_EQ (bitsOf (output[static_cast<size_t> (i)]), bitsOf (expected))
                << "run " << chunk << ", frame " << i << ", input " << input[static_cast<size_t> (i)];
        }
        ASSERT_TRUE (row.twins (ran, single)) << "the records differ after run " << chunk;
        ASSERT_EQ (ran.heldRecords, single.heldRecords) << "run " << chunk;
    }
}

INSTANTIATE_TEST_SUITE_P (Kernels,
                          FilterKernelRuns,
                          ::testing::Combine (::testing::Range<size_t> (0, kernelRunCases().size()), ::testing::Bool()),
                          caseName);

/** Two records of a kernel with a paired run, in different designs, drives,
    inputs and poisons, run paired against each record's own run. */
class FilterKernelPairedRuns : public ::testing::TestWithParam<std::tuple<size_t, bool>>
{
};

TEST_P (FilterKernelPairedRuns, EachRecordGetsItsOwnRunBitForBit)
{
    const auto& c = kernelRunCases()[std::get<0> (GetParam())];
    const bool onlyNormal = std::get<1> (GetParam());
    SCOPED_TRACE (c.label + (onlyNormal ? ", normal inputs" : ", every kind of input"));
    const auto& row = velmor::filterKernelRows[static_cast<size_t> (c.kernel)];

    // The second record an octave and a bit lower, its resonance and vowel elsewhere.
    const FilterKernelDesign firstDesign{ .kernel = c.kernel,
                                          .response = c.response,
                                          .secondStage = c.secondStage,
                                          .cutoffHz = c.cutoffHz,
                                          .resonance = c.resonance,
                                          .vowelPosition = c.vowelPosition,
                                          .vowelStructure = c.vowelStructure };
    FilterKernelDesign secondDesign = firstDesign;
    secondDesign.cutoffHz = 0.45f * c.cutoffHz;
    secondDesign.resonance = c.resonance > 0.5f ? c.resonance - 0.4f : c.resonance + 0.4f;
    secondDesign.vowelPosition = 1.0f - c.vowelPosition;
    FilterKernelBank first, second, firstAlone, secondAlone;
    for (auto* bank : { &first, &firstAlone })
    {
        bank->prepare (c.sampleRate);
        row.design (*bank, firstDesign);
        bank->heldRecords = 0;
    }
    for (auto* bank : { &second, &secondAlone })
    {
        bank->prepare (c.sampleRate);
        row.design (*bank, secondDesign);
        bank->heldRecords = 0;
    }
    for (auto* bank : { &first, &firstAlone, &second, &secondAlone })
        if (c.shape)
            c.shape (*bank);
    // Every kernel pairs two records of one response and as many sections or resonators.
    ASSERT_TRUE (velmor::filterKernelsRunPaired (c.kernel, first, second));

    int n = 0;
    for (int chunk = 0; chunk < 120; ++chunk)
    {
        // Each record's states turn non-finite (or overflowing) now and then, at its own times.
        if (chunk % 7 == 4)
        {
            c.poison (first);
            c.poison (firstAlone);
        }
        if (chunk % 5 == 2)
        {
            c.poison (second);
            c.poison (secondAlone);
        }
        // The second record's balance elsewhere: a shelf beside none, a
        // boost beside a pass-through of a balance that is not a number.
        const float otherBalance = std::isnan (c.balance) ? 0.5f : c.balance == 0.5f ? 0.8f : nanF;
        const auto settingsOf = [&] (int shift)
        {
            const auto& design = shift == 0 ? firstDesign : secondDesign;
            return FilterKernelSample{ .input = 0.0f,
                                       .drive = runDrives[static_cast<size_t> (chunk / 3 + shift) % runDrives.size()],
                                       .balance = shift == 0 ? c.balance : otherBalance,
                                       .vowelPosition = design.vowelPosition,
                                       .vowelStructure = design.vowelStructure,
                                       .resonance = design.resonance };
        };
        const FilterKernelSample firstSettings = settingsOf (0), secondSettings = settingsOf (1);
        const int length = runLengths[static_cast<size_t> (chunk) % runLengths.size()];
        std::vector<float> firstIn (static_cast<size_t> (length)), secondIn (firstIn.size());
        for (size_t i = 0; i < firstIn.size(); ++i, ++n)
        {
            firstIn[i] = inputAt (n, onlyNormal);
            secondIn[i] = inputAt (n + 57, onlyNormal);
        }
        std::vector<float> firstOut (firstIn.size() + 1, 7.0f), secondOut (firstOut), firstRef (firstOut),
            secondRef (firstOut);
        velmor::runFilterKernelPair (c.kernel,
                                     { first, firstSettings, firstIn.data(), firstOut.data() },
                                     { second, secondSettings, secondIn.data(), secondOut.data() },
                                     length);
        row.run (firstAlone, firstSettings, firstIn.data(), firstRef.data(), length);
        row.run (secondAlone, secondSettings, secondIn.data(), secondRef.data(), length);
        for (size_t i = 0; i <= firstIn.size(); ++i)
        {
            ASSERT_EQ (bitsOf (firstOut[i]), bitsOf (firstRef[i])) << "first record, run " << chunk << ", frame " << i;
            ASSERT_EQ (bitsOf (secondOut[i]), bitsOf (secondRef[i]))
                << "second record, run " << chunk << ", frame " << i;
        }
        ASSERT_TRUE (row.twins (first, firstAlone)) << "the first records differ after run " << chunk;
        ASSERT_TRUE (row.twins (second, secondAlone)) << "the second records differ after run " << chunk;
        ASSERT_EQ (first.heldRecords, firstAlone.heldRecords) << "run " << chunk;
        ASSERT_EQ (second.heldRecords, secondAlone.heldRecords) << "run " << chunk;
    }
}

INSTANTIATE_TEST_SUITE_P (Kernels,
                          FilterKernelPairedRuns,
                          ::testing::Combine (::testing::Range<size_t> (0, kernelRunCases().size()), ::testing::Bool()),
                          caseName);

/** Two Vector SVF or Contour State records pair only in the same response
    and section count, two Contour One records only in the same response;
    no kernel never pairs. */
TEST (FilterKernelPairedRunsEdges, RecordsPairOnlyWhereTheirLanesAgree)
{
    struct PairCase
    {
        const char* label;
        FilterKernelDesign first;
        FilterKernelDesign second;
        bool pairs;
    };
    const PairCase cases[] = {
        { "SVF low-passes, cutoffs apart",
          { .kernel = 1, .cutoffHz = 900.0f },
          { .kernel = 1, .cutoffHz = 3000.0f, .resonance = 0.9f },
          true },
        { "SVF high-passes, two sections",
          { .kernel = 1, .response = 1, .secondStage = true },
          { .kernel = 1, .response = 1, .secondStage = true },
          true },
        { "SVF low-pass beside band-pass", { .kernel = 1, .response = 0 }, { .kernel = 1, .response = 2 }, false },
        { "SVF one section beside two",
          { .kernel = 1, .secondStage = false },
          { .kernel = 1, .secondStage = true },
          false },
        { "ladder 24, cutoffs apart", { .kernel = 5, .cutoffHz = 300.0f }, { .kernel = 5, .cutoffHz = 5000.0f }, true },
        { "Ring, carriers apart", { .kernel = 9, .cutoffHz = 40.0f }, { .kernel = 9, .cutoffHz = 9000.0f }, true },
        { "Formants, vowels apart",
          { .kernel = 10, .resonance = 0.1f, .vowelPosition = 0.0f },
          { .kernel = 10, .resonance = 0.9f, .vowelPosition = 1.0f, .vowelStructure = 0.2f },
          true },
        { "Contour One low-passes, cutoffs apart",
          { .kernel = 14, .cutoffHz = 200.0f },
          { .kernel = 14, .cutoffHz = 6000.0f },
          true },
        { "Contour One high-passes", { .kernel = 14, .response = 1 }, { .kernel = 14, .response = 1 }, true },
        { "Contour One low-pass beside high-pass",
          { .kernel = 14, .response = 0 },
          { .kernel = 14, .response = 1 },
          false },
        { "Contour State band-passes, two sections",
          { .kernel = 13, .response = 2, .secondStage = true, .cutoffHz = 400.0f },
          { .kernel = 13, .response = 2, .secondStage = true, .resonance = 0.95f },
          true },
        { "Contour State low-pass beside high-pass",
          { .kernel = 13, .response = 0 },
          { .kernel = 13, .response = 1 },
          false },
        { "Contour State one section beside two",
          { .kernel = 13, .secondStage = false },
          { .kernel = 13, .secondStage = true },
          false },
        { "Contour 24, designs apart",
          { .kernel = 11, .cutoffHz = 300.0f, .resonance = 0.995f },
          { .kernel = 11, .cutoffHz = 5000.0f },
          true },
        { "Contour Shelf, designs apart",
          { .kernel = 12, .cutoffHz = 300.0f, .resonance = 0.1f },
          { .kernel = 12, .cutoffHz = 5000.0f, .resonance = 0.995f },
          true },
        { "no kernel", { .kernel = 0 }, { .kernel = 0 }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        FilterKernelBank a, b;
        a.prepare (48000.0);
        b.prepare (48000.0);
        velmor::filterKernelRows[static_cast<size_t> (c.first.kernel)].design (a, c.first);
        velmor::filterKernelRows[static_cast<size_t> (c.second.kernel)].design (b, c.second);
        EXPECT_EQ (velmor::filterKernelsRunPaired (c.first.kernel, a, b), c.pairs);
    }
}

/** Two formant records pair only when their resonators fill as many
    registers: every design of the table keeps ten, so a record cut to fewer
    is made by hand. */
TEST (FilterKernelPairedRunsEdges, FormantRecordsPairOnlyWithAsManyResonatorPairs)
{
    const auto& row = velmor::filterKernelRows[10];
    struct SpanCase
    {
        int firstSpan, secondSpan;
        bool pairs;
    };
    for (const auto& c : { SpanCase{ 10, 10, true },
                           SpanCase{ 10, 6, false },
                           SpanCase{ 2, 2, true },
                           SpanCase{ 2, 0, false },
                           SpanCase{ 0, 0, true },
                           SpanCase{ 16, 14, false },
                           SpanCase{ 16, 16, true } })
    {
        SCOPED_TRACE (std::to_string (c.firstSpan) + " beside " + std::to_string (c.secondSpan));
        FilterKernelBank a, b;
        a.prepare (48000.0);
        b.prepare (96000.0);
        row.design (a, { .kernel = 10, .resonance = 0.2f, .vowelPosition = 0.1f });
        row.design (b, { .kernel = 10, .resonance = 0.8f, .vowelStructure = 0.9f });
        for (auto [bank, span] : { std::pair{ &a, c.firstSpan }, std::pair{ &b, c.secondSpan } })
        {
            if (span > 10)
                formantResonatorsFilled (*bank);
            formantResonatorsCutTo (span) (*bank);
        }
        EXPECT_EQ (velmor::filterKernelsRunPaired (10, a, b), c.pairs);
    }
}

/** Two formant records at their own rates (tap counts, the held or the
    broadcast impulse) whose write positions stand apart, so that their
    histories wrap at different frames of a paired run: each record's
    outputs and record are those of its own run. */
TEST (FilterKernelPairedRunsEdges, FormantPairsKeepTheirOwnRatesAndWritePositions)
{
    struct RateCase
    {
        double firstRate, secondRate;
        int secondLead; ///< frames the second record runs alone first
    };
    const auto& row = velmor::filterKernelRows[10];
    for (const auto& c : { RateCase{ 48000.0, 96000.0, 37 },
                           RateCase{ 384000.0, 48000.0, 100 },
                           RateCase{ 8000.0, 64000.0, 127 },
                           RateCase{ 48000.0, 48000.0, 1 } })
    {
        SCOPED_TRACE (std::to_string (c.firstRate) + " Hz beside " + std::to_string (c.secondRate) + " Hz, " +
                      std::to_string (c.secondLead) + " frames ahead");
        FilterKernelBank first, second;
        first.prepare (c.firstRate);
        second.prepare (c.secondRate);
        const FilterKernelSample firstSettings{ .drive = 4.0f, .vowelPosition = 0.2f, .resonance = 0.7f };
        const FilterKernelSample secondSettings{ .drive = 1.0f, .vowelPosition = 0.9f, .vowelStructure = 0.1f };
        std::vector<float> lead (static_cast<size_t> (c.secondLead)), unused (lead.size());
        for (size_t i = 0; i < lead.size(); ++i)
            lead[i] = inputAt (static_cast<int> (i) + 500, true);
        row.design (first, { .kernel = 10, .resonance = 0.7f, .vowelPosition = 0.2f });
        row.run (second, secondSettings, lead.data(), unused.data(), c.secondLead);
        ASSERT_TRUE (velmor::filterKernelsRunPaired (10, first, second));
        FilterKernelBank firstAlone = first, secondAlone = second;

        int n = 0;
        for (int chunk = 0; chunk < 40; ++chunk)
        {
            const int length = runLengths[static_cast<size_t> (chunk) % runLengths.size()];
            std::vector<float> firstIn (static_cast<size_t> (length)), secondIn (firstIn.size());
            for (size_t i = 0; i < firstIn.size(); ++i, ++n)
            {
                firstIn[i] = inputAt (n, false);
                secondIn[i] = inputAt (n + 91, true);
            }
            std::vector<float> firstOut (firstIn.size()), secondOut (firstIn.size()), firstRef (firstIn.size()),
                secondRef (firstIn.size());
            velmor::runFilterKernelPair (10,
                                         { first, firstSettings, firstIn.data(), firstOut.data() },
                                         { second, secondSettings, secondIn.data(), secondOut.data() },
                                         length);
            row.run (firstAlone, firstSettings, firstIn.data(), firstRef.data(), length);
            row.run (secondAlone, secondSettings, secondIn.data(), secondRef.data(), length);
            for (size_t i = 0; i < firstIn.size(); ++i)
            {
                ASSERT_EQ (bitsOf (firstOut[i]), bitsOf (firstRef[i]))
                    << "first record, run " << chunk << ", frame " << i;
                ASSERT_EQ (bitsOf (secondOut[i]), bitsOf (secondRef[i]))
                    << "second record, run " << chunk << ", frame " << i;
            }
            ASSERT_TRUE (row.twins (first, firstAlone)) << "the first records differ after run " << chunk;
            ASSERT_TRUE (row.twins (second, secondAlone)) << "the second records differ after run " << chunk;
        }
    }
}

TEST (FilterKernelRunsEdges, ARunOfNoFramesLeavesTheBankAsItWas)
{
    for (int kernel = 1; kernel < velmor::filterKernelCount; ++kernel)
    {
        SCOPED_TRACE (velmor::filterKernelRows[static_cast<size_t> (kernel)].name);
        const auto& row = velmor::filterKernelRows[static_cast<size_t> (kernel)];
        FilterKernelBank bank;
        bank.prepare (48000.0);
        row.design (bank, { .kernel = kernel, .cutoffHz = 900.0f, .resonance = 0.5f });
        bank.heldRecords = 0;
        FilterKernelBank before = bank;
        float unused = 0.0f;
        row.run (bank, { .drive = 4.0f }, &unused, &unused, 0);
        EXPECT_TRUE (row.twins (bank, before));
        EXPECT_EQ (bank.heldRecords, 0u);
    }
}

/** A formant record whose every product and state is -0: a silence of
    negative zeros through positive taps, and two resonators whose signs
    keep their outputs at -0. The sample step's sums start from +0, so its
    outputs are +0; a run must give the same bits at every tap count (the
    held taps, the broadcast taps) and for odd and even run lengths. */
TEST (FilterKernelRunsEdges, FormantsGiveTheSampleStepsZeroForASilenceOfNegativeZeros)
{
    struct ZeroCase
    {
        double sampleRate;
        int frames;
    };
    const auto& row = velmor::filterKernelRows[10];
    for (const auto& c : { ZeroCase{ 48000.0, 64 },
                           ZeroCase{ 48000.0, 37 },
                           ZeroCase{ 8000.0, 5 },
                           ZeroCase{ 96000.0, 3 },
                           ZeroCase{ 384000.0, 64 },
                           ZeroCase{ 384000.0, 7 } })
    {
        SCOPED_TRACE (std::to_string (c.sampleRate) + " Hz, " + std::to_string (c.frames) + " frames");
        FilterKernelBank ran, single;
        for (auto* bank : { &ran, &single })
        {
            bank->prepare (c.sampleRate);
            row.design (*bank, { .kernel = 10, .resonance = 0.4f });
            bank->heldRecords = 0;
            auto& k = bank->vectorFormants;
            for (auto& tap : k.reversedTaps)
                tap = std::abs (tap) + 1.0e-3;
            formantResonatorsCutTo (2) (*bank);
            auto& r = k.resonators;
            for (size_t i = 0; i < 2; ++i)
            {
                // y = b0 x + s1, s1 = b1 x - a1 y + s2, s2 = -a2 y: all -0 for x = -0.
                r.b0[i] = 0.5;
                r.b1[i] = 0.25;
                r.a1[i] = -0.5;
                r.a2[i] = -0.25;
                r.s1[i] = r.s2[i] = -0.0;
            }
            k.history.fill (-0.0);
        }
        const std::vector<float> input (static_cast<size_t> (c.frames), -0.0f);
        std::vector<float> output (input.size(), 7.0f);
        const FilterKernelSample settings{ .drive = 1.0f, .resonance = 0.4f };
        row.run (ran, settings, input.data(), output.data(), c.frames);
        for (int i = 0; i < c.frames; ++i)
        {
            FilterKernelSample sample = settings;
            sample.input = -0.0f;
            const float expected = row.process (single, sample);
            ASSERT_EQ (bitsOf (expected), 0u) << "frame " << i << ": the sample step gives +0";
            ASSERT_EQ (bitsOf (output[static_cast<size_t> (i)]), bitsOf (expected)) << "frame " << i;
        }
        EXPECT_TRUE (row.twins (ran, single));
    }
}

/** The first sample of a run finds the SVF's states not finite: it clears
    them and follows no drive; the drive follows on the next sample. */
TEST (FilterKernelRunsEdges, TheSvfFollowsTheDriveOnlyOnASampleItKeeps)
{
    const auto& row = velmor::filterKernelRows[1];
    FilterKernelBank ran;
    FilterKernelBank single;
    for (auto* bank : { &ran, &single })
    {
        bank->prepare (48000.0);
        row.design (*bank, { .kernel = 1, .cutoffHz = 900.0f, .resonance = 0.5f });
        bank->vectorSvf.sections[0].ic2eq = infF;
    }
    for (const int frames : { 1, 2 })
    {
        SCOPED_TRACE (frames);
        FilterKernelBank a = ran;
        FilterKernelBank b = single;
        const std::array<float, 2> input{ 0.5f, -0.25f };
        std::array<float, 2> output{};
        row.run (a, { .drive = 8.0f }, input.data(), output.data(), frames);
        for (int i = 0; i < frames; ++i)
        {
            FilterKernelSample s{ .input = input[static_cast<size_t> (i)], .drive = 8.0f };
            EXPECT_EQ (bitsOf (output[static_cast<size_t> (i)]), bitsOf (row.process (b, s)));
        }
        EXPECT_EQ (bitsOf (output[0]), 0u);
        EXPECT_TRUE (row.twins (a, b));
        EXPECT_EQ (bitsOf (a.vectorSvf.drive.cachedDrive), bitsOf (frames == 1 ? -1.0f : 8.0f));
    }
}

} // namespace
