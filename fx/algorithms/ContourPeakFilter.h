#pragma once

namespace velmor
{

/** Contour Peak, one channel: a resonant state-variable circuit stepped
    twice per sample, first on the mean of this and the previous (driven)
    input, then on the input itself; the output is the mean of the two
    steps' low + high + band sums, times a variation gain that runs from
    1 / (4 R + 1) at VARIATION 0 to 1 at 100 %.

    Plain record; the slot engine holds one per channel, configures both
    every 16 samples and runs them per sample on the audio thread. Nothing
    allocates. */
struct ContourPeakFilter
{
    static constexpr double kMaximumResonance = 0.995;
    /** Pre-gains this close to 1 leave the input undriven. */
    static constexpr double kTransparentDrive = 1.000001;

    double sampleRate = 48000.0;
    double frequency = 0.0;   ///< f = 2 sin(pi fc / (2 fs))
    double damping = 2.0;     ///< q
    double driveFactor = 1.0; ///< k = (1 + drive)^4
    double variationGain = 1.0;
    double low = 0.0;
    double band = 0.0;
    double previous = 0.0;
    float cachedCutoffHz = -1.0f;
    float cachedResonance = -1.0f;
    float cachedVariation = -1.0f;
    float cachedDrive = -1.0f;

    /** Rate clamped to 8 kHz .. 384 kHz (48 kHz when not finite); caches unset, states cleared. */
    void prepare (double rate) noexcept;

    void clear() noexcept;

    /** Cutoff in Hz (1000 when not finite; 1 .. 0.44 fs), resonance 0..1
        (at most 0.995), drive and variation 0..1 (0 when not finite). */
    void configure (float cutoffHz, float resonance, float drive, float variation) noexcept;

    /** One sample; a non-finite input, state or output clears the filter and gives 0. */
    float processSample (float x) noexcept;
};

} // namespace velmor
