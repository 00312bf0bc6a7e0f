#include "fx/algorithms/FxSlotMemory.h"

namespace velmor
{

void FxSlotMemory::setBlockSize (std::size_t floatCount) noexcept
{
    block.setBlockSize (floatCount * sizeof (float));
}

// The block comes from operator new[] of bytes, aligned for any sample type,
// and its floats begin their lifetime with that allocation.
float* FxSlotMemory::published() const noexcept
{
    return reinterpret_cast<float*> (block.published());
}

float* FxSlotMemory::acquire() noexcept
{
    return reinterpret_cast<float*> (block.acquire());
}

} // namespace velmor
