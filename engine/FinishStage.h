#pragma once

#include "engine/snapshot/SynthParameterBlocks.h"
#include "engine/sources/LinearRamp.h"

#include <array>
#include <cstdint>

namespace velmor
{

/** The output finish of the engine, between the FX racks and the master gain:
    a 180 Hz low shelf (body) and a 6 kHz high shelf (air), an anti-aliased
    soft-clip drive (density), mid/side width with a mono-bass side filter,
    an automatic level matcher, an output trim and a dry/wet mix.

    Owned by value by the engine. configure takes the FINISH block of the
    applied snapshot (clamped, non-finite values replaced) and retargets the
    eight 25 ms ramps; processSample runs one stereo sample. While the stage
    is off and its mix ramp has reached 0 it costs one comparison per sample.
    Audio thread only: nothing allocates or locks. */
struct FinishStage
{
    static constexpr int rampCount = 8;
    static constexpr double rampSeconds = 0.025;

    /** Ramp order: the roles of the eight ramps. */
    enum Ramp : int
    {
        lowRamp = 0,    ///< 10^(body / 20) - 1, weight of the band below 180 Hz
        highRamp,       ///< 10^(air / 20) - 1, weight of the band above 6 kHz
        driveRamp,      ///< density 0..1
        widthRamp,      ///< side gain 0..2
        monoHzRamp,     ///< side low-pass cutoff 0..300 Hz
        monoAmountRamp, ///< 1 while mono bass is above 0 Hz, else 0
        trimRamp,       ///< linear output trim
        mixRamp         ///< dry/wet 0..1; 0 while the stage is off
    };

    /** The clamped settings of the last configure, in the FINISH block's order. */
    FinishBlock settings{};

    double rate = 44100.0;
    std::array<LinearRamp, rampCount> ramps{};

    // One-pole coefficients derived from the rate by prepare.
    float lowCoefficient = 0.0f;   ///< 180 Hz low-pass
    float highCoefficient = 0.0f;  ///< 6 kHz low-pass
    double powerCoefficient = 0.0; ///< 0.4 s power follower
    float gainCoefficient = 0.0f;  ///< 0.35 s level-gain smoother

    // Processing state, per channel where it comes in pairs (left, right).
    std::array<float, 2> lowState{};
    std::array<float, 2> highState{};
    std::array<float, 2> previousDriveInput{};
    float sideLowState = 0.0f;
    double inputPower = 0.0;
    double outputPower = 0.0;
    float levelTarget = 1.0f;
    float automaticLevelGain = 1.0f; ///< the smoothed level-matching gain, read for the meters
    int32_t levelCounter = 0;
    bool active = false;

    FinishStage() noexcept;

    /** Rate clamped to 8000..768000 Hz; derives the filter coefficients and
        gives the ramps their 25 ms ramp time. */
    void prepare (double sampleRate) noexcept;

    /** Clears the processing state and puts every ramp on the value its
        stored settings ask for, without ramping. */
    void reset() noexcept;

    /** Copies and clamps the settings and retargets each ramp whose target
        moves by 1e-6 or more (an unchanged block restarts no ramp). */
    void configure (const FinishBlock& block) noexcept;

    /** One stereo sample in place. */
    void processSample (float& left, float& right) noexcept;

    /** True while a sample would be processed (on, or the mix not yet at 0). */
    bool isRunning() const noexcept
    {
        const auto& mix = ramps[mixRamp];
        return settings.enabled != 0.0f || mix.current != 0.0f || mix.target != 0.0f;
    }

    /** The eight ramp targets the given (already clamped) settings ask for. */
    static std::array<float, rampCount> targetsFor (const FinishBlock& clamped) noexcept;

    /** The clamped copy of a FINISH block, with the non-finite replacements. */
    static FinishBlock clampSettings (const FinishBlock& block) noexcept;

private:
    void clearProcessingState() noexcept;
    float shapeAndDrive (float input, int channel, float low, float high, float drive) noexcept;
};

} // namespace velmor
