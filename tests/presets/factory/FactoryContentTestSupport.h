#pragma once

#include "presets/factory/AssetPack.h"
#include "presets/factory/FactoryResources.h"
#include "presets/factory/Sha256Text.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace velmor::test
{

struct ArchiveEntry
{
    juce::String name;
    juce::MemoryBlock bytes;
};

/** The entries of a ZIP archive in memory, in archive order. */
inline std::vector<ArchiveEntry> readArchive (const void* data, size_t size)
{
    juce::ZipFile zip (new juce::MemoryInputStream (data, size, false), true);
    std::vector<ArchiveEntry> entries;

    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        ArchiveEntry entry{ zip.getEntry (i)->filename, {} };
        const std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (i));
        stream->readIntoMemoryBlock (entry.bytes);
        entries.push_back (std::move (entry));
    }

    return entries;
}

inline std::vector<ArchiveEntry> collectionEntries()
{
    const auto archive = factoryResources::collectionTablesArchive();
    return readArchive (archive.data, (size_t) archive.size);
}

inline std::vector<ArchiveEntry> starterEntries()
{
    const auto archive = factoryResources::starterArchive();
    return readArchive (archive.data, (size_t) archive.size);
}

/** A ZIP archive of the entries, stored without compression, in the given order. */
inline juce::MemoryBlock writeArchive (const std::vector<ArchiveEntry>& entries)
{
    juce::ZipFile::Builder builder;
    for (const auto& entry : entries)
        builder.addEntry (
            new juce::MemoryInputStream (entry.bytes, true), 0, entry.name, juce::Time (2020, 0, 1, 0, 0));

    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return out.getMemoryBlock();
}

inline juce::MemoryBlock bytesOf (const juce::String& text)
{
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

/** A collection pack of its own: an archive and a pack table that tests may
    change field by field (texts are kept alive here), then check in a store
    that is not the process-wide one. */
class CollectionPackCopy
{
public:
    CollectionPackCopy()
        : entries (collectionEntries())
    {
        for (const auto& record : factoryResources::collectionPackTable())
        {
            // The texts point into the program's constant data until a test replaces one.
            rows.push_back ({ record, {} });
        }
    }

    std::vector<ArchiveEntry> entries;

    factoryCollection::AssetRecord& record (size_t index) { return rows[index].record; }

    /** Replaces a text field of a record; the copy keeps the text alive. */
    void setText (size_t index, const char* factoryCollection::AssetRecord::*field, const juce::String& text)
    {
        rows[index].extra.push_back (text.toStdString());
        rows[index].record.*field = rows[index].extra.back().c_str();
    }

    /** Replaces the bytes of a record's WAV entry and moves every digest and size along. */
    void replaceWav (size_t index, const juce::MemoryBlock& wav)
    {
        auto& entry = entryNamed (rows[index].record.wavEntryPath);
        entry.bytes = wav;
        const auto digest = sha256Hex (wav);
        setText (index, &factoryCollection::AssetRecord::wavDigest, digest);
        setText (index, &factoryCollection::AssetRecord::contentId, "factory:collection:v1:" + digest);
        rows[index].record.wavSize = wav.getSize();
    }

    /** Replaces the bytes of a record's settings entry and moves its digest and size along. */
    void replaceSettings (size_t index, const juce::String& text)
    {
        auto& entry = entryNamed (rows[index].record.settingsEntryPath);
        entry.bytes = bytesOf (text);
        setText (index, &factoryCollection::AssetRecord::settingsDigest, sha256Hex (entry.bytes));
        rows[index].record.settingsSize = entry.bytes.getSize();
    }

    ArchiveEntry& entryNamed (const juce::String& name)
    {
        for (auto& entry : entries)
            if (entry.name == name)
                return entry;
        throw std::runtime_error ("no such entry");
    }

    /** Writes the archive and a pack whose expected digest matches it. */
    factoryCollection::AssetPack pack()
    {
        archive = writeArchive (entries);
        digest = sha256Hex (archive).toStdString();
        records.clear();
        for (const auto& row : rows)
            records.push_back (row.record);
        return { archive.getData(), archive.getSize(), digest.c_str(), records.data(), records.size() };
    }

private:
    struct Row
    {
        factoryCollection::AssetRecord record;
        std::deque<std::string> extra;
    };

    std::deque<Row> rows;
    std::vector<factoryCollection::AssetRecord> records;
    juce::MemoryBlock archive;
    std::string digest;
};

/** A 32-bit float WAV of the channels at 48 kHz, in memory. */
inline juce::MemoryBlock floatWav (const std::vector<std::vector<float>>& channels)
{
    juce::MemoryBlock bytes;
    const auto length = (int) channels[0].size();
    juce::AudioBuffer<float> audio ((int) channels.size(), length);
    for (size_t c = 0; c < channels.size(); ++c)
        audio.copyFrom ((int) c, 0, channels[c].data(), length);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
        new juce::MemoryOutputStream (bytes, false), 48000.0, (unsigned int) channels.size(), 32, {}, 0));
    writer->writeFromAudioSampleBuffer (audio, 0, length);
    writer.reset();
    return bytes;
}

/** One way to break a collection copy, and the message its check gives. */
struct Corruption
{
    const char* name;
    std::function<void (CollectionPackCopy&)> change;
    const char* message;
};

/** A settings document with these root attributes. */
inline juce::String settingsWith (const juce::String& attributes)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<VelmoraWavetable " + attributes + "/>\r\n";
}

/** The generated collection copies, each changed in one way, and the message
    its check gives. The first four are the broken copies a user could meet. */
inline const std::vector<Corruption>& collectionCorruptions()
{
    static const std::vector<Corruption> corruptions{
        { "fortyOneEntries",
          [] (CollectionPackCopy& c) {
              c.entries.push_back ({ "Wavetables/extra.txt", velmor::test::bytesOf ("x") });
          },
          "Compiled Factory asset inventory mismatch" },
        { "unlistedName",
          [] (CollectionPackCopy& c) { c.entries.back().name = "Wavetables/unlisted.velmorawt"; },
          "Unexpected compiled Factory archive entry" },
        { "wavOneByteLonger",
          [] (CollectionPackCopy& c)
          {
              auto& wav = c.entryNamed (c.record (4).wavEntryPath).bytes;
              wav.append ("\0", 1);
          },
          "Compiled Factory archive size mismatch" },
        { "otherConfidence",
          [] (CollectionPackCopy& c)
          {
              c.replaceSettings (2,
                                 settingsWith ("version=\"2\" frameSize=\"2048\" sourceFrames=\"64\" frames=\"64\" "
                                               "sampleRate=\"48000.0\" confidence=\"0.8577\" sampledAudio=\"0\""));
          },
          "Compiled Factory settings mismatch" },
        { "wavBytesChanged",
          [] (CollectionPackCopy& c)
          {
              auto& wav = c.entryNamed (c.record (4).wavEntryPath).bytes;
              static_cast<char*> (wav.getData())[1000] ^= 1;
          },
          "Compiled Factory asset byte hash mismatch" },
        { "settingsWithoutVersion",
          [] (CollectionPackCopy& c)
          {
              c.replaceSettings (
                  2,
                  settingsWith ("frameSize=\"2048\" sourceFrames=\"64\" frames=\"64\" sampleRate=\"48000.0\" "
                                "confidence=\"0.857599974\" sampledAudio=\"0\""));
          },
          "Compiled Factory settings mismatch" },
        { "settingsNotXml",
          [] (CollectionPackCopy& c) { c.replaceSettings (0, "<VelmoraWavetable version=\"2\""); },
          "Compiled Factory settings mismatch" },
        { "samplesUnlikeTheirDigest",
          [] (CollectionPackCopy& c)
          {
              c.replaceWav (5, floatWav ({ std::vector<float> (131072, 0.5f) }));
              c.setText (
                  5, &factoryCollection::AssetRecord::decodedAudioDigest, juce::String::repeatedString ("0", 64));
          },
          "Compiled Factory decoded audio mismatch" },
        { "notATable",
          [] (CollectionPackCopy& c)
          {
              // Cycles of 1024 samples: the detection finds 128 frames of that size.
              std::vector<float> cycles (131072);
              for (size_t i = 0; i < cycles.size(); ++i)
                  cycles[i] = 2.0f * (float) (i % 1024) / 1024.0f - 1.0f;
              c.replaceWav (6, floatWav ({ cycles }));
              c.setText (6,
                         &factoryCollection::AssetRecord::decodedAudioDigest,
                         juce::String (velmor::sha256Hex (cycles.data(), cycles.size() * sizeof (float))));
          },
          "Compiled Factory native detected layout mismatch" },
        { "duplicateContentId",
          [] (CollectionPackCopy& c) { c.record (1) = c.record (0); },
          "Invalid compiled Factory asset specification" },
        { "idWithoutItsPrefix",
          [] (CollectionPackCopy& c)
          { c.setText (3, &factoryCollection::AssetRecord::contentId, c.record (3).wavDigest); },
          "Invalid compiled Factory asset specification" },
        { "confidenceAboveOne",
          [] (CollectionPackCopy& c) { c.record (7).confidence = 1.5f; },
          "Invalid compiled Factory asset specification" },
    };
    return corruptions;
}

} // namespace velmor::test
