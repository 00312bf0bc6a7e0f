/*
 * Two atomic pointers carry the hand-over: service() publishes in offered, acquire() claims in
 * held, and each side writes its own pointer before checking the other's. setBlockSize() and
 * reserve() free without that check, so they rely on the audio thread being stopped. setWanted()
 * sets the flag that a later service() acts on.
 */
#include "engine/OnDemandBlock.h"

#include <new>

namespace velmor
{

namespace
{
std::atomic<bool> reservationsFail{ false };
}

void OnDemandBlock::failReservationsForTesting (bool shouldFail) noexcept
{
    reservationsFail.store (shouldFail);
}

void OnDemandBlock::setBlockSize (std::size_t byteCount) noexcept
{
    if (byteCount != neededBytes)
    {
        offered.store (nullptr);
        held.store (nullptr);
        freeBlock();
    }
    neededBytes = byteCount;
    failed.store (false);
}

bool OnDemandBlock::reserve() noexcept
{
    wanted.store (true);
    offered.store (nullptr);
    held.store (nullptr);
    // Freed first, because service() would publish an existing block again with its old contents.
    freeBlock();
    return service();
}

bool OnDemandBlock::allocateBlock() noexcept
{
    // A size of 0 fails like exhausted memory, so setBlockSize() must come before a reservation.
    if (reservationsFail.load() || neededBytes == 0)
        return false;
    // Value-initialised: every byte starts at 0.
    block.reset (new (std::nothrow) std::byte[neededBytes]());
    if (block == nullptr)
        return false;
    heldBytes = neededBytes;
    return true;
}

void OnDemandBlock::freeBlock() noexcept
{
    block.reset();
    heldBytes = 0;
}

bool OnDemandBlock::service() noexcept
{
    if (wanted.load())
    {
        if (block == nullptr)
        {
            if (!allocateBlock())
            {
                // While the block stays wanted, this flag keeps needsService() false;
                // setBlockSize() clears it for another attempt.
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

void OnDemandBlock::setWanted (bool shouldHold) noexcept
{
    wanted.store (shouldHold, std::memory_order_relaxed);
    if (!shouldHold)
        letGo();
}

std::byte* OnDemandBlock::acquire() noexcept
{
    std::byte* const candidate = offered.load();
    // This store and the load after it need the default sequentially consistent order: with a
    // weaker one, service() could miss the hold while this thread misses the withdrawal.
    held.store (candidate);
    if (offered.load() != candidate)
    {
        held.store (nullptr);
        return nullptr;
    }
    return candidate;
}

bool OnDemandBlock::needsService() const noexcept
{
    const bool isPublished = offered.load (std::memory_order_relaxed) != nullptr;
    if (isWanted())
        return !isPublished && !hasFailed();
    return isPublished;
}

} // namespace velmor
