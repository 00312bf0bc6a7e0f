#include "fx/algorithms/FxSlotMemory.h"

#include <algorithm>
#include <atomic>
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

bool FxSlotMemory::reserve (std::size_t floatCount) noexcept
{
    if (reservationsFail.load())
    {
        block.reset();
        blockSize = 0;
        return false;
    }

    if (block == nullptr || blockSize != floatCount)
    {
        block.reset();
        blockSize = 0;
        block.reset (new (std::nothrow) float[floatCount]);
        if (block == nullptr)
            return false;
        blockSize = floatCount;
    }
    std::fill (block.get(), block.get() + blockSize, 0.0f);
    return true;
}

} // namespace velmor
