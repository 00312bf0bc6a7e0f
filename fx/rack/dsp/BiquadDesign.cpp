/*
 * Turns a filter type, frequency, gain and Q into five normalised coefficients and runs them on
 * two channels. makeBiquadCoefficients() limits its inputs, computes in double precision and
 * rounds to float only at the end. StereoBiquad takes the result through design() or
 * setCoefficients(), neither of which touches the running states, so a filter can be retuned while
 * it plays. clearStates() is the separate step that silences its history.
 */
#include "fx/rack/dsp/BiquadDesign.h"

#include "engine/sources/FloatFlush.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{
namespace
{
constexpr double minimumFrequencyHz = 10.0;
constexpr double maximumFrequencyShare = 0.45;
constexpr double minimumQ = 0.05;
constexpr double maximumQ = 20.0;
} // namespace

void makeBiquadCoefficients (
    float* coefficients, double sampleRate, int32_t type, float frequencyHz, float gainDb, float q) noexcept
{
    const double rate = sampleRate > 0.0 ? sampleRate : 1.0;
    const double upper = maximumFrequencyShare * rate;
    const double requested = static_cast<double> (frequencyHz);
    // At 48 kHz a request for 30000 Hz becomes 21600 Hz. NaN fails the first comparison and must
    // be replaced before std::max, which would otherwise return it.
    const double f = requested > upper
                         ? upper
                         : std::max (std::isnan (requested) ? minimumFrequencyHz : requested, minimumFrequencyHz);
    const double w = 2.0 * std::numbers::pi * f / rate;

    const double gain = std::isfinite (gainDb) ? static_cast<double> (gainDb) : 0.0;
    // A is the square root of the linear gain, since numerator and denominator each contribute one
    // factor of it. For +6 dB A is about 1.41, and the full gain A x A is about 2.
    const double A = std::pow (10.0, gain / 40.0);
    // std::clamp would let NaN through, so it is caught first; an infinite Q ends at 20.
    const double Q = std::clamp (std::isnan (q) ? minimumQ : static_cast<double> (q), minimumQ, maximumQ);
    const double cosW = std::cos (w);
    const double alpha = std::sin (w) / (2.0 * Q);
    const double shelfTerm = 2.0 * std::sqrt (A) * alpha;

    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a0 = 1.0, a1 = 0.0, a2 = 0.0;

    switch (type)
    {
        // At 0 Hz the sums of b and a reduce to a ratio of A x A, the full gain, and at half the
        // sample rate to 1.
        case biquadType::lowShelf:
            b0 = A * ((A + 1.0) - (A - 1.0) * cosW + shelfTerm);
            b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * cosW);
            b2 = A * ((A + 1.0) - (A - 1.0) * cosW - shelfTerm);
            a0 = (A + 1.0) + (A - 1.0) * cosW + shelfTerm;
            a1 = -2.0 * ((A - 1.0) + (A + 1.0) * cosW);
            a2 = (A + 1.0) + (A - 1.0) * cosW - shelfTerm;
            break;
        // At 0 dB A is 1, so numerator and denominator are equal and the filter passes its input
        // unchanged.
        case biquadType::peak:
            b0 = 1.0 + alpha * A;
            b1 = -2.0 * cosW;
            b2 = 1.0 - alpha * A;
            a0 = 1.0 + alpha / A;
            a1 = -2.0 * cosW;
            a2 = 1.0 - alpha / A;
            break;
        // b0 + b1 + b2 is 0, which blocks a constant input completely.
        case biquadType::highPass:
            b0 = (1.0 + cosW) / 2.0;
            b1 = -(1.0 + cosW);
            b2 = (1.0 + cosW) / 2.0;
            a0 = 1.0 + alpha;
            a1 = -2.0 * cosW;
            a2 = 1.0 - alpha;
            break;
        case biquadType::lowPass:
            b0 = (1.0 - cosW) / 2.0;
            b1 = 1.0 - cosW;
            b2 = (1.0 - cosW) / 2.0;
            a0 = 1.0 + alpha;
            a1 = -2.0 * cosW;
            a2 = 1.0 - alpha;
            break;
        // The b terms cancel at 0 Hz and at half the sample rate, and the gain at the centre
        // frequency is 1 whatever the Q.
        case biquadType::bandPass:
            b0 = alpha;
            b1 = 0.0;
            b2 = -alpha;
            a0 = 1.0 + alpha;
            a1 = -2.0 * cosW;
            a2 = 1.0 - alpha;
            break;
        default: // high shelf
            b0 = A * ((A + 1.0) + (A - 1.0) * cosW + shelfTerm);
            b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * cosW);
            b2 = A * ((A + 1.0) + (A - 1.0) * cosW - shelfTerm);
            a0 = (A + 1.0) - (A - 1.0) * cosW + shelfTerm;
            a1 = 2.0 * ((A - 1.0) - (A + 1.0) * cosW);
            a2 = (A + 1.0) - (A - 1.0) * cosW - shelfTerm;
            break;
    }

    // a1 and a2 keep their signs here, so processSample() has to subtract them.
    coefficients[0] = static_cast<float> (b0 / a0);
    coefficients[1] = static_cast<float> (b1 / a0);
    coefficients[2] = static_cast<float> (b2 / a0);
    coefficients[3] = static_cast<float> (a1 / a0);
    coefficients[4] = static_cast<float> (a2 / a0);
}

void StereoBiquad::setCoefficients (const float* coefficients) noexcept
{
    b0 = coefficients[0];
    b1 = coefficients[1];
    b2 = coefficients[2];
    a1 = coefficients[3];
    a2 = coefficients[4];
}

void StereoBiquad::design (double sampleRate, int32_t type, float frequencyHz, float gainDb, float q) noexcept
{
    float coefficients[5];
    makeBiquadCoefficients (coefficients, sampleRate, type, frequencyHz, gainDb, q);
    setCoefficients (coefficients);
}

void StereoBiquad::clearStates() noexcept
{
    s1[0] = s1[1] = 0.0f;
    s2[0] = s2[1] = 0.0f;
}

float StereoBiquad::processSample (float x, int32_t channel) noexcept
{
    const int c = channel == 1 ? 1 : 0;
    const float y = b0 * x + s1[c];
    // s1 needs the s2 left by the previous sample, so it must be updated first. For an input of 1
    // then 0 from cleared states, the outputs are b0 and then b1 - a1 x b0.
    s1[c] = flushFloat (b1 * x - a1 * y + s2[c]);
    s2[c] = flushFloat (b2 * x - a2 * y);
    return flushFloat (y);
}

} // namespace velmor
