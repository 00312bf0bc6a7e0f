#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace velmor::services
{

/** Process-wide holder of one service.

    The slot keeps only a weak pointer: the service lives while some owner
    (a processor, an editor) holds a shared pointer to it, and the next caller
    after the last owner let go gets a freshly built service. Callers keep the
    slot as a function-local static. Any thread may call getOrCreate; the
    spin lock is held while a new service is built. */
template <typename Service>
class SharedServiceSlot
{
public:
    /** Returns the living service, or one made by makeService (which the slot then remembers). */
    template <typename Factory>
    std::shared_ptr<Service> getOrCreate (Factory&& makeService)
    {
        const juce::SpinLock::ScopedLockType guard (lock);

        if (auto living = service.lock())
            return living;

        std::shared_ptr<Service> created = makeService();
        service = created;
        return created;
    }

private:
    juce::SpinLock lock;
    std::weak_ptr<Service> service;
};

} // namespace velmor::services
