/*
 * Defines the POSIX calls that take a mutex or read-write lock, so that calls bound to these
 * symbols are counted before they reach the C library. Each replacement goes through
 * countAndCall(), which notes the call on the current thread and forwards it to the real function,
 * found once and then cached. ScopedLockCounter turns the thread's running total into a difference
 * since its construction. Unlock calls are not replaced.
 */
#include "support/LockGuard.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>

namespace
{

// Per-thread totals, counted only while the thread holds a counter.
thread_local int activeCounters = 0;
thread_local uint64_t threadLocks = 0;

void noteLock() noexcept
{
    if (activeCounters > 0)
        ++threadLocks;
}

/** The C library's own entry point `name`, looked up past this binary's replacement once. */
template <typename Function>
Function realFunction (std::atomic<Function>& cached, const char* name) noexcept
{
    // Two threads may both find the cache empty; they look up the same name and store the same
    // address, so no lock is needed. Taking one here would lead back into the replaced functions.
    Function function = cached.load (std::memory_order_acquire);
    if (function == nullptr)
    {
        // RTLD_NEXT skips this binary's own definition; finding that one would make the
        // replacement call itself without end.
        function = reinterpret_cast<Function> (::dlsym (RTLD_NEXT, name));
        if (function == nullptr)
            std::abort();
        cached.store (function, std::memory_order_release);
    }
    return function;
}

using MutexCall = int (*) (pthread_mutex_t*);
using MutexTimedCall = int (*) (pthread_mutex_t*, const struct timespec*);
using ReadWriteCall = int (*) (pthread_rwlock_t*);

// A null pointer is a constant initialiser, so these caches are ready even when another file's
// static constructor takes a lock before main().
std::atomic<MutexCall> realMutexLock{ nullptr };
std::atomic<MutexCall> realMutexTryLock{ nullptr };
std::atomic<MutexTimedCall> realMutexTimedLock{ nullptr };
std::atomic<ReadWriteCall> realReadLock{ nullptr };
std::atomic<ReadWriteCall> realWriteLock{ nullptr };
std::atomic<ReadWriteCall> realTryReadLock{ nullptr };
std::atomic<ReadWriteCall> realTryWriteLock{ nullptr };

/** Counts one lock taken and takes it through the C library's `name`. */
template <typename Function, typename... Arguments>
int countAndCall (std::atomic<Function>& cached, const char* name, Arguments... arguments) noexcept
{
    // Noted before the call and whatever it returns, so a try-lock that fails counts too.
    noteLock();
    return realFunction (cached, name) (arguments...);
}

} // namespace

// C linkage gives these functions the unmangled names under which the C library's callers look for
// them.
extern "C"
{

    int pthread_mutex_lock (pthread_mutex_t* mutex) noexcept
    {
        return countAndCall (realMutexLock, "pthread_mutex_lock", mutex);
    }

    int pthread_mutex_trylock (pthread_mutex_t* mutex) noexcept
    {
        return countAndCall (realMutexTryLock, "pthread_mutex_trylock", mutex);
    }

    int pthread_mutex_timedlock (pthread_mutex_t* mutex, const struct timespec* until) noexcept
    {
        return countAndCall (realMutexTimedLock, "pthread_mutex_timedlock", mutex, until);
    }

    int pthread_rwlock_rdlock (pthread_rwlock_t* lock) noexcept
    {
        return countAndCall (realReadLock, "pthread_rwlock_rdlock", lock);
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* lock) noexcept
    {
        return countAndCall (realWriteLock, "pthread_rwlock_wrlock", lock);
    }

    int pthread_rwlock_tryrdlock (pthread_rwlock_t* lock) noexcept
    {
        return countAndCall (realTryReadLock, "pthread_rwlock_tryrdlock", lock);
    }

    int pthread_rwlock_trywrlock (pthread_rwlock_t* lock) noexcept
    {
        return countAndCall (realTryWriteLock, "pthread_rwlock_trywrlock", lock);
    }

} // extern "C"

namespace velmor::test
{

ScopedLockCounter::ScopedLockCounter() noexcept
    : locksAtStart (threadLocks)
{
    ++activeCounters;
}

ScopedLockCounter::~ScopedLockCounter()
{
    --activeCounters;
}

uint64_t ScopedLockCounter::locks() const noexcept
{
    return threadLocks - locksAtStart;
}

} // namespace velmor::test
