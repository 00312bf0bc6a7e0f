/*
 * Saves a state block through a temporary file and arms the pending quit only when each step has
 * succeeded.
 */
#include "ui/shell/editor/RecoveryState.h"

#include <juce_cryptography/juce_cryptography.h>

namespace velmor::ui
{
bool saveRecoveryState (PendingInstallerQuit& pending,
                        bool allowed,
                        const juce::MemoryBlock& data,
                        const juce::File& target,
                        juce::int64 launchCount)
{
    // Disarming comes first, so no early return below can leave an earlier arming in force.
    pending.armed = false;
    if (!allowed || data.isEmpty())
        return false;
    if (!target.getParentDirectory().createDirectory().wasOk())
        return false;

    juce::TemporaryFile temporary (target);
    if (!temporary.getFile().replaceWithData (data.getData(), data.getSize()))
        return false;
    // Hashing the file as read back from disk catches a bad write while the target is still
    // untouched.
    if (juce::SHA256 (temporary.getFile()) != juce::SHA256 (data))
        return false;
    if (!temporary.overwriteTargetFileWithTemporary())
        return false;

    pending.launchCount = launchCount;
    pending.armed = true;
    return true;
}
} // namespace velmor::ui
