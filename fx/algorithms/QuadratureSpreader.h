#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmor
{

/** The quadrature stereo spreader: the mono sum runs into a delay line read
    by four taps (15 to about 189 ms at the largest SIZE); the differences
    of taps 1 and 3 and of taps 2 and 4, weighted by a slowly rotating sine
    and cosine, are added to the left channel and taken from the right. A
    mono input therefore leaves with L - R = 2s, s depending only on the
    delayed mono signal.

    The line is float storage in the slot's sample block (attached by the
    slot engine, ceil(0.21 fs) + 8 samples); its reads have no written-count
    guard, so clear() zeroes it. Without storage the samples pass unchanged.
    Plain record; audio thread after prepare, no allocation. */
struct QuadratureSpreader
{
    static constexpr double kLineSeconds = 0.21;
    static constexpr float kDefaultMotionHz = 0.454875f;

    /** Floats of the line at a rate. */
    static std::size_t floatsNeeded (double sampleRate) noexcept;

    /** Stores the rate (at least 1000 Hz) and configures the defaults: SIZE
        0, AMOUNT 100, MOTION 0.454875 Hz, START PHASE 0. */
    void prepare (double sampleRate) noexcept;

    /** Points the line at `storage` (floatsNeeded samples) or detaches it
        (nullptr). The samples are not touched: clear() before playing. */
    void attach (float* storage) noexcept;

    /** Zeroes the line and sets the write index, the phase and the
        signal-seen flag to 0; the settings stay. */
    void clear() noexcept;

    /** SIZE (%), AMOUNT (%), MOTION (Hz) and START PHASE (degrees): sets the
        taps, the amount, the phase step and the start phase; the line, the
        write index and the phase are left alone. */
    void configure (float sizePercent, float amountPercent, float motionHz, float startPhaseDegrees) noexcept;

    /** One stereo sample in place. */
    void processSample (float& left, float& right) noexcept;

    /** The line `delaySamples` behind the sample just written, linearly interpolated. */
    float readTap (double delaySamples) const noexcept;

    float* buffer = nullptr;
    std::size_t bufferLength = 0;
    std::array<double, 4> tapDelays{};
    uint64_t writeIndex = 0;
    double sampleRate = 48000.0;
    double phase = 0.0;          ///< radians, 0..2 pi
    double phaseIncrement = 0.0; ///< radians per sample
    double startPhase = 0.0;     ///< radians
    float amount = 0.5f;         ///< 0..0.5
    /** When set, the rotation waits for the first non-zero input. */
    bool holdUntilSignal = false;
    bool signalSeen = false;
};

} // namespace velmor
