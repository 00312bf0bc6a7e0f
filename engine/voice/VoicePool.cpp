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

    // The engine serves the filters' delay lines on demand, off the audio thread.
    forEachFilterChannel (
        [this] (FilterUnit& channel)
        {
            channel.lineMemory.servedOnDemand = true;
            channel.lineMemory.serviceRequest = &lineServiceRequested;
        });
}

bool VoicePool::serviceMemory() noexcept
{
    // Cleared first: a want that changes during the pass sets it again, and
    // the next block asks for another service.
    lineServiceRequested.store (false);
    bool allReserved = true;
    forEachFilterChannel ([&allReserved] (FilterUnit& channel)
                          { allReserved = channel.lineMemory.service() && allReserved; });
    return allReserved;
}

bool VoicePool::hasMemoryFailure() const noexcept
{
    bool failed = false;
    forEachFilterChannel ([&failed] (const FilterUnit& channel) { failed = failed || channel.lineMemory.hasFailed(); });
    return failed;
}

std::size_t VoicePool::getLineMemoryBytes() const noexcept
{
    std::size_t bytes = 0;
    forEachFilterChannel ([&bytes] (const FilterUnit& channel) { bytes += channel.lineMemory.getHeldBytes(); });
    return bytes;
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
