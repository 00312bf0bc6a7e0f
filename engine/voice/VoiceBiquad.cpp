/*
 * Turns a response, a frequency and a Q into five coefficients for runBiquadChannel, working in
 * double and narrowing to float only at the end.
 */
#include "engine/voice/VoiceBiquad.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace
{

constexpr double twoPi = 6.283185307179586;
constexpr double minFrequencyHz = 10.0;
constexpr double maxFrequencyRatio = 0.45;
constexpr double minQ = 0.05;
constexpr double maxQ = 20.0;

} // namespace

void designToneBiquad (
    std::array<float, 5>& coefficients, double rate, ToneResponse response, float frequencyHz, float q) noexcept
{
    const double fs = std::max (rate, 1.0);
    const double frequency = std::clamp (static_cast<double> (frequencyHz), minFrequencyHz, maxFrequencyRatio * fs);
    const double quality = std::clamp (static_cast<double> (q), minQ, maxQ);
    const double w0 = twoPi * frequency / fs;
    const double cosW = std::cos (w0);
    const double alpha = std::sin (w0) / (2.0 * quality);
    // With w0 between 0 and pi, alpha is positive and a0 exceeds 1, so the divisions below cannot
    // blow up.
    const double a0 = 1.0 + alpha;

    double b0 = 0.0;
    double b1 = 0.0;
    double b2 = 0.0;

    switch (response)
    {
        case ToneResponse::lowPass:
            b0 = b2 = (1.0 - cosW) * 0.5;
            b1 = 1.0 - cosW;
            break;
        case ToneResponse::highPass:
            b0 = b2 = (1.0 + cosW) * 0.5;
            b1 = -(1.0 + cosW);
            break;
        // b1 stays 0, which blocks DC and half the rate and leaves a gain of 1 at the centre
        // frequency.
        case ToneResponse::bandPass:
            b0 = alpha;
            b2 = -alpha;
            break;
    }

    // The order is b0, b1, b2, a1, a2; runBiquadChannel subtracts the last two, so their signs
    // must stay.
    coefficients = { static_cast<float> (b0 / a0),
                     static_cast<float> (b1 / a0),
                     static_cast<float> (b2 / a0),
                     static_cast<float> (-2.0 * cosW / a0),
                     static_cast<float> ((1.0 - alpha) / a0) };
}

} // namespace velmor
