#pragma once

#include <memory>

namespace velmor::services::distribution
{

/** The process-wide update service. Created on first use. */
class UpdateService
{
public:
    static std::shared_ptr<UpdateService> getSharedInstance();

private:
    UpdateService() = default;
};

} // namespace velmor::services::distribution
