#include "library/CollectionCopyArchive.h"

#include "library/LibraryFiles.h"
#include "presets/factory/FileSafety.h"
#include "presets/factory/ImmutableAssetStore.h"
#include "presets/factory/NamedLock.h"
#include "presets/factory/Sha256Text.h"

namespace velmor
{

namespace
{

constexpr const char* markerName = "VelmoraCollectionWavetablesArchived-v1.txt";
constexpr const char* archiveName = "Archive-Wavetables-Collection-v1";
/** Copies are the size of a collection WAV; nothing larger is read to compare. */
constexpr juce::int64 largestComparedFileBytes = 1048576;

bool hasContent (const juce::File& file, const juce::File& folder, uint64_t size, const char* digest)
{
    juce::MemoryBlock bytes;
    return file.existsAsFile() && isFileInsideFolder (file, folder) && (uint64_t) file.getSize() == size &&
           readFileBounded (file, largestComparedFileBytes, bytes) == BoundedReadResult::ok &&
           sha256Hex (bytes) == juce::String (digest);
}

enum class CopyOutcome
{
    notACopy,
    moved,
    moveFailed,
    archiveUnusable
};

/** Moves one identical pair into a fresh subfolder of the archive. */
CopyOutcome archivePair (const juce::File& wav, const juce::File& settings, const juce::File& root)
{
    const auto archive = root.getChildFile (archiveName);

    if (isLinkOrReparsePoint (archive) || !archive.createDirectory() || !archive.isAChildOf (root))
        return CopyOutcome::archiveUnusable;

    // The stem as it is, then "<stem>2", "<stem>3", ...: never a folder that exists.
    const auto subfolder = archive.getNonexistentChildFile (wav.getFileNameWithoutExtension(), {}, false);

    if (!subfolder.createDirectory() || !subfolder.isAChildOf (archive))
        return CopyOutcome::archiveUnusable;

    if (!moveFileWithoutReplacing (wav, subfolder.getChildFile (wav.getFileName())))
        return CopyOutcome::moveFailed;

    if (!moveFileWithoutReplacing (settings, subfolder.getChildFile (settings.getFileName())))
    {
        moveFileWithoutReplacing (subfolder.getChildFile (wav.getFileName()), wav);
        return CopyOutcome::moveFailed;
    }

    return CopyOutcome::moved;
}

} // namespace

juce::String collectionCopyFileName (const juce::String& displayName)
{
    return displayName.replaceCharacter (' ', '-') + ".wav";
}

void archiveCollectionCopies (const juce::File& folder,
                              const factoryCollection::ImmutableAssetStore& store,
                              int lockWaitMs)
{
    const auto root = folder.getParentDirectory();
    const auto marker = root.getChildFile (markerName);

    if (marker.existsAsFile() || isLinkOrReparsePoint (root) || isLinkOrReparsePoint (folder))
        return;

    NamedLock lock (root, lockNameFor (lockFamily::collectionWavetables, root));
    if (!lock.enter (lockWaitMs))
        return;

    // The folder must lie directly in the root; a canonical check of a folder
    // against its own parent is the file check of the folder's name.
    if (marker.existsAsFile() || !isFileInsideFolder (folder, root))
        return;

    bool allMoved = true;

    for (const auto& record : store.records())
    {
        const auto wav = folder.getChildFile (collectionCopyFileName (record.displayName));
        const auto settings = wav.withFileExtension ("velmorawt");

        if (!hasContent (wav, folder, record.wavSize, record.wavDigest) ||
            !hasContent (settings, folder, record.settingsSize, record.settingsDigest))
            continue;

        const auto outcome = archivePair (wav, settings, root);

        if (outcome == CopyOutcome::archiveUnusable)
            return;

        allMoved = allMoved && outcome == CopyOutcome::moved;
    }

    if (allMoved)
        marker.create();
}

void archiveCollectionCopies (const juce::File& folder, const factoryCollection::ImmutableAssetStore& store)
{
    archiveCollectionCopies (folder, store, lockFamily::fileWorkWaitMs);
}

} // namespace velmor
