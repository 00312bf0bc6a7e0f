#include "fx/algorithms/FxSlotMemory.h"

#include <new>

namespace velmor
{

namespace
{
std::atomic<bool> reservationsFail { false };
}

void FxSlotMemory::failReservationsForTesting (bool shouldFail) noexcept
{
    reservationsFail.store (shouldFail);
}

void FxSlotMemory::setBlockSize (std::size_t floatCount) noexcept
{
    if (floatCount != neededFloats)
    {
        offered.store (nullptr);
        held.store (nullptr);
        freeBlock();
    }
    neededFloats = floatCount;
    failed.store (false);
}

bool FxSlotMemory::reserve() noexcept
{
    wanted.store (true);
    offered.store (nullptr);
    held.store (nullptr);
    freeBlock();
    return service();
}

bool FxSlotMemory::allocateBlock() noexcept
{
    if (reservationsFail.load() || neededFloats == 0)
        return false;
    // Value-initialised: every float starts at 0.
    block.reset (new (std::nothrow) float[neededFloats]());
    if (block == nullptr)
        return false;
    blockFloats = neededFloats;
    return true;
}

void FxSlotMemory::freeBlock() noexcept
{
    block.reset();
    blockFloats = 0;
}

bool FxSlotMemory::service() noexcept
{
    if (wanted.load())
    {
        if (block == nullptr)
        {
            if (!allocateBlock())
            {
                failed.store (true);
                return false;
            }
        }
        failed.store (false);
        offered.store (block.get());
        return true;
    }

    failed.store (false);
    if (block != nullptr)
    {
        // Withdraw first, then look at the audio thread's hold: an audio
        // thread that took the block before the withdrawal shows it in held;
        // one that comes later sees the withdrawal and lets go (acquire()).
        offered.store (nullptr);
        if (held.load() != block.get())
            freeBlock();
    }
    return true;
}

void FxSlotMemory::setWanted (bool shouldHold) noexcept
{
    wanted.store (shouldHold, std::memory_order_relaxed);
    if (!shouldHold)
        letGo();
}

float* FxSlotMemory::acquire() noexcept
{
    float* const candidate = offered.load();
    held.store (candidate);
    if (offered.load() != candidate)
    {
        held.store (nullptr);
        return nullptr;
    }
    return candidate;
}

bool FxSlotMemory::needsService() const noexcept
{
    const bool isPublished = offered.load (std::memory_order_relaxed) != nullptr;
    if (isWanted())
        return !isPublished && !hasFailed();
    return isPublished;
}

} // namespace velmor
