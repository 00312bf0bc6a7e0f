#include "fx/algorithms/AntiderivativeShaper.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using namespace velmor;

struct CurveCase
{
    const char* name;
    ShaperCurve curve;
    double bias;
};

class ShaperCurves : public ::testing::TestWithParam<CurveCase>
{
};

// Equal inputs would divide zero by zero: the midpoint rule takes over and
// gives the curve itself, less its value at the bias.
TEST_P (ShaperCurves, RepeatedEqualInputsGiveTheCurveAndStayFinite)
{
    const auto& c = GetParam();
    for (const double x : { 0.0, 1.0e-30, 0.3, -0.7, 2.5, 255.9, -4096.0, 1.0e6 })
    {
        const float step = antiderivativeShaperStep (x, x, c.bias, c.curve);
        ASSERT_TRUE (std::isfinite (step)) << c.name << " at " << x;
        const double clamped = std::clamp (x, -4096.0, 4096.0);
        EXPECT_NEAR (step, shaperCurveValue (clamped + c.bias, c.curve) - shaperCurveValue (c.bias, c.curve), 1.0e-6)
            << c.name << " at " << x;
    }
}

// Over a step the value is the curve's mean between the two inputs: for a
// small step it lies between the curve's values at both ends.
TEST_P (ShaperCurves, AStepGivesTheCurvesMeanOverIt)
{
    const auto& c = GetParam();
    const double x1 = 0.2, x = 0.6;
    const float step = antiderivativeShaperStep (x, x1, c.bias, c.curve);
    const double offset = shaperCurveValue (c.bias, c.curve);
    const double low = shaperCurveValue (x1 + c.bias, c.curve) - offset;
    const double high = shaperCurveValue (x + c.bias, c.curve) - offset;
    EXPECT_GT (step, std::min (low, high));
    EXPECT_LT (step, std::max (low, high));
    EXPECT_FLOAT_EQ (step, antiderivativeShaperStep (x1, x, c.bias, c.curve)) << "symmetric in its two inputs";
}

TEST_P (ShaperCurves, SilenceGivesExactlyZeroWhateverTheBias)
{
    const auto& c = GetParam();
    EXPECT_EQ (antiderivativeShaperStep (0.0, 0.0, c.bias, c.curve), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (Curves,
                          ShaperCurves,
                          ::testing::Values (CurveCase{ "soft", ShaperCurve::soft, 0.0 },
                                             CurveCase{ "softBiased", ShaperCurve::soft, 0.16 },
                                             CurveCase{ "hard", ShaperCurve::hard, 0.0 },
                                             CurveCase{ "hardBiased", ShaperCurve::hard, 0.28 },
                                             CurveCase{ "sine", ShaperCurve::sine, 0.0 }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (AntiderivativeShaper, HardCurveOverAStepAcrossTheKneeAveragesBothParts)
{
    // From 0 to 2: the integral of clamp is 0.5 (ramp) + 1 (flat) = 1.5 over a width of 2.
    EXPECT_FLOAT_EQ (antiderivativeShaperStep (2.0, 0.0, 0.0, ShaperCurve::hard), 0.75f);
    // Beyond the clamp the memory of ±4096 holds: a jump from 1e9 acts as from 4096.
    EXPECT_FLOAT_EQ (antiderivativeShaperStep (1.0e9, 4096.0, 0.0, ShaperCurve::hard), 1.0f);
}

} // namespace
