#include "engine/filters/VowelFormantBank.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

// The formant bank's sample step against the same bank stepped one
// resonator at a time in plain doubles: every output and every state must be
// the same bits, through silences long enough for the states to reach the
// floor, bursts, and non-finite or subnormal inputs.

namespace
{

using velmor::VowelFormantBank;

/** One sample of a copy of the bank, one resonator after another. */
float plainStep (VowelFormantBank& bank, float x)
{
    const double in = std::isfinite (x) ? static_cast<double> (x) : 0.0;
    double sum = bank.directGain * in;
    for (auto& r : bank.resonators)
    {
        const double y = r.b0 * in + r.s1;
        r.s1 = r.s2 - r.a1 * y;
        r.s2 = r.b1 * in - r.a2 * y;
        if (std::abs (r.s1) < 1.0e-28 && std::abs (r.s2) < 1.0e-28)
            r.s1 = r.s2 = 0.0;
        sum += r.gain * y;
    }
    const auto out = static_cast<float> (sum);
    return std::isfinite (out) ? out : 0.0f;
}

bool sameBits (double a, double b)
{
    return std::bit_cast<uint64_t> (a) == std::bit_cast<uint64_t> (b);
}

struct BankCase
{
    const char* label;
    double rate;
    float position, frequencyScale, q, levelDb;
    bool reachesTheFloor; ///< the resonators are broad enough to decay to the floor within a silence
};

class VowelFormantBankLockstep : public testing::TestWithParam<BankCase>
{
};

TEST_P (VowelFormantBankLockstep, GivesWhatThePlainStepGives)
{
    const auto& c = GetParam();
    VowelFormantBank bank;
    bank.setSampleRate (c.rate);
    bank.setParameters (c.position, c.frequencyScale, c.q, c.levelDb);
    VowelFormantBank plain = bank;

    const std::array<float, 6> oddInputs{
        1.0e30f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), 1.0e-40f,
        -0.0f,   -std::numeric_limits<float>::infinity()
    };
    uint32_t seed = 777u;
    int flushes = 0;
    for (int n = 0; n < 60000; ++n)
    {
        seed = seed * 1664525u + 1013904223u;
        float x = static_cast<float> (seed >> 8) / 16777216.0f - 0.5f;
        if (n % 30000 >= 6000)
            x = 0.0f; // long silences: broad resonators decay to the floor and flush
        if (n >= 3000 && n < 3000 + static_cast<int> (oddInputs.size()))
            x = oddInputs[static_cast<size_t> (n - 3000)];
        if (n >= 4000 && n < 4100)
            x = 1.0e6f;
        std::array<bool, VowelFormantBank::resonatorCount> ringing{};
        for (size_t i = 0; i < ringing.size(); ++i)
            ringing[i] = bank.resonators[i].s1 != 0.0 || bank.resonators[i].s2 != 0.0;
        const float got = bank.process (x);
        const float expected = plainStep (plain, x);
        ASSERT_EQ (std::bit_cast<uint32_t> (got), std::bit_cast<uint32_t> (expected)) << "sample " << n;
        for (size_t i = 0; i < bank.resonators.size(); ++i)
            ASSERT_TRUE (sameBits (bank.resonators[i].s1, plain.resonators[i].s1) &&
                         sameBits (bank.resonators[i].s2, plain.resonators[i].s2))
                << "resonator " << i << " at sample " << n;
        for (size_t i = 0; i < ringing.size(); ++i)
            flushes += ringing[i] && bank.resonators[i].s1 == 0.0 && bank.resonators[i].s2 == 0.0 ? 1 : 0;
    }
    // The passage took the flush where the resonators can reach the floor.
    if (c.reachesTheFloor)
        EXPECT_GT (flushes, 0);
}

const BankCase bankCases[] = {
    { "first_vowel_48k", 48000.0, 0.0f, 1.0f, 1.0f, -120.0f, true },
    { "between_vowels_direct_path_96k", 96000.0, 0.37f, 1.0f, 1.0f, -6.0f, false },
    { "narrow_and_high_192k", 192000.0, 1.0f, 10.0f, 10.0f, 0.0f, false },
    { "broad_and_low_8k", 8000.0, 0.8f, 0.1f, 0.1f, -30.0f, true },
};

INSTANTIATE_TEST_SUITE_P (Settings,
                          VowelFormantBankLockstep,
                          testing::ValuesIn (bankCases),
                          [] (const testing::TestParamInfo<BankCase>& info) { return std::string (info.param.label); });

TEST (VowelFormantBankLockstep, ResonatorOfZeroCoefficientsStaysAtZeroBesideRingingOnes)
{
    // Resonator 1 shares its lanes with a ringing resonator 0: it must keep
    // its zero states and add nothing.
    VowelFormantBank bank;
    bank.setSampleRate (48000.0);
    bank.setParameters (0.5f, 1.0f, 1.0f, -120.0f);
    bank.resonators[1] = {};
    VowelFormantBank plain = bank;
    for (int n = 0; n < 2000; ++n)
    {
        const float x = n % 100 == 0 ? 1.0f : 0.0f;
        ASSERT_EQ (std::bit_cast<uint32_t> (bank.process (x)), std::bit_cast<uint32_t> (plainStep (plain, x)));
        ASSERT_EQ (bank.resonators[1].s1, 0.0);
        ASSERT_EQ (bank.resonators[1].s2, 0.0);
    }
    EXPECT_NE (bank.resonators[0].s1, 0.0);
}

} // namespace
