/*
 * Stateless maths for envelope times and sustain levels. The contoured functions share one
 * pattern: the value becomes a 0..1 position through the inverse of its power law, the offset is
 * added there, and the clamped sum is mapped back, so no finite offset leaves the law's range.
 */
#include "engine/voice/EnvelopeTiming.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace velmor
{

namespace
{

constexpr float syncTimeLawSeconds = 32.0f;
constexpr float syncTimeLawExponent = 0.2f;
constexpr int lastSyncStep = 46;
// Indexed by m % 3; the sizes rise within an octave, so the beat length grows with each step.
constexpr std::array<double, 3> syncStepSizes{ 2.0 / 3.0, 0.75, 1.0 }; ///< triplet, three quarters, straight
constexpr int syncOctaveOffset = 8;
constexpr double defaultTempoBpm = 120.0;
constexpr double minimumTempoBpm = 10.0;
constexpr double maximumTempoBpm = 1000.0;
constexpr float maximumModulatedSeconds = 60.0f;
constexpr float vectorLawSeconds = 32.0f;
constexpr float vectorLawExponent = 5.0f;
constexpr float plainLawSeconds = 20.0f;
constexpr float plainLawExponent = 4.0f;
constexpr float durationScaleBase = 100.0f;

} // namespace

float envelopeSyncSeconds (float timeSeconds, double tempoBpm) noexcept
{
    // NaN has to stop here: std::clamp would pass it on to the int cast below.
    if (!std::isfinite (timeSeconds) || timeSeconds <= 0.0f)
        return 0.0f;

    const float shaped = std::pow (std::clamp (timeSeconds / syncTimeLawSeconds, 0.0f, 1.0f), syncTimeLawExponent);
    const int step = std::clamp (static_cast<int> (std::floor (shaped * lastSyncStep + 0.5f)), 0, lastSyncStep);
    const int m = step + 1;
    // Integer division picks the octave. A time of 1 s shapes to 0.5, so step 23, m 24, size 2/3
    // and exponent 0: 2/3 beat, 0.333 s at 120 BPM.
    const double beats = syncStepSizes[static_cast<size_t> (m % 3)] * std::exp2 (m / 3 - syncOctaveOffset);

    const double tempo =
        std::isfinite (tempoBpm) ? std::clamp (tempoBpm, minimumTempoBpm, maximumTempoBpm) : defaultTempoBpm;
    return static_cast<float> (beats * 60.0 / tempo);
}

float modulatedEnvelopeTime (float timeSeconds, float octaves) noexcept
{
    return std::clamp (std::exp2 (octaves) * timeSeconds, 0.0f, maximumModulatedSeconds);
}

float contouredSustain (float sustain, float offset) noexcept
{
    // Sustain 0.25 with offset 0.25 has root 0.5 + 0.25 = 0.75 and returns 0.5625.
    const float root = std::clamp (std::sqrt (std::clamp (sustain, 0.0f, 1.0f)) + offset, 0.0f, 1.0f);
    return root * root;
}

float contouredEnvelopeTime (float timeSeconds, float contour, bool vectorTimeLaw) noexcept
{
    if (vectorTimeLaw)
    {
        const float time = std::isfinite (timeSeconds) ? timeSeconds : 0.0f;
        const float shaped = std::pow (std::clamp (time / vectorLawSeconds, 0.0f, 1.0f), 1.0f / vectorLawExponent);
        return vectorLawSeconds * std::pow (std::clamp (shaped + contour, 0.0f, 1.0f), vectorLawExponent);
    }

    const float shaped = std::pow (std::clamp (timeSeconds / plainLawSeconds, 0.0f, 1.0f), 1.0f / plainLawExponent);
    // 1.25 s sits at 0.5; a contour of -0.25 moves it to 0.25, about 0.08 s.
    return plainLawSeconds * std::pow (std::clamp (shaped + contour, 0.0f, 1.0f), plainLawExponent);
}

float envelopeDurationScale (float position) noexcept
{
    return std::pow (durationScaleBase, std::clamp (position, 0.0f, 1.0f) - 0.5f);
}

} // namespace velmor
