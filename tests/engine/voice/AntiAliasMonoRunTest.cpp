#include "engine/voice/VoiceRecords.h"
#include "engine/voice/VoiceSampleRenderSteps.h"

#include "OutputHash.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

// The anti-alias pick path on a mono voice (both sides' frames equal bit for
// bit through filters in equal states) and on the cases next to it: sides
// equal in input but not in state, sides that part in mid-run, and equal
// sides through states near zero, NaN and infinity. Each case runs in runs
// of odd lengths through both instruction-set forms, frame by frame against
// process(), and pins the outputs and states recorded from the code.
namespace
{

using velmor::AntiAliasFilter;
using Frame = std::array<float, 2>;

uint32_t bits (float x)
{
    return std::bit_cast<uint32_t> (x);
}

/** Specials, noise, an impulse ringing out into the subnormal range, then loud noise. */
std::vector<float> monoSignal()
{
    constexpr auto limits = std::numeric_limits<float>{};
    std::vector<float> values{ 0.0f,         -0.0f,         1.0e-40f,          -1.0e-40f, limits.min(),
                               -limits.min(), 1.0f,         limits.quiet_NaN(), 0.25f,    limits.infinity(),
                               -0.5f,        limits.max(),  -limits.max(),      3.0e38f,  0.125f };
    std::mt19937 random (5);
    std::uniform_real_distribution<float> signal (-1.0f, 1.0f);
    for (int i = 0; i < 1500; ++i)
        values.push_back (signal (random));
    values.push_back (1.0f);
    values.insert (values.end(), 4000, 0.0f);
    for (int i = 0; i < 500; ++i)
        values.push_back (4.0f * signal (random));
    return values;
}

enum class Sides
{
    mono,           ///< equal frames, equal states
    equalInputs,    ///< equal frames, the right filter one frame behind
    partingLate,    ///< equal until the middle, then the right side differs
    monoWithSpikes, ///< equal frames with a NaN and an infinity now and then
    edgesOfNormal,  ///< equal normal frames so small or so loud that the states leave the normal range
};

struct MonoCase
{
    const char* label;
    Sides sides;
    int factor;
    uint64_t expectedHash;
};

Frame frameAt (const std::vector<float>& signal, size_t f, Sides sides)
{
    const float x = signal[f % signal.size()];
    switch (sides)
    {
        case Sides::partingLate:
            return { x, f < signal.size() / 2 ? x : -0.5f * x };
        case Sides::monoWithSpikes:
        {
            const float spiked = f % 311 == 17  ? std::numeric_limits<float>::quiet_NaN()
                                 : f % 409 == 3 ? -std::numeric_limits<float>::infinity()
                                                : x;
            return { spiked, spiked };
        }
        case Sides::edgesOfNormal:
        {
            // Normal inputs only: tiny ones whose products fall below the
            // normal range, loud ones whose sums overflow.
            const float noise = signal[15 + f % 1500];
            const float magnitude = std::copysign (0.5f + 0.5f * std::fabs (noise), noise);
            const bool tiny = (f / 600) % 2 == 0;
            const float scaled = tiny ? magnitude * 1.5e-37f : (f % 97 == 0 ? magnitude * 3.4e38f : magnitude);
            return { scaled, scaled };
        }
        default:
            return { x, x };
    }
}

class AntiAliasMonoRun : public ::testing::TestWithParam<MonoCase>
{
};

TEST_P (AntiAliasMonoRun, RunsMatchProcessAndTheRecordedHash)
{
    const auto c = GetParam();
    std::array<AntiAliasFilter, 2> reference{};
    reference[0].prepare (48000.0, c.factor);
    reference[1].prepare (48000.0, c.factor);
    if (c.sides == Sides::equalInputs)
        reference[1].process (0.75f);
    auto run = reference;
    auto portable = reference;

    const auto signal = monoSignal();
    const auto n = static_cast<size_t> (c.factor);
    constexpr std::array<int, 6> runLengths{ 1, 63, 2, 64, 7, 5 };
    voicetest::OutputHash hash;
    size_t frame = 0;
    for (size_t r = 0; frame + 64 * n <= signal.size(); ++r)
    {
        const auto samples = static_cast<size_t> (runLengths[r % runLengths.size()]);
        std::vector<Frame> frames (samples * n);
        std::vector<Frame> expected (samples);
        for (size_t f = 0; f < frames.size(); ++f, ++frame)
        {
            frames[f] = frameAt (signal, frame, c.sides);
            expected[f / n] = { reference[0].process (frames[f][0]), reference[1].process (frames[f][1]) };
        }

        std::vector<Frame> out (samples), outPortable (samples);
        const int count = static_cast<int> (samples);
        velmor::sampleRender::antiAliasSampleRun (run, frames.data(), count, c.factor, out.data());
        velmor::sampleRender::antiAliasSampleRunPortable (portable, frames.data(), count, c.factor, outPortable.data());
        for (size_t i = 0; i < samples; ++i)
            for (size_t side = 0; side < 2; ++side)
            {
                ASSERT_EQ (bits (out[i][side]), bits (expected[i][side])) << "run " << r << ", sample " << i;
                ASSERT_EQ (bits (outPortable[i][side]), bits (expected[i][side])) << "portable, run " << r;
                hash.add (out[i][side]);
            }
        for (size_t side = 0; side < 2; ++side)
            for (size_t k = 0; k < 2; ++k)
                for (size_t j = 0; j < 2; ++j)
                {
                    const float state = reference[side].sections[k].state[j];
                    ASSERT_EQ (bits (run[side].sections[k].state[j]), bits (state)) << "state, run " << r;
                    ASSERT_EQ (bits (portable[side].sections[k].state[j]), bits (state)) << "portable state, run " << r;
                    hash.addWord (bits (state));
                }
    }
    voicetest::expectRecordedHash ("AntiAliasMono", c.label, hash, c.expectedHash);
}

INSTANTIATE_TEST_SUITE_P (Cases,
                          AntiAliasMonoRun,
                          ::testing::Values (MonoCase{ "mono at 2x", Sides::mono, 2, 0x10b8d6d4ce2e263full },
                                             MonoCase{ "mono at 4x", Sides::mono, 4, 0xb4acfc3f0f11c86bull },
                                             MonoCase{ "equal inputs, states apart, 2x", Sides::equalInputs, 2, 0xe0b3bb237b627a99ull },
                                             MonoCase{ "sides parting in mid-run, 2x", Sides::partingLate, 2, 0xc4df2fca04514895ull },
                                             MonoCase{ "sides parting in mid-run, 4x", Sides::partingLate, 4, 0xc6564f5b519ffc10ull },
                                             MonoCase{ "mono with NaN and infinity, 2x", Sides::monoWithSpikes, 2, 0x9be490beefb73c03ull },
                                             MonoCase{ "mono near the edges of the normal range, 2x", Sides::edgesOfNormal, 2, 0xe7af60427faa1723ull },
                                             MonoCase{ "mono near the edges of the normal range, 4x", Sides::edgesOfNormal, 4, 0x6544fb167f6e6dbfull }));

} // namespace
