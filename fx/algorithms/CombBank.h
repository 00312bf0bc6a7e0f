#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmor
{

/** "Comb Bank" of Vector Tone for one channel: eight feedback combs tuned
    around the cutoff's period (each delay floor(fs / cutoff x ratio +
    offset), at least 2 samples), each with a loop colour filter and a gain
    that evens out the level across delays; the resonance sets the feedback.

    The eight buffers (a power of two each, 8192 samples at 48 kHz) are float
    storage in the slot's sample block, attached by the owner. A comb reads
    nothing older than the written count, so restart() does not zero them.
    Without storage the bank outputs 0. Plain record; no allocation. */
struct CombBank
{
    static constexpr int kCombs = 8;
    static constexpr float kMinimumCutoffHz = 8.175799f;
    static constexpr float kWriteLimit = 64.0f;

    struct Tuning
    {
        double ratio, offset;
    };
    /** Delay = floor(fs / cutoff x ratio + offset) for the eight combs. */
    static const std::array<Tuning, kCombs> kTuning;

    struct Comb
    {
        float* buffer = nullptr;
        int32_t delay = 2;
        float gain = 0.0f;
        float feedback = 0.0f;
        float previousDelayed = 0.0f;
        float colour1 = 0.0f, colour2 = 0.0f; ///< the last two colour outputs
    };

    /** Samples of one comb buffer at a rate (clamped to 8000..384000): the
        smallest power of two >= ceil(rate / 8.1757989 x 1.18) + 4. */
    static int32_t bufferSamplesFor (double sampleRate) noexcept;

    /** Floats of the eight buffers at a rate. */
    static std::size_t floatsNeeded (double sampleRate) noexcept
    {
        return static_cast<std::size_t> (kCombs) * static_cast<std::size_t> (bufferSamplesFor (sampleRate));
    }

    /** Rate clamped to 8000..384000; the design caches become unset. */
    void prepare (double sampleRate) noexcept;

    /** Points the eight buffers into `storage` (floatsNeeded floats) or detaches them. */
    void attach (float* storage) noexcept;

    /** Write index, written count and colour states 0; the samples stay. */
    void restart() noexcept;

    /** Cutoff (Hz), resonance, colour and drive (0..1); nothing when all four are unchanged. */
    void configure (float cutoffHz, float resonance, float colour, float drive) noexcept;

    float process (float x) noexcept;

    std::array<Comb, kCombs> combs{};
    double sampleRate = 48000.0;
    int32_t mask = 0;
    int32_t writeIndex = 0;
    int32_t written = 0;
    float cachedCutoff = -1.0f, cachedResonance = -1.0f, cachedColour = -1.0f, cachedDrive = -1.0f;
    float driveGain = 1.0f;
    float colour = 0.0f, drive = 0.0f;
    std::array<float, 4> colourCoefficients{}; ///< 1 - u, -0.99 (1 - u), 0.99 (1 + u), 0.99 u
};

} // namespace velmor
