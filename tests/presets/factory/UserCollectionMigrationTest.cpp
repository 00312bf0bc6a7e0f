/*
 * Checks that a preset rescan moves unchanged seeded copies out of the user's collection folders
 * into one archive folder. Each test first builds the old state on disk, then calls
 * rescanPresets(), the only trigger, and counts files afterwards. Two marker files steer it:
 * without the seed marker nothing moves, and the archived marker, present after a successful run,
 * stops later ones. The remaining tests put something in the way, such as a taken name, a link, an
 * unusable archive path or a held lock.
 */
#include "presets/factory/UserCollectionMigration.h"
#include "presets/factory/NamedLock.h"
#include "presets/factory/compiled/generator/CompiledBankGenerator.h"
#include "tests/presets/PresetManagerFixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{

/** A data root with the seed marker and collection folders of seeded copies, as earlier releases left it. */
class UserCollectionMigration : public velmor::test::PresetManagerFixture
{
protected:
    // Names and exact bytes of the seeded files. Tests refer to a copy by its index, both when
    // writing it and when looking for it later.
    const std::vector<velmor::compiledBankGenerator::SeededCopy> copies = velmor::compiledBankGenerator::seededCopies();

    juce::File presets() { return VelmoraPresetManager::getPresetsFolder(); }
    juce::File user() { return VelmoraPresetManager::getUserPresetFolder(); }
    juce::File archive() { return presets().getChildFile ("Archive-User-Collection-1.0.59"); }
    juce::File archivedMarker() { return presets().getChildFile ("VelmoraCollectionArchived-v1.txt"); }

    void writeSeedMarker() { presets().getChildFile ("VelmoraCollectionSeed-v1.txt").replaceWithText ("seeded"); }

    // Writes the copies from firstCopy up to firstCopy + count - 1, so (10, 10) gives 10 to 19.
    // The range must lie within copies, as the index is not checked.
    juce::File seedFolder (const juce::String& name, size_t firstCopy, size_t count)
    {
        // Hides the inherited fixture member of this name, which the link test uses for its
        // outside folder.
        const auto folder = user().getChildFile (name);
        folder.createDirectory();
        for (size_t i = firstCopy; i < firstCopy + count; ++i)
            folder.getChildFile (copies[i].fileName).replaceWithData (copies[i].bytes.data(), copies[i].bytes.size());
        return folder;
    }

    // Counts presets directly in the folder, not below it. A folder that no longer exists also
    // gives 0, so a zero does not say whether the emptied folder was kept.
    int filesIn (const juce::File& folder)
    {
        return folder.getNumberOfChildFiles (juce::File::findFiles, "*.velmorapreset");
    }
};

TEST_F (UserCollectionMigration, UnchangedCopiesMoveEditedOnesAndOtherFoldersStay)
{
    writeSeedMarker();
    const auto plain = seedFolder ("Velmora Collection", 0, 10);
    const auto numbered = seedFolder ("Velmora Collection12", 10, 10);
    const auto spaced = seedFolder ("Velmora Collection 2", 20, 5);
    const auto lettered = seedFolder ("Velmora Collection-ab", 25, 5);
    const auto edited = plain.getChildFile (copies[3].fileName);
    // A single trailing space is enough to make the copy the user's own.
    edited.appendText (" ");

    manager().rescanPresets();

    EXPECT_EQ (filesIn (plain), 1);
    EXPECT_TRUE (edited.existsAsFile());
    EXPECT_EQ (filesIn (numbered), 0);
    EXPECT_EQ (filesIn (spaced), 5);
    EXPECT_EQ (filesIn (lettered), 5);
    // Ten from the plain folder less the edited one, and ten from the folder with a number
    // directly after the name: 9 + 10 = 19. A space or hyphen after the name keeps the other two
    // folders out.
    EXPECT_EQ (filesIn (archive()), 19);
    EXPECT_TRUE (archivedMarker().existsAsFile());

    // The edited copy is still listed as a user preset.
    bool listed = false;
    for (const auto& entry : manager().getCatalogue())
        listed = listed || entry.file == edited;
    EXPECT_TRUE (listed);
}

TEST_F (UserCollectionMigration, NothingHappensWithoutTheSeedMarkerOrWithBothMarkers)
{
    const auto folder = seedFolder ("Velmora Collection", 0, 4);
    manager().rescanPresets();
    EXPECT_EQ (filesIn (folder), 4);
    EXPECT_FALSE (archivedMarker().existsAsFile());

    writeSeedMarker();
    // With both markers the move counts as done, so even unchanged copies stay where they are.
    archivedMarker().create();
    manager().rescanPresets();
    EXPECT_EQ (filesIn (folder), 4);
}

TEST_F (UserCollectionMigration, ATakenArchiveNameGetsABracketedNumberAndIsNeverReplaced)
{
    writeSeedMarker();
    seedFolder ("Velmora Collection", 0, 1);
    archive().createDirectory();
    const auto taken = archive().getChildFile (copies[0].fileName);
    taken.replaceWithText ("someone else's file");

    manager().rescanPresets();

    EXPECT_EQ (taken.loadFileAsString(), "someone else's file");
    // The number follows the stem without a space, so "A.velmorapreset" would become
    // "A(2).velmorapreset".
    const auto moved =
        archive().getChildFile (juce::File (copies[0].fileName).getFileNameWithoutExtension() + "(2).velmorapreset");
    EXPECT_TRUE (moved.existsAsFile());
    EXPECT_TRUE (archivedMarker().existsAsFile());
}

TEST_F (UserCollectionMigration, LinksStayAndALinkedFolderIsSkipped)
{
    writeSeedMarker();
    const auto outside = folder.child ("Elsewhere");
    outside.createDirectory();
    outside.getChildFile (copies[5].fileName).replaceWithData (copies[5].bytes.data(), copies[5].bytes.size());
    outside.getChildFile (copies[6].fileName).replaceWithData (copies[6].bytes.data(), copies[6].bytes.size());

    const auto collection = seedFolder ("Velmora Collection", 0, 2);
    // The bytes behind this link equal a seeded copy, so only its being a link can keep it in
    // place.
    std::filesystem::create_symlink (outside.getChildFile (copies[5].fileName).getFullPathName().toStdString(),
                                     collection.getChildFile (copies[5].fileName).getFullPathName().toStdString());
    // The name matches a collection folder and the files inside are unchanged copies; skipping it
    // has to rest on the link alone.
    std::filesystem::create_directory_symlink (
        outside.getFullPathName().toStdString(),
        user().getChildFile ("Velmora Collection7").getFullPathName().toStdString());

    manager().rescanPresets();

    EXPECT_TRUE (outside.getChildFile (copies[5].fileName).existsAsFile());
    EXPECT_TRUE (outside.getChildFile (copies[6].fileName).existsAsFile());
    // existsAsFile() follows links, so the link itself is examined here.
    EXPECT_TRUE (
        std::filesystem::is_symlink (collection.getChildFile (copies[5].fileName).getFullPathName().toStdString()));
    // Only copies 0 and 1, the real files in the real folder, were moved.
    EXPECT_EQ (filesIn (archive()), 2);
}

TEST_F (UserCollectionMigration, AnArchiveThatCannotBeMadeMovesNothingAndWritesNoMarker)
{
    writeSeedMarker();
    const auto collection = seedFolder ("Velmora Collection", 0, 3);
    // A plain file at this path prevents a folder of the same name from being created.
    archive().replaceWithText ("a file where the archive folder belongs");

    manager().rescanPresets();

    EXPECT_EQ (filesIn (collection), 3);
    // Without the marker, a later rescan can still try again.
    EXPECT_FALSE (archivedMarker().existsAsFile());
}

TEST_F (UserCollectionMigration, ALockHeldElsewhereDefersItToALaterRescan)
{
    writeSeedMarker();
    const auto collection = seedFolder ("Velmora Collection", 0, 2);

    {
        // Lives only for this block; leaving it frees the lock, which the second rescan needs.
        velmor::NamedLock other (VelmoraPresetManager::getDataRoot(),
                                 velmor::lockNameFor (velmor::lockFamily::userCollection, presets()));
        ASSERT_TRUE (other.enter (0));
        manager().rescanPresets(); // waits out the lock, then skips
        EXPECT_EQ (filesIn (collection), 2);
        EXPECT_FALSE (archivedMarker().existsAsFile());
    }

    manager().rescanPresets();
    EXPECT_EQ (filesIn (collection), 0);
    EXPECT_TRUE (archivedMarker().existsAsFile());
}

} // namespace
