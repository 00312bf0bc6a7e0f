#pragma once

#include <cstddef>
#include <memory>

namespace velmor
{

/** The sample storage of one effect slot engine: one block of floats that
    holds the two input history lines and the buffers of the largest single
    effect model (only one model runs in a slot at a time, and a type change
    resets the engine, so the models share the rest of the block).

    Reserved by the engine's prepare on the message thread; never touched in
    size on the audio thread. A failed reservation leaves the block empty and
    is reported to the caller instead of ending the program. */
class FxSlotMemory
{
public:
    /** Makes the block hold `floatCount` floats, all 0. Keeps the storage when
        the size is unchanged. Returns false (and holds nothing) when memory
        ran out. Message thread only. */
    bool reserve (std::size_t floatCount) noexcept;

    float* data() noexcept { return block.get(); }
    std::size_t size() const noexcept { return blockSize; }

    /** Test hook: while set, every reservation fails as if memory ran out. */
    static void failReservationsForTesting (bool shouldFail) noexcept;

private:
    std::unique_ptr<float[]> block;
    std::size_t blockSize = 0;
};

} // namespace velmor
