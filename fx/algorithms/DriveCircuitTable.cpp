#include "fx/algorithms/DriveCircuitTable.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>

namespace velmor
{
namespace
{

/** Every row of a tabled circuit passes through fixed values at nine
    inputs, which are grid points themselves (points 0, 256, 512, 768, 1024,
    1280, 1536, 1792 and 2048), so the table holds those values exactly.
    Between them the curve is a monotone cubic (Fritsch-Carlson), which
    never overshoots its anchors: a row stays within its anchor values and
    its turning points sit on anchors. */
constexpr int kAnchorCount = 9;
constexpr std::array<double, kAnchorCount> kAnchorInputs{ -4.0, -2.25, -1.0, -0.25, 0.0, 0.25, 1.0, 2.25, 4.0 };

/** Rows whose anchors are given: 0 dB, 24 dB and 48 dB (rows 0, 4 and 8).
    The rows between blend the anchor values of their two neighbours
    linearly by drive. */
constexpr int kGivenRowCount = 3;
constexpr int kRowsPerGivenStep = 4;

using AnchorValues = std::array<double, kAnchorCount>;

/** The anchor values of the three circuits at 0, 24 and 48 dB, at the inputs
    -4, -2.25, -1, -0.25, 0, 0.25, 1, 2.25 and 4. */
constexpr std::array<std::array<AnchorValues, kGivenRowCount>, kDriveTableCircuitCount> kCircuitAnchors{ {
    // "Valve": asymmetric saturation. The negative half settles lower (about
    // -1.7..-1.9 once driven) than the positive half (about 2.5..2.7) and
    // overshoots before it settles, as a grid conducting into its bias would.
    { {
        { -2.5818, -2.0995, -1.4726, -0.4118, 0.0, 0.4046, 1.2440, 1.9318, 2.5061 },
        { -1.7386, -1.7371, -1.7357, -2.6040, 0.0, 2.5056, 2.6871, 2.6884, 2.6890 },
        { -1.8946, -1.8874, -1.8725, -1.5583, 0.0, 2.9406, 2.5124, 2.5214, 2.5310 },
    } },
    // "Bend pair": two unequal bends, steep on the negative side, which peak
    // near |x| = 2.25 and fold back towards the ends of the grid.
    { {
        { -2.4924, -2.9500, -2.5047, -1.1183, 0.0, 0.3121, 1.2397, 1.5500, 1.2230 },
        { -2.3437, -2.7500, -1.7850, -2.3989, 0.0, 1.4452, 1.4526, 2.4500, 2.1135 },
        { -1.9185, -2.3500, -1.9136, -1.9720, 0.0, 1.9082, 1.9136, 2.1500, 1.9171 },
    } },
    // "Bark": nearly odd; at low drive it folds (its output falls between
    // x = 1 and x = 2.25 and rises again), at high drive it clips near +-3.
    { {
        { -2.7882, -0.4529, -0.7336, -0.4606, 0.0, 0.4601, 0.7336, 0.4529, 2.7882 },
        { -2.9769, -2.9770, -2.9784, -2.7668, 0.0, 2.7600, 2.9784, 2.9770, 2.9768 },
        { -2.9757, -2.9650, -2.9539, -3.0198, 0.0, 2.9710, 2.9537, 2.9650, 2.9755 },
    } },
} };

AnchorValues anchorValuesForRow (int circuitIndex, int row) noexcept
{
    const int lower = std::min (row / kRowsPerGivenStep, kGivenRowCount - 2);
    const double blend = static_cast<double> (row - lower * kRowsPerGivenStep) / kRowsPerGivenStep;
    const auto& a = kCircuitAnchors[static_cast<std::size_t> (circuitIndex)][static_cast<std::size_t> (lower)];
    const auto& b = kCircuitAnchors[static_cast<std::size_t> (circuitIndex)][static_cast<std::size_t> (lower + 1)];
    AnchorValues values{};
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = blend >= 1.0 ? b[i] : a[i] + (b[i] - a[i]) * blend;
    return values;
}

/** The curve runs along a warped input, sign(x) ln(1 + g|x|) with g the
    row's linear drive: near 0 the warp is g x, so a row's small-signal gain
    follows its drive, and the strongly driven rows spend most of their
    cubic on the small inputs where they change fastest. */
double warpedInput (double x, double driveGain) noexcept
{
    return std::copysign (std::log1p (driveGain * std::fabs (x)), x);
}

/** Fritsch-Carlson slopes: the harmonic mean of the neighbouring secants,
    0 where they differ in sign (a turning point), the one secant at the ends. */
AnchorValues monotoneSlopes (const AnchorValues& w, const AnchorValues& v) noexcept
{
    std::array<double, kAnchorCount - 1> secants{};
    for (std::size_t i = 0; i + 1 < kAnchorCount; ++i)
        secants[i] = (v[i + 1] - v[i]) / (w[i + 1] - w[i]);
    AnchorValues slopes{};
    slopes.front() = secants.front();
    slopes.back() = secants.back();
    for (std::size_t i = 1; i + 1 < kAnchorCount; ++i)
    {
        const double left = secants[i - 1], right = secants[i];
        slopes[i] = left * right <= 0.0 ? 0.0 : 2.0 * left * right / (left + right);
    }
    return slopes;
}

double hermite (const AnchorValues& w, const AnchorValues& v, const AnchorValues& m, std::size_t k, double at) noexcept
{
    const double h = w[k + 1] - w[k];
    const double t = (at - w[k]) / h;
    const double t2 = t * t, t3 = t2 * t;
    return (2.0 * t3 - 3.0 * t2 + 1.0) * v[k] + (t3 - 2.0 * t2 + t) * h * m[k] + (3.0 * t2 - 2.0 * t3) * v[k + 1] +
           (t3 - t2) * h * m[k + 1];
}

void fillRow (DriveCircuitRow& row, int circuitIndex, int rowIndex) noexcept
{
    const double driveGain = std::pow (10.0, rowIndex * kDriveTableRowStepDb / 20.0);
    const AnchorValues values = anchorValuesForRow (circuitIndex, rowIndex);
    AnchorValues warped{};
    for (std::size_t i = 0; i < kAnchorCount; ++i)
        warped[i] = warpedInput (kAnchorInputs[i], driveGain);
    const AnchorValues slopes = monotoneSlopes (warped, values);

    std::size_t segment = 0;
    for (int p = 0; p < kDriveTablePointCount; ++p)
    {
        const double x = static_cast<double> (driveTableInput (p));
        while (segment + 2 < kAnchorCount && x > kAnchorInputs[segment + 1])
            ++segment;
        row[static_cast<std::size_t> (p)] =
            static_cast<float> (hermite (warped, values, slopes, segment, warpedInput (x, driveGain)));
    }
    row[kDriveTableCentrePoint] = 0.0f;
}

std::unique_ptr<DriveCircuitTable> buildDriveCircuitTable()
{
    auto table = std::make_unique<DriveCircuitTable>();
    for (int c = 0; c < kDriveTableCircuitCount; ++c)
        for (int r = 0; r < kDriveTableRowCount; ++r)
            fillRow ((*table)[static_cast<std::size_t> (c)][static_cast<std::size_t> (r)], c, r);
    return table;
}

} // namespace

const DriveCircuitTable& driveCircuitTable() noexcept
{
    static const std::unique_ptr<DriveCircuitTable> table = buildDriveCircuitTable();
    return *table;
}

} // namespace velmor
