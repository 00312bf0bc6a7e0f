#pragma once

#include <cstdint>

namespace velmor
{

/** The engine's per-sample inputs that the sample render keeps in the voice
    for the per-frame modulation update: the publish-modulation value and the
    per-voice LFO flags (bits 0..3 for LFO 1..4). */
struct VoiceSampleInputs
{
    bool publishModulation = false;
    uint32_t perVoiceLfoMask = 0;
};

} // namespace velmor
