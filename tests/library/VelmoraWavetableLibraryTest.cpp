/*
 * Checks the wavetable library against real files in a temporary root: which entries it lists and
 * in what order, how a bank is loaded and cached by its id, and what is written beside a WAV. Most
 * tests put files in the user folder first and then construct the library, because the list is
 * read without a separate scan call. Loading takes an id, fills in the layout of the entry and,
 * when its last argument is true, saves that layout as a velmorawt file. The last tests cover free
 * functions for display names, dependency ids, paths and the instrument manifest, which need no
 * library object.
 */
#include "library/VelmoraWavetableLibrary.h"
#include "engine/sources/FactoryCoreTables.h"
#include "library/FactoryContentEntries.h"
#include "library/LibraryTestSupport.h"
#include "library/WavetableDisplayNames.h"
#include "library/import/WavetableSettingsFile.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{

// Gives every test its own library root, so files and settings from one test are not seen by the
// next.
class WavetableLibraryTest : public ::testing::Test
{
protected:
    // The defaults make one saw cycle of 2048 samples, which loads as a single frame. Passing 3 *
    // 1024 samples with a period of 1024 gives three frames.
    juce::File userWav (const juce::String& name, int samples = 2048, int period = 2048) const
    {
        // Needed because this usually runs before the library is constructed, and it is the
        // library that would otherwise create the folder.
        root.wavetables().createDirectory();
        const auto file = root.wavetables().getChildFile (name);
        // An EXPECT and not an ASSERT, since ASSERT returns without a value and does not compile
        // in a function that returns a file.
        EXPECT_TRUE (velmor::test::writeMonoWav (file, velmor::test::sawSignal (samples, period)));
        return file;
    }

    // A fixture member outlives the locals of the test body, so the folder is still there while a
    // library is being destroyed.
    velmor::test::ScopedLibraryRoot root;
};

/** The user entries of a library in list order; the factory content comes before them. */
std::vector<VelmoraWavetableLibrary::Entry> userEntries (const VelmoraWavetableLibrary& library)
{
    std::vector<VelmoraWavetableLibrary::Entry> users;
    for (const auto& entry : library.getEntries())
        if (entry.kind == VelmoraWavetableLibrary::Entry::User)
            users.push_back (entry);
    return users;
}

// The core table holds index 0 whatever the names are. "Aardvark" would sort ahead of "Rivezoz
// Erud" by name and still comes second. After that, user and factory entries share one sorted
// list.
TEST_F (WavetableLibraryTest, CoreEntryComesFirst)
{
    userWav ("Aardvark.wav");
    VelmoraWavetableLibrary library;

    const auto& entries = library.getEntries();
    // Guards the two index reads below.
    ASSERT_GE (entries.size(), 2u);
    EXPECT_EQ (entries[0].id, "factory:core");
    EXPECT_EQ (entries[0].name, "Rivezoz Erud");
    EXPECT_EQ (entries[0].frames, 4);
    EXPECT_EQ (entries[0].sourceFrames, 4);
    EXPECT_EQ (entries[0].kind, VelmoraWavetableLibrary::Entry::Factory);
    EXPECT_EQ (entries[1].name, "Aardvark") << "sorted before every factory table";
    const auto users = userEntries (library);
    ASSERT_EQ (users.size(), 1u);
    EXPECT_EQ (users[0].id, "user:Aardvark.wav");
}

// The folder is worked out at each call and not remembered: the same library object answers
// differently once the variable changes. The variable is put back at the end, and the checks in
// the loop are EXPECTs so that a failure does not skip that step.
TEST_F (WavetableLibraryTest, FolderFollowsEnvironmentVariable)
{
    VelmoraWavetableLibrary library;
    EXPECT_EQ (library.getUserWavetableFolder(), root.wavetables());
    EXPECT_TRUE (root.wavetables().isDirectory()); // the rescan creates it

    const auto defaultFolder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                                   .getChildFile ("Kelvo/Velmora/Wavetables");

    // A relative path and an absolute path that does not exist both fall back to the default
    // folder.
    for (const auto* unusable : { "relative/folder", "/no/such/velmora/folder" })
    {
        ::setenv (velmor::test::libraryRootVariable, unusable, 1);
        EXPECT_EQ (library.getUserWavetableFolder(), defaultFolder) << unusable;
    }

    ::setenv (velmor::test::libraryRootVariable, root.get().getFullPathName().toRawUTF8(), 1);
}

// Case is ignored and runs of digits compare as numbers. A plain text sort would place "Pad 10"
// before "Pad 2" and both before "pad".
TEST_F (WavetableLibraryTest, UserEntriesSortNaturallyAndStably)
{
    userWav ("pad.wav");
    userWav ("Pad 10.wav");
    userWav ("Pad 2.wav");
    userWav ("Aa.wav");
    VelmoraWavetableLibrary library;

    juce::StringArray names;
    for (const auto& entry : userEntries (library))
        names.add (entry.name);

    EXPECT_EQ (library.getEntries()[0].name, "Rivezoz Erud");
    EXPECT_EQ (names.joinIntoString ("|"), "Aa|pad|Pad 2|Pad 10");
}

// Needs a file system that tells case apart; elsewhere the second write lands in the first file
// and the count of two fails.
TEST_F (WavetableLibraryTest, CaseTwinsKeepPathOrder)
{
    userWav ("Glass.wav");
    userWav ("glass.wav");
    VelmoraWavetableLibrary library;

    const auto users = userEntries (library);
    ASSERT_EQ (users.size(), 2u);
    const auto first = users[0].file.getFullPathName();
    const auto second = users[1].file.getFullPathName();
    EXPECT_LE (first.compareIgnoreCase (second), 0);
}

// Listing does not look into the audio: the layout stays unknown with confidence 0 until a load
// analyses the samples. With false as the last argument the result stays in memory, and with true
// it also goes to disk.
TEST_F (WavetableLibraryTest, UserWavWithoutSettingsIsUnknownUntilLoaded)
{
    const auto wav = userWav ("Cycle.wav");
    VelmoraWavetableLibrary library;

    const auto* entry = library.findEntry ("user:Cycle.wav");
    ASSERT_NE (entry, nullptr);
    EXPECT_FALSE (entry->layoutKnown);
    EXPECT_FLOAT_EQ (entry->confidence, 0.0f);

    // Shows that a successful load leaves the error text alone, so callers must judge by the
    // returned bank and not by the string.
    juce::String error = "untouched";
    const auto bank = library.loadBank ("user:Cycle.wav", error, false);
    ASSERT_NE (bank, nullptr);
    EXPECT_EQ (error, "untouched");
    EXPECT_EQ (bank->frameCount(), 1);
    // The entry is looked up again by id after the load instead of being read through the earlier
    // pointer.
    EXPECT_TRUE (library.findEntry ("user:Cycle.wav")->layoutKnown);
    EXPECT_FLOAT_EQ (library.findEntry ("user:Cycle.wav")->confidence, 0.92f);
    EXPECT_FALSE (wav.withFileExtension ("velmorawt").exists());

    // A second library starts without the layout, since the first one left no settings file. Its
    // load has to analyse the WAV again and this time writes the result.
    VelmoraWavetableLibrary writing;
    ASSERT_NE (writing.loadBank ("user:Cycle.wav", error, true), nullptr);
    juce::String settingsError;
    VelmoraWavetableLibrary::Entry fromFile;
    ASSERT_TRUE (velmor::readWavetableSettings (wav, fromFile, settingsError)) << settingsError;
    EXPECT_EQ (fromFile.frameSize, 2048);
}

// Version 3 settings are refused, so the layout comes from analysis and is kept in memory. The
// file must stay byte for byte as it was even though writing is requested, both through loadBank
// and through analyseUserWav, or a user would lose settings that this library cannot read.
TEST_F (WavetableLibraryTest, RefusedSettingsFileIsNotReplacedByAnalysis)
{
    const auto wav = userWav ("Newer.wav");
    const auto settings = wav.withFileExtension ("velmorawt");
    settings.replaceWithText ("<VelmoraWavetable version=\"3\" frameSize=\"64\"/>");
    // Read back from disk, so the later comparisons are between two reads of the same file.
    const auto text = settings.loadFileAsString();

    VelmoraWavetableLibrary library;
    EXPECT_FALSE (library.findEntry ("user:Newer.wav")->layoutKnown);
    juce::String error;
    ASSERT_NE (library.loadBank ("user:Newer.wav", error, true), nullptr) << error;
    EXPECT_TRUE (library.findEntry ("user:Newer.wav")->layoutKnown);
    EXPECT_EQ (settings.loadFileAsString(), text);

    ASSERT_TRUE (library.analyseUserWav (wav, true, error).id.isNotEmpty());
    EXPECT_EQ (settings.loadFileAsString(), text);
}

// Files that cannot be decoded are still listed by their extension, hence three entries. The
// failure appears at load time, leaves the layout unknown and writes no settings file even with
// writing on.
TEST_F (WavetableLibraryTest, BrokenUserWavsFailToLoadWithTheirSentence)
{
    const auto keep = userWav ("Keep.wav");
    const auto folder = root.wavetables();
    folder.getChildFile ("Empty.wav").create();
    folder.getChildFile ("Text.wav").replaceWithText (juce::String::repeatedString ("not a wave file ", 200));

    VelmoraWavetableLibrary library;
    ASSERT_EQ (userEntries (library).size(), 3u);

    for (const auto* id : { "user:Empty.wav", "user:Text.wav" })
    {
        juce::String error;
        EXPECT_EQ (library.loadBank (id, error, true), nullptr) << id;
        EXPECT_EQ (error, "WAV decoder could not open the file.") << id;
        EXPECT_FALSE (library.findEntry (id)->layoutKnown) << id;
    }

    EXPECT_FALSE (folder.getChildFile ("Empty.velmorawt").exists());
    // A good file still loads after the two failures, so they leave no lasting mark on the
    // library.
    juce::String error;
    EXPECT_NE (library.loadBank ("user:Keep.wav", error, true), nullptr);
}

// Every load of the core id hands out the very object that getFactoryCoreTables returns, not a
// copy, so comparing addresses is valid.
TEST_F (WavetableLibraryTest, CoreBankIsOneSharedObject)
{
    VelmoraWavetableLibrary library;
    juce::String error;
    const auto first = library.loadBank ("factory:core", error, true);
    const auto second = library.loadBank ("factory:core", error, true);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first, second);
    EXPECT_EQ (first.get(), velmor::getFactoryCoreTables());
    EXPECT_EQ (first->frameCount(), 4);
}

// The cache does not keep a bank alive. While a caller holds it, loading the same id returns the
// same object; once the last holder lets go, the lookup gives null and the next load builds the
// bank anew.
TEST_F (WavetableLibraryTest, WeakCacheSharesBanksWhileHeld)
{
    userWav ("Table.wav", 3 * 1024, 1024);
    VelmoraWavetableLibrary library;
    juce::String error;

    auto held = library.loadBank ("user:Table.wav", error, true);
    ASSERT_NE (held, nullptr) << error;
    EXPECT_EQ (held->frameCount(), 3);
    EXPECT_EQ (library.loadBank ("user:Table.wav", error, true), held);
    EXPECT_EQ (library.findCachedBank ("user:Table.wav"), held);

    held.reset();
    EXPECT_EQ (library.findCachedBank ("user:Table.wav"), nullptr);
    const auto rebuilt = library.loadBank ("user:Table.wav", error, true);
    ASSERT_NE (rebuilt, nullptr);

    // Caching null is accepted and reads back as nothing. The id needs no matching file or entry:
    // "Other.wav" was never written, yet its bank is found once cached.
    library.cacheBank ("user:Other.wav", nullptr);
    EXPECT_EQ (library.findCachedBank ("user:Other.wav"), nullptr);
    library.cacheBank ("user:Other.wav", rebuilt);
    EXPECT_EQ (library.findCachedBank ("user:Other.wav"), rebuilt);
}

// A file deleted after it was listed gives the same sentence as an id that was never listed. A
// factory id that matches no compiled asset has a sentence of its own.
TEST_F (WavetableLibraryTest, LoadFailuresGiveTheirSentence)
{
    const auto wav = userWav ("Gone.wav");
    VelmoraWavetableLibrary library;
    wav.deleteFile();

    struct Case
    {
        const char* id;
        const char* message;
    };

    const Case cases[] = {
        { "user:Nothing.wav", "Wavetable is not present in the library." },
        { "user:Gone.wav", "Wavetable is not present in the library." },
        { "factory:collection:v1:0000000000000000000000000000000000000000000000000000000000000000",
          "Unknown compiled Factory asset ID" },
    };

    for (const auto& c : cases)
    {
        juce::String error;
        EXPECT_EQ (library.loadBank (c.id, error, true), nullptr) << c.id;
        EXPECT_EQ (error, c.message) << c.id;
    }
}

// The settings declare 3 frames of 1024, which is 3072 samples, but the WAV has 3000. An explicit
// layout is checked against the data and refused, not replaced by analysis.
TEST_F (WavetableLibraryTest, DeclaredLayoutMustMatch)
{
    const auto wav = userWav ("Declared.wav", 3000, 1000);
    wav.withFileExtension ("velmorawt")
        .replaceWithText (
            "<VelmoraWavetable version=\"2\" frameSize=\"1024\" sourceFrames=\"3\" explicitLayout=\"1\"/>");
    VelmoraWavetableLibrary library;

    juce::String error;
    EXPECT_EQ (library.loadBank ("user:Declared.wav", error, true), nullptr);
    EXPECT_EQ (error, "Declared wavetable layout does not match the WAV data.");
    EXPECT_EQ (library.findEntry ("user:Declared.wav")->frameSize, 1024); // the failed load changed nothing
}

// Four links carry a .wav name: two that point at each other, one that points back at the folder
// itself and one whose target is missing. Following them would loop, re-enter the folder or list a
// file that cannot be opened. Links may be created before their target exists, which is how the
// pair is made.
TEST_F (WavetableLibraryTest, ListingSkipsLinkCyclesAndFolders)
{
    userWav ("Real.wav");
    const auto folder = root.wavetables();
    namespace fs = std::filesystem;
    const fs::path base (folder.getFullPathName().toStdString());
    fs::create_symlink (base / "LoopB.wav", base / "LoopA.wav");
    fs::create_symlink (base / "LoopA.wav", base / "LoopB.wav");
    fs::create_directory_symlink (base, base / "Self.wav");
    fs::create_symlink (base / "Missing.wav", base / "Dangling.wav");

    VelmoraWavetableLibrary library;
    const auto users = userEntries (library);
    ASSERT_EQ (users.size(), 1u);
    EXPECT_EQ (users[0].id, "user:Real.wav");
}

// Names are looked up by the exact id, including its prefix, extension and case. The lower-case
// twin of a known id has no name, and neither does a source number without a row.
TEST (WavetableDisplayNames, TableRowsAndTellingNames)
{
    const auto& rows = velmor::getWavetableDisplayNames();
    EXPECT_EQ (rows.size(), 240u);

    const std::pair<const char*, const char*> telling[] = {
        { "factory:starter:v1:VM WT 03 - Pocket Wood.wav", "Pocket Wood" },
        { "factory:starter:v1:VM WT 08 - Vowel Lattice.wav", "Vowel Lattice" },
        { "user:BF Bowed Air.wav", "Beacon Folio - Bowed Air" },
        { "user:BF Tape Teeth.wav", "Beacon Folio - Tape Teeth" },
        { "factory:banks:v1:KQ Source 001.wav", "Kiln Bell" },
        { "factory:banks:v1:KQ Source 082.velmorainst", "Copper Alto" },
        { "user:KQ Source 082.velmorainst", "Copper Alto" },
        { "user:KQ Source 008.velmorainst", "Azure Warm Bloom" },
    };

    for (const auto& [id, name] : telling)
        EXPECT_EQ (velmor::findWavetableDisplayName (id).value_or ("<none>"), juce::String (name)) << id;

    // For these numbers the user id and the factory id must give the same name, so a copied source
    // keeps the name it had.
    for (const auto number :
         { "088", "110", "145", "148", "242", "269", "347", "368", "459", "469", "524", "586", "592", "612" })
        EXPECT_EQ (
            velmor::findWavetableDisplayName ("user:KQ Source " + juce::String (number) + ".velmorainst"),
            velmor::findWavetableDisplayName ("factory:banks:v1:KQ Source " + juce::String (number) + ".velmorainst"))
            << number;

    EXPECT_FALSE (velmor::findWavetableDisplayName ("user:KQ Source 009.velmorainst").has_value());
    EXPECT_FALSE (velmor::findWavetableDisplayName ("user:bf bowed air.wav").has_value());
}

// The display name changes what is shown, while the id still follows the file name. Stored
// references therefore keep working when a name in the table changes.
TEST_F (WavetableLibraryTest, DisplayNameReplacesStem)
{
    userWav ("BF Bowed Air.wav");
    VelmoraWavetableLibrary library;
    ASSERT_NE (library.findEntry ("user:BF Bowed Air.wav"), nullptr);
    EXPECT_EQ (library.findEntry ("user:BF Bowed Air.wav")->name, "Beacon Folio - Bowed Air");
}

// The name comes back as written, capitals in the extension included. Refused are an empty name,
// either kind of slash, another extension and another prefix, so a dependency id can name a file
// directly in the user folder but no path.
TEST (WavetableLibraryIds, UserWavDependencyIds)
{
    EXPECT_EQ (velmor::parseUserWavDependencyId ("user:Pad.WAV").value_or ("<none>"), "Pad.WAV");
    for (const auto* refused : { "user:", "user:a/b.wav", "user:a\\b.wav", "user:Pad.velmorainst", "factory:Pad.wav" })
        EXPECT_FALSE (velmor::parseUserWavDependencyId (refused).has_value()) << refused;

    // Matching ignores case but compares bare file names: a name with a folder in front or an
    // empty name does not match.
    EXPECT_TRUE (velmor::matchesUserWavDependency ("user:Pad.WAV", "pad.wav"));
    EXPECT_FALSE (velmor::matchesUserWavDependency ("user:Pad.wav", "x/pad.wav"));
    EXPECT_FALSE (velmor::matchesUserWavDependency ("user:Pad.wav", ""));
}

// Two spellings of one folder give one path. The target must exist, and callers have to expect an
// exception when it does not.
TEST (WavetableLibraryIds, CanonicalPathResolvesDotsAndRefusesMissing)
{
    velmor::test::TemporaryFolder folder;
    folder.child ("a").createDirectory();
    const auto dotted = juce::File (folder.get().getFullPathName() + "/a/../a");
    EXPECT_EQ (velmor::canonicalPathOf (dotted), velmor::canonicalPathOf (folder.child ("a")));
    EXPECT_THROW (velmor::canonicalPathOf (folder.child ("missing")), std::filesystem::filesystem_error);
}

// Two usable names remain out of eight items, in manifest order. Names with dots, slashes or a #
// are dropped, as is a name without a folder. When Keys appears twice the first item wins, so its
// group is "Piano", trimmed of its spaces, and not "x".
TEST (FactoryInstrumentManifest, ListsOnlyUsableNames)
{
    velmor::test::TemporaryFolder folder;
    for (const auto* name : { "Strings", "Keys" })
    {
        folder.child (name).createDirectory();
        folder.child (name).getChildFile (juce::String (name) + ".sfz").replaceWithText ("<region>");
    }

    folder.child ("manifest.json")
        .replaceWithText (
            R"([ "Strings", "strings", "..", "a/b", "Ke#ys", { "name": "Keys", "group": "  Piano  " }, "Missing",
             { "name": "Keys", "group": "x" } ])");

    auto entries = velmor::listFactoryInstrumentEntries (folder.get());
    ASSERT_EQ (entries.size(), 2u);
    EXPECT_EQ (entries[0].id, "factory:instrument:v1:Strings.velmorainst");
    // A plain string in the manifest carries no group and gets this default.
    EXPECT_EQ (entries[0].group, "Ungrouped");
    EXPECT_EQ (entries[0].sampleMode, 4);
    EXPECT_EQ (entries[1].group, "Piano");

    // A group of 49 characters is replaced by the default and not cut short; 48 is still accepted.
    EXPECT_EQ (velmor::sanitiseInstrumentGroup (juce::String::repeatedString ("g", 49)), "Ungrouped");
    EXPECT_EQ (velmor::sanitiseInstrumentGroup (juce::String::repeatedString ("g", 48)).length(), 48);

    // Trailing spaces keep the JSON valid and Strings still exists, so it is the size of the
    // manifest that empties the list.
    folder.child ("manifest.json").replaceWithText ("[\"Strings\"]" + juce::String::repeatedString (" ", 16385));
    EXPECT_TRUE (velmor::listFactoryInstrumentEntries (folder.get()).empty());
}

} // namespace
