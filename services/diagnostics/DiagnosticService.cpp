#include "services/diagnostics/DiagnosticService.h"

#include <chrono>

namespace velmor::services::diagnostics
{

std::shared_ptr<DiagnosticService> DiagnosticService::getSharedInstance()
{
    static std::mutex creationLock;
    static std::weak_ptr<DiagnosticService> shared;

    const std::lock_guard<std::mutex> guard (creationLock);
    auto service = shared.lock();

    if (service == nullptr)
    {
        service = std::shared_ptr<DiagnosticService> (new DiagnosticService());
        shared = service;
    }

    return service;
}

uint32_t DiagnosticService::noteInstanceCreated()
{
    const auto instance = instanceCounter.fetch_add (1);
    recordEvent (EventKind::instanceCreated, instance);
    return instance;
}

void DiagnosticService::recordEvent (EventKind kind, uint32_t instance, double value, int64_t value64)
{
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds> (
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();

    const std::lock_guard<std::mutex> guard (queueLock);

    if (static_cast<int> (queue.size()) >= maxQueuedEvents)
    {
        droppedEvents.fetch_add (1);
        return;
    }

    queue.push_back ({ kind, instance, value, value64, static_cast<int64_t> (now) });
}

std::vector<DiagnosticService::Event> DiagnosticService::takeQueuedEvents()
{
    const std::lock_guard<std::mutex> guard (queueLock);
    std::vector<Event> taken;
    taken.swap (queue);
    return taken;
}

} // namespace velmor::services::diagnostics
