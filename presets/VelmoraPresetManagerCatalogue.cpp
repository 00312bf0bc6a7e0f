/*
 * Builds the list of presets a manager offers, and turns a manager's live state into a preset
 * document. A rescan gathers compiled programs, then bank files, then the user's files, and reads
 * each file through a cache shared by the whole process. The reader and the writer mirror each
 * other: identity sits on the root element, descriptive fields are repeated in a Metadata child,
 * and wavetable ids are repeated in a Dependencies child, with the children winning on read. Ids
 * are settled during the scan, so the order of sources and of paths decides which entry keeps a
 * contested id.
 */
#include "presets/PresetDocument.h"
#include "presets/PresetIdentifiers.h"
#include "presets/PresetReaderRequirements.h"
#include "presets/VelmoraPresetManager.h"
#include "presets/factory/CompiledDependencies.h"
#include "presets/factory/FileSafety.h"
#include "presets/factory/InstalledContent.h"

#include <map>

namespace
{
// Compared before an insert, so the map can reach 4096 records; the next store then empties it
// first.
constexpr size_t kMaximumCachedEntries = 4095;

// A default-constructed File means no override is set, so assigning one brings back the normal
// application data location.
juce::File& dataRootOverride()
{
    static juce::File root;
    return root;
}

/** Entries read from preset files, shared by every manager of the process and
    checked against size and modification time on every use. */
struct PresetEntryCache
{
    // Keyed by full path. The stamps are those taken before the file was parsed, and the entry is
    // stored as parsed, before the catalogue adjusts its own copy.
    struct Record
    {
        juce::int64 sizeBytes = 0;
        juce::int64 modifiedMs = 0;
        VelmoraPresetManager::PresetEntry entry;
    };

    // Guards the records. It is held for the lookup and for the store but not while a file is
    // read, so a slow disk does not block other managers.
    juce::CriticalSection lock;
    std::map<juce::String, Record> records;
};

PresetEntryCache& entryCache()
{
    static PresetEntryCache cache;
    return cache;
}

/** Preset files under a folder. Links are followed, but a folder already
    entered is not entered again, so link cycles end. */
juce::Array<juce::File> listPresetFiles (const juce::File& folder, bool recursive)
{
    return velmor::listFilesFollowingLinks (folder, juce::String ("*") + velmor::presetFileExtension, recursive);
}

/** Full paths in the file system's own order (case-sensitive where the file
    system is). */
void sortByPath (juce::Array<juce::File>& files)
{
    // The order matters beyond display: when two user files claim one id, the earlier path keeps
    // it, so a stable order keeps ids stable between scans.
    std::sort (files.begin(), files.end());
}

juce::String fileTimeText (juce::Time time)
{
    return time.toISO8601 (true);
}

// Decides which id an entry may carry. Format 1 documents have their stored id ignored. A "user:"
// id is taken as written, while the two factory prefixes count only for files inside the factory
// content folder; the same document copied into the user folder gets an id made from its file
// instead.
juce::String resolveEntryId (const juce::XmlElement& root, int formatVersion, const juce::File& file)
{
    const auto stored = formatVersion > 1 ? root.getStringAttribute ("presetId") : juce::String();

    if (stored.startsWith ("user:"))
        return stored;

    if ((stored.startsWith ("factory:starter:v1:") || stored.startsWith ("factory:forge:v1:")) &&
        file.isAChildOf (VelmoraPresetManager::getFactoryContentFolder()))
        return stored;

    return velmor::makeLegacyUserPresetId (file);
}

// Fills in layers, so order matters: root attributes first, then Metadata with the values so far
// as fallbacks, then Dependencies over the root's wavetable ids. The source is set to User for
// every file; the catalogue changes it for bank files.
void fillEntryFromDocument (const juce::XmlElement& root,
                            const juce::File& file,
                            VelmoraPresetManager::PresetEntry& entry)
{
    entry.source = VelmoraPresetManager::PresetSource::User;
    entry.file = file;
    entry.formatVersion = root.getIntAttribute ("formatVersion", 1);
    entry.legacyFormat = entry.formatVersion < 2;
    entry.name = root.getStringAttribute ("name", file.getFileNameWithoutExtension());
    entry.category = root.getStringAttribute ("category", "User");
    entry.author = root.getStringAttribute ("author", "Kelvo");
    entry.description = root.getStringAttribute ("description");
    entry.createdUtc = root.getStringAttribute ("createdUtc");
    entry.modifiedUtc = root.getStringAttribute ("modifiedUtc");

    // Documents without timestamps borrow the file's own, so the date fields are filled for them
    // too.
    if (entry.createdUtc.isEmpty())
        entry.createdUtc = fileTimeText (file.getCreationTime());

    if (entry.modifiedUtc.isEmpty())
        entry.modifiedUtc = fileTimeText (file.getLastModificationTime());

    // Needs the format version read above, because it decides whether the stored id counts.
    entry.id = resolveEntryId (root, entry.formatVersion, file);
    entry.bank = "User";

    // The category is called "type" here. Without this block the percentages keep the struct's
    // default of 50 and the bank stays "User".
    if (const auto* metadata = root.getChildByName ("Metadata"))
    {
        entry.category = metadata->getStringAttribute ("type", entry.category);
        entry.author = metadata->getStringAttribute ("author", entry.author);
        entry.description = metadata->getStringAttribute ("description", entry.description);
        entry.bank = metadata->getStringAttribute ("bank", "User");
        entry.character = metadata->getStringAttribute ("character");
        entry.genre = metadata->getStringAttribute ("genre");
        entry.tags = metadata->getStringAttribute ("tags");
        entry.brightness = velmor::clampPercent (metadata->getIntAttribute ("brightness", 50));
        entry.motion = velmor::clampPercent (metadata->getIntAttribute ("motion", 50));
        entry.cpu = velmor::clampPercent (metadata->getIntAttribute ("cpu", 50));
        entry.mpe = metadata->getBoolAttribute ("mpe", false);
    }

    for (size_t i = 0; i < entry.wavetableIds.size(); ++i)
        entry.wavetableIds[i] =
            root.getStringAttribute (velmor::kWavetableIdProperties[i], velmor::kDefaultWavetableId);

    // A child replaces an id only if it names a known oscillator letter and has a non-empty id. If
    // two children name the same letter, the later one wins.
    if (const auto* dependencies = root.getChildByName ("Dependencies"))
        for (const auto* child : dependencies->getChildWithTagNameIterator ("Wavetable"))
            for (size_t i = 0; i < entry.wavetableIds.size(); ++i)
                if (child->getStringAttribute ("id").isNotEmpty() &&
                    child->getStringAttribute ("oscillator") == velmor::kOscillatorLetters[i])
                    entry.wavetableIds[i] = child->getStringAttribute ("id");
}
} // namespace

//==============================================================================
juce::File VelmoraPresetManager::getDataRoot()
{
    if (dataRootOverride() != juce::File())
        return dataRootOverride();

    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Kelvo")
        .getChildFile ("Velmora");
}

void VelmoraPresetManager::setDataRootForTesting (const juce::File& root)
{
    dataRootOverride() = root;
}

juce::File VelmoraPresetManager::getPresetsFolder()
{
    return getDataRoot().getChildFile ("Presets");
}

juce::File VelmoraPresetManager::getUserPresetFolder()
{
    return getPresetsFolder().getChildFile ("User");
}

juce::File VelmoraPresetManager::getFactoryContentFolder()
{
    return getDataRoot().getChildFile ("FactoryContent");
}

//==============================================================================
void VelmoraPresetManager::rescanPresets()
{
    // The folders are created first and the migration runs before the catalogue is built, so the
    // list reflects the files as the migration leaves them.
    getPresetsFolder().createDirectory();
    getUserPresetFolder().createDirectory();
    migrateUserCollection();
    buildCatalogue();
}

void VelmoraPresetManager::buildCatalogue()
{
    // Destroys the previous entries, so no pointer or reference into the catalogue survives a
    // rebuild.
    catalogue.clear();
    appendCompiledPrograms();

    if (const auto banks = velmor::findFactoryBanksFolder(); banks.isDirectory())
    {
        auto files =
            velmor::listManifestFiles (banks, "Presets", juce::String ("*") + velmor::presetFileExtension, true);
        sortByPath (files);

        for (const auto& file : files)
        {
            PresetEntry entry;

            if (readPresetEntry (file, entry))
            {
                // Changes this copy only; the cached record still says User.
                entry.source = PresetSource::Factory;
                catalogue.push_back (std::move (entry));
            }
        }
    }

    // The user folder lies inside the presets folder, so the first scan stays at the top level.
    // Were it recursive too, files under User would be listed twice.
    auto userFiles = listPresetFiles (getPresetsFolder(), false);
    userFiles.addArray (listPresetFiles (getUserPresetFolder(), true));
    sortByPath (userFiles);

    const auto dataRoot = getDataRoot();
    const velmor::InstalledPackIndex packIndex (dataRoot);
    std::set<juce::String> ids;

    // Factory ids are claimed before any user file is looked at, so in a clash it is the user
    // entry that gets renamed.
    for (const auto& entry : catalogue)
        ids.insert (entry.id);

    for (const auto& file : userFiles)
    {
        PresetEntry entry;

        if (!readPresetEntry (file, entry))
            continue;

        // A pack label overrides the bank named in the document; an empty label leaves that bank
        // alone. It is applied after the cached read, so labels are worked out afresh on each
        // rebuild.
        if (const auto packs = packIndex.labelFor (file); packs.isNotEmpty())
            entry.packNames = entry.bank = packs;

        // If two files both store "user:x", the first by path keeps it and the second becomes
        // "user:x", the copy infix, then the part of its file-made id after the legacy prefix.
        if (ids.count (entry.id) > 0)
            entry.id << velmor::kCopyPresetIdInfix
                     << velmor::makeLegacyUserPresetId (file).fromFirstOccurrenceOf (
                            velmor::kLegacyPresetIdPrefix, false, false);

        ids.insert (entry.id);
        catalogue.push_back (std::move (entry));
    }
}

// Returns the cached entry while path, size and modification time still match, otherwise parses
// the file and stores the result. On failure it returns false and leaves the caller's entry
// untouched. Failures are not cached, so a rejected file is read again on the next scan.
bool VelmoraPresetManager::readPresetEntry (const juce::File& file, PresetEntry& entry)
{
    const auto path = file.getFullPathName();
    // Size and time are taken before parsing. If the file changes while it is read, the record
    // holds the older stamps and the next call parses again.
    const auto sizeBytes = file.getSize();
    const auto modifiedMs = file.getLastModificationTime().toMilliseconds();
    auto& cache = entryCache();

    {
        const juce::ScopedLock scope (cache.lock);

        if (const auto found = cache.records.find (path); found != cache.records.end())
        {
            if (file.existsAsFile() && found->second.sizeBytes == sizeBytes && found->second.modifiedMs == modifiedMs)
            {
                entry = found->second.entry;
                return true;
            }

            cache.records.erase (found);
        }
    }

    juce::String message;
    const auto root = velmor::readBoundedXmlFile (file, message);

    // A document naming collection tables that the verified store cannot
    // supply, or naming them through a malformed dependency block, is not listed.
    if (root == nullptr || velmor::checkPresetHeader (*root).isNotEmpty() ||
        !velmor::factoryCollection::resolveCompiledDependencies (*root, false, message))
        return false;

    PresetEntry fresh;
    fillEntryFromDocument (*root, file, fresh);

    {
        const juce::ScopedLock scope (cache.lock);

        // Dropping everything costs only a fresh parse of each file when it is next asked for.
        if (cache.records.size() > kMaximumCachedEntries)
            cache.records.clear();

        // Copies the entry, so this must come before the move below empties it.
        cache.records[path] = { sizeBytes, modifiedMs, fresh };
    }

    entry = std::move (fresh);
    return true;
}

//==============================================================================
std::unique_ptr<juce::XmlElement> VelmoraPresetManager::createPresetXml (const juce::String& presetId,
                                                                         const juce::String& createdUtc,
                                                                         const juce::String& name,
                                                                         const juce::String& category,
                                                                         const juce::String& author,
                                                                         const juce::String& description,
                                                                         const PresetEntry* entry) const
{
    // Reads wavetable ids, parameters and state children from the live state; names, ids and the
    // creation time come from the caller. The entry is optional and supplies only descriptive
    // metadata.
    auto root = std::make_unique<juce::XmlElement> ("VelmoraPreset");
    const auto state = stateRoot();
    std::array<juce::String, 4> wavetableIds;

    for (size_t i = 0; i < wavetableIds.size(); ++i)
        wavetableIds[i] = state.getProperty (velmor::kWavetableIdProperties[i], velmor::kDefaultWavetableId).toString();

    root->setAttribute ("formatVersion", velmor::kPresetFormatVersion);
    root->setAttribute ("minimumReaderVersion", 1);
    root->setAttribute ("stateSchemaVersion", velmor::kPresetStateSchemaVersion);
    root->setAttribute ("dependencySchemaVersion", 1);
    root->setAttribute ("pluginVersion", velmor::kPresetPluginVersion);
    root->setAttribute ("performanceControlsVersion", velmor::kPresetPerformanceControlsVersion);
    root->setAttribute ("presetId", presetId);
    root->setAttribute ("createdUtc", createdUtc);
    root->setAttribute ("modifiedUtc", juce::Time::getCurrentTime().toISO8601 (true));
    root->setAttribute ("name", name);
    root->setAttribute ("category", category);
    root->setAttribute ("author", author);
    root->setAttribute ("description", description);

    for (size_t i = 0; i < wavetableIds.size(); ++i)
        root->setAttribute (velmor::kWavetableIdProperties[i], wavetableIds[i]);

    // Author, description and category repeat the root's values from the same arguments, so a
    // reader that prefers this block sees no difference. The fallbacks for a null entry match the
    // reader's defaults, "User" and 50.
    auto* metadata = root->createNewChildElement ("Metadata");
    metadata->setAttribute ("bank", entry != nullptr && entry->bank.isNotEmpty() ? entry->bank : juce::String ("User"));
    metadata->setAttribute ("author", author);
    metadata->setAttribute ("description", description);
    metadata->setAttribute ("type", category);
    metadata->setAttribute ("character", entry != nullptr ? entry->character : juce::String());
    metadata->setAttribute ("genre", entry != nullptr ? entry->genre : juce::String());
    metadata->setAttribute ("tags", entry != nullptr ? entry->tags : juce::String());
    metadata->setAttribute ("brightness", entry != nullptr ? velmor::clampPercent (entry->brightness) : 50);
    metadata->setAttribute ("motion", entry != nullptr ? velmor::clampPercent (entry->motion) : 50);
    metadata->setAttribute ("mpe", entry != nullptr && entry->mpe ? 1 : 0);
    metadata->setAttribute ("cpu", entry != nullptr ? velmor::clampPercent (entry->cpu) : 50);

    auto* dependencies = root->createNewChildElement ("Dependencies");
    dependencies->setAttribute ("schemaVersion", 1);

    // Holds the same four ids as the root attributes, one child per oscillator letter, which is
    // the form the reader gives priority to.
    for (size_t i = 0; i < wavetableIds.size(); ++i)
    {
        auto* wavetable = dependencies->createNewChildElement ("Wavetable");
        wavetable->setAttribute ("oscillator", velmor::kOscillatorLetters[i]);
        wavetable->setAttribute ("id", wavetableIds[i]);
        wavetable->setAttribute ("policy", "reference");
    }

    auto* parameterData = root->createNewChildElement ("Parameters");

    for (const auto& row : getParameterReference())
    {
        if (!velmor::isPresetStoredParameter (row.id))
            continue;

        if (auto* parameter = parameterTree.getParameter (row.id))
        {
            auto* element = parameterData->createNewChildElement ("Parameter");
            element->setAttribute ("id", row.id);
            // The normalised value from 0 to 1, not the plain one shown to the user.
            element->setAttribute ("value", static_cast<double> (parameter->getValue()));
            element->setAttribute ("group", row.group);
            element->setAttribute ("name", row.name.substring (0, 128));
        }
    }

    // copyState brings the tree up to date with the parameters and returns a separate copy, so the
    // children are exported from one consistent snapshot.
    const auto stateCopy = parameterTree.copyState();

    // State children that do not exist are left out of the document. The release hands each
    // element to the root, which then owns it.
    for (const auto* type : velmor::kPresetStateChildren)
        if (const auto child = stateCopy.getChildWithName (type); child.isValid())
            if (auto xml = child.createXml())
                root->addChildElement (xml.release());

    // Comes last so that it is given the complete document, with parameters and state children
    // attached.
    velmor::updatePresetReaderRequirements (*root);
    return root;
}

std::unique_ptr<juce::XmlElement> VelmoraPresetManager::createPresetXmlFromCurrentState() const
{
    // Null when the current id has no preset to find; the author then becomes "User" and the
    // description is empty.
    const auto* entry = findPreset (currentId);
    const auto created = juce::Time::getCurrentTime().toISO8601 (true);
    const auto author = entry != nullptr ? entry->author : juce::String ("User");
    const auto description = entry != nullptr ? entry->description : juce::String();
    // Each call makes a new user id, so the document never carries the id of the loaded preset,
    // while name and category are still those of the current sound.
    return createPresetXml (
        velmor::makeFreshUserPresetId(), created, currentName, currentCategory, author, description, entry);
}
