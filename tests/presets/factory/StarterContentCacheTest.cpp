/*
 * Runs the factory content cache over a temporary data root and checks the folders it leaves and
 * the text it prints to standard error. Tests feed it either the embedded starter archive or one
 * written from altered entries; both take the same call, which returns the published folder, or an
 * empty juce::File on failure. The process remembers folders it has verified, and that memory
 * outlives a single run, so the fixture clears it around each test and some tests clear it midway
 * to act as a new process. Failure messages appear only in captured standard error, with an
 * environment variable set for the length of the call.
 */
#include "presets/factory/StarterContentCache.h"
#include "FactoryContentTestSupport.h"
#include "presets/factory/NamedLock.h"
#include "services/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace
{

using velmor::test::ArchiveEntry;

// Used while another holder keeps the lock for the whole call, so the length of that test follows
// from this value and not from the default wait.
constexpr int shortLockWaitMs = 100;

/** The names of the folders in the cache root. */
juce::StringArray cacheFolders (const juce::File& dataRoot)
{
    juce::StringArray names;
    // A missing FactoryContent folder gives an empty list, just as one without subfolders does.
    // Hidden folders are not filtered out, so a leftover staging folder would show up even if its
    // name began with a dot.
    for (const auto& child :
         dataRoot.getChildFile ("FactoryContent").findChildFiles (juce::File::findDirectories, false))
        names.add (child.getFileName());
    // Case-sensitive order gives the tests stable indices, since the order of a directory listing
    // is not fixed.
    names.sort (false);
    return names;
}

/** The starter archive as embedded, or a variant of it, and the cache run over it. */
class StarterCacheTest : public ::testing::Test
{
protected:
    // Cleared at both ends: no test starts from a folder that an earlier one verified, and none
    // leaves an entry behind.
    StarterCacheTest() { velmor::forgetVerifiedFactoryContentFolders(); }
    ~StarterCacheTest() override { velmor::forgetVerifiedFactoryContentFolders(); }

    juce::File run (int lockWaitMs = velmor::lockFamily::fileWorkWaitMs)
    {
        // This local hides the member of the same name, which keeps whatever runWith last stored.
        const auto archive = velmor::factoryResources::starterArchive();
        return velmor::materialiseFactoryContentCache (root.get(),
                                                       archive.data,
                                                       (size_t) archive.size,
                                                       velmor::factoryResources::starterArchiveDigest(),
                                                       lockWaitMs);
    }

    juce::File runWith (const std::vector<ArchiveEntry>& entries)
    {
        // Kept in the member so that a test can hash the same bytes after the run. The digest
        // passed on is computed from them, so a refusal comes from the entries and not from a
        // digest that does not fit.
        archive = velmor::test::writeArchive (entries);
        return velmor::materialiseFactoryContentCache (
            root.get(), archive.getData(), archive.getSize(), velmor::sha256Hex (archive));
    }

    // Holds for run() only, because an archive built by runWith has a digest of its own.
    juce::String targetName() const
    {
        return juce::String (velmor::factoryResources::starterArchiveDigest()).substring (0, 24);
    }

    velmor::test::TemporaryFolder root;
    juce::MemoryBlock archive;
};

/** Runs a body with standard error captured and VELMORA_FACTORY_CACHE_DIAGNOSTICS set to "1". */
std::string withDiagnostics (const std::function<void()>& body)
{
    ::setenv ("VELMORA_FACTORY_CACHE_DIAGNOSTICS", "1", 1);
    ::testing::internal::CaptureStderr();
    // The body must not call withDiagnostics itself, since GoogleTest allows a single capture of
    // standard error at a time.
    body();
    const auto text = ::testing::internal::GetCapturedStderr();
    ::unsetenv ("VELMORA_FACTORY_CACHE_DIAGNOSTICS");
    return text;
}

/** The starter entries with a manifest that also lists an entry of this name and size. */
std::vector<ArchiveEntry> starterWithExtraEntry (const juce::String& name, size_t bytes)
{
    auto entries = velmor::test::starterEntries();
    juce::MemoryBlock content (bytes, true);
    auto manifest = juce::JSON::parse (entries[0].bytes.toString());
    // The object behind "files" is reference counted, so this edit reaches the manifest itself.
    // Listing the entry with its true digest leaves only its name or size to object to, and 17
    // listed files plus the manifest still match the 18 entries.
    manifest["files"].getDynamicObject()->setProperty (name, velmor::sha256Hex (content));
    entries[0].bytes = velmor::test::bytesOf (juce::JSON::toString (manifest));
    entries.push_back ({ name, content });
    return entries;
}

//==============================================================================
TEST_F (StarterCacheTest, TheEmbeddedArchiveHoldsTheEightTablesAndTheirManifest)
{
    const auto entries = velmor::test::starterEntries();
    // One manifest plus eight tables with two files each: 1 + 8 * 2 = 17.
    ASSERT_EQ (entries.size(), 17u);
    EXPECT_EQ (entries[0].name, "manifest.json");

    const auto manifest = juce::JSON::parse (entries[0].bytes.toString());
    // The type is checked on its own because the cast below would also turn the text "1" into 1.
    EXPECT_TRUE (manifest["schema"].isInt());
    EXPECT_EQ ((int) manifest["schema"], 1);
    EXPECT_EQ ((int) manifest["wavetables"], 8);
    EXPECT_EQ ((int) manifest["presets"], 0);

    const juce::StringArray names{ "Velvet Prism", "Hollow Glass", "Pocket Wood",   "Bell Constellation",
                                   "Fold Quorrel", "Pulse Alloy",  "Orbital Organ", "Vowel Lattice" };
    for (int i = 0; i < names.size(); ++i)
    {
        const auto stem = "Wavetables/VM WT " + juce::String (i + 1).paddedLeft ('0', 2) + " - " + names[i];
        // The manifest is entry 0, then come pairs of audio and settings. Table i = 7, the last,
        // has its audio at 15 and its settings at 16.
        const auto& wav = entries[(size_t) (1 + 2 * i)];
        EXPECT_EQ (wav.name, stem + ".wav");
        EXPECT_EQ (wav.bytes.getSize(), 393260u) << "mono 24-bit PCM, 131,072 samples, 44-byte header";
        EXPECT_EQ (entries[(size_t) (2 + 2 * i)].name, stem + ".velmorawt");
        EXPECT_EQ (manifest["files"][juce::Identifier (wav.name)].toString(), velmor::sha256Hex (wav.bytes));
    }
}

TEST_F (StarterCacheTest, TheFirstRunPublishesAndAnIntactCacheWritesNothing)
{
    const auto target = run();
    ASSERT_TRUE (target.isDirectory());
    EXPECT_EQ (target, root.child ("FactoryContent").getChildFile (targetName()));
    EXPECT_EQ (cacheFolders (root.get()), juce::StringArray (targetName()));
    // Eight audio files and eight settings files; the manifest lies one level higher and is not
    // counted.
    EXPECT_EQ (target.getChildFile ("Wavetables").getNumberOfChildFiles (juce::File::findFiles), 16);

    const auto wav = target.getChildFile ("Wavetables/VM WT 01 - Velvet Prism.wav");
    const auto modified = wav.getLastModificationTime();
    juce::Thread::sleep (20);

    // Again in this process, and again as a new process would (nothing remembered).
    EXPECT_EQ (run(), target);
    velmor::forgetVerifiedFactoryContentFolders();
    EXPECT_EQ (run(), target);
    // Still one folder: a run that took the cache for damaged would have left a quarantined folder
    // beside the new one.
    EXPECT_EQ (cacheFolders (root.get()), juce::StringArray (targetName()));
    EXPECT_EQ (wav.getLastModificationTime(), modified);
}

TEST_F (StarterCacheTest, ADeletedSettingsFileGetsTheFolderQuarantinedAndPublishedAgain)
{
    const auto target = run();
    ASSERT_TRUE (target.isDirectory());
    target.getChildFile ("Wavetables/VM WT 04 - Bell Constellation.velmorawt").deleteFile();

    // The memory is not cleared here, so the missing file has to be noticed although this process
    // has already verified the folder.
    EXPECT_EQ (run(), target);
    EXPECT_TRUE (target.getChildFile ("Wavetables/VM WT 04 - Bell Constellation.velmorawt").existsAsFile());

    const auto folders = cacheFolders (root.get());
    ASSERT_EQ (folders.size(), 2);
    // Index 1 depends on the sort order: the digest name comes first only while it sorts before
    // "damaged-", as a name starting with a digit does.
    EXPECT_TRUE (folders[1].startsWith ("damaged-"));
    EXPECT_EQ (folders[1].length(), 8 + 16);
    EXPECT_TRUE (folders[1].substring (8).containsOnly ("0123456789abcdef"));
    // The quarantined folder still lacks the file, which shows that the old folder was moved aside
    // whole and not repaired in place.
    EXPECT_FALSE (root.child ("FactoryContent")
                      .getChildFile (folders[1])
                      .getChildFile ("Wavetables/VM WT 04 - Bell Constellation.velmorawt")
                      .exists());
}

TEST_F (StarterCacheTest, AnEditedWavIsFoundOnceItsTimeOrTheProcessChanges)
{
    const auto target = run();
    ASSERT_TRUE (target.isDirectory());
    const auto wav = target.getChildFile ("Wavetables/VM WT 02 - Hollow Glass.wav");
    const std::filesystem::path wavPath (wav.getFullPathName().toStdString());
    const auto time = std::filesystem::last_write_time (wavPath);

    {
        // The stream opens the existing file without truncating it, so one byte is overwritten and
        // the size stays the same. Position 1000 lies beyond the 44-byte header, in the samples.
        // The block closes the stream before the time is put back; a later flush would change the
        // time again.
        juce::FileOutputStream out (wav);
        ASSERT_TRUE (out.openedOk());
        out.setPosition (1000);
        out.writeByte (0x55);
    }
    std::filesystem::last_write_time (wavPath, time); // as a tool that keeps file times would

    // Size and time kept: the memo trusts the folder while this process lives.
    EXPECT_EQ (run(), target);
    EXPECT_EQ (cacheFolders (root.get()).size(), 1);

    // With nothing remembered, size and time no longer vouch for the file, and the changed byte is
    // found.
    velmor::forgetVerifiedFactoryContentFolders();
    const auto message = withDiagnostics ([&] { EXPECT_EQ (run(), target); });
    EXPECT_EQ (message, "") << "a repaired cache reports nothing";
    EXPECT_EQ (cacheFolders (root.get()).size(), 2);

    juce::MemoryBlock published;
    ASSERT_TRUE (wav.loadFileAsData (published));
    // The second table has index 1, so its audio is entry 1 + 2 * 1 = 3.
    const auto original = velmor::test::starterEntries()[3];
    ASSERT_EQ (original.name, "Wavetables/VM WT 02 - Hollow Glass.wav");
    EXPECT_EQ (published, original.bytes);
}

TEST_F (StarterCacheTest, AForeignManifestCountsAsDamaged)
{
    const auto target = run();
    ASSERT_TRUE (target.isDirectory());
    const auto manifest = target.getChildFile ("manifest.json");
    // No table is touched, so the folder can only be judged damaged by its manifest.
    manifest.replaceWithText (manifest.loadFileAsString().replace ("\"presets\": 0", "\"presets\": 1"));

    EXPECT_EQ (run(), target);
    EXPECT_EQ (cacheFolders (root.get()).size(), 2);
    EXPECT_EQ (manifest.loadFileAsString(), velmor::test::starterEntries()[0].bytes.toString());
}

TEST_F (StarterCacheTest, AnEntryOutsideItsFolderIsRefusedAndNothingIsPublished)
{
    const auto message =
        withDiagnostics ([&] { EXPECT_EQ (runWith (starterWithExtraEntry ("../x", 10)), juce::File()); });

    // Must follow the run, which fills the member. Messages carry the first 12 characters of the
    // digest, folder names the first 24.
    const auto tag = velmor::sha256Hex (archive).substring (0, 12);
    EXPECT_EQ (message, "Factory cache " + tag + ": Invalid archive entry: ../x safe=0 listed=1 bytes=10\n");
    EXPECT_TRUE (cacheFolders (root.get()).isEmpty()) << "no target, and the staging folder is gone";
    // Both places that a "../x" could reach are checked: beside the cache folders and one level
    // above them.
    EXPECT_FALSE (root.child ("x").exists());
    EXPECT_FALSE (root.child ("FactoryContent").getChildFile ("x").exists());
}

TEST_F (StarterCacheTest, EntriesUpToFourMegabytesLessOneByteAreUnpacked)
{
    // The limit is exclusive: 4194304 bytes are refused and 4194303 pass. In the message safe=1
    // and listed=1 leave the size as the only reason.
    const auto message = withDiagnostics (
        [&] { EXPECT_EQ (runWith (starterWithExtraEntry ("Wavetables/big.bin", 4194304)), juce::File()); });
    EXPECT_TRUE (message.find ("Invalid archive entry: Wavetables/big.bin safe=1 listed=1 bytes=4194304") !=
                 std::string::npos)
        << message;

    const auto target = runWith (starterWithExtraEntry ("Wavetables/big.bin", 4194303));
    ASSERT_TRUE (target.isDirectory());
    EXPECT_EQ (target.getChildFile ("Wavetables/big.bin").getSize(), 4194303);
}

TEST_F (StarterCacheTest, BrokenArchivesFailWithTheirMessage)
{
    auto entries = velmor::test::starterEntries();

    auto unlisted = entries;
    unlisted.push_back ({ "Wavetables/unlisted.wav", velmor::test::bytesOf ("x") });

    auto wrongSchema = entries;
    // A string in place of the integer: a check that merely converted the value to int would let
    // it through.
    wrongSchema[0].bytes =
        velmor::test::bytesOf (wrongSchema[0].bytes.toString().replace ("\"schema\": 1", "\"schema\": \"1\""));

    auto noManifest = entries;
    noManifest.erase (noManifest.begin());

    auto changedFile = entries;
    // Entry 5 is the audio of the third table, 1 + 2 * 2. Flipping one bit keeps name and size, so
    // only the digest can tell.
    static_cast<char*> (changedFile[5].bytes.getData())[600] ^= 1;

    const std::pair<std::vector<ArchiveEntry>, juce::String> cases[] = {
        { unlisted, "Manifest schema or entry count mismatch" },
        { wrongSchema, "Manifest schema or entry count mismatch" },
        { noManifest, "Manifest entry missing" },
        { changedFile, "Missing or changed file: " + changedFile[5].name },
    };

    for (const auto& [archiveEntries, expected] : cases)
    {
        const auto message = withDiagnostics ([&] { EXPECT_EQ (runWith (archiveEntries), juce::File()); });
        // The leading ": " and the line end pin the whole message while leaving out the tag, which
        // differs from case to case. The cases share one root, so each must leave it empty for the
        // next.
        EXPECT_TRUE (juce::String (message).endsWith (": " + expected + "\n")) << message;
        EXPECT_TRUE (cacheFolders (root.get()).isEmpty()) << expected;
    }
}

TEST_F (StarterCacheTest, ALockHeldElsewhereEndsTheRunWithItsMessage)
{
    // Same root and same name as the cache uses, so the two compete although both live in this
    // process. A wait of 0 takes the lock at once or fails.
    velmor::NamedLock other (root.get(), velmor::lockNameFor (velmor::lockFamily::starterContent, root.get()));
    ASSERT_TRUE (other.enter (0));

    const auto message = withDiagnostics ([&] { EXPECT_EQ (run (shortLockWaitMs), juce::File()); });
    const auto tag = juce::String (velmor::factoryResources::starterArchiveDigest()).substring (0, 12);
    EXPECT_EQ (message, "Factory cache " + tag + ": Cache lock unavailable\n");
    EXPECT_TRUE (cacheFolders (root.get()).isEmpty());

    other.exit();
    // The failed run must leave nothing that blocks a later one, even with the same short wait.
    EXPECT_TRUE (run (shortLockWaitMs).isDirectory());
}

TEST_F (StarterCacheTest, ATargetThatIsALinkIsNeverFollowed)
{
    const auto elsewhere = root.child ("elsewhere");
    elsewhere.createDirectory();
    root.child ("FactoryContent").createDirectory();
    // The link sits exactly where the cache would publish and leads to an empty folder outside the
    // cache.
    ASSERT_TRUE (elsewhere.createSymbolicLink (root.child ("FactoryContent").getChildFile (targetName()), false));

    // A link ends the run without a result; it is not quarantined and replaced as a damaged folder
    // is. The empty folder behind it shows that nothing was written through the link.
    EXPECT_EQ (run(), juce::File());
    EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

} // namespace
