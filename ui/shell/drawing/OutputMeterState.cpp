/*
 * Turns linear sample peaks into the falling bars, held peaks and readout text of a stereo meter.
 * Everything starts in update, which stores per-channel decibel values and deadlines; the other
 * functions only read that record. Its call times must not run backwards for bars and peaks to
 * fall at their stated rates.
 */
#include "ui/shell/drawing/OutputMeterState.h"

#include <algorithm>
#include <cmath>

namespace velmor::ui
{
namespace
{
float magnitudeOf (float peak) noexcept
{
    return std::isfinite (peak) ? std::max (peak, 0.0f) : 0.0f;
}

float decibelsOf (float magnitude) noexcept
{
    // The comparison also keeps zero away from log10, which would give minus infinity.
    return magnitude > OutputMeterState::floorMagnitude ? 20.0f * std::log10 (magnitude) : OutputMeterState::floorDb;
}
} // namespace

void OutputMeterState::update (float leftPeak, float rightPeak, double nowSeconds) noexcept
{
    // The first update has no earlier time to measure from, so nothing falls in it.
    const double elapsed = lastUpdate < 0.0 ? 0.0 : std::max (nowSeconds - lastUpdate, 0.0);
    const std::array<float, 2> inputs{ leftPeak, rightPeak };

    for (size_t c = 0; c < 2; ++c)
    {
        const float m = magnitudeOf (inputs[c]);
        const float dB = decibelsOf (m);

        if (m > 0.0f && m < floorMagnitude)
            belowFloorUntil[c] = nowSeconds + floorNoteSeconds;
        else if (m == floorMagnitude)
            atFloorUntil[c] = nowSeconds + floorNoteSeconds;

        if (m > 1.0f)
            clip[c] = true;

        level[c] = std::max (level[c] - barFallDbPerSecond * (float) elapsed, dB);

        if (dB >= peak[c])
        {
            peak[c] = dB;
            peakHoldUntil[c] = nowSeconds + peakHoldSeconds;
        }
        else
        {
            // The fall runs only over the part of the interval after the hold ended.
            const double fallSince = lastUpdate < 0.0 ? nowSeconds : std::max (peakHoldUntil[c], lastUpdate);
            // With the hold ending at 11.0 s and updates at 10.9 and 11.1, only 0.1 s counts and
            // the peak drops 1.2 dB.
            const double falling = std::max (nowSeconds - fallSince, 0.0);
            peak[c] = std::max (peak[c] - peakFallDbPerSecond * (float) falling, level[c]);
        }
    }
    lastUpdate = nowSeconds;
}

int OutputMeterState::readoutKind (int channel) const noexcept
{
    const auto c = (size_t) juce::jlimit (0, 1, channel);
    if (peak[c] > floorDb)
        return number;
    // The last update stands in for the current time, so a note expires only through further
    // updates.
    if (lastUpdate >= 0.0 && lastUpdate <= atFloorUntil[c])
        return number;
    if (lastUpdate >= 0.0 && lastUpdate <= belowFloorUntil[c])
        return belowFloor;
    return silence;
}

float meterPosition (float levelDb) noexcept
{
    // Clamping would pass NaN through, because its comparisons with NaN are false.
    if (std::isnan (levelDb))
        return 0.0f;
    // For example, -27 dB is 33 of 66 dB above the floor and gives 0.5.
    return std::clamp (
        (levelDb - OutputMeterState::floorDb) / (OutputMeterState::topDb - OutputMeterState::floorDb), 0.0f, 1.0f);
}

juce::String meterReadoutText (const OutputMeterState& state, int channel, bool withUnit)
{
    juce::String text;
    switch (state.readoutKind (channel))
    {
        case OutputMeterState::number:
            text = juce::String (state.peak[(size_t) juce::jlimit (0, 1, channel)], 1);
            break;
        case OutputMeterState::belowFloor:
            text = "< -60";
            break;
        default:
            text = juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92\xe2\x88\x9e")); // minus sign, infinity
            break;
    }
    return withUnit ? text + " dBFS" : text;
}

int loudestReadoutChannel (const OutputMeterState& state) noexcept
{
    if (state.peak[0] > state.peak[1])
        return 0;
    if (state.peak[0] < state.peak[1])
        return 1;
    // Peaks are equal here, usually both resting at the floor.
    return state.readoutKind (1) == OutputMeterState::belowFloor ? 1 : 0;
}
} // namespace velmor::ui
