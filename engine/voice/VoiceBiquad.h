#pragma once

#include "engine/voice/VoiceRecords.h"

#include <array>
#include <cmath>

namespace velmor
{

/** The tone responses a voice designs for its noise source and excitation stages. */
enum class ToneResponse
{
    lowPass,
    highPass,
    bandPass,
};

/** Designs a second-order tone filter (cookbook design at 0 dB gain): the
    frequency is clamped to 10 Hz .. 0.45 x rate and the Q to 0.05..20.
    Only the coefficients are written. */
void designToneBiquad (
    std::array<float, 5>& coefficients, double rate, ToneResponse response, float frequencyHz, float q) noexcept;

} // namespace velmor

namespace velmor
{

/** 0 for a zero, subnormal or non-finite value; the value otherwise. */
inline float flushToNormal (float x) noexcept
{
    return std::isnormal (x) ? x : 0.0f;
}

/** One sample through a transposed direct form II section; every state and
    the output are flushed (a subnormal or non-finite one becomes 0). */
inline float runBiquadChannel (const std::array<float, 5>& c, std::array<float, 2>& state, float x) noexcept
{
    const float y = c[0] * x + state[0];
    state[0] = flushToNormal (c[1] * x - c[3] * y + state[1]);
    state[1] = flushToNormal (c[2] * x - c[4] * y);
    return flushToNormal (y);
}

} // namespace velmor
