#pragma once

#include "engine/snapshot/SynthParameterBlocks.h"
#include "engine/sources/LinearRamp.h"

#include <array>

namespace velmor
{

/** The output finish of the engine (body, air, density, width, mono bass,
    mix, trim and gain match) with its eight parameter ramps. So far it keeps
    its rate and ramps and passes the signal through unchanged; the finish
    processing arrives with the finish stage. Audio thread only. */
struct FinishStage
{
    static constexpr int rampCount = 8;
    static constexpr double rampSeconds = 0.025;

    double rate = 44100.0;
    std::array<LinearRamp, rampCount> ramps {};
    float automaticLevelGain = 1.0f;

    FinishStage() noexcept;

    /** Rate clamped to 8000..768000 Hz; the ramps take a 25 ms ramp time. */
    void prepare (double sampleRate) noexcept;
    void reset() noexcept;
    void configure (const FinishBlock& settings) noexcept;

    /** One stereo sample in place. */
    void processSample (float& left, float& right) noexcept;
};

} // namespace velmor
