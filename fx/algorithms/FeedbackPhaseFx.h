#pragma once

#include <array>

namespace velmor
{

/** Vector Phase's eight-stage feedback phaser core (no LFO of its own; it
    moves when the slot's modulation moves its controls): per channel eight
    first-order all-pass stages in four pairs whose break frequencies spread
    around one warped centre frequency, with the network output fed back to
    its input. Mode 1 negates the output, not the fed-back value.

    Held by value in the slot engine, which prepares it, clears it on reset,
    configures it every 16 samples and runs it per sample. Plain record; no
    allocation. */
struct FeedbackPhaseFx
{
    static constexpr int kStages = 8;

    /** The highest centre frequency (Hz) the warp gives, where the rate allows it. */
    static constexpr double kHighestCentreHz = 10001.146;

    /** The warped centre of a FREQUENCY at a rate: 20 Hz stays, higher
        settings are lowered (800 Hz gives about 750.6 Hz), at most 10001.146
        Hz and 0.249 x the rate. */
    static double centreFrequency (float frequencyHz, double sampleRate) noexcept;

    void prepare (double rate) noexcept;
    void clear() noexcept;

    /** FREQUENCY (Hz), SPREAD (%), FEEDBACK (%) and the inverse flag of mode 1. */
    void configure (float frequencyHz, float spreadPercent, float feedbackPercent, bool inverse) noexcept;

    void processSample (float& left, float& right) noexcept;

    double sampleRate = 48000.0;
    double feedbackFactor = 0.0; ///< 0..0.99
    double outputSign = 1.0;
    std::array<double, kStages> coefficients{};
    std::array<std::array<double, kStages>, 2> states{};
    std::array<double, 2> feedbackMemory{};

private:
    double processChannel (int channel, float x) noexcept;
};

} // namespace velmor
