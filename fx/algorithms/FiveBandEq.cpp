/*
 * Runs a stereo sample through five biquad sections in series, each feeding the next.
 * designFiveBandEq turns a flat array of control values into the sections' coefficients, and
 * process then uses these with separate states per channel. modulateFxFrequency touches no
 * equaliser; it maps a frequency and an offset to a new frequency.
 */
#include "fx/algorithms/FiveBandEq.h"

#include <algorithm>
#include <cmath>

namespace velmor
{
namespace
{

constexpr float kMaxGainDb = 36.0f;
constexpr float kFallbackFrequencyHz = 1000.0f;
constexpr float kFallbackQ = 0.70710677f; ///< 1 / sqrt 2, the maximally flat Q
constexpr double kFrequencyCurve = 6.0;   ///< steepness of the modulation curve

struct FrequencyRange
{
    double low, high;
};

constexpr FrequencyRange kLowShelfRange{ 50.0, 500.0 };
constexpr FrequencyRange kHighShelfRange{ 1000.0, 10000.0 };
constexpr FrequencyRange kFullRange{ 40.0, 20000.0 };

FrequencyRange frequencyRange (int range) noexcept
{
    switch (range)
    {
        case 0:
            return kLowShelfRange;
        case 4:
            return kHighShelfRange;
        default:
            return kFullRange;
    }
}

int32_t sectionType (int section) noexcept
{
    if (section == 0)
        return biquadType::lowShelf;
    if (section == FiveBandEq::kSections - 1)
        return biquadType::highShelf;
    return biquadType::peak;
}

} // namespace

void FiveBandEq::process (float& left, float& right) noexcept
{
    for (auto& section : sections)
    {
        left = section.processSample (left, 0);
        right = section.processSample (right, 1);
    }
}

void FiveBandEq::reset() noexcept
{
    for (auto& section : sections)
        section.clearStates();
}

void designFiveBandEq (FiveBandEq& eq,
                       double sampleRate,
                       const std::array<float, FiveBandEq::kBandValues>& bands,
                       float scale) noexcept
{
    // std::clamp passes NaN through, so finiteness is tested first. The scale applies after the
    // gain limit: 48 dB at scale 0.5 gives 18 dB, not 24.
    const float s = std::isfinite (scale) ? std::clamp (scale, 0.0f, 1.0f) : 0.0f;
    for (int i = 0; i < FiveBandEq::kSections; ++i)
    {
        // Values lie in threes per section, so section 2 reads elements 6, 7 and 8.
        const float f = bands[static_cast<std::size_t> (3 * i)];
        const float g = bands[static_cast<std::size_t> (3 * i + 1)];
        const float q = bands[static_cast<std::size_t> (3 * i + 2)];
        // The cookbook design limits the frequency and Q itself.
        eq.sections[static_cast<std::size_t> (i)].design (
            sampleRate,
            sectionType (i),
            std::isfinite (f) ? f : kFallbackFrequencyHz,
            (std::isfinite (g) ? std::clamp (g, -kMaxGainDb, kMaxGainDb) : 0.0f) * s,
            std::isfinite (q) ? q : kFallbackQ);
    }
}

float modulateFxFrequency (float frequencyHz, float offset, int range) noexcept
{
    // Returning early also leaves a frequency outside the range unclamped.
    if (!std::isfinite (offset) || offset == 0.0f)
        return frequencyHz;
    const auto [low, high] = frequencyRange (range);
    const double span = high - low;
    const double t = std::clamp ((static_cast<double> (frequencyHz) - low) / span, 0.0, 1.0);
    const double curve = std::expm1 (kFrequencyCurve);
    // log1p finds the frequency's position on the curve, the offset shifts it, and expm1 maps it
    // back. In range 0, 50 Hz with offset 0.5 gives 50 + 450 * 19.09 / 402.4, about 71 Hz.
    const double position = std::clamp (std::log1p (curve * t) / kFrequencyCurve + offset, 0.0, 1.0);
    return static_cast<float> (low + span * std::expm1 (kFrequencyCurve * position) / curve);
}

} // namespace velmor
