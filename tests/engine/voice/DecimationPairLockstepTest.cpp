/*
 * Checks that decimating two voices together gives bit for bit what each voice gives on its own.
 * The case table picks a signal for each voice, a run length and filter factors; runPairCase
 * builds the frames and prepares two equal filter sets per voice. One set goes through the pair
 * function under test, the other through the portable single-voice run. Outputs and filter states
 * are compared after each run, and the states carry on into the next one, so a difference is
 * reported in the run where it first shows. A last test passes zero samples.
 */
#include "engine/voice/VoiceRecords.h"
#include "engine/voice/VoiceSampleRenderSteps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace
{

/** Two voices' anti-alias runs decimated in one loop, in the dispatched
    (wider instruction set where the processor has it) and the baseline
    form, against each voice's own run: outputs and filter states bit for
    bit, over runs that carry the states on, at 1, 2 and 4 frames a sample,
    with signals that stay normal and signals that leave the normal range in
    one voice only or in both. */
using velmor::AntiAliasFilter;
using Frame = std::array<float, 2>;
using Filters = std::array<AntiAliasFilter, 2>;

enum class Signal
{
    sine,
    subnormalTail, ///< an impulse ringing out into the subnormal range, then exact zeros
    specials,      ///< NaN, infinity and the normal limits inside the run
    overflowing,   ///< normal inputs near the top of the range, whose filtered values overflow
    tiny,          ///< normal inputs near the bottom of the range, whose filtered values turn subnormal
};

// The value depends on the arguments alone, so both tests that walk the table see identical
// frames. The sine is worked out before the switch because specials and overflowing build on it
// too.
float signalValue (Signal signal, size_t n, float scale)
{
    constexpr auto limits = std::numeric_limits<float>{};
    const auto sine = scale * static_cast<float> (std::sin (0.0137 * static_cast<double> (n) + scale));
    switch (signal)
    {
        case Signal::sine:
            return sine;
        case Signal::subnormalTail:
            // The second impulse needs a long case to be reached: with 2 frames a sample and 63
            // samples a run, a run takes 126 frames, so frame 700 falls in run 5, counted from 0.
            return n == 3 ? 1.0e-30f : (n == 700 ? -1.0e-39f : 0.0f);
        case Signal::specials:
            // The conditions are tried in order and the first match wins. n = 5 gives NaN, n = 7
            // is odd and gives the largest float, n = 96 also leaves 7 modulo 89 but is even and
            // gives infinity, and n = 11 gives the smallest normal float.
            if (n % 97 == 5)
                return limits.quiet_NaN();
            if (n % 89 == 7)
                return n % 2 == 0 ? limits.infinity() : limits.max();
            if (n % 83 == 11)
                return limits.min();
            return sine;
        case Signal::overflowing:
            // 3.3e38 is still below the largest float, about 3.4e38, so the input itself stays
            // finite.
            return n < 40 ? 0.1f * sine + 0.5f : 3.3e38f;
        case Signal::tiny:
            return (n % 3 == 0 ? 1.5f : -1.25f) * limits.min();
    }
    return 0.0f;
}

std::vector<Frame> frames (Signal signal, size_t count, float scale)
{
    std::vector<Frame> out (count);
    // The right side reads the signal 31 places ahead with a negated, smaller scale. With
    // overflowing, the left side turns loud at frame 40 and the right side already at frame 9.
    for (size_t n = 0; n < count; ++n)
        out[n] = { signalValue (signal, n, scale), signalValue (signal, n + 31, -0.7f * scale) };
    return out;
}

struct PairCase
{
    const char* label;
    int framesPerSample;
    int samplesPerRun;
    Signal a;
    Signal b;
    int factorA = 2; ///< 1: the voice's filters pass frames through, else filtered (at 2x for 1 frame a sample)
    int factorB = 2;
};

// Comparing bits lets two equal NaNs match, which == would refuse, and tells -0.0 from 0.0, which
// == would not.
bool sameBits (float x, float y) { return std::bit_cast<uint32_t> (x) == std::bit_cast<uint32_t> (y); }

// A failed ASSERT returns from this helper only, so the caller carries on with its next statement.
void expectSameStates (const Filters& expected, const Filters& actual, const char* which, int run)
{
    for (size_t side = 0; side < 2; ++side)
        for (size_t k = 0; k < 2; ++k)
            for (size_t s = 0; s < 2; ++s)
                ASSERT_TRUE (sameBits (expected[side].sections[k].state[s], actual[side].sections[k].state[s]))
                    << which << " run " << run << " side " << side << " section " << k << " state " << s;
}

using PairRun = void (*) (Filters&, const Frame*, Frame*, Filters&, const Frame*, Frame*, int, int) noexcept;

void runPairCase (const PairCase& c, PairRun pairRun, const char* form)
{
    SCOPED_TRACE (std::string (c.label) + ", " + form);
    constexpr int runs = 9;
    const auto n = static_cast<size_t> (c.framesPerSample);
    const auto samples = static_cast<size_t> (c.samplesPerRun);
    const auto framesA = frames (c.a, runs * samples * n, 0.6f);
    const auto framesB = frames (c.b, runs * samples * n, 0.9f);

    Filters pairedA{}, pairedB{}, aloneA{}, aloneB{};
    // A factor of 1 is kept; any other value becomes the frames per sample, but at least 2. One
    // frame a sample thus gives 2, and four frames give 4. Both sets of a voice must be prepared
    // alike, or the comparison would mean nothing.
    for (auto* filters : { &pairedA, &aloneA })
        for (auto& filter : *filters)
            filter.prepare (48000.0, c.factorA == 1 ? 1 : std::max (2, c.framesPerSample));
    for (auto* filters : { &pairedB, &aloneB })
        for (auto& filter : *filters)
            filter.prepare (48000.0, c.factorB == 1 ? 1 : std::max (2, c.framesPerSample));

    std::vector<Frame> outPairedA (samples), outPairedB (samples), outAloneA (samples), outAloneB (samples);
    for (int run = 0; run < runs; ++run)
    {
        // Each run continues where the last one stopped. At 2 frames and 256 samples, run 1 starts
        // at frame 512 and the nine runs use 4608 frames in all.
        const auto offset = static_cast<size_t> (run) * samples * n;
        pairRun (pairedA, framesA.data() + offset, outPairedA.data(), pairedB, framesB.data() + offset,
                 outPairedB.data(), c.samplesPerRun, c.framesPerSample);
        velmor::sampleRender::antiAliasSampleRunPortable (
            aloneA, framesA.data() + offset, c.samplesPerRun, c.framesPerSample, outAloneA.data());
        velmor::sampleRender::antiAliasSampleRunPortable (
            aloneB, framesB.data() + offset, c.samplesPerRun, c.framesPerSample, outAloneB.data());

        for (size_t i = 0; i < samples; ++i)
            for (size_t side = 0; side < 2; ++side)
            {
                ASSERT_TRUE (sameBits (outAloneA[i][side], outPairedA[i][side]))
                    << "voice A run " << run << " sample " << i << ": " << outAloneA[i][side] << " vs "
                    << outPairedA[i][side];
                ASSERT_TRUE (sameBits (outAloneB[i][side], outPairedB[i][side]))
                    << "voice B run " << run << " sample " << i << ": " << outAloneB[i][side] << " vs "
                    << outPairedB[i][side];
            }
        expectSameStates (aloneA, pairedA, "voice A", run);
        expectSameStates (aloneB, pairedB, "voice B", run);
    }
}

const std::vector<PairCase>& pairCases()
{
    // Entries that leave out the last two values filter both voices, through the default factors
    // of 2.
    static const std::vector<PairCase> cases{
        { "2x, 256 samples, both normal", 2, 256, Signal::sine, Signal::sine },
        { "2x, 1 sample a run", 2, 1, Signal::sine, Signal::sine },
        { "2x, 2 samples a run", 2, 2, Signal::sine, Signal::sine },
        { "2x, 63 samples, voice A rings into subnormals", 2, 63, Signal::subnormalTail, Signal::sine },
        { "2x, 63 samples, voice B meets NaN and infinity", 2, 63, Signal::sine, Signal::specials },
        { "2x, 256 samples, both leave the normal range", 2, 256, Signal::specials, Signal::subnormalTail },
        { "2x, 64 samples, voice B's normal inputs overflow", 2, 64, Signal::sine, Signal::overflowing },
        { "2x, 64 samples, voice A's normal inputs turn subnormal", 2, 64, Signal::tiny, Signal::sine },
        { "4x, 32 samples, both voices' normal inputs leave the range", 4, 32, Signal::overflowing, Signal::tiny },
        { "1 frame a sample, voice B's normal inputs overflow", 1, 50, Signal::sine, Signal::overflowing },
        { "4x, 256 samples, both normal", 4, 256, Signal::sine, Signal::sine },
        { "4x, 17 samples, voice A meets NaN", 4, 17, Signal::specials, Signal::sine },
        { "4x, 1 sample a run, voice B rings out", 4, 1, Signal::sine, Signal::subnormalTail },
        { "1 frame a sample, 100 samples", 1, 100, Signal::sine, Signal::sine },
        { "1 frame a sample, voice B meets NaN", 1, 64, Signal::sine, Signal::specials },
        { "3 frames a sample: each voice alone", 3, 40, Signal::sine, Signal::sine },
        { "voice B passes frames through", 2, 64, Signal::sine, Signal::sine, 2, 1 },
        { "voice A passes frames through", 4, 16, Signal::specials, Signal::sine, 1, 4 },
    };
    return cases;
}

TEST (DecimationPairLockstep, DispatchedPairMatchesEachVoiceAloneBitForBit)
{
    for (const auto& c : pairCases())
        runPairCase (c, &velmor::sampleRender::antiAliasSampleRunPair, "dispatched");
}

TEST (DecimationPairLockstep, BaselinePairMatchesEachVoiceAloneBitForBit)
{
    for (const auto& c : pairCases())
        runPairCase (c, &velmor::sampleRender::antiAliasSampleRunPairPortable, "baseline");
}

TEST (DecimationPairLockstep, NoSamplesLeavesBothVoicesAlone)
{
    Filters a{}, b{};
    for (auto& filter : a)
        filter.prepare (48000.0, 2);
    for (auto& filter : b)
        filter.prepare (48000.0, 2);
    // Values set by hand make a cleared or advanced state visible in the comparison below.
    a[0].sections[0].state = { 0.25f, -0.5f };
    const Filters keptA = a, keptB = b;
    std::array<Frame, 1> out{ Frame{ 7.0f, 7.0f } };
    // With a count of 0 the inputs may be null, and both voices can share one output, whose 7.0
    // must survive.
    velmor::sampleRender::antiAliasSampleRunPair (a, nullptr, out.data(), b, nullptr, out.data(), 0, 2);
    expectSameStates (keptA, a, "voice A", 0);
    expectSameStates (keptB, b, "voice B", 0);
    EXPECT_EQ (out[0][0], 7.0f);
}

} // namespace
