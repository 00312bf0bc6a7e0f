/*
 * Checks bit for bit that chunk-wise mixing for filters 3 and 4 equals a plain frame-by-frame
 * model. A table of signal sets is turned into two things: the signal list handed to the chunk
 * sums, and a per-frame expectation built through the frame path's own adder, both reading the
 * same lanes of awkward values. One helper runs a given sum form over the whole table at several
 * lengths, so the chunk, scalar and wide forms face identical data. Two further tests cover adding
 * the filters' outputs to the main output, against a model of x86 NaN selection, and the gains
 * each route yields.
 */
#include "engine/voice/ChunkSourceSums.h"
#include "engine/voice/ExtraInputSums.h"
#include "engine/voice/VoiceMainInputs.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

// Filters 3 and 4's chunk inputs against the frame path's sum: each frame a
// cleared set of inputs, then addExtraInput for every signal in its order,
// the source pairs panned first, the sub and the noise as +0 pairs. Signal
// values include -0, NaN, infinities, subnormals and products that overflow;
// every input of every frame must be the same bits.

namespace
{

namespace extrasums = velmor::extrasums;
namespace mainInputs = velmor::mainInputs;

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nanValue = std::numeric_limits<float>::quiet_NaN();
// Also the longest chunk tested, so a chunk of this length has to start at frame 0 of a lane.
constexpr size_t laneFrames = 512;

/** The source values, cycled over frames and shifted per source and side. */
constexpr std::array<float, 15> values{ 0.25f,   -0.0f,  0.0f,      -0.7f, nanValue, inf,      1.0e-40f, -inf,
                                        3.0e38f, 0.999f, -1.0e-39f, 3.0f,  -0.0f,    1.0e-45f, -0.5f };

struct Lanes
{
    // Indexed by source, then side (0 left, 1 right), then frame.
    std::array<std::array<std::array<float, laneFrames>, 2>, 4> sources{};

    Lanes()
    {
        // The shifts keep sources and sides out of step, so special values meet ordinary ones in a
        // sum. At frame 4 source 0 has NaN on the left (index 4) but 3.0 on the right (index 11),
        // while source 1 has -inf on the left (index 7).
        for (size_t s = 0; s < sources.size(); ++s)
            for (size_t side = 0; side < 2; ++side)
                for (size_t i = 0; i < laneFrames; ++i)
                    sources[s][side][i] = values[(i + 3 * s + 7 * side) % values.size()];
    }
};

/** One signal of a case: a source (0..3) or a silent layer (-1), its route and pan. */
struct SignalCase
{
    // A negative source makes both builders below ignore the pan fields.
    int source;
    int route;
    bool panned;
    std::array<float, 2> pan;
};

struct SumCase
{
    std::string name;
    // Matters for route 3: without split both filters get half, with split filter 3 gets the whole
    // signal.
    bool extraSplit;
    std::vector<SignalCase> signals;
};

// Signal order within a case is part of the test, since float addition is not associative and a
// different order can round differently. The large pan of 3.0e38 is there to overflow: times the
// lane value 3.0 it gives infinity.
const std::vector<SumCase> sumCases{
    { "no signal", false, {} },
    { "one source to filter 3", false, { { 0, 1, false, {} } } },
    { "one to each filter", false, { { 0, 1, false, {} }, { 1, 2, false, {} } } },
    { "both filters, halves", false, { { 2, 3, false, {} }, { 3, 3, false, {} } } },
    { "both filters in split", true, { { 2, 3, false, {} }, { 0, 2, false, {} } } },
    { "panned", false, { { 0, 1, true, { 0.3f, 1.7f } }, { 1, 3, true, { 1.0e-20f, -2.0f } } } },
    { "silent layers between sources",
      false,
      { { -1, 3, false, {} }, { 1, 1, false, {} }, { -1, 2, false, {} }, { 3, 3, true, { 0.5f, 0.0f } } } },
    { "only the silent layers", false, { { -1, 1, false, {} }, { -1, 3, false, {} } } },
    { "three unpanned after a silent layer",
      false,
      { { -1, 2, false, {} }, { 2, 1, false, {} }, { 0, 3, false, {} }, { 1, 2, false, {} } } },
    { "four unpanned and both layers",
      true,
      { { 3, 3, false, {} },
        { 0, 1, false, {} },
        { -1, 2, false, {} },
        { 1, 2, false, {} },
        { 2, 3, false, {} },
        { -1, 1, false, {} } } },
    { "all six",
      true,
      { { 0, 1, true, { 2.0f, 0.75f } },
        { 1, 2, false, {} },
        { 2, 3, false, {} },
        { 3, 1, true, { -1.0f, 3.0e38f } },
        { -1, 3, false, {} },
        { -1, 1, false, {} } } },
};

// Builds the chunk form's view of a case. The signals point into the lanes, offset by the chunk's
// first frame, so the lanes must outlive the result. A silent layer gets its gains and keeps the
// defaults for the rest, yet is still added so that it holds its place in the order.
extrasums::Signals signalsOf (const SumCase& sumCase, const Lanes& lanes, size_t first)
{
    extrasums::Signals signals;
    for (const auto& c : sumCase.signals)
    {
        extrasums::Signal signal;
        signal.gains = extrasums::gainsOf (c.route, sumCase.extraSplit);
        if (c.source >= 0)
        {
            const auto& source = lanes.sources[static_cast<size_t> (c.source)];
            signal.left = source[0].data() + first;
            signal.right = source[1].data() + first;
            signal.panned = c.panned;
            signal.pan = c.pan;
        }
        signals.add (signal);
    }
    return signals;
}

/** The frame path's inputs of frame i. */
mainInputs::ExtraInputs framePathInputs (const SumCase& sumCase, const Lanes& lanes, size_t first, size_t i)
{
    mainInputs::ExtraInputs inputs{};
    for (const auto& c : sumCase.signals)
    {
        mainInputs::Pair x{ 0.0f, 0.0f };
        if (c.source >= 0)
        {
            const auto& source = lanes.sources[static_cast<size_t> (c.source)];
            x = { source[0][first + i], source[1][first + i] };
            // Panning comes before the route is applied, so an overflow or underflow in this
            // product reaches the sum as it stands.
            if (c.panned)
                x = { x[0] * c.pan[0], x[1] * c.pan[1] };
        }
        mainInputs::addExtraInput (inputs, x, c.route, sumCase.extraSplit);
    }
    return inputs;
}

using SumForm = void (*) (extrasums::ExtraInputs*, const extrasums::Signals&, size_t);

// Adapts the scalar sum to the common signature by fixing its additional argument at 0, so it
// covers the chunk from its start.
void scalarForm (extrasums::ExtraInputs* inputs, const extrasums::Signals& signals, size_t frames)
{
    extrasums::sumScalar (inputs, signals, 0, frames);
}

// Runs one form over every case and length. A failed ASSERT leaves just this function, so the
// calling test still goes on to its next form.
void expectFramePathBits (SumForm form, const std::string& formName)
{
    static const Lanes lanes;
    for (const auto& sumCase : sumCases)
        for (const size_t frames :
             { size_t{ 1 }, size_t{ 2 }, size_t{ 5 }, size_t{ 15 }, size_t{ 64 }, size_t{ 256 }, laneFrames })
        {
            // Shorter chunks start at frame 11, which also checks that the offset into the lanes
            // is honoured; the longest of them ends at 11 + 256 = 267, well inside the lane.
            const size_t first = frames == laneFrames ? 0 : 11;
            const auto signals = signalsOf (sumCase, lanes, first);
            // Filled with 7 so that a form adding to old contents, or leaving a frame unwritten
            // when there is no signal, shows up. The one frame beyond the chunk is a guard.
            std::vector<extrasums::ExtraInputs> inputs (frames + 1, { 7.0f, 7.0f, 7.0f, 7.0f });
            form (inputs.data(), signals, frames);
            for (size_t i = 0; i < frames; ++i)
            {
                const auto expected = framePathInputs (sumCase, lanes, first, i);
                // Bits are compared because == would treat -0 and +0 as equal and would fail on
                // matching NaNs.
                for (size_t k = 0; k < 4; ++k)
                    ASSERT_EQ (std::bit_cast<uint32_t> (inputs[i][k]), std::bit_cast<uint32_t> (expected[k]))
                        << formName << ", " << sumCase.name << ", " << frames << " frames, frame " << i << ", input "
                        << k;
            }
            EXPECT_EQ (inputs[frames][0], 7.0f) << formName << ", " << sumCase.name << ": wrote past the chunk";
        }
}

TEST (ExtraInputSums, ChunkSumsGiveTheFramePathsBits)
{
    expectFramePathBits (&extrasums::sum, "chunk form");
    expectFramePathBits (&scalarForm, "scalar form");
#if VELMOR_EXTRA_SUMS_WIDE
    // Being compiled in does not mean the processor can run it, so the wide form is called only
    // after this run-time check.
    if (velmor::chunksums::detectWideForm())
        expectFramePathBits (&extrasums::sumWide, "wide form");
    else
        GTEST_LOG_ (INFO) << "no AVX2 here: the wide form is not tested";
#endif
}

/** x86's sum of a and b with a the first operand: a's NaN (quieted) where
    a is one, else b's, else the sum. */
uint32_t firstOperandSumBits (float a, float b)
{
    // The top mantissa bit; setting it quiets a NaN while keeping its sign and payload.
    constexpr uint32_t quiet = 0x00400000u;
    if (std::isnan (a))
        return std::bit_cast<uint32_t> (a) | quiet;
    if (std::isnan (b))
        return std::bit_cast<uint32_t> (b) | quiet;
    // Only reached without a NaN operand. The NaN cases are picked by hand above because a
    // compiler may swap the operands of a + b, which would change whose NaN survives.
    return std::bit_cast<uint32_t> (a + b);
}

using AddForm = void (*) (std::array<float, 2>*, const std::array<float, 2>*, size_t);

TEST (ExtraInputSums, OutputsTakeFilters34sWithTheMainOutputAsFirstOperand)
{
    // NaNs of either sign on either side (both at once included), infinities
    // that cancel, subnormals and signed zeros.
    const float negativeNan = -std::numeric_limits<float>::quiet_NaN();
    const std::array<float, 11> mainValues{ 0.5f, nanValue, negativeNan, inf, -0.0f, 1.0e-40f, 3.0e38f, -inf, 0.0f,
                                            nanValue, -2.0f };
    // The lengths 11 and 7 share no factor, so over 77 frames each side meets every pairing of a
    // main and an extra value once. On the left, for example, frame 25 adds inf (25 % 11 = 3) and
    // -inf (50 % 7 = 1).
    const std::array<float, 7> extraValues{ negativeNan, -inf, 0.25f, -1.0e-40f, 3.0e38f, nanValue, -0.0f };
    std::vector<std::pair<AddForm, std::string>> forms{ { &extrasums::addOutputs, "plain form" } };
#if VELMOR_EXTRA_SUMS_WIDE
    if (velmor::chunksums::detectWideForm())
        forms.emplace_back (&extrasums::addOutputsWide, "wide form");
#endif
    for (const auto& [form, formName] : forms)
        for (const size_t frames : { size_t{ 1 }, size_t{ 3 }, size_t{ 4 }, size_t{ 7 }, size_t{ 77 } })
        {
            std::vector<std::array<float, 2>> outputs (frames + 1, { 9.0f, 9.0f });
            // The guard frame holds 1 here and 9 in the outputs, so adding one frame too many
            // would leave 10 and be noticed.
            std::vector<std::array<float, 2>> extra (frames + 1, { 1.0f, 1.0f });
            for (size_t i = 0; i < frames; ++i)
                for (size_t side = 0; side < 2; ++side)
                {
                    outputs[i][side] = mainValues[(i + 5 * side) % mainValues.size()];
                    extra[i][side] = extraValues[(2 * i + side) % extraValues.size()];
                }
            // The forms add in place, so the original first operands have to be kept for the
            // expectation.
            const auto before = outputs;
            form (outputs.data(), extra.data(), frames);
            for (size_t i = 0; i < frames; ++i)
                for (size_t side = 0; side < 2; ++side)
                    ASSERT_EQ (std::bit_cast<uint32_t> (outputs[i][side]),
                               firstOperandSumBits (before[i][side], extra[i][side]))
                        << formName << ", " << frames << " frames, frame " << i << ", side " << side;
            EXPECT_EQ (outputs[frames][0], 9.0f) << formName << ": wrote past the chunk";
        }
}

TEST (ExtraInputSums, RouteGainsSendHalfToEachOnBothOrAllToFilter3InSplit)
{
    struct GainCase
    {
        int route;
        bool extraSplit;
        std::array<float, 2> gains;
    };
    // Routes 1 and 2 give the same gains with and without split; route 3 is the one that changes,
    // from { 0.5, 0.5 } to { 1, 0 }. These values are exact in binary, so plain equality is
    // enough.
    for (const auto& c : std::vector<GainCase>{ { 1, false, { 1.0f, 0.0f } },
                                                { 2, false, { 0.0f, 1.0f } },
                                                { 3, false, { 0.5f, 0.5f } },
                                                { 1, true, { 1.0f, 0.0f } },
                                                { 2, true, { 0.0f, 1.0f } },
                                                { 3, true, { 1.0f, 0.0f } } })
        EXPECT_EQ (extrasums::gainsOf (c.route, c.extraSplit), c.gains)
            << "route " << c.route << (c.extraSplit ? ", split" : "");
}

} // namespace
