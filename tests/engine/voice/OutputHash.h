#pragma once

#include "engine/EngineEvent.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

/** What the render regression passages share: a note event at a sample
    offset and the FNV-1a hash of the bit patterns of every output sample. */
namespace voicetest
{

inline velmor::EngineEvent noteEvent (velmor::EngineEventType type, int note, float velocity, int offset)
{
    velmor::EngineEvent event;
    event.type = static_cast<int32_t> (type);
    event.note = note;
    event.channel = 1;
    event.velocity = velocity;
    event.sampleOffset = offset;
    return event;
}

struct OutputHash
{
    uint64_t value = 1469598103934665603ull;
    bool finite = true;
    float peak = 0.0f; ///< the largest magnitude, to tell a silent passage

    void addWord (uint32_t bits)
    {
        for (int k = 0; k < 4; ++k)
        {
            value ^= (bits >> (8 * k)) & 0xffu;
            value *= 1099511628211ull;
        }
    }

    void add (float x)
    {
        finite = finite && std::isfinite (x);
        peak = std::max (peak, std::abs (x));
        uint32_t bits = 0;
        std::memcpy (&bits, &x, sizeof bits);
        addWord (bits);
    }
};

} // namespace voicetest
