/*
 * Feeds synthetic signals into a preview limiter, sample by sample, and into a stereo analysis, in
 * blocks of 256, and checks the levels and readings that come out. The limiter overwrites each
 * left and right sample in place and stays silent while its look-ahead fills, so the loops run
 * past that length before they judge sound or gain. The analysis has to be prepared and enabled
 * before it publishes readings, which read then copies into a struct.
 */
#include "processor/PreviewLimiter.h"
#include "processor/StereoAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{

constexpr double kRate = 48000.0;
constexpr double kTwoPi = 6.283185307179586;

struct LimiterCase
{
    const char* name;
    float amplitude;
    double hz;
};

class PreviewLimiterLevels : public ::testing::TestWithParam<LimiterCase>
{
};

TEST_P (PreviewLimiterLevels, SilentForTheLookAheadThenAtOrBelowTheCeiling)
{
    const auto& c = GetParam();
    velmor::PreviewLimiter limiter;
    limiter.prepare (kRate);
    const int lookAhead = limiter.getLookAheadSamples();
    ASSERT_EQ (lookAhead, 5760) << "120 ms at 48 kHz";

    float peakAfter = 0.0f, peakBefore = 0.0f;
    double sumSquares = 0.0;
    // One second: quiet up to sample 11,520, twice the look-ahead, then ten times louder. The jump
    // therefore comes when the limiter is already past its silent phase.
    const int total = (int) kRate;
    for (int i = 0; i < total; ++i)
    {
        // A burst after silence: the limiter must catch the jump ahead of time.
        const float x = i < 2 * lookAhead ? 0.1f * c.amplitude * (float) std::sin (kTwoPi * c.hz * i / kRate)
                                          : c.amplitude * (float) std::sin (kTwoPi * c.hz * i / kRate);
        // The right channel is the inverse of the left, so a level taken from their sum would be 0
        // and miss the peaks.
        float l = x, r = -x;
        const bool ready = limiter.process (l, r);
        if (i < lookAhead)
        {
            peakBefore = std::max ({ peakBefore, std::abs (l), std::abs (r) });
            // Ready turns true on the last silent sample, index 5759, not on the one after it.
            EXPECT_EQ (ready, i == lookAhead - 1) << i;
        }
        else
        {
            peakAfter = std::max ({ peakAfter, std::abs (l), std::abs (r) });
            if (i > total / 2)
                sumSquares += (double) l * l;
        }
    }

    EXPECT_EQ (peakBefore, 0.0f) << c.name << ": the look-ahead is silent";
    EXPECT_LE (peakAfter, 0.75f + 1.0e-6f) << c.name;
    EXPECT_GT (peakAfter, 0.0f) << c.name;
    // A NaN compares false and std::max passes over it here, so the peak checks would not notice
    // one. The sum does, for the left channel in the second half of the run.
    EXPECT_TRUE (std::isfinite (sumSquares));
}

INSTANTIATE_TEST_SUITE_P (Levels,
                          PreviewLimiterLevels,
                          ::testing::Values (LimiterCase{ "quiet", 0.01f, 220.0 },
                                             LimiterCase{ "moderate", 0.3f, 440.0 },
                                             LimiterCase{ "hot", 4.0f, 110.0 },
                                             LimiterCase{ "extreme", 1000.0f, 3000.0 }));

TEST (PreviewLimiter, NormalisesLoudnessFromTheFirst120Ms)
{
    velmor::PreviewLimiter limiter;
    limiter.prepare (kRate);
    const int lookAhead = limiter.getLookAheadSamples();
    // A steady sine of RMS 0.01 (-40 dB) is raised towards -24 dB, at most +18 dB.
    for (int i = 0; i < lookAhead + 10; ++i)
    {
        float l = 0.01f * (float) std::sqrt (2.0) * (float) std::sin (kTwoPi * 500.0 * i / kRate), r = l;
        limiter.process (l, r);
    }
    // Target over measured RMS: 0.0631 / 0.01 = 6.31, or +16 dB, so the +18 dB limit does not come
    // into play. At 500 Hz, 120 ms hold 60 whole cycles, so no partial cycle shifts the measured
    // RMS.
    EXPECT_NEAR (limiter.getNormalisingGain(), 0.0630957f / 0.01f, 0.05f);

    // Starts a new measurement; a gain kept from the first run would still read about 6.31 at the
    // end.
    limiter.reset();
    for (int i = 0; i < lookAhead + 10; ++i)
    {
        float l = 0.0f, r = 0.0f;
        limiter.process (l, r);
    }
    EXPECT_FLOAT_EQ (limiter.getNormalisingGain(), 1.0f) << "silence is not boosted";
}

TEST (PreviewLimiter, NonFiniteInputBecomesSilence)
{
    velmor::PreviewLimiter limiter;
    limiter.prepare (kRate);
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };
    // Twice the look-ahead, so the second half checks output from after the silent phase. The
    // right input stays at a valid 0.2, to show that a bad left channel does not spoil it.
    for (int i = 0; i < 2 * limiter.getLookAheadSamples(); ++i)
    {
        float l = bad[i % 3], r = 0.2f;
        limiter.process (l, r);
        ASSERT_TRUE (std::isfinite (l) && std::isfinite (r)) << i;
        EXPECT_LE (std::abs (r), 0.75f);
    }
}

//==============================================================================
struct StereoCase
{
    const char* name;
    float rightFactor; ///< right = factor x left; NaN marks a mono output (no right channel)
    // The expected mid level is relative to the mean power of both channels. With the left alone,
    // mid is half of it, so a quarter of its power stands against a half: -3.01 dB. Opposite
    // channels cancel out and read -60.
    float correlation, midDb;
};

class StereoReadings : public ::testing::TestWithParam<StereoCase>
{
};

TEST_P (StereoReadings, CorrelationAndMidLevel)
{
    const auto& c = GetParam();
    velmor::StereoAnalysis analysis;
    analysis.prepare (kRate);
    analysis.setEnabled (true);

    std::vector<float> left (256 * 188), right (256 * 188); // whole blocks, about 1 s
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = 0.5f * (float) std::sin (kTwoPi * 330.0 * (double) i / kRate);
        right[i] = std::isnan (c.rightFactor) ? 0.0f : c.rightFactor * left[i];
    }
    // Mono is passed as a null right channel, not as a silent one: null gives a correlation of 1,
    // while the silent channel of the left-only row gives 0.
    for (size_t start = 0; start < left.size(); start += 256)
        analysis.process (left.data() + start, std::isnan (c.rightFactor) ? nullptr : right.data() + start, 256);

    velmor::StereoReadings readings;
    ASSERT_TRUE (analysis.read (readings));
    EXPECT_NEAR (readings.correlation, c.correlation, 1.0e-3f) << c.name;
    EXPECT_NEAR (readings.midLevelDb, c.midDb, 0.05f) << c.name;
    EXPECT_NEAR (readings.leftRms, 0.5f / std::sqrt (2.0f), 0.02f) << c.name;
}

INSTANTIATE_TEST_SUITE_P (
    Images,
    StereoReadings,
    ::testing::Values (StereoCase{ "mono output", std::numeric_limits<float>::quiet_NaN(), 1.0f, 0.0f },
                       StereoCase{ "identical channels", 1.0f, 1.0f, 0.0f },
                       StereoCase{ "opposite channels", -1.0f, -1.0f, -60.0f },
                       StereoCase{ "left only", 0.0f, 0.0f, -3.0103f }));

TEST (StereoAnalysis, DisabledPublishesNothing)
{
    velmor::StereoAnalysis analysis;
    analysis.prepare (kRate);
    std::vector<float> left (256, 0.5f);
    // Runs without a call to setEnabled. A constant 0.5 has an RMS of 0.5, so the 0 expected below
    // shows that this block was not measured, although read still returns true.
    analysis.process (left.data(), nullptr, 256);
    velmor::StereoReadings readings;
    ASSERT_TRUE (analysis.read (readings));
    EXPECT_EQ (readings.leftRms, 0.0f);
}

} // namespace
