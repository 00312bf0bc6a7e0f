#include "engine/filters/ResponseBiquadStage.h"

#include "engine/filters/StateFloor.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{
namespace
{

constexpr double minimumCutoffHz = 20.0;
constexpr double maximumCutoffShare = 0.45;
constexpr double maximumWarpedShare = 0.47;

constexpr int highPassResponse = 1;
constexpr int bandPassResponse = 2;
constexpr int notchResponse = 4;
constexpr int peakResponse = 5;

constexpr double plainEmphasis = 0.25;
constexpr double steepLowPassEmphasis = 0.9;

/** Loop feedback k and output gain B over resonance, measured at these breakpoints. */
constexpr std::array<double, 11> resonanceBreakpoints{ 0.0, 0.1587, 0.19, 0.32, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0 };
constexpr std::array<double, 11> feedbackTable{ 0.0, 0.0, 0.116, 0.596, 0.854, 1.26, 1.79, 2.4, 3.01, 3.41, 3.85 };
constexpr std::array<double, 11> gainTable{ 1.176, 1.176, 1.304, 1.782, 2.026, 2.405, 2.808, 3.226, 3.577, 3.77, 3.95 };

/** Linear interpolation of a table at r, the segment found by an upper-bound search. */
double interpolate (const std::array<double, 11>& table, double r) noexcept
{
    const auto upper = std::upper_bound (resonanceBreakpoints.begin(), resonanceBreakpoints.end(), r);
    const auto u = static_cast<std::size_t> (
        std::clamp<std::ptrdiff_t> (upper - resonanceBreakpoints.begin(), 1, resonanceBreakpoints.size() - 1));
    const double fraction = (r - resonanceBreakpoints[u - 1]) / (resonanceBreakpoints[u] - resonanceBreakpoints[u - 1]);
    return table[u - 1] + (table[u] - table[u - 1]) * fraction;
}

} // namespace

void ResponseBiquadStage::prepare (double rate) noexcept
{
    sampleRate = rate;
    cachedCutoffHz = -1.0;
    cachedResonance = -1.0;
    clearStates();
}

void ResponseBiquadStage::clearStates() noexcept
{
    states.fill (0.0);
    previousOutput = 0.0;
}

void ResponseBiquadStage::design (int newResponse, bool newSteep, double cutoffHz, double resonance) noexcept
{
    const double fc = std::clamp (cutoffHz, minimumCutoffHz, maximumCutoffShare * sampleRate);
    const double r = std::clamp (resonance, 0.0, 1.0);
    if (!onePoleSwitch && newResponse == response && newSteep == steep && fc == cachedCutoffHz && r == cachedResonance)
        return;
    response = newResponse;
    steep = newSteep;
    cachedCutoffHz = fc;
    cachedResonance = r;
    onePoleSwitch = false;

    k = interpolate (feedbackTable, r);
    const double gainB = interpolate (gainTable, r);

    // The loop pulls the corner down as feedback and frequency rise; the
    // stretched angle puts the peak back at the cutoff.
    const double w = fc / sampleRate;
    const double warped = (0.018 * k / (k + 1.0) + 1.0 + 1.8 * w * w) * w;
    const double g = std::tan (std::numbers::pi * std::min (warped, maximumWarpedShare));
    G = g / (g + 1.0);
    solveFactor = 1.0 / (k * G * G * G * G + 1.0);

    emphasis = plainEmphasis;
    if (response == 0 && steep)
    {
        emphasis = steepLowPassEmphasis;
        outputGain = (1.063 - 0.14 * r * r) * gainB;
    }
    else if (response == bandPassResponse)
    {
        outputGain = (0.674 - 0.08 * r * r - 0.012 * std::min (fc / 1000.0, 3.0)) * gainB;
    }
    else
    {
        outputGain = gainB;
    }
}

float ResponseBiquadStage::process (float input) noexcept
{
    auto& [s1, s2, s3, s4] = states;
    const double x = input;

    // Each one-pole gives y = s + (v - s) G = G v + (1 - G) s, so stage i's
    // output is G^i u plus what the states alone carry to it: b_i = (1 - G)
    // (G^(i-1) s1 + .. + s_i). The loop's zero-delay term is b4 ((((s1 G +
    // s2) G + s3) G + s4) (1 - G)), so u = (x - k b4) solveFactor. Taking
    // the b_i from the states in pairs, the loop's gains folded into one
    // factor and each stage from u directly, the next sample waits on a
    // short chain rather than on four stages in a row; the response is the
    // same, rounded in another order.
    const double h = 1.0 - G;
    const double g2 = G * G;
    const double g3 = g2 * G;
    const double g4 = g3 * G;
    const double carried = (g3 * s1 + g2 * s2) + (G * s3 + s4); // b4 / (1 - G)
    const double b1 = h * s1;
    const double b2 = h * (G * s1 + s2);
    const double b3 = h * ((g2 * s1 + G * s2) + s3);
    const double b4 = h * carried;
    const double u = x * solveFactor - (k * h * solveFactor) * carried;

    const double y1 = G * u + b1;
    const double y2 = g2 * u + b2;
    const double y3 = g3 * u + b3;
    const double y4 = g4 * u + b4;
    s1 = flushBelowStateFloor (2.0 * y1 - s1);
    s2 = flushBelowStateFloor (2.0 * y2 - s2);
    s3 = flushBelowStateFloor (2.0 * y3 - s3);
    s4 = flushBelowStateFloor (2.0 * y4 - s4);

    double v = 0.0;
    if (onePoleSwitch)
    {
        v = response == highPassResponse ? u - y1 : y1;
    }
    else
    {
        const double high = u - 2.0 * y1 + y2;
        switch (response)
        {
            case highPassResponse:
                v = high;
                break;
            case bandPassResponse:
                v = steep ? y2 - 2.0 * y3 + y4 : y1 - y2;
                break;
            case notchResponse:
                v = y2 + high;
                break;
            case peakResponse:
                v = y2 + high - 2.0 * (y1 - y2);
                break;
            default:
                v = steep ? y4 : y2;
                break;
        }
    }

    const double emphasised = (v - previousOutput) * emphasis + v;
    previousOutput = v;
    const double out = emphasised * outputGain;
    if (!std::isfinite (out) || !std::isfinite (s4))
    {
        clearStates();
        return 0.0f;
    }
    return static_cast<float> (out);
}

bool ResponseBiquadStage::isAtRest() const noexcept
{
    return states[0] == 0.0 && states[1] == 0.0 && states[2] == 0.0 && states[3] == 0.0 && previousOutput == 0.0;
}

} // namespace velmor
