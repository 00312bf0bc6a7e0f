#include "services/distribution/UpdateService.h"

#include <mutex>

namespace velmor::services::distribution
{

std::shared_ptr<UpdateService> UpdateService::getSharedInstance()
{
    static std::mutex creationLock;
    static std::weak_ptr<UpdateService> shared;

    const std::lock_guard<std::mutex> guard (creationLock);
    auto service = shared.lock();

    if (service == nullptr)
    {
        service = std::shared_ptr<UpdateService> (new UpdateService());
        shared = service;
    }

    return service;
}

} // namespace velmor::services::distribution
