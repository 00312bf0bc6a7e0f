/*
 * Replaces each channel with the sum of two modulated delay lines that feed back into themselves.
 * prepare sets the rate from which attach derives the line length and configure the delays in
 * samples, so it comes first, then attach, clear and configure. For each sample processChannel
 * smooths the LFO, reads a line and only then writes the input minus the feedback into it. Both
 * channels use the same lfoPhase, which processSample advances after both succeed; if either
 * fails, the whole model is cleared and the output silenced.
 */
#include "fx/algorithms/PhaseChorusFx.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{

namespace
{
constexpr double kLowestRateHz = 1000.0;
constexpr int kLineRoom = 8;
constexpr double kOutputSmootherHz = 10000.0;
constexpr double kLfoSmootherHz = 160.0;
/** The second line of a channel sits this much (plus one sample) behind the first. */
constexpr double kSecondLineSeconds = 0.005;
constexpr double kQuarterCycle = 0.25;
/** A value entering a line beyond this magnitude means the feedback ran away. */
constexpr double kRunawayMagnitude = 1.0e12;
constexpr double kFlushMagnitude = 1.0e-28;
constexpr double kChannelGain = 0.7071067811865476;
constexpr double kTriangleScale = 0.6366197723675814; // 2 / pi

// The tangent has its pole at half the sample rate, so the cutoff is held to 0.45 of the rate: at
// 1000 Hz the 10 kHz smoother runs at 450 Hz.
double smootherCoefficient (double cutoffHz, double fs) noexcept
{
    const double g = std::tan (std::min (0.45 * fs, cutoffHz) * std::numbers::pi / fs);
    return g / (g + 1.0);
}

/** One step of a trapezoidal one-pole low-pass. */
double smooth (double in, double& state, double coefficient) noexcept
{
    const double e = (in - state) * coefficient;
    const double out = state + e;
    state = out + e;
    return out;
}

double finiteOr (float v, double fallback) noexcept
{
    return std::isfinite (v) ? static_cast<double> (v) : fallback;
}
} // namespace

std::size_t PhaseChorusFx::samplesPerLine (double fs) noexcept
{
    return static_cast<std::size_t> (std::ceil (std::max (fs, kLowestRateHz) * kLineSeconds)) + kLineRoom;
}

void PhaseChorusFx::prepare (double fs) noexcept
{
    sampleRate = std::max (fs, kLowestRateHz);
    outputSmootherCoefficient = smootherCoefficient (kOutputSmootherHz, sampleRate);
    lfoSmootherCoefficient = smootherCoefficient (kLfoSmootherHz, sampleRate);
}

void PhaseChorusFx::attach (double* storage) noexcept
{
    const std::size_t length = storage != nullptr ? samplesPerLine (sampleRate) : 0;
    for (std::size_t j = 0; j < lines.size(); ++j)
    {
        lines[j].samples = storage != nullptr ? storage + j * length : nullptr;
        lines[j].length = length;
        lines[j].writeIndex = 0;
    }
}

void PhaseChorusFx::clear() noexcept
{
    for (auto& line : lines)
    {
        if (line.samples != nullptr)
            std::fill_n (line.samples, line.length, 0.0);
        line.writeIndex = 0;
        line.allpassState = line.smootherState = 0.0;
    }
    lfoSmoothers = {};
    lfoPhase = 0.0;
}

void PhaseChorusFx::configure (const std::array<float, 32>& v) noexcept
{
    const double msToSamples = 0.001 * sampleRate;
    baseDelay = std::clamp (finiteOr (v[delayMs], 13.1), 0.6, 20.0) * msToSamples;
    depth = std::clamp (finiteOr (v[depthMs], 2.2), 0.0, 10.0) * msToSamples;
    lfoIncrement = std::clamp (finiteOr (v[rateHz], 0.58), 0.1, 5.0) / sampleRate;
    // The cap of 0.9 keeps the feedback factor below one, so echoes die away instead of building
    // up.
    feedback = std::isfinite (v[feedbackPercent])
                   ? std::clamp (static_cast<double> (v[feedbackPercent]) * 0.01, 0.0, 0.9)
                   : 0.0;
    startPhase = std::clamp (finiteOr (v[startPhaseDegrees], 0.0), -360.0, 360.0) / 360.0;
    stereoOn = v[stereo] >= 0.5f;
    triangleOn = v[triangle] >= 0.5f;
}

bool PhaseChorusFx::processChannel (int channel, float& sample) noexcept
{
    const double x = std::isfinite (sample) ? static_cast<double> (sample) : 0.0;
    const double offset = channel == 1 && stereoOn ? kQuarterCycle : 0.0;
    double lfo = std::sin (2.0 * std::numbers::pi * (startPhase + lfoPhase + offset));
    // The arcsine of a sine is a triangle between -pi/2 and pi/2; the scale brings it back to
    // -1..1.
    if (triangleOn)
        lfo = std::asin (lfo) * kTriangleScale;
    for (auto& s : lfoSmoothers[static_cast<std::size_t> (channel)])
        lfo = smooth (lfo, s, lfoSmootherCoefficient);

    // At 48 kHz this is 240 + 1 = 241 samples.
    const double secondLine = std::floor (sampleRate * kSecondLineSeconds) + 1.0;
    double sum = 0.0;
    for (int j = 0; j < 2; ++j)
    {
        auto& line = lines[static_cast<std::size_t> (2 * channel + j)];
        if (line.samples == nullptr || line.length == 0)
            continue;
        const double modulation = j == 0 ? lfo : -lfo;
        // At least 1, because the slot at writeIndex still holds the oldest sample until the write
        // below; at most length - 3, so that the read one sample further back also stays inside
        // the ring.
        const double position =
            std::clamp (secondLine * j + baseDelay + depth * modulation, 1.0, static_cast<double> (line.length) - 3.0);
        const auto n = static_cast<uint64_t> (position);
        const double f = position - static_cast<double> (n);
        // The all-pass coefficient that delays low frequencies by the fraction f: position 628.25
        // gives f = 0.25 and eta = 0.75 / 1.25 = 0.6.
        const double eta = (1.0 - f) / (1.0 + f);
        const uint64_t index = line.writeIndex >= n ? line.writeIndex - n : line.writeIndex + line.length - n;
        const uint64_t previous = index == 0 ? line.length - 1 : index - 1;
        const double a = eta * line.samples[index] + line.samples[previous] - eta * line.allpassState;
        line.allpassState = a;
        const double y = smooth (a, line.smootherState, outputSmootherCoefficient);
        double m = x - y * feedback;
        if (!std::isfinite (m) || std::fabs (m) > kRunawayMagnitude)
            return false;
        // A fading feedback tail becomes exact zero here, long before it could reach the subnormal
        // range.
        if (std::fabs (m) < kFlushMagnitude)
            m = 0.0;
        line.samples[line.writeIndex] = m;
        if (++line.writeIndex >= line.length)
            line.writeIndex = 0;
        sum += y * kChannelGain;
    }
    // No dry signal is mixed in, so a channel whose lines have no storage puts out 0.
    sample = static_cast<float> (sum);
    return true;
}

void PhaseChorusFx::processSample (float& left, float& right) noexcept
{
    // The left sample may already be overwritten when the right channel fails, so both are zeroed.
    if (!processChannel (0, left) || !processChannel (1, right))
    {
        clear();
        left = right = 0.0f;
        return;
    }
    lfoPhase += lfoIncrement;
    lfoPhase -= std::floor (lfoPhase);
}

} // namespace velmor
