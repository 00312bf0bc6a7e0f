/*
 * Builds a portable ZIP from a preset: runExport takes the package lock, ExportRun gathers the
 * entries in memory, and the archive goes to a temporary file that readPackage must accept before
 * it is published under the destination name. Collecting works on a copy of the document, because
 * collection tables are turned into user wavetables and the copy's oscillators are pointed at
 * them. The order in collect matters: conversion comes before the preset entry is made, and the
 * manifest comes last because it lists the size and digest of the entries before it. A failure in
 * any step ends the export and reaches the caller as a PackageResult.
 */
#include "presets/portable/PackageExport.h"

#include "library/WavetableLayout.h"
#include "presets/PresetDocument.h"
#include "presets/PresetReaderRequirements.h"
#include "presets/factory/FileSafety.h"
#include "presets/factory/ImmutableAssetStore.h"
#include "presets/portable/ContentChecks.h"
#include "presets/portable/PackageReader.h"
#include "presets/portable/PortableFailure.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <map>
#include <set>

namespace velmor::portable
{

namespace
{

// Ids with this prefix name tables in the asset store; the rest of the id becomes part of the
// exported file name.
constexpr const char* collectionPrefix = "factory:collection:v1:";
constexpr int zipCompressionLevel = 6;
constexpr int streamBufferBytes = 32768;
constexpr int decodeBlockFrames = 4096;
constexpr int manifestDecimalPlaces = 15;
constexpr const char* outOfMemory = "Not enough memory to collect the portable preset.";

juce::MemoryBlock utf8Of (const juce::String& text)
{
    // The byte count leaves out the terminating null, so the block holds the text alone.
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::MemoryBlock xmlBytesOf (const juce::XmlElement& document)
{
    return utf8Of (document.toString());
}

/** Everything one export collects before it writes. */
class ExportRun
{
public:
    ExportRun (const juce::XmlElement& source, const juce::File& wavetables)
        : document (source)
        , wavetableFolder (wavetables)
    {
    }

    /** Steps 4 to 16: the checked document copy and every entry, manifest last. */
    void collect (const juce::XmlElement& source)
    {
        // The names of user wavetables in the preset are reserved first, so a converted collection
        // table cannot take the name of a different user file. They are kept in lower case because
        // paths that differ only in case are refused.
        const auto original = validatePresetDocument (source, true);
        for (const auto& id : original)
            if (id.startsWith (userIdPrefix))
                usedNames.insert (id.fromFirstOccurrenceOf (userIdPrefix, false, false).toLowerCase());

        convertCollectionTables (original);
        const auto ids = validatePresetDocument (document, false);
        // Conversion changes the document, so its XML is taken only now. The entry goes to the
        // front, ahead of the wavetable entries that conversion has already appended.
        entries.insert (entries.begin(), PackageEntry{ presetPath, "preset", {}, xmlBytesOf (document) });
        addUserWavetables (ids);

        // The entries are moved in for the check and moved back after it. The manifest is not
        // among them yet, just as readArchive leaves it out of the list it checks.
        PackageContents check;
        check.entries = std::move (entries);
        check.checkInventory();
        entries = std::move (check.entries);

        addManifest (source.getStringAttribute ("name"));
    }

    /** Step 17: the archive in a temporary file beside the destination. */
    void writeArchive (const juce::File& temporary) const
    {
        juce::ZipFile::Builder builder;
        const auto now = juce::Time::getCurrentTime();
        // The streams read entry.data in place without a copy, so the entries must stay unchanged
        // until writeToStream returns. The builder owns the streams.
        for (const auto& entry : entries)
            builder.addEntry (new juce::MemoryInputStream (entry.data, false), zipCompressionLevel, entry.path, now);

        juce::FileOutputStream out (temporary, streamBufferBytes);
        if (out.failedToOpen() || !builder.writeToStream (out, nullptr))
            fail ("Cannot write portable ZIP.");

        // Writes are buffered, so an error such as a full disk may show only after the flush.
        out.flush();
        if (out.getStatus().failed())
            fail ("Portable ZIP write failed.");
    }

    // Uncompressed size of the entries, manifest included; set by addManifest.
    juce::int64 payloadBytes = 0;
    // Distinct custom tables, both converted ones and user files. Two oscillators that share a
    // table count once.
    int wavetableCount = 0;

private:
    void convertCollectionTables (const std::array<juce::String, 4>& ids)
    {
        // Maps a collection id to its new user id. If oscillators 0 and 2 use the same table, it
        // is converted once, both get the same new id and the count rises by one.
        std::map<juce::String, juce::String> converted;
        // Fetched at the first collection id, so a preset without one does not depend on the
        // store.
        std::shared_ptr<factoryCollection::ImmutableAssetStore> store;

        for (int i = 0; i < 4; ++i)
        {
            const auto& id = ids[(size_t) i];
            if (!id.startsWith (collectionPrefix))
                continue;

            if (converted.count (id) == 0)
                converted[id] = convertCollectionTable (id, store);

            setOscillatorWavetableId (document, i, converted[id]);
        }

        if (!converted.empty())
        {
            updatePresetReaderRequirements (document);
            wavetableCount += (int) converted.size();
        }
    }

    juce::String convertCollectionTable (const juce::String& id,
                                         std::shared_ptr<factoryCollection::ImmutableAssetStore>& store)
    {
        juce::String error;
        if (store == nullptr && (store = factoryCollection::getValidatedAssetStore (error)) == nullptr)
            fail (error);

        juce::MemoryBlock wav, settings;
        if (!store->readAssetFiles (id, wav, settings, error))
            fail (error);

        // An id that ends in "abc" gives "Collection-abc.wav". If that name is taken in any letter
        // case, "Collection-abc-2.wav" is tried, then "-3", until one is free.
        const auto base = "Collection-" + id.fromFirstOccurrenceOf (collectionPrefix, false, false);
        auto fileName = base + ".wav";
        for (int n = 2; usedNames.count (fileName.toLowerCase()) != 0; ++n)
            fileName = base + "-" + juce::String (n) + ".wav";
        usedNames.insert (fileName.toLowerCase());

        const auto newId = userIdPrefix + fileName;
        entries.push_back ({ wavetablePrefix + fileName, "wavetable", newId, std::move (wav) });
        entries.push_back ({ wavetablePrefix + fileName.upToLastOccurrenceOf (".", false, false) + ".velmorawt",
                             "wavetable-settings",
                             newId,
                             std::move (settings) });
        // Marks the table as packed. The document will hold newId, and addUserWavetables would
        // otherwise look for this file in the user's folder, where conversion does not put it.
        included.insert (newId);
        return newId;
    }

    void addUserWavetables (const std::array<juce::String, 4>& ids)
    {
        const auto folder = resolvePath (wavetableFolder);

        for (const auto& id : ids)
        {
            // Skips other kinds of id, tables already converted and an id repeated by a later
            // oscillator; insert reports false for the last two.
            if (!id.startsWith (userIdPrefix) || !included.insert (id).second)
                continue;

            const auto wav = wavetableFolder.getChildFile (id.fromFirstOccurrenceOf (userIdPrefix, false, false));
            // The name comes from preset text and the file may be a link, so its place is checked
            // against the resolved folder before its bytes are read. The settings file gets its
            // own check, as it can be a link even when the WAV is not.
            if (!isDirectlyInside (wav, folder))
                fail ("Referenced WAV points outside the user wavetable directory.");

            auto wavBytes = readFileBounded (wav, largestWavBytes);
            const auto settingsFile = wav.withFileExtension ("velmorawt");
            juce::MemoryBlock settingsBytes;

            if (settingsFile.exists())
            {
                if (!isDirectlyInside (settingsFile, folder))
                    fail ("Referenced WAV settings point outside the user directory.");
                settingsBytes = readFileBounded (settingsFile, largestSettingsBytes);
            }
            else
            {
                // This needs wavBytes, so it must run before they are moved into the entry below.
                settingsBytes = deriveWavetableSettings (wavBytes);
            }

            entries.push_back ({ wavetablePrefix + wav.getFileName(), "wavetable", id, std::move (wavBytes) });
            entries.push_back ({ wavetablePrefix + wav.getFileNameWithoutExtension() + ".velmorawt",
                                 "wavetable-settings",
                                 id,
                                 std::move (settingsBytes) });
            ++wavetableCount;
        }
    }

    void addManifest (const juce::String& presetName)
    {
        std::set<juce::String> lowerPaths;
        juce::Array<juce::var> files;
        juce::int64 total = 0;

        for (const auto& entry : entries)
        {
            if (!lowerPaths.insert (entry.path.toLowerCase()).second)
                fail ("Case-colliding portable asset names.");

            total += (juce::int64) entry.data.getSize();
            auto* file = new juce::DynamicObject();
            file->setProperty ("path", entry.path);
            file->setProperty ("kind", entry.kind);
            file->setProperty ("dependencyId", entry.dependencyId);
            file->setProperty ("bytes", (juce::int64) entry.data.getSize());
            file->setProperty ("sha256", sha256Of (entry.data));
            files.add (juce::var (file));
        }

        auto* manifest = new juce::DynamicObject();
        // Holds a reference to the manifest object, so it is freed even when a later step throws.
        const juce::var holder (manifest);
        // readManifest compares format, schemaVersion and presetPath exactly, so these values must
        // change together with that check.
        manifest->setProperty ("format", packageFormatName);
        manifest->setProperty ("schemaVersion", 1);
        manifest->setProperty ("producerVersion", kPresetPluginVersion);
        manifest->setProperty ("presetPath", presetPath);
        manifest->setProperty ("presetName", presetName);
        manifest->setProperty ("files", files);

        auto text = utf8Of (juce::JSON::toString (holder, true, manifestDecimalPlaces));
        const auto manifestBytes = (juce::int64) text.getSize();

        // The manifest counts towards the limits although it does not list itself. A preset with
        // one user wavetable has three listed files and four archive entries, the difference of
        // one that readArchive requires.
        if (manifestBytes > largestManifestBytes || total + manifestBytes > largestArchiveBytes ||
            (int) entries.size() + 1 > mostEntries)
            fail ("The collected preset exceeds the 256 MiB portable limit.");

        entries.push_back ({ manifestPath, "manifest", {}, std::move (text) });
        payloadBytes = total + manifestBytes;
    }

    juce::XmlElement document;
    juce::File wavetableFolder;
    /** Lower-case wavetable file names taken in this package. */
    std::set<juce::String> usedNames;
    /** The "user:" ids whose files are among the entries. */
    std::set<juce::String> included;
    std::vector<PackageEntry> entries;
};

PackageResult
runExport (const juce::XmlElement& presetDocument, const juce::File& userWavetableFolder, const juce::File& destination)
{
    PackageResult result;
    const auto folder = destination.getParentDirectory();

    // A link whose target is missing can count as not existing, so links are refused by a test of
    // their own.
    if (destination.exists() || isLinkOrReparsePoint (destination) || !folder.isDirectory())
        fail ("Choose a new ZIP filename in an existing folder; existing files are never overwritten.");

    // Held until the function returns, so it covers collecting, writing and publishing.
    const auto lock = acquirePackageLock (userWavetableFolder.getParentDirectory(), folder);

    ExportRun run (presetDocument, userWavetableFolder);
    run.collect (presetDocument);

    // Picks a sibling name in the destination folder and deletes that file when it goes out of
    // scope, also after a failure.
    const juce::TemporaryFile temporary (destination);
    run.writeArchive (temporary.getFile());
    // The returned contents are dropped; the call is there to throw if the reader that import uses
    // would refuse the archive.
    readPackage (temporary.getFile());
    publishWithoutOverwrite (temporary.getFile(), destination);

    result.ok = true;
    result.packageBytes = destination.getSize();
    result.payloadBytes = run.payloadBytes;
    result.wavetableCount = run.wavetableCount;
    result.message = "Exported current sound with " + juce::String (run.wavetableCount) + " custom wavetable(s).";
    return result;
}

} // namespace

PackageResult exportPresetPackage (const juce::XmlElement& presetDocument,
                                   const juce::File& userWavetableFolder,
                                   const juce::File& destination)
{
    return runReportingFailures ([&] { return runExport (presetDocument, userWavetableFolder, destination); },
                                 outOfMemory);
}

// Mixes the WAV down to one channel, lets detectWavetableLayout judge it and stores the result as
// XML. There is no wrapper here like the one in exportPresetPackage, so a failure leaves as an
// exception.
juce::MemoryBlock deriveWavetableSettings (const juce::MemoryBlock& wav)
{
    checkWavDependency (wav);

    juce::WavAudioFormat format;
    // The stream reads wav in place, so wav must outlive the reader. The last argument has the
    // stream deleted if no reader can be made.
    const std::unique_ptr<juce::AudioFormatReader> reader (
        format.createReaderFor (new juce::MemoryInputStream (wav, false), true));
    if (reader == nullptr)
        fail ("Cannot derive wavetable import settings.");

    const auto length = reader->lengthInSamples;
    const auto channels = (int) reader->numChannels;
    std::vector<float> mono ((size_t) length);
    juce::AudioBuffer<float> block (channels, decodeBlockFrames);

    for (juce::int64 start = 0; start < length; start += decodeBlockFrames)
    {
        // The last block may be short: 10000 frames are read as 4096, 4096 and 1808.
        const auto frames = (int) juce::jmin ((juce::int64) decodeBlockFrames, length - start);
        if (!reader->read (&block, 0, frames, start, true, true))
            fail ("Cannot derive WAV layout.");

        // Only the first two channels count, and averaging keeps the mix within the range of its
        // inputs: 0.5 and -0.1 give 0.2.
        for (int i = 0; i < frames; ++i)
            mono[(size_t) (start + i)] =
                channels == 1 ? block.getSample (0, i) : (block.getSample (0, i) + block.getSample (1, i)) * 0.5f;
    }

    const auto layout = detectWavetableLayout (mono);
    juce::XmlElement settings ("VelmoraWavetable");
    settings.setAttribute ("version", 2);
    settings.setAttribute ("frameSize", layout.frameSize);
    settings.setAttribute ("sourceFrames", layout.sourceFrames);
    settings.setAttribute ("frames", layout.frames);
    settings.setAttribute ("sampleRate", reader->sampleRate);
    settings.setAttribute ("confidence", (double) layout.confidence);
    settings.setAttribute ("sampledAudio", layout.sampledAudio ? 1 : 0);
    return xmlBytesOf (settings);
}

} // namespace velmor::portable
