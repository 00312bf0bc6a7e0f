#pragma once

#include "fx/algorithms/FxCrossoverSection.h"

#include <array>

namespace velmor
{

/** One band of the up/down band dynamics: below its lower threshold the band
    is pushed up (upward compression), above its upper threshold pushed down. */
struct UpDownBand
{
    float belowDb = -36.0f; ///< -80..0
    float aboveDb = -6.0f;  ///< -80..0
    float upRatio = 1.0f;   ///< 0.25..101; below 1 expands downwards, 100 and above is infinite
    float downRatio = 1.5f; ///< 0.75..101; 100 and above is infinite
    float outputDb = 0.0f;  ///< -24..24
};

/** The settings of the block in its own units; configure clamps them in place
    and a non-finite field takes its default (the member initialiser). */
struct UpDownBandsSettings
{
    std::array<UpDownBand, 3> bands{}; ///< low, mid, high
    float amount = 1.0f;               ///< 0..1, scales every gain of the block
    float lowMidHz = 150.0f;           ///< 30..3000
    float midHighHz = 2500.0f;         ///< 300..15000, at least 1.05 x lowMidHz
    float attackMs = 2.0f;             ///< 0.02..200
    float releaseMs = 45.0f;           ///< 1..5000
    float inputDb = 0.0f;              ///< -24..24
    float outputDb = 0.0f;             ///< -24..24
    float kneeDb = 20.0f;              ///< 0..40
    bool lowBand = true;
    bool highBand = true;
    bool parallel = false; ///< bands split side by side instead of in a compensated cascade
};

/** Three-band upward and downward dynamics: a fourth-order crossover (each
    band may be switched off, leaving the neighbours to share its range), a
    peak follower per band, and a soft-knee gain that lifts quiet bands and
    pushes loud ones down. In the compensated topology the low band also
    passes the upper split's allpass so the bands sum flat.

    Plain record. prepare runs with the engine's prepare; configure, reset and
    processSample on the audio thread; nothing allocates. */
struct UpDownBands
{
    void prepare (double sampleRate) noexcept;

    /** Clears the section states, the envelopes and the meter. */
    void reset() noexcept;

    /** Clamps `settings` in place, stores it, redesigns the crossover when a
        frequency changed and derives the time and gain coefficients. */
    void configure (UpDownBandsSettings& settings) noexcept;

    void processSample (float& left, float& right) noexcept;

    /** The largest cut (dB) of the last sample below the bands' own output levels. */
    float getReductionDb() const noexcept { return meterDb; }

    UpDownBandsSettings settings{};
    double sampleRate = 48000.0;
    std::array<FxCrossoverSection, 12> sections{};
    std::array<float, 3> envelopes{};
    float cachedLowMidHz = 0.0f, cachedMidHighHz = 0.0f;
    float attack = 0.0f, release = 0.0f;
    float inputGain = 1.0f, outputGain = 1.0f;
    float meterDb = 0.0f;
};

/** The knee the band and peak blocks share, over a level z above threshold
    (dB): 0 up to -K/2, z from K/2 on and the parabola (z + K/2)^2 / 2K
    between; a hard knee is max(z, 0). */
float fxKneeCurve (float z, float kneeDb, bool hard) noexcept;

} // namespace velmor
