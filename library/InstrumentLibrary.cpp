// The library's user instruments: importing an SFZ as a reference, the
// instrument groups and moving an instrument to another group.

#include "library/InstrumentReferences.h"
#include "library/VelmoraWavetableLibrary.h"
#include "library/import/SfzInstrument.h"

#include <exception>

namespace
{

constexpr const char* groupsFileName = "Groups.xml";
constexpr const char* groupNameSentence = "Enter a group name from 1 to 48 characters.";
constexpr const char* saveGroupSentence = "Could not save the instrument group.";

/** The list's own spelling of a group (names compare without case), or empty. */
juce::String listedGroup (const juce::StringArray& groups, const juce::String& name)
{
    const auto index = groups.indexOf (name, true);
    return index >= 0 ? groups[index] : juce::String();
}

} // namespace

juce::StringArray VelmoraWavetableLibrary::getInstrumentGroups() const
{
    auto groups = velmor::builtInInstrumentGroups();

    for (const auto& custom :
         velmor::readInstrumentGroupsFile (getUserInstrumentFolder().getChildFile (groupsFileName)))
        groups.addIfNotAlreadyThere (custom, true);

    for (const auto& entry : entries)
        if (entry.group.isNotEmpty())
            groups.addIfNotAlreadyThere (entry.group, true);

    groups.sortNatural();
    return groups;
}

juce::String VelmoraWavetableLibrary::addInstrumentGroup (const juce::String& name, juce::String& error)
{
    error.clear();
    const auto group = velmor::sanitiseInstrumentGroupName (name);
    if (group.isEmpty())
    {
        error = groupNameSentence;
        return {};
    }

    if (const auto listed = listedGroup (getInstrumentGroups(), group); listed.isNotEmpty())
        return listed;

    const auto folder = getUserInstrumentFolder();
    const auto groupsFile = folder.getChildFile (groupsFileName);
    auto custom = velmor::readInstrumentGroupsFile (groupsFile);

    if (custom.size() >= velmor::maximumCustomInstrumentGroups)
    {
        error = "The library already has 64 custom groups.";
        return {};
    }

    custom.add (group);
    if ((!folder.isDirectory() && !folder.createDirectory()) ||
        !velmor::writeInstrumentDocument (*velmor::makeInstrumentGroupsDocument (custom), groupsFile, true))
    {
        error = saveGroupSentence;
        return {};
    }
    return group;
}

VelmoraWavetableLibrary::ImportResult VelmoraWavetableLibrary::importInstrument (const juce::File& sfz,
                                                                                 const juce::String& group)
{
    ImportResult result;

    try
    {
        const juce::File canonical (velmor::canonicalPathOf (sfz));
        rescan();

        // Paths compare as the file system compares them: on a case-sensitive
        // volume Piano.sfz and piano.sfz are two instruments.
        for (const auto& entry : entries)
        {
            if (entry.sourcePath == juce::File() || entry.sourcePath != canonical)
                continue;

            const auto id = entry.id;
            const auto name = entry.name;
            result.entryId = id;
            result.bank = loadBank (id, result.message, true);
            result.success = result.bank != nullptr;
            if (result.success)
                result.message = "Instrument is already in the library: " + name;
            return result;
        }

        auto bank = velmor::buildSfzInstrument (canonical, result.message);
        if (bank == nullptr)
            return result;

        const auto folder = getUserInstrumentFolder();
        if (!folder.isDirectory() && !folder.createDirectory())
        {
            result.message = "Could not create the Instruments directory.";
            return result;
        }

        const auto reference =
            folder.getNonexistentChildFile (canonical.getFileNameWithoutExtension(), ".velmorainst", false);
        auto storedGroup = listedGroup (getInstrumentGroups(), group);
        if (storedGroup.isEmpty())
            storedGroup = "Ungrouped";

        const auto document = velmor::makeInstrumentReference (canonical.getFullPathName(), storedGroup);
        if (!velmor::writeInstrumentDocument (*document, reference, false))
        {
            result.message = "Could not save the local instrument reference.";
            return result;
        }

        const auto zones = bank->sampleData != nullptr ? bank->sampleData->zones.size() : size_t (0);
        result.entryId = "user:" + reference.getFileName();
        result.bank = bank;
        cacheBank (result.entryId, bank);
        rescan();
        result.success = true;
        result.message = "Imported instrument: " + reference.getFileNameWithoutExtension() + " (" +
                         juce::String ((int) zones) + " zones)";
    }
    catch (const std::exception& failure)
    {
        result = {};
        result.message = juce::String::fromUTF8 (failure.what());
    }
    return result;
}

bool VelmoraWavetableLibrary::moveInstrumentToGroup (const juce::String& entryId,
                                                     const juce::String& group,
                                                     juce::String& error)
{
    const auto* entry = findEntry (entryId);
    if (entry == nullptr || entry->kind != Entry::User || entry->sourcePath == juce::File())
    {
        error = "Only User instruments can be moved to another group.";
        return false;
    }

    const auto listed = listedGroup (getInstrumentGroups(), group);
    if (listed.isEmpty())
    {
        error = "Select an instrument group.";
        return false;
    }

    const auto file = entry->file;
    const auto reference = velmor::readInstrumentReference (file);
    if (reference == nullptr)
    {
        error = "Could not read the instrument reference.";
        return false;
    }

    reference->setAttribute ("group", listed);
    if (!velmor::writeInstrumentDocument (*reference, file, true))
    {
        error = saveGroupSentence;
        return false;
    }

    rescan();
    error.clear();
    return true;
}
