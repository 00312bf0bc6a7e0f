/*
 * Replaces the global operator new and delete and keeps per-thread totals of the calls made while
 * a ScopedAllocationCounter is alive on that thread. The allocating forms go through helpers that
 * note the call and then ask malloc or aligned_alloc for memory; the deleting forms all end in
 * release(). The totals are never reset: a counter stores them at construction and reports the
 * difference, which is what lets scopes nest. Totals and active count are thread-local, so a
 * counter has to be read and destroyed on the thread that made it.
 */
#include "support/AllocationGuard.h"

#include <cstdlib>
#include <new>

namespace
{

// Per-thread totals, counted only while the thread holds a counter.
thread_local int activeCounters = 0;
thread_local uint64_t threadAllocations = 0;
thread_local uint64_t threadDeallocations = 0;

void noteAllocation() noexcept
{
    if (activeCounters > 0)
        ++threadAllocations;
}

void noteDeallocation (void* pointer) noexcept
{
    if (pointer != nullptr && activeCounters > 0)
        ++threadDeallocations;
}

void* allocateOrNull (std::size_t size) noexcept
{
    noteAllocation();
    // malloc (0) may return null, which allocateOrThrow() would take for a failure, so an empty
    // request asks for one byte.
    return std::malloc (size == 0 ? 1 : size);
}

void* allocateAlignedOrNull (std::size_t size, std::align_val_t alignment) noexcept
{
    noteAllocation();
    const auto align = static_cast<std::size_t> (alignment);
    // Rounds up to a multiple of the alignment, as aligned_alloc may demand: 20 bytes at alignment
    // 16 give (20 + 15) / 16 * 16 = 32, and 0 bytes give 16.
    const std::size_t rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;
    return std::aligned_alloc (align, rounded);
}

void* allocateOrThrow (std::size_t size)
{
    if (void* pointer = allocateOrNull (size))
        return pointer;
    throw std::bad_alloc();
}

void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
{
    if (void* pointer = allocateAlignedOrNull (size, alignment))
        return pointer;
    throw std::bad_alloc();
}

// free() accepts memory from both malloc and aligned_alloc, so the plain and the aligned deletes
// can share this path.
void release (void* pointer) noexcept
{
    noteDeallocation (pointer);
    std::free (pointer);
}

} // namespace

namespace velmor::test
{

ScopedAllocationCounter::ScopedAllocationCounter() noexcept
    : allocationsAtStart (threadAllocations), deallocationsAtStart (threadDeallocations)
{
    // A count rather than a flag: when an inner counter ends, the outer one must go on counting.
    ++activeCounters;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    --activeCounters;
}

uint64_t ScopedAllocationCounter::allocations() const noexcept
{
    // With 2 allocations before an inner counter starts and 3 after, the inner one reports 3 and
    // the outer one 5.
    return threadAllocations - allocationsAtStart;
}

uint64_t ScopedAllocationCounter::deallocations() const noexcept
{
    return threadDeallocations - deallocationsAtStart;
}

} // namespace velmor::test

// Replacements of every global allocation form, compiled into the test binary only.
void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull (size); }
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow (size, alignment); }
void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateAlignedOrNull (size, alignment);
}
void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateAlignedOrNull (size, alignment);
}

void operator delete (void* pointer) noexcept { release (pointer); }
void operator delete[] (void* pointer) noexcept { release (pointer); }
void operator delete (void* pointer, std::size_t) noexcept { release (pointer); }
void operator delete[] (void* pointer, std::size_t) noexcept { release (pointer); }
void operator delete (void* pointer, const std::nothrow_t&) noexcept { release (pointer); }
void operator delete[] (void* pointer, const std::nothrow_t&) noexcept { release (pointer); }
void operator delete (void* pointer, std::align_val_t) noexcept { release (pointer); }
void operator delete[] (void* pointer, std::align_val_t) noexcept { release (pointer); }
void operator delete (void* pointer, std::size_t, std::align_val_t) noexcept { release (pointer); }
void operator delete[] (void* pointer, std::size_t, std::align_val_t) noexcept { release (pointer); }
void operator delete (void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { release (pointer); }
void operator delete[] (void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { release (pointer); }
