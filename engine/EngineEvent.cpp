/*
 * Resets a run of events to the default state, ignoring a null pointer.
 */
#include "engine/EngineEvent.h"

namespace velmor
{

void initEngineEvents (EngineEvent* events, uint32_t count) noexcept
{
    if (events == nullptr)
        return;

    for (uint32_t i = 0; i < count; ++i)
        events[i] = EngineEvent {};
}

} // namespace velmor
