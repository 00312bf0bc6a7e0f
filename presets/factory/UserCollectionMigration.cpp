// Earlier releases copied the collection's presets as files into the user
// preset folder; the compiled bank now carries the same sounds, so unchanged
// copies move to an archive folder once, and copies the user edited stay.

#include "presets/factory/UserCollectionMigration.h"

#include "presets/factory/FileSafety.h"
#include "presets/factory/NamedLock.h"
#include "presets/factory/Sha256Text.h"

namespace velmor
{

namespace
{

constexpr const char* kSeedMarker = "VelmoraCollectionSeed-v1.txt";
constexpr const char* kArchivedMarker = "VelmoraCollectionArchived-v1.txt";
constexpr const char* kArchiveFolder = "Archive-User-Collection-1.0.59";
constexpr const char* kCollectionFolderPrefix = "Velmora Collection";
/** A seeded copy is a small document; anything larger is not one of them. */
constexpr juce::int64 kMaximumSeededCopyBytes = 1024 * 1024;

bool isCollectionFolderName (const juce::String& name)
{
    const auto rest = name.substring (juce::String (kCollectionFolderPrefix).length());
    return name.startsWith (kCollectionFolderPrefix) && (rest.isEmpty() || rest.containsOnly ("0123456789"));
}

/** The digest of a file's bytes; all zeros when it cannot be read. */
std::string digestOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (readFileBounded (file, kMaximumSeededCopyBytes, bytes) != BoundedReadResult::ok)
        return std::string (64, '0');
    return sha256Hex (bytes.getData(), bytes.getSize());
}

/** The archive folder exists (made here when absent), is no link and lies directly in the presets folder. */
bool archiveIsUsable (const juce::File& archive, const juce::File& presetsFolder)
{
    if (isLinkOrReparsePoint (archive))
        return false;
    if (!archive.isDirectory() && !archive.createDirectory())
        return false;
    return isFileInsideFolder (archive, presetsFolder);
}

enum class FolderResult
{
    done,
    stopped ///< the archive could not be used: the whole run ends, no marker
};

FolderResult
archiveFolder (const juce::File& folder, const juce::File& archive, const juce::File& presetsFolder, bool& allMoved)
{
    for (size_t row = 0; row < seededCollectionFileCount; ++row)
    {
        const auto file = folder.getChildFile (seededCollectionFiles[row].fileName);

        if (!file.existsAsFile() || isLinkOrReparsePoint (file) || !isFileInsideFolder (file, folder))
            continue;

        if (digestOf (file) != seededCollectionFiles[row].digest)
            continue;

        if (!archiveIsUsable (archive, presetsFolder))
            return FolderResult::stopped;

        // A name that another process takes between choosing and moving is never replaced.
        const auto target =
            archive.getNonexistentChildFile (file.getFileNameWithoutExtension(), file.getFileExtension(), true);
        if (!renameWithoutReplacing (file, target))
            allMoved = false;
    }

    return FolderResult::done;
}

} // namespace

void migrateUserCollection (const juce::File& dataRoot, const juce::File& presetsFolder, const juce::File& userFolder)
{
    const auto archivedMarker = presetsFolder.getChildFile (kArchivedMarker);

    if (!presetsFolder.getChildFile (kSeedMarker).existsAsFile() || archivedMarker.existsAsFile() ||
        isLinkOrReparsePoint (presetsFolder) || isLinkOrReparsePoint (userFolder))
        return;

    NamedLock lock (dataRoot, lockNameFor (lockFamily::userCollection, presetsFolder));
    if (!lock.enter (lockFamily::fileWorkWaitMs))
        return;

    if (archivedMarker.existsAsFile() || !isFileInsideFolder (userFolder, presetsFolder))
        return;

    const auto archive = presetsFolder.getChildFile (kArchiveFolder);
    bool allMoved = true;

    for (const auto& item : juce::RangedDirectoryIterator (
             userFolder, false, juce::String (kCollectionFolderPrefix) + "*", juce::File::findDirectories))
    {
        const auto folder = item.getFile();

        if (!isCollectionFolderName (folder.getFileName()) || isLinkOrReparsePoint (folder) ||
            !isFileInsideFolder (folder, userFolder))
            continue;

        if (archiveFolder (folder, archive, presetsFolder, allMoved) == FolderResult::stopped)
            return;
    }

    if (allMoved)
        archivedMarker.create();
}

} // namespace velmor
