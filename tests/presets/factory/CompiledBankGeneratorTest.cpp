/*
 * Compares the compiled bank tables in the source tree with what the generator makes from this
 * build's parameter layout. The generator reads a processor, so the first test puts that processor
 * into the layout's plain sound before the comparison. The other tests ask for identical output
 * from two processors and match the seeded preset copies with the migration table by position,
 * file name and digest.
 */
#include "presets/factory/compiled/generator/CompiledBankGenerator.h"

#include "presets/factory/Sha256Text.h"
#include "presets/factory/UserCollectionMigration.h"
#include "processor/VelmoraAudioProcessor.h"
#include "support/LayoutSound.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

const juce::File checkedInTables()
{
    return juce::File (VELMORA_TEST_SOURCE_DIR)
        .getParentDirectory()
        .getChildFile ("presets/factory/compiled/CompiledBankData.cpp");
}

// The checked-in tables are exactly what the generator makes from this
// build's layout; VELMORA_REGENERATE_COMPILED_BANK=1 rewrites them. The
// generator starts from the layout's plain sound: the macro block it hands
// each program must not carry the start-up sound's macro templates.
TEST (CompiledBankGenerator, CheckedInTablesAreTheGeneratorsOutput)
{
    VelmoraAudioProcessor processor;
    velmor::test::restoreLayoutSound (processor);
    const auto generated = velmor::compiledBankGenerator::generateCompiledBankSource (processor);

    // The rewrite comes before the read, so a regenerating run also proves that the written file
    // reads back as generated. The null line ending keeps the text's own line ends; converting
    // them would make the comparison below fail.
    if (std::getenv ("VELMORA_REGENERATE_COMPILED_BANK") != nullptr)
        ASSERT_TRUE (checkedInTables().replaceWithText (generated, false, false, nullptr));

    juce::MemoryBlock stored;
    ASSERT_TRUE (checkedInTables().loadFileAsData (stored));
    EXPECT_TRUE (stored.toString().toStdString() == generated)
        << "the compiled bank tables are stale; run the test with VELMORA_REGENERATE_COMPILED_BANK=1";
}

TEST (CompiledBankGenerator, SameLayoutGivesTheSameBytes)
{
    // Two separate instances, both in their start-up state, so output that depended on addresses
    // or other per-instance data would differ.
    VelmoraAudioProcessor first, second;
    EXPECT_TRUE (velmor::compiledBankGenerator::generateCompiledBankSource (first) ==
                 velmor::compiledBankGenerator::generateCompiledBankSource (second));
}

TEST (CompiledBankGenerator, SeededCopiesMatchTheMigrationTable)
{
    const auto copies = velmor::compiledBankGenerator::seededCopies();
    ASSERT_EQ (copies.size(), 46u);
    // The sizes must agree before the loop, which uses one index for both tables.
    ASSERT_EQ (velmor::seededCollectionFileCount, copies.size());

    for (size_t i = 0; i < copies.size(); ++i)
    {
        EXPECT_EQ (copies[i].fileName, velmor::seededCollectionFiles[i].fileName);
        // The digest covers the copy's exact bytes, so even a changed line end in a seeded copy is
        // found.
        EXPECT_EQ (velmor::sha256Hex (copies[i].bytes.data(), copies[i].bytes.size()),
                   velmor::seededCollectionFiles[i].digest);
    }

    EXPECT_EQ (copies[0].fileName, "03d0dde9-f4ed-5f84-b8b5-12dad24042bb.velmorapreset");
}

} // namespace
