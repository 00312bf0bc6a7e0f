/*
 * Turns diagnostic events into log text. A batch is built by formatting the events one after
 * another, each with its word from the name table, and ends with a count when events were refused.
 * No state is kept between calls.
 */
#include "services/diagnostics/DiagnosticEvent.h"

#include <array>
#include <cinttypes>
#include <cstdio>

namespace velmor::services::diagnostics
{

namespace
{
    // A kind's number is its position here, so the order must follow EventKind: effectRemoved = 12
    // reads the last of the 13 entries.
    constexpr std::array<const char*, 13> kindNames {
        "instance_created", "instance_closed", "prepared",      "released",     "state_saved",
        "state_loaded",     "state_rejected",  "sound_state_applied", "preset_saved", "editor_opened",
        "editor_closed",    "effect_added",    "effect_removed",
    };

    // Long enough for the time stamp, two doubles printed in full and the longest name.
    constexpr size_t lineBufferBytes = 768;
} // namespace

const char* eventKindName (EventKind kind) noexcept
{
    const auto index = static_cast<int> (kind);

    if (index < 0 || index >= static_cast<int> (kindNames.size()))
        return "unknown";

    return kindNames[static_cast<size_t> (index)];
}

juce::String formatEventLine (const DiagnosticEvent& event)
{
    // The longest line is about 700 characters: 313 for each of two doubles at full range, the
    // rest for time, instance, name and labels.
    std::array<char, lineBufferBytes> line {};
    std::snprintf (line.data(), line.size(), "%" PRId64 " instance=%d event=%s a=%.2f b=%.2f\n", event.timeMs,
                   event.instance, eventKindName (event.kind), event.a, event.b);
    return juce::String (line.data());
}

juce::String formatEventBatch (const std::deque<DiagnosticEvent>& events, int droppedEvents)
{
    juce::String batch;

    for (const auto& event : events)
        batch << formatEventLine (event);

    if (droppedEvents > 0)
        batch << "queue_dropped=" << droppedEvents << "\n";

    return batch;
}

} // namespace velmor::services::diagnostics
