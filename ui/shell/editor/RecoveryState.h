#pragma once

#include <juce_core/juce_core.h>

namespace velmor::ui
{
/** Armed when the sound was saved before an installer starts: the stand-alone
    program then quits once the installer has been opened that many times. */
struct PendingInstallerQuit
{
    bool armed = false;
    juce::int64 launchCount = 0;
};

/** Writes the processor's state block so that the target is either the complete
    new content or unchanged (temporary file, digest check, then move), and arms
    the quit on success. Message thread. */
bool saveRecoveryState (PendingInstallerQuit& pending,
                        bool allowed,
                        const juce::MemoryBlock& data,
                        const juce::File& target,
                        juce::int64 launchCount);
} // namespace velmor::ui
