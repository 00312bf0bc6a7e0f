/*
 * A bounded hand-over between recording threads and the diagnostics thread: pushes append under
 * the lock until a limit is reached, and takes swap the filled deque with an empty local one, so
 * the time under the lock does not grow with the number of entries.
 */
#include "services/diagnostics/DiagnosticWorkQueue.h"

namespace velmor::services::diagnostics
{

bool DiagnosticWorkQueue::pushEvent (const DiagnosticEvent& event)
{
    const juce::ScopedLock guard (lock);

    if (static_cast<int> (events.size()) >= maxQueuedEvents)
    {
        ++droppedEvents;
        return false;
    }

    events.push_back (event);
    return true;
}

bool DiagnosticWorkQueue::pushReportRequest (SupportReportRequest request)
{
    const juce::ScopedLock guard (lock);

    if (static_cast<int> (reportRequests.size()) >= maxPendingReports)
        return false;

    reportRequests.push_back (std::move (request));
    return true;
}

DiagnosticWorkQueue::TakenEvents DiagnosticWorkQueue::takeEvents()
{
    TakenEvents taken;
    const juce::ScopedLock guard (lock);
    taken.events.swap (events);
    // Zeroed under the same lock as the swap, so the count belongs to this batch: after 256 stored
    // and 3 refused events, one take yields 256 and 3.
    taken.droppedEvents = std::exchange (droppedEvents, 0);
    return taken;
}

std::deque<SupportReportRequest> DiagnosticWorkQueue::takeReportRequests()
{
    std::deque<SupportReportRequest> taken;
    const juce::ScopedLock guard (lock);
    taken.swap (reportRequests);
    return taken;
}

} // namespace velmor::services::diagnostics
