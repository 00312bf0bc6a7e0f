#include "fx/rack/dsp/ShaperTable.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace velmor
{
namespace
{

constexpr float inputLimit = 3.0f;
constexpr float pointsPerUnit = 170.66667f; // 1024 points over the 6 units of -3..3
constexpr int lastSegment = kShaperPoints - 2;
constexpr int lastRowSegment = kShaperDriveRows - 2;

/** Inputs at which each curve is pinned; between them the curve is a
    monotone cubic (Fritsch-Carlson) through the pinned values. */
constexpr int anchorCount = 7;
constexpr std::array<float, anchorCount> anchorInputs{ -3.0f, -2.0f, -1.0f, 0.0f, 1.0f, 2.0f, 3.0f };

/** The pinned values of one curve at drive 0 and drive 1, at inputs -3, -1, 1
    and 3 (the curve is 0 at input 0). Inputs -2 and 2 are placed three
    quarters of the way from the value at -1 (or 1) to the value at -3 (or 3),
    which gives the saturating curves their knee. Rows between drive 0 and
    drive 1 blend the pinned values linearly. */
struct CurveAnchors
{
    std::array<float, 4> soft; // drive 0: inputs -3, -1, 1, 3
    std::array<float, 4> hard; // drive 1
};

constexpr std::array<CurveAnchors, kShaperCurveCount> curveAnchors{ {
    { { -0.8251f, -0.4999f, 0.4999f, 0.8251f }, { -0.8353f, -0.8090f, 0.8295f, 0.8353f } },
    { { -0.8849f, -0.4915f, 0.4915f, 0.8849f }, { -1.1316f, -0.9524f, 0.9524f, 1.1316f } },
    { { -0.8251f, -0.4999f, 0.4999f, 0.8251f }, { -0.8251f, -0.8251f, 0.8251f, 0.8251f } },
    { { -0.1482f, -0.0494f, -0.1725f, -0.5276f }, { -0.2853f, -0.0951f, -0.4189f, -1.3528f } },
    { { -0.6825f, -0.5014f, 0.4898f, 0.6825f }, { -0.8251f, -0.8250f, 0.4868f, 0.2730f } },
    { { -1.4997f, -0.4999f, 0.4999f, 1.4997f }, { -0.8281f, -0.7890f, 0.8207f, 0.8281f } },
    { { 0.0f, 0.0f, 0.0f, 0.0f }, { -0.5610f, -0.5610f, 0.4703f, 0.4703f } },
    { { -0.2010f, -0.4999f, 0.4999f, 0.2010f }, { 2.4375f, -0.6929f, 0.8349f, -2.4375f } },
    { { -0.4443f, -0.4999f, 0.4999f, 0.4443f }, { 0.2497f, -0.9405f, 0.3823f, -0.2497f } },
    { { -0.8241f, -0.4989f, -0.4989f, -0.8241f }, { -0.8048f, -0.8048f, -0.8048f, -0.8048f } },
    { { -0.8251f, -0.4953f, 0.4953f, 0.8251f }, { -0.8251f, -0.8251f, 0.8251f, 0.8251f } },
    { { -0.2888f, -0.6498f, 0.4949f, 0.2888f }, { -3.0f, 0.7950f, -0.6652f, 4.3347f } },
    { { -0.5371f, -0.5240f, 0.4170f, 0.4301f }, { -0.5371f, -0.5240f, 0.4170f, 0.4301f } },
    { { -0.8106f, -0.4943f, 0.4943f, 0.8106f }, { -0.6145f, -0.6087f, 1.0046f, 1.0104f } },
    { { -1.4997f, -0.4999f, 0.4999f, 1.4997f }, { -0.5751f, -0.7612f, 0.7612f, 0.5751f } },
    { { -1.4997f, -0.4999f, 0.4999f, 1.4997f }, { -0.9750f, -0.7528f, 0.7528f, 0.9750f } },
} };

constexpr float kneeShare = 0.75f;

std::array<float, anchorCount> anchorValues (const std::array<float, 4>& pinned)
{
    const float atMinusThree = pinned[0], atMinusOne = pinned[1], atOne = pinned[2], atThree = pinned[3];
    return { atMinusThree, atMinusOne + kneeShare * (atMinusThree - atMinusOne),
             atMinusOne,   0.0f,
             atOne,        atOne + kneeShare * (atThree - atOne),
             atThree };
}

/** A monotone cubic (Fritsch-Carlson) through one row's anchors: the
    anchor values and the slopes there, which the whole row shares. */
struct MonotoneCubic
{
    std::array<float, anchorCount> values{};
    std::array<double, anchorCount> slopes{};
};

MonotoneCubic makeMonotoneCubic (const std::array<float, anchorCount>& values)
{
    MonotoneCubic cubic{ values, {} };
    std::array<double, anchorCount - 1> secants{};
    for (int i = 0; i < anchorCount - 1; ++i)
        secants[(size_t) i] = (double) values[(size_t) i + 1] - values[(size_t) i]; // anchors are 1 apart

    auto& slopes = cubic.slopes;
    slopes.front() = secants.front();
    slopes.back() = secants.back();
    for (int i = 1; i < anchorCount - 1; ++i)
    {
        const double left = secants[(size_t) i - 1], right = secants[(size_t) i];
        slopes[(size_t) i] = left * right <= 0.0 ? 0.0 : 2.0 * left * right / (left + right);
    }
    return cubic;
}

/** Hermite interpolation of the cubic at x. */
double evaluate (const MonotoneCubic& cubic, double x)
{
    const auto& values = cubic.values;
    const auto& slopes = cubic.slopes;
    const int segment = std::clamp (static_cast<int> (std::floor (x - anchorInputs.front())), 0, anchorCount - 2);
    const double t = x - anchorInputs[(size_t) segment];
    const double t2 = t * t, t3 = t2 * t;
    return (2.0 * t3 - 3.0 * t2 + 1.0) * values[(size_t) segment] + (t3 - 2.0 * t2 + t) * slopes[(size_t) segment] +
           (3.0 * t2 - 2.0 * t3) * values[(size_t) segment + 1] + (t3 - t2) * slopes[(size_t) segment + 1];
}

size_t rowStart (int curve, int row) noexcept
{
    return static_cast<size_t> (((curve - 1) * kShaperDriveRows + row) * kShaperPoints);
}

/** Position of an input along a row, as the lookup computes it. */
void locate (float input, int& point, float& fraction) noexcept
{
    const float u = (std::clamp (input, -inputLimit, inputLimit) + inputLimit) * pointsPerUnit;
    point = std::min (static_cast<int> (u), lastSegment);
    fraction = u - static_cast<float> (point);
}

/** Shifts the two points around an anchor input so that the row's linear
    interpolation there returns the anchor value itself, not the chord of
    the curve (a correction of a few millionths). */
void pinRowAt (float* row, float input, float value) noexcept
{
    int p = 0;
    float fraction = 0.0f;
    locate (input, p, fraction);
    const float read = row[p] + (row[p + 1] - row[p]) * fraction;
    const float delta = value - read;
    row[p] += delta;
    row[p + 1] += delta;
}

void fillRow (float* row, const std::array<float, anchorCount>& values)
{
    const auto cubic = makeMonotoneCubic (values);
    for (int p = 0; p < kShaperPoints; ++p)
        row[p] = static_cast<float> (evaluate (cubic, -3.0 + 6.0 * p / 1024.0));

    for (int i : { 2, 4 })
        pinRowAt (row, anchorInputs[(size_t) i], values[(size_t) i]);
}

std::unique_ptr<ShaperTable> buildShaperTable()
{
    auto table = std::make_unique<ShaperTable>();
    for (int curve = 1; curve <= kShaperCurveCount; ++curve)
    {
        const auto& anchors = curveAnchors[(size_t) curve - 1];
        const auto soft = anchorValues (anchors.soft);
        const auto hard = anchorValues (anchors.hard);

        for (int row = 0; row < kShaperDriveRows; ++row)
        {
            const float blend = static_cast<float> (row) / static_cast<float> (kShaperDriveRows - 1);
            std::array<float, anchorCount> values{};
            for (size_t i = 0; i < values.size(); ++i)
                values[i] = soft[i] + (hard[i] - soft[i]) * blend;
            if (row == kShaperDriveRows - 1)
                values = hard;
            fillRow (table->data() + rowStart (curve, row), values);
        }
    }
    return table;
}

} // namespace

const ShaperTable& getShaperTable() noexcept
{
    static const std::unique_ptr<ShaperTable> table = buildShaperTable();
    return *table;
}

float lookupShaperCurve (int32_t curve, float input, float drive) noexcept
{
    if (curve < 1 || curve > kShaperCurveCount)
        return input;

    const float x = std::isfinite (input) ? input : 0.0f;
    const float g = (std::isfinite (drive) ? std::clamp (drive, 0.0f, 1.0f) : 0.0f) * 8.0f;
    const int r = std::min (static_cast<int> (g), lastRowSegment);
    int p = 0;
    float fraction = 0.0f;
    locate (x, p, fraction);

    const auto& table = getShaperTable();
    const float* lower = table.data() + rowStart (curve, r);
    const float* upper = lower + kShaperPoints;
    const float a = lower[p] + (lower[p + 1] - lower[p]) * fraction;
    const float b = upper[p] + (upper[p + 1] - upper[p]) * fraction;
    return a + (b - a) * (g - static_cast<float> (r));
}

} // namespace velmor
