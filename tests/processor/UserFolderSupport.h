#pragma once

#include "presets/VelmoraPresetManager.h"
#include "services/TemporaryFolder.h"

#include <juce_core/juce_core.h>

namespace statetest
{

/** Moves the processor's per-user folder (the preset manager's data root, which
    also holds "MidiXY.xml") into a fresh temporary folder for the life of the
    object, then back to where it was. */
class ScopedUserFolder
{
public:
    ScopedUserFolder() { VelmoraPresetManager::setDataRootForTesting (folder.get()); }
    ~ScopedUserFolder() { VelmoraPresetManager::setDataRootForTesting (previousRoot); }

    const juce::File& get() const noexcept { return folder.get(); }
    juce::File settingsFile() const { return folder.child ("MidiXY.xml"); }

private:
    juce::File previousRoot{ VelmoraPresetManager::getDataRoot() };
    velmor::test::TemporaryFolder folder;

    JUCE_DECLARE_NON_COPYABLE (ScopedUserFolder)
};

} // namespace statetest
