#pragma once

#include "processor/MidiXyFile.h"
#include "services/TemporaryFolder.h"

#include <juce_core/juce_core.h>

namespace statetest
{

/** The per-user folder that every processor of the test program uses unless a
    test moves it (set up by UserFolderEnvironment.cpp). */
inline juce::File& runWideUserFolder()
{
    static juce::File folder;
    return folder;
}

/** Moves the processor's per-user folder into a fresh temporary folder for the
    life of the object, then back to the run-wide one. */
class ScopedUserFolder
{
public:
    ScopedUserFolder() { velmor::midixy::setUserFolderForTesting (folder.get()); }
    ~ScopedUserFolder() { velmor::midixy::setUserFolderForTesting (runWideUserFolder()); }

    const juce::File& get() const noexcept { return folder.get(); }
    juce::File settingsFile() const { return folder.child ("MidiXY.xml"); }

private:
    velmor::test::TemporaryFolder folder;

    JUCE_DECLARE_NON_COPYABLE (ScopedUserFolder)
};

} // namespace statetest
