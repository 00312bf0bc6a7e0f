#pragma once

#include "services/diagnostics/DiagnosticEvent.h"

#include <juce_core/juce_core.h>

#include <deque>
#include <functional>

namespace velmor::services::diagnostics
{

/** A support report waiting to be written: the ZIP to write, the system text
    that becomes "system.txt", and the callback that receives the result. */
struct SupportReportRequest
{
    juce::File target;
    juce::String text;
    std::function<void (bool)> onDone;
};

/** What the diagnostics thread has still to do: queued events, the count of
    events refused because the queue was full, and pending support reports.

    Any thread may add; the diagnostics thread takes everything at once. One
    lock guards all three and is held only to append or to swap, so a
    recording thread never waits for file work. The audio thread never calls
    in here. */
class DiagnosticWorkQueue
{
public:
    /** More events than this at once are counted, not stored. */
    static constexpr int maxQueuedEvents = 256;

    /** More report requests than this at once are refused. */
    static constexpr int maxPendingReports = 2;

    /** Appends the event, or counts it as dropped when the queue is full. Returns true when stored. */
    bool pushEvent (const DiagnosticEvent& event);

    /** Appends the request unless maxPendingReports are already waiting. Returns true when stored. */
    bool pushReportRequest (SupportReportRequest request);

    struct TakenEvents
    {
        std::deque<DiagnosticEvent> events;
        int droppedEvents = 0;
    };

    /** Takes every queued event and the dropped count, leaving both empty. */
    TakenEvents takeEvents();

    /** Takes every pending report request, oldest first. */
    std::deque<SupportReportRequest> takeReportRequests();

private:
    juce::CriticalSection lock;
    std::deque<DiagnosticEvent> events;
    std::deque<SupportReportRequest> reportRequests;
    int droppedEvents = 0;
};

} // namespace velmor::services::diagnostics
