#pragma once

#include <juce_core/juce_core.h>

namespace velmor::services
{

/** One folder of the per-user folder `Kelvo/Velmora` under the user's application-data folder,
    which a test program may move elsewhere so that it never touches the user's own files. The
    process-wide services keep one as a function-local static. Any thread. */
class PerUserFolder
{
public:
    explicit PerUserFolder (const char* childName)
        : child (childName)
    {
    }

    /** The folder set by setForTesting, else the per-user one. */
    juce::File get() const
    {
        {
            const juce::ScopedLock guard (lock);

            if (replacement != juce::File())
                return replacement;
        }

        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
            .getChildFile ("Kelvo")
            .getChildFile ("Velmora")
            .getChildFile (child);
    }

    /** An empty File restores the per-user folder. */
    void setForTesting (const juce::File& folder)
    {
        const juce::ScopedLock guard (lock);
        replacement = folder;
    }

private:
    const char* child;
    juce::CriticalSection lock;
    juce::File replacement;
};

} // namespace velmor::services
