#include "engine/voice/Voice.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

void Voice::startNote (int newNote, float newVelocity, int newChannel, uint64_t stamp) noexcept
{
    note = newNote;
    channel = newChannel;
    velocity = newVelocity;
    noteStamp = stamp;
    keyHeld = true;
    sustained = false;
    releaseVelocity = 0.0f;
    noteStarted = true;

    for (auto& envelope : envelopes)
        envelope.noteOn (false);
}

void Voice::release() noexcept
{
    keyHeld = false;
    sustained = false;

    for (auto& envelope : envelopes)
        envelope.noteOff();
}

} // namespace velmor
