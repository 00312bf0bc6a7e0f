/*
 * Checks how user copies of the collection's wavetables are moved out of a library's Wavetables
 * folder. The fixture tests write pairs of WAV and settings from the asset store, change them or
 * their surroundings where the case needs it, run the archiver and then look at the disk. The
 * archive folder and the marker are both looked for beside the Wavetables folder, in its parent.
 * The last test calls no archiver itself: building the library object has to set it off.
 */
#include "library/CollectionCopyArchive.h"
#include "library/LibraryTestSupport.h"
#include "library/VelmoraWavetableLibrary.h"
#include "presets/factory/ImmutableAssetStore.h"
#include "presets/factory/NamedLock.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{

constexpr const char* marker = "VelmoraCollectionWavetablesArchived-v1.txt";
constexpr const char* archive = "Archive-Wavetables-Collection-v1";

class CollectionCopyArchiveTest : public ::testing::Test
{
protected:
    CollectionCopyArchiveTest()
    {
        juce::String error;
        store = velmor::factoryCollection::getValidatedAssetStore (error);
        folder().createDirectory();
    }

    juce::File folder() const { return root.child ("Wavetables"); }

    /** Writes the user copy of table `index` ("<Display-Name>.wav" and its settings). */
    juce::File writeCopy (size_t index)
    {
        // The index is the position in the store's records, so the tests rely on their order: 0
        // has to be Amber Bloom and 2 Cobalt Weave.
        const auto& record = store->records()[index];
        juce::MemoryBlock wav, settings;
        juce::String error;
        EXPECT_TRUE (store->readAssetFiles (record.contentId, wav, settings, error)) << error;

        const auto file = folder().getChildFile (velmor::collectionCopyFileName (record.displayName));
        file.replaceWithData (wav.getData(), wav.getSize());
        file.withFileExtension ("velmorawt").replaceWithData (settings.getData(), settings.getSize());
        return file;
    }

    // A fatal failure in this helper ends only the helper, so the calling test still goes on to
    // its own expectations.
    void archiveCopies (int lockWaitMs = velmor::lockFamily::fileWorkWaitMs)
    {
        ASSERT_NE (store, nullptr);
        velmor::archiveCollectionCopies (folder(), *store, lockWaitMs);
    }

    velmor::test::TemporaryFolder root;
    std::shared_ptr<velmor::factoryCollection::ImmutableAssetStore> store;
};

TEST_F (CollectionCopyArchiveTest, IdenticalCopiesMoveIntoTheArchiveAndTheMarkerIsWritten)
{
    const auto amber = writeCopy (0);
    const auto cobalt = writeCopy (2);
    // Ties record 0 to the literal file names used below; with another order of records those
    // paths would mean nothing.
    ASSERT_EQ (amber.getFileName(), "Amber-Bloom.wav");

    archiveCopies();

    EXPECT_FALSE (amber.exists());
    EXPECT_FALSE (cobalt.exists());
    EXPECT_FALSE (amber.withFileExtension ("velmorawt").exists());
    const auto archived = root.child (archive);
    EXPECT_TRUE (archived.getChildFile ("Amber-Bloom/Amber-Bloom.wav").existsAsFile());
    EXPECT_TRUE (archived.getChildFile ("Amber-Bloom/Amber-Bloom.velmorawt").existsAsFile());
    EXPECT_TRUE (archived.getChildFile ("Cobalt-Weave/Cobalt-Weave.wav").existsAsFile());
    EXPECT_TRUE (root.child (marker).existsAsFile());
}

TEST_F (CollectionCopyArchiveTest, APairOneByteOffStaysAndTheRestStillFinishes)
{
    const auto amber = writeCopy (0);
    const auto settings = amber.withFileExtension ("velmorawt");
    // This pair differs only in its settings and the next one only in its audio, so a mismatch in
    // either half has to keep the whole pair in place.
    settings.replaceWithText (settings.loadFileAsString().replace ("version=\"2\"", "version=\"3\""));
    const auto dark = writeCopy (3);
    juce::MemoryBlock wav;
    dark.loadFileAsData (wav);
    // Flipping the lowest bit of the last byte leaves the size and the header as they were, so
    // only a comparison that reaches the end of the data notices it.
    static_cast<char*> (wav.getData())[wav.getSize() - 1] ^= 1;
    dark.replaceWithData (wav.getData(), wav.getSize());

    archiveCopies();

    EXPECT_TRUE (amber.existsAsFile());
    EXPECT_TRUE (settings.existsAsFile());
    EXPECT_TRUE (dark.existsAsFile());
    // With nothing to move no archive folder appears, yet the marker is written: a kept copy
    // counts as a finished run.
    EXPECT_FALSE (root.child (archive).exists());
    EXPECT_TRUE (root.child (marker).existsAsFile());
}

TEST_F (CollectionCopyArchiveTest, ATakenArchiveFolderGivesTheNextFreeName)
{
    const auto amber = writeCopy (0);
    // Creating the file also creates its missing parent folders, which is what makes the name
    // Amber-Bloom taken.
    root.child (archive).getChildFile ("Amber-Bloom/old.txt").create();
    root.child (archive).getChildFile ("Amber-Bloom/old.txt").replaceWithText ("earlier");

    archiveCopies();

    EXPECT_TRUE (root.child (archive).getChildFile ("Amber-Bloom2/Amber-Bloom.wav").existsAsFile());
    EXPECT_EQ (root.child (archive).getChildFile ("Amber-Bloom/old.txt").loadFileAsString(), "earlier");
}

TEST_F (CollectionCopyArchiveTest, NothingHappensWithTheMarkerALinkedFolderOrTheLockHeldElsewhere)
{
    const auto amber = writeCopy (0);

    {
        // The lock name comes from the root, the parent of the folder given to the archiver, so
        // both compete for one lock. The inner scope releases it before the marker case starts.
        velmor::NamedLock other (root.get(),
                                 velmor::lockNameFor (velmor::lockFamily::collectionWavetables, root.get()));
        ASSERT_TRUE (other.enter (0));
        // A wait of 100 ms replaces the default one. Without the lock no marker may be left, since
        // a marker would stop the later run too.
        archiveCopies (100);
        EXPECT_TRUE (amber.existsAsFile());
        EXPECT_FALSE (root.child (marker).exists());
    }

    // The marker is an empty file, so its presence alone has to stop the run.
    root.child (marker).create();
    archiveCopies();
    EXPECT_TRUE (amber.existsAsFile());
    // With the marker gone and the lock free, the link is the one reason left for the copy to
    // stay.
    root.child (marker).deleteFile();

    // The same folder reached through a link is never archived from.
    const auto linkedRoot = root.child ("linked");
    linkedRoot.createDirectory();
    std::filesystem::create_directory_symlink (folder().getFullPathName().toStdString(),
                                               linkedRoot.getChildFile ("Wavetables").getFullPathName().toStdString());
    velmor::archiveCollectionCopies (linkedRoot.getChildFile ("Wavetables"), *store);
    EXPECT_TRUE (amber.existsAsFile());
    EXPECT_FALSE (linkedRoot.getChildFile (marker).exists());
}

TEST_F (CollectionCopyArchiveTest, TheRescanArchivesOnceAndTheOldUserIdStillLoadsTheTable)
{
    // The scoped root has to be in place before the library is built, because the constructor
    // scans it.
    const velmor::test::ScopedLibraryRoot libraryRoot;
    const auto copies = libraryRoot.wavetables();
    copies.createDirectory();
    {
        juce::MemoryBlock wav, settings;
        juce::String error;
        ASSERT_TRUE (store->readAssetFiles (store->records()[0].contentId, wav, settings, error)) << error;
        copies.getChildFile ("Amber-Bloom.wav").replaceWithData (wav.getData(), wav.getSize());
        copies.getChildFile ("Amber-Bloom.velmorawt").replaceWithData (settings.getData(), settings.getSize());
    }

    VelmoraWavetableLibrary library;
    EXPECT_FALSE (copies.getChildFile ("Amber-Bloom.wav").exists());
    EXPECT_TRUE (libraryRoot.get().getChildFile (marker).existsAsFile());

    // The WAV is gone by now, so the old user id has to lead to the collection's own entry.
    const auto* entry = library.findEntry ("user:Amber-Bloom.wav");
    ASSERT_NE (entry, nullptr);
    EXPECT_EQ (entry->id, juce::String (store->records()[0].contentId));

    juce::String error;
    const auto bank = library.loadBank ("user:Amber-Bloom.wav", error, true);
    ASSERT_NE (bank, nullptr) << error;
    // Compares pointers: the old id and the content id must share one bank, not two equal ones.
    EXPECT_EQ (bank, library.loadBank (store->records()[0].contentId, error, true));
}

} // namespace
