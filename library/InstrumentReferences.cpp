/*
 * Reads, lists, builds and writes the small XML documents that link user instruments to SFZ files
 * and hold custom group names. Both readers share one bounded parse step that checks size and root
 * tag before attributes are looked at, and a refused file comes back as null or an empty list. The
 * folder scan turns accepted references into library entries that point at the SFZ through
 * sourcePath. The make functions build documents in memory, and writeInstrumentDocument puts one
 * on disk through a temporary file.
 */
#include "library/InstrumentReferences.h"

#include "library/FactoryContentEntries.h"
#include "library/LibraryFiles.h"
#include "presets/factory/FileSafety.h"
#include "presets/factory/OutsideText.h"

namespace velmor
{

namespace
{

constexpr const char* referenceTag = "VelmoraInstrument";
constexpr const char* groupsTag = "VelmoraInstrumentGroups";
constexpr int referenceVersion = 1;

/** The root of a small XML file, or null when it is missing, empty, too large or broken. */
std::unique_ptr<juce::XmlElement> parseSmallXml (const juce::File& file, const char* rootTag)
{
    juce::MemoryBlock bytes;
    // A read that succeeds with zero bytes is refused as well, so the parser is not handed an
    // empty block.
    if (readFileBounded (file, maximumInstrumentFileBytes, bytes) != BoundedReadResult::ok || bytes.isEmpty())
        return nullptr;

    auto xml = velmor::parseOutsideXml (bytes);
    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase (rootTag))
        return nullptr;
    return xml;
}

bool isVersionOne (const juce::XmlElement& xml)
{
    const auto text = xml.getStringAttribute ("version").trim();
    // getIntValue stops at the first character that is not a digit, so "1.5" or "1x" would count
    // as 1 without the digit test. " 01 " passes: it is trimmed and reads as 1.
    return text.isNotEmpty() && text.containsOnly ("0123456789") && text.getIntValue() == referenceVersion;
}

} // namespace

juce::StringArray builtInInstrumentGroups()
{
    return { "Ungrouped", "Pianos & Keys", "Percussion", "Winds", "Plucked", "Strings" };
}

std::unique_ptr<juce::XmlElement> readInstrumentReference (const juce::File& reference)
{
    auto xml = parseSmallXml (reference, referenceTag);
    if (xml == nullptr || !isVersionOne (*xml))
        return nullptr;

    const auto source = xml->getStringAttribute ("source");
    // The SFZ itself is not looked up, so a reference whose target has gone is still accepted and
    // listed.
    if (!juce::File::isAbsolutePath (source) || !source.endsWithIgnoreCase (".sfz"))
        return nullptr;

    return xml;
}

juce::StringArray readInstrumentGroupsFile (const juce::File& groupsFile)
{
    juce::StringArray groups;
    const auto xml = parseSmallXml (groupsFile, groupsTag);
    if (xml == nullptr)
        return groups;

    for (const auto* group : xml->getChildWithTagNameIterator ("Group"))
    {
        // The limit counts kept names, so refused or repeated ones do not use up places.
        if (groups.size() >= maximumCustomInstrumentGroups)
            break;

        const auto name = sanitiseInstrumentGroupName (group->getStringAttribute ("name"));
        // The comparison ignores case: after "Bass", a later "bass" is dropped.
        if (name.isNotEmpty() && !groups.contains (name, true))
            groups.add (name);
    }
    return groups;
}

juce::String sanitiseInstrumentGroupName (const juce::String& name)
{
    const auto trimmed = name.trim();
    for (auto c = trimmed.getCharPointer(); !c.isEmpty(); ++c)
        if (*c < 32 || *c == 127)
            return {};

    // An overlong name is refused, not shortened, so two long names cannot collapse into one.
    if (trimmed.isEmpty() || trimmed.length() > maximumInstrumentGroupLength)
        return {};

    return trimmed;
}

std::vector<VelmoraWavetableLibrary::Entry> listUserInstrumentEntries (const juce::File& instrumentFolder)
{
    std::vector<VelmoraWavetableLibrary::Entry> entries;

    for (const auto& file : listFolderFiles (instrumentFolder, "*.velmorainst"))
    {
        const auto reference = readInstrumentReference (file);
        if (reference == nullptr)
            continue;

        VelmoraWavetableLibrary::Entry entry;
        // The extension stays in the id, which keeps X.velmorainst and X.wav apart.
        entry.id = "user:" + file.getFileName();
        entry.name = file.getFileNameWithoutExtension();
        entry.kind = VelmoraWavetableLibrary::Entry::User;
        // This is the reference file; the SFZ it names goes into sourcePath below.
        entry.file = file;
        entry.frames = 1;
        entry.sourceFrames = 1;
        entry.layoutKnown = true;
        entry.sourcePath = juce::File (reference->getStringAttribute ("source"));
        entry.group = sanitiseInstrumentGroup (reference->getStringAttribute ("group"));
        entry.sampleMode = zoneInstrumentSampleMode;
        entries.push_back (std::move (entry));
    }
    return entries;
}

// Does not check its arguments: a relative path gives a document that readInstrumentReference
// refuses.
std::unique_ptr<juce::XmlElement> makeInstrumentReference (const juce::String& sfzPath, const juce::String& group)
{
    auto xml = std::make_unique<juce::XmlElement> (referenceTag);
    xml->setAttribute ("version", referenceVersion);
    xml->setAttribute ("source", sfzPath);
    xml->setAttribute ("group", group);
    return xml;
}

std::unique_ptr<juce::XmlElement> makeInstrumentGroupsDocument (const juce::StringArray& groups)
{
    auto xml = std::make_unique<juce::XmlElement> (groupsTag);
    for (const auto& name : groups)
        xml->createNewChildElement ("Group")->setAttribute ("name", name);
    return xml;
}

bool writeInstrumentDocument (const juce::XmlElement& document, const juce::File& target, bool replaceExisting)
{
    const juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    if (!document.writeTo (temporary.getFile()))
        return false;

    // The temporary file removes its scratch copy when it was not moved.
    return replaceExisting ? temporary.overwriteTargetFileWithTemporary()
                           : moveFileWithoutReplacing (temporary.getFile(), target);
}

} // namespace velmor
