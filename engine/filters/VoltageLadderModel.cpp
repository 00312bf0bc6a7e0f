/*
 * Computes a four-stage saturating ladder with feedback, one sample at a time. design turns cutoff
 * and resonance into the loop gain k, three weights and the integrator gain g, and raises
 * recompute because the output stage depends on k and the weights too. process solves the implicit
 * ladder equations twice per sample and passes the second result on to the output step. Each solve
 * leaves its loop input, stage outputs and integrator states in the record for the next one to
 * start from. prepare must run before design, as the cutoff limit and g depend on the rate.
 */
#include "engine/filters/VoltageLadderModel.h"

#include "engine/filters/VoltageLadderSteps.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{
namespace
{

constexpr double pi = std::numbers::pi;

// Loop-gain law: three tables over resonance breakpoints (resonance x 127).
constexpr int breakpointCount = 9;
constexpr std::array<float, breakpointCount> resonanceBreakpoints{ 0, 24, 48, 72, 88, 96, 104, 112, 127 };
constexpr std::array<double, breakpointCount> lowCutoffGain{ 0,          0.95547003, 1.92437005, 2.91032004, 3.61420989,
                                                             3.88000011, 4.11999989, 4.5,        5.05 };
constexpr std::array<double, breakpointCount> lowCutoffAddition{ 0, 0, 0, 0, 0, 0.07, 0.06, 0, 0 };
// Equal to the low-cutoff row up to breakpoint 72, so up to a resonance of about 0.57 the cutoff
// does not change the loop gain.
constexpr std::array<double, breakpointCount> highCutoffGain{ 0,   0.95547003, 1.92437005, 2.91032004, 3.3,
                                                              3.5, 3.7,        3.93,       5 };
constexpr double lawLowCornerHz = 400.0;     // the B row fades out over 2.7 octaves above this
constexpr double lawLowSpanOctaves = 2.7;
constexpr double lawBlendStartHz = 1500.0;   // low-cutoff row below, high-cutoff row from here ...
constexpr double lawBlendSpanHz = 12500.0;   // ... to 14 kHz

// Design.
constexpr float fallbackCutoffHz = 1000.0f;
constexpr float minimumCutoffHz = 10.0f;
constexpr double maximumCutoffShare = 0.4;
constexpr double highLoopSpan = 1.05;        // 4 .. 5.05
constexpr double lowLoopSpan = 1.4;          // 2.6 .. 4
constexpr double lowCutoffReferenceHz = 14000.0;
constexpr double lowCutoffFloorHz = 1200.0;
constexpr double lowCutoffSpanNats = 2.4567357728; // ln (14000 / 1200)
constexpr double highResonanceKnee = 96.0;         // resonance x 127 above which the corner is pulled down
constexpr double highResonancePull = 0.0015;
constexpr double oscillationCornerLift = 0.03;

using namespace voltageLadderSteps;

// Output stage over the drive position p = 127 log2 (drive) / 3.9863 (drive 16 and above: p = 127).
constexpr double drivePositionOctaves = 3.9863137139;
constexpr std::array<double, 5> drivePositions{ 0, 32, 64, 96, 127 };
constexpr std::array<double, 5> drivePostGain{ 2.20105764, 11.27229209, 18.32464729, 24.1130747, 30.74241775 };
constexpr std::array<double, 5> driveBias{ 0, 0.06903063, 0.27285795, 0.16754056, 0.11138958 };
constexpr std::array<double, 5> driveOutputGain{ 0.74463136, 0.45713796, 0.64707902, 0.79555058, 0.83659323 };
constexpr double outputTrim = 0.8821730914942011;
constexpr double decibelsPerOctave = 6.0205999133; // a gain in dB over this is its power of two

} // namespace

double voltageLadderFeedbackGain (float cutoffHz, float resonance) noexcept
{
    const float r = 127.0f * resonance;
    int hi = 1;
    // The search stops at the last pair and t is left free, so a resonance above 1 would extend
    // the last segment. design passes only 0..1.
    while (hi < breakpointCount - 1 && r > resonanceBreakpoints[static_cast<std::size_t> (hi)])
        ++hi;
    const int lo = hi - 1;
    const double x0 = resonanceBreakpoints[static_cast<std::size_t> (lo)];
    const double x1 = resonanceBreakpoints[static_cast<std::size_t> (hi)];
    const double t = (static_cast<double> (r) - x0) / (x1 - x0); // not clamped
    const auto lerpRow = [lo, hi, t] (const std::array<double, breakpointCount>& row)
    {
        const double a = row[static_cast<std::size_t> (lo)];
        return a + (row[static_cast<std::size_t> (hi)] - a) * t;
    };
    const double a = lerpRow (lowCutoffGain);
    const double b = lerpRow (lowCutoffAddition);
    const double c = lerpRow (highCutoffGain);

    const double fc = static_cast<double> (cutoffHz);
    const double w = std::clamp (std::log2 (std::max (fc, lawLowCornerHz) / lawLowCornerHz) / lawLowSpanOctaves, 0.0, 1.0);
    // At 400 Hz or below the addition counts in full: at breakpoint 96 the gain is 3.88 + 0.07 =
    // 3.95. It has faded out by about 2.6 kHz.
    const double lowGain = (1.0 - w) * b + a;
    const double v = std::clamp ((fc - lawBlendStartHz) / lawBlendSpanHz, 0.0, 1.0);
    // Resonance 1 at 7750 Hz: v is 0.5, so the gain lies half-way between 5.05 and 5, at 5.025.
    return lowGain + (c - lowGain) * v;
}

void VoltageLadderModel::prepare (double rate) noexcept
{
    // NaN needs its own test, because std::max (rate, 1.0) would return the NaN.
    sampleRate = std::isnan (rate) ? 1.0 : std::max (rate, 1.0);
    dcCoefficient = 1.0 - std::exp (-6.0 * pi / sampleRate);
    cachedEffectiveCutoffHz = -1.0;
    cachedCutoffHz = -1.0f;
    cachedResonance = -1.0f;
    cachedDrive = -1.0f;
    clearStates();
}

void VoltageLadderModel::clearStates() noexcept
{
    // The histories are cleared too: solve starts from twice the last value less the one before,
    // so old values there would start it away from silence.
    states.fill (0.0);
    outputs.fill (0.0);
    previousOutputs.fill (0.0);
    loopInput = 0.0;
    previousLoopInput = 0.0;
    previousInput = 0.0;
    dcTracker = 0.0;
}

void VoltageLadderModel::design (float cutoffHz, float resonance) noexcept
{
    const auto maximumHz = static_cast<float> (maximumCutoffShare * sampleRate);
    // The inner max keeps the upper bound from falling under the lower one at rates below 25 Hz,
    // where std::clamp would be undefined.
    const float fc = std::isfinite (cutoffHz) ? std::clamp (cutoffHz, minimumCutoffHz, std::max (maximumHz, minimumCutoffHz))
                                              : fallbackCutoffHz;
    const float q = std::isfinite (resonance) ? std::clamp (resonance, 0.0f, 1.0f) : 0.0f;
    if (fc == cachedCutoffHz && q == cachedResonance)
        return;
    cachedCutoffHz = fc;
    cachedResonance = q;

    k = voltageLadderFeedbackGain (fc, q);
    recompute = true;
    // This weight and lowLoopWeight are never both above 0: one grows as k rises over
    // oscillationGain, the other as k falls below it.
    highLoopWeight = std::clamp ((k - oscillationGain) / highLoopSpan, 0.0, 1.0);
    lowCutoffWeight = std::clamp (
        std::log (lowCutoffReferenceHz / std::max (static_cast<double> (fc), lowCutoffFloorHz)) / lowCutoffSpanNats, 0.0, 1.0);
    lowLoopWeight = std::clamp ((oscillationGain - k) / lowLoopSpan, 0.0, 1.0);

    const double excess = std::max (k - oscillationGain, 0.0);
    // Resonance 1 at 1000 Hz gives k = 5.05: the pull is a factor of 1 - 0.0015 * 31 = 0.9535, the
    // lift one of about 1.0207, and the corner lands near 973 Hz.
    const double effectiveHz = (1.0 - highResonancePull * std::max (127.0 * q - highResonanceKnee, 0.0)) * fc *
                               (1.0 + oscillationCornerLift * excess / (0.5 * excess + 1.0));
    if (effectiveHz != cachedEffectiveCutoffHz)
    {
        cachedEffectiveCutoffHz = effectiveHz;
        g = std::tan (pi * effectiveHz / (2.0 * sampleRate));
    }
}

// Newton's method on y[i] = g * (sat (stage before) - sat (y[i])) + states[i], the first stage fed
// by sat (u), together with the loop input's equation. Apart from the feedback each stage depends
// only on its neighbour, so no matrix is needed: a forward sweep gives the change of y[3] as
// predicted + chainSlope * du, one division gives du, and a second sweep carries it down the
// stages.
double VoltageLadderModel::solve (double input) noexcept
{
    const double x = input * inputGain;

    // Start from the straight line through the last two steps.
    double u = 2.0 * loopInput - previousLoopInput;
    std::array<double, 4> y{};
    for (std::size_t i = 0; i < 4; ++i)
        y[i] = 2.0 * outputs[i] - previousOutputs[i];

    lastNewtonPasses = 0;
    for (int pass = 0; pass < maximumNewtonPasses; ++pass)
    {
        ++lastNewtonPasses;
        // The chain with u held: each stage's own Newton step and its
        // sensitivity to the stage before (to u for the first).
        std::array<double, 4> step{};
        std::array<double, 4> sensitivity{};
        const auto first = rationalSaturationWithSlope (u);
        double before = first.value;
        double beforeSlope = first.slope;
        double predicted = 0.0; // change of y4 with u held
        double chainSlope = 1.0; // dy4 / du
        for (std::size_t i = 0; i < 4; ++i)
        {
            const auto [own, ownSlope] = rationalSaturationWithSlope (y[i]);
            const double inverseJacobian = 1.0 / (1.0 + g * ownSlope);
            step[i] = (g * (before - own) + states[i] - y[i]) * inverseJacobian;
            sensitivity[i] = g * beforeSlope * inverseJacobian;
            predicted = step[i] + sensitivity[i] * predicted;
            chainSlope *= sensitivity[i];
            before = own;
            beforeSlope = ownSlope;
        }

        // The loop input's equation u = sat (x - k y4), linearised through the chain.
        const double loop = x - k * y[3];
        const auto [c, cSlope] = rationalSaturationWithSlope (loop);
        const double newU =
            std::clamp ((u + (c - u - k * cSlope * predicted) / (k * cSlope * chainSlope + 1.0)), -loopInputLimit, loopInputLimit);
        const double du = finiteOrZero (newU - u);
        u = finiteOrZero (newU);

        double largest = std::abs (du);
        double change = du;
        for (std::size_t i = 0; i < 4; ++i)
        {
            change = finiteOrZero (sensitivity[i] * change + step[i]);
            y[i] = finiteOrZero (y[i] + change);
            largest = std::max (largest, std::abs (change));
        }
        if (largest < newtonTolerance)
            break;
    }

    previousLoopInput = loopInput;
    loopInput = u;
    previousOutputs = outputs;
    outputs = y;
    // The trapezoidal rule: y is the midpoint of the old and the new state, so the new one is 2 y
    // - s. It waits until the loop is done, because every pass reads the old states.
    for (std::size_t i = 0; i < 4; ++i)
        states[i] = flushBelow (2.0 * y[i] - states[i], stateFloor);
    return y[3];
}

void VoltageLadderModel::updateOutputStage (double drive) noexcept
{
    const double z = std::clamp (std::log2 (drive) / drivePositionOctaves, 0.0, 1.0);
    const double p = 127.0 * z;
    // Drive 4 gives p of about 63.7, so j = 1 and t is about 0.99. A p above 96 matches no segment
    // in the loop and keeps j = 3.
    std::size_t j = 3;
    for (std::size_t s = 0; s < 3; ++s)
        if (p <= drivePositions[s + 1])
        {
            j = s;
            break;
        }
    const double t = (p - drivePositions[j]) / (drivePositions[j + 1] - drivePositions[j]);
    const auto lerpColumn = [j, t] (const std::array<double, 5>& column)
    { return column[j] + (column[j + 1] - column[j]) * t; };

    const double w1 = highLoopWeight;
    // q multiplies postGain and divides outputGain, so it moves level from one to the other and
    // leaves their product alone. It never falls below 0.58, so the division cannot blow up.
    const double q = (0.0069751 - 0.4200222 * z) * w1 + 1.0;
    postGain = q * lerpColumn (drivePostGain);
    outputGain = ((0.57449202 - 0.9453953 * z) * w1 + 1.0) / q * lerpColumn (driveOutputGain) * outputTrim;
    bias = 0.60881522 * z * w1 + lerpColumn (driveBias);

    // Near and above the oscillation point the loop gets louder; the lift fades with drive.
    const double a = std::clamp ((k - 3.88) / 0.12, 0.0, 1.0);
    const double nearOscillation = (k - 3.7) / 0.70676695;
    const double b = std::max (std::exp (-nearOscillation * nearOscillation) * 6.59184848 - 0.2238, 0.0);
    const double undriven = 1.0 - z;
    // The exponent's lift is in dB. At k = 4 and drive 1, a is 1 and b about 5.28, a gain of about
    // 1.84; at drive 4 undriven is about 0.5 and some 1.3 dB remain.
    outputGain *= std::exp2 ((3.0 - 2.0 * a) * a * a * b * undriven * undriven / decibelsPerOctave);

    saturatedBias = rationalSaturation (bias);
    // Adds at most about 1.96 dB, reached with a cutoff of 1200 Hz or less, lowLoopWeight at 1 and
    // z at 1; from oscillationGain upwards it adds nothing.
    outputGain *= std::exp2 ((1.11752641 * lowCutoffWeight + 0.84637384 * z) * lowLoopWeight / decibelsPerOctave);
}

float VoltageLadderModel::process (float input, float drive) noexcept
{
    const double u = enterSample (*this, input, drive);
    // Its result is dropped, but it moves the states on by half a sample. It needs the last
    // sample's input, so previousInput is replaced only after both solves.
    solve (0.5 * (u + previousInput)); // the half-way sample of the doubled rate
    const double n = solve (u);
    previousInput = u;
    return leaveSample (*this, n);
}

} // namespace velmor
