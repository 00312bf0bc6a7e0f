/*
 * Runs the wavetable library and the preset check on top of a collection pack that fails its
 * validation, and expects the loss to stay confined to the collection. The fixture swaps in a
 * store made from a changed copy before the test body builds the library, so the library meets the
 * failure from the start. The body then asks for collection, user and other Factory tables in
 * turn, and last hands a preset naming a collection table to the document check. Each parameter
 * brings one change and the message expected for it.
 */
#include "library/LibraryTestSupport.h"
#include "library/VelmoraWavetableLibrary.h"
#include "presets/PresetDocument.h"
#include "presets/factory/FactoryContentTestSupport.h"
#include "presets/factory/ImmutableAssetStore.h"

#include <gtest/gtest.h>

namespace
{

/** The instrument with a collection copy that fails its check standing in for the embedded one. */
class FailedCollection : public ::testing::TestWithParam<velmor::test::Corruption>
{
protected:
    FailedCollection()
    {
        GetParam().change (copy);
        pack = copy.pack();
        velmor::factoryCollection::setAssetStoreForTesting (
            std::make_shared<velmor::factoryCollection::ImmutableAssetStore> (pack));
    }

    // The override lives outside the fixture, so it is lifted here; otherwise later tests in the
    // same process would still meet the failing store.
    ~FailedCollection() override { velmor::factoryCollection::setAssetStoreForTesting (nullptr); }

    velmor::test::CollectionPackCopy copy;
    velmor::factoryCollection::AssetPack pack;
    velmor::test::ScopedLibraryRoot root;
};

TEST_P (FailedCollection, ListsNoCollectionTablesAndHurtsNothingElse)
{
    const juce::String amberBloom = velmor::factoryResources::collectionPackTable()[0].contentId;
    // The user table has to be on disk before the library is constructed below, as no rescan
    // follows.
    root.wavetables().createDirectory();
    ASSERT_TRUE (
        velmor::test::writeMonoWav (root.wavetables().getChildFile ("Mine.wav"), velmor::test::sawSignal (2048, 2048)));

    VelmoraWavetableLibrary library;
    EXPECT_EQ (library.getAssetStore(), nullptr);
    for (const auto& entry : library.getEntries())
        EXPECT_FALSE (entry.id.startsWith ("factory:collection:v1:")) << entry.name;

    juce::String error;
    EXPECT_EQ (library.loadBank (amberBloom, error, true), nullptr);
    EXPECT_EQ (error, "Compiled Factory assets are unavailable.");
    EXPECT_EQ (library.findEntry ("user:Amber-Bloom.wav"), nullptr);

    // Everything else is still there and plays.
    EXPECT_NE (library.findEntry ("factory:starter:v1:VM WT 06 - Pulse Alloy.wav"), nullptr);
    EXPECT_NE (library.loadBank ("user:Mine.wav", error, true), nullptr) << error;
    EXPECT_NE (library.loadBank ("factory:core", error, true), nullptr);

    // A preset that names a collection table is refused with the check's message.
    auto preset =
        juce::parseXML ("<VelmoraPreset formatVersion=\"2\" minimumReaderVersion=\"3\" dependencySchemaVersion=\"2\" "
                        "oscAWavetableId=\"" +
                        amberBloom +
                        "\"><Dependencies schemaVersion=\"2\">"
                        "<Wavetable oscillator=\"A\" id=\"" +
                        amberBloom +
                        "\"/>"
                        "<Wavetable oscillator=\"B\" id=\"\"/><Wavetable oscillator=\"C\" id=\"\"/>"
                        "<Wavetable oscillator=\"D\" id=\"\"/></Dependencies><Parameters/></VelmoraPreset>");
    ASSERT_NE (preset, nullptr);
    EXPECT_EQ (velmor::checkPresetDocument (*preset), GetParam().message);
}

// Takes the first four entries of the corruption list, which must therefore hold at least four;
// the store's own tests run all of them.
INSTANTIATE_TEST_SUITE_P (BrokenCopies,
                          FailedCollection,
                          ::testing::ValuesIn (velmor::test::collectionCorruptions().begin(),
                                               velmor::test::collectionCorruptions().begin() + 4),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace
