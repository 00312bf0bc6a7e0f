/*
 * Exercises the rack's signal-processing blocks one at a time, without a rack around them, against
 * numbers worked out by hand or a second call that must agree. Blocks that keep state are prepared
 * or configured first and then fed sample by sample, so the order of calls inside a test matters;
 * the gain laws, the filter design and the curve lookup are plain function calls. Exact
 * comparisons mark results such as clamped arguments and true silence, while tolerances cover
 * rounding and filter settling.
 */
#include "engine/sources/HalfbandOversampler2x.h"
#include "engine/sources/LinearRamp.h"
#include "fx/rack/dsp/AnalogDriveStage.h"
#include "fx/rack/dsp/BiquadDesign.h"
#include "fx/rack/dsp/FixedSampleDelay.h"
#include "fx/rack/dsp/FxMixLaw.h"
#include "fx/rack/dsp/LevelLaws.h"
#include "fx/rack/dsp/Oversampling4x.h"
#include "fx/rack/dsp/ShaperTable.h"
#include "fx/rack/dsp/StereoFeedbackDelay.h"
#include "presets/factory/Sha256Text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace velmor;

namespace
{
float toDb (float gain)
{
    return 20.0f * std::log10 (gain);
}
} // namespace

TEST (RackRamp, ThreeStepsLandExactlyOnTheTarget)
{
    LinearRamp ramp;
    // Three samples per second over one second make three steps of 1/3. The third value is
    // compared exactly because adding up thirds can miss 1 by a rounding error, and the fourth
    // shows that the ramp rests on its target.
    ramp.prepare (3.0, 1.0);
    ramp.setCurrentAndTargetValue (0.0f);
    ramp.setTargetValue (1.0f);
    EXPECT_FLOAT_EQ (ramp.getNextValue(), 1.0f / 3.0f);
    EXPECT_FLOAT_EQ (ramp.getNextValue(), 2.0f / 3.0f);
    EXPECT_EQ (ramp.getNextValue(), 1.0f);
    EXPECT_EQ (ramp.getNextValue(), 1.0f);
}

TEST (RackOversampling, TwoAndFourTimesKeepUnityGainAtDc)
{
    HalfbandOversampler2x stage;
    double last = 0.0;
    for (int i = 0; i < 2000; ++i)
    {
        double a = 0.0, b = 0.0;
        stage.upsample (1.0, a, b);
        last = stage.downsample (a, b);
    }
    EXPECT_NEAR (last, 1.0, 1.0e-9);

    // The four-times path nests two stages, and each needs its own filter history, so they can't
    // share one object. With an identity shaper the remaining gain is that of the filters.
    HalfbandOversampler2x outer, inner;
    float out = 0.0f;
    for (int i = 0; i < 2000; ++i)
        out = processFourTimesOversampled (outer, inner, 1.0f, [] (float x) { return x; });
    EXPECT_NEAR (out, 1.0f, 1.0e-6f);
}

TEST (RackOversampling, FourTimesPathShapesEveryOversampledSample)
{
    HalfbandOversampler2x outer, inner;
    int calls = 0;
    for (int i = 0; i < 10; ++i)
        processFourTimesOversampled (outer,
                                     inner,
                                     0.5f,
                                     [&calls] (float x)
                                     {
                                         ++calls;
                                         return x;
                                     });
    EXPECT_EQ (calls, 40);
}

//==============================================================================
TEST (RackBiquadDesign, ClampsFrequencyAndQ)
{
    // Each pair designs one filter with an out-of-range argument and one with the limit itself. At
    // 48000 Hz a cutoff of 30000 lands on 21600, 0.45 times the rate and so below the Nyquist
    // frequency of 24000, and 1 Hz lands on 10 Hz. A Q of 0 becomes 0.05, since a division by zero
    // would spoil the coefficients.
    float clamped[5], direct[5];
    makeBiquadCoefficients (clamped, 48000.0, biquadType::lowPass, 30000.0f, 0.0f, 0.7f);
    makeBiquadCoefficients (direct, 48000.0, biquadType::lowPass, 21600.0f, 0.0f, 0.7f);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (clamped[i], direct[i]);

    makeBiquadCoefficients (clamped, 48000.0, biquadType::peak, 1000.0f, 6.0f, 0.0f);
    makeBiquadCoefficients (direct, 48000.0, biquadType::peak, 1000.0f, 6.0f, 0.05f);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR (clamped[i], direct[i], 1.0e-6f);

    makeBiquadCoefficients (clamped, 48000.0, biquadType::lowPass, 1.0f, 0.0f, 0.7f);
    makeBiquadCoefficients (direct, 48000.0, biquadType::lowPass, 10.0f, 0.0f, 0.7f);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (clamped[i], direct[i]);
}

TEST (RackBiquadDesign, PeakAtZeroDbIsTheIdentityAndUnknownTypesAreHighShelves)
{
    float c[5];
    makeBiquadCoefficients (c, 48000.0, biquadType::peak, 1000.0f, 0.0f, 1.0f);
    // A boost of 0 dB has to cancel out: c[0] is 1 and c[1], c[2] equal the feedback terms c[3],
    // c[4], so numerator and denominator are the same polynomial and the input passes unchanged.
    EXPECT_NEAR (c[0], 1.0f, 1.0e-6f);
    EXPECT_NEAR (c[1], c[3], 1.0e-6f);
    EXPECT_NEAR (c[2], c[4], 1.0e-6f);

    float shelf[5], seven[5];
    makeBiquadCoefficients (shelf, 48000.0, biquadType::highShelf, 3000.0f, 6.0f, 0.7f);
    makeBiquadCoefficients (seven, 48000.0, 7, 3000.0f, 6.0f, 0.7f);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (shelf[i], seven[i]);
}

/** Gain of a biquad at one frequency, measured on a rendered sine. */
float measuredGain (StereoBiquad filter, double rate, double hz)
{
    // The filter comes in by value, so the caller's state is left alone. Input and output power
    // are summed over the same samples, and the root of their ratio is the gain. Sums start at
    // sample 24000, half a second in at 48000 Hz, to keep the start-up transient out.
    double inPower = 0.0, outPower = 0.0;
    for (int n = 0; n < 48000; ++n)
    {
        const auto x = static_cast<float> (std::sin (2.0 * 3.141592653589793 * hz * n / rate));
        const float y = filter.processSample (x, 0);
        if (n >= 24000)
        {
            inPower += x * x;
            outPower += y * y;
        }
    }
    return static_cast<float> (std::sqrt (outPower / inPower));
}

TEST (RackBiquadDesign, MeasuredResponsesFollowTheCookbook)
{
    struct Case
    {
        int type;
        float hz;
        float gainDb;
        double probeHz;
        float expectedDb;
        float toleranceDb;
        const char* label;
    };
    // With a Q of 0.7071 a second-order low-pass or high-pass falls about 12 dB per octave beyond
    // its cutoff. 8000 Hz is three octaves above 1000 Hz and 125 Hz is three below, hence -36 dB
    // with a 2 dB margin.
    const Case cases[] = {
        { biquadType::lowPass, 1000.0f, 0.0f, 100.0, 0.0f, 0.1f, "low-pass passband" },
        { biquadType::lowPass, 1000.0f, 0.0f, 8000.0, -36.0f, 2.0f, "low-pass 3 octaves above" },
        { biquadType::highPass, 1000.0f, 0.0f, 125.0, -36.0f, 2.0f, "high-pass 3 octaves below" },
        { biquadType::peak, 1000.0f, 6.0f, 1000.0, 6.0f, 0.1f, "peak centre" },
        { biquadType::lowShelf, 200.0f, -6.0f, 20.0, -6.0f, 0.2f, "low shelf floor" },
        { biquadType::highShelf, 2000.0f, 6.0f, 15000.0, 6.0f, 0.3f, "high shelf top" },
        { biquadType::bandPass, 1000.0f, 0.0f, 1000.0, 0.0f, 0.1f, "band-pass peak" },
    };
    for (const auto& c : cases)
    {
        StereoBiquad filter;
        filter.design (48000.0, c.type, c.hz, c.gainDb, 0.7071f);
        EXPECT_NEAR (toDb (measuredGain (filter, 48000.0, c.probeHz)), c.expectedDb, c.toleranceDb) << c.label;
    }
}

TEST (RackBiquad, RecoversFromANonFiniteSampleAndKeepsChannelsApart)
{
    StereoBiquad filter;
    filter.design (48000.0, biquadType::lowPass, 1000.0f, 0.0f, 0.7f);
    // A NaN kept in the state would come back in later outputs, so the filter answers 0 and that
    // channel's state stays at zero. The sample then sent to channel 1 may change s1[1] but not
    // s1[0].
    EXPECT_EQ (filter.processSample (std::numeric_limits<float>::quiet_NaN(), 0), 0.0f);
    EXPECT_EQ (filter.s1[0], 0.0f);
    EXPECT_EQ (filter.s2[0], 0.0f);
    filter.processSample (1.0f, 1);
    EXPECT_EQ (filter.s1[0], 0.0f);
    EXPECT_NE (filter.s1[1], 0.0f);
}

//==============================================================================
TEST (RackMixClass, EngineSetClasses)
{
    struct Case
    {
        int type;
        int mode;
        int expected;
    };
    const Case cases[] = { { 35, 2, 2 }, { 35, 8, 1 }, { 35, 0, 0 }, { 33, 5, 0 }, { 44, 0, 6 }, { 39, 3, 5 },
                           { 34, 0, 4 }, { 45, 0, 4 }, { 55, 1, 4 }, { 56, 0, 0 }, { 37, 0, 1 }, { 14, 0, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ (engineSetFxClass (c.type, c.mode), c.expected) << c.type << " mode " << c.mode;
}

TEST (RackMixLaw, GainsAtTellingMixValues)
{
    struct Case
    {
        int law;
        float mix;
        float wet;
        float dry;
        const char* label;
    };
    // The two gains need not add up to 1: law 5 at full mix gives 0.5 and 0.75. Law 6 doubles a
    // mix of 0.25 to a wet gain of 0.5 with the dry side still at 1. Law 3 gives 0.26894 there,
    // which is (e - 1) / (e^2 - 1), the half-way value of an exponential rise. A mix of 1.5 is
    // clamped to 1, and NaN counts as 0, fully dry.
    const Case cases[] = {
        { 5, 1.0f, 0.5f, 0.75f, "law 5 at full mix" },
        { -1, 0.5f, 0.5f, 0.75f, "squared sine at half" },
        { -2, 0.3f, 1.0f, 0.0f, "wet only" },
        { 0, 0.25f, 0.25f, 0.75f, "linear" },
        { 0, 1.0f, 1.0f, 0.0f, "linear full" },
        { 1, 0.5f, 0.70710677f, 0.70710677f, "sine cosine" },
        { 6, 0.25f, 0.5f, 1.0f, "doubled linear" },
        { 3, 0.25f, 0.26894142f, 1.0f, "exponential below half" },
        { 4, 0.0f, 0.0f, 1.0f, "squared sine at 0" },
        { 2, 1.5f, 1.0f, 0.0f, "clamped above 1" },
        { 17, 0.4f, 0.4f, 0.6f, "unknown law acts linear" },
        { 0, std::numeric_limits<float>::quiet_NaN(), 0.0f, 1.0f, "non-finite mix" },
    };
    for (const auto& c : cases)
    {
        const auto gains = computeMixGains (c.law, c.mix);
        EXPECT_NEAR (gains.wet, c.wet, 1.0e-4f) << c.label;
        EXPECT_NEAR (gains.dry, c.dry, 1.0e-4f) << c.label;
    }
}

//==============================================================================
TEST (RackFeedbackDelay, SizesAtPrepareAndReadsTheConfiguredTime)
{
    StereoFeedbackDelay delay;
    delay.prepare (44100.0);
    EXPECT_EQ (delay.length(), 132749);

    StereoFeedbackDelaySettings settings;
    settings.leftMs = 500.0f;
    settings.rightMs = 500.0f;
    delay.configure (settings, 1000.0f, 0.05f);
    EXPECT_FLOAT_EQ (delay.leftDelaySamples, 22050.0f);

    // Synced times stretch with the tempo: 500 ms at 60 bpm becomes a full second, the set time
    // multiplied by 120 / 60.
    settings.synced = true;
    settings.bpm = 60.0;
    delay.configure (settings, 1000.0f, 0.05f);
    EXPECT_FLOAT_EQ (delay.leftDelaySamples, 44100.0f);

    // The same stretch at 20 bpm would turn 3000 ms into 18000 ms, far past the buffer, so the
    // time is held at 3000 ms, or 132300 samples. Feedback is held at 0.94, below 1, so repeats
    // die away.
    settings.leftMs = 3000.0f;
    settings.bpm = 20.0;
    settings.feedback = 2.0f;
    delay.configure (settings, 1000.0f, 0.05f);
    EXPECT_FLOAT_EQ (delay.leftDelaySamples, static_cast<float> (44100.0 * 0.001) * 3000.0f);
    EXPECT_EQ (delay.feedback, 0.94f);
}

TEST (RackFeedbackDelay, PingPongMovesAnImpulseLeftThenRightThenLeft)
{
    StereoFeedbackDelay delay;
    // At 1000 Hz one millisecond is one sample. The impulse leaves the left side after 10 samples,
    // spends 20 more on the right and appears there at 30, then crosses back and returns on the
    // left at 40.
    delay.prepare (1000.0);
    StereoFeedbackDelaySettings settings;
    settings.leftMs = 10.0f; // 10 samples
    settings.rightMs = 20.0f;
    settings.feedback = 0.5f;
    settings.mode = 1;
    delay.configure (settings, 100.0f, 0.05f); // a wide band-pass barely shapes the impulse

    std::vector<float> outLeft, outRight;
    for (int n = 0; n < 80; ++n)
    {
        float l = n == 0 ? 1.0f : 0.0f, r = 0.0f;
        delay.processSample (l, r);
        outLeft.push_back (l);
        outRight.push_back (r);
    }
    const auto loudestIn = [] (const std::vector<float>& v, int from, int to)
    {
        // Gives the index of the largest magnitude in from..to-1, the earliest on a tie. A silent
        // window returns `from`, which is outside the tolerance of each position expected below,
        // so a missing repeat fails.
        int best = from;
        for (int i = from; i < to; ++i)
            if (std::abs (v[(size_t) i]) > std::abs (v[(size_t) best]))
                best = i;
        return best;
    };
    EXPECT_NEAR (loudestIn (outLeft, 0, 25), 10, 1);
    EXPECT_NEAR (loudestIn (outRight, 0, 35), 30, 1);
    EXPECT_NEAR (loudestIn (outLeft, 25, 60), 40, 1);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (outRight[(size_t) i], 0.0f) << "nothing reaches the right side before the left repeat";
    EXPECT_LT (std::abs (outLeft[40]), std::abs (outLeft[10]));
}

TEST (RackFixedSampleDelay, DelayOfThreeAndZero)
{
    FixedSampleDelay delay;
    delay.setSize (8);
    std::vector<float> out;
    for (int n = 0; n < 5; ++n)
    {
        float l = static_cast<float> (n + 1), r = -l;
        delay.process (l, r, 3);
        out.push_back (l);
    }
    EXPECT_EQ (out, (std::vector<float>{ 0.0f, 0.0f, 0.0f, 1.0f, 2.0f }));

    FixedSampleDelay direct;
    direct.setSize (4);
    float l = 0.25f, r = 0.5f;
    direct.process (l, r, 0);
    EXPECT_EQ (l, 0.25f);
    EXPECT_EQ (r, 0.5f);

    // Without setSize there is no buffer to read, so the input has to pass through although a
    // delay of 3 is asked for.
    FixedSampleDelay unsized;
    l = 0.75f;
    unsized.process (l, r, 3);
    EXPECT_EQ (l, 0.75f);
}

//==============================================================================
TEST (RackFaderLaw, TellingPositions)
{
    // Silence is a special case: position 0 gives a gain of exactly 0, while a tiny position above
    // it still gives about -70 dB, so the law jumps at the bottom. A position of 2 is held at
    // unity, and NaN counts as silence.
    EXPECT_EQ (faderLawGain (1.0f), 1.0f);
    EXPECT_EQ (faderLawGain (0.0f), 0.0f);
    EXPECT_EQ (faderLawGain (std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ (faderLawGain (2.0f), 1.0f);
    EXPECT_NEAR (toDb (faderLawGain (0.75f)), -9.1f, 0.05f);
    EXPECT_NEAR (toDb (faderLawGain (0.5f)), -22.5f, 0.05f);
    EXPECT_NEAR (toDb (faderLawGain (0.25f)), -41.8f, 0.05f);
    EXPECT_NEAR (toDb (faderLawGain (1.0e-6f)), -70.0f, 0.01f);
    EXPECT_EQ (decibelsToGain (0.0f), 1.0f);
}

//==============================================================================
TEST (RackAnalogDrive, PowerTermsFollowTheDrive)
{
    AnalogDriveStage stage;
    stage.prepare (48000.0);
    stage.setDrive (0.0f);
    EXPECT_NEAR (stage.preGain, 0.369655f / 1.0911f, 1.0e-6f);
    EXPECT_NEAR (stage.thresholdPower, 0.75675f * 0.75675f, 1.0e-6f);
    stage.setDrive (1.0f);
    // Full drive multiplies the gain by 10^1.95, about 89 or 39 dB, taking preGain from about
    // 0.339 to about 30.2.
    EXPECT_NEAR (stage.preGain, std::pow (10.0f, 1.95f) * 0.369655f / 1.0911f, 1.0e-3f);

    EXPECT_FLOAT_EQ (AnalogDriveStage::clip (0.5f), 0.5f * 1.0911f);
    EXPECT_FLOAT_EQ (AnalogDriveStage::clip (-3.0f), -1.0911f);
    EXPECT_GT (AnalogDriveStage::clip (1.0f), AnalogDriveStage::clip (0.9054f));
    EXPECT_LT (AnalogDriveStage::clip (1.0f), 1.0911f);
}

TEST (RackAnalogDrive, LoudInputIsHeldBelowTheClipCeiling)
{
    AnalogDriveStage stage;
    stage.prepare (48000.0);
    float peak = 0.0f;
    for (int n = 0; n < 48000; ++n)
    {
        // Setting the drive before each sample must not disturb the running state. A full-scale
        // sine times a preGain of about 30 would go far above the ceiling, while the lower limit
        // of 0.5 keeps a muted stage from passing.
        stage.setDrive (1.0f);
        auto l = static_cast<float> (std::sin (2.0 * 3.141592653589793 * 220.0 * n / 48000.0));
        float r = l;
        stage.processSample (l, r);
        if (n > 24000)
            peak = std::max (peak, std::abs (l));
    }
    EXPECT_LE (peak, 1.0911f);
    EXPECT_GT (peak, 0.5f);
}

//==============================================================================
TEST (RackShaperTable, EveryTellingValue)
{
    // Curve, then drive 0 at inputs -1, 1, 3 and drive 1 at inputs -1, 1, 3.
    const float values[16][6] = {
        { -0.4999f, 0.4999f, 0.8251f, -0.8090f, 0.8295f, 0.8353f },
        { -0.4915f, 0.4915f, 0.8849f, -0.9524f, 0.9524f, 1.1316f },
        { -0.4999f, 0.4999f, 0.8251f, -0.8251f, 0.8251f, 0.8251f },
        { -0.0494f, -0.1725f, -0.5276f, -0.0951f, -0.4189f, -1.3528f },
        { -0.5014f, 0.4898f, 0.6825f, -0.8250f, 0.4868f, 0.2730f },
        { -0.4999f, 0.4999f, 1.4997f, -0.7890f, 0.8207f, 0.8281f },
        { 0.0000f, 0.0000f, 0.0000f, -0.5610f, 0.4703f, 0.4703f },
        { -0.4999f, 0.4999f, 0.2010f, -0.6929f, 0.8349f, -2.4375f },
        { -0.4999f, 0.4999f, 0.4443f, -0.9405f, 0.3823f, -0.2497f },
        { -0.4989f, -0.4989f, -0.8241f, -0.8048f, -0.8048f, -0.8048f },
        { -0.4953f, 0.4953f, 0.8251f, -0.8251f, 0.8251f, 0.8251f },
        { -0.6498f, 0.4949f, 0.2888f, 0.7950f, -0.6652f, 4.3347f },
        { -0.5240f, 0.4170f, 0.4301f, -0.5240f, 0.4170f, 0.4301f },
        { -0.4943f, 0.4943f, 0.8106f, -0.6087f, 1.0046f, 1.0104f },
        { -0.4999f, 0.4999f, 1.4997f, -0.7612f, 0.7612f, 0.5751f },
        { -0.4999f, 0.4999f, 1.4997f, -0.7528f, 0.7528f, 0.9750f },
    };
    // Curves count from 1 but rows of the array from 0. Curve 6 at column 5 uses drive 1 and
    // inputs[5 % 3] = 3, and expects 0.8281. The tolerance is the rounding of values listed to
    // four decimals.
    const float inputs[3] = { -1.0f, 1.0f, 3.0f };
    for (int curve = 1; curve <= 16; ++curve)
    {
        for (int column = 0; column < 6; ++column)
        {
            const float drive = column < 3 ? 0.0f : 1.0f;
            const float got = lookupShaperCurve (curve, inputs[column % 3], drive);
            EXPECT_NEAR (got, values[curve - 1][column], 0.5e-4f)
                << "curve " << curve << " drive " << drive << " input " << inputs[column % 3];
        }
        for (const float drive : { 0.0f, 0.3f, 0.5f, 1.0f })
            EXPECT_NEAR (lookupShaperCurve (curve, 0.0f, drive), 0.0f, 0.5e-4f) << "curve " << curve;
    }
}

// Every shaped sample is read from this table: its bytes stay those of the
// generator as it was first written, whatever way the generator is arranged.
TEST (RackShaperTable, TableBytesAreThoseOfTheFirstGenerator)
{
    // The hash covers the bit patterns of the whole table, so a change in the last bit of one
    // entry fails here, although the checks with a tolerance would let it pass.
    const auto& table = getShaperTable();
    EXPECT_EQ (velmor::sha256Hex (table.data(), table.size() * sizeof (float)),
               "460d1cdc6254d6ab583a3e754baa18175799da28822e3398f0b54bf649fa149b");
}

TEST (RackShaperTable, LayoutBoundsAndPlainCurves)
{
    const auto& table = getShaperTable();
    // 16 curves times 9 drive rows times 1025 points. The index is ((curve - 1) * 9 + row) * 1025
    // + point, so curve 6 ends at 53 * 1025 + 1024 = 55349 and curve 7 starts at 55350.
    EXPECT_EQ (table.size(), 147600u);

    // Entry (curve 6, row 8, point 1024) is the curve's value at input 3, drive 1.
    EXPECT_FLOAT_EQ (table[((6 - 1) * 9 + 8) * 1025 + 1024], lookupShaperCurve (6, 3.0f, 1.0f));

    // Curve numbers just outside 1..16 return the input unchanged. An input of 5 reads the same
    // value as the end point 3, and NaN reads as 0.
    EXPECT_EQ (lookupShaperCurve (0, 0.7f, 0.5f), 0.7f);
    EXPECT_EQ (lookupShaperCurve (17, -0.7f, 0.5f), -0.7f);
    EXPECT_EQ (lookupShaperCurve (2, 5.0f, 0.4f), lookupShaperCurve (2, 3.0f, 0.4f));
    EXPECT_EQ (lookupShaperCurve (2, std::numeric_limits<float>::quiet_NaN(), 0.4f), lookupShaperCurve (2, 0.0f, 0.4f));

    for (int p = 0; p < 1025; ++p)
    {
        EXPECT_EQ (table[(size_t) ((7 - 1) * 9) * 1025 + (size_t) p], 0.0f) << "curve 7 is silent at drive 0";
        for (int row = 1; row < 9; ++row)
            EXPECT_NEAR (table[(size_t) ((13 - 1) * 9 + row) * 1025 + (size_t) p],
                         table[(size_t) ((13 - 1) * 9) * 1025 + (size_t) p],
                         1.0e-6f);
    }
}

TEST (RackShaperTable, FoldingCurvesChangeSignAtFullDrive)
{
    // Sweeps -3..3 in steps of 0.01. A curve that merely saturates changes sign once, around 0, so
    // two or more changes show folding: curve 8 goes from 0.8349 at input 1 to -2.4375 at input 3.
    for (const int curve : { 8, 9, 12 })
    {
        int changes = 0;
        float previous = lookupShaperCurve (curve, -3.0f, 1.0f);
        for (int i = 1; i <= 600; ++i)
        {
            const float value = lookupShaperCurve (curve, -3.0f + 6.0f * i / 600.0f, 1.0f);
            if ((value > 0.0f) != (previous > 0.0f) && value != 0.0f)
                ++changes;
            previous = value;
        }
        EXPECT_GE (changes, 2) << "curve " << curve;
    }
}
