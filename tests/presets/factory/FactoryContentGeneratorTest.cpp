#include "FactoryContentTestSupport.h"
#include "services/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{

juce::MemoryBlock bytesOf (const velmor::factoryResources::EmbeddedArchive& archive)
{
    return juce::MemoryBlock (archive.data, (size_t) archive.size);
}

TEST (FactoryContentGenerator, MakesTheSameBytesAsTheProgramCarries)
{
    velmor::test::TemporaryFolder output;
    juce::ChildProcess generator;
    ASSERT_TRUE (generator.start (juce::StringArray{ VELMORA_FACTORY_GENERATOR, output.get().getFullPathName() }));
    const auto messages = generator.readAllProcessOutput();
    ASSERT_EQ (generator.getExitCode(), 0u) << messages;

    juce::MemoryBlock collection, starter;
    ASSERT_TRUE (output.child ("VelmoraCollectionTables.zip").loadFileAsData (collection));
    ASSERT_TRUE (output.child ("VelmoraStarter.zip").loadFileAsData (starter));
    EXPECT_TRUE (collection == bytesOf (velmor::factoryResources::collectionTablesArchive()));
    EXPECT_TRUE (starter == bytesOf (velmor::factoryResources::starterArchive()));
    EXPECT_EQ (velmor::sha256Hex (collection), juce::String (velmor::factoryResources::collectionArchiveDigest()));

    const auto table = output.child ("FactoryContentTables.cpp").loadFileAsString();
    for (const auto& record : velmor::factoryResources::collectionPackTable())
    {
        EXPECT_TRUE (table.contains (record.contentId)) << record.displayName;
        EXPECT_TRUE (table.contains (record.decodedAudioDigest)) << record.displayName;
    }
}

TEST (FactoryContentGenerator, TheCollectionArchiveHoldsEachTableAndItsSettingsInTableOrder)
{
    const auto entries = velmor::test::collectionEntries();
    const auto table = velmor::factoryResources::collectionPackTable();
    ASSERT_EQ (entries.size(), 2 * table.size());

    for (size_t i = 0; i < table.size(); ++i)
    {
        EXPECT_EQ (entries[2 * i].name, juce::String (table[i].wavEntryPath));
        EXPECT_EQ (entries[2 * i + 1].name, juce::String (table[i].settingsEntryPath));

        const auto settings = juce::parseXML (entries[2 * i + 1].bytes.toString());
        ASSERT_NE (settings, nullptr);
        EXPECT_EQ ((float) settings->getDoubleAttribute ("confidence"), table[i].confidence) << table[i].displayName;
        EXPECT_EQ (settings->getStringAttribute ("sampleRate"), "48000.0");
    }
}

} // namespace
