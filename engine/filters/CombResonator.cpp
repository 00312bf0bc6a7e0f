#include "engine/filters/CombResonator.h"

#include "engine/filters/CombLineMemory.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>

namespace velmor
{
namespace
{

constexpr double pi = std::numbers::pi;
constexpr double designSeconds = 0.11; // the design's delay bound without a line
constexpr int designGuardSamples = 4;
constexpr double minimumPitchHz = 10.0;
// The longest delay is one period of the lowest pitch (the damping and
// dispersion corrections only shorten it); the line holds that many samples
// plus the three further taps of the four-point interpolation and a spare.
constexpr double lineSeconds = 1.0 / minimumPitchHz;
constexpr int lineGuardSamples = 4;
// The design keeps the delay this far inside the line, so that every tap of
// the interpolation reads a stored sample.
constexpr int interpolationReach = 3;
constexpr double fallbackPitchHz = 129.0;
constexpr double fallbackDampingHz = 8000.0;
constexpr double stateFloor = 1e-28;
constexpr double blowUpLimit = 1e12;
constexpr double filteredLoopGain = 1.15; // makes up the level the loop filters of modes 2..4 take

// Dispersion corners: nine corners (Hz) over the amount, at three reference pitches.
constexpr std::array<double, 3> dispersionReferenceHz{ 44.8448971, 129.1720475, 612.9263277 };
constexpr std::array<std::array<double, 9>, 3> dispersionCornersHz{ {
    { 8000.0, 3066.6292, 1184.666, 450.8307, 171.6129, 64.4325, 22.8162, 7.41332, 1.345347 },
    { 8000.0, 3222.996, 1294.5457, 520.194, 208.53365, 82.96056, 32.41048, 12.05929, 3.875161 },
    { 8000.0, 3885.6401, 1923.89, 878.9951, 419.4451, 199.14772, 87.575, 42.7517, 18.38779 },
} };

/** Natural log of one corner table at amount position i + t, by a Catmull-Rom
    Hermite curve through the logs (one-sided tangents at the two ends). */
double logCornerAt (const std::array<double, 9>& corners, int i, double t) noexcept
{
    auto logAt = [&corners] (int k) { return std::log (corners[static_cast<std::size_t> (k)]); };
    auto tangentAt = [&] (int k)
    {
        if (k == 0)
            return logAt (1) - logAt (0);
        if (k == 8)
            return logAt (8) - logAt (7);
        return 0.5 * (logAt (k + 1) - logAt (k - 1));
    };
    const double t2 = t * t;
    const double t3 = t2 * t;
    return (2.0 * t3 - 3.0 * t2 + 1.0) * logAt (i) + (3.0 * t2 - 2.0 * t3) * logAt (i + 1) +
           (t3 - 2.0 * t2 + t) * tangentAt (i) + (t3 - t2) * tangentAt (i + 1);
}

/** One first-order low-pass section (trapezoidal): returns the low output. */
double lowPassSection (double in, double& s, double c) noexcept
{
    const double v = (in - s) * c / (c + 1.0);
    const double out = s + v;
    s = out + v;
    if (std::abs (s) < stateFloor)
        s = 0.0;
    return out;
}

} // namespace

double combDispersionCorner (double pitchHz, double amount) noexcept
{
    amount = std::clamp (amount, 0.0, 1.0);
    const int i = std::min (static_cast<int> (8.0 * amount), 7);
    const double t = 8.0 * amount - i;

    std::array<double, 3> corners{};
    for (std::size_t table = 0; table < corners.size(); ++table)
        corners[table] = std::exp (logCornerAt (dispersionCornersHz[table], i, t));

    // Linear blend between the two reference pitches around the pitch; below
    // the first reference the blend extrapolates.
    double result = 0.0;
    if (pitchHz < dispersionReferenceHz[1])
    {
        const double w = (pitchHz - dispersionReferenceHz[0]) / (dispersionReferenceHz[1] - dispersionReferenceHz[0]);
        result = corners[0] + (corners[1] - corners[0]) * w;
    }
    else
    {
        const double w = (pitchHz - dispersionReferenceHz[1]) / (dispersionReferenceHz[2] - dispersionReferenceHz[1]);
        result = corners[1] + (corners[2] - corners[1]) * w;
    }
    return std::max (result, 0.01);
}

int CombResonator::lineLengthFor (double rate) noexcept
{
    const double r = std::isfinite (rate) ? std::max (rate, 1000.0) : 1000.0;
    return static_cast<int> (std::ceil (lineSeconds * r)) + lineGuardSamples;
}

void CombResonator::prepare (double rate)
{
    ownLine.assign (static_cast<std::size_t> (lineLengthFor (rate)), 0.0);
    lineStorage = ownLine.data();
    lineCapacity = static_cast<int> (ownLine.size());
    setRate (rate);
}

void CombResonator::setRate (double rate) noexcept
{
    sampleRate = std::max (rate, 1000.0);
    preparedLength = lineLengthFor (sampleRate);
    viewLine();
    clear();
}

void CombResonator::attachLine (double* storage, int capacity) noexcept
{
    lineStorage = capacity > 0 ? storage : nullptr;
    lineCapacity = lineStorage != nullptr ? capacity : 0;
    viewLine();
    clear();
}

void CombResonator::viewLine() noexcept
{
    if (lineStorage != nullptr && preparedLength > 0 && preparedLength <= lineCapacity)
        line = { lineStorage, static_cast<std::size_t> (preparedLength) };
    else
        line = {};
}

void CombResonator::clear() noexcept
{
    std::fill (line.begin(), line.end(), 0.0);
    writePosition = 0;
    dcState = 0.0;
    dampingState = 0.0;
    thirdState = 0.0;
    dispersionState = 0.0;
    designed = false;
}

void CombResonator::design (
    int newMode, double pitchHz, double feedbackAmount, double dampingHz, double dispersion) noexcept
{
    const double fs = sampleRate;
    newMode = std::clamp (newMode, 0, 4);
    pitchHz = std::isfinite (pitchHz) ? std::clamp (pitchHz, minimumPitchHz, std::min (0.4 * fs, 20000.0))
                                      : fallbackPitchHz;
    feedbackAmount = std::isfinite (feedbackAmount) ? std::clamp (feedbackAmount, 0.0, 1.0) : 0.0;
    dampingHz =
        std::isfinite (dampingHz) ? std::clamp (dampingHz, 10.0, std::min (0.49 * fs, 22000.0)) : fallbackDampingHz;
    dispersion = std::isfinite (dispersion) ? std::clamp (dispersion, 0.0, 1.0) : 0.0;

    if (designed && newMode == cachedMode && pitchHz == cachedPitchHz && feedbackAmount == cachedFeedbackAmount &&
        dampingHz == cachedDampingHz && dispersion == cachedDispersion)
        return;
    cachedMode = newMode;
    cachedPitchHz = pitchHz;
    cachedFeedbackAmount = feedbackAmount;
    cachedDampingHz = dampingHz;
    cachedDispersion = dispersion;
    designed = true;
    mode = newMode;

    const bool filteredLoop = mode >= 2;
    feedback = feedbackAmount * (filteredLoop ? 0.9975 : 0.99);

    if (mode == 1)
        outputNormalisation = 1.0;
    else
    {
        const double a = feedbackAmount;
        const double w = ((1.26895856 - 1.51236595 * a) * a - 0.53789287) * a + 1.0;
        outputNormalisation = std::clamp (w, 0.2, 1.0);
    }

    dcCoefficient = std::tan (3.0 * pi / fs);
    const double c = std::tan (pi * dampingHz / fs);
    dampingCoefficient = c;

    double delay = fs / pitchHz;

    if (mode == 2)
    {
        // Remove the damping low-pass's phase delay at the pitch.
        const std::complex<double> z = std::polar (1.0, -2.0 * pi * pitchHz / fs);
        const std::complex<double> denominator = (1.0 + c) + (c - 1.0) * z;
        const double magnitude = std::abs (denominator);
        const std::complex<double> h = (std::isfinite (magnitude) && magnitude > 0.0)
                                           ? c * (1.0 + z) / denominator
                                           : std::complex<double> (std::nan (""), std::nan (""));
        delay += std::atan2 (h.imag(), h.real()) * fs / (2.0 * pi * pitchHz);
    }

    dispersionOn = filteredLoop && dispersion > 0.0;
    if (dispersionOn)
    {
        const double corner = combDispersionCorner (pitchHz, dispersion);
        const double f = std::tan (pi * std::min (corner, 0.45 * fs) / fs);
        dispersionCoefficient = (1.0 - f) / (1.0 + f);
        const double phi = std::atan (std::tan (pi * pitchHz / fs) / f);
        delay -= (phi + 0.00129346 * std::sin (8.0 * phi) - 0.00782475 * std::sin (4.0 * phi) +
                  0.00105371 * std::sin (12.0 * phi)) *
                 fs / (pi * pitchHz);
    }

    // The bound follows the prepared line's length also while the line
    // waits for its storage, so that the design is the same once it is there.
    const double upper = preparedLength == 0 ? std::ceil (designSeconds * fs) + designGuardSamples
                                             : static_cast<double> (preparedLength) - interpolationReach;
    // A NaN delay (a degenerate damping phase) falls to the shortest delay.
    delaySamples = std::isnan (delay) ? 2.0 : std::clamp (delay, 2.0, upper);
}

double CombResonator::readDelayed() const noexcept
{
    const int size = static_cast<int> (line.size());
    const auto whole = static_cast<int> (std::floor (delaySamples));
    const double f = delaySamples - whole;
    auto tap = [this, size] (int age)
    {
        int index = writePosition - age;
        while (index < 0)
            index += size;
        return line[static_cast<std::size_t> (index)];
    };
    // Four-point Lagrange interpolation around the fractional delay.
    return (f - 1.0) * (f + 1.0) * (f - 2.0) / 2.0 * tap (whole) - (f - 1.0) * f * (f - 2.0) / 6.0 * tap (whole - 1) -
           (f + 1.0) * f * (f - 2.0) / 2.0 * tap (whole + 1) + (f - 1.0) * (f + 1.0) * f / 6.0 * tap (whole + 2);
}

double CombResonator::process (double input) noexcept
{
    if (line.empty() && (lineMemory == nullptr || !lineMemory->attachServedResonator() || line.empty()))
        return preparedLength == 0 ? input : 0.0;

    const double u = std::isfinite (input) ? input : 0.0;
    const double q = readDelayed();
    const int size = static_cast<int> (line.size());
    auto advance = [this, size] { writePosition = (writePosition + 1) % size; };

    if (mode == 1)
    {
        // Input written straight into the line, feedback only on the output.
        line[static_cast<std::size_t> (writePosition)] = u;
        advance();
        const double out = q * feedback + u;
        return std::isfinite (out) ? out : 0.0;
    }

    double loop = q * feedback + u;
    if (mode >= 2)
    {
        const double low = lowPassSection (loop, dcState, dcCoefficient);
        const double high = loop - low;
        const double damped = lowPassSection (high, dampingState, dampingCoefficient);
        if (mode == 2)
            loop = damped;
        else if (mode == 4)
            loop = high - damped;
        else
            loop = 2.0 * (damped - lowPassSection (damped, thirdState, dampingCoefficient));
    }

    double written = loop;
    if (dispersionOn)
    {
        written = dispersionState - loop * dispersionCoefficient;
        dispersionState = written * dispersionCoefficient + loop;
    }

    if (!std::isfinite (written) || std::abs (written) > blowUpLimit)
    {
        std::fill (line.begin(), line.end(), 0.0);
        writePosition = 0;
        dcState = dampingState = thirdState = dispersionState = 0.0;
        return 0.0;
    }

    line[static_cast<std::size_t> (writePosition)] = std::abs (written) < stateFloor ? 0.0 : written;
    loop *= (mode >= 2 ? filteredLoopGain : 1.0) * outputNormalisation;
    advance();
    return std::isfinite (loop) ? loop : 0.0;
}

} // namespace velmor
