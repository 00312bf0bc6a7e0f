/*
 * Checks that the factory wavetables appear in a fresh library and load. The collection tables are
 * tied to the asset store, and the starter tables to files unpacked into a cache folder below the
 * library root. Each test has its own scoped root and builds the library after preparing it, since
 * listing and unpacking happen during construction.
 */
#include "library/LibraryTestSupport.h"
#include "library/VelmoraWavetableLibrary.h"
#include "presets/factory/FactoryResources.h"
#include "presets/factory/ImmutableAssetStore.h"
#include "presets/factory/StarterContentCache.h"

#include <gtest/gtest.h>

namespace
{

using Entry = VelmoraWavetableLibrary::Entry;

class FactoryTablesLibraryTest : public ::testing::Test
{
protected:
    velmor::test::ScopedLibraryRoot root;
};

TEST_F (FactoryTablesLibraryTest, TheCollectionIsListedAndLoadsFromAmberBloomToVesperAlloy)
{
    VelmoraWavetableLibrary library;
    ASSERT_NE (library.getAssetStore(), nullptr);

    juce::StringArray names;
    for (const auto& entry : library.getEntries())
    {
        if (!entry.id.startsWith ("factory:collection:v1:"))
            continue;

        names.add (entry.name);
        // The prefix "factory:collection:v1:" is 22 characters long, and 64 more follow it.
        EXPECT_EQ (entry.id.length(), 22 + 64);
        EXPECT_EQ (entry.kind, Entry::Factory);
        EXPECT_EQ (entry.frames, 64);
        EXPECT_EQ (entry.sourceFrames, 64);
        EXPECT_EQ (entry.sampleRate, 48000.0);
        EXPECT_TRUE (entry.isPlainWavetable());
    }

    ASSERT_EQ (names.size(), 20);
    // The names were gathered in listing order, so the first and the last one also check how the
    // entries are sorted.
    EXPECT_EQ (names[0], "Amber Bloom");
    EXPECT_EQ (names[19], "Vesper Alloy");

    for (const auto& entry : library.getEntries())
    {
        if (!entry.id.startsWith ("factory:collection:v1:"))
            continue;
        juce::String error;
        const auto bank = library.loadBank (entry.id, error, true);
        ASSERT_NE (bank, nullptr) << entry.name << ": " << error;
        EXPECT_EQ (bank->frameCount(), 64);
        EXPECT_EQ (juce::String (bank->name), entry.name);
    }
}

TEST_F (FactoryTablesLibraryTest, TheStarterTablesAreListedFromTheCacheUnderTheirNames)
{
    VelmoraWavetableLibrary library;
    const auto* velvet = library.findEntry ("factory:starter:v1:VM WT 01 - Velvet Prism.wav");
    ASSERT_NE (velvet, nullptr);
    // The id keeps the whole file name with its number and extension, while the shown name is cut
    // down to the title.
    EXPECT_EQ (velvet->name, "Velvet Prism");
    EXPECT_EQ (velvet->kind, Entry::Factory);
    EXPECT_TRUE (velvet->file.isAChildOf (root.get().getChildFile ("FactoryContent")));
    EXPECT_EQ (velvet->frameSize, 2048);
    EXPECT_EQ (velvet->sourceFrames, 64);
    EXPECT_NEAR (velvet->confidence, 0.9312f, 1.0e-6f);

    int starters = 0;
    for (const auto& entry : library.getEntries())
        starters += entry.id.startsWith ("factory:starter:v1:VM WT 0") ? 1 : 0;
    // The zero in the prefix limits the count to numbers 01 to 09, so a table numbered 10 would
    // not be counted.
    EXPECT_EQ (starters, 8);

    const auto settings = velvet->file.withFileExtension ("velmorawt");
    // Read before the load, so that the comparison afterwards reveals any rewrite.
    const auto settingsText = settings.loadFileAsString();
    juce::String error;
    const auto bank = library.loadBank (velvet->id, error, true);
    ASSERT_NE (bank, nullptr) << error;
    EXPECT_EQ (bank->frameCount(), 64);
    EXPECT_EQ (settings.loadFileAsString(), settingsText) << "a factory table's settings are never rewritten";
}

TEST_F (FactoryTablesLibraryTest, ACompiledTableShowsItsSixtyFourFramesInTheOverview)
{
    VelmoraWavetableLibrary library;
    const auto& first = library.getAssetStore()->records()[0];
    juce::String error;
    const auto overview = library.getWaveformOverview (first.contentId, error);
    EXPECT_TRUE (overview.valid) << error;
    EXPECT_EQ (overview.frameCount, 64);
    // 64 frames of 2048 samples make 131072.
    EXPECT_EQ (overview.lengthInSamples, 131072);
}

TEST_F (FactoryTablesLibraryTest, AStarterCacheThatCannotBePublishedListsNoStarterTables)
{
    // A file where the cache folder would be: nothing can be published there.
    root.get().getChildFile ("FactoryContent").replaceWithText ("in the way");
    // Has to come before the library is built, or a folder verified earlier in this process could
    // hide the obstacle.
    velmor::forgetVerifiedFactoryContentFolders();

    VelmoraWavetableLibrary library;
    EXPECT_EQ (library.findEntry ("factory:starter:v1:VM WT 01 - Velvet Prism.wav"), nullptr);
    // The failure stays confined to the starter tables: the core table is still listed, and the
    // file in the way is neither replaced nor removed.
    EXPECT_NE (library.findEntry ("factory:core"), nullptr);
    EXPECT_EQ (root.get().getChildFile ("FactoryContent").loadFileAsString(), "in the way");
}

} // namespace
