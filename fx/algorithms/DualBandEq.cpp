/*
 * Filters a stereo sample through two biquads in series, the first designed from the low controls
 * and the second from the high ones. configure compares the controls with a stored copy and, on a
 * difference, has designBand turn them into coefficients, worked out in double and kept as float.
 * processSample then runs those coefficients over a separate pair of states for each channel. A
 * new rate reaches the coefficients through prepare followed by configure, because prepare alone
 * leaves the old design in place.
 */
#include "fx/algorithms/DualBandEq.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{
namespace
{
constexpr double kMinimumFrequencyHz = 10.0;
// Keeps the design below half the rate, where sin (w) and with it alpha would fall to 0; at 48000
// Hz the limit is 21600 Hz.
constexpr double kMaximumFrequencyShare = 0.45;
constexpr float kMinimumQ = 0.05f, kMaximumQ = 20.0f;
/** Bell and cut: Q from 0.1 at no resonance to 19 at full, as r^4. */
constexpr double kBellQSpan = 18.9, kBellQFloor = 0.1;
/** Shelf: Q from 0.4 to pi - 1, as r^3. */
constexpr double kShelfQSpan = 1.741592653589793, kShelfQFloor = 0.4;

/** A state or band output that is zero, subnormal or not finite becomes 0. */
float flush (float v) noexcept
{
    // The states feed back into themselves, so a stored NaN would never leave; as 0 the band
    // recovers with the next finite sample.
    return std::isnormal (v) ? v : 0.0f;
}

struct Coefficients
{
    double b0, b1, b2, a0, a1, a2;
};

Coefficients shelf (bool low, double A, double cosW, double alpha) noexcept
{
    // At 0 dB, A is 1 and the numerator equals the denominator, so the shelf passes its input
    // unchanged.
    const double root = 2.0 * std::sqrt (A) * alpha;
    const double sign = low ? 1.0 : -1.0; // the high shelf mirrors the low one
    return {
        A * ((A + 1.0) - sign * (A - 1.0) * cosW + root),    sign * 2.0 * A * ((A - 1.0) - sign * (A + 1.0) * cosW),
        A * ((A + 1.0) - sign * (A - 1.0) * cosW - root),    (A + 1.0) + sign * (A - 1.0) * cosW + root,
        -sign * 2.0 * ((A - 1.0) + sign * (A + 1.0) * cosW), (A + 1.0) + sign * (A - 1.0) * cosW - root
    };
}

Coefficients bell (double A, double cosW, double alpha) noexcept
{
    return { 1.0 + alpha * A, -2.0 * cosW, 1.0 - alpha * A, 1.0 + alpha / A, -2.0 * cosW, 1.0 - alpha / A };
}

/** The low band's cut is a high-pass, the high band's a low-pass. */
Coefficients cut (bool low, double cosW, double alpha) noexcept
{
    // Twice the edge plus the middle is 0 for the low cut, which blocks DC; for the high cut twice
    // the edge minus the middle is 0, which blocks half the rate.
    const double edge = low ? (1.0 + cosW) * 0.5 : (1.0 - cosW) * 0.5;
    const double middle = low ? -(1.0 + cosW) : 1.0 - cosW;
    return { edge, middle, edge, 1.0 + alpha, -2.0 * cosW, 1.0 - alpha };
}

float runBand (DualBandEq::Band& band, std::array<float, 2>& s, float x) noexcept
{
    const float y = flush (band.b0 * x + s[0]);
    // Needs the old s[1], so this must run before the next line replaces it.
    s[0] = flush (band.b1 * x - band.a1 * y + s[1]);
    s[1] = flush (band.b2 * x - band.a2 * y);
    return y;
}
} // namespace

DualBandEq::Shape DualBandEq::shapeOf (float type) noexcept
{
    // Tested first because converting a NaN to int is undefined. A type of 1.5 rounds to 2 and
    // gives a cut.
    if (!std::isfinite (type))
        return Shape::shelf;
    return static_cast<Shape> (static_cast<int> (std::clamp (std::round (type), 0.0f, 2.0f)));
}

float DualBandEq::qualityOf (Shape shape, float resonancePercent) noexcept
{
    const double r =
        std::isfinite (resonancePercent) ? std::clamp (static_cast<double> (resonancePercent) * 0.01, 0.0, 1.0) : 0.0;
    // At 50 % resonance r is 0.5, which gives a bell or cut Q of about 1.28 and a shelf Q of about
    // 0.62.
    const double q =
        shape != Shape::shelf ? kBellQSpan * r * r * r * r + kBellQFloor : kShelfQSpan * r * r * r + kShelfQFloor;
    return std::clamp (static_cast<float> (q), kMinimumQ, kMaximumQ);
}

void DualBandEq::prepare (double rate) noexcept
{
    sampleRate = rate;
    // Forces the next configure to redesign even if the controls are the same, since the
    // coefficients depend on the rate.
    initialised = false;
    clear();
}

void DualBandEq::clear() noexcept
{
    for (auto& band : bands)
        band.states = {};
}

void DualBandEq::designBand (
    Band& band, bool lowBand, float frequencyHz, float gainDb, float resonancePercent, float type) noexcept
{
    band.shape = shapeOf (type);
    band.quality = qualityOf (band.shape, resonancePercent);
    // The clamp needs an upper limit of at least 10 Hz, so the rate must be above about 22 Hz.
    const double f = std::clamp (std::isfinite (frequencyHz) ? static_cast<double> (frequencyHz) : kMinimumFrequencyHz,
                                 kMinimumFrequencyHz,
                                 kMaximumFrequencyShare * sampleRate);
    band.designedFrequencyHz = static_cast<float> (f);
    const double w = 2.0 * std::numbers::pi * f / sampleRate;
    // Divides by 40 because bell and shelf reach a gain of A squared: 20 dB gives A = 3.162 and a
    // gain of 10. The cut ignores A.
    const double A = std::pow (10.0, (std::isfinite (gainDb) ? static_cast<double> (gainDb) : 0.0) / 40.0);
    const double alpha = std::sin (w) / (2.0 * band.quality);
    const double cosW = std::cos (w);

    Coefficients c{};
    switch (band.shape)
    {
        case Shape::shelf:
            c = shelf (lowBand, A, cosW, alpha);
            break;
        case Shape::bell:
            c = bell (A, cosW, alpha);
            break;
        case Shape::cut:
            c = cut (lowBand, cosW, alpha);
            break;
    }
    // Dividing by a0 here lets runBand leave it out.
    band.b0 = static_cast<float> (c.b0 / c.a0);
    band.b1 = static_cast<float> (c.b1 / c.a0);
    band.b2 = static_cast<float> (c.b2 / c.a0);
    band.a1 = static_cast<float> (c.a1 / c.a0);
    band.a2 = static_cast<float> (c.a2 / c.a0);
}

void DualBandEq::configure (const std::array<float, 32>& v) noexcept
{
    bool same = initialised;
    for (int i = 0; i < kControls && same; ++i)
        same = v[static_cast<std::size_t> (i)] == storedControls[static_cast<std::size_t> (i)];
    if (same)
        return;
    std::copy_n (v.begin(), kControls, storedControls.begin());
    initialised = true;
    ++designCount;
    // The redesign keeps the band states, so a control change during sound carries on from the
    // current signal.
    designBand (bands[0], true, v[lowFrequency], v[lowGain], v[lowResonance], v[lowType]);
    designBand (bands[1], false, v[highFrequency], v[highGain], v[highResonance], v[highType]);
}

void DualBandEq::processSample (float& left, float& right) noexcept
{
    float* samples[2] = { &left, &right };
    for (std::size_t c = 0; c < 2; ++c)
    {
        float x = *samples[c];
        for (auto& band : bands)
            x = runBand (band, band.states[c], x);
        *samples[c] = x;
    }
}

} // namespace velmor
