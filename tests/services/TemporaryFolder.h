#pragma once

#include <juce_core/juce_core.h>

namespace velmor::test
{

/** A fresh, empty folder in the system's temporary folder, deleted with everything in it at scope end.
    The name is a random UUID: tests run as parallel
    processes, and a "next free name" would be handed to two of them at once. */
class TemporaryFolder
{
public:
    TemporaryFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("velmora-test-" + juce::Uuid().toDashedString()))
    {
        folder.createDirectory();
    }

    ~TemporaryFolder() { folder.deleteRecursively(); }

    const juce::File& get() const noexcept { return folder; }
    juce::File child (const juce::String& name) const { return folder.getChildFile (name); }

private:
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (TemporaryFolder)
};

} // namespace velmor::test
