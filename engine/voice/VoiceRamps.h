#pragma once

#include "engine/sources/LinearRamp.h"

#include <array>
#include <cstdint>
#include <limits>

namespace velmor
{

/** The smoothed parameters of a voice's output stage, filters and sources.
    Every ramp is built at 44,100 Hz with 0.015 s and re-timed by the quality
    set-up. */
struct VoiceRamps
{
    /** Targets of the four ramps of each of filters 3 and 4. */
    struct ExtraFilterTargets
    {
        std::array<float, 2> cutoffOctaves{};
        std::array<float, 2> resonances{};
        std::array<float, 2> drives{};
        std::array<float, 2> mixes{};
    };

    /** The last inputs of the two targets that cost a power or a logarithm,
        with their results, so that the per-frame target update skips them
        while the inputs hold (NaN never matches, so a NaN input recomputes). */
    struct TargetCache
    {
        float outputDb = std::numeric_limits<float>::quiet_NaN();
        float outputGain = 1.0f;
        std::array<float, 2> cutoffHz{ std::numeric_limits<float>::quiet_NaN(),
                                       std::numeric_limits<float>::quiet_NaN() };
        std::array<float, 2> cutoffOctaves{};
    };

    LinearRamp outputGain;
    std::array<LinearRamp, 4> envelopeAmounts;
    LinearRamp subLevel;
    LinearRamp noiseLevel;
    std::array<LinearRamp, 4> sourceLevels;
    std::array<LinearRamp, 4> sourcePans;
    std::array<LinearRamp, 4> warpAmounts;
    std::array<LinearRamp, 2> cutoffs; ///< filter 1, filter 2
    std::array<LinearRamp, 2> resonances;
    std::array<LinearRamp, 2> drives;
    std::array<LinearRamp, 2> mixes;
    LinearRamp balance;
    LinearRamp branchPan;
    std::array<LinearRamp, 2> cutoffSpreads;
    std::array<LinearRamp, 2> stereoFades;
    LinearRamp fmAmount;
    LinearRamp ringAmount;
    LinearRamp vectorX;
    LinearRamp vectorY;
    LinearRamp vectorAmount;
    std::array<LinearRamp, 4> sculptWeights;
    std::array<LinearRamp, 2> extraCutoffs; ///< filter 3, filter 4
    std::array<LinearRamp, 2> extraResonances;
    std::array<LinearRamp, 2> extraDrives;
    std::array<LinearRamp, 2> extraMixes;
    std::array<float, 5> gains{ 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    int32_t countdown = 0;         ///< frames until every counted ramp has settled
    bool extraRampsActive = false; ///< the filter 3/4 ramps were in use at the last target update
    TargetCache targetCache{};
};

} // namespace velmor
