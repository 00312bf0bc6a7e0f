// The sample resonator bank: the pass-through at mix 0, the tuning of both
// models, the pinned upper bands, the Q range, the model switch that silences
// the ringing, flushed outputs and the peaks measured from white noise.

#include "engine/sources/SampleResonatorBank.h"
#include "engine/sources/OscillatorUnit.h"
#include "engine/sources/SourceModelSettings.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace
{

using velmor::SampleResonatorBank;

// Feeds the bank stereo pairs through process, which overwrites the two floats in place, then
// checks those outputs or the coefficients and states the bank keeps in its public members. Tuning
// and Q are also read straight from static functions, with no bank built. Before silence is
// credited to a model switch or a clear, ringAfterImpulse must have shown that the bank was
// sounding. One test drives the resonator inside an oscillator unit, and the last measures
// spectrum peaks with powerAt, whose segment length comes from the rate below.
constexpr double rate = 48000.0;

SampleResonatorBank bank (bool harmonic, float resonance, float mix = 1.0f)
{
    SampleResonatorBank b;
    b.setModel (harmonic);
    b.resonance = resonance;
    b.mix = mix;
    return b;
}

/** Feeds a unit impulse at 220 Hz, then the given count of zeros; returns
    the last left sample (not 0 while the bank rings). */
float ringAfterImpulse (SampleResonatorBank& b, int zeros)
{
    float l = 1.0f;
    float r = 1.0f;
    b.process (l, r, 220.0, rate);
    for (int i = 0; i < zeros; ++i)
    {
        // process left its output in l and r, so both must go back to 0 here or the bank would be
        // fed its own ringing as new input.
        l = r = 0.0f;
        b.process (l, r, 220.0, rate);
    }
    return l;
}

TEST (SampleResonatorBank, MixZeroPassesThePairBitExactAndTouchesNothing)
{
    auto b = bank (true, 1.0f, 0.0f);
    std::mt19937 random (3);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (int i = 0; i < 1000; ++i)
    {
        const float l = noise (random);
        // The right channel holds subnormal values, from 0 up to 999 times the smallest float,
        // which flushing to zero would erase and the bit comparison would catch.
        const float r = std::numeric_limits<float>::denorm_min() * static_cast<float> (i);
        float left = l;
        float right = r;
        b.process (left, right, 220.0, rate);
        ASSERT_EQ (std::bit_cast<uint32_t> (left), std::bit_cast<uint32_t> (l));
        ASSERT_EQ (std::bit_cast<uint32_t> (right), std::bit_cast<uint32_t> (r));
    }
    // These are a fresh bank's values: at mix 0 process must return before it records the rate and
    // the pitch.
    EXPECT_EQ (b.lastSampleRate, 0.0);
    EXPECT_EQ (b.lastFrequency, -1.0);
}

TEST (SampleResonatorBank, InharmonicityZeroTunesExactHarmonicsAndRatios)
{
    for (int i = 0; i < SampleResonatorBank::svfBandCount; ++i)
        EXPECT_DOUBLE_EQ (SampleResonatorBank::bandFrequency (i, 100.0, rate, 0.0f, 0.0f), 100.0 * (i + 1));
    const double ratios[] = { 1, 2, 3, 4, 6, 8 };
    for (int k = 0; k < SampleResonatorBank::modalBandCount; ++k)
        EXPECT_DOUBLE_EQ (SampleResonatorBank::modalFrequency (k, 100.0, rate, 0.0f, 0.0f), 100.0 * ratios[k]);
    // Twelve semitones double the pitch: 100 Hz x ratio 2 x 2 = 400 Hz.
    EXPECT_NEAR (SampleResonatorBank::modalFrequency (1, 100.0, rate, 12.0f, 0.0f), 400.0, 1.0e-9) << "coarse +12";
}

TEST (SampleResonatorBank, InharmonicityOneRaisesTheRatiosToTheFourthAndQuartersTheGains)
{
    // At 192 kHz the highest partial, 8^4 x 20 Hz, stays below 0.45 of the rate.
    constexpr double highRate = 192000.0;
    auto b = bank (true, 0.5f);
    b.inharmonicity = 1.0f;
    float l = 0.0f;
    float r = 0.0f;
    // The gains are read from the bank after process has run once; a silent pair is enough for
    // that.
    b.process (l, r, 20.0, highRate);
    const double ratios[] = { 1, 2, 3, 4, 6, 8 };
    for (int k = 0; k < SampleResonatorBank::modalBandCount; ++k)
    {
        EXPECT_NEAR (SampleResonatorBank::modalFrequency (k, 20.0, highRate, 0.0f, 1.0f),
                     20.0 * std::pow (ratios[k], 4.0),
                     1.0e-9);
        // For ratio 2 the gain is 1 / (2 x 6 x 4) = 1/48; the 4 is the quartering at full
        // inharmonicity.
        EXPECT_DOUBLE_EQ (b.modalResonators[0][static_cast<size_t> (k)].gain, 1.0 / (ratios[k] * 6.0 * 4.0));
        EXPECT_DOUBLE_EQ (b.modalResonators[1][static_cast<size_t> (k)].gain, 1.0 / (ratios[k] * 6.0 * 4.0));
    }
}

TEST (SampleResonatorBank, APitchAboveTheTopBandsLimitPinsTheUpperBands)
{
    // 0.45 x 48 kHz / 8 = 2,700 Hz: at 3,000 Hz the eighth harmonic and the
    // ratio-8 partial both sit at 0.45 fs.
    auto b = bank (false, 0.5f);
    float l = 0.0f;
    float r = 0.0f;
    b.process (l, r, 3000.0, rate);
    EXPECT_FLOAT_EQ (b.bandFilters[0][7].cutoff, 21600.0f);
    EXPECT_FLOAT_EQ (b.bandFilters[1][7].cutoff, 21600.0f);
    // The seventh harmonic, 7 x 3,000 = 21,000 Hz, is still under the 21,600 Hz limit and keeps
    // its true pitch, while the eighth would be 24,000 Hz and is held.
    EXPECT_FLOAT_EQ (b.bandFilters[0][6].cutoff, 21000.0f);
    EXPECT_DOUBLE_EQ (SampleResonatorBank::modalFrequency (5, 3000.0, rate, 0.0f, 0.0f), 21600.0);
    EXPECT_DOUBLE_EQ (SampleResonatorBank::modalFrequency (4, 3000.0, rate, 0.0f, 0.0f), 18000.0);
}

TEST (SampleResonatorBank, ResonanceSpansTheQRangeOfEachModel)
{
    EXPECT_DOUBLE_EQ (SampleResonatorBank::modalQuality (0.0f), 1.0);
    EXPECT_NEAR (SampleResonatorBank::modalQuality (1.0f), 1000.0, 1.0e-9);
    EXPECT_FLOAT_EQ (SampleResonatorBank::bandQuality (0.0f), 0.5f);
    EXPECT_FLOAT_EQ (SampleResonatorBank::bandQuality (1.0f), 50.0f);

    auto b = bank (false, 1.0f);
    float l = 0.0f;
    float r = 0.0f;
    b.process (l, r, 200.0, rate);
    EXPECT_FLOAT_EQ (b.bandFilters[0][0].q, 50.0f);
}

TEST (SampleResonatorBank, SwitchingTheModelSilencesTheRingingAtOnce)
{
    for (const bool harmonic : { false, true })
    {
        auto b = bank (harmonic, 1.0f);
        float l = 0.0f;
        float r = 0.0f;
        ASSERT_NE (ringAfterImpulse (b, 100), 0.0f) << "the bank rings";

        b.setModel (!harmonic);
        for (int i = 0; i < 100; ++i)
        {
            l = r = 0.0f;
            b.process (l, r, 220.0, rate);
            ASSERT_EQ (l, 0.0f);
            ASSERT_EQ (r, 0.0f);
        }
        // Going back checks the model that rang: had its states merely been left idle, they would
        // sound again here.
        b.setModel (harmonic);
        l = r = 0.0f;
        b.process (l, r, 220.0, rate);
        EXPECT_EQ (l, 0.0f) << "the old model's states were cleared too";
    }
}

TEST (SampleResonatorBank, ClearingSilencesTheRingingEveryTimeAndAfterAPassAtMixZero)
{
    const auto ringOut = [] (SampleResonatorBank& b) { return ringAfterImpulse (b, 50); };
    const auto silentAfterClear = [] (SampleResonatorBank& b)
    {
        b.clearStates();
        float l = 0.0f;
        float r = 0.0f;
        b.process (l, r, 220.0, rate);
        return l == 0.0f && r == 0.0f;
    };

    for (const bool harmonic : { false, true })
    {
        auto b = bank (harmonic, 1.0f);
        EXPECT_TRUE (silentAfterClear (b)) << "a fresh bank clears to silence";
        // The second round rings the bank again after a clear, so a clear that works only the
        // first time fails here.
        for (int round = 0; round < 2; ++round)
        {
            ASSERT_NE (ringOut (b), 0.0f) << "the bank rings";
            EXPECT_TRUE (silentAfterClear (b)) << harmonic << " round " << round;
        }

        // States left ringing while the mix passes the pair are still cleared.
        ASSERT_NE (ringOut (b), 0.0f);
        b.mix = 0.0f;
        float l = 0.5f;
        float r = 0.5f;
        // At mix 0 this call leaves the ringing states as they are, so clearStates may not take a
        // passed pair as a sign that there is nothing to clear.
        b.process (l, r, 220.0, rate);
        b.mix = 1.0f;
        EXPECT_TRUE (silentAfterClear (b)) << harmonic;
    }
}

TEST (SampleResonatorBank, TheUnitsModelSwitchClearsBothBanks)
{
    velmor::OscillatorUnit unit;
    auto settings = velmor::SourceModelSettings::defaults();
    settings.head.resonatorMix = 100.0f;
    unit.applyModelSettings (settings, {});
    // b refers to the resonator inside the unit's player, so the second applyModelSettings must
    // reach this same object for the checks below to mean anything.
    auto& b = unit.samplePlayerForRender()->resonator;
    float l = 1.0f;
    float r = 1.0f;
    b.process (l, r, 220.0, rate);
    // The pair above rings the bandFilters, so a modal state is planted by hand; otherwise its
    // check for 0 could pass without any clearing.
    b.modalResonators[0][0].ic1 = 0.5;
    ASSERT_NE (b.bandFilters[0][0].ic1eq, 0.0f);

    settings.head.resonatorModel = true;
    unit.applyModelSettings (settings, {});
    EXPECT_TRUE (b.harmonicModel);
    EXPECT_EQ (b.lastFrequency, -1.0);
    EXPECT_EQ (b.modalResonators[0][0].ic1, 0.0);
    EXPECT_EQ (b.bandFilters[0][0].ic1eq, 0.0f);
}

TEST (SampleResonatorBank, ANonFiniteSampleComesOutAs0)
{
    for (const bool harmonic : { false, true })
    {
        // At mix 0.5 part of the output is the input itself, so a bad sample must be caught on the
        // direct path as well as in the resonators.
        auto b = bank (harmonic, 0.5f, 0.5f);
        float l = std::numeric_limits<float>::quiet_NaN();
        float r = std::numeric_limits<float>::infinity();
        b.process (l, r, 220.0, rate);
        EXPECT_EQ (l, 0.0f);
        EXPECT_EQ (r, 0.0f);
        // The states took 0 for the bad input and stay usable.
        l = r = 0.5f;
        b.process (l, r, 220.0, rate);
        EXPECT_TRUE (std::isfinite (l) && l != 0.0f);
    }
}

/** Power of x at hz, averaged over one-second Goertzel segments. */
double powerAt (const std::vector<float>& x, double hz)
{
    // A one-second segment holds a whole number of cycles of any whole-number hz, so such a tone
    // falls exactly on its bin. x needs at least one second, as the average divides by the segment
    // count; a shorter tail is dropped.
    const int n = static_cast<int> (rate);
    const double w = 2.0 * std::numbers::pi * hz / rate;
    const double c = 2.0 * std::cos (w);
    double total = 0.0;
    int segments = 0;
    for (size_t start = 0; start + static_cast<size_t> (n) <= x.size(); start += static_cast<size_t> (n))
    {
        double s1 = 0.0;
        double s2 = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double s0 = x[start + static_cast<size_t> (i)] + c * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        // Squared magnitude from the last two states, not scaled by the segment length, so results
        // serve only for comparison with each other.
        total += s1 * s1 + s2 * s2 - c * s1 * s2;
        ++segments;
    }
    return total / segments;
}

TEST (SampleResonatorBank, WhiteNoiseThroughTheSixBandsPeaksAtTheRatios)
{
    auto b = bank (true, 1.0f);
    std::mt19937 random (11);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    std::vector<float> out;
    // A second to settle the Q 1000 resonators, then four seconds measured.
    for (int i = 0; i < 5 * static_cast<int> (rate); ++i)
    {
        float l = noise (random);
        float r = l;
        b.process (l, r, 220.0, rate);
        if (i >= static_cast<int> (rate))
            out.push_back (l);
    }

    // 1,100 Hz is 5 x 220, a harmonic missing from the ratios 1, 2, 3, 4, 6 and 8, so no band is
    // tuned there.
    const double gap = powerAt (out, 1100.0);
    for (const double ratio : { 1.0, 2.0, 3.0, 4.0, 6.0, 8.0 })
        EXPECT_GT (powerAt (out, 220.0 * ratio), 100.0 * gap) << ratio;
    const double around = 0.5 * (powerAt (out, 1080.0) + powerAt (out, 1120.0));
    EXPECT_LT (gap, 4.0 * around) << "1,100 Hz is no peak above its neighbours";
}

} // namespace
