/*
 * Checks how SFZ instruments are linked into the library, grouped and found again. An import
 * leaves the SFZ where it is and writes a small XML reference into the Instruments folder; later
 * library objects list that reference and build the bank from the SFZ it names. Custom groups live
 * in Groups.xml in the same folder. Many tests therefore look at both sides, the answer of the
 * library object and the files on disk, or write the files first and build the library afterwards.
 */
#include "library/InstrumentReferences.h"
#include "library/SfzTestSupport.h"
#include "library/VelmoraWavetableLibrary.h"

#include <gtest/gtest.h>

namespace
{

using namespace velmor::test;
using Library = VelmoraWavetableLibrary;

constexpr double rate = 48000.0;

// Keeps two separate folders: the library root, where references are written, and an incoming
// folder outside it, where the SFZ files stay.
class InstrumentLibrary : public ::testing::Test
{
protected:
    /** A one-region instrument in its own folder below the incoming folder. */
    juce::File instrument (const juce::String& folderName, const juce::String& fileName = "Piano.sfz") const
    {
        const auto folder = incoming.child (folderName);
        EXPECT_TRUE (folder.createDirectory());
        EXPECT_TRUE (writeAudio (folder.getChildFile ("a.wav"), { sineSamples (480, 440.0, rate) }, rate));
        const auto sfz = folder.getChildFile (fileName);
        // The two regions share one WAV and split the keyboard between keys 59 and 60, which is
        // where the "2 zones" in the import messages come from.
        EXPECT_TRUE (sfz.replaceWithText ("<region>sample=a.wav hikey=59\n<region>sample=a.wav lokey=60\n"));
        return sfz;
    }

    // Gives only the path. Tests that write references by hand have to create the folder first.
    juce::File instrumentFolder() const { return root.get().getChildFile ("Instruments"); }

    // An Instruments folder that does not exist gives an empty list, which the failed imports rely
    // on. Sorting makes the result independent of directory order: "Piano." comes before "Piano2"
    // because a dot sorts before a digit.
    juce::StringArray referenceNames() const
    {
        juce::StringArray names;
        for (const auto& file : instrumentFolder().findChildFiles (juce::File::findFiles, false, "*.velmorainst"))
            names.add (file.getFileName());
        names.sort (false);
        return names;
    }

    // The text "<refused>" keeps a reference that could not be read apart from one that was read
    // but has no group, which gives an empty string.
    juce::String storedGroup (const juce::String& referenceName) const
    {
        const auto xml = velmor::readInstrumentReference (instrumentFolder().getChildFile (referenceName));
        return xml != nullptr ? xml->getStringAttribute ("group") : juce::String ("<refused>");
    }

    ScopedLibraryRoot root;
    TemporaryFolder incoming;
};

TEST_F (InstrumentLibrary, ThereAreSixBuiltInGroupsInNaturalOrder)
{
    Library library;
    EXPECT_EQ (library.getInstrumentGroups().joinIntoString ("|"),
               "Percussion|Pianos & Keys|Plucked|Strings|Ungrouped|Winds");
}

TEST_F (InstrumentLibrary, AnImportStoresAReferenceAndListsTheInstrument)
{
    Library library;
    const auto sfz = instrument ("One");
    // The group is given in lower case but stored as "Strings": names match without regard to
    // case, and the listed spelling wins.
    const auto result = library.importInstrument (sfz, "strings");
    ASSERT_TRUE (result.success) << result.message;
    EXPECT_EQ (result.message, "Imported instrument: Piano (2 zones)");
    EXPECT_EQ (result.entryId, "user:Piano.velmorainst");
    ASSERT_NE (result.bank, nullptr);
    EXPECT_EQ (storedGroup ("Piano.velmorainst"), "Strings");

    const auto* entry = library.findEntry (result.entryId);
    ASSERT_NE (entry, nullptr);
    EXPECT_EQ (entry->kind, Library::Entry::User);
    EXPECT_EQ (entry->sourcePath.getFullPathName(), velmor::canonicalPathOf (sfz));
    EXPECT_EQ (entry->group, "Strings");
    EXPECT_EQ (entry->sampleMode, 4);

    juce::String error;
    // Compares pointers, so an equal bank built a second time would fail.
    EXPECT_EQ (library.loadBank (result.entryId, error, true), result.bank) << "the import cached its bank";

    // A fresh library builds the bank from the reference.
    Library fresh;
    // This library has no bank in memory, so the load has to go through the stored reference and
    // the SFZ.
    const auto bank = fresh.loadBank (result.entryId, error, true);
    ASSERT_NE (bank, nullptr) << error;
    EXPECT_EQ (bank->sampleData->zones.size(), 2u);
}

TEST_F (InstrumentLibrary, TheSameSfzImportedTwiceKeepsOneReference)
{
    Library library;
    const auto sfz = instrument ("One");
    const auto first = library.importInstrument (sfz, "Pianos & Keys");
    ASSERT_TRUE (first.success) << first.message;

    // The repeated import succeeds with the existing id and a bank, but the new group is ignored:
    // the instrument stays in "Pianos & Keys".
    const auto again = library.importInstrument (sfz.getParentDirectory().getChildFile ("./Piano.sfz"), "Winds");
    EXPECT_TRUE (again.success);
    EXPECT_EQ (again.message, "Instrument is already in the library: Piano");
    EXPECT_EQ (again.entryId, first.entryId);
    EXPECT_NE (again.bank, nullptr);
    EXPECT_EQ (referenceNames(), juce::StringArray ("Piano.velmorainst"));
    EXPECT_EQ (storedGroup ("Piano.velmorainst"), "Pianos & Keys");
}

TEST_F (InstrumentLibrary, TwoFilesOfOneNameGetNumberedReferences)
{
    Library library;
    ASSERT_TRUE (library.importInstrument (instrument ("One"), "").success);
    // Both files are called Piano.sfz but lie in different folders. The number goes into the
    // reference's file name and into the name shown in the message.
    const auto second = library.importInstrument (instrument ("Two"), "");
    ASSERT_TRUE (second.success) << second.message;
    EXPECT_EQ (second.message, "Imported instrument: Piano2 (2 zones)");
    EXPECT_EQ (referenceNames(), juce::StringArray ("Piano.velmorainst", "Piano2.velmorainst"));
}

TEST_F (InstrumentLibrary, SfzPathsDifferingInCaseAreTwoInstruments)
{
    Library library;
    const auto upper = instrument ("One", "Piano.sfz");
    const auto lower = instrument ("One", "piano.sfz");
    // On a volume that ignores case the second write would have replaced the first file, and the
    // rest of the test would compare an instrument with itself.
    ASSERT_NE (velmor::canonicalPathOf (upper), velmor::canonicalPathOf (lower)) << "a case-sensitive volume";

    ASSERT_TRUE (library.importInstrument (upper, "").success);
    const auto second = library.importInstrument (lower, "");
    ASSERT_TRUE (second.success) << second.message;
    EXPECT_TRUE (second.message.startsWith ("Imported instrument: ")) << second.message;
    // Only the number of references is checked, as the file name chosen for the second one is not
    // the point.
    EXPECT_EQ (referenceNames().size(), 2);
}

TEST_F (InstrumentLibrary, AnUnknownOrEmptyGroupIsStoredAsUngrouped)
{
    Library library;
    // "Brass" is not a built-in group and was never added, and an import does not create it.
    ASSERT_TRUE (library.importInstrument (instrument ("One"), "Brass").success);
    ASSERT_TRUE (library.importInstrument (instrument ("Two"), "").success);
    EXPECT_EQ (storedGroup ("Piano.velmorainst"), "Ungrouped");
    EXPECT_EQ (storedGroup ("Piano2.velmorainst"), "Ungrouped");
}

TEST_F (InstrumentLibrary, AFailedImportWritesNothing)
{
    Library library;
    const auto sfz = incoming.child ("Bad.sfz");
    // The region is faulty in two ways, so the test asks only for a refusal with some message and
    // not for a certain text.
    ASSERT_TRUE (sfz.replaceWithText ("<region>sample=missing.wav trigger=release"));
    auto result = library.importInstrument (sfz, "Strings");
    EXPECT_FALSE (result.success);
    EXPECT_FALSE (result.message.isEmpty());
    EXPECT_TRUE (referenceNames().isEmpty());

    result = library.importInstrument (incoming.child ("Nowhere.sfz"), "Strings");
    EXPECT_FALSE (result.success);
    EXPECT_FALSE (result.message.isEmpty()) << "the canonical path of a missing file fails with its text";
    EXPECT_TRUE (referenceNames().isEmpty());
}

TEST_F (InstrumentLibrary, AMovedSfzSaysSoWhenItsBankLoads)
{
    const auto sfz = instrument ("One");
    juce::String id;
    {
        // The inner scope destroys the importing library and the bank it cached. The second
        // library has to open the SFZ itself, and by then the file is deleted.
        Library library;
        id = library.importInstrument (sfz, "").entryId;
    }
    ASSERT_TRUE (sfz.deleteFile());
    Library library;
    juce::String error;
    EXPECT_EQ (library.loadBank (id, error, true), nullptr);
    EXPECT_EQ (error,
               "The linked SFZ moved or is unavailable. Restore the original instrument folder or import it again.");
}

//==============================================================================
struct ReferenceCase
{
    // May contain "$SFZ", which the test replaces with the full path of an SFZ that exists.
    const char* text;
    bool listed;
};

// Inherits the instrument fixture, so each case starts with its own empty library root.
class InstrumentReferenceFiles : public InstrumentLibrary, public ::testing::WithParamInterface<ReferenceCase>
{
};

TEST_P (InstrumentReferenceFiles, OnlyWellFormedReferencesAreListed)
{
    ASSERT_TRUE (instrumentFolder().createDirectory());
    const auto sfz = instrument ("One");
    // The SFZ exists in every case, so for texts that use the placeholder the form of the
    // reference alone decides the outcome.
    auto text = juce::String (GetParam().text).replace ("$SFZ", sfz.getFullPathName());
    ASSERT_TRUE (instrumentFolder().getChildFile ("Ref.velmorainst").replaceWithText (text));
    Library library;
    EXPECT_EQ (library.findEntry ("user:Ref.velmorainst") != nullptr, GetParam().listed) << text;
}

// The second case shows that the tag name may differ in case and that the group may be missing.
// The refused ones have another version or none, a relative source path, a source that is not an
// SFZ, text that is not XML, another tag, or nothing at all.
INSTANTIATE_TEST_SUITE_P (
    Files,
    InstrumentReferenceFiles,
    ::testing::Values (ReferenceCase{ "<VelmoraInstrument version=\"1\" source=\"$SFZ\" group=\"Strings\"/>", true },
                       ReferenceCase{ "<velmorainstrument version=\"1\" source=\"$SFZ\"/>", true },
                       ReferenceCase{ "<VelmoraInstrument version=\"2\" source=\"$SFZ\"/>", false },
                       ReferenceCase{ "<VelmoraInstrument source=\"$SFZ\"/>", false },
                       ReferenceCase{ "<VelmoraInstrument version=\"1\" source=\"One/Piano.sfz\"/>", false },
                       ReferenceCase{ "<VelmoraInstrument version=\"1\" source=\"/x/a.wav\"/>", false },
                       ReferenceCase{ "VelmoraInstrument version=1 source=$SFZ", false },
                       ReferenceCase{ "<Other version=\"1\" source=\"$SFZ\"/>", false },
                       ReferenceCase{ "", false }));

TEST_F (InstrumentLibrary, AReferenceOfMoreThan16KiBIsNotListed)
{
    ASSERT_TRUE (instrumentFolder().createDirectory());
    const auto sfz = instrument ("One");
    const juce::String head ("<VelmoraInstrument version=\"1\" source=\"" + sfz.getFullPathName() + "\"/>");
    // Spaces after the root element leave the XML well formed, so only the size changes. The
    // length counts characters, which equals bytes as long as the path is plain ASCII.
    const auto padded = [&] (int bytes) { return head + juce::String::repeatedString (" ", bytes - head.length()); };

    const auto reference = instrumentFolder().getChildFile ("Ref.velmorainst");
    // The extra arguments turn off Unicode output, the header and line-ending conversion, so the
    // file has exactly 16384 bytes, the largest size accepted.
    ASSERT_TRUE (reference.replaceWithText (padded (16384), false, false, nullptr));
    EXPECT_NE (Library().findEntry ("user:Ref.velmorainst"), nullptr);
    // One byte more has to be refused. A new library object is built for each check, because the
    // folder is scanned on construction.
    ASSERT_TRUE (reference.replaceWithText (padded (16385), false, false, nullptr));
    EXPECT_EQ (Library().findEntry ("user:Ref.velmorainst"), nullptr);
}

TEST_F (InstrumentLibrary, AnInvalidStoredGroupShowsAsUngrouped)
{
    ASSERT_TRUE (instrumentFolder().createDirectory());
    const auto sfz = instrument ("One");
    // "&#9;" is XML for a tab, a character that addInstrumentGroup refuses in a name as well. A
    // bad group does not cost the instrument its place in the list.
    ASSERT_TRUE (instrumentFolder()
                     .getChildFile ("Ref.velmorainst")
                     .replaceWithText ("<VelmoraInstrument version=\"1\" source=\"" + sfz.getFullPathName() +
                                       "\" group=\"a&#9;b\"/>"));
    Library library;
    const auto* entry = library.findEntry ("user:Ref.velmorainst");
    ASSERT_NE (entry, nullptr);
    EXPECT_EQ (entry->group, "Ungrouped");
}

//==============================================================================
TEST_F (InstrumentLibrary, AddingGroupsFollowsTheNameRule)
{
    Library library;
    juce::String error;
    // Spaces around the name are trimmed before it is checked and stored.
    EXPECT_EQ (library.addInstrumentGroup ("  Brass  ", error), "Brass");
    EXPECT_TRUE (error.isEmpty());
    EXPECT_EQ (library.addInstrumentGroup (juce::String::repeatedString ("g", 48), error).length(), 48);

    // One character too many, a control character, and a name that is empty once trimmed.
    for (const auto& bad : { juce::String::repeatedString ("g", 49), juce::String ("a\tb"), juce::String ("   ") })
    {
        EXPECT_EQ (library.addInstrumentGroup (bad, error), "");
        EXPECT_EQ (error, "Enter a group name from 1 to 48 characters.");
    }

    // Taken after the valid additions, so any write caused by the two repeated names below shows
    // up as a difference.
    const auto before = instrumentFolder().getChildFile ("Groups.xml").loadFileAsString();
    // Asking for a group that exists, built-in or custom, is no error: it returns the listed
    // spelling.
    EXPECT_EQ (library.addInstrumentGroup ("pianos & keys", error), "Pianos & Keys");
    EXPECT_EQ (library.addInstrumentGroup ("BRASS", error), "Brass");
    EXPECT_EQ (instrumentFolder().getChildFile ("Groups.xml").loadFileAsString(), before) << "nothing written";

    // Two names are left: "Brass" and the one of 48 letters. The refused names were not stored.
    EXPECT_EQ (velmor::readInstrumentGroupsFile (instrumentFolder().getChildFile ("Groups.xml")).size(), 2);
    EXPECT_TRUE (library.getInstrumentGroups().contains ("Brass"));
}

TEST_F (InstrumentLibrary, TheSixtyFifthCustomGroupIsRefused)
{
    Library library;
    juce::String error;
    // Fills the list up to its limit. ASSERT stops at the first failure, so the refusal below is
    // only tested with 64 groups in place.
    for (int i = 1; i <= 64; ++i)
        ASSERT_EQ (library.addInstrumentGroup ("Group " + juce::String (i), error), "Group " + juce::String (i))
            << error;

    EXPECT_EQ (library.addInstrumentGroup ("Group 65", error), "");
    EXPECT_EQ (error, "The library already has 64 custom groups.");

    const auto groups = library.getInstrumentGroups();
    // The limit counts custom groups only: 64 of them and the 6 built-in ones make 70.
    EXPECT_EQ (groups.size(), 70);
    // Plain text order would put "Group 10" before "Group 2", since it compares the characters 1
    // and 2.
    EXPECT_LT (groups.indexOf ("Group 2"), groups.indexOf ("Group 10")) << "digit runs compare by value";
}

TEST_F (InstrumentLibrary, TheGroupsFileKeepsTheFirstSpellingOfEachName)
{
    ASSERT_TRUE (instrumentFolder().createDirectory());
    const auto file = instrumentFolder().getChildFile ("Groups.xml");
    ASSERT_TRUE (file.replaceWithText ("<VelmoraInstrumentGroups><Group name=\"Brass\"/><Group name=\"Brass\"/>"
                                       "<Group name=\"brass\"/><Group name=\"\"/><Other name=\"Lead\"/>"
                                       "<Group name=\" Pads \"/></VelmoraInstrumentGroups>"));
    // The exact repeat, the lower-case spelling, the empty name and the element with another tag
    // are dropped, and " Pads " is trimmed.
    EXPECT_EQ (velmor::readInstrumentGroupsFile (file), juce::StringArray ("Brass", "Pads"));

    // The closing root tag is missing, so not even the intact "Brass" element is used.
    ASSERT_TRUE (file.replaceWithText ("<VelmoraInstrumentGroups><Group name=\"Brass\"/>"));
    EXPECT_TRUE (velmor::readInstrumentGroupsFile (file).isEmpty()) << "a broken file has no custom groups";
    EXPECT_EQ (Library().getInstrumentGroups().size(), 6);
}

TEST_F (InstrumentLibrary, AUserInstrumentMovesToAListedGroup)
{
    Library library;
    const auto imported = library.importInstrument (instrument ("One"), "Strings");
    ASSERT_TRUE (imported.success);

    juce::String error;
    EXPECT_TRUE (library.moveInstrumentToGroup (imported.entryId, "winds", error)) << error;
    EXPECT_EQ (storedGroup ("Piano.velmorainst"), "Winds");
    // The entry in memory has to follow the file at once, without a rescan.
    EXPECT_EQ (library.findEntry (imported.entryId)->group, "Winds");

    // Unlike an import, which falls back to "Ungrouped", a move to an unknown group is refused and
    // leaves the stored one as it was.
    EXPECT_FALSE (library.moveInstrumentToGroup (imported.entryId, "Nowhere", error));
    EXPECT_EQ (error, "Select an instrument group.");
    EXPECT_EQ (storedGroup ("Piano.velmorainst"), "Winds");

    EXPECT_FALSE (library.moveInstrumentToGroup ("factory:core", "Winds", error));
    EXPECT_EQ (error, "Only User instruments can be moved to another group.");

    // 48000 / 2048 = 23.4375, so the file holds exactly one cycle of a sine.
    ASSERT_TRUE (writeAudio (root.wavetables().getChildFile ("Pad.wav"), { sineSamples (2048, 23.4375, rate) }, rate));
    // The file was added after the library was built. Without the rescan the id would be unknown,
    // and the refusal would say nothing about user wavetables.
    library.rescan();
    EXPECT_FALSE (library.moveInstrumentToGroup ("user:Pad.wav", "Winds", error));
    EXPECT_EQ (error, "Only User instruments can be moved to another group.");

    // The library still lists the instrument from before, so the move has to notice the damage
    // when it reads the file, and must not overwrite it.
    ASSERT_TRUE (instrumentFolder().getChildFile ("Piano.velmorainst").replaceWithText ("broken"));
    EXPECT_FALSE (library.moveInstrumentToGroup (imported.entryId, "Strings", error));
    EXPECT_EQ (error, "Could not read the instrument reference.");
    EXPECT_EQ (instrumentFolder().getChildFile ("Piano.velmorainst").loadFileAsString(), "broken");
}

} // namespace
