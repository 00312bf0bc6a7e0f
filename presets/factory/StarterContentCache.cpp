/*
 * Turns a starter archive held in memory into a folder on disk that is handed out only after its
 * files match the digests in the archive's manifest. A run takes the lock, reads the manifest and
 * tries the existing folder first. If that fails, it unpacks into a staging folder, verifies it,
 * moves the old folder aside and renames the new one into place. A process-wide memo of sizes and
 * times, shared by the runs and guarded by its own lock, spares later calls the hashing.
 */
#include "presets/factory/StarterContentCache.h"

#include "presets/factory/FileSafety.h"
#include "presets/factory/NamedLock.h"
#include "presets/factory/Sha256Text.h"
#include "presets/factory/OutsideJson.h"

#include <cstdio>
#include <map>
#include <optional>
#include <vector>

namespace velmor
{

namespace
{

constexpr const char* manifestName = "manifest.json";
constexpr const char* diagnosticsVariable = "VELMORA_FACTORY_CACHE_DIAGNOSTICS";
// Part of the on-disk layout: with another count, existing cache folders would no longer be found
// and the archive would be unpacked again.
constexpr int targetNameDigits = 24;
constexpr int diagnosticTagDigits = 12;
constexpr int uniqueNameDigits = 16;
/** Folders the verification memo holds before it starts again from empty. */
constexpr size_t memoFolderLimit = 64;

// Size and time of a file as they were just after its digest matched; paths are relative, so the
// record stays valid when the folder is renamed.
struct VerifiedFile
{
    juce::String relativePath;
    juce::int64 sizeBytes = 0;
    juce::int64 modifiedMs = 0;
};

/** Folders whose files were hashed in this process, by full path. */
struct VerificationMemo
{
    juce::CriticalSection lock;
    std::map<juce::String, std::vector<VerifiedFile>> folders;
};

VerificationMemo& memo()
{
    static VerificationMemo instance;
    return instance;
}

/** The published folder holds the files verified in its staging folder: the
    rename keeps their sizes and times, so the memo follows the folder. */
void rememberUnder (const juce::File& from, const juce::File& to)
{
    // Only the map key changes; the file list moves along uncopied. Without this step the first
    // check of the published folder would hash everything again.
    auto& verified = memo();
    const juce::ScopedLock scope (verified.lock);
    auto node = verified.folders.extract (from.getFullPathName());

    if (!node.empty())
    {
        node.key() = to.getFullPathName();
        verified.folders.insert (std::move (node));
    }
}

// The cheap check in place of hashing: it stops at the first file that is unsafe, missing, or
// different in size or time.
bool stillAsVerified (const juce::File& folder, const std::vector<VerifiedFile>& files)
{
    for (const auto& remembered : files)
    {
        const auto file = folder.getChildFile (remembered.relativePath);

        if (!isSafeArchiveEntryPath (folder, remembered.relativePath) || !file.existsAsFile() ||
            file.getSize() != remembered.sizeBytes ||
            file.getLastModificationTime().toMilliseconds() != remembered.modifiedMs)
            return false;
    }

    return true;
}

// Gives nullopt for a file that is over the limit or unreadable, which keeps such a file distinct
// from an empty one.
std::optional<juce::String> readBoundedText (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (readFileBounded (file, largestStarterEntryBytes, bytes) != BoundedReadResult::ok)
        return std::nullopt;
    return bytes.toString();
}

/** A child of `parent` named prefix + 16 random hexadecimal digits that does not exist yet. */
juce::File freshChild (const juce::File& parent, const juce::String& prefix)
{
    const auto name = prefix + juce::Uuid().toString().substring (0, uniqueNameDigits);
    auto candidate = parent.getChildFile (name);

    // Suffixes are added to the first name, so a taken "staging-<digits>" is followed by
    // "staging-<digits>2", then "staging-<digits>3". The link test also catches a link that points
    // nowhere.
    for (int suffix = 2; candidate.exists() || isLinkOrReparsePoint (candidate); ++suffix)
        candidate = parent.getChildFile (name + juce::String (suffix));

    return candidate;
}

/** What one cache run found in the archive before anything is written. */
struct ArchiveManifest
{
    juce::String text;
    juce::var parsed;
    // Borrowed from `parsed`, which must stay alive and unchanged while this pointer is used.
    juce::DynamicObject* files = nullptr;
};

/** One run of the cache: its folders, its message and its clean-up. */
class CacheRun
{
public:
    // The archive reads straight from the caller's bytes without copying them, so they must
    // outlive the run.
    CacheRun (const juce::File& dataRoot, const void* bytes, size_t size, const juce::String& digest)
        : cacheRoot (dataRoot.getChildFile ("FactoryContent"))
        , target (cacheRoot.getChildFile (digest.substring (0, targetNameDigits)))
        , archive (new juce::MemoryInputStream (bytes, size, false), true)
        , tag (digest.substring (0, diagnosticTagDigits))
    {
    }

    juce::File run (NamedLock& lock, int lockWaitMs)
    {
        if (!lock.enter (lockWaitMs))
            return fail ("Cache lock unavailable");

        if (!readManifest())
            return {};

        // Comes before any folder is created, so an intact cache needs no write access.
        if (verifyFactoryContentFolder (target, manifest.text, manifest.files->getProperties(), error))
            return target;

        if (!cacheRoot.createDirectory() || isLinkOrReparsePoint (cacheRoot))
            return fail ("Unsafe cache parent");

        staging = freshChild (cacheRoot, "staging-");

        if (!staging.isAChildOf (cacheRoot) || !staging.createDirectory())
            return fail ("Cannot create staging directory");

        // The order matters: the old target is moved aside only once the staged copy has passed
        // its own check, and the rename needs the name to be free. The first step that fails skips
        // the rest.
        if (!unpackIntoStaging() ||
            !verifyFactoryContentFolder (staging, manifest.text, manifest.files->getProperties(), error) ||
            !quarantineTarget() || !renameWithoutReplacing (staging, target))
            return failAfterStaging();

        rememberUnder (staging, target);
        return target;
    }

private:
    juce::File fail (const juce::String& message)
    {
        refuse (message);
        return {};
    }

    bool refuse (const juce::String& message)
    {
        error = message;
        report();
        return false;
    }

    // Removes the staging folder after checking again that it lies in the cache root and is no
    // link, since the delete is recursive.
    juce::File failAfterStaging()
    {
        if (staging.isAChildOf (cacheRoot) && !isLinkOrReparsePoint (staging))
            staging.deleteRecursively (false);

        // Moving the old folder aside and the final rename set no message of their own, so they
        // get this general one.
        if (error.isEmpty())
            error = "Cache publication failed";

        report();
        return {};
    }

    void report() const
    {
        if (juce::SystemStats::getEnvironmentVariable (diagnosticsVariable, {}) == "1")
            std::fprintf (stderr, "Factory cache %s: %s\n", tag.toRawUTF8(), error.toRawUTF8());
    }

    bool readManifest()
    {
        const auto index = archive.getIndexOfFileName (manifestName, false);
        if (index < 0)
            return refuse ("Manifest entry missing");

        const std::unique_ptr<juce::InputStream> stream (archive.createStreamForEntry (index));
        if (stream == nullptr)
            return refuse ("Manifest stream unavailable");

        // An oversized manifest is not read; `parsed` then stays void and the schema test below
        // refuses it.
        if (archive.getEntry (index)->uncompressedSize <= largestStarterEntryBytes)
        {
            manifest.text = stream->readEntireStreamAsString();
            manifest.parsed = velmor::parseOutsideJson (manifest.text);
        }

        const auto& schema = manifest.parsed["schema"];
        const auto& files = manifest.parsed["files"];
        manifest.files = files.isArray() ? nullptr : files.getDynamicObject();

        // The type is tested before the cast because a var holding the text "1" or 1.0 would also
        // convert to 1. The extra entry is the manifest itself: three listed files need exactly
        // four entries.
        if (!(schema.isInt() || schema.isInt64()) || (int) schema != 1 || manifest.files == nullptr ||
            archive.getNumEntries() != manifest.files->getProperties().size() + 1)
            return refuse ("Manifest schema or entry count mismatch");

        return true;
    }

    // Only sets the message; failAfterStaging() reports it, so it is printed once.
    bool refuseEntry (const juce::ZipFile::ZipEntry* entry, bool safe, bool listed)
    {
        error = "Invalid archive entry: ";
        if (entry == nullptr)
            error << "null";
        else
            error << entry->filename << " safe=" << (safe ? 1 : 0) << " listed=" << (listed ? 1 : 0)
                  << " bytes=" << juce::String (entry->uncompressedSize);
        return false;
    }

    // Together with the entry count, these checks leave no room for extras. If files "a" and "b"
    // are listed but the archive holds "a" twice, the count fits, yet the later verification of
    // the staging folder misses "b".
    bool unpackIntoStaging()
    {
        for (int i = 0; i < archive.getNumEntries(); ++i)
        {
            const auto* entry = archive.getEntry (i);
            if (entry == nullptr)
                return refuseEntry (entry, false, false);

            // A link entry would unpack as a link: it is never safe here.
            const bool safe = !entry->isSymbolicLink && isSafeArchiveEntryPath (staging, entry->filename);
            const bool listed = manifest.files->hasProperty (entry->filename);
            // Empty entries are refused too, so a listed file has at least one byte.
            const bool sized = entry->uncompressedSize >= 1 && entry->uncompressedSize <= largestStarterEntryBytes;

            if (!safe || !sized || (!listed && entry->filename != manifestName))
                return refuseEntry (entry, safe, listed);

            if (!unpackEntry (i, *entry))
                return false;
        }

        return true;
    }

    bool unpackEntry (int index, const juce::ZipFile::ZipEntry& entry)
    {
        const auto file = staging.getChildFile (entry.filename);
        const std::unique_ptr<juce::InputStream> stream (archive.createStreamForEntry (index));
        juce::MemoryBlock bytes;

        // Reading up to one byte past the limit exposes an entry that holds more than it declares:
        // one declared as 4194303 bytes but longer yields 4194304 and fails the comparison.
        if (stream == nullptr ||
            stream->readIntoMemoryBlock (bytes, largestStarterEntryBytes + 1) != (size_t) entry.uncompressedSize)
        {
            error = "Cannot read archive entry: " + entry.filename;
            return false;
        }

        // The path is checked again once its parent folder exists, right before the write.
        if (!file.getParentDirectory().createDirectory() || !isSafeArchiveEntryPath (staging, entry.filename) ||
            !file.replaceWithData (bytes.getData(), bytes.getSize()))
        {
            error = "Cannot write archive entry: " + entry.filename;
            return false;
        }

        return true;
    }

    /** Moves a target that failed verification aside as "damaged-...". */
    bool quarantineTarget()
    {
        // A missing target needs no move. A link in its place does not count as missing and fails
        // the test below, which ends the run without touching it.
        if (!target.exists() && !isLinkOrReparsePoint (target))
            return true;

        const auto damaged = freshChild (cacheRoot, "damaged-");

        return target.isAChildOf (cacheRoot) && damaged.isAChildOf (cacheRoot) && !isLinkOrReparsePoint (target) &&
               renameWithoutReplacing (target, damaged);
    }

    juce::File cacheRoot, target, staging;
    juce::ZipFile archive;
    juce::String tag, error;
    ArchiveManifest manifest;
};

} // namespace

bool verifyFactoryContentFolder (const juce::File& folder,
                                 const juce::String& archiveManifestText,
                                 const juce::NamedValueSet& files,
                                 juce::String& error)
{
    if (!folder.isDirectory() || isLinkOrReparsePoint (folder))
        return false;

    // Compared on each call, even for a remembered folder, so a folder made for another manifest
    // never reaches the memo.
    const auto folderManifest = readBoundedText (folder.getChildFile (manifestName));
    if (!folderManifest || *folderManifest != archiveManifestText)
        return false;

    auto& verified = memo();
    // Held through the hashing as well, so another thread's check waits until this one ends.
    const juce::ScopedLock scope (verified.lock);
    const auto key = folder.getFullPathName();

    if (const auto known = verified.folders.find (key); known != verified.folders.end())
    {
        if (stillAsVerified (folder, known->second))
            return true;

        // Has to go before the files are hashed again, because emplace() below would keep an
        // existing entry and its outdated times.
        verified.folders.erase (known);
    }

    std::vector<VerifiedFile> checked;

    for (const auto& member : files)
    {
        const auto path = member.name.toString();

        if (!isSafeArchiveEntryPath (folder, path))
        {
            error = "Unsafe manifest path: " + path;
            return false;
        }

        const auto file = folder.getChildFile (path);
        juce::MemoryBlock bytes;

        // A listed value that is not a string counts as a mismatch.
        if (readFileBounded (file, largestStarterEntryBytes, bytes) != BoundedReadResult::ok ||
            !member.value.isString() || sha256Hex (bytes) != member.value.toString())
        {
            error = "Missing or changed file: " + path;
            return false;
        }

        checked.push_back ({ path, file.getSize(), file.getLastModificationTime().toMilliseconds() });
    }

    // Clearing costs only repeated hashing: the 65th folder finds 64 entries, empties the memo and
    // is then its sole entry.
    if (verified.folders.size() >= memoFolderLimit)
        verified.folders.clear();

    verified.folders.emplace (key, std::move (checked));
    return true;
}

void forgetVerifiedFactoryContentFolders()
{
    auto& verified = memo();
    const juce::ScopedLock scope (verified.lock);
    verified.folders.clear();
}

juce::File materialiseFactoryContentCache (const juce::File& dataRoot,
                                           const void* archiveBytes,
                                           size_t archiveSize,
                                           const juce::String& archiveDigest,
                                           int lockWaitMs)
{
    // The digest names the cache folder, so only a real digest may do so.
    if (archiveBytes == nullptr || archiveSize == 0 || !isSha256Hex (archiveDigest))
        return {};

    NamedLock lock (dataRoot, lockNameFor (lockFamily::starterContent, dataRoot));
    // Lower case makes both spellings of a digest name the same folder.
    CacheRun run (dataRoot, archiveBytes, archiveSize, archiveDigest.toLowerCase());
    return run.run (lock, lockWaitMs);
}

juce::File materialiseFactoryContentCache (const juce::File& dataRoot,
                                           const void* archiveBytes,
                                           size_t archiveSize,
                                           const juce::String& archiveDigest)
{
    return materialiseFactoryContentCache (
        dataRoot, archiveBytes, archiveSize, archiveDigest, lockFamily::fileWorkWaitMs);
}

} // namespace velmor
