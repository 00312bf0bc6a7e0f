/*
 * Runs two forms of the same decimation code on identical input and demands identical bits in
 * outputs and states. For the anti-alias filters, a whole run is compared with a reference that
 * takes one output sample at a time. For the half-band stages, the normal calls are compared with
 * the calls that take one branch after the other. Each side owns its filters or stages, both start
 * equal, and the states carry on from step to step, so both must be fed the same values in the
 * same order. The cases come from tables that drive the parameterised tests.
 */
#include "engine/sources/HalfbandOversampler2x.h"
#include "engine/voice/VoiceRecords.h"
#include "engine/voice/VoiceSampleRenderSteps.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace
{

/** Runs the straight run loops of the pick path (both instruction-set forms)
    in lockstep with antiAliasFramePair taken one output sample at a time,
    over a table of factors, frames per sample, run lengths and signals, and
    compares every output and every filter state after each run bit for bit. */
using velmor::AntiAliasFilter;
using Frame = std::array<float, 2>;
using Filters = std::array<AntiAliasFilter, 2>;

enum class Signal
{
    noise,     ///< normal values in (-1, 1)
    specials,  ///< zeros of both signs, subnormals, limits, infinities and NaN between noise
    subnormal, ///< an impulse ringing out through the subnormal range
    loud,      ///< values near the float limit, overflowing inside the sections
    leftOnly   ///< noise on the left, exact zeros on the right
};

// The result depends on f and on how far the generator has moved, so frames must be asked for once
// each and in order. Braced initialisers are evaluated left to right, which fixes the left side as
// the first draw.
Frame signalFrame (Signal signal, std::mt19937& random, size_t f)
{
    constexpr auto limits = std::numeric_limits<float>{};
    static constexpr std::array<float, 12> specials{
        0.0f,         -0.0f,         1.0e-40f,          -1.0e-41f,          limits.min(),       -limits.min(),
        limits.max(), -limits.max(), limits.infinity(), -limits.infinity(), limits.quiet_NaN(), limits.denorm_min()
    };
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    switch (signal)
    {
        case Signal::noise:
            return { noise (random), noise (random) };
        case Signal::specials:
            // Every third frame is special and draws no noise. The right side is 5 entries ahead
            // in the list of 12, so the two sides get different entries: frame 0 gives 0.0 and the
            // negated smallest normal float, and frame 6 gives 1.0e-40 and the negated largest
            // float. The pattern repeats after 36 frames.
            if (f % 3 == 0)
                return { specials[f / 3 % specials.size()], specials[(f / 3 + 5) % specials.size()] };
            return { noise (random), noise (random) };
        case Signal::subnormal:
            // The caller counts frames across the whole case, so the impulse comes once and the
            // rest of the case is its decay.
            return f == 0 ? Frame{ 1.0f, -0.7f } : Frame{ 0.0f, 0.0f };
        case Signal::loud:
            return { noise (random) * 3.0e38f, noise (random) * limits.max() };
        case Signal::leftOnly:
            return { noise (random), 0.0f };
    }
    return {};
}

// Run lengths may be at most 64 and frames per sample at most 4, the sizes of the buffers in
// runLockstep. The total is a lower bound, as the last run is not cut short: lengths 1, 2, 63 and
// 64 with a total of 2048 render 2080 samples.
struct LockstepCase
{
    const char* label;
    int leftFactor;
    int rightFactor;
    int framesPerSample;
    std::vector<int> runLengths; ///< taken in turn
    Signal signal;
    int totalSamples;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. It makes a failing test show the label.
void PrintTo (const LockstepCase& c, std::ostream* os)
{
    *os << c.label;
}

using RunFunction = void (*) (Filters&, const Frame*, int, int, Frame*) noexcept;

// States are compared as bits, so matching NaNs pass and zeros of different sign fail.
void expectSameStates (const Filters& run, const Filters& reference, const std::string& where)
{
    for (size_t side = 0; side < 2; ++side)
        for (size_t k = 0; k < 2; ++k)
            for (size_t j = 0; j < 2; ++j)
                ASSERT_EQ (std::bit_cast<uint32_t> (run[side].sections[k].state[j]),
                           std::bit_cast<uint32_t> (reference[side].sections[k].state[j]))
                    << where << ": side " << side << ", section " << k << ", state " << j;
}

void runLockstep (const LockstepCase& c, RunFunction runFunction, const char* form)
{
    Filters reference{};
    reference[0].prepare (48000.0, c.leftFactor);
    reference[1].prepare (96000.0, c.rightFactor);
    // Copied after prepare, so both filter sets start with the same coefficients and states. From
    // here on, one is advanced by whole runs and the other by single samples.
    auto run = reference;

    std::mt19937 random (101);
    const auto n = static_cast<size_t> (c.framesPerSample);
    std::vector<Frame> frames (64 * n);
    std::vector<Frame> out (64);
    size_t frameIndex = 0;

    for (size_t r = 0, done = 0; done < static_cast<size_t> (c.totalSamples); ++r)
    {
        const auto samples = static_cast<size_t> (c.runLengths[r % c.runLengths.size()]);
        for (size_t f = 0; f < samples * n; ++f)
            frames[f] = signalFrame (c.signal, random, frameIndex++);

        // Refilled before each run, so a sample the run fails to write shows up as 7.0 and not as
        // a leftover from the run before.
        std::fill (out.begin(), out.end(), Frame{ 7.0f, 7.0f });
        runFunction (run, frames.data(), static_cast<int> (samples), c.framesPerSample, out.data());

        const std::string where = std::string (c.label) + " (" + form + "), run " + std::to_string (r);
        for (size_t i = 0; i < samples; ++i)
        {
            std::array<float, 4> left{};
            std::array<float, 4> right{};
            for (size_t k = 0; k < n; ++k)
            {
                // The run takes interleaved frames, the reference one array per side. Sample i
                // owns frames i * n to i * n + n - 1, so at 2 frames a sample, sample 3 reads
                // frames 6 and 7.
                left[k] = frames[i * n + k][0];
                right[k] = frames[i * n + k][1];
            }
            const auto expected = velmor::sampleRender::antiAliasFramePair (reference, left, right, c.framesPerSample);
            ASSERT_EQ (std::bit_cast<uint32_t> (out[i][0]), std::bit_cast<uint32_t> (expected[0]))
                << where << ", sample " << i << ", left";
            ASSERT_EQ (std::bit_cast<uint32_t> (out[i][1]), std::bit_cast<uint32_t> (expected[1]))
                << where << ", sample " << i << ", right";
        }
        // The run writes nothing past its last sample.
        if (samples < out.size())
        {
            ASSERT_EQ (out[samples][0], 7.0f) << where;
        }
        // Must come after the sample loop, because only then has the reference taken in as many
        // frames as the run.
        expectSameStates (run, reference, where);
        done += samples;
    }
}

const std::vector<LockstepCase>& lockstepCases()
{
    // A local static is built on first use, so the table exists by the time the test suite is
    // instantiated from it.
    static const std::vector<LockstepCase> cases{
        { "2x noise in runs of 64", 2, 2, 2, { 64 }, Signal::noise, 2048 },
        { "2x specials in runs of 1, 2, 63, 64", 2, 2, 2, { 1, 2, 63, 64 }, Signal::specials, 2048 },
        { "2x subnormal tail in runs of 64 and 7", 2, 2, 2, { 64, 7 }, Signal::subnormal, 6000 },
        { "2x loud overflowing in runs of 3", 2, 2, 2, { 3 }, Signal::loud, 600 },
        { "2x left only in runs of 2", 2, 2, 2, { 2 }, Signal::leftOnly, 600 },
        { "4x noise in runs of 64", 4, 4, 4, { 64 }, Signal::noise, 1024 },
        { "4x specials in runs of 1, 2, 63, 64", 4, 4, 4, { 1, 2, 63, 64 }, Signal::specials, 1024 },
        { "4x subnormal tail in runs of 63", 4, 4, 4, { 63 }, Signal::subnormal, 3000 },
        { "4x loud in runs of 5", 4, 4, 4, { 5 }, Signal::loud, 300 },
        { "2x filters one frame a sample", 2, 2, 1, { 64, 1, 2 }, Signal::specials, 1024 },
        { "2x filters three frames a sample", 2, 2, 3, { 64, 1, 2 }, Signal::specials, 1024 },
        { "4x filters two frames a sample", 4, 4, 2, { 17 }, Signal::noise, 512 },
        { "pass-through one frame a sample", 1, 1, 1, { 64, 1 }, Signal::specials, 512 },
        { "pass-through four frames a sample", 1, 1, 4, { 63, 2 }, Signal::specials, 512 },
        { "left filtered, right passed through", 2, 1, 2, { 64, 1 }, Signal::specials, 512 },
        { "left passed through, right filtered", 1, 4, 4, { 2, 63 }, Signal::noise, 512 },
    };
    return cases;
}

class DecimationRunLockstep : public ::testing::TestWithParam<LockstepCase>
{
};

TEST_P (DecimationRunLockstep, RunMatchesThePerSampleFramePair)
{
    runLockstep (GetParam(), &velmor::sampleRender::antiAliasSampleRun, "dispatched");
}

TEST_P (DecimationRunLockstep, PortableRunMatchesThePerSampleFramePair)
{
    runLockstep (GetParam(), &velmor::sampleRender::antiAliasSampleRunPortable, "portable");
}

// GoogleTest allows only letters, digits and underscores in these names, which rules out the
// labels. Names follow the position in the table, so inserting a case renames those after it.
INSTANTIATE_TEST_SUITE_P (Cases,
                          DecimationRunLockstep,
                          ::testing::ValuesIn (lockstepCases()),
                          [] (const ::testing::TestParamInfo<LockstepCase>& info)
                          { return "case" + std::to_string (info.index); });

TEST (DecimationRunLockstepEdges, ANegativeOrEmptyRunLeavesEverything)
{
    // The negative count matters on its own: turned into an unsigned size unchecked, -3 would
    // become a huge number of samples.
    for (int samples : { 0, -3 })
    {
        Filters filters{};
        filters[0].prepare (48000.0, 2);
        filters[1].prepare (48000.0, 2);
        // Runs one value through the right side's filter first, so the comparison does not rest on
        // freshly prepared states alone.
        filters[1].process (0.3f);
        const auto before = filters;
        const Frame frame{ 1.0f, 1.0f };
        Frame out{ 0.25f, 0.5f };
        velmor::sampleRender::antiAliasSampleRun (filters, &frame, samples, 2, &out);
        EXPECT_EQ (out, (Frame{ 0.25f, 0.5f })) << samples;
        expectSameStates (filters, before, "empty run");
    }
}

/** The half-band stages with both branches side by side against the same
    stages taking one branch after the other. */
using velmor::HalfbandOversampler2x;

struct HalfbandLockstepCase
{
    const char* label;
    double scale;  ///< of noise in (-1, 1)
    bool specials; ///< every fifth value is a zero, subnormal, limit, infinity or NaN
    int factor;    ///< 2 or 4 frames a sample for decimateFrames
};

void PrintTo (const HalfbandLockstepCase& c, std::ostream* os)
{
    *os << c.label;
}

// Works in double, the type of the stages' states. Noise is drawn only where it is used, so the
// caller must keep the order of its calls to get the same sequence.
double halfbandInput (const HalfbandLockstepCase& c, std::mt19937& random, size_t i)
{
    constexpr auto limits = std::numeric_limits<double>{};
    static constexpr std::array<double, 10> specials{
        0.0,       -0.0,    4.9e-324,          -1.0e-310,          1.0e-25,
        -0.99e-25, 1.0e308, limits.infinity(), -limits.infinity(), limits.quiet_NaN()
    };
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    // Specials are tested before the silence and so also fall into it. They take indices 0, 5, 10
    // and so on, and the list of ten repeats every 50 values.
    if (c.specials && i % 5 == 0)
        return specials[i / 5 % specials.size()];
    // Every 400 values the signal falls silent for 300, so that the states decay through the floor.
    return i % 400 < 100 ? noise (random) * c.scale : 0.0;
}

// Covers all the up and down states and the delayed branch, so a stage that differs only inside is
// caught before the difference reaches an output.
void expectSameStage (const HalfbandOversampler2x& a, const HalfbandOversampler2x& b, const std::string& where)
{
    const auto same = [] (double x, double y) { return std::bit_cast<uint64_t> (x) == std::bit_cast<uint64_t> (y); };
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE (same (a.upStatesA[i], b.upStatesA[i])) << where << ", up A " << i;
        ASSERT_TRUE (same (a.upStatesB[i], b.upStatesB[i])) << where << ", up B " << i;
        ASSERT_TRUE (same (a.downStatesA[i], b.downStatesA[i])) << where << ", down A " << i;
        ASSERT_TRUE (same (a.downStatesB[i], b.downStatesB[i])) << where << ", down B " << i;
    }
    ASSERT_TRUE (same (a.delayedBranch, b.delayedBranch)) << where << ", delayed branch";
}

const std::vector<HalfbandLockstepCase>& halfbandLockstepCases()
{
    static const std::vector<HalfbandLockstepCase> cases{
        { "unit noise at 2x", 1.0, false, 2 },
        { "unit noise with specials at 4x", 1.0, true, 4 },
        { "tiny noise near the state floor at 2x", 3.0e-25, false, 2 },
        { "tiny noise with specials at 4x", 1.0e-24, true, 4 },
        { "huge noise overflowing at 2x", 1.0e308, false, 2 },
    };
    return cases;
}

class HalfbandPairLockstep : public ::testing::TestWithParam<HalfbandLockstepCase>
{
};

TEST_P (HalfbandPairLockstep, UpAndDownMatchOneBranchAtATime)
{
    const auto& c = GetParam();
    // Both stages are default constructed and so start equal. Each one runs its up and its down
    // chain in turn, which also shows whether one chain disturbs the other's states.
    HalfbandOversampler2x paired;
    HalfbandOversampler2x plain;
    std::mt19937 random (5);
    const auto same = [] (double x, double y) { return std::bit_cast<uint64_t> (x) == std::bit_cast<uint64_t> (y); };

    for (size_t i = 0; i < 4000; ++i)
    {
        const double x = halfbandInput (c, random, i);
        double pairedFirst = 0.0, pairedSecond = 0.0, plainFirst = 0.0, plainSecond = 0.0;
        paired.upsample (x, pairedFirst, pairedSecond);
        plain.upsampleOneBranchAtATime (x, plainFirst, plainSecond);
        ASSERT_TRUE (same (pairedFirst, plainFirst)) << c.label << ", up first " << i;
        ASSERT_TRUE (same (pairedSecond, plainSecond)) << c.label << ", up second " << i;

        // Down on values of its own (not the upsampled pair) so that the two chains see different inputs.
        const double y = halfbandInput (c, random, i + 7);
        ASSERT_TRUE (same (paired.downsample (x, y), plain.downsampleOneBranchAtATime (x, y)))
            << c.label << ", down " << i;
        expectSameStage (paired, plain, std::string (c.label) + ", value " + std::to_string (i));
    }
}

TEST_P (HalfbandPairLockstep, DecimateFramesMatchesTheStagesOneBranchAtATime)
{
    const auto& c = GetParam();
    std::array<HalfbandOversampler2x, 2> stages{};
    std::array<HalfbandOversampler2x, 2> plain{};
    std::mt19937 random (9);

    for (size_t i = 0; i < 3000; ++i)
    {
        std::array<float, 4> frames{};
        // The index moves on by 4 per sample at either factor, so at 2x the last two of each four
        // indices are skipped. Noise then lasts for samples 0 to 24 and silence for 25 to 99,
        // whatever the factor.
        for (size_t k = 0; k < static_cast<size_t> (c.factor); ++k)
            frames[k] = static_cast<float> (halfbandInput (c, random, i * 4 + k));

        const float out = velmor::sampleRender::decimateFrames (stages[0], stages[1], frames, c.factor);
        float expected = 0.0f;
        // At 4x the first stage runs twice and its two results feed the second stage once. The
        // order of a and b matters, because the first call changes the state the second one starts
        // from. Both are held as doubles, and only the final result is narrowed to float.
        if (c.factor == 4)
        {
            const double a = plain[0].downsampleOneBranchAtATime (frames[0], frames[1]);
            const double b = plain[0].downsampleOneBranchAtATime (frames[2], frames[3]);
            expected = static_cast<float> (plain[1].downsampleOneBranchAtATime (a, b));
        }
        else
        {
            // The second reference stage is not touched at 2x, so the state check below also
            // demands that decimateFrames leaves its second stage alone.
            expected = static_cast<float> (plain[0].downsampleOneBranchAtATime (frames[0], frames[1]));
        }
        ASSERT_EQ (std::bit_cast<uint32_t> (out), std::bit_cast<uint32_t> (expected)) << c.label << ", sample " << i;
        for (size_t k = 0; k < 2; ++k)
            expectSameStage (stages[k], plain[k], std::string (c.label) + ", stage " + std::to_string (k));
    }
}

// Uses index names for the same reason as the suite above; the label still appears in the printed
// parameter and in the failure messages.
INSTANTIATE_TEST_SUITE_P (Cases,
                          HalfbandPairLockstep,
                          ::testing::ValuesIn (halfbandLockstepCases()),
                          [] (const ::testing::TestParamInfo<HalfbandLockstepCase>& info)
                          { return "case" + std::to_string (info.index); });

} // namespace
