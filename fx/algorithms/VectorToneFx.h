#pragma once

#include "engine/filters/VectorLadderKernel.h"
#include "engine/filters/VectorResonantKernel.h"
#include "engine/filters/VectorSvfKernel.h"
#include "fx/algorithms/CombBank.h"
#include "fx/algorithms/VocalBands.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmor
{

/** Vector Tone: a stereo insert filter with 14 modes: "Ladder 6" .. "Ladder
    24" (the ladder kernel with 1..4 poles, designed here from its
    calibration table), "Low", "High" and "Band" 12 and 24 (the
    state-variable kernel), "Resonant A" and "Resonant E" (the resonant
    kernel), "Comb Bank" (eight tuned feedback combs) and "Vocal Bands" (a
    vowel model). Both channels share the design and keep their own states.

    The comb buffers are float storage in the slot's sample block, attached
    by the slot engine (floatsNeeded). Held by value in the slot engine,
    which prepares it, clears it on reset, configures it every 16 samples
    and processes every sample. Plain record; no allocation after prepare. */
struct VectorToneFx
{
    static constexpr int kModes = 14;
    static constexpr int kCombMode = 12;
    static constexpr int kVocalMode = 13;

    /** The controls of the value vector. */
    enum Control
    {
        cutoff = 0, ///< VOWEL in "Vocal Bands"
        resonance = 1,
        driveAmount = 2,
        loopColour = 3 ///< STRUCTURE in "Vocal Bands"
    };

    /** The feedback the ladder reaches at resonance 1. */
    static constexpr double kTopFeedback = 3.995;

    /** Floats of both channels' comb buffers at a rate. */
    static std::size_t floatsNeeded (double sampleRate) noexcept { return 2 * CombBank::floatsNeeded (sampleRate); }

    /** Designs a ladder kernel for `poles` (1..4) from the calibration table:
        cutoff clamped to 1 Hz .. 0.44 fs, resonance to 0..1; nothing when all
        three equal the cached ones. */
    static void designLadder (VectorLadderKernel& kernel, int poles, float cutoffHz, float resonance) noexcept;

    void prepare (double sampleRate) noexcept;

    /** Points the comb buffers at `storage` (floatsNeeded floats) or detaches them. */
    void attach (float* storage) noexcept;

    /** Kernel states, comb positions, counts and colour states, vocal-band
        states, history and index 0 (the comb samples stay: their reads stop
        at the written count). */
    void clearStates() noexcept;

    void configure (const std::array<float, 32>& v, int modeIndex) noexcept;

    void processSample (float& left, float& right) noexcept;

    std::array<VectorSvfKernel, 2> svf{};
    std::array<VectorLadderKernel, 2> ladders{};
    std::array<VectorResonantKernel, 2> resonants{};
    std::array<CombBank, 2> combs{};
    std::array<VocalBands, 2> vocals{};
    int32_t mode = 0;
    float driveGain = 1.0f;
    double sampleRate = 48000.0;

private:
    float processChannel (int channel, float x) noexcept;
};

} // namespace velmor
