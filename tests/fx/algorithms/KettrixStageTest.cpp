/*
 * Checks the stage's parts one at a time (resonator bank, saturation, transient drive and ring
 * oscillator) against formulas worked out in double precision, then its handling of settings and
 * input. The tests that call processSample pass in a channel of their own, so they start from
 * clean resonators, while rendered tests use the channels held in the stage. Settings go in before
 * prepare; a later configure starts a fade, and its end has to be timed to the sample.
 */
#include "BrandedStageTestSupport.h"

#include "fx/algorithms/AntiderivativeShaper.h"
#include "fx/algorithms/KettrixStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

using namespace velmor;

constexpr double pi = 3.141592653589793;
/** trunc (0.03 s x 48 kHz) with the ramp time held as a 32-bit float, which lies just under 0.03. */
constexpr int rampSamples = 1439;

// The settings are in place before prepare runs, so the bank is tuned to them from the start
// instead of fading towards them.
KettrixStage makeStage (KettrixSettings s, double rate = 48000.0)
{
    KettrixStage stage;
    stage.settings = s;
    stage.prepare (rate);
    return stage;
}

struct BankCase
{
    const char* name;
    bool quality;
    int bands;
    // One over the number of bands, 1/4 or 1/8, so that the eight-band sum is not louder merely
    // for having more bands.
    double weight;
};

class KettrixBank : public ::testing::TestWithParam<BankCase>
{
};

// An impulse into the bank: the first sample sets each resonator's real part
// to (1 - d) x excitation, the second rotates it into the imaginary part,
// which the bank sums with the quality's weight.
TEST_P (KettrixBank, SumsItsBandsWithTheQualitysWeight)
{
    const auto& c = GetParam();
    KettrixSettings s;
    s.quality = c.quality;
    auto stage = makeStage (s);
    const float quality = c.quality ? 1.0f : 0.0f;
    KettrixChannel channel;
    stage.processSample (channel, 1.0f, 1.0f, 0.0f, 0.0f, quality, 1.0f, 0.0f);
    // Read between the two calls, since the expected sum needs the excitation of the impulse and
    // not that of the silent sample after it.
    const double excitation = channel.excitation;
    const float out = stage.processSample (channel, 0.0f, 1.0f, 0.0f, 0.0f, quality, 1.0f, 0.0f);

    double sum = 0.0;
    for (int i = 0; i < c.bands; ++i)
    {
        const auto n = (size_t) i;
        // The first sample leaves (1 - d) x excitation in the real part. One step later the sine
        // turns it into the imaginary part and the decay d shrinks it once.
        sum += (1.0 - stage.decays[n]) * excitation * stage.sines[n] * stage.decays[n];
    }
    EXPECT_NEAR (out, 2.2 * c.weight * sum, 1.0e-6) << c.name;
    for (int i = c.bands; i < KettrixChannel::bandCount; ++i)
        EXPECT_EQ (channel.real[(size_t) i], 0.0) << c.name << " band " << i + 1 << " stays silent";
}

INSTANTIATE_TEST_SUITE_P (Qualities,
                          KettrixBank,
                          ::testing::Values (BankCase{ "eco", false, 4, 0.25 }, BankCase{ "high", true, 8, 0.125 }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (KettrixStage, BandsSitAtTheirRatiosOfTheToneUpToFourTenthsOfTheRate)
{
    KettrixSettings s;
    s.toneHz = 5000.0f;
    const auto stage = makeStage (s, 44100.0);
    for (int i = 0; i < KettrixChannel::bandCount; ++i)
    {
        // The limit is 0.4 x 44100 = 17640 Hz. High tones push the upper bands against it, and the
        // expected decay uses the limited frequency too.
        const double f = std::min (5000.0 * KettrixStage::bandRatios[(size_t) i], 17640.0);
        const double w = 2.0 * pi * f / 44100.0;
        EXPECT_NEAR (stage.cosines[(size_t) i], std::cos (w), 1.0e-6) << i; // the tone passes a 32-bit log2 ramp
        EXPECT_NEAR (stage.sines[(size_t) i], std::sin (w), 1.0e-6) << i;
        EXPECT_NEAR (stage.decays[(size_t) i], std::exp (-pi * f / (18.0 * 44100.0)), 1.0e-8) << i;
    }
    // The limit is an angle of 0.8 pi, below pi, so the arc cosine gives the frequency back
    // without ambiguity.
    EXPECT_NEAR (std::acos (stage.cosines[7]) * 44100.0 / (2.0 * pi), 17640.0, 1.0e-6) << "band 8 at 0.4 x 44.1 kHz";
}

// Metal 0 leaves the saturation alone; raw 1 drives it by 32 and scales the
// result by 32^-0.3. Equal inputs take the curve itself.
TEST (KettrixStage, MetalZeroRawOneIsADriveOfThirtyTwoScaledBack)
{
    KettrixSettings s;
    auto stage = makeStage (s);
    for (const float x : { 0.01f, 0.1f, -0.5f, 2.0f })
    {
        KettrixChannel channel;
        float out = 0.0f;
        // The repeats let the shaper's previous input settle on x, so that the last output is a
        // point on the curve. For x = 0.1 the driven value is 3.2, the curve gives 0.954, and
        // dividing by 32^0.3 = 2.83 leaves 0.337.
        for (int n = 0; n < 4; ++n)
            out = stage.processSample (channel, x, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f);
        const double driven = 32.0 * x;
        EXPECT_NEAR (out, driven / std::sqrt (1.0 + driven * driven) / std::pow (32.0, 0.3), 1.0e-6) << x;
    }
}

TEST (KettrixStage, ASteadyInputGivesNoBoostAndAnOnsetUpToSixTimesAttack)
{
    KettrixSettings s;
    auto stage = makeStage (s);
    float peak = 1.0f;
    for (int n = 0; n < 200; ++n)
        peak = std::max (peak, stage.transientDrive (n < 100 ? 0.0f : 0.8f, 0.1f, 0.5f));
    // With an attack of 0.5 the ceiling is 1 + 6 x 0.5 = 4, and the peak has to exceed 3.85.
    EXPECT_GT (peak, 1.0f + 3.0f * 0.5f * 1.9f) << "a sudden onset nearly reaches 1 + 6 x attack";
    EXPECT_LE (peak, 1.0f + 6.0f * 0.5f);
    float steady = 0.0f;
    // The stage still carries the onset from the loop above; a second of steady level must bring
    // the drive back to 1.
    for (int n = 0; n < 48000; ++n)
        steady = stage.transientDrive (0.8f, -0.8f, 0.5f);
    EXPECT_NEAR (steady, 1.0f, 1.0e-3f);
}

TEST (KettrixStage, TheRingOscillatorRunsAtTheToneAndRootTwoOfIt)
{
    KettrixSettings s;
    auto stage = makeStage (s);
    const double g = 2.0 * pi * 1000.0 / 48000.0;
    for (int n = 0; n < 100; ++n)
    {
        const float w = stage.nextOscillator (1000.0f);
        // At n = 0 both sines are zero, so the oscillator returns its value first and advances the
        // phase afterwards. The weights add up to 1, which keeps the sum within that range.
        ASSERT_NEAR (w, 0.65 * std::sin (g * n) + 0.35 * std::sin (1.414213562 * g * n), 1.0e-5) << n;
    }
    // The tone is held to 7 % of the rate.
    KettrixStage fast = makeStage (s, 8000.0);
    fast.nextOscillator (5000.0f);
    // After one call the phase is just the increment. At 8 kHz the limit is 0.07 x 8000 = 560 Hz,
    // so the 5000 Hz asked for is not reached.
    EXPECT_NEAR (fast.phase1, 2.0 * pi * 0.07, 1.0e-12);
}

TEST (KettrixStage, EcoQualityClearsBandsFiveToEightWhenTheFadeEnds)
{
    KettrixSettings s;
    auto stage = makeStage (s);
    test::renderStage (stage, 256, [] (int n, int) { return n % 64 == 0 ? 0.8f : 0.0f; });
    // Makes sure band 7 is ringing before the switch; otherwise finding it empty later would prove
    // nothing.
    ASSERT_NE (stage.channels[0].imaginary[6], 0.0);
    s.quality = false;
    stage.configure (s);
    // Stops one sample short of the fade's end. Band 7 must still hold its state here, because
    // clearing it earlier would cut off a sound that is still fading out.
    test::renderStage (stage, rampSamples - 1, [] (int, int) { return 0.0f; });
    EXPECT_NE (stage.channels[0].real[6], 0.0);
    test::renderStage (stage, 1, [] (int, int) { return 0.0f; });
    for (const auto& channel : stage.channels)
        for (int i = 4; i < KettrixChannel::bandCount; ++i)
            EXPECT_EQ (channel.real[(size_t) i] + channel.imaginary[(size_t) i], 0.0) << i;
}

TEST (KettrixStage, NonFiniteSettingsTakeTheirDefaults)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    // Range limits alone do not catch these values, since comparisons with NaN are false. They
    // have to be replaced, and the equality checks below would fail on a NaN that got through.
    KettrixSettings s{ nan, nan, nan, nan, false, false };
    const auto stage = makeStage (s);
    EXPECT_EQ (stage.settings.metal, 0.65f);
    EXPECT_EQ (stage.settings.toneHz, 1100.0f);
    EXPECT_EQ (stage.settings.attack, 0.5f);
    EXPECT_EQ (stage.settings.raw, 0.5f);
}

TEST (KettrixStage, InputsAreFlushedAndClampedToEight)
{
    KettrixSettings s;
    // Both stages are built alike, so a difference between them can only come from what they are
    // fed.
    test::expectInputsFlushedAndClamped (makeStage (s), makeStage (s));
}

} // namespace
