/*
 * Restores missing user wavetables from a chosen file or by searching a folder, working on real
 * files in temporary folders. The fixture keeps two places apart: the library's own wavetables
 * folder, and an incoming folder that plays the place the tables were moved to. Tests put files in
 * incoming, ask the library to repair an id, then compare the result's message and counts with
 * what the wavetables folder really holds. The library is a local of each test, so it is destroyed
 * before the fixture's folders.
 */
#include "library/SfzTestSupport.h"
#include "library/VelmoraWavetableLibrary.h"
#include "library/import/WavetableSettingsFile.h"

#include <gtest/gtest.h>

namespace
{

using namespace velmor::test;
using Library = VelmoraWavetableLibrary;

class WavetableRepair : public ::testing::Test
{
protected:
    /** A single-cycle saw table somewhere outside the library. */
    juce::File moved (const juce::String& relativePath) const
    {
        // The path may name subfolders, as in "Deep/Down/Pad.wav", so they are created first. The
        // checks are EXPECT because ASSERT cannot be used in a function that returns a value.
        const auto file = incoming.child (relativePath);
        EXPECT_TRUE (file.getParentDirectory().createDirectory());
        EXPECT_TRUE (writeMonoWav (file, sawSignal (2048, 2048)));
        return file;
    }

    juce::StringArray userFiles() const
    {
        juce::StringArray names;
        for (const auto& file : root.wavetables().findChildFiles (juce::File::findFiles, false, "*"))
            names.add (file.getFileName());
        // Directory order is not fixed, so the names are sorted, with case counting: "Pad.WAV"
        // comes before "Pad.velmorawt" because 'W' sorts before 'v'.
        names.sort (false);
        return names;
    }

    ScopedLibraryRoot root;
    TemporaryFolder incoming;
};

TEST_F (WavetableRepair, AFileOfAnotherNameIsInstalledUnderTheIdsSpelling)
{
    Library library;
    // The id decides the installed name, down to its upper-case extension; the chosen file's own
    // name is dropped. A settings file is made beside the copy.
    const auto result = library.repairMissingWavetable ("user:Pad.WAV", moved ("Old Name.wav"));
    ASSERT_TRUE (result.success) << result.message;
    EXPECT_EQ (result.repairedCount, 1);
    EXPECT_EQ (result.entryId, "user:Pad.WAV");
    EXPECT_EQ (result.message, "Repaired wavetable dependency: user:Pad.WAV");
    EXPECT_EQ (userFiles(), juce::StringArray ("Pad.WAV", "Pad.velmorawt"));
    EXPECT_NE (library.findEntry ("user:Pad.WAV"), nullptr);

    juce::String error;
    EXPECT_NE (library.loadBank ("user:Pad.WAV", error, true), nullptr) << error;
}

TEST_F (WavetableRepair, AnAvailableIdIsReportedAndNothingIsCopied)
{
    ASSERT_TRUE (root.wavetables().createDirectory());
    // Same length as the table from moved() but half its period, so overwriting it would change
    // the bytes compared below.
    ASSERT_TRUE (writeMonoWav (root.wavetables().getChildFile ("Pad.wav"), sawSignal (2048, 1024)));
    Library library;
    const auto before = root.wavetables().getChildFile ("Pad.wav").loadFileAsString();

    const auto result = library.repairMissingWavetable ("user:Pad.wav", moved ("Other.wav"));
    EXPECT_TRUE (result.success);
    EXPECT_EQ (result.message, "Dependency is already available: user:Pad.wav");
    EXPECT_EQ (root.wavetables().getChildFile ("Pad.wav").loadFileAsString(), before);
    // No settings file appears either: an id that already resolves leaves the folder as it was.
    EXPECT_EQ (userFiles(), juce::StringArray ("Pad.wav"));
}

struct RefusedRepair
{
    const char* id;
    const char* chosen; ///< below the incoming folder; "" for a file that does not exist
    const char* sentence;
};

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test base next to the one from WavetableRepair.
class WavetableRepairRefused : public WavetableRepair, public ::testing::WithParamInterface<RefusedRepair>
{
};

TEST_P (WavetableRepairRefused, FailsWithItsSentenceAndLeavesNoFile)
{
    // A table that would install without trouble, so the refused ids fail because of the id alone.
    moved ("Good.wav");
    // The right extension with text inside gets past the file check and fails only in the decoder;
    // the .aiff file exists but has the wrong extension.
    ASSERT_TRUE (incoming.child ("Noise.wav").replaceWithText ("not audio"));
    ASSERT_TRUE (incoming.child ("Good.aiff").replaceWithText ("x"));

    Library library;
    const auto chosen = juce::String (GetParam().chosen).isEmpty() ? incoming.child ("Missing.wav")
                                                                   : incoming.child (GetParam().chosen);
    const auto result = library.repairMissingWavetable (GetParam().id, chosen);
    EXPECT_FALSE (result.success);
    EXPECT_EQ (result.repairedCount, 0);
    EXPECT_EQ (result.message, GetParam().sentence);
    // Matters most for Noise.wav, which is refused latest: nothing of it may stay behind in the
    // library.
    EXPECT_TRUE (userFiles().isEmpty()) << userFiles().joinIntoString (", ");
}

INSTANTIATE_TEST_SUITE_P (
    Sentences,
    WavetableRepairRefused,
    ::testing::Values (
        RefusedRepair{
            "factory:banks:v1:Pad.wav", "Good.wav", "Only missing user:*.wav dependencies can be repaired." },
        RefusedRepair{ "user:Sub/Pad.wav", "Good.wav", "Only missing user:*.wav dependencies can be repaired." },
        RefusedRepair{ "user:Pad.aiff", "Good.wav", "Only missing user:*.wav dependencies can be repaired." },
        RefusedRepair{ "user:Pad.wav", "", "Select an existing WAV file." },
        RefusedRepair{ "user:Pad.wav", "Good.aiff", "Select an existing WAV file." },
        RefusedRepair{ "user:Pad.wav", "Noise.wav", "WAV decoder could not open the file." }));

TEST_F (WavetableRepair, AFailedVerificationRemovesOnlyWhatTheRepairMade)
{
    // The user's settings file for Pad.wav declares a layout the chosen file
    // does not have: the installed copy fails its check and is removed, the
    // settings file stays as it was.
    ASSERT_TRUE (root.wavetables().createDirectory());
    const auto settings = root.wavetables().getChildFile ("Pad.velmorawt");
    // The declared layout needs 4096 * 8 = 32768 samples, while the chosen file has 2048.
    const juce::String declared ("<VelmoraWavetable version=\"1\" frameSize=\"4096\" frames=\"8\" sourceFrames=\"8\" "
                                 "explicitLayout=\"1\"/>");
    ASSERT_TRUE (settings.replaceWithText (declared));

    Library library;
    const auto result = library.repairMissingWavetable ("user:Pad.wav", moved ("Pad.wav"));
    EXPECT_FALSE (result.success);
    EXPECT_FALSE (root.wavetables().getChildFile ("Pad.wav").exists());
    ASSERT_TRUE (settings.existsAsFile()) << result.message;
    // Comparing the whole text also catches a settings file that was deleted and written anew,
    // since the writer puts out version 2.
    EXPECT_EQ (settings.loadFileAsString(), declared);
}

TEST_F (WavetableRepair, AFolderRepairCountsRepairedAndMissingIds)
{
    moved ("Deep/Down/Pad.wav");
    Library library;
    // Pad.wav is found two folders down and despite the different case. Gone and Lost make the two
    // not found; the empty id and the factory id are counted nowhere. One repaired table is enough
    // for success.
    const auto result = library.repairMissingWavetablesFromFolder (
        { "user:Gone.wav", "user:pad.wav", "", "factory:core", "user:Lost.wav" }, incoming.get());
    EXPECT_TRUE (result.success);
    EXPECT_EQ (result.repairedCount, 1);
    EXPECT_EQ (result.message, "Repaired 1 missing wavetable(s). 2 file(s) not found.");
    // The comparison is case-sensitive, so the copy must follow the id's "pad.wav" and not the
    // found file's "Pad.wav".
    EXPECT_TRUE (userFiles().contains ("pad.wav"));
}

TEST_F (WavetableRepair, TwoMatchesDifferingInCaseAreAmbiguous)
{
    moved ("A/Pad.wav");
    // Separate folders let both names exist on file systems that ignore case. The exact spelling
    // in A gets no preference over B, so neither is installed.
    moved ("B/PAD.WAV");
    Library library;
    const auto result = library.repairMissingWavetablesFromFolder ({ "user:Pad.wav" }, incoming.get());
    EXPECT_FALSE (result.success);
    EXPECT_EQ (result.repairedCount, 0);
    EXPECT_EQ (result.message, "Repaired 0 missing wavetable(s). 1 ambiguous match(es) skipped.");
    EXPECT_TRUE (userFiles().isEmpty());
}

TEST_F (WavetableRepair, AFolderWithALinkCycleIsListedOnce)
{
    moved ("Loop/Pad.wav");
    // Loop/Again points back to Loop, so Pad.wav can also be reached as Loop/Again/Pad.wav, and so
    // on without end. Listing it a second time would give two matches for one id, which counts as
    // ambiguous.
    ASSERT_TRUE (incoming.child ("Loop").createSymbolicLink (incoming.child ("Loop/Again"), true));
    Library library;
    const auto result = library.repairMissingWavetablesFromFolder ({ "user:Pad.wav" }, incoming.get());
    EXPECT_TRUE (result.success) << result.message;
    EXPECT_EQ (result.message, "Repaired 1 missing wavetable(s).");
}

TEST_F (WavetableRepair, AFolderRepairNeedsAFolder)
{
    Library library;
    // The child "None" was not created, so the repair stops with its own sentence instead of
    // counting the id as not found.
    const auto result = library.repairMissingWavetablesFromFolder ({ "user:Pad.wav" }, incoming.child ("None"));
    EXPECT_FALSE (result.success);
    EXPECT_EQ (result.message, "Select a folder containing the moved wavetable files.");
}

} // namespace
