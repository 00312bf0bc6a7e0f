#pragma once

// Packages written byte by byte for the portable package tests: a ZIP writer
// that can declare sizes, counts and offsets the content does not have, a
// package builder whose manifest follows its entries unless a test changes
// it, and a snapshot of every file of a data root.

#include "presets/factory/Sha256Text.h"
#include "services/TemporaryFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <vector>

namespace velmor::test
{

/** One entry as it is written: the bytes stored, and what the records claim. */
struct RawZipEntry
{
    RawZipEntry (const juce::String& entryName,
                 const juce::MemoryBlock& storedBytes,
                 std::optional<juce::uint32> declared = std::nullopt,
                 juce::uint16 compression = 0,
                 juce::uint32 attributes = 0)
        : name (entryName)
        , stored (storedBytes)
        , declaredSize (declared)
        , method (compression)
        , externalAttributes (attributes)
    {
    }

    juce::String name;
    juce::MemoryBlock stored;
    /** Uncompressed size the records declare; the stored size when not set. */
    std::optional<juce::uint32> declaredSize;
    /** 0 stored, 8 deflate. */
    juce::uint16 method = 0;
    juce::uint32 externalAttributes = 0;
};

struct RawZipOptions
{
    /** Entry count the end record claims, when set. */
    std::optional<juce::uint16> claimedEntries;
    /** Central directory offset the end record claims, when set. */
    std::optional<juce::uint32> claimedDirectoryOffset;
    /** Zero bytes written between the entries and the central directory. */
    size_t padding = 0;
};

/** The CRC-32 of ZIP records (reflected polynomial 0xEDB88320). */
inline juce::uint32 crc32Of (const juce::MemoryBlock& bytes)
{
    constexpr juce::uint32 polynomial = 0xedb88320u;
    juce::uint32 crc = 0xffffffffu;
    for (size_t i = 0; i < bytes.getSize(); ++i)
    {
        crc ^= (juce::uint8) bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (polynomial & (0u - (crc & 1u)));
    }
    return ~crc;
}

/** The fields the local header and the central record share: version
    needed, flags, method, time, CRC, sizes and the name's length. */
inline void writeSharedFields (juce::MemoryOutputStream& out, const RawZipEntry& entry)
{
    out.writeShort (20);
    out.writeShort (0);
    out.writeShort ((short) entry.method);
    out.writeInt (0);
    out.writeInt ((int) crc32Of (entry.stored));
    out.writeInt ((int) entry.stored.getSize());
    out.writeInt ((int) entry.declaredSize.value_or ((juce::uint32) entry.stored.getSize()));
    out.writeShort ((short) entry.name.getNumBytesAsUTF8());
}

inline juce::MemoryBlock writeRawZip (const std::vector<RawZipEntry>& entries, const RawZipOptions& options = {})
{
    juce::MemoryOutputStream out;
    std::vector<juce::uint32> offsets;

    for (const auto& entry : entries)
    {
        offsets.push_back ((juce::uint32) out.getPosition());
        out.writeInt (0x04034b50);
        writeSharedFields (out, entry);
        out.writeShort (0);
        out.write (entry.name.toRawUTF8(), entry.name.getNumBytesAsUTF8());
        out << entry.stored;
    }

    for (size_t i = 0; i < options.padding; ++i)
        out.writeByte (0);

    const auto directory = (juce::uint32) out.getPosition();
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& entry = entries[i];
        out.writeInt (0x02014b50);
        out.writeShort (0x031e); // made by Unix, version 3.0
        writeSharedFields (out, entry);
        out.writeShort (0);
        out.writeShort (0);
        out.writeShort (0);
        out.writeShort (0);
        out.writeInt ((int) entry.externalAttributes);
        out.writeInt ((int) offsets[i]);
        out.write (entry.name.toRawUTF8(), entry.name.getNumBytesAsUTF8());
    }

    const auto directoryBytes = (juce::uint32) out.getPosition() - directory;
    const auto count = options.claimedEntries.value_or ((juce::uint16) entries.size());
    out.writeInt (0x06054b50);
    out.writeShort (0);
    out.writeShort (0);
    out.writeShort ((short) count);
    out.writeShort ((short) count);
    out.writeInt ((int) directoryBytes);
    out.writeInt ((int) options.claimedDirectoryOffset.value_or (directory));
    out.writeShort (0);
    return out.getMemoryBlock();
}

/** The raw deflate stream of the bytes, as JUCE's ZIP writer makes it. */
inline juce::MemoryBlock deflateRaw (const juce::MemoryBlock& bytes)
{
    juce::ZipFile::Builder builder;
    builder.addEntry (new juce::MemoryInputStream (bytes, true), 9, "x", juce::Time());
    juce::MemoryOutputStream zip;
    builder.writeToStream (zip, nullptr);

    const auto* data = static_cast<const juce::uint8*> (zip.getData());
    const auto compressed = juce::ByteOrder::littleEndianInt (data + 18);
    const auto nameLength = juce::ByteOrder::littleEndianShort (data + 26);
    const auto extraLength = juce::ByteOrder::littleEndianShort (data + 28);
    return juce::MemoryBlock (data + 30 + nameLength + extraLength, compressed);
}

inline juce::MemoryBlock utf8Bytes (const juce::String& text)
{
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

/** A 32-bit float WAV of one channel, written by hand so that any sample
    value (NaN among them) arrives as written. */
inline juce::MemoryBlock floatWav (const std::vector<float>& samples, juce::uint32 sampleRate = 44100, int channels = 1)
{
    juce::MemoryOutputStream out;
    const auto dataBytes = (juce::uint32) (samples.size() * sizeof (float));
    const auto blockAlign = (juce::uint16) (channels * 4);
    out.write ("RIFF", 4);
    out.writeInt ((int) (36 + dataBytes));
    out.write ("WAVE", 4);
    out.write ("fmt ", 4);
    out.writeInt (16);
    out.writeShort (3); // IEEE float
    out.writeShort ((short) channels);
    out.writeInt ((int) sampleRate);
    out.writeInt ((int) (sampleRate * blockAlign));
    out.writeShort ((short) blockAlign);
    out.writeShort (32);
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);
    out.write (samples.data(), dataBytes);
    return out.getMemoryBlock();
}

/** One cycle of a square, +1 then -1. */
inline std::vector<float> squareCycle (int samples = 2048)
{
    std::vector<float> cycle ((size_t) samples);
    for (int i = 0; i < samples; ++i)
        cycle[(size_t) i] = i < samples / 2 ? 1.0f : -1.0f;
    return cycle;
}

inline juce::String settingsText (int frameSize = 2048)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<VelmoraWavetable version=\"2\" frameSize=\"" +
           juce::String (frameSize) +
           "\" sourceFrames=\"1\" frames=\"1\" sampleRate=\"44100\" confidence=\"1\" sampledAudio=\"0\"/>\r\n";
}

/** A small preset document whose oscillator A plays `oscA`; the others play the built-in table. */
inline juce::String presetText (const juce::String& oscA = "user:Glass.wav",
                                const juce::String& extraChildren = {},
                                const juce::String& name = "Glass Pad")
{
    juce::String text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<VelmoraPreset formatVersion=\"2\" name=\"" +
                        name + "\" presetId=\"user:0123456789abcdef0123456789abcdef\" oscAWavetableId=\"" + oscA +
                        "\" oscBWavetableId=\"factory:core\" oscCWavetableId=\"factory:core\" "
                        "oscDWavetableId=\"factory:core\">\r\n"
                        "  <Metadata bank=\"User\"/>\r\n"
                        "  <Dependencies schemaVersion=\"1\">\r\n"
                        "    <Wavetable oscillator=\"A\" id=\"" +
                        oscA + "\" policy=\"reference\"/>\r\n";
    for (const char* letter : { "B", "C", "D" })
        text << "    <Wavetable oscillator=\"" << letter << "\" id=\"factory:core\" policy=\"reference\"/>\r\n";
    return text +
           "  </Dependencies>\r\n  <Parameters>\r\n    <Parameter id=\"osc1Gain\" value=\"0.5\"/>\r\n"
           "  </Parameters>\r\n" +
           extraChildren + "</VelmoraPreset>\r\n";
}

/** The entries of a package and its manifest, each changeable before writing. */
struct PackageBuilder
{
    struct Item
    {
        juce::String path, kind, dependencyId;
        juce::MemoryBlock bytes;
    };

    std::vector<Item> items;
    /** Changes the manifest object before it is written. */
    std::function<void (juce::DynamicObject&)> editManifest;
    /** Changes the raw entries (manifest last) before they are written. */
    std::function<void (std::vector<RawZipEntry>&)> editEntries;
    RawZipOptions options;

    /** A package of the preset and, when it names one, the Glass wavetable. */
    static PackageBuilder glassPackage (const juce::String& preset = presetText(),
                                        const juce::MemoryBlock& wav = floatWav (squareCycle()))
    {
        PackageBuilder builder;
        builder.items.push_back ({ "Preset.velmorapreset", "preset", {}, utf8Bytes (preset) });
        builder.items.push_back ({ "Wavetables/Glass.wav", "wavetable", "user:Glass.wav", wav });
        builder.items.push_back (
            { "Wavetables/Glass.velmorawt", "wavetable-settings", "user:Glass.wav", utf8Bytes (settingsText()) });
        return builder;
    }

    juce::MemoryBlock write() const
    {
        juce::Array<juce::var> files;
        std::vector<RawZipEntry> entries;
        for (const auto& item : items)
        {
            auto* file = new juce::DynamicObject();
            file->setProperty ("path", item.path);
            file->setProperty ("kind", item.kind);
            file->setProperty ("dependencyId", item.dependencyId);
            file->setProperty ("bytes", (juce::int64) item.bytes.getSize());
            file->setProperty ("sha256", juce::String (sha256Hex (item.bytes.getData(), item.bytes.getSize())));
            files.add (juce::var (file));
            entries.push_back ({ item.path, item.bytes });
        }

        auto* manifest = new juce::DynamicObject();
        const juce::var holder (manifest);
        manifest->setProperty ("format", "VelmoraPortablePreset");
        manifest->setProperty ("schemaVersion", 1);
        manifest->setProperty ("producerVersion", "1.0.106");
        manifest->setProperty ("presetPath", "Preset.velmorapreset");
        manifest->setProperty ("presetName", "Glass Pad");
        manifest->setProperty ("files", files);
        if (editManifest)
            editManifest (*manifest);

        entries.push_back ({ "manifest.json", utf8Bytes (juce::JSON::toString (holder, true)) });
        if (editEntries)
            editEntries (entries);
        return writeRawZip (entries, options);
    }

    juce::File writeTo (const juce::File& file) const
    {
        const auto bytes = write();
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    }
};

/** Every file below a folder by relative path, with the SHA-256 of its content. */
inline std::map<juce::String, std::string> snapshotFiles (const juce::File& folder)
{
    std::map<juce::String, std::string> files;
    for (const auto& item : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
    {
        const auto& file = item.getFile();
        if (file.getRelativePathFrom (folder).startsWith (".locks"))
            continue;
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        files[file.getRelativePathFrom (folder)] = sha256Hex (bytes.getData(), bytes.getSize());
    }
    return files;
}

/** Every folder below a folder by relative path, the lock folder left out. */
inline juce::StringArray listFolders (const juce::File& folder)
{
    juce::StringArray folders;
    for (const auto& item : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findDirectories))
        if (!item.getFile().getRelativePathFrom (folder).startsWith (".locks"))
            folders.add (item.getFile().getRelativePathFrom (folder));
    folders.sort (false);
    return folders;
}

/** A per-user data root with its library folders and one preset and wavetable already in place. */
class DataRoot
{
public:
    DataRoot()
    {
        userPresets().getChildFile ("Mine").createDirectory();
        userPresets()
            .getChildFile ("Mine")
            .getChildFile ("Lead.velmorapreset")
            .replaceWithText (presetText ("factory:core"));
        wavetables().createDirectory();
        wavetables().getChildFile ("Saw.wav").replaceWithData ("RIFFsaw", 7);
    }

    const juce::File& get() const noexcept { return folder.get(); }
    juce::File userPresets() const { return folder.child ("Presets").getChildFile ("User"); }
    juce::File wavetables() const { return folder.child ("Wavetables"); }

private:
    TemporaryFolder folder;
};

} // namespace velmor::test
