#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <deque>

namespace velmor::services::diagnostics
{

/** The fixed kinds of diagnostic events. The numbers are stable; the log shows
    each kind by the name that eventKindName returns. */
enum class EventKind : int
{
    instanceCreated = 0,
    instanceClosed = 1,
    prepared = 2,
    released = 3,
    stateSaved = 4,
    stateLoaded = 5,
    stateRejected = 6,
    soundStateApplied = 7,
    presetSaved = 8,
    editorOpened = 9,
    editorClosed = 10,
    effectAdded = 11,
    effectRemoved = 12,
};

/** The log word of a kind, for example "instance_created"; "unknown" for a number outside the set. */
const char* eventKindName (EventKind kind) noexcept;

/** One queued event: what happened to which processor instance, two values and
    the wall-clock time in milliseconds at which it was queued. */
struct DiagnosticEvent
{
    EventKind kind = EventKind::instanceCreated;
    int instance = 0;
    double a = 0.0;
    double b = 0.0;
    int64_t timeMs = 0;
};

/** One log line, ending in "\n": time, instance, kind name, and both values
    with exactly two decimals. */
juce::String formatEventLine (const DiagnosticEvent& event);

/** The text of one batch: a line per event in order, then "queue_dropped=N"
    when events were refused since the last batch. Empty when there is nothing. */
juce::String formatEventBatch (const std::deque<DiagnosticEvent>& events, int droppedEvents);

} // namespace velmor::services::diagnostics
