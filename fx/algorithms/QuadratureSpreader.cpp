/*
 * Widens a stereo signal by adding a delayed, slowly rotating side signal to the left and
 * subtracting it from the right. processSample writes the mono sum, reads four taps relative to
 * that slot, mixes their differences, and then advances the write index and the phase. prepare
 * comes first, since attach and configure both use its rate, and it also overwrites earlier
 * settings with the defaults.
 */
#include "fx/algorithms/QuadratureSpreader.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{

namespace
{
constexpr double kLowestRateHz = 1000.0;
constexpr int kLineRoom = 8;
/** The first tap sits 15 ms back (plus SIZE in ms); each further one 1.18 times as far. */
constexpr double kFirstTapMs = 15.0;
constexpr double kTapRatio = 1.18;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
} // namespace

std::size_t QuadratureSpreader::floatsNeeded (double fs) noexcept
{
    return static_cast<std::size_t> (std::ceil (std::max (fs, kLowestRateHz) * kLineSeconds)) + kLineRoom;
}

void QuadratureSpreader::prepare (double fs) noexcept
{
    sampleRate = std::max (fs, kLowestRateHz);
    configure (0.0f, 100.0f, kDefaultMotionHz, 0.0f);
}

void QuadratureSpreader::attach (float* storage) noexcept
{
    buffer = storage;
    bufferLength = storage != nullptr ? floatsNeeded (sampleRate) : 0;
    writeIndex = 0;
}

void QuadratureSpreader::clear() noexcept
{
    if (buffer != nullptr)
        std::fill_n (buffer, bufferLength, 0.0f);
    writeIndex = 0;
    phase = 0.0;
    signalSeen = false;
}

void QuadratureSpreader::configure (float sizePercent,
                                    float amountPercent,
                                    float motionHz,
                                    float startPhaseDegrees) noexcept
{
    // SIZE 0 puts the taps at 15, 17.7, 20.9 and 24.6 ms; at 48 kHz the first is 720 + 1 = 721
    // samples.
    double base = static_cast<double> (std::clamp (sizePercent, 0.0f, 100.0f)) + kFirstTapMs;
    for (auto& d : tapDelays)
    {
        d = base * sampleRate * 0.001 + 1.0;
        base *= kTapRatio;
    }
    amount = std::clamp (amountPercent, 0.0f, 100.0f) * 0.005f;
    phaseIncrement = static_cast<double> (std::clamp (motionHz, 0.01f, 4.0f)) * kTwoPi / sampleRate;
    startPhase = static_cast<double> (std::clamp (startPhaseDegrees, 0.0f, 360.0f)) * std::numbers::pi / 180.0;
}

float QuadratureSpreader::readTap (double d) const noexcept
{
    // With writeIndex 10 and d = 3.25 the position is 6.75, so slot 6 counts a quarter and slot 7
    // three quarters. The single wrap needs d to be no longer than the line, and d of at least 1
    // keeps the next slot from passing the newest sample.
    double position = static_cast<double> (writeIndex) - d;
    if (position < 0.0)
        position += static_cast<double> (bufferLength);
    auto i = static_cast<std::size_t> (position);
    const auto f = static_cast<float> (position - static_cast<double> (i));
    // A tiny negative position plus the length can round up to the length itself.
    if (i >= bufferLength)
        i = 0;
    const std::size_t next = i + 1 >= bufferLength ? 0 : i + 1;
    return buffer[i] + f * (buffer[next] - buffer[i]);
}

void QuadratureSpreader::processSample (float& left, float& right) noexcept
{
    if (buffer == nullptr || bufferLength == 0)
        return;
    if (left != 0.0f || right != 0.0f)
        signalSeen = true;
    buffer[writeIndex] = (left + right) * 0.5f;
    const double theta = startPhase + phase;
    const float d13 = readTap (tapDelays[0]) - readTap (tapDelays[2]);
    const float d24 = readTap (tapDelays[1]) - readTap (tapDelays[3]);
    const float s = static_cast<float> (static_cast<double> (d13) * std::sin (theta) -
                                        static_cast<double> (d24) * std::cos (theta)) *
                    amount;
    // Opposite signs leave left + right unchanged, so a mono fold-down cancels the effect.
    left += s;
    right -= s;
    if (++writeIndex >= bufferLength)
        writeIndex = 0;
    // While held, only the rotation stands still; the line keeps recording and the taps still
    // sound.
    if (!holdUntilSignal || signalSeen)
    {
        phase += phaseIncrement;
        if (phase >= kTwoPi)
            phase -= kTwoPi;
    }
}

} // namespace velmor
