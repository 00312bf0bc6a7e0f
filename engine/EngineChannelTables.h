#pragma once

#include "engine/SynthEngine.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

// How the engine files index its per-channel tables and read event values.

namespace velmor::channeltables
{

/** Table index 0..15 of a channel, clamped to 1..16. */
inline size_t channelSlot (int channel) noexcept
{
    return static_cast<size_t> (std::clamp (channel, 1, SynthEngine::midiChannels) - 1);
}

inline size_t noteSlot (int note) noexcept
{
    return static_cast<size_t> (std::clamp (note, 0, SynthEngine::midiNotes - 1));
}

inline float finiteOrZero (float value) noexcept
{
    return std::isfinite (value) ? value : 0.0f;
}

inline float unitValue (float value) noexcept
{
    return std::clamp (finiteOrZero (value), 0.0f, 1.0f);
}

} // namespace velmor::channeltables
