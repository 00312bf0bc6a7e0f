#pragma once

#include "engine/sources/StateVariableFilter.h"

#include <array>

namespace velmor
{

/** The analog drive of an FX slot's shaper: two high-pass sections per side,
    a pre-gain, an RMS-following gain computer and a soft clipper.

    The rack prepares it (filters, coefficients) on the thread that prepares
    the rack; setDrive() and processSample() run on the audio thread and
    allocate nothing. The two power terms are recomputed only when the drive
    changes. */
struct AnalogDriveStage
{
    static constexpr float firstCutoffHz = 19.98f;
    static constexpr float firstQ = 0.681f;
    static constexpr float secondCutoffHz = 29.71f;
    static constexpr float secondQ = 0.718f;

    /** Left pair, then right pair; each a 19.98 Hz then a 29.71 Hz high-pass. */
    std::array<StateVariableFilter, 4> filters{};
    float drive = -1.0f;
    float preGain = 1.0f;
    float thresholdPower = 1.0f;
    float meanSquareCoefficient = 0.0f;
    float gainCoefficient = 0.0f;
    float meanSquare = 0.0f;
    float gain = 1.0f;

    /** Sets the filters' rate and tunings and the two smoothing coefficients; clears the state. */
    void prepare (double sampleRate) noexcept;

    /** Clears the filter states, the mean square and the gain. */
    void clearState() noexcept;

    void setDrive (float newDrive) noexcept;

    /** One stereo sample in place (after setDrive). */
    void processSample (float& left, float& right) noexcept;

    /** The clipper: linear x 1.0911 up to 0.9054, a parabola to 1.0946, then flat. */
    static float clip (float v) noexcept;
};

} // namespace velmor
