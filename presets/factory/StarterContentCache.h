#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/* The starter content cache: a verified copy of the starter archive's files
   in "FactoryContent/<first 24 digest digits>" under the data root, which the
   library lists as ordinary files. Instances sharing the data root publish it
   under a named lock through a private staging folder and one rename; a copy
   that no longer verifies is moved aside whole as "damaged-..." and published
   again, so readers only ever see a complete folder or none. */

namespace velmor
{

/** Longest entry of the starter archive (and manifest) read: 4 MiB less one byte. */
inline constexpr juce::int64 largestStarterEntryBytes = 4194303;

/** The verified cache folder for the archive, unpacking it when it is missing
    or damaged; an empty file on any failure (the reason goes to standard error
    when VELMORA_FACTORY_CACHE_DIAGNOSTICS is "1"). An intact cache is returned
    without writing anything. Message thread. */
juce::File materialiseFactoryContentCache (const juce::File& dataRoot,
                                           const void* archiveBytes,
                                           size_t archiveSize,
                                           const juce::String& archiveDigest);

/** The same with another wait for the lock than the usual 10 s. */
juce::File materialiseFactoryContentCache (const juce::File& dataRoot,
                                           const void* archiveBytes,
                                           size_t archiveSize,
                                           const juce::String& archiveDigest,
                                           int lockWaitMs);

/** True when the folder holds the archive's manifest text and every file the
    manifest lists (the members of its "files" object) with its digest. A folder verified before in this process
    is trusted while its files keep their sizes and modification times. On a
    failure after the manifest comparison the reason goes into `error`. */
bool verifyFactoryContentFolder (const juce::File& folder,
                                 const juce::String& archiveManifestText,
                                 const juce::NamedValueSet& files,
                                 juce::String& error);

/** Forgets every folder verified so far, as a new process would. For tests. */
void forgetVerifiedFactoryContentFolders();

} // namespace velmor
