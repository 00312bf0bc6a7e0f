#pragma once

#include "engine/voice/VoiceRecords.h"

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
    The section's state is kept. */
void designToneBiquad (BiquadSection& section, double rate, ToneResponse response, float frequencyHz, float q) noexcept;

} // namespace velmor
