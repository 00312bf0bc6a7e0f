#pragma once

#include <atomic>

namespace velmor::standalone
{
/** A manual-reset event the start-up window's thread waits on: once signalled
    it stays signalled. Besides the flag it holds a descriptor (an eventfd) that
    becomes readable when signalled, so the window loop can wait on it together
    with its display connection. Signalled from the starting thread, read by the
    window thread. */
class ActivityStopEvent
{
public:
    ActivityStopEvent();
    ~ActivityStopEvent();
    ActivityStopEvent (const ActivityStopEvent&) = delete;
    ActivityStopEvent& operator= (const ActivityStopEvent&) = delete;

    /** False when no descriptor could be made; then no window thread is started. */
    bool isValid() const noexcept { return descriptor >= 0; }
    void signal() noexcept;
    bool isSignalled() const noexcept { return signalled.load (std::memory_order_acquire); }
    int fileDescriptor() const noexcept { return descriptor; }

private:
    int descriptor = -1;
    std::atomic<bool> signalled{ false };
};
} // namespace velmor::standalone
