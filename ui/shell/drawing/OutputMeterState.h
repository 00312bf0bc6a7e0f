#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace velmor::ui
{
/** The value block and ballistics of one stereo sample-peak meter on a
    -60..+6 dB scale. A plain record owned by its meter component; updated on
    the message thread from the peaks the audio thread collected since the last
    tick. Times are seconds of the high-resolution millisecond counter. */
struct OutputMeterState
{
    static constexpr float floorDb = -60.0f;
    static constexpr float topDb = 6.0f;
    static constexpr float barFallDbPerSecond = 24.0f;
    static constexpr float peakFallDbPerSecond = 12.0f;
    static constexpr double peakHoldSeconds = 1.0;
    /** How long "< -60" (or the number for a signal exactly at the floor) stays after the signal. */
    static constexpr double floorNoteSeconds = 1.0;
    /** A linear magnitude of 0.001 is -60 dB, the floor of the scale. */
    static constexpr float floorMagnitude = 0.001f;

    enum ReadoutKind
    {
        number = 0,
        belowFloor = 1,
        silence = 2
    };

    std::array<float, 2> level{ floorDb, floorDb };
    std::array<float, 2> peak{ floorDb, floorDb };
    std::array<double, 2> peakHoldUntil{ 0.0, 0.0 };
    std::array<bool, 2> clip{ false, false };
    std::array<double, 2> belowFloorUntil{ -1.0, -1.0 };
    std::array<double, 2> atFloorUntil{ -1.0, -1.0 };
    double lastUpdate = -1.0;

    /** Takes two linear sample peaks (non-finite and negative read as silence). */
    void update (float leftPeak, float rightPeak, double nowSeconds) noexcept;
    int readoutKind (int channel) const noexcept;
    void clearOverload() noexcept { clip = { false, false }; }
    bool anyOverload() const noexcept { return clip[0] || clip[1]; }
};

/** The position 0..1 of a level in dB along a bar of the meter's scale. */
float meterPosition (float levelDb) noexcept;

/** "-12.3", "< -60" or "−∞" for a channel, with " dBFS" when asked. */
juce::String meterReadoutText (const OutputMeterState& state, int channel, bool withUnit);

/** The channel whose readout the meter shows: the louder one; on a tie the
    right one only when it reads "< -60". */
int loudestReadoutChannel (const OutputMeterState& state) noexcept;
} // namespace velmor::ui
