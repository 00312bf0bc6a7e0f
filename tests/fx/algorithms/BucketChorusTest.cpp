// The bucket chorus: its interpolation table, the bounds of its delay, the
// stereo phase, the fixed delay heard end to end, its pass-band level and
// the zeroed lines.

#include "fx/algorithms/BucketChorus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace
{

using namespace velmor;

/** A chorus prepared at a rate with lines of its own. */
struct Chorus
{
    // The order matters: the lines are sized for the same rate the chorus is prepared at, and
    // attach takes a raw pointer into the storage. Resizing the vector afterwards could leave the
    // chorus with a dangling pointer.
    explicit Chorus (double rate)
    {
        chorus.prepare (rate);
        storage.assign (BucketChorus::floatsNeeded (rate), 0.0f);
        chorus.attach (storage.data());
    }
    BucketChorus chorus;
    std::vector<float> storage;
};

// Depth is given as the full swing and halved here, so 0.633 ms becomes 0.3165 ms to either side
// of the centre. Angles become fractions of a cycle: 90 degrees is 0.25.
BucketChorusControls controlsOf (double rateHz, double depthMs, double stereoDegrees, double startDegrees = 0.0)
{
    return { rateHz, 0.5 * depthMs, stereoDegrees / 360.0, startDegrees / 360.0 };
}

TEST (BucketChorusTable, RowsAreTheTwelvePointLagrangeWeights)
{
    BucketChorus chorus;
    chorus.prepare (48000.0);
    // A row is one fraction of a sample in steps of 1/512, with both ends included, hence 513
    // rows. Its twelve taps stand for the nodes -5 to 6, so tap 5 is node 0 and tap 6 is node 1.
    ASSERT_EQ (chorus.table.size(), 513u * 12u);
    for (int tap = 0; tap < BucketChorus::kTaps; ++tap)
    {
        EXPECT_EQ (chorus.tableEntry (0, tap), tap == 5 ? 1.0 : 0.0) << "row 0 reads node 0 alone, tap " << tap;
        EXPECT_NEAR (chorus.tableEntry (512, tap), tap == 6 ? 1.0 : 0.0, 1.0e-12)
            << "row 512 reads node 1 alone, tap " << tap;
        EXPECT_NEAR (chorus.tableEntry (256, tap), chorus.tableEntry (256, 11 - tap), 1.0e-12)
            << "halfway between nodes 0 and 1 the weights are symmetric, tap " << tap;
    }
    // Twelve nodes reproduce every polynomial up to degree 11 exactly.
    for (const int row : { 1, 77, 256, 301, 511 })
    {
        // Row 256 gives x = 0.5: the weights must sum to 1 for power 0, and the weighted sum of
        // the node positions must be 0.5 for power 1.
        const double x = row / 512.0;
        for (int power = 0; power <= 11; ++power)
        {
            double sum = 0.0;
            for (int tap = 0; tap < BucketChorus::kTaps; ++tap)
                sum += chorus.tableEntry (row, tap) * std::pow (tap - 5.0, power);
            // The tolerance stays at 1e-6 up to power 6, then grows sixfold per power, to about
            // 0.0078 at power 11, because the outer nodes contribute terms as large as 6 to that
            // power.
            EXPECT_NEAR (sum, std::pow (x, power), 1.0e-6 * std::max (1.0, std::pow (6.0, power - 6)))
                << "row " << row << ", power " << power;
        }
    }
}

struct DelayCase
{
    const char* name;
    double rate;
    double depthMs;
    double shortestMs;
    double longestMs;
};

class BucketChorusDelay : public ::testing::TestWithParam<DelayCase>
{
};

// One whole cycle of the triangle at 10 Hz covers every delay it takes.
TEST_P (BucketChorusDelay, SwingsBetweenItsBoundsAndNeverUnderSixSamples)
{
    const auto& c = GetParam();
    Chorus f (c.rate);
    const auto controls = controlsOf (10.0, c.depthMs, 23.3);
    double shortest = 1.0e9, longest = 0.0;
    // At 48 kHz this is 4802 samples, a full cycle of 4800 and two more. Both channels feed the
    // same minimum and maximum.
    for (int n = 0; n < static_cast<int> (c.rate / 10.0) + 2; ++n)
    {
        float l = 0.0f, r = 0.0f;
        f.chorus.processSample (l, r, controls);
        for (const double d : f.chorus.lastDelaySamples)
        {
            shortest = std::min (shortest, d);
            longest = std::max (longest, d);
        }
    }
    const double msPerSample = 1000.0 / c.rate;
    // At 48 kHz and full depth the triangle covers 12 ms per cycle, 0.0025 ms per sample. The
    // sample nearest a turning point is thus at most 0.00125 ms off, inside the tolerance.
    EXPECT_NEAR (shortest * msPerSample, c.shortestMs, 0.002) << c.name;
    EXPECT_NEAR (longest * msPerSample, c.longestMs, 0.002) << c.name;
    // The interpolation also reads five samples newer than the whole part of the delay, so a delay
    // of six still leaves its newest tap one sample in the past.
    EXPECT_GE (shortest, 6.0) << c.name;
}

// Full depth swings 3 ms either way around 3.2806 ms. At 8 kHz the short end would be 0.2806 ms,
// or 2.2 samples, so the floor of six samples applies and gives 0.75 ms; the long end is
// unchanged. The names become part of the test names, so they must be unique and free of spaces
// and punctuation.
INSTANTIATE_TEST_SUITE_P (
    Depths,
    BucketChorusDelay,
    ::testing::Values (DelayCase{ "DepthZero", 48000.0, 0.0, 3.2805872372880405, 3.2805872372880405 },
                       DelayCase{
                           "DefaultDepth", 48000.0, 0.633, 3.2805872372880405 - 0.3165, 3.2805872372880405 + 0.3165 },
                       DelayCase{ "FullDepth", 48000.0, 6.0, 0.2805872372880405, 6.2805872372880405 },
                       DelayCase{ "FullDepthAt192k", 192000.0, 6.0, 0.2805872372880405, 6.2805872372880405 },
                       DelayCase{ "FullDepthAt8kStopsAtSixSamples", 8000.0, 6.0, 0.75, 6.2805872372880405 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (BucketChorusDelay, DepthZeroIsTheFixedCentreDelay)
{
    Chorus f (48000.0);
    for (int n = 0; n < 1000; ++n)
    {
        float l = 0.1f, r = 0.1f;
        f.chorus.processSample (l, r, controlsOf (5.0, 0.0, 180.0, 90.0));
        // The comparison is exact on purpose: with no depth, neither the rate nor the two phase
        // settings may shift the delay by even a rounding error.
        for (const double d : f.chorus.lastDelaySamples)
            ASSERT_EQ (d, 3.2805872372880405 * 48.0) << n;
    }
}

TEST (BucketChorusDelay, StereoPhaseRunsTheRightTriangleAwayFromTheLeft)
{
    const double centre = 3.2805872372880405 * 48.0;
    for (const double stereo : { 0.0, 90.0, 180.0 })
    {
        // Only the quarter-cycle case has to find a difference. Its two triangles cross during the
        // cycle, so a check on every sample would fail; the other two cases are checked sample by
        // sample and start out true.
        bool sawApart = stereo != 90.0;
        Chorus f (48000.0);
        const auto controls = controlsOf (2.0, 4.0, stereo, 30.0);
        // 24000 samples are exactly one cycle at 2 Hz.
        for (int n = 0; n < 24000; ++n)
        {
            float l = 0.0f, r = 0.0f;
            f.chorus.processSample (l, r, controls);
            const double left = f.chorus.lastDelaySamples[0], right = f.chorus.lastDelaySamples[1];
            if (stereo == 0.0)
                ASSERT_EQ (left, right) << n;
            else if (stereo == 180.0)
                ASSERT_NEAR (right - centre, centre - left, 1.0e-9) << "half a cycle away mirrors the swing, at " << n;
            else
                sawApart = sawApart || std::fabs (right - left) > 1.0;
        }
        EXPECT_TRUE (sawApart) << "a quarter cycle apart the delays differ";
    }
}

// With no depth the stereo angle has no effect, so both channels share one delay. Opposite
// impulses must then give exactly opposite outputs, and any difference between the channels'
// filters would show.
TEST (BucketChorusSound, AnImpulseArrivesAfterTheFixedDelay)
{
    Chorus f (48000.0);
    const auto controls = controlsOf (0.452, 0.0, 23.3);
    // The taps read the delays E - 5 .. E + 6 around E = floor (3.28 ms x 48 kHz) = 157.
    const int firstHeard = 157 - 5;
    for (int n = 0; n < 400; ++n)
    {
        float l = n == 0 ? 1.0f : 0.0f, r = n == 0 ? -1.0f : 0.0f;
        f.chorus.processSample (l, r, controls);
        if (n < firstHeard)
            ASSERT_TRUE (l == 0.0f && r == 0.0f) << "nothing before the delay, at " << n;
        if (n == firstHeard)
            EXPECT_NE (l, 0.0f);
        if (n > firstHeard)
            ASSERT_EQ (l, -r) << "both channels run the same filters, at " << n;
    }
}

// Returns the level change in dB for a sine, from the ratio of output to input energy on the left
// channel. The first half second is left out so that the filters and lines can settle.
double levelThrough (double hz, double depthMs)
{
    Chorus f (48000.0);
    const auto controls = controlsOf (0.452, depthMs, 23.3);
    double in = 0.0, out = 0.0;
    for (int n = 0; n < 48000; ++n)
    {
        float l = 0.25f * static_cast<float> (std::sin (2.0 * std::numbers::pi * hz * n / 48000.0)), r = l;
        // processSample overwrites its arguments, so the input has to be kept before the call.
        const float x = l;
        f.chorus.processSample (l, r, controls);
        if (n >= 24000)
        {
            in += static_cast<double> (x) * x;
            out += static_cast<double> (l) * l;
        }
    }
    return 10.0 * std::log10 (out / in);
}

TEST (BucketChorusSound, PassesTheMiddleAndTakesAwayTheTopAndTheBottom)
{
    for (const double hz : { 200.0, 500.0, 1000.0 })
        EXPECT_NEAR (levelThrough (hz, 0.633), 0.0, 1.0) << hz << " Hz";
    EXPECT_LT (levelThrough (16000.0, 0.633), -20.0) << "the low-pass cascade";
    // The depth is 0 here, so the drop comes from the filters and not from the sweep. -6 dB is
    // about half the amplitude, and the -20 dB above is a tenth.
    EXPECT_LT (levelThrough (3.0, 0.0), -6.0) << "the two DC-blocking stages";
}

TEST (BucketChorusLines, AttachAndResetZeroTheLines)
{
    Chorus f (48000.0);
    // Filling the storage with a non-zero value first makes sure that attach does the zeroing,
    // since the constructor had already cleared it.
    std::fill (f.storage.begin(), f.storage.end(), 7.0f);
    f.chorus.attach (f.storage.data());
    for (const float v : f.storage)
        ASSERT_EQ (v, 0.0f);

    const auto controls = controlsOf (1.0, 2.0, 23.3);
    for (int n = 0; n < 2000; ++n)
    {
        float l = 0.5f, r = -0.5f;
        f.chorus.processSample (l, r, controls);
    }
    f.chorus.reset();
    EXPECT_EQ (f.chorus.writePosition, 0);
    EXPECT_EQ (f.chorus.phase, 0.0);
    // The delay reaches at most about 206 samples at this depth, so 2000 silent samples are enough
    // to read back anything left in the lines. Leftover filter state would show as well.
    for (int n = 0; n < 2000; ++n)
    {
        float l = 0.0f, r = 0.0f;
        f.chorus.processSample (l, r, controls);
        ASSERT_TRUE (l == 0.0f && r == 0.0f) << "silence after a reset, at " << n;
    }
}

TEST (BucketChorusLines, WithoutLinesTheOutputIsSilent)
{
    BucketChorus chorus;
    chorus.prepare (44100.0);
    // At 44.1 kHz that is 2205 + 32 = 2237 samples. The length is set by prepare alone, before any
    // lines are attached.
    EXPECT_EQ (chorus.lineLength, static_cast<int32_t> (std::ceil (0.05 * 44100.0)) + 32);
    float l = 0.5f, r = 0.5f;
    // The input must not pass through either: both arguments come back as 0, not as the 0.5 that
    // went in.
    chorus.processSample (l, r, controlsOf (1.0, 1.0, 0.0));
    EXPECT_EQ (l, 0.0f);
    EXPECT_EQ (r, 0.0f);
}

} // namespace
