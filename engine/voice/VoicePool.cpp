#include "engine/voice/VoicePool.h"

namespace velmor
{

VoicePool::VoicePool() : storage (std::make_unique<Voice[]> (voiceCount))
{
    storageBegin = storage.get();
    storageEnd = storageCapacityEnd = storageBegin + voiceCount;

    for (int i = 0; i < voiceCount; ++i)
        voices[static_cast<size_t> (i)] = storageBegin + i;
}

} // namespace velmor
