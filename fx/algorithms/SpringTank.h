#pragma once

#include "fx/algorithms/FxDelayLine.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmor
{

/** The "Spring" late part of Space Reverb: three spring loops, each a delay
    line, 24 dispersive allpass stages (12 slots each, addressed by one shared
    counter), an anti-aliased drive and a three-band loop gain.

    The slot engine reserves its line storage (`floatsNeeded`) and attaches it
    in prepare; `reset` and `processSample` never allocate (audio thread). */
class SpringTank
{
public:
    static constexpr int springCount = 3;
    static constexpr int stageCount = 24;
    static constexpr int slotsPerStage = 12;

    static std::size_t floatsNeeded (double sampleRate) noexcept;
    void prepare (double sampleRate, float* storage) noexcept;
    void reset() noexcept;

    /** One stereo sample: input pair in, wet pair out. `controls` and `detail`
        are the Space Reverb main and detail values. */
    void processSample (float& left, float& right, const float* controls, const float* detail) noexcept;

private:
    struct Spring
    {
        FxDelayLine line;
        std::array<std::array<float, slotsPerStage>, stageCount> dispersion {};
        float lowState = 0.0f, highState = 0.0f;
        double driveHistory = 0.0;
        float loopDelay = 0.0f;
        float lowGain = 0.0f, midGain = 0.0f, highGain = 0.0f;
    };

    void recompute (const float* controls, const float* detail) noexcept;
    float disperse (Spring& spring, float x) const noexcept;

    std::array<Spring, springCount> springs {};
    std::array<float, 2> dcStates {};
    std::array<float, 2> lowCutStates {};
    std::array<float, stageCount> stageCoefficients {};
    float lowCrossoverCoefficient = 0.0f, highCrossoverCoefficient = 0.0f;
    float lowCutCoefficient = 0.0f, dcCoefficient = 0.0f, driveGain = 1.0f;
    float sampleRate = 48000.0f;
    int32_t countdown = 0;
    uint32_t dispersionCounter = 0;
};

} // namespace velmor
