#pragma once

#include <cstdint>

namespace velmor
{

/** Biquad designs of the published Audio EQ Cookbook, by type code. */
namespace biquadType
{
inline constexpr int32_t lowShelf = 0;
inline constexpr int32_t peak = 1;
inline constexpr int32_t highPass = 2;
inline constexpr int32_t highShelf = 3;
inline constexpr int32_t lowPass = 4;
inline constexpr int32_t bandPass = 5;
} // namespace biquadType

/** Writes b0, b1, b2, a1, a2 (normalised so that a0 = 1) of one cookbook
    biquad. The frequency is limited to 10 Hz .. 0.45 x rate and Q to
    0.05 .. 20, so the design never divides by zero; gainDb matters only for
    the shelves and the peak. Types other than 0, 1, 2, 4 and 5 design a high
    shelf. Pure; any thread. */
void makeBiquadCoefficients (
    float* coefficients, double sampleRate, int32_t type, float frequencyHz, float gainDb, float q) noexcept;

/** A transposed direct form II biquad with the states of two channels.
    Single precision; states and output are flushed (zero, subnormal,
    infinite or NaN become 0) so one bad sample never sticks.
    Plain record; the owner's audio thread only. */
struct StereoBiquad
{
    float b0 = 1.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float s1[2]{};
    float s2[2]{};

    /** Copies five coefficients in the order written by makeBiquadCoefficients. */
    void setCoefficients (const float* coefficients) noexcept;

    /** Designs and stores in one step. */
    void design (double sampleRate, int32_t type, float frequencyHz, float gainDb, float q) noexcept;

    void clearStates() noexcept;

    /** One sample of channel 0 or 1. */
    float processSample (float x, int32_t channel) noexcept;
};

} // namespace velmor
