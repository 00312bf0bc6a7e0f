#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace velmor::services::diagnostics
{

/** Fixed kinds of diagnostic events. The numbers are written into the logs. */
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
    effectRemoved = 12,
};

/** The process-wide diagnostics service. Every processor instance holds a
    shared pointer to it and reports its events here; any thread may call
    recordEvent (it takes a short lock, so the audio thread never does). */
class DiagnosticService
{
public:
    struct Event
    {
        EventKind kind;
        uint32_t instance;
        double value;
        int64_t value64;
        int64_t timeMs;
    };

    static constexpr int maxQueuedEvents = 256;

    static std::shared_ptr<DiagnosticService> getSharedInstance();

    /** Increments the instance counter, records instance_created and returns the previous count. */
    uint32_t noteInstanceCreated();

    void recordEvent (EventKind kind, uint32_t instance, double value = 0.0, int64_t value64 = 0);

    uint32_t getInstanceCount() const noexcept { return instanceCounter.load(); }

    /** Takes every queued event, oldest first. */
    std::vector<Event> takeQueuedEvents();
    uint64_t getDroppedEventCount() const noexcept { return droppedEvents.load(); }

private:
    DiagnosticService() = default;

    std::atomic<uint32_t> instanceCounter { 0 };
    std::atomic<uint64_t> droppedEvents { 0 };
    std::mutex queueLock;
    std::vector<Event> queue;
};

} // namespace velmor::services::diagnostics
