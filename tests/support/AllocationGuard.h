#pragma once

#include <cstdint>

namespace velmor::test
{

/** Counts heap allocations made on the current thread while it is alive.

    The test binary replaces the global operator new and delete (see
    AllocationGuard.cpp); the replacement forwards to malloc and free and
    counts only on a thread that holds an active counter, so allocations made
    by other tests or other threads never show up. Scopes nest: an inner
    counter counts into itself and every enclosing one.

        velmor::test::ScopedAllocationCounter counter;
        engine.renderBlock (...);
        EXPECT_EQ (counter.allocations(), 0u);
*/
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter() noexcept;
    ~ScopedAllocationCounter();

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

    /** Calls of any operator new form on this thread since construction. */
    uint64_t allocations() const noexcept;

    /** Calls of any operator delete form (with a non-null pointer) on this thread since construction. */
    uint64_t deallocations() const noexcept;

private:
    uint64_t allocationsAtStart;
    uint64_t deallocationsAtStart;
};

} // namespace velmor::test
