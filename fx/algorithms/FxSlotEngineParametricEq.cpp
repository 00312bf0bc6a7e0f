#include "fx/algorithms/FxSlotEngine.h"

#include <cmath>

namespace velmor
{

namespace
{
/** Both forms redesign on a grid of 32 samples of the frame's sample counter. */
constexpr uint64_t kDesignInterval = 32;

/** Main controls: frequency, gain and Q of band j at 3j .. 3j + 2, its ON switch at 12 + j. */
constexpr int kValuesPerBand = 3;
constexpr int kFirstOnSwitch = 12;

/** The contour form's fifth section takes the modulation of controls 12..15
    (the ON switches have no effect there): frequency, gain, Q and scale,
    the offsets spanning 36 dB, a Q of 14.9 and a scale of 1. */
constexpr int kContourOffset = 12;
constexpr float kContourGainSpanDb = 36.0f;
constexpr float kContourQSpan = 14.9f;

/** The ranges of modulateFxFrequency: the low shelf, the peaking sections, the high shelf. */
constexpr int kLowShelfRange = 0;
constexpr int kPeakRange = 1;
constexpr int kHighShelfRange = 4;
} // namespace

void FxSlotEngine::processParametricEq (float& left, float& right) noexcept
{
    if (settingsCopy.contourEq)
        processContourEq (left, right);
    else
        processFourBandEq (left, right);
}

void FxSlotEngine::processFourBandEq (float& left, float& right) noexcept
{
    if (sampleCounter % kDesignInterval == 0)
        for (int j = 0; j < FourBandEq::kBands; ++j)
        {
            // Mode j + 1 ("Bypass Band j + 1") and the band's ON switch set its gain to 0 dB.
            const auto at = [this] (int i) noexcept { return mainValues[static_cast<std::size_t> (i)]; };
            const bool bypassed = settingsCopy.mode == j + 1 || at (kFirstOnSwitch + j) < 0.5f;
            const int first = kValuesPerBand * j;
            fourBandEq.design (j, sampleRate, at (first), bypassed ? 0.0f : at (first + 1), at (first + 2));
        }
    fourBandEq.process (left, right);
}

void FxSlotEngine::processContourEq (float& left, float& right) noexcept
{
    std::array<float, 4> contour{};
    for (std::size_t i = 0; i < contour.size(); ++i)
        contour[i] = contourEqRamps[i].getNextValue();

    if (sampleCounter % kDesignInterval == 0)
    {
        const auto offset = [this] (int i) noexcept
        {
            const float m = modulationOffsets[static_cast<std::size_t> (i)];
            return std::isfinite (m) ? m : 0.0f;
        };
        // Sections 1..4 take bands 1..4; their frequencies move from the
        // smoothed control (before the frame's own modulation) by the range
        // of their section.
        std::array<float, FiveBandEq::kBandValues> bands{};
        for (int j = 0; j < FourBandEq::kBands; ++j)
        {
            const int first = kValuesPerBand * j;
            const auto i = static_cast<std::size_t> (first);
            bands[i] = modulateFxFrequency (mainRamps[i].current, offset (first), j == 0 ? kLowShelfRange : kPeakRange);
            bands[i + 1] = mainValues[i + 1];
            bands[i + 2] = mainValues[i + 2];
        }
        bands[12] = modulateFxFrequency (contour[0], offset (kContourOffset), kHighShelfRange);
        bands[13] = contour[1] + kContourGainSpanDb * offset (kContourOffset + 1);
        bands[14] = contour[2] + kContourQSpan * offset (kContourOffset + 2);
        designFiveBandEq (fiveBandEq, sampleRate, bands, contour[3] + offset (kContourOffset + 3));
    }
    fiveBandEq.process (left, right);
}

} // namespace velmor
