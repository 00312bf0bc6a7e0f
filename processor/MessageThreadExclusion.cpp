/*
 * Takes the message manager's lock for a thread that needs it and gives it back, with `held`
 * recording whether there is anything to give back.
 */
#include "processor/MessageThreadExclusion.h"

namespace velmor
{

namespace
{

bool messageThreadMustBeParked() noexcept
{
    const auto* manager = juce::MessageManager::getInstanceWithoutCreating();

    return manager != nullptr && !manager->hasStopMessageBeenSent() && !manager->isThisTheMessageThread() &&
           !manager->currentThreadHasLockedMessageManager();
}

} // namespace

void MessageThreadExclusion::acquire() noexcept
{
    // Calls are not counted: a second acquire does nothing, and one release ends the hold.
    if (held || !messageThreadMustBeParked())
        return;

    lock.enter();
    held = true;
}

void MessageThreadExclusion::release() noexcept
{
    if (!held)
        return;

    held = false;
    lock.exit();
}

} // namespace velmor
