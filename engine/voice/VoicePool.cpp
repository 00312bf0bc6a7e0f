#include "engine/voice/VoicePool.h"

#include <cstring>
#include <new>

namespace velmor
{

VoicePool::VoicePool()
{
    constexpr auto alignment = static_cast<std::align_val_t> (storageAlignment);
    void* block = ::operator new (sizeof (Voice) * voiceCount, alignment);

    storageBegin = static_cast<Voice*> (block);
    storageEnd = storageBegin;
    storageCapacityEnd = storageBegin + voiceCount;

    try
    {
        for (int i = 0; i < voiceCount; ++i)
        {
            void* place = storageBegin + i;
            std::memset (place, 0, sizeof (Voice));
            ::new (place) Voice();
            ++storageEnd;
        }
    }
    catch (...)
    {
        destroyVoices();
        ::operator delete (block, alignment);
        throw;
    }

    for (int i = 0; i < voiceCount; ++i)
        voices[static_cast<size_t> (i)] = storageBegin + i;
}

VoicePool::~VoicePool()
{
    destroyVoices();
    ::operator delete (static_cast<void*> (storageBegin), static_cast<std::align_val_t> (storageAlignment));
}

void VoicePool::destroyVoices() noexcept
{
    while (storageEnd != storageBegin)
    {
        --storageEnd;
        storageEnd->~Voice();
    }
}

} // namespace velmor
