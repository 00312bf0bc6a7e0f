#pragma once

#include "presets/portable/PortablePackage.h"

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

/* Import of a portable package into the User library: its preset becomes a
   new file in a bank folder under "Presets/User", its wavetables WAV and
   settings files in "Wavetables" (identical ones reused, taken names given a
   content-derived alias). Every file is staged privately, verified and then
   published without overwriting; on failure what was published is removed
   again when unchanged. The playing sound is never touched. A worker thread
   of its own, or the library rescan; never the audio thread. */

namespace velmor::portable
{

/** The file work of one import; its destructor cleans up. */
struct InstallTransaction
{
    InstallTransaction() = default;
    ~InstallTransaction();

    /** Files and the digest of the bytes each is meant to hold, in order written. */
    std::vector<std::pair<juce::File, juce::String>> stagedFiles;
    std::vector<std::pair<juce::File, juce::String>> publishedFiles;
    /** Folders this import created, in order created. */
    std::vector<juce::File> createdDirectories;
    bool committed = false;

    JUCE_DECLARE_NON_COPYABLE (InstallTransaction)
};

/** Installs the package file; never throws. */
PackageResult importPresetPackage (const juce::File& package,
                                   const juce::File& userPresetFolder,
                                   const juce::File& userWavetableFolder,
                                   const juce::String& bankName);

/** The same for package bytes already read (and checked by the caller). */
PackageResult importPresetPackage (const juce::MemoryBlock& package,
                                   const juce::File& userPresetFolder,
                                   const juce::File& userWavetableFolder,
                                   const juce::String& bankName);

/** Creates the folder and its missing parents, recording each one created. */
void createDirectoryChain (const juce::File& folder, InstallTransaction& transaction);

} // namespace velmor::portable
