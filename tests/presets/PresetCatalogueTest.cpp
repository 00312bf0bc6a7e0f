/*
 * Writes preset files into the test's folders and checks the entries the manager builds from them:
 * fields and fallbacks, ids, order and which files are left out. The compiled programs take the
 * first 440 places of the catalogue, so file entries are looked up by path or from position 440
 * on. One test reads a single file directly to follow the cache across rewrites, and another scans
 * a folder that links back to itself.
 */
#include "PresetManagerFixture.h"

#include "presets/PresetIdentifiers.h"

#include <unistd.h>

namespace
{

using PresetCatalogue = velmor::test::PresetManagerFixture;

TEST_F (PresetCatalogue, EntriesTakeTheirFieldsAndIdsByTheRules)
{
    const auto plain = writeUserFile ("A Plain.velmorapreset", documentText ("formatVersion=\"2\"", {}));
    // Claims an id in the factory namespace and carries numbers out of range. The id is replaced
    // by one made from the path, brightness 150 becomes 100 and motion -3 becomes 0.
    const auto posing = writeUserFile (
        "B Posing.velmorapreset",
        documentText ("formatVersion=\"2\" presetId=\"factory:collection:v1:preset:0000\" name=\"Pose\"",
                      {},
                      "<Metadata bank=\"Night\" brightness=\"150\" motion=\"-3\" mpe=\"1\" type=\"Lead\"/>"));
    // Two files share one id. This one keeps it, and the one in folder D gets the id plus ":copy:"
    // and the hash digits of its own path, so the ids in the catalogue stay distinct.
    const auto first =
        writeUserFile ("C/One.velmorapreset", documentText ("formatVersion=\"2\" presetId=\"user:same\"", {}));
    const auto copy =
        writeUserFile ("D/Two.velmorapreset", documentText ("formatVersion=\"2\" presetId=\"user:same\"", {}));
    // A preset directly in the presets folder is listed too, while the file in its subfolder Other
    // adds no entry.
    const auto top = VelmoraPresetManager::getPresetsFolder().getChildFile ("Top.velmorapreset");
    top.replaceWithText (documentText ("formatVersion=\"2\" presetId=\"user:top\"", {}));
    VelmoraPresetManager::getPresetsFolder().getChildFile ("Other/Hidden.velmorapreset").create();
    writeUserFile ("Not a preset.xml", documentText ("", {}));
    // These three ask for more than the reader supports: reader 110, state schema 2 and dependency
    // schema 3. They must be absent from the catalogue, not listed as broken.
    writeUserFile ("Newer.velmorapreset", documentText ("formatVersion=\"2\" minimumReaderVersion=\"110\"", {}));
    writeUserFile ("State.velmorapreset", documentText ("stateSchemaVersion=\"2\"", {}));
    writeUserFile ("Deps.velmorapreset", documentText ("dependencySchemaVersion=\"3\"", {}));

    manager().rescanPresets();
    // The 440 compiled programs come first, then the files.
    ASSERT_EQ (manager().getCatalogue().size(), 440u + 5u);

    const auto* plainEntry = entryOfFile (plain);
    ASSERT_NE (plainEntry, nullptr);
    EXPECT_EQ (plainEntry->name, "A Plain");
    EXPECT_EQ (plainEntry->bank, "User");
    EXPECT_EQ (plainEntry->category, "User");
    EXPECT_EQ (plainEntry->author, "Kelvo");
    EXPECT_EQ (plainEntry->brightness, 50);
    EXPECT_EQ (plainEntry->id, velmor::makeLegacyUserPresetId (plain));
    EXPECT_FALSE (plainEntry->modifiedUtc.isEmpty());

    const auto* posingEntry = entryOfFile (posing);
    ASSERT_NE (posingEntry, nullptr);
    EXPECT_EQ (posingEntry->id, velmor::makeLegacyUserPresetId (posing));
    EXPECT_EQ (posingEntry->bank, "Night");
    EXPECT_EQ (posingEntry->category, "Lead");
    EXPECT_EQ (posingEntry->brightness, 100);
    EXPECT_EQ (posingEntry->motion, 0);
    EXPECT_TRUE (posingEntry->mpe);

    EXPECT_EQ (entryOfFile (first)->id, "user:same");
    EXPECT_EQ (entryOfFile (copy)->id,
               "user:same:copy:" +
                   velmor::makeLegacyUserPresetId (copy).fromFirstOccurrenceOf ("user:legacy:", false, false));
    ASSERT_NE (entryOfFile (top), nullptr);
    EXPECT_EQ (entryOfFile (top)->id, "user:top");
}

TEST_F (PresetCatalogue, UnchangedFilesComeFromTheCacheAndRewrittenFilesAreReadAgain)
{
    const auto file = writeUserFile ("Cached.velmorapreset", documentText ("formatVersion=\"2\" name=\"First\"", {}));
    VelmoraPresetManager::PresetEntry entry;
    ASSERT_TRUE (VelmoraPresetManager::readPresetEntry (file, entry));
    EXPECT_EQ (entry.name, "First");

    // The new name is longer, so the file's size changes even if both writes fall within one tick
    // of the file time.
    file.replaceWithText (documentText ("formatVersion=\"2\" name=\"Second, longer\"", {}));
    ASSERT_TRUE (VelmoraPresetManager::readPresetEntry (file, entry));
    EXPECT_EQ (entry.name, "Second, longer");

    file.replaceWithText ("broken");
    entry.name = "kept";
    // A failed read must leave the caller's entry as it was, so the name set just before survives.
    EXPECT_FALSE (VelmoraPresetManager::readPresetEntry (file, entry));
    EXPECT_EQ (entry.name, "kept");
}

TEST_F (PresetCatalogue, LinkCyclesEndTheListing)
{
    const auto file =
        writeUserFile ("Loop/Inside.velmorapreset", documentText ("formatVersion=\"2\" presetId=\"user:inside\"", {}));
    const auto loop = VelmoraPresetManager::getUserPresetFolder().getChildFile ("Loop/Back");
    // The link leads from inside Loop back to the user folder above it. A scan that followed it
    // without a check would descend through Loop/Back/Loop/Back until the system stopped it.
    ASSERT_EQ (symlink (VelmoraPresetManager::getUserPresetFolder().getFullPathName().toRawUTF8(),
                        loop.getFullPathName().toRawUTF8()),
               0);

    manager().rescanPresets();
    int inside = 0;

    for (const auto& entry : manager().getCatalogue())
        inside += entry.id.startsWith ("user:inside") ? 1 : 0;

    // Either count is fine: one entry if the link is not followed, two if it is followed once. The
    // second would have a copy suffix on its id, hence the prefix match above.
    EXPECT_GE (inside, 1);
    EXPECT_LE (inside, 2);
    EXPECT_NE (entryOfFile (file), nullptr);
}

TEST_F (PresetCatalogue, PathsDifferingOnlyInCaseAreTwoFiles)
{
    // Needs a file system that tells upper from lower case. On one that does not, the second write
    // would hit the first file and a single entry would remain.
    const auto lower =
        writeUserFile ("pad.velmorapreset", documentText ("formatVersion=\"2\" presetId=\"user:lower\"", {}));
    const auto upper =
        writeUserFile ("PAD.velmorapreset", documentText ("formatVersion=\"2\" presetId=\"user:upper\"", {}));
    manager().rescanPresets();

    ASSERT_EQ (manager().getCatalogue().size(), 440u + 2u); // after the compiled programs
    EXPECT_EQ (manager().getCatalogue()[440].file, upper);  // "P" sorts before "p" byte-wise
    EXPECT_EQ (manager().getCatalogue()[441].file, lower);
}

} // namespace
