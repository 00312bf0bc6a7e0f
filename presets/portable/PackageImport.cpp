/*
 * Installs a package by planning first and writing last. runImport resolves and locks the data
 * root, reads and validates the package, then has ImportRun choose file names, point the document
 * at them and queue the writes; stageAndCommit writes the whole plan to a staging folder before it
 * publishes the first file. The plan holds pointers into the package contents and into the run
 * itself, so both must stay in place until the commit ends. InstallTransaction records files and
 * folders as they are made, and its destructor undoes what was published unless the committed flag
 * was set.
 */
#include "presets/portable/PackageImport.h"

#include "presets/PresetDocument.h"
#include "presets/PresetIdentifiers.h"
#include "presets/factory/FileSafety.h"
#include "presets/factory/WrittenFileRollback.h"
#include "presets/portable/ContentChecks.h"
#include "presets/portable/PackageReader.h"
#include "presets/portable/PortableFailure.h"

#include <filesystem>
#include <map>
#include <set>
#include <system_error>

namespace velmor::portable
{

namespace
{

// Limits the stem of a content-tagged alias. With both tags, the separators, a two-digit counter
// and ".wav", the longest such name is 80 + 1 + 12 + 1 + 8 + 3 + 4 = 109 characters.
constexpr int longestStem = 80;
constexpr int wavTagDigits = 12;
constexpr int settingsTagDigits = 8;
constexpr int mostAliasCandidates = 100;
constexpr int mostPresetNameCandidates = 1000;
constexpr int longestPresetBaseName = 120;
constexpr int streamBufferBytes = 32768;
constexpr const char* defaultPresetName = "Imported Preset";
constexpr const char* outOfMemory = "Not enough memory to read the portable package.";

std::filesystem::path nativePath (const juce::File& file)
{
    // The text is UTF-8. A plain narrow string would be read in the system code page on Windows,
    // which breaks names outside ASCII.
    return std::filesystem::u8path (file.getFullPathName().toStdString());
}

bool existsOrDangles (const juce::File& file)
{
    // A link to a missing target fails exists() yet still occupies the name, so both tests are
    // needed before a name counts as free.
    return file.exists() || isLinkOrReparsePoint (file);
}

/** One file the import will write. */
struct PlannedWrite
{
    juce::File target;
    // Not owned. It points at an entry's data or at ImportRun::presetBytes, which must not move or
    // change before the plan is carried out.
    const juce::MemoryBlock* bytes = nullptr;
};

/** The folders an import works in, resolved. */
struct Destination
{
    juce::File userFolder;
    juce::File wavetableFolder;
    juce::File dataRoot;
    // Left unset by resolveDestination; runImport fills it once the bank folder exists, before
    // ImportRun uses it.
    juce::File bankFolder;
};

Destination resolveDestination (const juce::File& userPresetFolder, const juce::File& userWavetableFolder)
{
    Destination destination;
    destination.userFolder = resolvePath (userPresetFolder);
    destination.wavetableFolder = resolvePath (userWavetableFolder);
    const auto presets = destination.userFolder.getParentDirectory();
    destination.dataRoot = presets.getParentDirectory();

    // The expected layout is root/Presets/User beside root/Wavetables. The names are compared on
    // resolved paths, so a link called "User" that leads elsewhere does not pass by its own name.
    if (!destination.userFolder.getFileName().equalsIgnoreCase ("User") ||
        !presets.getFileName().equalsIgnoreCase ("Presets") ||
        !destination.wavetableFolder.getFileName().equalsIgnoreCase ("Wavetables") ||
        destination.dataRoot != destination.wavetableFolder.getParentDirectory())
        fail ("Portable presets can be installed only into the Velmora User library, never Factory.");

    return destination;
}

/** The import's plan and its file work. */
class ImportRun
{
public:
    ImportRun (PackageContents& packageContents, const Destination& folders, const juce::String& bank)
        : contents (packageContents)
        , destination (folders)
        , bankName (bank)
    {
    }

    void planWavetables (const std::array<juce::String, 4>& ids)
    {
        // An id used by several oscillators is planned once, as its first pass puts it in
        // wavetableMap.
        for (const auto& id : ids)
            if (id.startsWith (userIdPrefix) && wavetableMap.count (id) == 0)
                planWavetable (id);
    }

    void rewriteDocument (juce::XmlElement& document, const std::array<juce::String, 4>& ids) const
    {
        for (int i = 0; i < 4; ++i)
        {
            // Relies on planWavetables having filled the map. Ids without a mapping are written
            // back as they were.
            const auto mapped = wavetableMap.find (ids[(size_t) i]);
            setOscillatorWavetableId (document, i, mapped != wavetableMap.end() ? mapped->second : ids[(size_t) i]);
        }

        // The copy gets an identity of its own, so it does not share the id stored in the package.
        document.setAttribute ("presetId", makeFreshUserPresetId());
        document.setAttribute ("modifiedUtc", juce::Time::getCurrentTime().toISO8601 (true));

        if (auto* metadata = document.getChildByName ("Metadata"))
            metadata->setAttribute ("bank", bankName);
    }

    juce::File planPresetFile (const juce::XmlElement& document) const
    {
        // Trimming comes after the cut, because cutting at 120 characters can leave a space at the
        // end. Only the file name is shaped here; the name inside the document stays as it is.
        auto base = juce::File::createLegalFileName (document.getStringAttribute ("name", defaultPresetName))
                        .substring (0, longestPresetBaseName)
                        .trim();
        if (!isSafeName (base))
            base = defaultPresetName;

        juce::File file;
        for (int i = 0; i < mostPresetNameCandidates; ++i)
        {
            // If "Warm Pad" is taken, "Warm Pad 2" is tried next and "Warm Pad 1000" last; when
            // that is taken too, the import fails.
            const auto name = i == 0 ? base : base + " " + juce::String (i + 1);
            file = findChildIgnoringCase (destination.bankFolder, name + presetFileExtension);
            if (!existsOrDangles (file))
                break;
            if (i == mostPresetNameCandidates - 1)
                fail ("Too many existing presets with this filename.");
        }

        if (!isDirectlyInside (file, destination.bankFolder))
            fail ("Unsafe preset destination.");

        return file;
    }

    void addPresetWrite (const juce::File& target, const juce::XmlElement& document)
    {
        const auto text = document.toString();
        // The document is serialized here, so rewriteDocument must have run before. The bytes live
        // in a member because the plan keeps a pointer to them; a second call would change the
        // bytes behind the first planned write.
        presetBytes = juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
        plan.push_back ({ target, &presetBytes });
    }

    void stageAndCommit (InstallTransaction& transaction)
    {
        const auto staging = destination.dataRoot.getChildFile (".portable-stage-" + juce::Uuid().toString());
        // create_directory returns false without an error when the folder already exists, and that
        // counts as a failure too. The folder is recorded only after this test, so the clean-up
        // does not claim one that this import did not make.
        std::error_code error;
        if (!std::filesystem::create_directory (nativePath (staging), error) || error)
            fail ("Cannot reserve a new private portable staging directory.");
        transaction.createdDirectories.push_back (staging);

        // Everything is staged and verified before the first publish, so a write error here leaves
        // the library folders without a new file. stageWrite appends one record per call, which
        // keeps stagedFiles[j] in step with plan[j].
        for (size_t i = 0; i < plan.size(); ++i)
            stageWrite (staging.getChildFile (juce::String ((int) i) + ".part"), *plan[i].bytes, transaction);

        for (size_t j = 0; j < plan.size(); ++j)
        {
            // The last planned write is the preset and the ones before it are wavetable files.
            // With one new wavetable, writes 0 and 1 go to the wavetable folder and 2 to the bank,
            // so the preset appears only after the files it refers to. addPresetWrite must
            // therefore come last.
            const auto& folder = j + 1 < plan.size() ? destination.wavetableFolder : destination.bankFolder;
            // The targets were checked during planning, but folders can change while the files are
            // staged, so each is checked again just before it is published.
            if (!isDirectlyInside (plan[j].target, folder))
                fail ("Destination changed during portable commit.");

            publishWithoutOverwrite (transaction.stagedFiles[j].first, plan[j].target);
            transaction.publishedFiles.emplace_back (plan[j].target, sha256Of (*plan[j].bytes));
        }
    }

    juce::StringArray aliases;

private:
    void planWavetable (const juce::String& id)
    {
        const auto wavPath = wavetablePrefix + id.fromFirstOccurrenceOf (userIdPrefix, false, false);
        const auto* wav = findEntry (wavPath);
        // The settings entry shares the WAV's stem: "Bell.wav" needs "Bell.velmorawt" beside it,
        // and a package with only one of the two is refused.
        const auto* settings =
            wav != nullptr ? findEntry (wavPath.upToLastOccurrenceOf (".", false, false) + ".velmorawt") : nullptr;
        if (wav == nullptr || settings == nullptr)
            fail ("Missing verified wavetable.");

        const auto packagedName = wavPath.fromFirstOccurrenceOf (wavetablePrefix, false, false);
        // Taken from the content of both files, so importing the same pair again leads to the same
        // alias and finds the earlier copy there.
        const auto tag = sha256Of (wav->data).substring (0, wavTagDigits) + "-" +
                         sha256Of (settings->data).substring (0, settingsTagDigits);
        const auto stem = packagedName.upToLastOccurrenceOf (".", false, false).substring (0, longestStem);

        juce::File wavTarget, settingsTarget;
        bool reuse = false;
        bool chosen = false;

        for (int k = 0; k < mostAliasCandidates && !chosen; ++k)
        {
            // For "Bell.wav" the order is "Bell.wav", "Bell-<tag>.wav", "Bell-<tag>-2.wav" and so
            // on up to "-99". The loop ends with a chosen name or a failure, since the last
            // candidate fails when it cannot be used.
            const auto candidate = k == 0   ? packagedName
                                   : k == 1 ? stem + "-" + tag + ".wav"
                                            : stem + "-" + tag + "-" + juce::String (k) + ".wav";

            wavTarget = findChildIgnoringCase (destination.wavetableFolder, candidate);
            // Built from the WAV target rather than from the candidate, so the pair keeps one stem
            // even if the lookup gave a file with different letter case.
            settingsTarget = findChildIgnoringCase (destination.wavetableFolder,
                                                    wavTarget.getFileNameWithoutExtension() + ".velmorawt");

            if (!isDirectlyInside (wavTarget, destination.wavetableFolder) ||
                !isDirectlyInside (settingsTarget, destination.wavetableFolder))
                fail ("An existing wavetable alias escapes the user directory.");

            // Files planned for an earlier table are not on disk yet, so the tests below would
            // take their names for free.
            if (reserved.count (wavTarget.getFileName().toLowerCase()) != 0)
            {
                if (k == mostAliasCandidates - 1)
                    fail ("Too many reserved wavetable filenames.");
                continue;
            }

            // A name is reused only if both files match, and is new only if both are free. A
            // matching WAV with different or missing settings is a conflict and moves on to the
            // next candidate.
            if (fileHasContent (wavTarget, wav->data) && fileHasContent (settingsTarget, settings->data))
                reuse = chosen = true;
            else if (!existsOrDangles (wavTarget) && !existsOrDangles (settingsTarget))
                chosen = true;
            else if (k == mostAliasCandidates - 1)
                fail ("Too many conflicting wavetable filenames.");
        }

        reserved.insert (wavTarget.getFileName().toLowerCase());
        const auto newId = userIdPrefix + wavTarget.getFileName();
        wavetableMap[id] = newId;
        if (newId != id)
            aliases.add (id + " -> " + newId);

        // A reused pair is never planned, so the transaction does not record it and a failed
        // import cannot delete it.
        if (!reuse)
        {
            plan.push_back ({ wavTarget, &wav->data });
            plan.push_back ({ settingsTarget, &settings->data });
        }
    }

    const PackageEntry* findEntry (const juce::String& path) const
    {
        for (const auto& entry : contents.entries)
            if (entry.path == path)
                return &entry;
        return nullptr;
    }

    /** Writes one staged file. When the write fails, a partial file that
        holds a prefix of the intended bytes is recorded by what it holds, so
        the clean-up removes it. */
    static void stageWrite (const juce::File& staged, const juce::MemoryBlock& bytes, InstallTransaction& transaction)
    {
        // Recorded before the file is made, so the clean-up knows of it even if the write stops
        // halfway.
        transaction.stagedFiles.emplace_back (staged, sha256Of (bytes));

        try
        {
            if (existsOrDangles (staged))
                fail ("Package staging filename already exists.");

            {
                juce::FileOutputStream out (staged, streamBufferBytes);
                if (out.failedToOpen() || !out.write (bytes.getData(), bytes.getSize()))
                    fail ("Cannot write portable staging file.");
                out.flush();
                if (out.getStatus().failed())
                    fail ("Portable staging write failed.");
            }
        }
        catch (...)
        {
            // The stream is closed by now, so the partial file can be read. The clean-up deletes
            // only files that match their digest, and a partial file would not match the digest of
            // the full bytes.
            recordPartialFile (staged, bytes, transaction.stagedFiles.back().second);
            throw;
        }

        if (!fileHasContent (staged, bytes))
            fail ("Portable staging verification failed.");
    }

    static void recordPartialFile (const juce::File& staged, const juce::MemoryBlock& bytes, juce::String& digest)
    {
        juce::MemoryBlock held;
        if (velmor::readFileBounded (staged, largestWavBytes, held) != BoundedReadResult::ok)
            return;

        // If 400 of 1000 bytes were written and they match the first 400, the record becomes the
        // digest of those 400. Other content keeps the old digest and so is left on disk.
        if (held.getSize() <= bytes.getSize() && std::memcmp (held.getData(), bytes.getData(), held.getSize()) == 0)
            digest = sha256Of (held);
    }

    PackageContents& contents;
    const Destination& destination;
    juce::String bankName;
    // From the id in the package to the id it is installed under.
    std::map<juce::String, juce::String> wavetableMap;
    // Lower-case WAV names already given to tables of this import, reused ones included.
    std::set<juce::String> reserved;
    std::vector<PlannedWrite> plan;
    juce::MemoryBlock presetBytes;
};

// Serves a package file and a package in memory alike, through the two readPackage overloads.
// packageBytes is only passed on to the result.
template <typename PackageSource>
PackageResult runImport (const PackageSource& package,
                         juce::int64 packageBytes,
                         const juce::File& userPresetFolder,
                         const juce::File& userWavetableFolder,
                         const juce::String& bankName)
{
    if (!isSafeName (bankName))
        fail ("Choose a short bank name without path or reserved characters.");

    auto destination = resolveDestination (userPresetFolder, userWavetableFolder);
    const auto lock = acquirePackageLock (destination.dataRoot, destination.dataRoot);
    // Declared after the lock and therefore destroyed before it, so the clean-up runs while the
    // lock is still held.
    InstallTransaction transaction;

    auto contents = readPackage (package);
    auto& document = *contents.preset;
    // A copy of the original ids. The document is rewritten in place later, while these are still
    // needed as map keys and for the count in the result.
    const auto ids = validatePresetDocument (document, false);

    const auto bank = findChildIgnoringCase (destination.userFolder, bankName);
    if (!isDirectlyInside (bank, destination.userFolder) || (existsOrDangles (bank) && !bank.isDirectory()))
        fail ("Unsafe portable bank destination.");

    // The bank must exist before planning, because its resolved path is where planPresetFile looks
    // for taken names. It is checked again after creation in case it was replaced meanwhile.
    createDirectoryChain (destination.userFolder, transaction);
    createDirectoryChain (bank, transaction);
    if (!isDirectlyInside (bank, destination.userFolder))
        fail ("Portable bank changed before file planning.");
    destination.bankFolder = resolvePath (bank);

    ImportRun run (contents, destination, bankName);
    run.planWavetables (ids);
    run.rewriteDocument (document, ids);
    const auto presetFile = run.planPresetFile (document);
    run.addPresetWrite (presetFile, document);

    // Existing folders return at once. This creates the wavetable folder if needed and restores
    // any folder removed since planning.
    for (const auto& folder :
         { destination.dataRoot, destination.wavetableFolder, destination.userFolder, destination.bankFolder })
        createDirectoryChain (folder, transaction);

    run.stageAndCommit (transaction);
    // Set only after the last publish. An exception before this point makes the destructor take
    // back the published files.
    transaction.committed = true;

    PackageResult result;
    result.ok = true;
    result.presetFile = presetFile;
    result.assetAliases = run.aliases;
    result.packageBytes = packageBytes;
    result.payloadBytes = contents.expandedBytes;
    // Counts distinct user wavetables, reused ones included: two oscillators on one table give 1.
    std::set<juce::String> userIds;
    for (const auto& id : ids)
        if (id.startsWith (userIdPrefix))
            userIds.insert (id);
    result.wavetableCount = (int) userIds.size();
    result.message =
        "Imported into User / " + bankName + ". Current sound is unchanged; load the imported preset to audition.";
    if (!result.assetAliases.isEmpty())
        result.message << " Conflicting custom assets were safely renamed.";
    return result;
}

} // namespace

InstallTransaction::~InstallTransaction()
{
    if (!committed)
        deleteUnchangedWrittenFiles (publishedFiles);

    // Runs after success as well, so that the staging folder is empty and can be removed below.
    deleteUnchangedWrittenFiles (stagedFiles);

    // Children were recorded after their parents, so going backwards empties a parent before its
    // turn. Folders that hold published files are not empty and stay.
    for (auto folder = createdDirectories.rbegin(); folder != createdDirectories.rend(); ++folder)
    {
        std::error_code error;
        const auto path = nativePath (*folder);
        // symlink_status does not follow links, so a link put in place of a folder is left alone.
        // Errors go to the code argument because a destructor must not throw.
        if (std::filesystem::is_directory (std::filesystem::symlink_status (path, error)) &&
            std::filesystem::is_empty (path, error) && !error)
            std::filesystem::remove (path, error);
    }
}

void createDirectoryChain (const juce::File& folder, InstallTransaction& transaction)
{
    if (folder.isDirectory())
        return;

    if (existsOrDangles (folder))
        fail ("A file blocks a portable destination directory.");

    // Recursion stops at the first existing parent or at the root, which is its own parent. For
    // a/b/c with only a present, a/b is created and recorded first, then a/b/c.
    if (!folder.getParentDirectory().isDirectory() && folder.getParentDirectory() != folder)
        createDirectoryChain (folder.getParentDirectory(), transaction);

    std::error_code error;
    const bool created = std::filesystem::create_directory (nativePath (folder), error);
    if (error || !folder.isDirectory())
        fail ("Cannot create portable destination directory.");

    // False without an error means that someone else created the folder in between; it is not
    // recorded, so the clean-up will not remove it.
    if (created)
        transaction.createdDirectories.push_back (folder);
}

PackageResult importPresetPackage (const juce::File& package,
                                   const juce::File& userPresetFolder,
                                   const juce::File& userWavetableFolder,
                                   const juce::String& bankName)
{
    return runReportingFailures (
        [&] { return runImport (package, package.getSize(), userPresetFolder, userWavetableFolder, bankName); },
        outOfMemory);
}

PackageResult importPresetPackage (const juce::MemoryBlock& package,
                                   const juce::File& userPresetFolder,
                                   const juce::File& userWavetableFolder,
                                   const juce::String& bankName)
{
    return runReportingFailures (
        [&] {
            return runImport (
                package, (juce::int64) package.getSize(), userPresetFolder, userWavetableFolder, bankName);
        },
        outOfMemory);
}

} // namespace velmor::portable
