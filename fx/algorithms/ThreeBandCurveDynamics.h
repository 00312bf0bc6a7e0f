#pragma once

#include "fx/algorithms/FxCrossoverSection.h"

#include <array>

namespace velmor
{

/** A stereo three-band crossover whose bands each follow a level-to-gain
    curve of eight points: the "transfer multiband" of Dynamics Tools, and a
    mode of the Vector Effects engine set, each with an instance of its own.

    The crossover is fourth order at both splits; the low band also passes
    the upper split's allpass pair so the three bands sum flat. Each band's
    power drives its gain along the curve, smoothed in dB with attack and
    release. With silent start, a band whose power stays below 1e-18
    (-180 dB) is muted and its gain waits at 0 dB for the next onset, so an
    attack is not smeared by the gain a long silence would have drifted to.

    Plain record. prepare runs with the engine's prepare, configure and
    process on the audio thread; nothing allocates. */
struct ThreeBandCurveDynamics
{
    static constexpr int bandCount = 3;
    static constexpr int pointsPerBand = 8;
    static constexpr int curvePointCount = bandCount * pointsPerBand;
    static constexpr float minimumGainDb = -60.0f;
    static constexpr float maximumGainDb = 48.0f;

    /** The levels (dB) at which the curve points sit: -80, -60, 20 log10 0.003,
        -40, 20 log10 0.03, -20, 20 log10 0.3 and 0. */
    static const std::array<float, pointsPerBand>& levelBreakpoints() noexcept;

    void prepare (double sampleRate) noexcept;

    /** Clears the section states, band powers and band gains; keeps the design. */
    void reset() noexcept;

    /** Split 1 is kept within 20 Hz..0.1 fs, split 2 within 1.2 x split 1..0.4 fs;
        the sections are redesigned only when a split changed. A non-finite
        curve point counts as 0 dB. */
    void configure (float split1Hz,
                    float split2Hz,
                    float attackMs,
                    float releaseMs,
                    const std::array<float, curvePointCount>& curvePoints) noexcept;

    void process (float& left, float& right) noexcept;

    /** The target gain (dB) of a band's curve at a level (dB). */
    float curveGainDb (int band, float levelDb) const noexcept;

    std::array<FxCrossoverSection, 12> sections{};
    std::array<float, curvePointCount> points{};
    std::array<float, bandCount> bandPower{};
    std::array<float, bandCount> bandGainDb{};
    double sampleRate = 48000.0;
    float detectorNormal = 0.0f; ///< 10 ms power follower
    float attack = 0.0f, release = 0.0f;
    float detectorFast = 0.0f; ///< 1 ms power follower of silent start
    float fastAttack = 0.0f, slowRelease = 0.0f;
    float lastSplit1 = 0.0f, lastSplit2 = 0.0f;
    bool silentStart = false;
};

} // namespace velmor
