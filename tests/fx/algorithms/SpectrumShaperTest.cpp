// Spectrum Shaper (type 38): the cubic bound, the output compensation at the
// defaults, the filter gain of the cascade, the design limit, the fold's
// first maximum and the oversampled path from the previous input.

#include "FxEngineTestSupport.h"

#include "engine/filters/ResponseCascadeWeights.h"
#include "fx/algorithms/DriveCircuits.h"
#include "fx/algorithms/SpectrumShaperFx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{

using namespace velmor;

constexpr int kSpectrumShaper = 38;
constexpr double kRate = 48000.0;
// These index the 32-value control array. A slot can mean something else on another curve: on the
// fold, autoGain selects the triangle shape.
enum Row
{
    drive = 0,
    autoGain = 1,
    output = 2,
    filterEnable = 3,
    frequency = 4,
    q = 5,
    response = 6,
    slope = 7,
    postFilter = 8,
    dark = 9
};

// Takes the default of each described row for this mode; slots past the described count stay 0.
// Tests then change single values, so the other controls keep the state a user would start from.
std::array<float, 32> defaults (int mode)
{
    std::array<float, 32> v{};
    const auto d = describeEngineSetFx (kSpectrumShaper, mode);
    for (int i = 0; i < d.count; ++i)
        v[static_cast<std::size_t> (i)] = d.rows[static_cast<std::size_t> (i)].defaultValue;
    return v;
}

// Prepares before configuring and returns the shaper by value, so each call gives a fresh one
// whose filter state and previous input are shared with no other.
SpectrumShaperFx shaper (int mode, const std::array<float, 32>& v, bool quality = false, double rate = kRate)
{
    SpectrumShaperFx s;
    s.prepare (rate);
    s.configure (mode, v, quality);
    return s;
}

TEST (SpectrumShaperModel, CubicDriveSaturatesAtExactlyTen)
{
    auto v = defaults (2);
    // 48 dB is a gain of about 251, so even the 0.5 input arrives near 126, far past the knee at
    // 10. There t = 1 and 15 * (1 - 1/3) = 10, which must be met exactly and with the sign of the
    // input.
    v[drive] = 48.0f;
    const auto s = shaper (2, v);
    for (const float x : { 0.5f, 1.0f, 31.0f, 32.0f })
    {
        EXPECT_EQ (s.shape (x), 10.0f) << x;
        EXPECT_EQ (s.shape (-x), -10.0f) << x;
    }
    v[drive] = 0.0f;
    const auto soft = shaper (2, v);
    EXPECT_NEAR (soft.shape (1.0f), 1.5f - 0.005f, 1.0e-5f) << "below the knee: 15 (t - t^3/3) with t = x / 10";
}

TEST (SpectrumShaperModel, DefaultsLeaveNoNetOffsetExceptOnTheBuiltInCurves)
{
    for (int curve = 0; curve < 8; ++curve)
    {
        const auto s = shaper (curve, defaults (curve));
        // Two curves keep the -10.5 dB offset, a factor of about 0.30: the fold keeps it alone,
        // the cubic multiplies it by the compensation. On the other curves the defaults must
        // cancel it. The compensation function numbers its circuits one above the curve, hence
        // curve + 1.
        if (curve == 7)
            EXPECT_NEAR (s.outputGain, std::pow (10.0f, -10.5f / 20.0f), 1.0e-6f) << "the fold takes no compensation";
        else if (curve == 2)
            EXPECT_NEAR (s.outputGain, std::pow (10.0f, -10.5f / 20.0f) * driveCircuitCompensationGain (18.0f, 3, true), 1.0e-6f)
                << "the cubic curve takes no offset, only the compensation";
        else
            EXPECT_NEAR (s.outputGain, driveCircuitCompensationGain (18.0f, curve + 1, true), 1.0e-6f) << curve;
    }
    auto v = defaults (0);
    v[autoGain] = 0.0f;
    EXPECT_NEAR (shaper (0, v).outputGain, 1.0f, 1.0e-6f) << "AUTO GAIN off: only the offset and OUTPUT";
}

TEST (SpectrumShaperModel, AllPassAndNotchGetFilterGainOne)
{
    for (const float qValue : { 0.5f, 0.7071f, 4.0f, 15.0f })
        for (const float stages : { 1.0f, 2.0f, 3.0f })
        {
            auto v = defaults (0);
            v[q] = qValue;
            v[slope] = stages;
            // Exact equality with 1.0 holds across all the Q values and stage counts, so neither
            // may leak into the gain for these two responses.
            for (const float r : { 1.0f, 4.0f })
            {
                v[response] = r;
                EXPECT_EQ (shaper (0, v).filterGain, 1.0) << "response " << r << " Q " << qValue;
            }
            v[response] = 3.0f;
            // Maps Q logarithmically onto 0 to 1. Q 0.5 gives log1p(0) = 0, Q 15 gives
            // log1p(expm1(5)) / 5 = 1, and Q 4 lands near 0.72.
            const double position = std::log1p (std::expm1 (5.0) * (qValue - 0.5) / 14.5) / 5.0;
            // The weight is in decibels, so the factor 0.05 divides by 20 to give a linear
            // amplitude.
            EXPECT_NEAR (shaper (0, v).filterGain,
                         std::pow (10.0, responseCascadeWeight (position, static_cast<int> (stages), 3) * 0.05),
                         1.0e-12);
        }
}

TEST (SpectrumShaperModel, FrequencyAboveTheDesignLimitDesignsAtIt)
{
    // At all three rates 0.49 times the rate is below 20 kHz: 3920, 15680 and 19600 Hz.
    for (const double rate : { 8000.0, 32000.0, 40000.0 })
    {
        auto v = defaults (0);
        v[frequency] = 20000.0f;
        const auto s = shaper (0, v, false, rate);
        SpectrumShaperFx::SvfStage limit;
        // The reference uses the Q that the defaults give, since the coefficients are compared
        // exactly.
        limit.design (0.49 * rate, 0.70710677f, rate);
        // Checking two far-apart elements of filterStages shows that the limit reaches more than
        // the first stage.
        EXPECT_EQ (s.filterStages[1][2].a1, limit.a1) << rate;
        EXPECT_EQ (s.filterStages[0][0].a3, limit.a3) << rate;
    }
    auto v = defaults (0);
    v[frequency] = 20000.0f;
    const auto high = shaper (0, v);
    v[frequency] = 19000.0f;
    // At 48 kHz the limit is 23520 Hz, so 19 and 20 kHz must both be designed as given and differ.
    EXPECT_NE (shaper (0, v).filterStages[0][0].a1, high.filterStages[0][0].a1) << "19 kHz lies under 0.49 x 48 kHz";
}

TEST (SpectrumShaperModel, SlopeAndResponseRoundToTheirRanges)
{
    auto v = defaults (0);
    // 2.5 is the telling value: rounding halves to even would give 2, while 3.5 gives 4 either
    // way.
    v[slope] = 2.5f;
    v[response] = 3.5f;
    const auto s = shaper (0, v);
    EXPECT_EQ (s.stages, 3) << "halves go away from zero";
    EXPECT_EQ (s.response, 4);
    v[slope] = 9.0f;
    v[response] = -1.0f;
    EXPECT_EQ (shaper (0, v).stages, 3);
    EXPECT_EQ (shaper (0, v).response, 0);
}

TEST (SpectrumShaperModel, SineFoldReachesItsFirstMaximum)
{
    auto v = defaults (7);
    v[drive] = 12.0f;
    const auto s = shaper (7, v);
    const float g = std::pow (10.0f, 12.0f / 20.0f);
    const float top = std::pow (g, -0.25f) * 10.0f;
    // At 12 dB g is about 3.98, so the peak lies at an input of 10 / g^1.25, about 1.78, and
    // reaches about 7.08.
    EXPECT_NEAR (s.shape (10.0f / std::pow (g, 1.25f)), top, 1.0e-4f);
    EXPECT_LT (s.shape (12.0f / std::pow (g, 1.25f)), top) << "past the maximum the fold turns back";
    v[autoGain] = 1.0f; // TRIANGLE
    const auto t = shaper (7, v);
    // Both inputs, about 0.36 and 0.71, lie before the fold's corner, so doubling the input must
    // double the output.
    const float a = t.shape (2.0f / std::pow (g, 1.25f)), b = t.shape (4.0f / std::pow (g, 1.25f));
    EXPECT_NEAR (b, 2.0f * a, 1.0e-4f) << "the triangle fold is linear up to its corner";
}

TEST (SpectrumShaperModel, QualityShapesAStepAlongTheLineFromThePreviousInput)
{
    auto v = defaults (1);
    auto s = shaper (1, v, false);
    float l = 0.2f, r = 0.2f;
    s.processSample (l, r); // without quality: previous input is stored
    // Switching quality on must keep the stored 0.2; otherwise the next step would start from
    // another point.
    s.configure (1, v, true);

    OversamplingFilter reference;
    reference.prepare (kRate, 4);
    float expected = 0.0f;
    // The four points are 0.375, 0.55, 0.725 and 0.9, the last being the new input itself. All
    // four pass through the filter but only its last output is kept, which brings the rate back
    // down by four.
    for (int j = 1; j <= 4; ++j)
        expected = reference.process (s.shape (0.2f + 0.25f * static_cast<float> (j) * (0.9f - 0.2f)));
    l = 0.9f;
    r = 0.9f;
    s.processSample (l, r);
    // The output gain comes after the anti-alias filter, so it is applied once to the kept sample.
    EXPECT_FLOAT_EQ (l, expected * s.outputGain);
    EXPECT_EQ (l, r);
}

TEST (SpectrumShaperModel, LowPassCascadeAndDarkTakeHighFrequenciesAway)
{
    // The shaper is passed by value, so each measurement runs on its own copy and leaves no filter
    // state behind.
    const auto levelOf = [] (SpectrumShaperFx s, double hz)
    {
        double sum = 0.0;
        for (int n = 0; n < 9600; ++n)
        {
            float l = 0.01f * static_cast<float> (std::sin (2.0 * std::numbers::pi * hz * n / kRate)), r = l;
            s.processSample (l, r);
            // The first 4800 samples let the filters settle. At 12 kHz a cycle is 4 samples, so
            // the rest holds 1200 whole cycles and the mean is not skewed by a partial one.
            if (n >= 4800)
                sum += static_cast<double> (l) * l;
        }
        return std::sqrt (sum / 4800.0);
    };
    auto v = defaults (0);
    v[drive] = 0.0f;
    const double open = levelOf (shaper (0, v), 12000.0);
    v[filterEnable] = 1.0f;
    v[frequency] = 500.0f;
    v[slope] = 3.0f;
    EXPECT_LT (levelOf (shaper (0, v), 12000.0), 1.0e-4 * open) << "three low-pass stages at 500 Hz";
    // The cascade is switched off again so that the drop measured next comes from DARK alone.
    v[filterEnable] = 0.0f;
    v[dark] = 1.0f;
    EXPECT_LT (levelOf (shaper (0, v), 12000.0), 0.5 * open) << "the 6 kHz dark low-pass";
}

TEST (SpectrumShaperSlot, CubicDriveInTheSlotNeverExceedsTenTimesTheOutputGain)
{
    for (const bool quality : { false, true })
    {
        auto s = test::makeEngineSetSettings (kSpectrumShaper, 2, { { drive, 48.0f }, { output, 3.0f } });
        s.quality = quality;
        auto engine = test::makeFxEngine (kSpectrumShaper, s);
        // With a drive gain of about 251 an input above roughly 0.04 already saturates, so noise
        // at this level spends nearly all its time on the bound and jumps between its two sides.
        const auto out = test::renderFx (*engine, 9600, test::noiseSignal (8.0f));
        const float bound = 10.0f * engine->getSpectrumShaper().outputGain;
        float peak = 0.0f;
        for (std::size_t n = 0; n < out.left.size(); ++n)
            peak = std::max ({ peak, std::fabs (out.left[n]), std::fabs (out.right[n]) });
        if (quality)
            EXPECT_LT (peak, 1.5f * bound) << "the anti-alias filter overshoots the curve's square edges";
        else
            EXPECT_LE (peak, bound);
        // The lower limit keeps a silent or much too quiet output from passing the upper one.
        EXPECT_GT (peak, 0.9f * bound);
    }
}

} // namespace
