#pragma once

#include "engine/snapshot/SynthParameterBlock.h"

#include <cstdint>

namespace velmor
{

/** The part of the engine's parameter snapshot that a voice keeps: the synth
    block. The FX rack configuration stays with the engine, so that each of
    the 64 voices does not carry a copy of all 16 slot configurations.

    Parameter application copies the block in byte for byte; per-voice
    modulation writes into it while the note plays. Plain data, copied and
    compared on the audio thread without allocating. */
struct VoiceParameters
{
    SynthParameterBlock synth;

    /** Moves on with every write of `synth` by the voice's writers: parameter
        application and the control update's route application and restore.
        What is derived from the block can be kept while it stands. Code that
        writes `synth` directly calls markWritten() afterwards. */
    uint32_t generation = 0;

    void markWritten() noexcept { ++generation; }
};

} // namespace velmor
