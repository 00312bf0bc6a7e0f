#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

namespace velmor
{

/** The last per-sample stages of the block render, in their binding order:
    master gain ramp, de-click crossfade, optional output limit, and the
    stored last output. Plain record, audio thread only.

    The de-click holds the output of the sample before the request and fades
    from it to the live signal with a 2 ms time constant; a reset that sets
    the last output to 0 makes the next sound fade in from silence. */
struct EngineOutputStage
{
    static constexpr double declickSeconds = 0.002;
    static constexpr double gainRampSeconds = 0.01;
    static constexpr float outputLimit = 4.0f;
    static constexpr float gainChangeThreshold = 1.0e-6f;
    static constexpr float declickFloor = 1.0e-6f;

    // Master gain ramp
    float gainCurrent = 1.0f;
    float gainTarget = 1.0f;
    float gainStep = 0.0f;
    int32_t gainStepsLeft = 0;

    // De-click
    bool declickRequested = false;
    float declickGain = 0.0f;
    float declickDecay = 0.0f;
    float heldLeft = 0.0f;
    float heldRight = 0.0f;

    float lastLeft = 0.0f;
    float lastRight = 0.0f;
    double sampleRate = 44100.0;

    EngineOutputStage() noexcept { prepare (44100.0); }

    /** The de-click decay exp(-1 / (rate x 2 ms)); the rate is at least 1 Hz. */
    void prepare (double newSampleRate) noexcept;

    /** Current and target become the gain with no ramp in progress. */
    void jumpGain (float gain) noexcept;

    /** Ramps to a new gain over max(1, floor(rate x 10 ms)) samples; a change
        below 1e-6 of the target is ignored. */
    void rampGainTo (float gain) noexcept;

    /** Last and held output 0, no de-click pending or running. */
    void clearOutput() noexcept;

    /** Runs the gain, de-click and limit stages on one stereo sample and stores it as the last output. */
    void processSample (float& left, float& right, bool limitOutput) noexcept
    {
        // With no ramp, no de-click pending or running, only the gain, the
        // flush and the limit act: written out here, as it runs every sample.
        if (gainStepsLeft > 0 || declickRequested || declickGain > 0.0f)
        {
            processMovingSample (left, right, limitOutput);
            return;
        }
        left = flushNonNormal (left * gainCurrent);
        right = flushNonNormal (right * gainCurrent);
        if (limitOutput)
        {
            left = std::clamp (left, -outputLimit, outputLimit);
            right = std::clamp (right, -outputLimit, outputLimit);
        }
        lastLeft = left;
        lastRight = right;
    }

    /** processSample with every stage, for a moving gain or a de-click. */
    void processMovingSample (float& left, float& right, bool limitOutput) noexcept;

    /** Zero or denormal (exponent all zeros) and infinite or not a number
        (exponent all ones) become 0. */
    static float flushNonNormal (float value) noexcept
    {
        const auto bits = std::bit_cast<uint32_t> (value);
        const uint32_t exponent = bits & 0x7f800000u;
        return exponent == 0u || exponent == 0x7f800000u ? 0.0f : value;
    }
};

} // namespace velmor
