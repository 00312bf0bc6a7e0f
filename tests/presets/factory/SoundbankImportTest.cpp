// Soundbanks delivered with an installation: each bank is imported once into
// the user library with its receipt, later runs skip it, a run that failed
// part way resumes where it stopped, and refused manifests or packages
// import nothing. The banks are made here in temporary folders.

#include "presets/factory/SoundbankImport.h"
#include "../portable/PortableTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{

using namespace velmor::test;

/** A bank folder with bank.json and one Glass package per item. */
class BankFolder
{
public:
    BankFolder (int items, const juce::String& bankName = "Night Drive", const juce::String& id = "night-drive")
        : bank (bankName)
        , bankId (id)
    {
        // Items count from 1, while their digests are stored from index 0.
        for (int i = 1; i <= items; ++i)
            setItem (i, PackageBuilder::glassPackage (presetText ("user:Glass.wav", {}, nameOf (i))).write());
        // Comes after the packages, because the manifest lists the digests that setItem recorded.
        writeManifest();
    }

    static juce::String nameOf (int i) { return "Sound " + juce::String (i); }

    /** Replaces item i's package (and its listed digest when `listed`). */
    void setItem (int i, const juce::MemoryBlock& package, bool listed = true)
    {
        const auto file = folder.child ("sound-" + juce::String (i) + ".velmorapack");
        file.replaceWithData (package.getData(), package.getSize());
        // The list grows but does not shrink, and item i sits at index i - 1. Replacing an
        // existing item therefore leaves the other digests alone.
        if ((int) digests.size() < i)
            digests.resize ((size_t) i);
        // With listed false the old digest stays, so the file no longer matches the manifest. The
        // new digest is stored in memory here and reaches bank.json with the next writeManifest.
        if (listed)
            digests[(size_t) i - 1] = velmor::sha256Hex (package.getData(), package.getSize());
    }

    // Writes the manifest from scratch on each call, so the edits of an earlier call are gone. The
    // callback gets the finished default fields and items and may change either.
    void writeManifest (std::function<void (juce::DynamicObject&, juce::Array<juce::var>&)> edit = {})
    {
        juce::Array<juce::var> presets;
        // The entries come from the digest list and not from the files in the folder, so a renamed
        // or swapped package is still listed as before.
        for (size_t i = 0; i < digests.size(); ++i)
        {
            auto* item = new juce::DynamicObject();
            item->setProperty ("archive", "sound-" + juce::String ((int) i + 1) + ".velmorapack");
            item->setProperty ("sourcePresetId", "src-" + juce::String ((int) i + 1));
            item->setProperty ("name", nameOf ((int) i + 1));
            item->setProperty ("sha256", juce::String (digests[i]));
            presets.add (juce::var (item));
        }

        auto* manifest = new juce::DynamicObject();
        // Owns the reference-counted object, so the raw pointer stays valid until the text is
        // written.
        const juce::var holder (manifest);
        manifest->setProperty ("schema", 1);
        manifest->setProperty ("id", bankId);
        manifest->setProperty ("bank", bank);
        if (edit)
            edit (*manifest, presets);
        // Must follow the edit: setProperty stores a copy of the array, and items added to presets
        // afterwards would be missing from the file.
        manifest->setProperty ("presets", presets);
        folder.child ("bank.json").replaceWithText (juce::JSON::toString (holder));
    }

    const juce::File& get() const noexcept { return folder.get(); }
    juce::String bank, bankId;

private:
    TemporaryFolder folder;
    // One entry per item in item order; its size decides how many presets the manifest lists.
    std::vector<std::string> digests;
};

juce::File receiptOf (const DataRoot& root, const juce::String& id = "night-drive")
{
    // The receipt is named after the bank's id, while the presets lie in a folder named after the
    // bank.
    return root.get().getChildFile ("BundledSoundbanks").getChildFile (id + ".json");
}

juce::File presetOf (const DataRoot& root, int i, const juce::String& bank = "Night Drive")
{
    // Item 2 of the default bank is "Night Drive/Sound 2.velmorapreset" under the user presets.
    return root.userPresets().getChildFile (bank).getChildFile (BankFolder::nameOf (i) + ".velmorapreset");
}

TEST (SoundbankImport, ABankImportsOnceAndTheNextRescanSkipsEveryItem)
{
    DataRoot root;
    BankFolder bank (3);

    const auto first = velmor::importInstalledSoundbank (bank.get(), root.get());
    EXPECT_EQ (first.imported, 3);
    EXPECT_EQ (first.skipped, 0);
    EXPECT_EQ (first.failed, 0) << first.message;
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE (presetOf (root, i).existsAsFile()) << i;
    EXPECT_TRUE (root.wavetables().getChildFile ("Glass.wav").existsAsFile());

    const auto receiptText = receiptOf (root).loadFileAsString();
    // Checked on the raw text, since the line endings are lost once the JSON is parsed.
    EXPECT_TRUE (receiptText.contains ("\r\n"));
    const auto receipt = juce::JSON::parse (receiptText);
    EXPECT_EQ ((int) receipt["schema"], 1);
    EXPECT_TRUE ((bool) receipt["complete"]);
    // The receipt's digest covers the exact bytes of bank.json, so the file is loaded as data and
    // not as text.
    juce::MemoryBlock manifest;
    bank.get().getChildFile ("bank.json").loadFileAsData (manifest);
    EXPECT_EQ (receipt["manifestSha256"].toString(),
               juce::String (velmor::sha256Hex (manifest.getData(), manifest.getSize())));
    // An object with one property per finished item, keyed by its sourcePresetId.
    EXPECT_EQ (receipt["completed"].getDynamicObject()->getProperties().size(), 3);

    // Taken after the first run, so a difference below can come only from the second.
    const auto before = snapshotFiles (root.get());
    const auto second = velmor::importInstalledSoundbank (bank.get(), root.get());
    EXPECT_EQ (second.imported, 0);
    EXPECT_EQ (second.skipped, 3);
    EXPECT_EQ (second.failed, 0);
    EXPECT_TRUE (second.message.isEmpty());
    EXPECT_EQ (snapshotFiles (root.get()), before) << "a finished bank writes nothing";
}

TEST (SoundbankImport, AFailureAtTheThirdOfFiveResumesThere)
{
    DataRoot root;
    BankFolder bank (5);
    // The third package passes its digest but not the package checks.
    bank.setItem (3,
                  PackageBuilder::glassPackage (presetText ("user:Glass.wav", "  <!-- x -->\r\n", "Sound 3")).write());
    // Without this the manifest would still hold the old digest of item 3, and the run would fail
    // on that instead of on the package's content.
    bank.writeManifest();

    const auto failed = velmor::importInstalledSoundbank (bank.get(), root.get());
    // Items 1 and 2 go in, item 3 fails, and items 4 and 5 are not tried: 2 imported and 1 failed
    // out of 5.
    EXPECT_EQ (failed.imported, 2);
    EXPECT_EQ (failed.failed, 1);
    EXPECT_EQ (failed.message, "XML declarations/entities are not allowed in portable presets.");
    const auto receipt = juce::JSON::parse (receiptOf (root).loadFileAsString());
    EXPECT_FALSE ((bool) receipt["complete"]);
    auto* completed = receipt["completed"].getDynamicObject();
    ASSERT_NE (completed, nullptr);
    EXPECT_EQ (completed->getProperties().size(), 2);
    EXPECT_TRUE (completed->hasProperty ("src-1") && completed->hasProperty ("src-2"));
    EXPECT_FALSE (presetOf (root, 3).exists());

    // The repaired package has a new digest, so the manifest's bytes change too. The two items
    // recorded in the receipt must still count as done.
    bank.setItem (3, PackageBuilder::glassPackage (presetText ("user:Glass.wav", {}, "Sound 3")).write());
    bank.writeManifest();
    const auto resumed = velmor::importInstalledSoundbank (bank.get(), root.get());
    EXPECT_EQ (resumed.failed, 0) << resumed.message;
    // The 2 recorded items are skipped and items 3, 4 and 5 imported, which makes up all 5.
    EXPECT_EQ (resumed.skipped, 2);
    EXPECT_EQ (resumed.imported, 3);
    EXPECT_FALSE (presetOf (root, 1).getSiblingFile ("Sound 1 2.velmorapreset").exists()) << "nothing twice";
    for (int i = 1; i <= 5; ++i)
        EXPECT_TRUE (presetOf (root, i).existsAsFile()) << i;
}

TEST (SoundbankImport, APresetAlreadyInTheBankFolderIsSkippedAndRecorded)
{
    DataRoot root;
    BankFolder bank (2);
    presetOf (root, 2).getParentDirectory().createDirectory();
    // No receipt exists yet, so the skip must rest on the preset found in the bank folder. Its
    // text is built with another source than the package's preset, so it does not depend on equal
    // content either.
    presetOf (root, 2).replaceWithText (presetText ("factory:core", {}, BankFolder::nameOf (2)));

    const auto report = velmor::importInstalledSoundbank (bank.get(), root.get());
    EXPECT_EQ (report.imported, 1);
    EXPECT_EQ (report.skipped, 1);
    EXPECT_TRUE (
        juce::JSON::parse (receiptOf (root).loadFileAsString())["completed"].getDynamicObject()->hasProperty ("src-2"));
    // A numbered sibling would mean that the item was installed again beside the existing preset.
    EXPECT_FALSE (presetOf (root, 2).getSiblingFile ("Sound 2 2.velmorapreset").exists());
}

// One way to spoil a complete bank of three items, with the message the import must then report.
struct RefusedBank
{
    // Becomes part of the test's name, so it must be unique and contain no spaces.
    const char* name;
    std::function<void (BankFolder&)> edit;
    const char* message;
    /** Refused before the lock: no lock file appears. */
    bool beforeLock;
};

// The first six spoil the manifest itself and are refused before the lock with a message about the
// manifest. The other four spoil a single item, are refused later, and name that item.
const RefusedBank refusedBanks[] = {
    { "SixtyFiveItems",
      [] (BankFolder& bank)
      {
          bank.writeManifest (
              [] (juce::DynamicObject&, juce::Array<juce::var>& presets)
              {
                  // Grows the list from 3 to 65 entries. The index operator returns a copy, so
                  // adding an element of the array to itself is not upset when its storage moves.
                  while (presets.size() < 65)
                      presets.add (presets[0]);
              });
      },
      "Unsupported soundbank manifest",
      true },
    { "UpperCaseId",
      [] (BankFolder& bank) { bank.writeManifest ([] (auto& m, auto&) { m.setProperty ("id", "Night"); }); },
      "Unsupported soundbank manifest",
      true },
    { "BankNameWithASlash",
      [] (BankFolder& bank) { bank.writeManifest ([] (auto& m, auto&) { m.setProperty ("bank", "a/b"); }); },
      "Unsupported soundbank manifest",
      true },
    { "SchemaTwo",
      [] (BankFolder& bank) { bank.writeManifest ([] (auto& m, auto&) { m.setProperty ("schema", 2); }); },
      "Unsupported soundbank manifest",
      true },
    { "NotJson",
      [] (BankFolder& bank) { bank.get().getChildFile ("bank.json").replaceWithText ("[1, 2"); },
      "Unsupported soundbank manifest",
      true },
    { "NoManifest",
      [] (BankFolder& bank) { bank.get().getChildFile ("bank.json").deleteFile(); },
      "Invalid soundbank manifest",
      true },
    { "PackageBytesDifferFromTheirDigest",
      [] (BankFolder& bank)
      { bank.setItem (2, PackageBuilder::glassPackage (presetText ("user:Glass.wav", {}, "Other")).write(), false); },
      "Invalid bundled preset: Sound 2",
      false },
    { "TwoItemsWithOneName",
      [] (BankFolder& bank)
      {
          // Items 1 and 3 now share a name, and the message quotes the repeated one.
          bank.writeManifest ([] (auto&, juce::Array<juce::var>& presets)
                              { presets[2].getDynamicObject()->setProperty ("name", "Sound 1"); });
      },
      "Invalid bundled preset: Sound 1",
      false },
    { "UpperCaseExtension",
      [] (BankFolder& bank)
      {
          // The file is renamed along with its entry, so the refusal comes from the extension and
          // not from a missing package.
          bank.get().getChildFile ("sound-1.velmorapack").moveFileTo (bank.get().getChildFile ("sound-1.VELMORAPACK"));
          bank.writeManifest ([] (auto&, juce::Array<juce::var>& presets)
                              { presets[0].getDynamicObject()->setProperty ("archive", "sound-1.VELMORAPACK"); });
      },
      "Invalid bundled preset: Sound 1",
      false },
    { "ArchiveWithAPath",
      [] (BankFolder& bank)
      {
          // The file itself stays in the bank folder; just its listed path now leads out of it.
          bank.writeManifest ([] (auto&, juce::Array<juce::var>& presets)
                              { presets[1].getDynamicObject()->setProperty ("archive", "../sound-2.velmorapack"); });
      },
      "Invalid bundled preset: Sound 2",
      false },
};

class RefusedSoundbank : public ::testing::TestWithParam<RefusedBank>
{
};

TEST_P (RefusedSoundbank, ImportsNothing)
{
    DataRoot root;
    BankFolder bank (3);
    // Runs after the constructor has written a valid bank, so each case differs from a good one by
    // its own edit alone.
    GetParam().edit (bank);
    const auto before = snapshotFiles (root.get());

    const auto report = velmor::importInstalledSoundbank (bank.get(), root.get());
    // A refused manifest also counts as one failure, although no item was tried.
    EXPECT_EQ (report.failed, 1);
    EXPECT_EQ (report.imported, 0);
    EXPECT_EQ (report.message, GetParam().message);
    // Holds even where the bad item is the second or third, so the items are checked before the
    // first of them is installed.
    EXPECT_EQ (snapshotFiles (root.get()), before);
    EXPECT_FALSE (root.userPresets().getChildFile ("Night Drive").exists());
    if (GetParam().beforeLock)
    {
        EXPECT_FALSE (root.get().getChildFile (".locks").exists()) << "no lock is taken";
    }
}

INSTANTIATE_TEST_SUITE_P (Soundbank,
                          RefusedSoundbank,
                          ::testing::ValuesIn (refusedBanks),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (SoundbankImport, APackageReplacedAfterItsCheckIsNotImported)
{
    DataRoot root;
    // Must leave items between the first and the last, because the swap starts once item 1 is
    // installed and has to finish before item 8 is read.
    constexpr int items = 8;
    BankFolder bank (items);

    // Once the first preset is installed, another program swaps the last
    // package for one the manifest does not vouch for. The six imports in
    // between leave that thread time to act even on a busy machine.
    std::atomic<bool> done{ false }, swapped{ false };
    std::thread swapper (
        [&]
        {
            // The done flag ends the loop even if the first preset does not appear, so the join
            // below cannot hang.
            while (!done && !swapped)
            {
                if (presetOf (root, 1).existsAsFile())
                {
                    // Item 8 already has its slot and listed is false, so this call writes the
                    // file but leaves the digest list alone. The manifest keeps the digest of the
                    // original package.
                    bank.setItem (items,
                                  PackageBuilder::glassPackage (presetText ("user:Glass.wav", {}, "Sound 8!")).write(),
                                  false);
                    // Set after the write, so a true value means that the replacement was already
                    // attempted.
                    swapped = true;
                }
                std::this_thread::yield();
            }
        });

    const auto report = velmor::importInstalledSoundbank (bank.get(), root.get());
    done = true;
    swapper.join();
    // Fatal, because without a swap the checks below would judge an ordinary import.
    ASSERT_TRUE (swapped.load());

    EXPECT_EQ (report.failed, 1);
    // Item 1 was installed, so the check of the whole bank had already passed. The failure at item
    // 8 shows that a package's bytes are compared again when its turn comes.
    EXPECT_EQ (report.message, "Invalid bundled preset: Sound 8");
    // The swapped package names its preset "Sound 8!", so this file would show that the new bytes
    // had been installed.
    EXPECT_FALSE (root.userPresets().getChildFile ("Night Drive").getChildFile ("Sound 8!.velmorapreset").exists());
}

TEST (SoundbankImport, TheSoundbanksFolderImportsEveryBankWithAManifest)
{
    DataRoot root;
    TemporaryFolder soundbanks;
    // Different ids and bank names keep the receipts and preset folders of the two banks apart.
    BankFolder first (1, "First Bank", "first"), second (2, "Second Bank", "second");
    // The BankFolder objects keep their old paths after the move, so setItem and writeManifest
    // must not be used on them from here on.
    first.get().moveFileTo (soundbanks.child ("first"));
    second.get().moveFileTo (soundbanks.child ("second"));
    // A folder without bank.json must not keep the other banks from being imported.
    soundbanks.child ("no-manifest").createDirectory();

    velmor::importSoundbanksFolder (soundbanks.get(), root.get());
    EXPECT_TRUE (presetOf (root, 1, "First Bank").existsAsFile());
    EXPECT_TRUE (presetOf (root, 2, "Second Bank").existsAsFile());
    EXPECT_TRUE (receiptOf (root, "first").existsAsFile());
    EXPECT_TRUE (receiptOf (root, "second").existsAsFile());
}

} // namespace
