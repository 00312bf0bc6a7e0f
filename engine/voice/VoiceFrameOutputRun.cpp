#include "engine/voice/Voice.h"

namespace velmor
{

void Voice::renderFrameOutputRun (std::array<float, 2>* slots, int frames) noexcept
{
    for (int i = 0; i < frames; ++i)
    {
        takeSourceRunFrame();
        auto& slot = slots[i];
        slot = { 0.0f, 0.0f };
        renderFrameOutput (slot[0], slot[1]);
    }
}

} // namespace velmor
