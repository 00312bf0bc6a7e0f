/*
 * Checks velmor::formantGainCurve, which turns a position into a linear gain, at its ends, on a
 * breakpoint, between two breakpoints and for NaN.
 */
#include "engine/filters/FormantGainCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

TEST (FormantGainCurve, EndsOfTheCurve)
{
    // 1.0592537 is 10^(0.5 / 20), a level of +0.5 dB.
    EXPECT_NEAR (velmor::formantGainCurve (0.0), 1.0592537, 1.0e-7);
    const double floorGain = std::pow (10.0, -8.1792733 / 20.0);
    EXPECT_DOUBLE_EQ (velmor::formantGainCurve (-0.975), floorGain);
    EXPECT_DOUBLE_EQ (velmor::formantGainCurve (2.0), floorGain);
}

TEST (FormantGainCurve, InterpolatesInDecibelsBetweenBreakpoints)
{
    EXPECT_DOUBLE_EQ (velmor::formantGainCurve (0.351), std::pow (10.0, 0.1098011 / 20.0));
    // The mean is taken in dB, about -2.42, before the conversion to gain.
    const double midDb = 0.5 * (-1.2282823 + -3.612877);
    EXPECT_NEAR (velmor::formantGainCurve (-0.78), std::pow (10.0, midDb / 20.0), 1.0e-12);
    EXPECT_DOUBLE_EQ (velmor::formantGainCurve (std::numeric_limits<double>::quiet_NaN()),
                      velmor::formantGainCurve (0.0));
}

} // namespace
