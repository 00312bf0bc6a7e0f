// Saving, renaming, duplicating, editing and deleting the user's own preset
// files in a temporary data root, and the refusals with real broken files.

#include "PresetManagerFixture.h"

#include "presets/PresetIdentifiers.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace
{

using UserPresetFiles = velmor::test::PresetManagerFixture;

/** Sets the file system's immutable attribute on a file or folder for its
    lifetime: even a privileged process can then neither delete the file nor
    create files in the folder. */
class ScopedImmutable
{
public:
    // Setting the attribute needs a file system that supports it and a sufficiently privileged
    // process. Failure is not reported here, so a test has to ask isApplied() and skip itself, or
    // it would go on with an ordinary, deletable file.
    explicit ScopedImmutable (const juce::File& f)
        : file (f)
    {
        applied = setFlag (true);
    }
    // Clears the attribute only if this object managed to set it. A file left immutable could not
    // be removed by a later cleanup of the data root.
    ~ScopedImmutable()
    {
        if (applied)
            setFlag (false);
    }
    bool isApplied() const { return applied; }

private:
    // Reads the current flags, changes the one immutable bit and writes the word back, so the
    // other attributes of the file survive. Returns false if the open or either ioctl fails.
    bool setFlag (bool on)
    {
        // Read-only access is enough for these ioctls, and it is needed: a folder cannot be opened
        // for writing, and neither can a file that is already immutable, which is the state when
        // the flag is to be cleared.
        const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK);
        if (fd < 0)
            return false;
        int flags = 0;
        auto ok = ::ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        // The short circuit matters: if the flags could not be read, the local word started from
        // 0, and writing it would wipe the file's other attributes.
        ok = ok && ::ioctl (fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close (fd);
        return ok;
    }

    juce::File file;
    bool applied = false;
};

juce::File userFile (const juce::String& name)
{
    return VelmoraPresetManager::getUserPresetFolder().getChildFile (name);
}

// Searches subfolders too but returns bare file names, so a file in a subfolder looks like one at
// the top. The names are sorted because the order of a directory listing is not fixed, and the
// tests compare whole lists.
juce::StringArray userFileNames()
{
    juce::StringArray names;
    for (const auto& f : VelmoraPresetManager::getUserPresetFolder().findChildFiles (juce::File::findFiles, true))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}

// Gives null when the file is missing or is not well-formed XML, so a test asserts on the result
// before it reads attributes from it.
std::unique_ptr<juce::XmlElement> readDocument (const juce::File& file)
{
    return juce::XmlDocument::parse (file);
}

// The arguments are pasted into the XML unescaped, so an id or name must not contain quotes,
// ampersands or angle brackets. Without a creation time the attribute is still written, with an
// empty value.
juce::String presetText (const juce::String& id, const juce::String& name, const juce::String& created = {})
{
    return velmor::test::PresetManagerFixture::documentText ("formatVersion=\"2\" presetId=\"" + id + "\" name=\"" +
                                                                 name + "\" createdUtc=\"" + created +
                                                                 "\" performanceControlsVersion=\"1\"",
                                                             { { "vectorAmount", "0.25" } });
}

//==============================================================================
/** One save of a new sound (the init sound is current) under a name, with an
    optional file already standing at the target. */
struct SaveCase
{
    // Becomes the last part of the generated test's name, so it has to be unique in the table and
    // made of letters, digits or underscores.
    const char* label;
    const char* name;
    const char* existingFile; // file name at the target, or empty
    const char* existingText; // its content; "17MB" makes it 17 MB of spaces
    const char* status;
    bool saved;
    // Read only when the save is expected to succeed; refused cases leave it empty.
    const char* expectedFile;
};

// GoogleTest constructs a new fixture object for each case, so a file planted or saved by one row
// is not carried to the next through the fixture's members.
class UserPresetSave : public velmor::test::PresetManagerFixture, public testing::WithParamInterface<SaveCase>
{
};

TEST_P (UserPresetSave, NamesTargetsAndRefusals)
{
    const auto& c = GetParam();
    juce::File existing;
    juce::int64 existingSize = 0;

    if (juce::String (c.existingFile).isNotEmpty())
    {
        existing = userFile (c.existingFile);
        if (juce::String (c.existingText) == "17MB")
        {
            juce::MemoryBlock block (17 * 1024 * 1024, true);
            // Overwrites the zeroed block of 17 * 1024 * 1024 = 17825792 bytes with spaces, so the
            // planted file is blank text and not a run of null bytes.
            memset (block.getData(), ' ', block.getSize());
            ASSERT_TRUE (existing.replaceWithData (block.getData(), block.getSize()));
        }
        else
        {
            ASSERT_TRUE (existing.replaceWithText (c.existingText));
        }
        existingSize = existing.getSize();
        // The file was written behind the manager's back, so its catalogue is brought up to date
        // before the save is tried.
        manager().rescanPresets();
    }

    // Taken after the target has been planted, so that a refused save can be held against it: an
    // extra name would mean a new or temporary file was left, a missing one that the existing file
    // was removed.
    const auto before = userFileNames();
    VelmoraPresetManager::PresetEntry metadata;
    metadata.name = c.name;
    EXPECT_EQ (manager().saveUserPreset (metadata), c.saved);
    EXPECT_EQ (manager().getStatus(), juce::String (c.status));

    if (c.saved)
    {
        const auto file = userFile (c.expectedFile);
        ASSERT_TRUE (file.existsAsFile());
        EXPECT_EQ (manager().getPresetFile(), file);
        // A successful save also makes the new file the current preset. Its file, source and id
        // are checked here, and the id in the document must match the one the manager reports.
        EXPECT_EQ (manager().getPresetSource(), VelmoraPresetManager::PresetSource::User);
        EXPECT_TRUE (manager().getPresetId().startsWith ("user:"));
        const auto document = readDocument (file);
        ASSERT_NE (document, nullptr);
        EXPECT_EQ (document->getStringAttribute ("presetId"), manager().getPresetId());
        EXPECT_EQ (document->getIntAttribute ("formatVersion"), 2);
    }
    else
    {
        // A refusal must change nothing: same files, Init still current, and the planted file
        // still at its old size. The size is compared and not the text, which also covers the 17
        // MB case cheaply.
        EXPECT_EQ (userFileNames(), before);
        EXPECT_EQ (manager().getPresetId(), velmor::kInitPresetId);
        if (existing != juce::File())
            EXPECT_EQ (existing.getSize(), existingSize);
    }
}

// Illegal characters are dropped from the file name but kept in the preset's name: "a/b?c" is
// saved in "abc.velmorapreset", and "///", which leaves nothing, falls back to "Preset". The last
// five rows plant a file at the target. A readable preset with another id gets its own message,
// while plain text, cut XML, format 9 and an oversized file are all reported as not readable.
const SaveCase saveCases[] = {
    { "spacesOnly", "   ", "", "", "Enter a preset name first.", false, "" },
    { "illegalCharacters", "a/b?c", "", "", "Saved v2 user preset: a/b?c", true, "abc.velmorapreset" },
    { "nothingLegalLeft", "///", "", "", "Saved v2 user preset: ///", true, "Preset.velmorapreset" },
    { "anotherPresetsFile",
      "Warm",
      "Warm.velmorapreset",
      "<?xml version=\"1.0\"?><VelmoraPreset formatVersion=\"2\" presetId=\"user:0123456789abcdef0123456789abcdef\" "
      "name=\"Warm\"><Parameters/></VelmoraPreset>",
      "A different user preset with that name already exists.",
      false,
      "" },
    { "notAPreset",
      "Notes",
      "Notes.velmorapreset",
      "shopping list: milk, bread",
      "A file with that preset name already exists and is not a readable Velmora preset.",
      false,
      "" },
    { "truncatedPreset",
      "Cut",
      "Cut.velmorapreset",
      "<?xml version=\"1.0\"?><VelmoraPreset formatVersion=\"2\" pres",
      "A file with that preset name already exists and is not a readable Velmora preset.",
      false,
      "" },
    { "newerFormat",
      "Future",
      "Future.velmorapreset",
      "<?xml version=\"1.0\"?><VelmoraPreset formatVersion=\"9\" presetId=\"user:1\"><Parameters/></VelmoraPreset>",
      "A file with that preset name already exists and is not a readable Velmora preset.",
      false,
      "" },
    { "seventeenMegabytes",
      "Huge",
      "Huge.velmorapreset",
      "17MB",
      "A file with that preset name already exists and is not a readable Velmora preset.",
      false,
      "" },
};

INSTANTIATE_TEST_SUITE_P (Cases,
                          UserPresetSave,
                          testing::ValuesIn (saveCases),
                          [] (const auto& info) { return std::string (info.param.label); });

//==============================================================================
TEST_F (UserPresetFiles, SavingTheLoadedPresetUnderANewNameRenamesItKeepingIdentityAndFavourite)
{
    const juce::String id = "user:00112233445566778899aabbccddeeff";
    const auto old = writeUserFile ("Pad.velmorapreset", presetText (id, "Pad", "2024-01-02T03:04:05.000Z"));
    manager().rescanPresets();
    // The preset has to be current before the save, because that is what makes saving under
    // another name a rename and not a new preset.
    ASSERT_TRUE (manager().loadPresetById (id));
    ASSERT_TRUE (manager().toggleFavorite (id));

    // The document already carries a user id, so the id and the creation time move to the new file
    // and "Pad.velmorapreset" is deleted. Favourites and recents are looked up by id, so they need
    // no change.
    ASSERT_TRUE (manager().saveUserPresetAs ("Bright Pad", "Pad", "Me", "Shiny"));
    EXPECT_EQ (manager().getStatus(), "Saved v2 user preset: Bright Pad");
    EXPECT_FALSE (old.exists());
    EXPECT_EQ (userFileNames(), juce::StringArray ("Bright Pad.velmorapreset"));

    const auto document = readDocument (userFile ("Bright Pad.velmorapreset"));
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getStringAttribute ("presetId"), id);
    EXPECT_EQ (document->getStringAttribute ("createdUtc"), "2024-01-02T03:04:05.000Z");
    EXPECT_EQ (document->getStringAttribute ("name"), "Bright Pad");
    EXPECT_TRUE (manager().isFavorite (id));
    EXPECT_EQ (manager().getRecent()[0], id);
    EXPECT_EQ (manager().getPresetId(), id);

    // Saved again under its own name, it overwrites its file and keeps its identity.
    ASSERT_TRUE (manager().saveUserPresetAs ("Bright Pad", "Pad", "Me", "Shiny"));
    EXPECT_EQ (readDocument (userFile ("Bright Pad.velmorapreset"))->getStringAttribute ("presetId"), id);
    EXPECT_EQ (userFileNames().size(), 1);
}

TEST_F (UserPresetFiles, ANameDifferingOnlyInCaseIsAnotherFileOnACaseSensitiveSystem)
{
    const juce::String id = "user:aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
    writeUserFile ("Pad.velmorapreset", presetText (id, "Pad"));
    manager().rescanPresets();
    ASSERT_TRUE (manager().loadPresetById (id));

    // "Pad" and "pad" are two paths here. Comparing them without regard to case would treat the
    // save as an overwrite in place and leave the old file beside the new one, giving two files
    // with one id.
    ASSERT_TRUE (manager().saveUserPresetAs ("pad", "Pad", "", ""));
    EXPECT_EQ (userFileNames(), juce::StringArray ("pad.velmorapreset"));
    EXPECT_EQ (readDocument (userFile ("pad.velmorapreset"))->getStringAttribute ("presetId"), id);
}

TEST_F (UserPresetFiles, ALegacyPresetKeepsItsIdUnderItsOwnNameAndTakesANewOneUnderANewName)
{
    const auto legacy = writeUserFile (
        "Old.velmorapreset", documentText ("formatVersion=\"1\" name=\"Old\"", { { "vectorAmount", "0.5" } }));
    // The version 1 document has no presetId attribute, so its id is derived from the file. It has
    // to be computed while the file still stands under its old name.
    const auto legacyId = velmor::makeLegacyUserPresetId (legacy);
    writeUserFile ("Other.velmorapreset", presetText ("user:bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", "Other"));
    manager().rescanPresets();
    // The alternating loads put both presets in the recent list with the legacy one newest. The
    // other preset serves as a neighbour whose position shows later whether the list grew or
    // shifted.
    ASSERT_TRUE (manager().loadPresetById ("user:bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"));
    ASSERT_TRUE (manager().loadPresetById (legacyId));
    ASSERT_TRUE (manager().loadPresetById ("user:bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"));
    ASSERT_TRUE (manager().loadPresetById (legacyId));
    ASSERT_TRUE (manager().toggleFavorite (legacyId));

    // Under its own name: rewritten in version 2, the legacy id now stored.
    ASSERT_TRUE (manager().saveUserPresetAs ("Old", "User", "", ""));
    auto document = readDocument (legacy);
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getIntAttribute ("formatVersion"), 2);
    EXPECT_EQ (document->getStringAttribute ("presetId"), legacyId);
    EXPECT_EQ (manager().getPresetId(), legacyId);

    // Under a new name: a fresh id, the old file gone, favourite and recent position moved.
    const auto otherPosition = manager().getRecentIndex ("user:bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");
    ASSERT_TRUE (manager().saveUserPresetAs ("Renewed", "User", "", ""));
    const auto newId = manager().getPresetId();
    EXPECT_TRUE (newId.startsWith ("user:"));
    EXPECT_FALSE (newId.startsWith ("user:legacy:"));
    // "user:" has 5 characters and the fresh part 32, which makes 37. The legacy prefix also
    // begins with "user:", which is why it is ruled out separately above.
    EXPECT_EQ (newId.length(), 37);
    EXPECT_FALSE (legacy.exists());
    EXPECT_FALSE (manager().isFavorite (legacyId));
    EXPECT_TRUE (manager().isFavorite (newId));
    EXPECT_FALSE (manager().isRecent (legacyId));
    EXPECT_EQ (manager().getRecent()[0], newId);
    // The new id must take the old one's slot. Had it been inserted in front while the legacy id
    // stayed, this neighbour would have moved down by one.
    EXPECT_EQ (manager().getRecentIndex ("user:bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"), otherPosition);
    document = readDocument (userFile ("Renewed.velmorapreset"));
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getStringAttribute ("presetId"), newId);
}

TEST_F (UserPresetFiles, ARenameWhoseOldFileCannotBeDeletedSaysThatItRemains)
{
    const juce::String id = "user:cccccccccccccccccccccccccccccccc";
    const auto old = writeUserFile ("Stuck.velmorapreset", presetText (id, "Stuck"));
    manager().rescanPresets();
    ASSERT_TRUE (manager().loadPresetById (id));

    {
        // Pins only the old file, so the folder still accepts the new one. The inner scope ends
        // before the checks, which lifts the attribute even when the test skips itself.
        ScopedImmutable pinned (old);
        if (!pinned.isApplied())
            GTEST_SKIP() << "the file system cannot pin a file";
        // The save still returns true, since the new file is complete. The failed deletion shows
        // up in the status text alone, so a caller that looks only at the result does not learn of
        // it.
        ASSERT_TRUE (manager().saveUserPresetAs ("Loose", "User", "", ""));
    }

    EXPECT_EQ (manager().getStatus(),
               "Saved v2 user preset: Loose (the previous file Stuck.velmorapreset could not be deleted and remains).");
    EXPECT_TRUE (old.existsAsFile());
    EXPECT_TRUE (userFile ("Loose.velmorapreset").existsAsFile());
    EXPECT_EQ (manager().getPresetFile(), userFile ("Loose.velmorapreset"));
}

TEST_F (UserPresetFiles, AReadOnlyFolderRefusesTheSaveAndLeavesNoTemporaryFile)
{
    const auto folder = VelmoraPresetManager::getUserPresetFolder();
    // The attribute can be set only on something that can be opened, so the folder must exist
    // before it is pinned.
    ASSERT_TRUE (folder.isDirectory());
    VelmoraPresetManager::PresetEntry metadata;
    metadata.name = "Blocked";

    {
        ScopedImmutable pinned (folder);
        if (!pinned.isApplied())
            GTEST_SKIP() << "the file system cannot pin a folder";
        EXPECT_FALSE (manager().saveUserPreset (metadata));
    }

    EXPECT_EQ (manager().getStatus(), "Could not write preset file atomically.");
    // Counts folders as well as files. Zero means that neither the target nor a temporary file was
    // created in the pinned folder.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_EQ (manager().getPresetId(), velmor::kInitPresetId);
}

TEST_F (UserPresetFiles, AFailedMoveRemovesTheTemporaryFile)
{
    // A folder standing at the target's path takes the temporary file's move.
    const auto blocker = userFile ("Blocked.velmorapreset");
    // Creating the inner file also creates the folder above it. Being non-empty, that folder
    // cannot be swapped for a file or removed as an empty directory, so the move has to fail.
    ASSERT_TRUE (blocker.getChildFile ("inside").create());
    juce::XmlElement document ("VelmoraPreset");
    // Calls the writer directly, so the test reaches the move itself without the checks a save
    // through the manager makes first.
    EXPECT_FALSE (VelmoraPresetManager::writeXmlFileAtomically (blocker, document));
    // The recursive list finds the blocker's own file, and the count below looks at top-level
    // files alone. A leftover temporary file would upset at least one of them.
    EXPECT_EQ (userFileNames(), juce::StringArray ("inside"));
    EXPECT_EQ (VelmoraPresetManager::getUserPresetFolder().getNumberOfChildFiles (juce::File::findFiles), 0);
}

TEST_F (UserPresetFiles, DuplicateCopiesUnderANewIdAndRefusesATruncatedSource)
{
    const juce::String id = "user:dddddddddddddddddddddddddddddddd";
    // The source lies in a subfolder and the copy is expected at the top of the preset folder. The
    // old creation time makes it visible if the stamp were copied along with the rest.
    const auto source = writeUserFile ("Deep/Lead.velmorapreset", presetText (id, "Lead", "2020-01-01T00:00:00.000Z"));
    manager().rescanPresets();

    juce::String newId;
    EXPECT_FALSE (manager().duplicateUserPreset (velmor::kInitPresetId, "X", newId));
    EXPECT_EQ (manager().getStatus(), "Only user presets can be duplicated directly.");

    ASSERT_TRUE (manager().duplicateUserPreset (id, "Lead Two", newId));
    EXPECT_EQ (manager().getStatus(), "Duplicated user preset: Lead Two");
    const auto copy = readDocument (userFile ("Lead Two.velmorapreset"));
    ASSERT_NE (copy, nullptr);
    EXPECT_EQ (copy->getStringAttribute ("presetId"), newId);
    EXPECT_NE (newId, id);
    EXPECT_NE (copy->getStringAttribute ("createdUtc"), "2020-01-01T00:00:00.000Z");
    EXPECT_NE (copy->getChildByName ("Parameters"), nullptr);
    // Duplicating writes a file but does not load it, so the copy must not enter the recent list.
    EXPECT_FALSE (manager().isRecent (newId));

    // The source file is cut short after the catalogue listed it.
    const auto text = source.loadFileAsString();
    ASSERT_TRUE (source.replaceWithText (text.substring (0, text.length() / 2)));
    EXPECT_FALSE (manager().duplicateUserPreset (id, "Lead Three", newId));
    EXPECT_EQ (manager().getStatus(), "Could not read source preset for duplication.");
    // newId still held the id of the earlier duplicate when this call began. It has to be emptied
    // on failure, or a caller could take the stale id for that of a new copy.
    EXPECT_TRUE (newId.isEmpty());
    EXPECT_FALSE (userFile ("Lead Three.velmorapreset").exists());
    EXPECT_EQ (source.loadFileAsString(), text.substring (0, text.length() / 2));
}

TEST_F (UserPresetFiles, EditRenamesTheFileAndRefusesAnotherFilesName)
{
    const juce::String id = "user:eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee";
    const auto original = writeUserFile ("Keys.velmorapreset", presetText (id, "Keys"));
    writeUserFile ("Taken.velmorapreset", presetText ("user:ffffffffffffffffffffffffffffffff", "Taken"));
    manager().rescanPresets();

    VelmoraPresetManager::PresetEntry metadata;
    metadata.name = "Taken";
    // The new name leads to a file that belongs to another preset. The edit is refused before
    // anything is moved, so the original stays where it was.
    EXPECT_FALSE (manager().editUserPresetMetadata (id, metadata));
    EXPECT_EQ (manager().getStatus(), "A user preset with that file name already exists.");
    EXPECT_TRUE (original.existsAsFile());

    metadata.name = "Soft Keys";
    metadata.category = "Keys";
    metadata.brightness = 250;
    ASSERT_TRUE (manager().editUserPresetMetadata (id, metadata));
    EXPECT_EQ (manager().getStatus(), "Updated user preset metadata: Soft Keys");
    EXPECT_FALSE (original.exists());
    const auto document = readDocument (userFile ("Soft Keys.velmorapreset"));
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getStringAttribute ("presetId"), id);
    // The requested brightness of 250 is limited to 100 when it is written.
    EXPECT_EQ (document->getChildByName ("Metadata")->getIntAttribute ("brightness"), 100);
    EXPECT_EQ (document->getChildByName ("Metadata")->getStringAttribute ("author"), "Kelvo");

    // A file too large for the bounded reader is refused before it is read.
    const auto big = userFile ("Soft Keys.velmorapreset");
    juce::MemoryBlock block (17 * 1024 * 1024, true);
    // The file is replaced after the catalogue listed it, so the preset is still found by its id
    // and the refusal comes from reading the file. The unchanged size afterwards shows that it was
    // not rewritten.
    ASSERT_TRUE (big.replaceWithData (block.getData(), block.getSize()));
    EXPECT_FALSE (manager().editUserPresetMetadata (id, metadata));
    EXPECT_EQ (manager().getStatus(), "Could not read preset file.");
    EXPECT_EQ (big.getSize(), (juce::int64) block.getSize());
}

TEST_F (UserPresetFiles, DeletingTheCurrentPresetLoadsInit)
{
    const juce::String id = "user:12121212121212121212121212121212";
    const auto file = writeUserFile ("Gone.velmorapreset", presetText (id, "Gone"));
    manager().rescanPresets();
    ASSERT_TRUE (manager().loadPresetById (id));
    // Loading made the preset recent and this makes it a favourite, so the deletion has an entry
    // to clear in both lists.
    ASSERT_TRUE (manager().toggleFavorite (id));

    ASSERT_TRUE (manager().deleteCurrentUserPreset());
    EXPECT_EQ (manager().getStatus(), "Deleted user preset: Gone");
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (manager().getPresetId(), velmor::kInitPresetId);
    EXPECT_EQ (manager().getPresetName(), "Init");
    EXPECT_FALSE (manager().isFavorite (id));
    EXPECT_FALSE (manager().isRecent (id));
    EXPECT_EQ (manager().findPreset (id), nullptr);

    // Init is current after the first deletion, so a second call has no user preset to act on and
    // must refuse.
    EXPECT_FALSE (manager().deleteCurrentUserPreset());
    EXPECT_EQ (manager().getStatus(), "Only user presets can be deleted.");
}

} // namespace
