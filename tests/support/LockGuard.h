#pragma once

#include <cstdint>

namespace velmor::test
{

/** Counts the locks the current thread takes while it is alive.

    The test binary replaces the POSIX mutex and read-write lock entry points
    (see LockGuard.cpp) with versions that forward to the C library's and
    count, on a thread that holds an active counter, every attempt to take a
    lock: juce::CriticalSection, std::mutex and the message queue's lock all
    go through them. Other threads and other tests never show up. Scopes nest
    as the allocation counter's do. Spin locks built on atomics are not seen.

        velmor::test::ScopedLockCounter locks;
        processor.processBlock (buffer, midi);
        EXPECT_EQ (locks.locks(), 0u);
*/
class ScopedLockCounter
{
public:
    ScopedLockCounter() noexcept;
    ~ScopedLockCounter();

    ScopedLockCounter (const ScopedLockCounter&) = delete;
    ScopedLockCounter& operator= (const ScopedLockCounter&) = delete;

    /** Lock, try-lock and timed-lock calls on this thread since construction. */
    uint64_t locks() const noexcept;

private:
    uint64_t locksAtStart;
};

} // namespace velmor::test
