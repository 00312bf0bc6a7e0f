/*
 * Drives the pitch shifter sample by sample and checks its output, its stored history and the
 * values it derives from the semitones. Each test builds a fixture that hands the shifter its
 * storage before the first sample. Constant, silent and sine inputs make the expected result
 * simple: a constant shows up uneven grain windows, and a sine shows the shifted frequency. The
 * shift and mix go in with each sample, so the ratio and filter coefficient are read after a call
 * to process.
 */
#include "fx/algorithms/GranularPitchShifter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace
{

using velmor::GranularPitchShifter;

constexpr double kRate = 48000.0;

/** A prepared shifter with its own history storage. */
struct ShifterFixture
{
    // The storage is filled with ones, not zeros, so that a read of samples never written would be
    // heard instead of passing for silence. It is declared before the shifter and is therefore
    // ready when the constructor hands over its address.
    std::vector<float> storage = std::vector<float> (GranularPitchShifter::floatsNeeded (kRate), 1.0f);
    GranularPitchShifter shifter;
    ShifterFixture() { shifter.prepare (kRate, storage.data()); }
};

TEST (GranularPitchShifter, NoShiftOrNoMixPassesTheBoundedInputUnfiltered)
{
    struct Case
    {
        const char* label;
        float semitones, mix;
    };
    for (const auto& c : { Case{ "no shift", 0.0f, 1.0f }, Case{ "no mix", 7.0f, 0.0f } })
    {
        SCOPED_TRACE (c.label);
        ShifterFixture fixture;
        auto& s = fixture.shifter;
        for (int n = 0; n < 5000; ++n)
        {
            const float in = 0.7f * std::sin (0.01f * (float) n);
            // One right sample of 99 shows the input bound: even on the unshifted path it must
            // come out as 32.
            float l = in, r = n == 100 ? 99.0f : -in;
            // Noted before the call, because processing a sample moves the write position on.
            const int position = s.getWritePosition();
            s.process (l, r, c.semitones, c.mix, true);
            ASSERT_EQ (l, in);
            ASSERT_EQ (r, n == 100 ? 32.0f : -in);
            if (c.semitones == 0.0f)
                ASSERT_EQ (s.historyAt (0, position), in); // stored without the pre-filter
        }
    }
}

TEST (GranularPitchShifter, RatioAndPrefilterFollowTheSemitones)
{
    ShifterFixture fixture;
    auto& s = fixture.shifter;
    float l = 0.1f, r = 0.1f;
    s.process (l, r, 12.0f, 1.0f, false);
    EXPECT_DOUBLE_EQ (s.getRatio(), 2.0);
    // The expected coefficient is about 0.741 for the ratio of 2. It smooths the input before it
    // is stored for an upward shift.
    EXPECT_NEAR (s.getPrefilterCoefficient(), 1.0 - std::exp (-2.0 * std::numbers::pi * 0.215), 1.0e-6);

    ShifterFixture downFixture;
    auto& down = downFixture.shifter;
    const int position = down.getWritePosition();
    l = r = 0.25f;
    down.process (l, r, -12.0f, 1.0f, false);
    EXPECT_DOUBLE_EQ (down.getRatio(), 0.5);
    EXPECT_EQ (down.historyAt (0, position), 0.25f); // shifting down stores the plain input
}

TEST (GranularPitchShifter, FreshHistoryGivesOnlyTheDryShare)
{
    ShifterFixture fixture;
    auto& s = fixture.shifter;
    // This is 1204 samples, the time before the wet path can reach anything written. Until then
    // the output is the dry half alone, 0.4 x 0.5 = 0.2.
    const double baseDelay = 0.025 * kRate + 4.0;
    for (int n = 0; n < (int) baseDelay; ++n)
    {
        float l = 0.4f, r = -0.2f;
        s.process (l, r, 12.0f, 0.5f, true);
        ASSERT_FLOAT_EQ (l, 0.2f) << n;
        ASSERT_FLOAT_EQ (r, -0.1f) << n;
    }
}

TEST (GranularPitchShifter, GrainWindowsSumToOne)
{
    for (bool quality : { false, true })
    {
        SCOPED_TRACE (quality);
        ShifterFixture fixture;
        auto& s = fixture.shifter;
        float maxError = 0.0f;
        for (int n = 0; n < (int) kRate; ++n)
        {
            float l = 0.5f, r = -0.5f;
            s.process (l, r, 7.0f, 1.0f, quality);
            // The first 0.3 s, 14400 samples, are left out while the history fills. After that
            // each read gives the constant, so a departure from 0.5 is the amount by which the
            // overlapping windows miss one.
            if (n > (int) (0.3 * kRate))
                maxError = std::max ({ maxError, std::fabs (l - 0.5f), std::fabs (r + 0.5f) });
        }
        EXPECT_LT (maxError, 1.0e-3f);
    }
}

TEST (GranularPitchShifter, SilentHistoryKeepsTheAlignmentAtZero)
{
    ShifterFixture fixture;
    auto& s = fixture.shifter;
    for (int n = 0; n < 20000; ++n)
    {
        float l = 0.0f, r = 0.0f;
        s.process (l, r, 5.0f, 1.0f, true);
    }
    // In silence no offset matches better than another, so the result must be exactly zero and not
    // an arbitrary shift.
    EXPECT_EQ (s.findAlignment (2000.0, 3000.0), 0.0);
}

TEST (GranularPitchShifter, OctaveUpDoublesTheFrequency)
{
    for (bool quality : { false, true })
    {
        SCOPED_TRACE (quality);
        ShifterFixture fixture;
        auto& s = fixture.shifter;
        int crossings = 0;
        float previous = 0.0f;
        const int settle = (int) (0.3 * kRate);
        for (int n = 0; n < settle + (int) kRate; ++n)
        {
            const auto in = static_cast<float> (0.5 * std::sin (2.0 * std::numbers::pi * 300.0 * n / kRate));
            float l = in, r = in;
            s.process (l, r, 12.0f, 1.0f, quality);
            if (n > settle && (previous < 0.0f) != (l < 0.0f))
                ++crossings;
            // Updated during the settling time too, so that the first counted comparison has a
            // true predecessor.
            previous = l;
        }
        // A cycle crosses zero twice, so half the crossings in one second is the frequency.
        // Splices between grains can add or drop a few, hence the 10 % allowance.
        EXPECT_NEAR (crossings / 2.0, 600.0, 60.0);
    }
}

TEST (GranularPitchShifter, ReadsBeyondTheWrittenHistoryGiveZero)
{
    ShifterFixture fixture;
    auto& s = fixture.shifter;
    for (int n = 0; n < 10; ++n)
    {
        float l = 1.0f, r = 1.0f;
        s.process (l, r, 0.0f, 0.0f, false);
    }
    EXPECT_FLOAT_EQ (s.readInterpolated (0, 1.0, false), 1.0f);
    // Ten samples have been written, yet a delay of 9 must already give exactly zero, not a blend
    // with the ones that fill the storage.
    EXPECT_EQ (s.readInterpolated (0, 9.0, false), 0.0f);
    // A delay that is not a number cannot pick a position, so it has to give zero as well.
    EXPECT_EQ (s.readInterpolated (1, std::nan (""), true), 0.0f);
}

} // namespace
