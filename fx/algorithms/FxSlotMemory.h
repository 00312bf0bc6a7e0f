#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

namespace velmor
{

/** The sample storage of one effect slot engine: one block of floats that
    holds the two input history lines and the buffers of the largest single
    effect model (only one model runs in a slot at a time, and a type change
    resets the engine, so the models share the rest of the block).

    The block exists only while the slot wants it. The audio thread says
    whether it does (setWanted); the message thread then reserves or frees
    the block (service) and hands a reserved block over by publishing its
    address. The audio thread takes a published block with acquire() and lets
    go of it with letGo(); the message thread frees a block only once it is
    no longer published and the audio thread does not hold it, so no sample
    is ever read from freed storage and the audio thread never allocates.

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
    bool reserve() noexcept;

    /** Reserves and publishes a block when one is wanted and none is there;
        withdraws and frees the block when it is no longer wanted and the audio
        thread has let go of it. Returns false when a reservation failed. */
    bool service() noexcept;

    /** Bytes of the block the slot holds now. */
    std::size_t getHeldBytes() const noexcept { return blockFloats * sizeof (float); }

    // ---- audio thread ----------------------------------------------------------
    /** Says whether the slot's effect needs the block; false also lets go. */
    void setWanted (bool shouldHold) noexcept;

    /** The published block, or null when none is ready. */
    float* published() const noexcept { return offered.load (std::memory_order_acquire); }

    /** Takes the published block for use and returns it, or null when the
        block was withdrawn meanwhile. */
    float* acquire() noexcept;

    /** Stops using the block; the message thread may free it from now on. */
    void letGo() noexcept { held.store (nullptr); }

    /** True when the wanted state and the published block disagree, so the
        message thread has work to do (a failed reservation is not retried). */
    bool needsService() const noexcept;

    // ---- any thread ---------------------------------------------------------------
    bool isWanted() const noexcept { return wanted.load (std::memory_order_relaxed); }
    bool hasFailed() const noexcept { return failed.load (std::memory_order_relaxed); }
    std::size_t getBlockFloats() const noexcept { return neededFloats; }

    /** Test hook: while set, every reservation fails as if memory ran out. */
    static void failReservationsForTesting (bool shouldFail) noexcept;

private:
    bool allocateBlock() noexcept;
    void freeBlock() noexcept;

    std::unique_ptr<float[]> block; ///< message thread only
    std::size_t blockFloats = 0;    ///< message thread only
    std::size_t neededFloats = 0;
    std::atomic<float*> offered { nullptr };
    std::atomic<float*> held { nullptr };
    std::atomic<bool> wanted { false };
    std::atomic<bool> failed { false };
};

} // namespace velmor
