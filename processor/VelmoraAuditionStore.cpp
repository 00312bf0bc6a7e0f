#include "processor/VelmoraAuditionStore.h"

void VelmoraAuditionStore::takeNewestAudition() noexcept
{
    const auto published = publishCount.load (std::memory_order_acquire);

    if (published == takenCount)
        return;

    takenCount = published;
    readSlot = publishedSlot.exchange (readSlot, std::memory_order_acq_rel);
}

void VelmoraAuditionStore::resetPlayback() noexcept
{
    playbackPosition = 0;
    playbackLength = 0;
    playing = false;
    playingInstrument = nullptr;
}
