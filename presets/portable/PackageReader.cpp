/*
 * Reads a package without trusting its claims: readArchive checks the archive size, the entry
 * count and the entry records before anything is inflated, then reads the manifest and the files
 * it lists. Each file is read to its declared length and compared with its digest, and
 * PackageContents checks the finished set. The bounded read, UTF-8 and XML helpers below can also
 * be called on their own. A broken rule ends in fail, so a caller gets either complete contents or
 * an exception.
 */
#include "presets/portable/PackageReader.h"

#include "presets/factory/Sha256Text.h"
#include "presets/portable/PortableFailure.h"
#include "presets/factory/OutsideJson.h"
#include "presets/factory/OutsideText.h"

#include <limits>
#include <set>

namespace velmor::portable
{

namespace
{

constexpr int readChunkBytes = 16384;

juce::int64 largestEntryBytesFor (const juce::String& path)
{
    // Order matters: the two fixed paths have their own limits, and any path that is neither these
    // nor a settings file gets the WAV limit.
    if (path == manifestPath)
        return largestManifestBytes;
    if (path == presetPath)
        return largestPresetBytes;
    if (path.endsWithIgnoreCase (".velmorawt"))
        return largestSettingsBytes;
    return largestWavBytes;
}

/** The checks of the archive's entry records, before any entry is inflated:
    paths, links, per-entry sizes, the expansion total. Returns the manifest's index. */
int checkEntryRecords (juce::ZipFile& zip, juce::int64 archiveBytes, juce::int64& expandedBytes)
{
    std::set<juce::String> lowerPaths;
    int manifestIndex = -1;
    expandedBytes = 0;

    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry (i);

        // The set holds lower-case paths, so "A.wav" and "a.wav" collide here as they would on a
        // case-insensitive disk.
        if (entry == nullptr || entry->isSymbolicLink || !isAllowedArchivePath (entry->filename) ||
            !lowerPaths.insert (entry->filename.toLowerCase()).second)
            fail ("Unsafe, linked, duplicated or case-colliding archive path.");

        // A size below 1 is refused as well, which rules out empty files.
        if (entry->uncompressedSize < 1 || entry->uncompressedSize > largestEntryBytesFor (entry->filename))
            fail ("An archive file exceeds its declared portable limit.");

        expandedBytes += entry->uncompressedSize;
        // Tested after each addition, so the sum stops growing at the first entry that passes a
        // limit. The ratio compares the running total with the size of the whole archive, not one
        // entry with its own compressed size.
        if (expandedBytes > largestArchiveBytes || expandedBytes > largestExpansionRatio * archiveBytes)
            fail ("Archive expansion or compression-ratio limit exceeded.");

        if (entry->filename == manifestPath)
            manifestIndex = i;
    }

    if (manifestIndex < 0)
        fail ("Portable manifest is missing.");

    return manifestIndex;
}

juce::var readManifest (juce::ZipFile& zip, int index)
{
    const std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (index));
    if (stream == nullptr)
        fail ("Cannot read portable manifest.");

    const auto text =
        decodeStrictUtf8 (readExactly (*stream, zip.getEntry (index)->uncompressedSize, largestManifestBytes));
    const auto manifest = velmor::parseOutsideJson (text);

    // A missing property reads as an empty string or 0, so an absent field fails in the same way
    // as a wrong one.
    if (!manifest.isObject() || manifest["format"].toString() != packageFormatName ||
        (int) manifest["schemaVersion"] != 1 || manifest["presetPath"].toString() != presetPath)
        fail ("Unsupported portable manifest.");

    return manifest;
}

PackageEntry readListedEntry (juce::ZipFile& zip, const juce::var& item, std::set<juce::String>& lowerPaths)
{
    const auto path = item["path"].toString();
    const auto digest = item["sha256"].toString();
    const auto declared = (juce::int64) item["bytes"];
    const auto index = zip.getIndexOfFileName (path, false);

    // The index test must stand before getEntry, which needs a valid index. The lookup is
    // case-sensitive, and the manifest may not list itself. Because the declared size must equal
    // the entry record, the per-path limit from checkEntryRecords applies to it too.
    if (path == manifestPath || !isAllowedArchivePath (path) || !lowerPaths.insert (path.toLowerCase()).second ||
        index < 0 || declared != zip.getEntry (index)->uncompressedSize || !isSha256Hex (digest))
        fail ("Invalid portable manifest inventory.");

    const std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (index));
    if (stream == nullptr)
        fail ("Cannot decompress portable asset.");

    PackageEntry entry;
    entry.path = path;
    entry.kind = item["kind"].toString();
    entry.dependencyId = item["dependencyId"].toString();
    entry.data = readExactly (*stream, declared, largestWavBytes);

    // The manifest's digest is put in lower case first, so the letter case of its hex digits makes
    // no difference.
    if (sha256Hex (entry.data) != digest.toLowerCase())
        fail ("Portable asset SHA-256 verification failed: " + path);

    return entry;
}

PackageContents readArchive (juce::InputStream& source, juce::int64 archiveBytes)
{
    if (archiveBytes < smallestArchiveBytes || archiveBytes > largestArchiveBytes)
        fail ("The portable archive is missing or exceeds 256 MiB.");

    juce::ZipFile zip (source);
    if (zip.getNumEntries() < fewestEntries || zip.getNumEntries() > mostEntries)
        fail ("Invalid portable archive entry count.");

    PackageContents contents;
    const auto manifestIndex = checkEntryRecords (zip, archiveBytes, contents.expandedBytes);
    const auto manifest = readManifest (zip, manifestIndex);

    const auto* files = manifest["files"].getArray();
    // The listed paths are distinct, must exist and cannot be the manifest, so this count proves
    // that no archive entry is unlisted: four entries need exactly three listed files.
    if (files == nullptr || zip.getNumEntries() != files->size() + 1)
        fail ("Manifest inventory does not match archive contents.");

    std::set<juce::String> lowerPaths;
    for (const auto& item : *files)
        contents.entries.push_back (readListedEntry (zip, item, lowerPaths));

    contents.checkInventory();
    return contents;
}

/** The depth and tag scan of XML text; every tag counts, quoted runs are skipped. */
void checkXmlStructure (const char* text, size_t size)
{
    // For <a><b/></a> the depth goes 1, 1, 0 and three tags are counted. Names are not compared,
    // so <a></b> passes this scan and is left to the parser.
    int depth = 0;
    int tags = 0;

    for (size_t i = 0; i < size; ++i)
    {
        if (text[i] != '<')
            continue;

        const bool closing = i + 1 < size && text[i + 1] == '/';
        const bool instruction = i + 1 < size && text[i + 1] == '?';
        size_t end = i + 1;
        char quote = 0;

        for (; end < size; ++end)
        {
            // Inside quotes only the same quote character ends the run, so a '>' in an attribute
            // value does not close the tag.
            if (quote != 0)
                quote = text[end] == quote ? 0 : quote;
            else if (text[end] == '"' || text[end] == '\'')
                quote = text[end];
            else if (text[end] == '>')
                break;
        }

        if (end >= size)
            fail ("Malformed portable XML.");

        // Instructions such as <?xml ...?> change neither the depth nor the tag count.
        if (!instruction)
        {
            if (closing)
                --depth;
            else if (text[end - 1] != '/')
                ++depth;

            if (depth < 0 || depth > deepestXmlNesting || ++tags > mostXmlTags)
                fail ("Portable XML nesting or element limit exceeded.");
        }

        i = end;
    }

    if (depth != 0)
        fail ("Unbalanced portable XML.");
}

} // namespace

PackageContents readPackage (const juce::File& package)
{
    if (!package.existsAsFile())
        fail ("The portable archive is missing or exceeds 256 MiB.");

    // The size is taken from the open file, so the checks and the reads see one file.
    juce::FileInputStream stream (package);
    if (stream.failedToOpen())
        fail ("The portable archive is missing or exceeds 256 MiB.");

    return readArchive (stream, stream.getTotalLength());
}

PackageContents readPackage (const juce::MemoryBlock& package)
{
    // Reads the caller's block in place; it must stay unchanged during the call.
    juce::MemoryInputStream stream (package, false);
    return readArchive (stream, (juce::int64) package.getSize());
}

juce::MemoryBlock readExactly (juce::InputStream& stream, juce::int64 declaredBytes, juce::int64 largestBytes)
{
    // Checked before the allocation, so a false size cannot ask for more memory than the limit.
    if (declaredBytes < 0 || declaredBytes > largestBytes)
        fail ("A package file exceeds its size limit.");

    juce::MemoryBlock bytes ((size_t) declaredBytes);
    auto* data = static_cast<char*> (bytes.getData());

    // A stream may return fewer bytes than asked, so the loop goes on until all are there: 40000
    // bytes take at least three reads, 16384, 16384 and 7232.
    for (juce::int64 done = 0; done < declaredBytes;)
    {
        const auto wanted = (int) juce::jmin ((juce::int64) readChunkBytes, declaredBytes - done);
        const auto read = stream.read (data + done, wanted);
        if (read < 1)
            fail ("A package file is truncated or cannot be decompressed.");
        done += read;
    }

    // One more byte is asked for, to catch a stream that holds more than it declared. With a
    // declared size of 0 this is the only read, and the stream must be empty.
    char extra = 0;
    if (stream.read (&extra, 1) > 0)
        fail ("An archive entry expands beyond its declared size.");

    return bytes;
}

std::unique_ptr<juce::XmlElement> parseBoundedXml (const juce::MemoryBlock& bytes, juce::int64 largestBytes)
{
    if (bytes.isEmpty() || (juce::int64) bytes.getSize() > largestBytes)
        fail ("XML exceeds the portable preset limit.");

    const auto text = decodeStrictUtf8 (bytes);
    const auto* data = static_cast<const char*> (bytes.getData());
    const auto size = bytes.getSize();

    // "<!" starts comments, CDATA and DOCTYPE. checkXmlStructure has no handling for these, so
    // this test must come first. Comparing bytes is enough, because in valid UTF-8 a '<' byte is
    // never part of a longer character.
    for (size_t i = 0; i + 1 < size; ++i)
        if (data[i] == '<' && data[i + 1] == '!')
            fail ("XML declarations/entities are not allowed in portable presets.");

    // Runs before the parser, so that the parser only meets text within the nesting and tag
    // limits.
    checkXmlStructure (data, size);

    auto root = parseOutsideXmlText (text);
    if (root == nullptr)
        fail ("Cannot parse portable XML.");

    return root;
}

juce::String decodeStrictUtf8 (const juce::MemoryBlock& bytes)
{
    const auto text = strictUtf8Text (bytes);
    if (!text.has_value())
        fail ("The package contains invalid UTF-8 text.");
    return *text;
}

} // namespace velmor::portable
