/*
 * Computes where each tap of a multi-tap delay sits and how loud it is in each channel. The table
 * is filled in one pass that also sums the gains, and a second pass divides by those sums.
 */
#include "fx/algorithms/TapField.h"

#include <algorithm>
#include <cmath>

namespace velmor::tapField
{

namespace
{
constexpr double kSpacingExponentPerPercent = 0.02;
constexpr double kTaperPerPercent = 0.035;
constexpr double kSpreadPerPercent = 0.005;
constexpr double kGoldenAngle = 2.3999631; ///< radians: successive pans never line up
constexpr double kPanGain = 0.6;
constexpr double kGridSteps = 16.0;
constexpr double kSmallestGainSum = 0.001;
} // namespace

int tapCount (float taps) noexcept
{
    // Tested before the cast, since converting NaN to int is undefined.
    if (!std::isfinite (taps))
        return 1;
    return static_cast<int> (std::clamp (std::round (taps), 1.0f, static_cast<float> (kMaxTaps)));
}

// Entries from count upwards keep their old values, so readers must stop at count.
void computeTapTable (TapTable& table, const TapControls& c, double fs) noexcept
{
    const int count = tapCount (c.taps);
    const double exponent = std::exp2 (kSpacingExponentPerPercent * c.spacingPercent);
    const double samplesPerMs = 0.001 * fs;
    const std::array<double, 2> stretch{ 1.0 - kSpreadPerPercent * c.spreadPercent,
                                         1.0 + kSpreadPerPercent * c.spreadPercent };
    std::array<double, 2> sums{};
    table.count = count;
    for (int m = 0; m < count; ++m)
    {
        const double b = count == 1 ? 1.0 : static_cast<double> (m) / (count - 1);
        // SPACING 50 gives exponent 2, so the tap at b = 0.5 moves to 0.25.
        double u = std::pow (b, exponent);
        if (c.grid)
            u = std::round (kGridSteps * u) / kGridSteps;
        const double level = std::exp (-kTaperPerPercent * c.taperPercent * (b - 0.5));
        const double pan = std::sin (kGoldenAngle * m) * c.widthPercent / 100.0;
        const std::array<double, 2> gains{ (1.0 - kPanGain * pan) * level, (1.0 + kPanGain * pan) * level };
        for (std::size_t ch = 0; ch < 2; ++ch)
        {
            const auto tap = static_cast<std::size_t> (m);
            // PREDELAY is not stretched. With LENGTH 1000, SPREAD 50, PREDELAY 100 and u = 1 at 48
            // kHz, the left delay is (750 + 100) x 48 = 40800 samples and the right 64800.
            table.delays[ch][tap] = static_cast<float> ((stretch[ch] * u * c.lengthMs + c.predelayMs) * samplesPerMs);
            table.gains[ch][tap] = static_cast<float> (gains[ch]);
            sums[ch] += gains[ch];
        }
    }
    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        const double scale = 1.0 / std::max (sums[ch], kSmallestGainSum);
        for (int m = 0; m < count; ++m)
            table.gains[ch][static_cast<std::size_t> (m)] =
                static_cast<float> (table.gains[ch][static_cast<std::size_t> (m)] * scale);
    }
}

} // namespace velmor::tapField
