#include "engine/voice/SourceShaping.h"

#include "engine/modulation/VectorCornerWeights.h"
#include "engine/modulation/VectorEqualPowerGains.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace
{
//==============================================================================
// Saturator table generation.
//
// Every curve is a raw shaping law of its type, blended from nearly linear at
// drive level 0 to fully shaped at level 4. For the types whose outputs at
// x = -1, -0.5, 0, 0.5 and 1 are fixed at levels 0 and 4, a correction that is
// linear between those five inputs moves the raw curve onto them; levels 1..3
// take the correction of both ends in proportion, so the curves morph smoothly
// with the drive.

constexpr int anchorCount = 5;
constexpr std::array<double, anchorCount> anchorInputs{ -1.0, -0.5, 0.0, 0.5, 1.0 };

/** The fixed outputs of one type at levels 0 and 4. */
struct SaturatorAnchors
{
    int type = 0;
    std::array<double, anchorCount> level0{};
    std::array<double, anchorCount> level4{};
};

constexpr std::array<SaturatorAnchors, 5> saturatorAnchors{ {
    { 14, { -0.8016, -0.5, 0.0, 0.5, 0.8333 }, { -1.2238, -1.0935, 0.0, 1.0934, 1.2726 } },
    { 15, { -0.9644, -0.5, 0.0, 0.5, 1.0 }, { -0.9585, -0.9968, 0.0, 0.9968, 0.9968 } },
    { 18, { -0.9669, -0.5, 0.0, 0.5, 1.0 }, { -1.8077, -0.2746, -0.112, 0.2751, 1.81 } },
    { 20, { -0.7618, -0.5332, 0.0, 0.5252, 0.7427 }, { -0.9684, -0.9968, -0.0001, 0.6296, 0.4688 } },
    { 22, { -0.8915, -0.5261, 0.0, 0.5032, 0.8399 }, { -0.6539, -0.6779, 0.0, 0.5682, 0.5682 } },
} };

constexpr double pi = 3.14159265358979323846;
constexpr double mildBlend = 0.2; ///< share of the shaping law at drive level 0

double normalisedTanh (double x, double drive) noexcept
{
    return std::tanh (drive * x) / std::tanh (drive);
}

/** The fully shaped law of a table type at drive d (0..1). */
double shapingLaw (int type, double x, double d) noexcept
{
    switch (type)
    {
        case 14:
            return (1.0 + 0.3 * d) * normalisedTanh (x, 1.0 + 3.0 * d); // warm tanh
        case 15:
            return normalisedTanh (x, 1.5 + 5.0 * d); // hard tanh
        case 16:
            return std::atan ((1.0 + 5.0 * d) * x) / std::atan (1.0 + 5.0 * d); // arctangent
        case 17:
            return 1.5 * x - 0.5 * x * x * x; // cubic
        case 18:
            return (1.0 + 0.8 * d) * x - 0.75 * d * std::sin (pi * x); // fold
        case 19:
            return std::sin (0.5 * pi * x); // sine
        case 20:
            return x >= 0.0 ? normalisedTanh (x, 1.0 + 2.0 * d) * (1.0 - 0.5 * d * x) // asymmetric
                            : normalisedTanh (x, 1.0 + 6.0 * d);
        case 21:
            return x >= 0.0 ? 1.0 - std::exp (-2.0 * x) : std::exp (2.0 * x) - 1.0; // exponential
        default:
            return 0.6 * normalisedTanh (x, 2.0 + 10.0 * d); // limiter (22)
    }
}

double rawCurve (int type, double x, double d) noexcept
{
    const double share = mildBlend + (1.0 - mildBlend) * d;
    return (1.0 - share) * x + share * shapingLaw (type, x, d);
}

/** Linear interpolation of five anchor differences over -1..1. */
double anchorCorrection (const std::array<double, anchorCount>& differences, double x) noexcept
{
    const double position = std::clamp ((x + 1.0) * 2.0, 0.0, 4.0);
    const int segment = std::min (static_cast<int> (position), anchorCount - 2);
    const double fraction = position - segment;
    return differences[static_cast<size_t> (segment)] * (1.0 - fraction) +
           differences[static_cast<size_t> (segment + 1)] * fraction;
}

const SaturatorAnchors* anchorsOf (int type) noexcept
{
    for (const auto& anchors : saturatorAnchors)
        if (anchors.type == type)
            return &anchors;
    return nullptr;
}

SaturatorTable buildSaturatorTable() noexcept
{
    SaturatorTable table;
    constexpr int lastLevel = SaturatorTable::levelCount - 1;

    for (int t = 0; t < SaturatorTypes::tableTypeCount; ++t)
    {
        const int type = SaturatorTypes::firstTable + t;
        const auto* anchors = anchorsOf (type);

        std::array<double, anchorCount> low{}, high{};
        if (anchors != nullptr)
            for (size_t i = 0; i < anchorCount; ++i)
            {
                low[i] = anchors->level0[i] - rawCurve (type, anchorInputs[i], 0.0);
                high[i] = anchors->level4[i] - rawCurve (type, anchorInputs[i], 1.0);
            }

        for (int level = 0; level <= lastLevel; ++level)
        {
            const double d = static_cast<double> (level) / lastLevel;
            auto& row = table.points[static_cast<size_t> (t)][static_cast<size_t> (level)];
            for (int j = 0; j < SaturatorTable::pointCount; ++j)
            {
                const double x = j / static_cast<double> (SaturatorTable::pointsPerUnit) - 1.0;
                double y = rawCurve (type, x, d);
                if (anchors != nullptr)
                    y += (1.0 - d) * anchorCorrection (low, x) + d * anchorCorrection (high, x);
                row[static_cast<size_t> (j)] = static_cast<float> (y);
            }
        }
    }
    return table;
}

// Built with the other constant tables before main runs, never on the audio thread.
[[maybe_unused]] const SaturatorTable& saturatorTableAtStartUp = saturatorTable();

float readLevel (const std::array<float, SaturatorTable::pointCount>& row, int j, float fraction) noexcept
{
    const auto index = static_cast<size_t> (j);
    return row[index] + (row[index + 1] - row[index]) * fraction;
}

constexpr float rationalKnee = 0.99f;
} // namespace

const SaturatorTable& saturatorTable() noexcept
{
    static const SaturatorTable table = buildSaturatorTable();
    return table;
}

float shapeSaturator (int type, float x, float amount) noexcept
{
    if (type < SaturatorTypes::rational || type > SaturatorTypes::lastTable)
        return x;

    const float a = std::isfinite (amount) ? std::clamp (amount, 0.0f, 1.0f) : 0.0f;

    if (type == SaturatorTypes::rational)
    {
        const float k = rationalKnee * a;
        return x / (std::abs (x) * k + (1.0f - k));
    }

    constexpr int lastSegment = SaturatorTable::pointCount - 2;
    const float levelPosition = 4.0f * a;
    const int level = std::min (static_cast<int> (levelPosition), SaturatorTable::levelCount - 2);
    const float levelFraction = levelPosition - static_cast<float> (level);

    const float clamped = std::isfinite (x) ? std::clamp (x, -1.0f, 1.0f) : 0.0f;
    const float h = (clamped + 1.0f) * SaturatorTable::pointsPerUnit;
    const int j = std::min (static_cast<int> (h), lastSegment);
    const float pointFraction = h - static_cast<float> (j);

    const auto& rows = saturatorTable().points[static_cast<size_t> (type - SaturatorTypes::firstTable)];
    const float lower = readLevel (rows[static_cast<size_t> (level)], j, pointFraction);
    const float upper = readLevel (rows[static_cast<size_t> (level + 1)], j, pointFraction);
    return lower + (upper - lower) * levelFraction;
}

float shapeSample (float x, const std::array<float, 4>& weights, float amount) noexcept
{
    const float weightSum = weights[0] + weights[1] + weights[2] + weights[3];
    if (!(amount > 0.0f) || !(weightSum > 0.0f))
        return x;

    constexpr float driveFactor = 1.8f;
    const float g = std::clamp (x, -1.0f, 1.0f);
    const float l = std::clamp (driveFactor * g, -1.0f, 1.0f);

    const float cube = g * g * g;
    const float softCubic = 1.5f * g - 0.5f * g * g * g;
    const float drivenSoftCubic = 1.5f * l - 0.5f * l * l * l;
    const float inversion = -g;

    // The differences use the unclamped input, so inputs beyond +-1 are pulled onto the shapes.
    return x + amount * (weights[0] * (cube - x) + weights[1] * (softCubic - x) + weights[2] * (drivenSoftCubic - x) +
                         weights[3] * (inversion - x));
}

std::array<float, 4> vectorCornerMixGains (float x, float y, float amount, const VectorCornerPoints& corners) noexcept
{
    const float depth = std::isfinite (amount) ? std::clamp (amount, 0.0f, 1.0f) : 0.0f;
    const float px = std::isfinite (x) ? x : 0.0f;
    const float py = std::isfinite (y) ? y : 0.0f;

    // The default corners take the bilinear equal-power law directly.
    if (corners == defaultVectorCornerPoints)
        return vectorEqualPowerGains (px, py, depth);

    const auto weights = vectorCornerWeights (px, py, VectorCornerLayout{ corners });
    std::array<float, 4> gains{};
    for (size_t k = 0; k < gains.size(); ++k)
        gains[k] = 1.0f + (std::sqrt (std::max (weights[k], 0.0f)) - 1.0f) * depth;
    return gains;
}

} // namespace velmor
