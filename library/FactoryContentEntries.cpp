#include "library/FactoryContentEntries.h"

#include "library/InstrumentReferences.h"
#include "library/import/WavetableSettingsFile.h"
#include "presets/factory/InstalledContent.h"
#include "presets/factory/OutsideJson.h"

namespace velmor
{

namespace
{

using Entry = VelmoraWavetableLibrary::Entry;

constexpr int maximumInstrumentNameLength = 128;
constexpr const char* illegalNameCharacters = "\"#@,;:<>*^|?\\/";

/** An instrument name is used as a folder and file name, so it must already
    be in its legal file-name form. */
bool isUsableInstrumentName (const juce::String& name)
{
    if (name.isEmpty() || name == "." || name == "..")
        return false;

    const auto legal = name.removeCharacters (illegalNameCharacters).substring (0, maximumInstrumentNameLength);
    return legal == name;
}

Entry makeInstrumentEntry (const juce::String& id,
                           const juce::String& name,
                           const juce::File& sfz,
                           const juce::String& group)
{
    Entry entry;
    entry.id = id;
    entry.name = name;
    entry.file = sfz;
    entry.sourcePath = sfz;
    entry.group = group;
    entry.sampleMode = zoneInstrumentSampleMode;
    entry.kind = Entry::Factory;
    return entry;
}

} // namespace

juce::String sanitiseInstrumentGroup (const juce::String& group)
{
    const auto name = sanitiseInstrumentGroupName (group);
    return name.isNotEmpty() ? name : juce::String ("Ungrouped");
}

std::vector<Entry> listFactoryBankEntries (const juce::File& factoryInstrumentsFolder)
{
    std::vector<Entry> result;

    if (factoryInstrumentsFolder == juce::File())
        return result;

    const auto banks = factoryInstrumentsFolder.getSiblingFile ("Factory Banks");
    if (!banks.getChildFile ("manifest.json").existsAsFile() || !banks.isDirectory())
        return result;

    for (const auto& wav : listManifestFiles (banks, "Wavetables", "*.wav", false))
    {
        Entry entry;
        entry.id = "factory:banks:v1:" + wav.getFileName();
        entry.name = wav.getFileNameWithoutExtension();
        entry.file = wav;
        readWavetableSettings (wav, entry);
        result.push_back (std::move (entry));
    }

    for (const auto& sfz : listManifestFiles (banks, "Instruments", "*.sfz", false))
    {
        const auto stem = sfz.getFileNameWithoutExtension();
        result.push_back (
            makeInstrumentEntry ("factory:banks:v1:" + stem + ".velmorainst", stem, sfz, "Factory Banks"));
    }

    return result;
}

std::vector<Entry> listFactoryInstrumentEntries (const juce::File& folder)
{
    std::vector<Entry> result;

    if (!folder.isDirectory())
        return result;

    const auto manifest = folder.getChildFile ("manifest.json");
    if (!manifest.existsAsFile() || manifest.getSize() > maximumFactoryInstrumentManifestBytes)
        return result;

    const auto parsed = velmor::parseOutsideJson (manifest.loadFileAsString());
    const auto* items = parsed.getArray();
    if (items == nullptr)
        return result;

    juce::StringArray seen;

    for (const auto& item : *items)
    {
        const auto name = item.isString() ? item.toString() : item.getProperty ("name", {}).toString();

        if (!isUsableInstrumentName (name) || seen.contains (name, true))
            continue;

        const auto sfz = folder.getChildFile (name).getChildFile (name + ".sfz");
        if (!sfz.existsAsFile())
            continue;

        const auto group = sanitiseInstrumentGroup (item.getProperty ("group", {}).toString());
        result.push_back (makeInstrumentEntry ("factory:instrument:v1:" + name + ".velmorainst", name, sfz, group));
        seen.add (name);
    }

    return result;
}

} // namespace velmor
