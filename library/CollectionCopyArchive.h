#pragma once

#include <juce_core/juce_core.h>

namespace velmor::factoryCollection
{
class ImmutableAssetStore;
}

namespace velmor
{

/** Moves user copies of compiled collection tables out of the user wavetable
    folder, once per data root: a "<Display-Name>.wav" with its settings file
    that is byte for byte the compiled table goes to
    "Archive-Wavetables-Collection-v1/<stem>/" beside the folder, so the table
    is listed once, under its compiled id. A pair that differs in any way
    stays. The marker "VelmoraCollectionWavetablesArchived-v1.txt" is written
    once every record was handled and every move succeeded. Nothing is deleted
    or replaced. Runs under the collection-wavetables named lock; message
    thread, during the library rescan. */
void archiveCollectionCopies (const juce::File& userWavetableFolder,
                              const factoryCollection::ImmutableAssetStore& store);

/** The same with another wait for the lock than the usual 10 s. */
void archiveCollectionCopies (const juce::File& userWavetableFolder,
                              const factoryCollection::ImmutableAssetStore& store,
                              int lockWaitMs);

/** The user file name a collection table has as a copy: its display name with "-" for spaces, ".wav". */
juce::String collectionCopyFileName (const juce::String& displayName);

} // namespace velmor
