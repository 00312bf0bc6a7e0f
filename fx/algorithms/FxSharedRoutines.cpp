/*
 * Holds the stateless arithmetic the effects share, from corner and note-length conversion to an
 * antialiased tanh, and the graph filter's design, which update caches in its own record.
 */
#include "fx/algorithms/FxSharedRoutines.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{

namespace
{
constexpr float kDivisionBaseBeats[] = { 0.0625f, 0.125f, 0.25f, 0.5f, 1.0f };
constexpr int kLastDivisionIndex = 12;
constexpr double kTanhGapLimit = 1.0e-5;
} // namespace

float fxOnePoleCoefficient (float cutoffHz, double sampleRate) noexcept
{
    const auto limit = static_cast<float> (0.45 * sampleRate);
    const float fc = std::clamp (cutoffHz, 5.0f, limit);
    return static_cast<float> (1.0 - std::exp (-2.0 * std::numbers::pi * fc / sampleRate));
}

float fxDivisionToNoteLength (int index) noexcept
{
    index = std::clamp (index, 0, kLastDivisionIndex);
    // Three indices share a base: 7 gives base 0.25 and remainder 1, so a dotted length of 0.375
    // beats.
    const float base = kDivisionBaseBeats[index / 3];
    switch (index % 3)
    {
        case 1: return base * 1.5f;
        case 2: return base * (2.0f / 3.0f);
        default: return base;
    }
}

float fxSyncedNoteLengthMs (int divisionIndex, double tempoBpm) noexcept
{
    // The tempo must be above 0; 120 BPM and index 6 give 500 ms x 0.25 = 125 ms.
    const double beatMs = 60000.0 / tempoBpm;
    return static_cast<float> (beatMs) * fxDivisionToNoteLength (divisionIndex);
}

double fxTanhAntiderivative (double u) noexcept
{
    const double a = std::fabs (u);
    // This form of log cosh u stays finite for large |u|, where cosh itself would overflow.
    return a + std::log1p (std::exp (-2.0 * a)) - std::numbers::ln2;
}

double fxAntialiasedTanh (double previousDriven, double driven, double bias) noexcept
{
    const double gap = driven - previousDriven;
    // For nearly equal samples the quotient below would divide rounding error by almost nothing,
    // or 0 by 0, so tanh at the midpoint stands in.
    if (std::fabs (gap) < kTanhGapLimit)
        return std::tanh (0.5 * (previousDriven + driven) + bias);
    return (fxTanhAntiderivative (driven + bias) - fxTanhAntiderivative (previousDriven + bias)) / gap;
}

void FxGraphFilter::update (double frequencyHz, double amount, bool flag) noexcept
{
    static constexpr double kMaxFeedback = 3.95;
    const double f = std::clamp (frequencyHz, 8.0, 0.48 * sampleRate);
    const double a = std::clamp (amount, 0.0, 1.0);
    const int32_t newFlag = flag ? 1 : 0;
    // Compares the clamped inputs, so two requests beyond the same limit share one design.
    if (valid && newFlag == modeFlag && f == cachedFrequency && a == cachedAmount)
        return;

    cachedFrequency = f;
    cachedAmount = a;
    modeFlag = newFlag;
    valid = true;
    constant = -0.105;
    feedback = std::min (4.0 * a, kMaxFeedback);
    drive = 1.0 + 0.29 * a;
    const double g0 = std::numbers::pi * f / sampleRate;
    g = g0 / (1.0 + g0);
    compensation = 1.0 / (1.0 + feedback * g * g * g * g);
}

} // namespace velmor
