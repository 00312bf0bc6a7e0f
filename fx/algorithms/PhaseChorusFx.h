#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmor
{

/** Spectrum Motion's stereo chorus: per channel two modulated delay lines,
    read with first-order all-pass interpolation and each with its own
    feedback path, moved in opposite directions by one sine or triangle LFO
    that four one-pole low-passes smooth first. The second line of a channel
    sits about 5 ms behind the first; with STEREO on the right channel's LFO
    runs a quarter cycle ahead. A runaway feedback path clears the model.

    The four lines are double-precision storage in the slot's sample block
    (attached by the slot engine, ceil(0.05 fs) + 8 samples each); their reads
    have no written-count guard, so reset zeroes them. A line without storage
    is skipped. Plain record; audio thread after prepare, no allocation. */
struct PhaseChorusFx
{
    static constexpr int kLineCount = 4; ///< left lines first
    static constexpr double kLineSeconds = 0.05;

    /** The control vector's rows. */
    enum Control
    {
        delayMs = 0,
        depthMs = 1,
        rateHz = 2,
        feedbackPercent = 3,
        stereo = 4,   ///< on at 0.5
        triangle = 5, ///< on at 0.5
        startPhaseDegrees = 6,
    };

    struct Line
    {
        double* samples = nullptr;
        std::size_t length = 0;
        uint64_t writeIndex = 0;
        double allpassState = 0.0;
        double smootherState = 0.0;
    };

    /** Samples of one line at a rate. */
    static std::size_t samplesPerLine (double sampleRate) noexcept;

    /** Doubles of all four lines at a rate. */
    static std::size_t doublesNeeded (double sampleRate) noexcept { return kLineCount * samplesPerLine (sampleRate); }

    /** Stores the rate (at least 1000 Hz) and the two smoothers' coefficients. */
    void prepare (double sampleRate) noexcept;

    /** Points the four lines at `storage` (doublesNeeded values) or detaches
        them (nullptr). The samples are not touched: clear() before playing. */
    void attach (double* storage) noexcept;

    /** Zeroes the lines, their positions and states, the LFO smoothers and
        the LFO phase; the derived times stay. */
    void clear() noexcept;

    /** Takes the control vector in its units; non-finite rows take the
        defaults (13.1 ms, 2.2 ms, 0.58 Hz, no feedback, start phase 0). */
    void configure (const std::array<float, 32>& v) noexcept;

    /** One stereo sample in place (the output of mode 0, "Phase Chorus"). */
    void processSample (float& left, float& right) noexcept;

    std::array<Line, kLineCount> lines{};
    std::array<std::array<double, 4>, 2> lfoSmoothers{};
    double lfoSmootherCoefficient = 0.0;
    double sampleRate = 48000.0;
    double outputSmootherCoefficient = 0.0;
    double baseDelay = 628.8;           ///< samples
    double depth = 105.6;               ///< samples
    double lfoIncrement = 0.58 / 48000; ///< cycles per sample
    double feedback = 0.0;              ///< 0..0.9
    double lfoPhase = 0.0;              ///< cycles, 0..1
    double startPhase = 0.0;            ///< cycles
    bool stereoOn = true;
    bool triangleOn = false;

private:
    /** One channel's two lines; false when the feedback ran away (the model is then cleared). */
    bool processChannel (int channel, float& sample) noexcept;
};

} // namespace velmor
