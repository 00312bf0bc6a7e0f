// Export and import of portable packages: what the archive holds and in which
// order, derived settings, collection tables turned into user wavetables,
// reuse of identical wavetables, aliases for taken names, and the rollback of
// an import whose last publication fails.

#include "PortableTestSupport.h"
#include "library/LibraryTestSupport.h"
#include "presets/PresetReaderRequirements.h"
#include "presets/VelmoraPresetManager.h"
#include "presets/factory/ImmutableAssetStore.h"
#include "presets/portable/PackageExport.h"
#include "presets/portable/PackageImport.h"
#include "presets/portable/PackageReader.h"
#include "processor/VelmoraAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

#include <sys/resource.h>

namespace
{

using namespace velmor::test;
namespace portable = velmor::portable;

// 4,194,304 bytes, compared with the size of the document text encoded as UTF-8.
constexpr juce::int64 presetDocumentCap = 4 * 1024 * 1024;
constexpr int presetTagCap = 29184;
/** Large enough that staging it takes long enough for a watcher to act. */
constexpr int rollbackWavFrames = 6 * 1024 * 1024;

// Names come back in the order in which the archive lists its entries, so comparing the whole
// array checks the order as well as the content. A file that cannot be read as a ZIP gives an
// empty array, and the comparison then fails without a crash.
juce::StringArray entryNamesOf (const juce::File& package)
{
    juce::ZipFile zip (package);
    juce::StringArray names;
    for (int i = 0; i < zip.getNumEntries(); ++i)
        names.add (zip.getEntry (i)->filename);
    return names;
}

/** Opening, closing and self-closing tags as the bounded reader counts them. */
int tagCountOf (const juce::XmlElement& element)
{
    // An element with neither child nor text is written as one self-closing tag, and others need
    // an opening and a closing one. For <A><B/><C>x</C></A> that makes 2 for A, 1 for B and 2 for
    // C, so 5. Text nodes are elements too in JUCE but have no tag, so the loop passes over them.
    int tags = element.getFirstChildElement() != nullptr || element.getAllSubText().isNotEmpty() ? 2 : 1;
    for (const auto* child : element.getChildIterator())
        if (!child->isTextElement())
            tags += tagCountOf (*child);
    return tags;
}

// Sets the id in both places where a document states it, because the attribute and the dependency
// entry of an oscillator must agree. The index runs from 0 to 3, so 2 changes oscCWavetableId and
// the entries marked "C". The document must already have a Dependencies element, since the loop
// reads its children directly.
void pointOscillatorAt (juce::XmlElement& document, int oscillator, const juce::String& id)
{
    const char* letters[] = { "A", "B", "C", "D" };
    document.setAttribute ("osc" + juce::String (letters[oscillator]) + "WavetableId", id);
    for (auto* child : document.getChildByName ("Dependencies")->getChildIterator())
        if (child->getStringAttribute ("oscillator") == letters[oscillator])
            child->setAttribute ("id", id);
}

/** A processor whose library and presets live in one fresh data root. */
class PortableRoundTrip : public ::testing::Test
{
protected:
    PortableRoundTrip()
    {
        // The root has to be redirected before the processor exists, so that whatever the
        // processor looks up while it is built is found under the test folder.
        VelmoraPresetManager::setDataRootForTesting (library.get());
        processor = std::make_unique<VelmoraAudioProcessor>();
    }

    ~PortableRoundTrip() override
    {
        // The processor goes first, while the test root is still set, so its shutdown cannot touch
        // the root that is restored on the next line.
        processor.reset();
        VelmoraPresetManager::setDataRootForTesting (previousRoot);
    }

    // The caller owns the returned document and may edit it freely. Tests change ids and names in
    // it without changing the processor.
    std::unique_ptr<juce::XmlElement> currentDocument()
    {
        return processor->getPresetManager().createPresetXmlFromCurrentState();
    }

    /** Imports a square cycle into the library as Square.wav, with its settings. */
    juce::String importSquare()
    {
        const auto wav = incoming.child ("Square.wav");
        writeMonoWav (wav, squareCycle());
        const auto imported = processor->getWavetableLibrary().importWavetable (wav);
        // This is a non-fatal check because GoogleTest's fatal assertions work only in functions
        // that return void. After a failed import the test therefore goes on with whatever id the
        // result holds.
        EXPECT_TRUE (imported.success) << imported.message;
        return imported.entryId;
    }

    // Declared first, and so initialised first: it records the root in use before the library
    // folder below is created and before the constructor body switches to that folder.
    juce::File previousRoot{ VelmoraPresetManager::getDataRoot() };
    ScopedLibraryRoot library;
    TemporaryFolder incoming, destination;
    // Held by pointer so that its creation can wait for the constructor body and its destruction
    // can come before the root is restored.
    std::unique_ptr<VelmoraAudioProcessor> processor;
};

TEST_F (PortableRoundTrip, TheDefaultSoundTravelsAsThePresetAndTheManifest)
{
    const auto document = currentDocument();
    // Counts encoded bytes, not characters, since one character outside ASCII takes several bytes
    // in UTF-8.
    const auto bytes = (juce::int64) document->toString().getNumBytesAsUTF8();
    const auto tags = tagCountOf (*document);
    std::cout << "default sound document: " << bytes << " bytes, " << tags << " tags\n";
    EXPECT_LT (bytes, presetDocumentCap);
    EXPECT_LT (tags, presetTagCap);

    // Taken just before the export and compared after it, which shows that exporting only reads
    // from the user's library.
    const auto before = snapshotFiles (library.get());
    const auto package = destination.child ("Init.velmorapack");
    const auto result = portable::exportPresetPackage (*document, library.wavetables(), package);

    // Fatal, because the checks below open the package and would only add misleading failures if
    // there were none.
    ASSERT_TRUE (result.ok) << result.message;
    EXPECT_EQ (result.message, "Exported current sound with 0 custom wavetable(s).");
    EXPECT_EQ (result.wavetableCount, 0);
    // The reported size must be that of the published file, so it has to be taken from, or agree
    // with, the finished archive.
    EXPECT_EQ (result.packageBytes, package.getSize());
    EXPECT_EQ (entryNamesOf (package), (juce::StringArray{ "Preset.velmorapreset", "manifest.json" }));
    EXPECT_EQ (snapshotFiles (library.get()), before);
    EXPECT_EQ (destination.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1)
        << "the temporary archive is gone";
}

TEST_F (PortableRoundTrip, AnExistingDestinationOrAMissingFolderIsRefused)
{
    const auto document = currentDocument();
    const auto taken = destination.child ("Taken.velmorapack");
    taken.replaceWithText ("mine");
    // One sentence covers both refusals: a filename that is already taken, and a parent folder
    // that was never created. The export must not create that folder itself.
    const char* sentence = "Choose a new ZIP filename in an existing folder; existing files are never overwritten.";

    EXPECT_EQ (portable::exportPresetPackage (*document, library.wavetables(), taken).message, sentence);
    // The old text proves that the file was neither replaced nor emptied before the refusal.
    EXPECT_EQ (taken.loadFileAsString(), "mine");
    EXPECT_EQ (portable::exportPresetPackage (
                   *document, library.wavetables(), destination.child ("missing").getChildFile ("x.velmorapack"))
                   .message,
               sentence);
}

TEST_F (PortableRoundTrip, AUserWavetableWithoutSettingsTravelsOnceWithDerivedSettings)
{
    const auto wav = library.wavetables().getChildFile ("Square.wav");
    library.wavetables().createDirectory();
    // The WAV is written straight into the library folder and not imported, so no settings file
    // lies beside it and the export has to derive the settings.
    writeMonoWav (wav, squareCycle());
    const auto before = snapshotFiles (library.get());

    auto document = currentDocument();
    // Oscillators A and C name the same file. Two references must still give one wavetable, which
    // is why a count of 1 is expected below.
    pointOscillatorAt (*document, 0, "user:Square.wav");
    pointOscillatorAt (*document, 2, "user:Square.wav");
    const auto package = destination.child ("Square.velmorapack");
    const auto result = portable::exportPresetPackage (*document, library.wavetables(), package);

    ASSERT_TRUE (result.ok) << result.message;
    EXPECT_EQ (result.wavetableCount, 1);
    EXPECT_EQ (result.message, "Exported current sound with 1 custom wavetable(s).");
    // One wavetable gives two entries, the WAV and then its settings, placed between the preset
    // and the manifest, which comes last.
    EXPECT_EQ (entryNamesOf (package),
               (juce::StringArray{
                   "Preset.velmorapreset", "Wavetables/Square.wav", "Wavetables/Square.velmorawt", "manifest.json" }));
    EXPECT_EQ (snapshotFiles (library.get()), before) << "nothing is written to the user's folder";

    const auto contents = portable::readPackage (package);
    // Index 2 relies on the order checked above: the preset is 0, the WAV is 1 and the derived
    // settings are 2.
    const auto settings = juce::parseXML (contents.entries[2].data.toString());
    ASSERT_NE (settings, nullptr);
    EXPECT_EQ (settings->getIntAttribute ("version"), 2);
    // A frame size of 2048 with a count of 1 describes a table that holds a single cycle.
    EXPECT_EQ (settings->getIntAttribute ("frameSize"), 2048);
    EXPECT_EQ (settings->getIntAttribute ("frames"), 1);
    EXPECT_EQ (settings->getIntAttribute ("sampledAudio"), 0);
    EXPECT_DOUBLE_EQ (settings->getDoubleAttribute ("sampleRate"), 44100.0);
}

TEST_F (PortableRoundTrip, ACollectionTableTravelsAsACollectionWavetableWithAFreeName)
{
    juce::String error;
    const auto store = velmor::factoryCollection::getValidatedAssetStore (error);
    // Without a validated store there is no record to take an id from, so the test stops here and
    // prints the reason the store gave.
    ASSERT_NE (store, nullptr) << error;
    const juce::String collectionId (store->records()[0].contentId);
    // Keeps what follows the last colon of the content id, because the converted wavetable is
    // named after that part alone.
    const auto digest = collectionId.fromLastOccurrenceOf (":", false, false);

    // Oscillator A plays a user file that already carries the converted name (in other case).
    library.wavetables().createDirectory();
    // The name the export would choose first is "Collection-" plus the digest. This file has the
    // small initial and the digest in capitals, so the two names clash only when case is ignored.
    const auto taken = library.wavetables().getChildFile ("collection-" + digest.toUpperCase() + ".wav");
    writeMonoWav (taken, squareCycle());

    auto document = currentDocument();
    pointOscillatorAt (*document, 0, "user:" + taken.getFileName());
    // B and D share one collection table, so it must be converted once and both oscillators must
    // end up with the same new name.
    pointOscillatorAt (*document, 1, collectionId);
    pointOscillatorAt (*document, 3, collectionId);
    // Must follow the changes of id, so that the requirements are worked out from the wavetables
    // the document now names.
    velmor::updatePresetReaderRequirements (*document);

    const auto package = destination.child ("Collection.velmorapack");
    const auto result = portable::exportPresetPackage (*document, library.wavetables(), package);
    ASSERT_TRUE (result.ok) << result.message;
    // Three oscillators use two different tables: the user's file on A and the converted one
    // shared by B and D.
    EXPECT_EQ (result.wavetableCount, 2);

    // The plain name is taken when case is ignored, so the converted table moves on to the suffix
    // "-2", while the user's file keeps its own name.
    const auto converted = "Collection-" + digest + "-2";
    // The entries do not follow the oscillators, as the table of B comes before the file of A. The
    // order expected here agrees with sorting by character code, in which "C" comes before "c".
    EXPECT_EQ (entryNamesOf (package),
               (juce::StringArray{ "Preset.velmorapreset",
                                   "Wavetables/" + converted + ".wav",
                                   "Wavetables/" + converted + ".velmorawt",
                                   "Wavetables/" + taken.getFileName(),
                                   "Wavetables/" + taken.getFileNameWithoutExtension() + ".velmorawt",
                                   "manifest.json" }));

    const auto contents = portable::readPackage (package);
    // Renaming the table is not enough: the preset inside the package has to point at the new user
    // file wherever it named the collection table.
    EXPECT_EQ (contents.preset->getStringAttribute ("oscBWavetableId"), "user:" + converted + ".wav");
    EXPECT_EQ (contents.preset->getStringAttribute ("oscDWavetableId"), "user:" + converted + ".wav");
    // Once its tables are converted, the packaged preset must no longer count as one that uses the
    // collection.
    EXPECT_FALSE (velmor::presetUsesCollectionWavetables (*contents.preset));
    EXPECT_EQ (document->getStringAttribute ("oscBWavetableId"), collectionId) << "the caller's document is unchanged";
}

TEST_F (PortableRoundTrip, ImportInstallsThePresetAndASecondImportReusesTheWavetables)
{
    const auto squareId = importSquare();
    auto document = currentDocument();
    // The name matters later, as the import builds the preset's filename from it.
    document->setAttribute ("name", "Square Lead");
    pointOscillatorAt (*document, 0, squareId);
    const auto package = destination.child ("Square.velmorapack");
    ASSERT_TRUE (portable::exportPresetPackage (*document, library.wavetables(), package).ok);

    // A second data root stands for another user's library. Nothing in it can be reused, so the
    // first import has to install everything.
    DataRoot fresh;
    const auto first =
        portable::importPresetPackage (package, fresh.userPresets(), fresh.wavetables(), "Imported Packs");
    ASSERT_TRUE (first.ok) << first.message;
    EXPECT_EQ (
        first.message,
        "Imported into User / Imported Packs. Current sound is unchanged; load the imported preset to audition.");
    EXPECT_EQ (first.presetFile,
               fresh.userPresets().getChildFile ("Imported Packs").getChildFile ("Square Lead.velmorapreset"));
    EXPECT_EQ (first.wavetableCount, 1);
    // An alias is needed only when a name is taken by different content, and in this root
    // Square.wav was free.
    EXPECT_TRUE (first.assetAliases.isEmpty());
    EXPECT_EQ (snapshotFiles (fresh.wavetables())["Square.wav"], snapshotFiles (library.wavetables())["Square.wav"]);

    const auto installed = juce::parseXML (first.presetFile);
    ASSERT_NE (installed, nullptr);
    // With no alias the wavetable id stays as it was exported, so the installed preset finds the
    // WAV under the same name.
    EXPECT_EQ (installed->getStringAttribute ("oscAWavetableId"), squareId);
    EXPECT_TRUE (installed->getStringAttribute ("presetId").startsWith ("user:"));
    // The installed preset is a new user preset with its own id, so it cannot be confused with the
    // sound it was exported from.
    EXPECT_NE (installed->getStringAttribute ("presetId"), document->getStringAttribute ("presetId"));
    EXPECT_EQ (installed->getChildByName ("Metadata")->getStringAttribute ("bank"), "Imported Packs");

    const auto wavetablesBefore = snapshotFiles (fresh.wavetables());
    // The bank is given in small letters this time. It must lead to the folder made by the first
    // import, not to a second one beside it.
    const auto second =
        portable::importPresetPackage (package, fresh.userPresets(), fresh.wavetables(), "imported packs");
    ASSERT_TRUE (second.ok) << second.message;
    // Presets are treated differently from wavetables: the same preset again is stored as another
    // file with the next free number, and the existing file is not reused.
    EXPECT_EQ (second.presetFile.getFileName(), "Square Lead 2.velmorapreset");
    EXPECT_EQ (second.presetFile.getParentDirectory().getFileName(), "Imported Packs") << "found ignoring case";
    EXPECT_TRUE (second.assetAliases.isEmpty());
    EXPECT_FALSE (second.message.contains ("renamed"));
    EXPECT_EQ (snapshotFiles (fresh.wavetables()), wavetablesBefore) << "identical wavetables are reused";
    // Looks at the whole data root after both imports, so a staging folder left by either of them
    // would show.
    EXPECT_FALSE (listFolders (fresh.get()).joinIntoString (",").contains (".portable-stage-"));
}

TEST (PortableImport, ADifferentWavetableUnderTheSameNameGetsAnAlias)
{
    DataRoot root;
    const auto theirs = root.wavetables().getChildFile ("Glass.wav");
    // The name matches the packaged WAV but the bytes do not, so the import can neither reuse this
    // file nor take its name.
    theirs.replaceWithText ("a different Glass");
    TemporaryFolder incoming;
    const auto builder = PackageBuilder::glassPackage();
    const auto package = builder.writeTo (incoming.child ("Glass.velmorapack"));

    const auto result =
        portable::importPresetPackage (package, root.userPresets(), root.wavetables(), "Imported Packs");
    ASSERT_TRUE (result.ok) << result.message;
    EXPECT_TRUE (result.message.endsWith (". Current sound is unchanged; load the imported preset to audition."
                                          " Conflicting custom assets were safely renamed."));

    // The tag joins the first 12 hex digits of the WAV's SHA-256 and the first 8 of its settings'
    // SHA-256, 21 characters with the hyphen. In this package, items 1 and 2 are those two files.
    // Since the tag depends only on content, the test can work out the expected alias by itself.
    const auto tag = juce::String (velmor::sha256Hex (builder.items[1].bytes)).substring (0, 12) + "-" +
                     juce::String (velmor::sha256Hex (builder.items[2].bytes)).substring (0, 8);
    const auto alias = "Glass-" + tag + ".wav";
    EXPECT_EQ (result.assetAliases, juce::StringArray ("user:Glass.wav -> user:" + alias));
    EXPECT_TRUE (root.wavetables().getChildFile (alias).existsAsFile());
    // The settings take the same tag as the WAV, because the two files belong together through
    // their common base name.
    EXPECT_TRUE (root.wavetables().getChildFile ("Glass-" + tag + ".velmorawt").existsAsFile());
    EXPECT_EQ (theirs.loadFileAsString(), "a different Glass");
    // The preset must follow the rename, or it would play the other Glass.wav that was there
    // before.
    EXPECT_EQ (juce::parseXML (result.presetFile)->getStringAttribute ("oscAWavetableId"), "user:" + alias);
}

TEST (PortableImport, TheSameWavBesideDifferentSettingsIsNotReused)
{
    DataRoot root;
    auto builder = PackageBuilder::glassPackage();
    // The WAV in the library is byte for byte the packaged one, so only the settings written next
    // can make the pair different.
    root.wavetables()
        .getChildFile ("Glass.wav")
        .replaceWithData (builder.items[1].bytes.getData(), builder.items[1].bytes.getSize());
    root.wavetables().getChildFile ("Glass.velmorawt").replaceWithText (settingsText (1024));
    TemporaryFolder incoming;

    const auto result = portable::importPresetPackage (builder.writeTo (incoming.child ("Glass.velmorapack")),
                                                       root.userPresets(),
                                                       root.wavetables(),
                                                       "Imported Packs");
    ASSERT_TRUE (result.ok) << result.message;
    // Fatal, since the next line reads the first alias and an empty list would have none.
    ASSERT_EQ (result.assetAliases.size(), 1);
    EXPECT_TRUE (result.assetAliases[0].startsWith ("user:Glass.wav -> user:Glass-"));
}

struct BankNameCase
{
    const char* bank;
};

class PortableBankName : public ::testing::TestWithParam<BankNameCase>
{
};

TEST_P (PortableBankName, IsRefusedAtOnce)
{
    DataRoot root;
    TemporaryFolder incoming;
    const auto package = PackageBuilder::glassPackage().writeTo (incoming.child ("Glass.velmorapack"));
    const auto result = portable::importPresetPackage (package, root.userPresets(), root.wavetables(), GetParam().bank);
    // The four cases are a path separator, a colon, an empty name and the parent folder. They
    // share one message, so the test needs no expectation per case.
    EXPECT_EQ (result.message, "Choose a short bank name without path or reserved characters.");
}

INSTANTIATE_TEST_SUITE_P (
    Portable,
    PortableBankName,
    ::testing::Values (BankNameCase{ "a/b" }, BankNameCase{ "a:b" }, BankNameCase{ "" }, BankNameCase{ ".." }));

TEST (PortableImport, OnlyTheUserLibraryOfOneDataRootIsADestination)
{
    DataRoot root;
    TemporaryFolder incoming, elsewhere;
    const auto package = PackageBuilder::glassPackage().writeTo (incoming.child ("Glass.velmorapack"));
    const char* sentence = "Portable presets can be installed only into the Velmora User library, never Factory.";

    // Factory lies under the same data root as User, so sharing the root is not enough to make a
    // preset folder a valid destination.
    EXPECT_EQ (portable::importPresetPackage (
                   package, root.get().getChildFile ("Presets").getChildFile ("Factory"), root.wavetables(), "Bank")
                   .message,
               sentence);
    // Here the preset folder is right, but the wavetables belong to another root. Both folders are
    // checked together, because a preset finds its wavetables only within its own root.
    EXPECT_EQ (
        portable::importPresetPackage (package, root.userPresets(), elsewhere.child ("Wavetables"), "Bank").message,
        sentence);
}

TEST (PortableImport, AFailedLastPublicationRemovesWhatTheImportPublished)
{
    DataRoot root;
    TemporaryFolder incoming;
    std::vector<float> long_ (rollbackWavFrames);
    // Fills the table with a square wave that changes sign every 1024 samples, which makes 2048
    // samples per cycle and 3072 cycles in all. As 32-bit floats this is 24 MiB.
    for (size_t i = 0; i < long_.size(); ++i)
        long_[i] = (i / 1024) % 2 == 0 ? 0.5f : -0.5f;
    const auto package =
        PackageBuilder::glassPackage (presetText(), floatWav (long_)).writeTo (incoming.child ("Glass.velmorapack"));
    // Taken before the watcher starts, so it holds neither the intruder nor anything from the
    // import.
    const auto before = snapshotFiles (root.get());

    // Another program creates the preset's file once the import has planned
    // its names and is staging: the preset, published last, cannot be linked.
    const auto bank = root.userPresets().getChildFile ("Imported Packs");
    // This is the name the import picks for the preset while it is still free, so creating the
    // file later spoils exactly the last publication.
    const auto intruder = bank.getChildFile ("Glass Pad.velmorapreset");
    // Both threads use these flags, hence the atomics. Either one ends the watcher's loop: placed
    // once the intruder is written, done once the import has returned.
    std::atomic<bool> done{ false }, placed{ false };
    // The lambda refers to local variables of the test, so the thread has to be joined before they
    // go out of scope. The join also comes before the first fatal check, because destroying a
    // joinable std::thread ends the program.
    std::thread watcher (
        [&]
        {
            while (!done && !placed)
            {
                // Searches the data root itself without descending. A first ".part" file in the
                // staging folder shows that names are already planned and copying has begun.
                for (const auto& child :
                     root.get().findChildFiles (juce::File::findDirectories, false, ".portable-stage-*"))
                    if (child.getChildFile ("0.part").exists())
                    {
                        intruder.replaceWithText ("not the import's");
                        placed = true;
                    }
                std::this_thread::yield();
            }
        });

    const auto result =
        portable::importPresetPackage (package, root.userPresets(), root.wavetables(), "Imported Packs");
    // Needed when the watcher never saw the staging folder: without this flag its loop would not
    // end and the join would block.
    done = true;
    watcher.join();
    // If the intruder was not placed, the import met no obstacle and the checks below would say
    // nothing about the rollback.
    ASSERT_TRUE (placed.load());

    EXPECT_FALSE (result.ok);
    EXPECT_EQ (result.message, "Cannot publish a new package file without overwriting data: Glass Pad.velmorapreset");
    // The rollback may remove only what the import itself published, so the file that got in its
    // way has to survive.
    EXPECT_EQ (intruder.loadFileAsString(), "not the import's");
    // Removed so that the data root can be compared with the first snapshot, in which this file
    // did not exist.
    intruder.deleteFile();
    EXPECT_EQ (snapshotFiles (root.get()), before) << "the published wavetables and the staged files are gone";
    // Folders are checked separately, because a staging folder that is left empty holds no file.
    EXPECT_FALSE (listFolders (root.get()).joinIntoString (",").contains (".portable-stage-"));
}

} // namespace

namespace
{

TEST (PortableImport, FoldersThatDifferOnlyInCaseAreDifferentFolders)
{
    // On a file system whose names keep their case, "Data" and "data" are two
    // data roots: presets of one and wavetables of the other are no User library.
    TemporaryFolder parent;
    // The two folders are siblings whose paths differ in the first letter only. A comparison that
    // ignored case would take them for one root and accept the import.
    const auto upper = parent.child ("Data"), lower = parent.child ("data");
    upper.getChildFile ("Presets").getChildFile ("User").createDirectory();
    lower.getChildFile ("Wavetables").createDirectory();
    TemporaryFolder incoming;
    const auto package = PackageBuilder::glassPackage().writeTo (incoming.child ("Glass.velmorapack"));

    const auto result = portable::importPresetPackage (package,
                                                       upper.getChildFile ("Presets").getChildFile ("User"),
                                                       lower.getChildFile ("Wavetables"),
                                                       "Imported Packs");
    EXPECT_EQ (result.message, "Portable presets can be installed only into the Velmora User library, never Factory.");
    EXPECT_FALSE (lower.getChildFile ("Wavetables").getChildFile ("Glass.wav").exists());
}

// The limit is set in the child only, so other tests keep their memory. The child reads its size
// in KiB from /proc/self/status, multiplies it by 1024 and adds the headroom. It exits with 0 only
// if the export returned the expected sentence, and _Exit skips the usual clean-up at exit.
TEST (PortableExportDeathTest, AnAllocationThatFailsGivesItsSentence)
{
    constexpr size_t bigWavFrames = 15 * 1024 * 1024; // 60 MiB of float samples
    // Less than the 60 MiB the WAV needs, so loading it must fail, yet enough for the smaller
    // allocations made on the way there.
    constexpr rlim_t headroomBytes = 24 * 1024 * 1024;

    DataRoot root;
    TemporaryFolder destination;
    const auto wav = floatWav (std::vector<float> (bigWavFrames, 0.25f));
    root.wavetables().getChildFile ("Big.wav").replaceWithData (wav.getData(), wav.getSize());
    const auto document = juce::parseXML (presetText ("user:Big.wav"));

    // In a child process whose address space ends a little above what it
    // uses now, the export cannot hold the WAV in memory.
    EXPECT_EXIT (
        {
            struct rlimit limit;
            getrlimit (RLIMIT_AS, &limit);
            juce::StringArray status;
            status.addLines (juce::File ("/proc/self/status").loadFileAsString());
            juce::int64 sizeKiB = 0;
            for (const auto& entry : status)
                if (entry.startsWith ("VmSize:"))
                    sizeKiB = entry.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
            limit.rlim_cur = (rlim_t) sizeKiB * 1024 + headroomBytes;
            setrlimit (RLIMIT_AS, &limit);

            const auto result =
                portable::exportPresetPackage (*document, root.wavetables(), destination.child ("Big.velmorapack"));
            std::fprintf (stderr, "%s\n", result.message.toRawUTF8());
            std::_Exit (result.message == "Not enough memory to collect the portable preset." ? 0 : 1);
        },
        ::testing::ExitedWithCode (0),
        "Not enough memory");
    // Checked in the parent process: both processes see the same file system, so a package written
    // by the child would show here.
    EXPECT_FALSE (destination.child ("Big.velmorapack").exists());
}

} // namespace

namespace
{

// The preset text must be well-formed XML, since the parsed document is used without a check.
portable::PackageResult exportSmall (const juce::String& preset, const DataRoot& root, const juce::File& destination)
{
    const auto document = juce::parseXML (preset);
    return portable::exportPresetPackage (*document, root.wavetables(), destination);
}

TEST (PortableExport, AWavetableLinkedFromAnotherFolderIsRefused)
{
    DataRoot root;
    TemporaryFolder elsewhere, destination;
    const auto outside = elsewhere.child ("Glass.wav");
    const auto wav = floatWav (squareCycle());
    outside.replaceWithData (wav.getData(), wav.getSize());
    // The link itself lies in the wavetable folder and only its target is outside, so the file can
    // be refused only by resolving the path.
    std::filesystem::create_symlink (outside.getFullPathName().toStdString(),
                                     root.wavetables().getChildFile ("Glass.wav").getFullPathName().toStdString());

    const auto result = exportSmall (presetText(), root, destination.child ("Glass.velmorapack"));
    EXPECT_EQ (result.message, "Referenced WAV points outside the user wavetable directory.");
    // Zero children also rules out a temporary archive left behind by the refused export.
    EXPECT_EQ (destination.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST (PortableExport, AMotionPathIsRefusedAndNothingIsWritten)
{
    DataRoot root;
    TemporaryFolder destination;
    // The second argument puts an extra element into the preset, which the portable format refuses
    // to carry.
    const auto result = exportSmall (
        presetText ("factory:core", "<VectorMotionPath points=\"1\"/>"), root, destination.child ("M.velmorapack"));
    EXPECT_FALSE (result.ok);
    EXPECT_EQ (result.message, "Unexpected or duplicated data in portable preset.");
    EXPECT_EQ (destination.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST (PortableExport, AMissingWavetableNamesItsFile)
{
    DataRoot root;
    TemporaryFolder destination;
    // The message gives the plain filename, without the "user:" prefix of the id.
    EXPECT_EQ (exportSmall (presetText ("user:Gone.wav"), root, destination.child ("G.velmorapack")).message,
               "Missing referenced file: Gone.wav");
}

TEST (PortableImport, APresetWithoutAUsableNameIsCalledImportedPreset)
{
    DataRoot root;
    TemporaryFolder incoming;
    // One name is empty and the other consists only of reserved characters, so neither leaves
    // anything to build a filename from. Both rounds import into the same root, so the second
    // finds "Imported Preset" taken.
    for (const auto* name : { "", "::??" })
    {
        auto text = presetText ("factory:core", {}, name);
        PackageBuilder builder;
        builder.items.push_back ({ "Preset.velmorapreset", "preset", {}, utf8Bytes (text) });
        const auto result = portable::importPresetPackage (
            builder.writeTo (incoming.child ("p.velmorapack")), root.userPresets(), root.wavetables(), "Bank");
        ASSERT_TRUE (result.ok) << result.message;
        EXPECT_TRUE (result.presetFile.getFileName().startsWith ("Imported Preset")) << name;
        EXPECT_EQ (result.wavetableCount, 0);
    }
    // Proves that the second round took the next free number and did not replace the first preset.
    EXPECT_TRUE (
        root.userPresets().getChildFile ("Bank").getChildFile ("Imported Preset 2.velmorapreset").existsAsFile());
}

} // namespace
