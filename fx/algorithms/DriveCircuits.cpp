#include "fx/algorithms/DriveCircuits.h"

#include "fx/algorithms/DriveCircuitTable.h"
#include "fx/algorithms/FxSharedRoutines.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace velmor
{
namespace
{

constexpr float kInputLimit = 1.0e6f;

float sanitiseDriveDb (float driveDb, float maximumDb) noexcept
{
    return std::isfinite (driveDb) ? std::clamp (driveDb, 0.0f, maximumDb) : 0.0f;
}

/** Drive steps of 6 dB: the step below the drive (at most 7) and the fraction towards the next. */
struct DriveStep
{
    int index = 0;
    float fraction = 0.0f;
};

DriveStep driveStep (float driveDb) noexcept
{
    const float t = driveDb / kDriveTableRowStepDb;
    const int index = std::min (static_cast<int> (t), kDriveTableRowCount - 2);
    return { index, t - static_cast<float> (index) };
}

// The closed forms: each scales the driven input into its curve and back to
// an output of about +-3 at full drive. The constants are the curves' own.

float rounded (float l) noexcept
{
    const float o = 0.3085438f * l;
    return 3.5809205f * o / (1.0f + std::fabs (o));
}

/** The broad clip's knee a / (1 + a^p)^(1/p) of order p = 8.300921 rests on
    k(b) = (1 + b^p)^(-1/p) over 0 <= b <= 1 alone: below a = 1 the knee is
    a k(a), above it exactly k(1/a) (multiply top and bottom by 1/a). k is
    smooth and flat at 0, so a cubic per interval through its values and
    slopes at both ends of 128 equal intervals stays within 1e-9 of it, far
    below single-precision rounding, and the shaping needs no power at all
    (it runs up to eight times a sample when oversampling). */
constexpr double kBroadClipOrder = 8.300921;
constexpr int kBroadClipKneeIntervals = 128;

struct BroadClipKnee
{
    /** Per interval the cubic's coefficients in the offset t (0..1) across it. */
    std::array<std::array<float, 4>, kBroadClipKneeIntervals> cubics{};

    BroadClipKnee() noexcept
    {
        const auto k = [] (double b) { return std::pow (1.0 + std::pow (b, kBroadClipOrder), -1.0 / kBroadClipOrder); };
        const auto slope = [] (double b)
        {
            const double bp = std::pow (b, kBroadClipOrder);
            return -bp / b * std::pow (1.0 + bp, -1.0 / kBroadClipOrder - 1.0);
        };
        constexpr double h = 1.0 / kBroadClipKneeIntervals;
        for (int i = 0; i < kBroadClipKneeIntervals; ++i)
        {
            const double b0 = i * h, b1 = (i + 1) * h;
            const double y0 = k (b0), y1 = k (b1);
            const double d0 = i == 0 ? 0.0 : slope (b0) * h, d1 = slope (b1) * h;
            // The Hermite cubic through (0, y0, d0) and (1, y1, d1) in powers of t.
            cubics[static_cast<std::size_t> (i)] = { static_cast<float> (y0),
                                                     static_cast<float> (d0),
                                                     static_cast<float> (3.0 * (y1 - y0) - 2.0 * d0 - d1),
                                                     static_cast<float> (2.0 * (y0 - y1) + d0 + d1) };
        }
    }

    /** k (b) for 0 <= b <= 1. */
    float operator() (float b) const noexcept
    {
        const float position = b * static_cast<float> (kBroadClipKneeIntervals);
        const int i = std::min (static_cast<int> (position), kBroadClipKneeIntervals - 1);
        const float t = position - static_cast<float> (i);
        const auto& c = cubics[static_cast<std::size_t> (i)];
        return c[0] + t * (c[1] + t * (c[2] + t * c[3]));
    }
};

/** Built while the program starts, before any caller can shape a sample,
    and read only afterwards. */
const BroadClipKnee broadClipKnee;

float broadClip (float l) noexcept
{
    const float r = 0.19948363f * l;
    const float a = std::fabs (r);
    const float v = a <= 1.0f ? a * broadClipKnee (a) : broadClipKnee (1.0f / a);
    return std::copysign (2.9923348f * v, r);
}

/** The cubic soft clip t - t^3/3, flat from |t| = 1 on: at most 2.5160119. */
float cubic (float l) noexcept
{
    const float t = std::clamp (0.099936284f * l, -1.0f, 1.0f);
    return (t - t * t * t / 3.0f) * 3.7740178f;
}

float exponential (float l) noexcept
{
    return std::copysign (3.0110228f * (1.0f - std::exp (-0.45866755f * std::fabs (l))), l);
}

/** Linear interpolation between a row's points `point` and `point + 1`. */
float readRow (const float* row, int point, float fraction) noexcept
{
    return fxLerp (row[point], row[point + 1], fraction);
}

} // namespace

DriveCircuitCurve DriveCircuitCurve::make (float driveDb, int circuitId) noexcept
{
    DriveCircuitCurve curve;
    curve.circuit = std::clamp (circuitId, kFirstDriveCircuit, kLastDriveCircuit);
    const float d = sanitiseDriveDb (driveDb, kDriveCircuitMaxDriveDb);
    if (curve.circuit < kDriveTableFirstCircuit)
    {
        curve.driveGain = std::pow (10.0f, d * 0.05f);
        return curve;
    }
    const auto step = driveStep (d);
    const auto& rows = driveCircuitTable()[static_cast<std::size_t> (curve.circuit - kDriveTableFirstCircuit)];
    curve.lowerRow = rows[static_cast<std::size_t> (step.index)].data();
    curve.upperRow = rows[static_cast<std::size_t> (step.index + 1)].data();
    curve.rowFraction = step.fraction;
    return curve;
}

float DriveCircuitCurve::shape (float x) const noexcept
{
    if (!std::isfinite (x))
        return 0.0f;
    x = std::clamp (x, -kInputLimit, kInputLimit);
    if (lowerRow == nullptr)
    {
        const float l = driveGain * x;
        switch (static_cast<DriveCircuit> (circuit))
        {
            case DriveCircuit::broadClip:
                return broadClip (l);
            case DriveCircuit::cubic:
                return cubic (l);
            case DriveCircuit::exponential:
                return exponential (l);
            default:
                return rounded (l);
        }
    }

    // The grid point at or below h: x(i) = 4c|c| inverted, c = sign(h) sqrt(|h| / 4).
    const float h = std::clamp (x, -kDriveTableInputLimit, kDriveTableInputLimit);
    const float c = std::copysign (std::sqrt (std::fabs (h) / kDriveTableInputLimit), h);
    const int point =
        std::min (static_cast<int> (c * kDriveTableCentrePoint + kDriveTableCentrePoint), kDriveTablePointCount - 2);
    const float below = driveTableInput (point);
    const float fraction = (h - below) / (driveTableInput (point + 1) - below);
    return fxLerp (readRow (lowerRow, point, fraction), readRow (upperRow, point, fraction), rowFraction);
}

float driveCircuitShape (float x, float driveDb, int circuit) noexcept
{
    return DriveCircuitCurve::make (driveDb, circuit).shape (x);
}

float driveCircuitCompensationGain (float driveDb, int circuit, bool enabled) noexcept
{
    if (!enabled)
        return 1.0f;
    const auto step = driveStep (sanitiseDriveDb (driveDb, kDriveCircuitMaxDriveDb));
    const auto& row = driveCompensationTable[static_cast<std::size_t> (
        std::clamp (circuit, kFirstDriveCircuit, kLastDriveCircuit) - 1)];
    const float db = fxLerp (
        row[static_cast<std::size_t> (step.index)], row[static_cast<std::size_t> (step.index + 1)], step.fraction);
    return std::pow (10.0f, db * 0.05f);
}

SineFoldCurve SineFoldCurve::make (float driveDb, bool triangle) noexcept
{
    const double g = std::pow (10.0, static_cast<double> (sanitiseDriveDb (driveDb, kSineFoldMaxDriveDb)) * 0.05);
    const double quarterPower = std::sqrt (std::sqrt (g)); // g^0.25
    return { 0.1 * g * quarterPower, 10.0 / quarterPower, triangle };
}

float SineFoldCurve::shape (float x) const noexcept
{
    if (!std::isfinite (x))
        return 0.0f;
    const double y = inputScale * static_cast<double> (x);
    if (!triangle)
        return static_cast<float> (outputScale * std::sin (y));
    // asin (sin y), the triangle of the same period, taken directly: y
    // reduced to -pi..pi and mirrored at +-pi/2. (The arcsine itself loses
    // precision at the peaks, where the sine is flat.)
    const double r = std::remainder (y, 2.0 * std::numbers::pi);
    const double halfPi = 0.5 * std::numbers::pi;
    const double folded = r > halfPi ? std::numbers::pi - r : (r < -halfPi ? -std::numbers::pi - r : r);
    return static_cast<float> (outputScale * folded);
}

float sineFoldShape (float x, float driveDb, bool triangle) noexcept
{
    return SineFoldCurve::make (driveDb, triangle).shape (x);
}

} // namespace velmor
