#include "engine/EngineEvent.h"

namespace velmor
{

void initEngineEvents (EngineEvent* events, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        events[i] = EngineEvent {};
}

} // namespace velmor
