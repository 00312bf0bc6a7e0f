#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

namespace velmor
{

/** One zeroed block of sample memory that exists only while its owner wants
    it, reserved and freed off the audio thread.

    The audio thread says whether its owner needs the block (setWanted); the
    message thread then reserves or frees the block (service) and hands a
    reserved block over by publishing its address. The audio thread takes a
    published block with acquire() and lets go of it with letGo(); the message
    thread frees a block only once it is no longer published and the audio
    thread does not hold it, so no sample is ever read from freed storage and
    the audio thread never allocates.

    The block is aligned for any sample type (it comes from operator new[]),
    and every byte starts at 0, so it may hold floats and doubles side by side.

    A failed reservation leaves the owner without a block and is reported
    (hasFailed) instead of ending the program. */
class OnDemandBlock
{
public:
    OnDemandBlock() = default;
    OnDemandBlock (const OnDemandBlock&) = delete;
    OnDemandBlock& operator= (const OnDemandBlock&) = delete;

    // ---- message thread ------------------------------------------------------
    /** Sets the bytes a block holds. A block of another size is freed; the
        audio thread must not run (prepare). */
    void setBlockSize (std::size_t byteCount) noexcept;

    /** Reserves a block of the set size, all 0, publishes it and marks it
        wanted. Returns false (and holds nothing) when memory ran out. The
        audio thread must not run (prepare of a stand-alone owner). */
    bool reserve() noexcept;

    /** Reserves and publishes a block when one is wanted and none is there;
        withdraws and frees the block when it is no longer wanted and the audio
        thread has let go of it. Returns false when a reservation failed. */
    bool service() noexcept;

    /** Bytes of the block held now. */
    std::size_t getHeldBytes() const noexcept { return heldBytes; }

    // ---- audio thread ----------------------------------------------------------
    /** Says whether the owner needs the block; false also lets go. */
    void setWanted (bool shouldHold) noexcept;

    /** The published block, or null when none is ready. */
    std::byte* published() const noexcept { return offered.load (std::memory_order_acquire); }

    /** Takes the published block for use and returns it, or null when the
        block was withdrawn meanwhile. */
    std::byte* acquire() noexcept;

    /** Stops using the block; the message thread may free it from now on. */
    void letGo() noexcept { held.store (nullptr); }

    /** True when the wanted state and the published block disagree, so the
        message thread has work to do (a failed reservation is not retried). */
    bool needsService() const noexcept;

    // ---- any thread ---------------------------------------------------------------
    bool isWanted() const noexcept { return wanted.load (std::memory_order_relaxed); }
    bool hasFailed() const noexcept { return failed.load (std::memory_order_relaxed); }
    std::size_t getBlockBytes() const noexcept { return neededBytes; }

    /** Test hook: while set, every reservation fails as if memory ran out. */
    static void failReservationsForTesting (bool shouldFail) noexcept;

private:
    bool allocateBlock() noexcept;
    void freeBlock() noexcept;

    std::unique_ptr<std::byte[]> block; ///< message thread only
    std::size_t heldBytes = 0;          ///< message thread only
    std::size_t neededBytes = 0;
    std::atomic<std::byte*> offered{ nullptr };
    std::atomic<std::byte*> held{ nullptr };
    std::atomic<bool> wanted{ false };
    std::atomic<bool> failed{ false };
};

} // namespace velmor
