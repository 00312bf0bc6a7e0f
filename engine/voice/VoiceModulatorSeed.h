#pragma once

#include <cstdint>

namespace velmor
{

/** The per-note random seed of a per-voice LFO: a hash of the block's seed
    with the voice's note-on stamp, note and channel, so that every note of a
    "Poly" LFO draws its own random sequence and the same note identity draws
    the same one again. Pure; any thread. */
uint32_t perVoiceLfoSeed (uint32_t seed, uint64_t noteStamp, int32_t note, int32_t channel) noexcept;

} // namespace velmor
