/*
 * Tests the comb resonator at two levels: the CombResonator record alone, where design() turns
 * pitch, feedback, damping and dispersion into a delay and gains, and a whole FilterUnit that runs
 * it as model 3 with the resonator stage on. The design tests read the record's fields. The
 * response tests send one impulse through a fresh channel and measure the output by its spectrum
 * and its decay. The rest cover non-finite input, a record that was not prepared, and allocation
 * while rendering.
 */
#include "engine/filters/CombResonator.h"
#include "engine/filters/FilterUnit.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace
{

using velmor::CombResonator;
using velmor::FilterUnit;

constexpr double rate = 48000.0;
constexpr double pi = std::numbers::pi;

// The comb mode travels as a float in the first of the three inputs, followed by damping and
// dispersion. Dispersion is a percentage here, while the direct design() calls below pass amounts
// such as 0.5. Pitch and feedback go in through the ordinary cutoff and resonance call.
std::unique_ptr<FilterUnit>
makeCombChannel (int combMode, float pitchHz, float feedback, float dampingHz, float dispersionPercent)
{
    auto unit = std::make_unique<FilterUnit>();
    unit->prepare (rate, 0.0);
    unit->setModel (3);
    unit->setMode (0);
    unit->setStageEnabled (velmor::FilterStageSwitch::combResonator, true);
    unit->combResonatorInputs = { static_cast<float> (combMode), dampingHz, dispersionPercent };
    unit->setCutoffAndResonance (pitchHz, feedback);
    return unit;
}

// The impulse is added to whatever the unit still holds, so the result is an impulse response only
// for a freshly made channel, which is what the callers pass.
std::vector<double> renderImpulse (FilterUnit& unit, int length)
{
    std::vector<double> out (static_cast<std::size_t> (length));
    for (int n = 0; n < length; ++n)
        out[static_cast<std::size_t> (n)] = unit.processSample (n == 0 ? 1.0f : 0.0f, 1.0f, 0);
    return out;
}

// Evaluates the Fourier sum at one frequency, which need not fall on a bin of the signal's length.
// The sum is not scaled, so for the response to a unit impulse it is the filter's gain at that
// frequency, as far as the captured length shows it.
double magnitudeAt (const std::vector<double>& signal, double frequencyHz)
{
    const double w = 2.0 * pi * frequencyHz / rate;
    std::complex<double> sum{};
    for (std::size_t n = 0; n < signal.size(); ++n)
        sum += signal[n] * std::polar (1.0, -w * static_cast<double> (n));
    return std::abs (sum);
}

/** Frequency of the largest magnitude within +-8 % of a harmonic, searched in 0.1 % steps. */
double peakNear (const std::vector<double>& signal, double harmonicHz)
{
    double bestHz = harmonicHz;
    // No magnitude is below 0, so the first step replaces this start value. Equal magnitudes keep
    // the lower frequency. For 500 Hz the search runs from 460 to 540 Hz in steps of 0.5 Hz.
    double best = -1.0;
    for (int step = -80; step <= 80; ++step)
    {
        const double f = harmonicHz * (1.0 + 0.001 * step);
        const double m = magnitudeAt (signal, f);
        if (m > best)
        {
            best = m;
            bestHz = f;
        }
    }
    return bestHz;
}

// ---- design -----------------------------------------------------------------

TEST (CombResonatorDesign, UnpreparedRecordBoundsTheDelayByTheRate)
{
    CombResonator comb;
    // Only the rate is set, without prepare(), and design() must still give a bounded delay. The
    // period of 10 Hz is 48000 / 10 = 4800 samples, and 1 Hz would ask for 48000.
    comb.sampleRate = rate;
    comb.design (0, 10.0, 0.5, 8000.0, 0.0);
    EXPECT_DOUBLE_EQ (comb.delaySamples, 4800.0); // below ceil (0.11 * 48000) + 4 = 5284
    comb.design (0, 1.0, 0.5, 8000.0, 0.0);       // the pitch clamps to 10 Hz
    EXPECT_DOUBLE_EQ (comb.delaySamples, 4800.0);
}

TEST (CombResonatorDesign, FeedbackAndNormalisationByMode)
{
    CombResonator comb;
    comb.prepare (rate);
    // A requested feedback of 1.0 would let the loop ring for ever, so it stops below 1: at 0.99
    // in mode 1 and at 0.9975 in mode 2.
    comb.design (1, 440.0, 1.0, 8000.0, 0.0);
    EXPECT_DOUBLE_EQ (comb.feedback, 0.99);
    EXPECT_DOUBLE_EQ (comb.outputNormalisation, 1.0);
    comb.design (0, 440.0, 1.0, 8000.0, 0.0);
    EXPECT_NEAR (comb.outputNormalisation, 0.21869974, 1e-8);
    comb.design (2, 440.0, 1.0, 8000.0, 0.0);
    EXPECT_DOUBLE_EQ (comb.feedback, 0.9975);
}

TEST (CombResonatorDesign, OnlyModeTwoCorrectsTheDampingPhaseAndNoDispersionAtZero)
{
    CombResonator comb;
    comb.prepare (rate);
    // 48000 / 500 = 96 samples is the plain period. Mode 3 keeps it exactly, although the damping
    // filter in its loop has a delay of its own.
    comb.design (3, 500.0, 0.8, 2000.0, 0.0);
    EXPECT_FALSE (comb.dispersionOn);
    EXPECT_DOUBLE_EQ (comb.delaySamples, 96.0);
    comb.design (2, 500.0, 0.8, 2000.0, 0.0);
    EXPECT_LT (comb.delaySamples, 96.0); // the low-pass's phase delay is taken off
    comb.design (0, 500.0, 0.8, 2000.0, 0.5);
    EXPECT_FALSE (comb.dispersionOn); // modes 0 and 1 never disperse
    // Mode 4 has no correction for its damping filter, so the shorter delay here comes from the
    // dispersion alone.
    comb.design (4, 500.0, 0.8, 2000.0, 0.5);
    EXPECT_TRUE (comb.dispersionOn);
    EXPECT_LT (comb.delaySamples, 96.0);
}

TEST (CombResonatorDesign, NonFiniteInputsTakeFallbacks)
{
    CombResonator comb;
    comb.prepare (rate);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Two kinds of bad input at once: the mode 7 is above the range and ends at 4, the highest,
    // while every NaN is replaced by a fixed value. Zero feedback and no dispersion are the quiet
    // choices for the other two.
    comb.design (7, nan, nan, nan, nan);
    EXPECT_EQ (comb.mode, 4);
    EXPECT_DOUBLE_EQ (comb.cachedPitchHz, 129.0);
    EXPECT_DOUBLE_EQ (comb.feedback, 0.0);
    EXPECT_DOUBLE_EQ (comb.cachedDampingHz, 8000.0);
    EXPECT_FALSE (comb.dispersionOn);
    EXPECT_TRUE (std::isfinite (comb.delaySamples));
}

TEST (CombDispersionCorner, ReproducesTheTableColumnsAtTheReferencePitches)
{
    struct Case
    {
        double pitchHz;
        double amount;
        double cornerHz;
    };
    // A larger amount gives a lower corner: at 129.17 Hz it falls from 8000 Hz at 0 through 208.5
    // Hz at 0.5 to 3.9 Hz at 1. The tolerance is relative, because the corners span more than
    // three decades.
    const Case cases[] = {
        { 129.1720475, 0.0, 8000.0 },   { 129.1720475, 1.0, 3.875161 },    { 129.1720475, 0.5, 208.53365 },
        { 612.9263277, 1.0, 18.38779 }, { 612.9263277, 0.125, 3885.6401 }, { 44.8448971, 0.875, 7.41332 },
        { 44.8448971, 1.0, 1.345347 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (velmor::combDispersionCorner (c.pitchHz, c.amount), c.cornerHz, c.cornerHz * 1e-9)
            << c.pitchHz << " Hz, amount " << c.amount;

    // Below the first reference pitch the blend extrapolates but stays at least 0.01 Hz.
    EXPECT_GE (velmor::combDispersionCorner (10.0, 1.0), 0.01);
}

// ---- measured responses -----------------------------------------------------------

struct CombModeCase
{
    std::string label;
    int combMode;
    float dampingHz;
    float dispersionPercent;
    int firstHarmonic; // the band loop rings around its damping corner
    bool tuned;        // the design corrects the loop's phase delay (not for the band and high-passed loops)
};

class CombResonatorSpectrum : public ::testing::TestWithParam<CombModeCase>
{
};

TEST_P (CombResonatorSpectrum, PeaksSitAtTheCombFrequencyAndItsHarmonics)
{
    const auto& c = GetParam();
    constexpr float pitchHz = 500.0f;
    auto unit = makeCombChannel (c.combMode, pitchHz, 0.9f, c.dampingHz, c.dispersionPercent);
    const auto response = renderImpulse (*unit, 16384);

    // For a pitch of 500 Hz the peaks are read at 500, 1000 and 1500 Hz and the troughs halfway to
    // the next harmonic, at 750, 1250 and 1750 Hz. The band loop starts one harmonic higher. 12 dB
    // means that a peak is about four times its trough. The 16384 samples cover some 170 loop
    // periods of 96 samples.
    for (int h = c.firstHarmonic; h <= c.firstHarmonic + 2; ++h)
    {
        const double harmonicHz = pitchHz * h;
        const double peak = magnitudeAt (response, harmonicHz);
        const double trough = magnitudeAt (response, harmonicHz + 0.5 * pitchHz);
        EXPECT_GT (20.0 * std::log10 (peak / trough), 12.0) << c.label << ", harmonic " << h;
    }
    // The fundamental is tuned: its peak lies within 0.5 % of the comb frequency.
    if (!c.tuned)
        return;
    // For 500 Hz the tolerance is 2.5 Hz, five steps of the search, so the search grid does not
    // decide the result.
    const double fundamentalHz = peakNear (response, pitchHz * c.firstHarmonic);
    EXPECT_NEAR (fundamentalHz, pitchHz * c.firstHarmonic, 0.005 * pitchHz * c.firstHarmonic) << c.label;
}

INSTANTIATE_TEST_SUITE_P (Modes,
                          CombResonatorSpectrum,
                          ::testing::Values (CombModeCase{ "plain", 0, 8000.0f, 0.0f, 1, true },
                                             CombModeCase{ "feed-forward", 1, 8000.0f, 0.0f, 1, true },
                                             CombModeCase{ "damped", 2, 3000.0f, 0.0f, 1, true },
                                             CombModeCase{ "damped and dispersed", 2, 6000.0f, 30.0f, 1, true },
                                             CombModeCase{ "band loop", 3, 1500.0f, 0.0f, 2, false },
                                             CombModeCase{ "high-passed loop", 4, 200.0f, 0.0f, 1, false }),
                          [] (const auto& info)
                          {
                              // GoogleTest accepts only letters, digits and underscores in a
                              // parameter name, so "feed-forward" becomes "feed_forward". Labels
                              // must stay distinct after this replacement.
                              std::string name = info.param.label;
                              std::replace_if (
                                  name.begin(), name.end(), [] (char ch) { return !std::isalnum (static_cast<unsigned char> (ch)); }, '_');
                              return name;
                          });

TEST (CombResonatorDecay, EveryResonanceDecaysAndStaysBounded)
{
    for (int combMode = 0; combMode <= 4; ++combMode)
        for (int step = 0; step <= 10; ++step)
        {
            // The feedback runs from 0 to 1 in tenths. At 1 only the limit inside the design and
            // the losses in the loop make the comb decay.
            const float feedback = 0.1f * static_cast<float> (step);
            auto unit = makeCombChannel (combMode, 300.0f, feedback, 5000.0f, 40.0f);
            const auto response = renderImpulse (*unit, 3 * static_cast<int> (rate));
            double headPeak = 0.0;
            double tailPeak = 0.0;
            for (std::size_t n = 0; n < response.size(); ++n)
            {
                ASSERT_TRUE (std::isfinite (response[n])) << "mode " << combMode << ", feedback " << feedback;
                ASSERT_LT (std::abs (response[n]), 4.0) << "mode " << combMode << ", feedback " << feedback;
                // The first and the last 0.1 s of the 3 s response are compared. A tail below one
                // hundredth of the head is a decay of at least 40 dB.
                if (n < 4800)
                    headPeak = std::max (headPeak, std::abs (response[n]));
                if (n >= response.size() - 4800)
                    tailPeak = std::max (tailPeak, std::abs (response[n]));
            }
            EXPECT_LT (tailPeak, 0.01 * headPeak) << "mode " << combMode << ", feedback " << feedback;
        }
}

TEST (CombResonatorFailures, NanInputGivesZeroAndTheCombRecovers)
{
    auto unit = makeCombChannel (2, 440.0f, 0.95f, 6000.0f, 10.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ (unit->processSample (nan, 1.0f, 0), 0.0f);
    EXPECT_EQ (unit->processSample (std::numeric_limits<float>::infinity(), 1.0f, 0), 0.0f);

    double level = 0.0;
    for (int n = 0; n < 9600; ++n)
    {
        // Every 97th sample is NaN, while one loop period is 48000 / 440 = 109 samples, so bad
        // input falls into every pass of the loop. The level is read from sample 4800 on, after
        // many of them, and shows that the comb still sounds.
        const float in = (n % 97 == 0) ? nan : static_cast<float> (0.5 * std::sin (2.0 * pi * 440.0 * n / rate));
        const float y = unit->processSample (in, 1.0f, 0);
        ASSERT_TRUE (std::isfinite (y));
        if (n >= 4800)
            level = std::max (level, static_cast<double> (std::abs (y)));
    }
    EXPECT_GT (level, 0.1);

    // The record itself refuses a non-finite input as 0.
    CombResonator comb;
    // The record is called directly here, without the channel around it, so the zero must come
    // from its own check.
    comb.prepare (rate);
    comb.design (0, 440.0, 0.5, 8000.0, 0.0);
    EXPECT_EQ (comb.process (std::numeric_limits<double>::quiet_NaN()), 0.0);
}

TEST (CombResonatorFailures, UnpreparedRecordPassesTheInput)
{
    CombResonator comb;
    EXPECT_EQ (comb.process (0.25), 0.25);
}

TEST (CombResonatorRealTime, DesignAndProcessingDoNotAllocate)
{
    auto unit = makeCombChannel (2, 220.0f, 0.9f, 4000.0f, 20.0f);
    // Starts after the channel is built, so the memory taken by its construction and prepare() is
    // not counted.
    velmor::test::ScopedAllocationCounter counter;
    for (int n = 0; n < 4096; ++n)
    {
        // A new pitch every 64 samples takes the design through 220, 284 and so on up to 668 Hz,
        // then back to 220, so changes of delay while running are counted too.
        if (n % 64 == 0)
            unit->setCutoffAndResonance (220.0f + static_cast<float> (n % 512), 0.9f);
        unit->processSample (static_cast<float> (std::sin (0.01 * n)), 1.0f, 0);
    }
    EXPECT_EQ (counter.allocations(), 0u);
}

} // namespace
