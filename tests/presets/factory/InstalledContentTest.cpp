/*
 * Tests how installed content is found and attributed, using made-up installations in temporary
 * folders. One group looks for the Factory folder of a plug-in module or a program, where
 * installation.ini counts for the program alone. Another lists the files that a content manifest
 * names. The last builds an index from the JSON records of installed packs, which maps files to
 * pack names, and then checks through the preset manager that user presets carry those names.
 */
#include "presets/factory/InstalledContent.h"
#include "presets/PresetManagerFixture.h"
#include "presets/factory/InstallationIni.h"
#include "services/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{

// Writes the manifest as an object whose "files" member maps each path to a digest text, creating
// the folder if needed. The listing tests depend on the names; the values do not correspond to the
// bytes of the files.
void writeManifest (const juce::File& folder, const juce::StringArray& files)
{
    auto* members = new juce::DynamicObject();
    for (const auto& file : files)
        members->setProperty (file, juce::String::repeatedString ("0", 64));

    auto* manifest = new juce::DynamicObject();
    manifest->setProperty ("files", juce::var (members));
    folder.createDirectory();
    folder.getChildFile ("manifest.json").replaceWithText (juce::JSON::toString (juce::var (manifest)));
}

/** An installation: a bundle with a module, and folders the test fills. */
class InstallationTest : public ::testing::Test
{
protected:
    juce::File bundle() const { return folder.child ("Velmora.vst3"); }
    // Just a path: the tests do not create the module file, as its location is what the search
    // goes by.
    juce::File module() const { return bundle().getChildFile ("Contents/x86_64-linux/Velmora.so"); }
    juce::File resources() const { return bundle().getChildFile ("Contents/Resources"); }

    velmor::test::TemporaryFolder folder;
};

TEST_F (InstallationTest, TheBundleResourcesComeFirstThenTheFolderBesideTheModule)
{
    const auto inBundle = resources().getChildFile ("Factory Instruments");
    const auto beside = module().getSiblingFile ("Factory Instruments");
    // The folder in the bundle exists from the start but has no manifest, so existence alone must
    // not win the search.
    inBundle.createDirectory();
    writeManifest (beside, {});

    EXPECT_EQ (velmor::findFactoryInstrumentsFolderFor (module(), false), beside) << "no manifest in the bundle";

    writeManifest (inBundle, {});
    EXPECT_EQ (velmor::findFactoryInstrumentsFolderFor (module(), false), inBundle);

    // Both folders remain without manifests, which leaves the ini file beside the module as the
    // last possible source.
    inBundle.getChildFile ("manifest.json").deleteFile();
    beside.getChildFile ("manifest.json").deleteFile();
    module().getSiblingFile ("installation.ini").replaceWithText ("[Paths]\r\nVST3Bundle=/opt/Velmora.vst3\r\n");
    EXPECT_EQ (velmor::findFactoryInstrumentsFolderFor (module(), false), juce::File())
        << "a plug-in module never reads installation.ini";
}

struct IniCase
{
    const char* name;
    const char* text;
    const char* bundlePath; // empty: no folder
};

// Joins the installation folders with a parameter, so each ini text runs in a fresh temporary
// folder.
class InstallationIniCases : public InstallationTest, public ::testing::WithParamInterface<IniCase>
{
};

TEST_P (InstallationIniCases, NameTheBundleOnlyWhenAbsoluteAndAVst3)
{
    const auto program = folder.child ("Velmora");
    program.replaceWithText ("");
    program.getSiblingFile ("installation.ini").replaceWithText (GetParam().text);

    // The bundle named in the ini file is not created by the test. The folder is therefore
    // expected from the path alone, without a look for a manifest.
    const auto expected =
        juce::String (GetParam().bundlePath).isEmpty()
            ? juce::File()
            : juce::File (GetParam().bundlePath).getChildFile ("Contents/Resources/Factory Instruments");
    EXPECT_EQ (velmor::findFactoryInstrumentsFolderFor (program, true), expected);
}

// The second case combines a comment line, blanks around the section and the key, another letter
// case, quotes and an extension in capitals, and must still give the path. In the refused cases
// the path is relative, has another extension, stands in another section or is empty.
const IniCase iniCases[] = {
    { "absolute", "[Paths]\r\nVST3Bundle=/opt/Kelvo/Velmora.vst3\r\n", "/opt/Kelvo/Velmora.vst3" },
    { "caseAndBlanks", "; installed\n[ paths ]\n  vst3bundle = \"/opt/Velmora.VST3\"  \n", "/opt/Velmora.VST3" },
    { "relative", "[Paths]\nVST3Bundle=Kelvo/Velmora.vst3\n", "" },
    { "otherExtension", "[Paths]\nVST3Bundle=/opt/Velmora.clap\n", "" },
    { "otherSection", "[Other]\nVST3Bundle=/opt/Velmora.vst3\n", "" },
    { "empty", "[Paths]\nVST3Bundle=\n", "" },
};

INSTANTIATE_TEST_SUITE_P (Cases,
                          InstallationIniCases,
                          ::testing::ValuesIn (iniCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (InstallationTest, AnInstallationIniOverItsLimitIsNotRead)
{
    const auto ini = folder.child ("installation.ini");
    // The entry is padded with semicolons, which start a comment, until the file is exactly as
    // large as the limit. The value stays readable, so the size alone decides.
    const juce::String entry = "[Paths]\nVST3Bundle=/opt/Velmora.vst3\n";
    const auto text =
        entry + juce::String::repeatedString (";", (int) velmor::largestInstallationIniBytes - entry.length());
    // Written as raw bytes, since writing it as text could convert the line ends and change the
    // size.
    ini.replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8());
    EXPECT_TRUE (velmor::readIniValue (ini, "Paths", "VST3Bundle").has_value());

    // One byte over the limit, and the same entry is no longer found.
    ini.appendData (";", 1);
    EXPECT_FALSE (velmor::readIniValue (ini, "Paths", "VST3Bundle").has_value());
}

TEST_F (InstallationTest, ManifestFilesAreOnlyThoseTheManifestNames)
{
    const auto content = folder.child ("Factory Banks");
    const auto tables = content.getChildFile ("Wavetables");
    tables.createDirectory();
    for (const auto* name : { "Listed.wav", "Unlisted.wav", "Lower.wav" })
        tables.getChildFile (name).replaceWithText ("x");
    tables.getChildFile ("Deeper").createDirectory();
    tables.getChildFile ("Deeper/Nested.wav").replaceWithText ("x");
    // The link leads from Deeper back to Wavetables, so a listing that followed it blindly would
    // meet Listed.wav again.
    std::filesystem::create_directory_symlink (tables.getFullPathName().toStdString(),
                                               tables.getChildFile ("Deeper/Loop").getFullPathName().toStdString());

    // Lower.wav is named with a lower-case folder and must not match the file on disk, because the
    // names are compared with case. Unlisted.wav is not named at all.
    writeManifest (content, { "Wavetables/Listed.wav", "wavetables/Lower.wav", "Wavetables/Deeper/Nested.wav" });

    const auto flat = velmor::listManifestFiles (content, "Wavetables", "*.wav", false);
    ASSERT_EQ (flat.size(), 1);
    EXPECT_EQ (flat[0].getFileName(), "Listed.wav");

    // Listed.wav and Deeper/Nested.wav make the two.
    const auto deep = velmor::listManifestFiles (content, "Wavetables", "*.wav", true);
    EXPECT_EQ (deep.size(), 2) << "the loop back into the folder is not listed again";

    // A manifest over its limit admits nothing.
    content.getChildFile ("manifest.json")
        .appendText (juce::String::repeatedString (" ", (int) velmor::largestContentManifestBytes));
    // Trailing blanks leave the JSON valid, so the size is the reason that Listed.wav disappears.
    EXPECT_TRUE (velmor::listManifestFiles (content, "Wavetables", "*.wav", false).isEmpty());
}

//==============================================================================
class InstalledPackIndexTest : public ::testing::Test
{
protected:
    // Writes one pack record as "velmora-<name>.json". The name serves for the file alone; the
    // pack's label comes from the presets listed inside.
    void record (const juce::String& name, const juce::StringArray& files)
    {
        juce::Array<juce::var> items;
        for (const auto& file : files)
            items.add (file);
        auto* object = new juce::DynamicObject();
        object->setProperty ("files", items);
        records().createDirectory();
        records()
            .getChildFile ("velmora-" + name + ".json")
            .replaceWithText (juce::JSON::toString (juce::var (object)));
    }

    juce::File records() const { return root.child ("ZEQA Center"); }

    velmor::test::TemporaryFolder root;
};

TEST_F (InstalledPackIndexTest, TwoRecordsListingOneWavLabelItWithBoth)
{
    // The records are called "a" and "b", but the labels are "A" and "B", taken from the folder
    // below Presets/User. Shared.wav is in both records and gets both labels, joined by a comma.
    record ("a", { "Presets/User/A/One.velmorapreset", "Wavetables/Shared.wav" });
    record ("b", { "Presets/User/B/Two.velmorapreset", "Wavetables/Shared.wav", "Impulses/Room.wav" });

    const velmor::InstalledPackIndex index (root.get());
    EXPECT_EQ (index.labelFor (root.child ("Wavetables/Shared.wav")), "A, B");
    EXPECT_EQ (index.labelFor (root.child ("Presets/User/A/One.velmorapreset")), "A");
    EXPECT_EQ (index.labelFor (root.child ("Impulses/Room.wav")), "B");
    EXPECT_EQ (index.labelFor (root.child ("Wavetables/Other.wav")), "");
    // The same relative path outside the data root gets no label.
    EXPECT_EQ (index.labelFor (juce::File ("/elsewhere/Wavetables/Shared.wav")), "");
}

TEST_F (InstalledPackIndexTest, UnsafeOrForeignItemsAreIgnored)
{
    // The first preset contains ".." and is passed over, so the second one names the pack. The
    // later preset in "Other" belongs to a different folder and is dropped, as are the paths with
    // ".." or a colon. Fine.wav is kept, so one bad item does not spoil the record.
    record ("a",
            { "Presets/User/../A/x.velmorapreset",
              "Presets/User/Pack.velmorapreset",
              "Wavetables/../Escape.wav",
              "Presets/User/Other/y.velmorapreset",
              "Wavetables/Fine.wav",
              "Wavetables/C:x.wav" });

    const velmor::InstalledPackIndex index (root.get());
    EXPECT_EQ (index.packsFor ("Wavetables/Fine.wav"), juce::StringArray ("Pack.velmorapreset"))
        << "a preset directly in Presets/User names the pack, extension and all";
    EXPECT_TRUE (index.packsFor ("Wavetables/../Escape.wav").isEmpty());
    EXPECT_TRUE (index.packsFor ("Presets/User/Other/y.velmorapreset").isEmpty());
    EXPECT_TRUE (index.packsFor ("Wavetables/C:x.wav").isEmpty());
}

TEST_F (InstalledPackIndexTest, OversizedRecordsAreSkipped)
{
    juce::StringArray many{ "Presets/User/Many/p.velmorapreset" };
    // One preset and the files Many0.wav to Many9999.wav give 10,001 items.
    for (int i = 0; many.size() < 10001; ++i)
        many.add ("Wavetables/Many" + juce::String (i) + ".wav");
    record ("many", many);

    record ("large", { "Presets/User/Large/p.velmorapreset", "Wavetables/Large.wav" });
    // Blanks after the JSON leave its content valid and make the record too large by size alone.
    records().getChildFile ("velmora-large.json").appendText (juce::String::repeatedString (" ", 2097152));

    // Also lists Many0.wav. The result below is then "Fine" by itself, which shows both that the
    // long record added nothing and that skipping it did not stop the others.
    record ("fine", { "Presets/User/Fine/p.velmorapreset", "Wavetables/Many0.wav" });
    // Cut off in the middle of a string, so it cannot be parsed.
    records().getChildFile ("velmora-broken.json").replaceWithText ("{ \"files\": [ \"Presets/User/Broken/");
    // Valid JSON, but the file name lacks the "velmora-" prefix and is not taken as a pack record.
    records().getChildFile ("other-pack.json").replaceWithText ("{ \"files\": [ \"Presets/User/Other/a\" ] }");

    const velmor::InstalledPackIndex index (root.get());
    EXPECT_EQ (index.packsFor ("Wavetables/Many0.wav"), juce::StringArray ("Fine"));
    EXPECT_TRUE (index.packsFor ("Wavetables/Large.wav").isEmpty());
    EXPECT_TRUE (index.packsFor ("Presets/User/Other/a").isEmpty());
}

} // namespace

namespace
{

class CataloguePacks : public velmor::test::PresetManagerFixture
{
};

TEST_F (CataloguePacks, UserPresetsAnInstalledPackDeliveredCarryItsName)
{
    const auto records = VelmoraPresetManager::getDataRoot().getChildFile ("ZEQA Center");
    records.createDirectory();
    records.getChildFile ("velmora-glow.json")
        .replaceWithText ("{ \"files\": [ \"Presets/User/Glow/Lead.velmorapreset\" ] }");

    // Both presets lie in the same folder, but the record names just this one. What separates them
    // below is the record, not the location.
    const auto delivered =
        writeUserFile ("Glow/Lead.velmorapreset", documentText ("formatVersion=\"2\" name=\"Lead\"", {}));
    const auto own = writeUserFile ("Glow/Mine.velmorapreset", documentText ("formatVersion=\"2\" name=\"Mine\"", {}));
    // The record and both presets must be on disk before this scan, which is what attaches the
    // pack names.
    manager().rescanPresets();

    const auto* lead = entryOfFile (delivered);
    ASSERT_NE (lead, nullptr);
    EXPECT_EQ (lead->packNames, "Glow");
    EXPECT_EQ (lead->bank, "Glow");

    const auto* mine = entryOfFile (own);
    ASSERT_NE (mine, nullptr);
    EXPECT_EQ (mine->packNames, "");
    // A preset without a pack is filed under "User", even though its folder has the name of a
    // pack.
    EXPECT_EQ (mine->bank, "User");
}

} // namespace
