#pragma once

#include "engine/sources/StateVariableFilter.h"

#include <array>
#include <cstdint>

namespace velmor
{

/** One compressing soft-clip stage of the Saturation chain: both channels
    pass two high-passes (19.98 Hz and 29.71 Hz), a pre-gain set by the
    drive, a mean-square compressor (45.7 ms detector, 1 ms gain glide, an
    exponent of 0.45 above the threshold) and a quadratic soft clip whose
    output never leaves +-1.0911.

    Plain record; prepare, setDrive and the chain run on the owner's audio
    thread (prepare on the message thread too) and never allocate. */
struct SaturationStage
{
    /** The clip's ceiling: no stage output is larger in magnitude. */
    static constexpr float ceiling = 1.0911f;

    std::array<StateVariableFilter, 4> highPasses; ///< left A, left B, right A, right B
    float drive = -1.0f;                           ///< the drive the gains were made for (-1: none)
    float preGain = 1.0f;
    float threshold = 1.0f; ///< on the mean square
    float meanSquareCoefficient = 0.0f;
    float gainCoefficient = 0.0f;
    float meanSquare = 0.0f;
    float gain = 1.0f;

    /** Rate max(fs, 1): designs the high-passes, clears them, sets both
        coefficients, the mean square 0 and the gain 1. */
    void prepare (double sampleRate) noexcept;

    /** The high-pass states, the mean square (0) and the gain (1). */
    void clear() noexcept;

    /** Pre-gain and threshold of a drive 0..1; nothing when it is unchanged. */
    void setDrive (float newDrive) noexcept;

    /** The soft clip: 1.0911 x up to 0.9054, a parabola up to 1.0946, then +-1.0911. */
    static float clip (float x) noexcept;

    /** One stereo sample through this stage, in place. */
    void process (float& left, float& right) noexcept;
};

/** The chain of circuit 4: `count` (1..8) stages in a row; every stage after
    the first takes its input times 3. In place. */
void processSaturationStages (std::array<SaturationStage, 8>& stages, int count, float& left, float& right) noexcept;

} // namespace velmor
