#include "engine/sources/HalfbandOversampler2x.h"

#include <cmath>

namespace velmor
{

namespace
{

/** All-pass coefficients of the two polyphase branches. */
constexpr double branchA[3]{ 0.04536216434896102, 0.33714968797907396, 0.7080641363635387 };
constexpr double branchB[3]{ 0.1680874812345023, 0.5223778543083539, 0.8974455911727723 };

/** States below this are dropped so that no denormal tail remains. */
constexpr double stateFloor = 1.0e-25;

double allpassChain (const double (&coefficients)[3], double (&states)[3], double x) noexcept
{
    double in = x;

    for (int i = 0; i < 3; ++i)
    {
        const double y = coefficients[i] * in + states[i];
        double s = in - coefficients[i] * y;
        if (std::abs (s) < stateFloor)
            s = 0.0;
        states[i] = s;
        in = y;
    }

    return in;
}

} // namespace

void HalfbandOversampler2x::upsample (double x, double& first, double& second) noexcept
{
    first = allpassChain (branchA, upStatesA, x);
    second = allpassChain (branchB, upStatesB, x);
}

double HalfbandOversampler2x::downsample (double a, double b) noexcept
{
    const double outA = allpassChain (branchA, downStatesA, a);
    const double outB = allpassChain (branchB, downStatesB, b);
    const double result = (outA + delayedBranch) * 0.5;
    delayedBranch = outB;
    return result;
}

} // namespace velmor
