/*
 * Turns an LFO phase into an output value without stepping any state: the held random value and
 * generator state come in as arguments. Phase modulation moves the phase first, then the first
 * active source wins: morph, blend shape, custom points, plain waveform. Morph and blend take
 * symmetry as skew, while the last two read a warped phase.
 */
#include "engine/modulation/Lfo.h"

#include "engine/modulation/LfoRandom.h"
#include "engine/modulation/ModulationCurves.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace
{
constexpr double twoPi = 6.283185307179586;

/** a + t (b - a), exactly b at t = 1 so that the morph end points are exact. */
float lerp (float a, float b, float t) noexcept
{
    return t == 1.0f ? b : a + t * (b - a);
}

double fractionalPart (double x) noexcept
{
    return x - std::floor (x);
}
} // namespace

float shapedPhaseValue (double phase, float morph, float skew) noexcept
{
    const double s = std::clamp (static_cast<double> (skew), 0.0, 1.0);
    // The shift by s / 2 puts phase 0 halfway up the rise: s = 0.5 gives q = 0.25, f = 0.25 and 0
    // from both shapes.
    const double q = fractionalPart (fractionalPart (phase) + s / 2.0);

    double f;
    // The rise takes the share s of the cycle. s = 0 never enters the first branch and s = 1 never
    // the second, so neither divides by zero.
    if (s > q)
        f = 0.5 * q / s;
    else if (s < 1.0)
        f = 0.5 + 0.5 * (q - s) / (1.0 - s);
    else
        f = 0.5 * q;

    const auto sine = static_cast<float> (-std::cos (twoPi * f));
    const auto triangle = static_cast<float> (1.0 - 4.0 * std::abs (f - 0.5));
    return lerp (sine, triangle, std::clamp (morph, 0.0f, 1.0f));
}

float lfoRateFromNormalised (float position) noexcept
{
    const double p = std::isfinite (position) ? std::clamp (static_cast<double> (position), 0.0, 1.0) : 0.0;
    // Position 0.5 gives about 3.6 Hz.
    return static_cast<float> (0.01 + 199.99 * std::expm1 (8.0 * p) / std::expm1 (8.0));
}

//==============================================================================
float Lfo::evaluateWaveform (double atPhase, float heldRandomValue, uint32_t heldRandomState) const noexcept
{
    double p = atPhase;
    double cycleShift = 0.0;
    if (phaseModulation != 0.0f)
    {
        const double q = p + static_cast<double> (phaseModulation);
        // p = 0.9 with an offset of 0.3 gives q = 1.2: shift 1, p = 0.2.
        cycleShift = std::floor (q);
        p = q - cycleShift;
    }

    const float skew = symmetry * 0.5f + 0.5f;

    // A negative morph, the default, turns this path off.
    if (morph >= 0.0f)
    {
        const float triangleValue = shapedPhaseValue (p, 1.0f, skew);
        const float squareValue = triangleValue >= 0.0f ? 1.0f : -1.0f;

        if (morph <= 1.0f)
            return shapedPhaseValue (p, morph, skew);
        if (morph <= 2.0f)
            return lerp (triangleValue, squareValue, morph - 1.0f);
        return lerp (squareValue, heldRandomValue, morph - 2.0f);
    }

    if (blendShape)
        return shapedPhaseValue (p, blendAmount, skew);

    if (symmetry != 0.0f && waveform != sampleAndHold)
    {
        // The midpoint moves between 5 % and 95 % of the cycle.
        const double m = 0.45 * static_cast<double> (symmetry) + 0.5;
        // At symmetry 1, m is 0.95 and phase 0.475 reads the waveform at 0.25.
        p = p < m ? 0.5 * p / m : 0.5 + 0.5 * (p - m) / (1.0 - m);
    }

    if (shape.pointCount >= 2)
        return customShapeValue (p);

    switch (waveform)
    {
        case sine:
            return static_cast<float> (std::sin (twoPi * p));
        case triangle:
            return static_cast<float> (1.0 - 4.0 * std::abs (p - 0.5));
        case sawUp:
            return static_cast<float> (2.0 * p - 1.0);
        case square:
            return p < 0.5 ? 1.0f : -1.0f;
        case sawDown:
            return static_cast<float> (1.0 - 2.0 * p);
        case sampleAndHold:
            // The offset reached another cycle, so its random value is derived from the held
            // state, one step forward here or one step back below.
            if (cycleShift > 0.0)
                return lfoRandom::randomValueOf (lfoRandom::xorshiftStep (heldRandomState));
            if (cycleShift < 0.0)
                return lfoRandom::randomValueOf (lfoRandom::xorshiftUndo (heldRandomState));
            return heldRandomValue;
        default:
            return 0.0f;
    }
}

float Lfo::customShapeValue (double atPhase) const noexcept
{
    const int n = std::min (shape.pointCount, LfoCustomShape::maxPoints);
    const auto x = static_cast<float> (atPhase);
    const auto& phases = shape.pointPhase;
    const auto& values = shape.pointValue;

    if (x < phases[0])
        return 2.0f * values[0] - 1.0f;

    for (int i = 1; i < n; ++i)
    {
        const auto at = static_cast<size_t> (i);
        const float length = phases[at] - phases[at - 1];
        // Two points at the same phase make a jump: their zero-length segment is skipped, which
        // also avoids dividing by zero, and the next segment starts from the later point's value.
        if (x < phases[at] && length > 0.0f)
        {
            const float t = expCurve ((x - phases[at - 1]) / length, shape.pointCurve[at - 1]);
            return 2.0f * (values[at - 1] + (values[at] - values[at - 1]) * t) - 1.0f;
        }
    }

    return 2.0f * values[static_cast<size_t> (n - 1)] - 1.0f;
}

} // namespace velmor
