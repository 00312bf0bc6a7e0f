// Hostile packages, written byte by byte: each is refused with its one
// sentence, nothing crashes, and the data root keeps every preset and
// wavetable as it was, with no folder left behind.

#include "PortableTestSupport.h"
#include "presets/portable/PackageImport.h"
#include "presets/portable/PackageReader.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

using namespace velmor::test;

// The upper 16 bits of a ZIP entry's external attributes hold the Unix mode, hence the shift. The
// type bits 0120000 mark a symbolic link.
constexpr juce::uint32 symbolicLinkAttributes = 0xa1ffu << 16; // Unix mode 0120777
// Two entries declare this size, so a file of 100,000 bytes claims to expand to 110,000,000, a
// ratio of 1100 to 1.
constexpr juce::uint32 hugeEntryBytes = 55000000;
constexpr size_t hostileArchiveBytes = 100000;

// The message is the whole expected sentence, compared exactly. A package must therefore pass
// every check that comes before the one it is meant to fail.
struct HostileCase
{
    const char* name;
    std::function<juce::MemoryBlock()> make;
    const char* message;
};

juce::MemoryBlock bytesOfLength (size_t length)
{
    // Filled with zeros. The smallest possible ZIP file, a lone end record, takes 22 bytes, so 21
    // can never be one.
    juce::MemoryBlock bytes (length, true);
    return bytes;
}

// Starts from a package that is valid as it stands. Items changed in the edit are in place before
// write() builds the archive, and the editManifest and editEntries hooks are only stored here and
// take effect during write().
juce::MemoryBlock glassWith (std::function<void (PackageBuilder&)> edit)
{
    auto builder = PackageBuilder::glassPackage();
    edit (builder);
    return builder.write();
}

// Every entry, manifest.json included, holds just the byte "x", so the refusal has to come from
// the paths before any manifest is parsed.
juce::MemoryBlock entriesNamed (std::initializer_list<const char*> names, juce::uint32 attributes = 0)
{
    std::vector<RawZipEntry> entries;
    for (const char* name : names)
        entries.push_back ({ name, utf8Bytes ("x"), std::nullopt, 0, attributes });
    return writeRawZip (entries);
}

// The Glass table and its settings are packed whatever the preset refers to. A preset naming
// another table is still refused for its own content, which shows that the document is checked
// before its references are matched with the files.
juce::MemoryBlock presetPackage (const juce::String& preset)
{
    PackageBuilder builder;
    builder.items.push_back ({ "Preset.velmorapreset", "preset", {}, utf8Bytes (preset) });
    builder.items.push_back ({ "Wavetables/Glass.wav", "wavetable", "user:Glass.wav", floatWav (squareCycle()) });
    builder.items.push_back (
        { "Wavetables/Glass.velmorawt", "wavetable-settings", "user:Glass.wav", utf8Bytes (settingsText()) });
    return builder.write();
}

// Puts the given number of N elements inside one PatternBanks element: nested (2) yields two
// opening tags followed by two closing ones. The root and PatternBanks add two levels, so 31
// reaches 33 and is refused, while 30 reaches 32 and is accepted.
juce::String nested (int levels)
{
    juce::String open, close;
    for (int i = 0; i < levels; ++i)
    {
        open << "<N>";
        close = "</N>" + close;
    }
    return "  <PatternBanks>" + open + close + "</PatternBanks>\r\n";
}

juce::MemoryBlock withSurrogate()
{
    auto text = presetText();
    const auto at = text.indexOf ("Glass Pad");
    auto bytes = utf8Bytes (text.substring (0, at));
    // These three bytes follow the UTF-8 bit pattern but encode U+D800, half of a surrogate pair,
    // which UTF-8 does not allow.
    const juce::uint8 surrogate[] = { 0xed, 0xa0, 0x80 };
    bytes.append (surrogate, sizeof (surrogate));
    // Joined as raw bytes, because the sequence is not valid text for a string to carry. The count
    // leaves out the terminating zero, so none ends up in the middle of the package.
    bytes.append (text.substring (at).toRawUTF8(), text.substring (at).getNumBytesAsUTF8());

    PackageBuilder builder = PackageBuilder::glassPackage();
    // Item 0 is the preset. It is replaced before write(), so the digest in the manifest fits the
    // altered bytes and the text check is the one that objects.
    builder.items[0].bytes = bytes;
    return builder.write();
}

const HostileCase hostileCases[] = {
    { "TwentyOneBytes", [] { return bytesOfLength (21); }, "The portable archive is missing or exceeds 256 MiB." },
    { "EmptyZip", [] { return writeRawZip ({}); }, "Invalid portable archive entry count." },
    { "ThirteenEntries",
      []
      {
          std::vector<RawZipEntry> entries;
          for (int i = 0; i < 13; ++i)
              entries.push_back ({ "Wavetables/T" + juce::String (i) + ".wav", utf8Bytes ("x") });
          return writeRawZip (entries);
      },
      "Invalid portable archive entry count." },
    { "DirectoryPastTheEnd",
      []
      {
          RawZipOptions options;
          // 1u << 20 is 1,048,576, far beyond the end of this tiny file, although its two entries
          // are otherwise ordinary.
          options.claimedDirectoryOffset = 1u << 20;
          return writeRawZip ({ { "manifest.json", utf8Bytes ("{}") }, { "Preset.velmorapreset", utf8Bytes ("x") } },
                              options);
      },
      "Invalid portable archive entry count." },
    { "ParentPiece",
      [] {
          return entriesNamed ({ "../x.wav", "manifest.json" });
      },
      "Unsafe, linked, duplicated or case-colliding archive path." },
    { "ParentPieceBelowWavetables",
      [] {
          // The path begins with the permitted folder, so testing the prefix alone would accept
          // it.
          return entriesNamed ({ "Wavetables/../x.wav", "manifest.json" });
      },
      "Unsafe, linked, duplicated or case-colliding archive path." },
    { "SymbolicLinkEntry",
      [] {
          // The names are acceptable; only the attributes give the entries away as links.
          return entriesNamed ({ "Wavetables/Glass.wav", "manifest.json" }, symbolicLinkAttributes);
      },
      "Unsafe, linked, duplicated or case-colliding archive path." },
    { "CaseCollision",
      [] {
          // Two entries in the archive, but one and the same file on a file system that ignores
          // case.
          return entriesNamed ({ "Wavetables/A.wav", "Wavetables/a.wav", "manifest.json" });
      },
      "Unsafe, linked, duplicated or case-colliding archive path." },
    { "NestedFolder",
      [] {
          return entriesNamed ({ "Wavetables/Sub/Glass.wav", "manifest.json" });
      },
      "Unsafe, linked, duplicated or case-colliding archive path." },
    { "ExpansionBeyondTheRatio",
      []
      {
          RawZipOptions options;
          options.padding = hostileArchiveBytes;
          // Method 8 is deflate, yet the stored byte is no valid deflate data. The refusal must
          // come from the declared sizes, before anything is decompressed.
          std::vector<RawZipEntry> entries{ { "Wavetables/A.wav", utf8Bytes ("x"), hugeEntryBytes, 8 },
                                            { "Wavetables/B.wav", utf8Bytes ("x"), hugeEntryBytes, 8 } };
          // Pad so that the whole file is 100,000 bytes.
          options.padding = hostileArchiveBytes - writeRawZip (entries).getSize();
          // The padding is the target size less the size of the same archive without padding: a
          // bare file of 300 bytes would get 99,700.
          return writeRawZip (entries, options);
      },
      "Archive expansion or compression-ratio limit exceeded." },
    { "ContentLongerThanDeclared",
      []
      {
          return glassWith (
              [] (PackageBuilder& b)
              {
                  // The manifest is the last entry written. Declaring one byte less than it holds
                  // makes reading run past the declared end.
                  b.editEntries = [] (auto& entries)
                  { entries.back().declaredSize = (juce::uint32) entries.back().stored.getSize() - 1; };
              });
      },
      "An archive entry expands beyond its declared size." },
    { "CutDeflate",
      []
      {
          return glassWith (
              [] (PackageBuilder& b)
              {
                  b.editEntries = [] (auto& entries)
                  {
                      auto& manifest = entries.back();
                      const auto full = (juce::uint32) manifest.stored.getSize();
                      auto deflated = deflateRaw (manifest.stored);
                      // Half of the compressed stream is dropped while the declared size below
                      // stays at the full length, so decompression runs out of input.
                      deflated.setSize (deflated.getSize() / 2);
                      manifest = { manifest.name, deflated, full, 8 };
                  };
              });
      },
      "A package file is truncated or cannot be decompressed." },
    { "PathListedTwice",
      []
      {
          return glassWith (
              [] (PackageBuilder& b)
              {
                  b.editManifest = [] (juce::DynamicObject& manifest)
                  {
                      auto* files = manifest.getProperty ("files").getArray();
                      // Overwrites the second record with the first, so the number of records
                      // stays right while one path appears twice.
                      files->set (1, files->getReference (0));
                  };
              });
      },
      "Invalid portable manifest inventory." },
    { "ManifestOmitsAnEntry",
      []
      {
          // Drops the third record, that of the settings, so the archive holds a file that the
          // manifest does not mention.
          return glassWith (
              [] (PackageBuilder& b)
              { b.editManifest = [] (juce::DynamicObject& m) { m.getProperty ("files").getArray()->remove (2); }; });
      },
      "Manifest inventory does not match archive contents." },
    { "DigestOff",
      []
      {
          return glassWith (
              [] (PackageBuilder& b)
              {
                  b.editManifest = [] (juce::DynamicObject& manifest)
                  {
                      auto* first = manifest.getProperty ("files").getArray()->getReference (0).getDynamicObject();
                      auto digest = first->getProperty ("sha256").toString();
                      // Swaps the first digit for another valid one: "0" becomes "1" and anything
                      // else becomes "0". Length and alphabet stay correct, so only comparing it
                      // with the content can fail.
                      first->setProperty ("sha256", (digest[0] == '0' ? "1" : "0") + digest.substring (1));
                  };
              });
      },
      "Portable asset SHA-256 verification failed: Preset.velmorapreset" },
    { "XmlComment",
      [] { return presetPackage (presetText ("user:Glass.wav", "  <!-- note -->\r\n")); },
      "XML declarations/entities are not allowed in portable presets." },
    { "ThirtyThreeLevels",
      [] { return presetPackage (presetText ("user:Glass.wav", nested (31))); },
      "Portable XML nesting or element limit exceeded." },
    { "EncodedSurrogate", withSurrogate, "The package contains invalid UTF-8 text." },
    { "VectorMotionPath",
      [] { return presetPackage (presetText ("user:Glass.wav", "  <VectorMotionPath points=\"0\"/>\r\n")); },
      "Unexpected or duplicated data in portable preset." },
    { "UserImpulse",
      [] { return presetPackage (presetText ("user:Glass.wav", "  <FxRackState impulseId3=\"user:Hall.wav\"/>\r\n")); },
      "Imported impulse responses are local library assets. Keep the impulse file with the native preset." },
    { "LinkedInstrument",
      [] { return presetPackage (presetText ("user:Piano.VELMORAINST")); },
      "Linked SFZ instruments are local references. Keep the original SFZ and sample folder with this preset." },
    { "NaNWav",
      []
      {
          auto samples = squareCycle();
          // The builder computes digests from the samples it is given, so the package is
          // consistent and only the audio check can object.
          samples[100] = std::numeric_limits<float>::quiet_NaN();
          return PackageBuilder::glassPackage (presetText(), floatWav (samples)).write();
      },
      "WAV dependency contains non-finite samples." },
    { "UnreferencedWavetable",
      [] { return glassWith ([] (PackageBuilder& b) { b.items[0].bytes = utf8Bytes (presetText ("factory:core")); }); },
      "The archive contains an unreferenced wavetable." },
    { "SettingsMissing",
      [] { return glassWith ([] (PackageBuilder& b) { b.items.pop_back(); }); },
      "A referenced wavetable or its frame settings is missing from the archive." },
};

class HostilePackage : public ::testing::TestWithParam<HostileCase>
{
};

TEST_P (HostilePackage, IsRefusedWithItsSentenceAndChangesNothing)
{
    DataRoot root;
    // Taken before the import, as the comparison needs both states. The package itself lies in a
    // separate temporary folder and so does not appear in either.
    const auto before = snapshotFiles (root.get());
    const auto foldersBefore = listFolders (root.get());

    velmor::test::TemporaryFolder incoming;
    const auto package = incoming.child ("Hostile.velmorapack");
    const auto bytes = GetParam().make();
    package.replaceWithData (bytes.getData(), bytes.getSize());

    // The importer reports a refusal through its result, while readPackage further down throws;
    // both must carry the same sentence.
    const auto result =
        velmor::portable::importPresetPackage (package, root.userPresets(), root.wavetables(), "Imported Packs");

    EXPECT_FALSE (result.ok);
    EXPECT_EQ (result.message, GetParam().message);
    EXPECT_EQ (snapshotFiles (root.get()), before);
    // Folders are compared separately, because an empty one left behind need not show up among the
    // files.
    EXPECT_EQ (listFolders (root.get()), foldersBefore);

    // The reader over memory gives the same sentence.
    try
    {
        velmor::portable::readPackage (bytes);
        // Without this line a package that was read successfully would pass the test unnoticed.
        ADD_FAILURE() << "the package was read";
    }
    catch (const std::exception& failure)
    {
        EXPECT_EQ (juce::String::fromUTF8 (failure.what()), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P (Portable,
                          HostilePackage,
                          ::testing::ValuesIn (hostileCases),
                          [] (const auto& info) { return std::string (info.param.name); });

// The counterpart to the altered packages: as the base is accepted unchanged, their refusals come
// from the edits.
TEST (PortableReader, TheUntouchedGlassPackageIsRead)
{
    const auto contents = velmor::portable::readPackage (PackageBuilder::glassPackage().write());
    // Preset, audio and settings; the manifest is not among the returned entries.
    ASSERT_EQ (contents.entries.size(), 3u);
    ASSERT_NE (contents.preset, nullptr);
    EXPECT_EQ (contents.preset->getStringAttribute ("oscAWavetableId"), "user:Glass.wav");
}

TEST (PortableReader, ThirtyTwoLevelsAndAQuotedGreaterThanAreAccepted)
{
    // The deepest nesting allowed, 30 + 2 = 32 levels, together with a ">" inside a quoted value,
    // which must not be taken for the end of the tag.
    const auto text = presetText ("user:Glass.wav", nested (30) + "  <SceneMetadata note=\"a > b\"/>\r\n");
    EXPECT_NO_THROW (velmor::portable::readPackage (presetPackage (text)));
}

TEST (PortableReader, AnUpperCaseDigestIsAccepted)
{
    auto builder = PackageBuilder::glassPackage();
    builder.editManifest = [] (juce::DynamicObject& manifest)
    {
        // The value of each digest stays the same and only the case of its letters changes, so the
        // comparison must ignore case.
        for (auto& file : *manifest.getProperty ("files").getArray())
            file.getDynamicObject()->setProperty ("sha256", file["sha256"].toString().toUpperCase());
    };
    EXPECT_NO_THROW (velmor::portable::readPackage (builder.write()));
}

TEST (PortableReader, StrictUtf8RefusesOverlongFormsAndStopsAtNul)
{
    // The bytes c0 af spell "/" (0x2f) in two bytes where one suffices. Accepting such forms would
    // let a character slip past a check made on the bytes.
    const juce::uint8 overlong[] = { 'a', 0xc0, 0xaf };
    EXPECT_THROW (velmor::portable::decodeStrictUtf8 (juce::MemoryBlock (overlong, sizeof (overlong))), std::exception);

    // The byte 0xff is invalid anywhere in UTF-8. It does no harm here because decoding ends at
    // the zero before it.
    const juce::uint8 afterNul[] = { 'o', 'k', 0, 0xff };
    EXPECT_EQ (velmor::portable::decodeStrictUtf8 (juce::MemoryBlock (afterNul, sizeof (afterNul))), "ok");

    // Four bytes form the single code point U+1F3B9, and the length counts code points, not bytes.
    const juce::uint8 fourBytes[] = { 0xf0, 0x9f, 0x8e, 0xb9 };
    EXPECT_EQ (velmor::portable::decodeStrictUtf8 (juce::MemoryBlock (fourBytes, sizeof (fourBytes))).length(), 1);
}

} // namespace
