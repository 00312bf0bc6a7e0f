#pragma once

#include "engine/modulation/ModOffsetBlock.h"

#include <array>
#include <cstdint>

namespace velmor
{

/** The per-frame values of one source that the source render computes before
    its units run and that the frame output and the nebula clouds read. */
struct SourceFrameValues
{
    float position = 0.0f;        ///< p: wave or model position, 0..1
    float level = 0.0f;           ///< L: after the level law and the key range
    float levelMultiplier = 1.0f; ///< M
    float vectorGain = 1.0f;      ///< V: the vector corner gain of the source
    float warpAmount = 0.0f;      ///< W
    float blend = 0.0f;           ///< S: the shaper's corner weight
    float gain = 0.0f;            ///< G = L x M x V
    bool runs = false;            ///< the source renders in this frame (the C/D gate)
};

/** The signals of one internal frame of a voice, passed from the modulation
    sources through the source render to the frame output. Rebuilt every
    frame; nothing here carries a note's state. */
struct VoiceFrame
{
    VoiceModOffsets offsets{}; ///< the destination-offset record of this frame
    std::array<SourceFrameValues, 4> sources{};
    float fmAmount = 0.0f;
    float ringAmount = 0.0f;
    float vectorX = 0.0f;
    float vectorY = 0.0f;
    float vectorAmount = 0.0f; ///< Z
    std::array<std::array<float, 2>, 4> sourcePairs{}; ///< (L, R) of A..D
    std::array<float, 2> ringPair{};
    std::array<float, 6> sends{}; ///< the three send pairs of the source graph
    bool lastFrame = false;       ///< the last frame of a publishing output sample
    float ampEnvelopeAmount = 1.0f; ///< ENV 1 amount of this frame, the depth of the voice's amplitude
};

} // namespace velmor
