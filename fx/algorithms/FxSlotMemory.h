#pragma once

#include "engine/OnDemandBlock.h"

#include <cstddef>

namespace velmor
{

/** The sample storage of one effect slot engine: one block of floats that
    holds the two input history lines and the buffers of the largest single
    effect model (only one model runs in a slot at a time, and a type change
    resets the engine, so the models share the rest of the block).

    The block exists only while the slot wants it; OnDemandBlock carries the
    hand-over between the threads (see there): the audio thread says whether
    the slot wants the block (setWanted), the message thread reserves or frees
    it (service), and the audio thread takes a published block (acquire) and
    lets go of it (letGo). This record only counts the block in floats.

    A failed reservation leaves the slot without a block and is reported
    (hasFailed) instead of ending the program. */
class FxSlotMemory
{
public:
    FxSlotMemory() = default;
    FxSlotMemory (const FxSlotMemory&) = delete;
    FxSlotMemory& operator= (const FxSlotMemory&) = delete;

    // ---- message thread ------------------------------------------------------
    /** Sets the floats a block holds. A block of another size is freed; the
        audio thread must not run (prepare). */
    void setBlockSize (std::size_t floatCount) noexcept;

    /** Reserves a block of the set size, all 0, publishes it and marks it
        wanted. Returns false (and holds nothing) when memory ran out. The
        audio thread must not run (prepare of a stand-alone engine). */
    bool reserve() noexcept { return block.reserve(); }

    /** Reserves and publishes a block when one is wanted and none is there;
        withdraws and frees the block when it is no longer wanted and the audio
        thread has let go of it. Returns false when a reservation failed. */
    bool service() noexcept { return block.service(); }

    /** Bytes of the block the slot holds now. */
    std::size_t getHeldBytes() const noexcept { return block.getHeldBytes(); }

    // ---- audio thread ----------------------------------------------------------
    /** Says whether the slot's effect needs the block; false also lets go. */
    void setWanted (bool shouldHold) noexcept { block.setWanted (shouldHold); }

    /** The published block, or null when none is ready. */
    float* published() const noexcept;

    /** Takes the published block for use and returns it, or null when the
        block was withdrawn meanwhile. */
    float* acquire() noexcept;

    /** Stops using the block; the message thread may free it from now on. */
    void letGo() noexcept { block.letGo(); }

    /** True when the wanted state and the published block disagree, so the
        message thread has work to do (a failed reservation is not retried). */
    bool needsService() const noexcept { return block.needsService(); }

    // ---- any thread ---------------------------------------------------------------
    bool isWanted() const noexcept { return block.isWanted(); }
    bool hasFailed() const noexcept { return block.hasFailed(); }
    std::size_t getBlockFloats() const noexcept { return block.getBlockBytes() / sizeof (float); }

    /** Test hook: while set, every reservation fails as if memory ran out
        (for every on-demand block, not only the slots'). */
    static void failReservationsForTesting (bool shouldFail) noexcept
    {
        OnDemandBlock::failReservationsForTesting (shouldFail);
    }

private:
    OnDemandBlock block;
};

} // namespace velmor
