#pragma once

#include <array>

namespace velmor
{

/** Spectrum Gain Dynamics: a stereo-linked downward compressor whose peak
    detector and whose gain reduction each have an attack and a release.
    The detector follows max(|left|, |right|); the level over the threshold
    (after the detector trim), times 1 - 1/ratio, is the target of the gain
    reduction in dB; both channels take 10^((output - reduction) / 20).

    Each coefficient is the fraction of the old difference kept per sample,
    e^(-1000 / (T fs)) for a time T in ms. The detector drops to exactly 0
    below 1e-20 and the reduction below 1e-7, so silence ends in silence.

    Held by value in the slot engine, which prepares it, clears it on reset,
    configures it every 16 samples and runs it per sample. Plain record. */
struct GainDynamicsFx
{
    static constexpr int kRows = 8;

    /** Stores max(rate, 8000) and clears the detector and the reduction. */
    void prepare (double rate) noexcept;
    void clear() noexcept;

    /** THRESHOLD dB, RATIO, DETECT ATTACK / RELEASE ms, GAIN ATTACK /
        RELEASE ms, DETECTOR TRIM dB, OUTPUT dB. */
    void configure (const std::array<float, 32>& v) noexcept;

    /** One bounded stereo sample; the reduction (dB) is then in `reductionDb`. */
    void processSample (float& left, float& right) noexcept;

    /** The per-sample coefficient of a time in ms (clamped to 0.01..2000). */
    float coefficientFor (float ms) const noexcept;

    double sampleRate = 48000.0;
    float thresholdDb = -18.0f;
    float slope = 0.75f; ///< 1 - 1/ratio
    float detectorAttack = 0.0f, detectorRelease = 0.0f;
    float gainAttack = 0.0f, gainRelease = 0.0f;
    float detectorLevel = 0.0f; ///< linear peak
    float reductionDb = 0.0f;   ///< 0 or more
    float detectorTrimDb = 0.0f;
    float outputDb = 0.0f;
};

} // namespace velmor
