/*
 * Pairs a stop flag with an eventfd, so that a thread blocked in poll wakes when signalled.
 */
#include "standalone/ActivityStopEvent.h"

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace velmor::standalone
{
ActivityStopEvent::ActivityStopEvent()
    : descriptor (eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

ActivityStopEvent::~ActivityStopEvent()
{
    if (descriptor >= 0)
        close (descriptor);
}

void ActivityStopEvent::signal() noexcept
{
    // The flag goes first, so a thread woken by the descriptor finds it set.
    signalled.store (true, std::memory_order_release);
    if (descriptor >= 0)
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = write (descriptor, &one, sizeof (one));
    }
}
} // namespace velmor::standalone
