/*
 * Models a four-stage ladder low-pass whose stages each saturate, run at a multiple of the sample
 * rate. LadderModel::design sets the coefficients; process ramps from the previous input to the
 * new one in sub-steps and hands each to solveImplicit (loopMode 0) or integrate (other modes).
 * Both advance the shared states and leave their result in lastStageOutput. With the warp enabled,
 * two second-order sections filter that result, and their coefficients come from
 * OversamplingLowpass::design, which has to run again when the sample rate, oversampling factor or
 * warp table choice changes.
 */
#include "engine/filters/LadderModel.h"

#include "engine/filters/ShapePreservingInterpolation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{
namespace
{

constexpr double pi = std::numbers::pi;
constexpr double maximumFeedback = 5.333333333333333;
constexpr double referenceRateHz = 48000.0;
constexpr double warpKneeHz = 300.0;
constexpr double inputLimit = 32.0;
constexpr double newtonStepLimit = 2.0;
constexpr int innerIterations = 8;
constexpr int outerIterations = 5;
constexpr double innerTolerance = 1e-11;
constexpr double outerTolerance = 1e-10;
constexpr double stateFloor = 1e-30;

constexpr std::array<double, 6> warpInputHz{ 300.0, 1000.0, 3642.0, 8000.0, 14000.0, 20000.0 };
constexpr std::array<double, 6> warpOutputHz{ 300.1660985608837, 1001.8087356455319, 3684.715279264264,
                                              8326.633547148982, 15632.002704287994, 25502.374651408627 };
constexpr std::array<double, 6> warpOutputSecondHz{ 300.137911422541, 1001.3990663512085, 3678.114898175225,
                                                    8291.87759385618, 15510.954910129454, 25181.864053781104 };

// Positions are shares of a 24 dB range: 0.252 is 6.05 dB and 0.5 is 12 dB.
constexpr std::array<double, 5> driveLevelPositions{ 0.0, 0.126, 0.252, 0.5, 1.0 };
constexpr std::array<double, 5> driveLevels{
    0.275306276845107, 0.5414071835178881, 0.9395185481289074, 2.011994556815276, 6.039988168027448
};

// One low-pass section as specified at 48 kHz. zeroAngle is where its pair of zeros sits on the
// unit circle, in radians per sub-step, so pi puts both at the sub-step rate's Nyquist frequency.
struct SectionDesign
{
    double cornerHz;
    double q;
    double zeroAngle;
};

constexpr std::array<SectionDesign, 2> nyquistZeroSections{ {
    { 10693.488836686207, 0.8821914293527136, pi },
    { 20613.821979080367, 4.402712505952797, pi },
} };
constexpr std::array<SectionDesign, 2> finiteZeroSections{ {
    { 10635.309158612306, 0.8816130307196177, 2.3399838596072557 },
    { 20563.311002252536, 4.361115154189835, 2.3399878436214085 },
} };

double tanhSlope (double t) noexcept
{
    return std::max (1.0 - t * t, 0.0);
}

double finiteOrZero (double v) noexcept
{
    return std::isfinite (v) ? v : 0.0;
}

} // namespace

double ladderDriveLevel (double drive) noexcept
{
    // Drive 1 (0 dB) is position 0 and about 15.85 (24 dB) is position 1; drive 2 is 6.02 dB, so
    // 0.251, close to the third table point. The floor keeps zero and negative drives out of the
    // logarithm, and they end at position 0.
    double position = 20.0 * std::log10 (std::max (drive, 1e-12)) / 24.0;
    position = std::isfinite (position) ? std::clamp (position, 0.0, 1.0) : 0.0;
    return ResponseTable::interpolate (driveLevelPositions, driveLevels, position, true);
}

void LadderModel::design (double cutoffHz, double resonance, double drive, double newOutputGain) noexcept
{
    const double fs = sampleRate;
    const double cutoff = std::clamp (cutoffHz, 10.0, 0.49 * fs);
    double warped = cutoff;
    if (warpEnabled)
    {
        const double atReference = cutoff * referenceRateHz / fs;
        const auto& table = warpTableChoice == 2 ? warpOutputSecondHz : warpOutputHz;
        // The tables hold for 48 kHz, so the cutoff is scaled there and back: 2000 Hz at 96 kHz
        // looks up 1000 Hz and doubles the result. Up to the knee the mapping is a plain ratio
        // that meets the first table entry at 300 Hz.
        const double mapped = atReference <= warpKneeHz ? atReference * table[0] / warpKneeHz
                                                        : interpolateSixPoint (warpInputHz, table, atReference, false);
        warped = mapped * fs / referenceRateHz;
    }
    const double subRate = oversamplingFactor * fs;
    // g serves the trapezoidal solver and w, in radians per sub-step, the explicit integrators. An
    // unwarped 1000 Hz at 48 kHz with factor 2 gives w = 0.0654 and g = 0.0327.
    g = std::tan (pi * warped / subRate);
    w = 2.0 * pi * warped / subRate;
    // Resonance 0.75 gives a feedback of 4, where a linear four-pole ladder begins to oscillate.
    feedback = std::clamp (std::isfinite (resonance) ? resonance : 0.0, 0.0, 1.0) * maximumFeedback;
    // The lower bound matters because saturate divides by this scale.
    saturationScale = std::clamp (drive, 0.001, 200.0);
    outputGain = std::clamp (newOutputGain, 0.0, 10.0);
}

// Gives the curve's value and its exact derivative together, as the Newton steps need both; a new
// kind must keep the two consistent. Dividing by the scale keeps the slope at 1 around x = 0, so
// drive changes where a stage bends but not its small-signal gain. With scale 2 and x = 1, the
// rational curve gives 1/3 and slope 1/9.
void LadderModel::saturate (double x, int stage, double& value, double& slope) const noexcept
{
    const double s = saturationScale;
    const double sx = s * x;
    auto rational = [&]
    {
        const double d = 1.0 + std::abs (sx);
        value = x / d;
        slope = 1.0 / (d * d);
    };
    auto hyperbolic = [&] (double scale)
    {
        const double t = std::tanh (scale * sx);
        value = t / (scale * s);
        slope = tanhSlope (t);
    };

    switch (saturatorKind)
    {
        case 1:
            rational();
            return;
        case 2:
            value = std::asinh (sx) / s;
            slope = 1.0 / std::sqrt (sx * sx + 1.0);
            return;
        case 3:
            value = std::atan (sx) / s;
            slope = 1.0 / (sx * sx + 1.0);
            return;
        case 4:
        {
            const double r = sx * sx + 1.0;
            value = x / std::sqrt (r);
            slope = 1.0 / (std::sqrt (r) * r);
            return;
        }
        case 5:
        case 6:
        case 7:
        case 8:
        {
            // One stage (0, 3, 1 or 2) saturates harder; the others are rational.
            constexpr std::array<int, 4> hardStage{ 0, 3, 1, 2 };
            // Kind 6 picks entry 1, so stage 3 is the hard one. It levels off at 0.4 / s, the
            // rational stages at 1 / s.
            if (stage == hardStage[static_cast<std::size_t> (saturatorKind - 5)])
                hyperbolic (2.5);
            else
                rational();
            return;
        }
        case 9:
        {
            const double e = std::abs (sx) * shapeMix + 1.0;
            const double t = std::tanh (sx / e);
            value = t / s;
            slope = tanhSlope (t) / (e * e);
            return;
        }
        case 10:
        {
            const double n = std::min (shapeMix, 1.0);
            const double d = std::abs (sx) + 1.0;
            const double t = std::tanh (sx);
            value = ((1.0 - n) * sx / d + n * t) / s;
            slope = (1.0 - n) / (d * d) + tanhSlope (t) * n;
            return;
        }
        default:
            hyperbolic (1.0);
            return;
    }
}

double LadderModel::saturated (double x, int stage) const noexcept
{
    double value = 0.0;
    double slope = 0.0;
    saturate (x, stage, value, slope);
    return value;
}

// Rate of change of each stage before scaling by w or decay. All four read the same y, not each
// other's new values, because the Runge-Kutta steps need slopes taken at one instant.
std::array<double, 4> LadderModel::stageDifferences (double input, const std::array<double, 4>& y) const noexcept
{
    std::array<double, 4> d{};
    double previous = input - feedback * y[3];
    for (int i = 0; i < 4; ++i)
    {
        const auto u = static_cast<std::size_t> (i);
        d[u] = saturated (previous, i) - saturated (y[u], i);
        previous = y[u];
    }
    return d;
}

void LadderModel::solveImplicit (double input) noexcept
{
    // The unknown is the first stage's input after feedback. It starts from the last solution,
    // which is usually close; without feedback it is simply the input and one pass is enough.
    double u = feedback != 0.0 ? solverEstimate : input;
    const int iterations = feedback != 0.0 ? outerIterations : 1;
    std::array<double, 4> v{};
    for (int iteration = 0; iteration < iterations; ++iteration)
    {
        double stageInput = u;
        double loopSlope = 1.0;
        for (int i = 0; i < 4; ++i)
        {
            const auto index = static_cast<std::size_t> (i);
            double drivenValue = 0.0;
            double drivenSlope = 0.0;
            saturate (stageInput, i, drivenValue, drivenSlope);
            const double target = g * drivenValue + states[index];

            // Trapezoidal stage: solve g sat (v) + v = g sat (input) + s by Newton.
            double out = std::clamp (states[index], -inputLimit, inputLimit);
            double value = 0.0;
            double slope = 0.0;
            for (int step = 0; step < innerIterations; ++step)
            {
                saturate (out, i, value, slope);
                const double delta =
                    std::clamp ((g * value + out - target) / (g * slope + 1.0), -newtonStepLimit, newtonStepLimit);
                out -= delta;
                if (std::abs (delta) < innerTolerance)
                    break;
            }
            // The loop above moved out after its last evaluation, so the slope is taken again at
            // the final value. loopSlope then gathers the chain's derivative, one factor per
            // stage.
            saturate (out, i, value, slope);
            loopSlope *= g * drivenSlope / (g * slope + 1.0);
            v[index] = out;
            stageInput = out;
        }
        // Newton step on u + feedback * v[3] = input, with loopSlope as the derivative of v[3] by
        // u.
        const double delta = std::clamp (
            (feedback * v[3] + u - input) / (feedback * loopSlope + 1.0), -newtonStepLimit, newtonStepLimit);
        u -= delta;
        if (std::abs (delta) < outerTolerance)
            break;
    }
    solverEstimate = finiteOrZero (u);
    for (std::size_t i = 0; i < 4; ++i)
    {
        // Trapezoidal memory for the next sub-step, equal to v + g * (sat(in) - sat(v)). In this
        // mode states are therefore not the stage outputs, whereas integrate stores the outputs
        // themselves.
        const double s = 2.0 * v[i] - states[i];
        states[i] = (!std::isfinite (s) || std::abs (s) < stateFloor) ? 0.0 : s;
    }
    lastStageOutput = finiteOrZero (v[3]);
}

void LadderModel::integrate (double start, double end, double subStepInput) noexcept
{
    auto add = [] (const std::array<double, 4>& s, const std::array<double, 4>& k, double scale)
    {
        std::array<double, 4> r{};
        for (std::size_t i = 0; i < 4; ++i)
            r[i] = s[i] + scale * k[i];
        return r;
    };
    const double mid = 0.5 * (start + end);
    // This is 1 - exp(-w), computed without losing digits at low cutoffs; w = 0.1 gives 0.0952.
    const double decay = -std::expm1 (-w);

    switch (loopMode)
    {
        case 4:
        {
            // Exponential Euler, stage by stage.
            double u = subStepInput - feedback * states[3];
            // Each stage reads the already updated output of the one before it, unlike mode 3,
            // which moves all four from their old values. Only the feedback uses the old last
            // stage.
            for (int i = 0; i < 4; ++i)
            {
                const auto index = static_cast<std::size_t> (i);
                u = states[index] + (saturated (u, i) - saturated (states[index], i)) * decay;
                states[index] = finiteOrZero (u);
            }
            break;
        }
        case 3:
            states = add (states, stageDifferences (subStepInput, states), decay);
            break;
        case 2:
        {
            // Midpoint method: the slope at a trial half step carries the full step.
            const auto k1 = stageDifferences (start, states);
            const auto k2 = stageDifferences (mid, add (states, k1, 0.5 * w));
            states = add (states, k2, w);
            break;
        }
        // Classic fourth-order Runge-Kutta, also taken by mode values without a case of their own.
        default:
        {
            const auto k1 = stageDifferences (start, states);
            const auto k2 = stageDifferences (mid, add (states, k1, 0.5 * w));
            const auto k3 = stageDifferences (mid, add (states, k2, 0.5 * w));
            const auto k4 = stageDifferences (end, add (states, k3, w));
            for (std::size_t i = 0; i < 4; ++i)
                states[i] += w / 6.0 * (k1[i] + 2.0 * k2[i] + 2.0 * k3[i] + k4[i]);
            break;
        }
    }
    for (auto& s : states)
        s = finiteOrZero (s);
    lastStageOutput = states[3];
}

double LadderModel::process (double input) noexcept
{
    const double q = std::isfinite (input) ? std::clamp (input, -inputLimit, inputLimit) : 0.0;
    const double p = previousInput;
    const int n = std::max (oversamplingFactor, 1);
    double j = 0.0;
    for (int c = 1; c <= n; ++c)
    {
        // With n = 4, an input going from 0 to 1 gives sub-steps 0 to 0.25, 0.25 to 0.5 and so on,
        // the last ending exactly at q.
        const double start = p + (q - p) * (c - 1) / n;
        const double end = p + (q - p) * static_cast<double> (c) / n;
        // The second warp table holds the input until the last sub-step.
        const double subStepInput = warpTableChoice == 2 ? (c == n ? q : p) : end;
        if (loopMode == 0)
            solveImplicit (subStepInput);
        else
            integrate (start, end, subStepInput);

        // The sections run on every sub-step to remove content above the audio band before the
        // rate drops. Keeping only the last j is what brings the signal back to one value per
        // sample.
        j = lastStageOutput;
        if (warpEnabled)
            j = sections[1].process (sections[0].process (j));
    }
    previousInput = q;

    double out = j;
    if (warpTableChoice == 2)
    {
        out = delayedOutput;
        delayedOutput = finiteOrZero (j);
    }
    return finiteOrZero (out * outputGain);
}

// Clears the signal memory only; coefficients and settings stay, so no new design is needed for
// them.
void LadderModel::clearStates() noexcept
{
    states.fill (0.0);
    for (auto& section : sections)
        section.z1 = section.z2 = 0.0;
    previousInput = 0.0;
    solverEstimate = 0.0;
    delayedOutput = 0.0;
    lastStageOutput = 0.0;
    redesignCountdown = 0;
}

void OversamplingLowpass::design (LadderModel& ladder) noexcept
{
    const double fs = ladder.sampleRate;
    const int n = std::max (ladder.oversamplingFactor, 1);
    const auto& designs = ladder.warpTableChoice == 2 ? finiteZeroSections : nyquistZeroSections;
    for (std::size_t i = 0; i < LadderModel::sectionCount; ++i)
    {
        const auto& d = designs[i % designs.size()];
        // Corners scale with the sample rate: 10693 Hz becomes 21387 Hz at 96 kHz. The cap keeps
        // the tangent below its pole at half the sub-step rate.
        const double corner = std::min (0.49 * n * fs, d.cornerHz / referenceRateHz * fs);
        const double t = std::tan (pi * corner / (n * fs));
        const double m = 1.0 / (t * t + t / d.q + 1.0);
        // Makes the gain at 0 Hz exactly 1, since b0 + b1 + b2 and 1 + a1 + a2 both come to 4 * t
        // * t * m. With a zero angle of pi the divisor is 4 and the numerator has the usual 1, 2,
        // 1 shape.
        const double gain = 4.0 * t * t * m / (2.0 - 2.0 * std::cos (d.zeroAngle));
        auto& s = ladder.sections[i];
        s.b0 = gain;
        s.b1 = -2.0 * std::cos (d.zeroAngle) * gain;
        s.b2 = gain;
        s.a1 = 2.0 * (t * t - 1.0) * m;
        s.a2 = (t * t - t / d.q + 1.0) * m;
    }
}

} // namespace velmor
