// The user's own preset files: save (which renames when the name changes),
// duplicate, metadata edit and delete. Message thread. Every operation ends
// with one sentence in the status line; every refusal leaves files and
// members as they were. Paths are compared the way the file system compares
// them (juce::File's own equality), so on a case-sensitive system "Pad" and
// "pad" are two files and saving one as the other renames it.

#include "presets/PresetDocument.h"
#include "presets/PresetIdentifiers.h"
#include "presets/PresetReaderRequirements.h"
#include "presets/VelmoraPresetManager.h"

namespace
{
constexpr int kMaximumFileNameCharacters = 128;
constexpr int kPercentMaximum = 100;

const char* const kDefaultCategory = "User";
const char* const kDefaultBank = "User";
const char* const kDefaultAuthor = "Kelvo";

juce::String nowText()
{
    return juce::Time::getCurrentTime().toISO8601 (true);
}

juce::String orDefault (const juce::String& text, const char* fallback)
{
    // Text made only of blanks counts as empty: "  " as a category becomes "User", while " Bass "
    // becomes "Bass".
    const auto trimmed = text.trim();
    return trimmed.isEmpty() ? juce::String (fallback) : trimmed;
}

/** The legal file name of a trimmed preset name, or the fallback when nothing is left. */
juce::String presetFileName (const juce::String& name, const char* fallback)
{
    // createLegalFileName drops characters such as / : ? and *, so "A/B" and "AB" end up as the
    // same file; collisions must therefore be checked on the file, not on the name. The second
    // trim removes a blank that the cut at 128 characters may leave at the end.
    auto legal = juce::File::createLegalFileName (name.trim()).substring (0, kMaximumFileNameCharacters).trim();

    if (legal.isEmpty())
        legal = fallback;

    return legal + velmor::presetFileExtension;
}

bool isInsideOrBelow (const juce::File& file, const juce::File& folder)
{
    return file.isAChildOf (folder);
}

/** A preset document read through the bounded reader; null unless its root is a preset. */
std::unique_ptr<juce::XmlElement> readPresetDocument (const juce::File& file)
{
    juce::String ignoredMessage;
    auto root = velmor::readBoundedXmlFile (file, ignoredMessage);

    if (root == nullptr || !root->hasTagName ("VelmoraPreset"))
        return {};

    return root;
}
} // namespace

//==============================================================================
bool VelmoraPresetManager::writeXmlFileAtomically (const juce::File& target, const juce::XmlElement& document)
{
    return velmor::writeXmlFileAtomically (document, target);
}

// Works in three stages: normalise the input, decide which id and creation time the file carries,
// then write and only afterwards switch the members over. The new file is written before the old
// one is deleted, so a failed write returns before anything is removed.
bool VelmoraPresetManager::saveUserPreset (const PresetEntry& metadata)
{
    const auto name = metadata.name.trim();

    if (name.isEmpty())
    {
        statusText = "Enter a preset name first.";
        return false;
    }

    const auto userFolder = getUserPresetFolder();
    // A user preset stored in a subfolder stays there: one in "Bass" saved under a new name lands
    // in "Bass" again. Sounds from other sources, and presets whose file is gone or lies
    // elsewhere, go to the top of the user folder.
    const auto keepsFolder =
        currentSource == PresetSource::User && currentFile.existsAsFile() && isInsideOrBelow (currentFile, userFolder);
    const auto folder = keepsFolder ? currentFile.getParentDirectory() : userFolder;

    if (!folder.isDirectory() && !folder.createDirectory())
    {
        statusText = "Cannot create the user preset directory.";
        return false;
    }

    const auto target = folder.getChildFile (presetFileName (name, "Preset"));

    PresetEntry written = metadata;
    written.name = name;
    written.category = orDefault (metadata.category, kDefaultCategory);
    written.bank = orDefault (metadata.bank, kDefaultBank);
    written.author = orDefault (metadata.author, kDefaultAuthor);
    written.description = metadata.description.trim();
    written.character = metadata.character.trim();
    written.genre = metadata.genre.trim();
    written.tags = metadata.tags.trim();
    // Out-of-range input is clamped rather than refused: 140 is stored as 100 and -5 as 0.
    written.brightness = juce::jlimit (0, kPercentMaximum, metadata.brightness);
    written.motion = juce::jlimit (0, kPercentMaximum, metadata.motion);
    written.cpu = juce::jlimit (0, kPercentMaximum, metadata.cpu);

    juce::String id, createdUtc;

    // An existing target may be overwritten only when it is the current preset itself, shown by
    // the id inside the file. A file that cannot be read has no id to compare, so it is refused
    // too.
    if (target.existsAsFile())
    {
        PresetEntry existing;

        if (!readPresetEntry (target, existing))
        {
            statusText = "A file with that preset name already exists and is not a readable Velmora preset.";
            return false;
        }

        // The test for an empty currentId is needed because it would otherwise match a file whose
        // id is empty as well.
        if (currentSource != PresetSource::User || currentId.isEmpty() || existing.id != currentId)
        {
            statusText = "A different user preset with that name already exists.";
            return false;
        }

        id = existing.id;
        createdUtc = existing.createdUtc;
    }
    else if (currentSource == PresetSource::User && currentId.startsWith ("user:") &&
             !currentId.startsWith (velmor::kLegacyPresetIdPrefix))
    {
        // Saving under a new name is a rename, so the id goes along with the preset. A legacy id
        // does not reach this line and is replaced by a fresh one below.
        id = currentId;

        if (PresetEntry existing; currentFile.existsAsFile() && readPresetEntry (currentFile, existing))
            createdUtc = existing.createdUtc;
    }

    if (id.isEmpty())
        id = velmor::makeFreshUserPresetId();

    if (createdUtc.isEmpty())
        createdUtc = nowText();

    const auto document =
        createPresetXml (id, createdUtc, name, written.category, written.author, written.description, &written);

    if (document == nullptr)
    {
        statusText = "Could not create preset data.";
        return false;
    }

    if (!writeXmlFileAtomically (target, *document))
    {
        statusText = "Could not write preset file atomically.";
        return false;
    }

    // Copies are taken now because the members are overwritten below, while the old values are
    // still needed for moving the marks and for the message.
    const auto oldFile = currentFile;
    const auto oldId = currentId;
    const auto oldSource = currentSource;
    bool oldFileRemains = false;

    // The comparison with target matters when the name is unchanged: without it the file just
    // written would be deleted. A failed deletion does not undo the save; it is only remembered
    // for the status line.
    if (oldSource == PresetSource::User && oldFile.existsAsFile() && oldFile != target)
        oldFileRemains = !oldFile.deleteFile();

    currentName = name;
    currentCategory = written.category;
    currentId = id;
    currentFile = target;
    currentSource = PresetSource::User;
    writePresetIdentity();

    if (oldSource == PresetSource::User && oldId.isNotEmpty() && oldId != id)
        moveBrowserMarks (oldId, id);

    addRecent (id);
    statusText = "Saved v2 user preset: " + name;

    // The save itself stands, but two files now carry one id: say so.
    if (oldFileRemains)
        statusText << " (the previous file " << oldFile.getFileName() << " could not be deleted and remains).";

    rescanPresets();
    return true;
}

void VelmoraPresetManager::moveBrowserMarks (const juce::String& oldId, const juce::String& newId)
{
    if (favourites.contains (oldId))
    {
        favourites.removeString (oldId);
        favourites.addIfNotAlreadyThere (newId);
    }

    // The new id takes over the old position: [a, old, b] becomes [a, new, b]. When the new id is
    // already listed, the old one is just removed, so newId is not listed twice.
    if (const auto position = recent.indexOf (oldId); position >= 0)
    {
        recent.remove (position);

        if (!recent.contains (newId))
            recent.insert (std::min (position, recent.size()), newId);
    }

    saveBrowserState();
}

bool VelmoraPresetManager::saveUserPresetAs (const juce::String& name,
                                             const juce::String& category,
                                             const juce::String& author,
                                             const juce::String& description)
{
    PresetEntry entry;

    // Starting from the listed entry carries over the tags, ratings and other fields that are not
    // passed in. When the current id is not listed, those fields keep the defaults of a fresh
    // PresetEntry.
    if (const auto* current = findPreset (currentId))
        entry = *current;

    entry.name = name;
    entry.category = category;
    entry.author = author;
    entry.description = description;

    if (entry.bank.isEmpty())
        entry.bank = kDefaultBank;

    return saveUserPreset (entry);
}

// Copies the stored file, not the sound currently playing, so unsaved changes do not enter the
// duplicate, and the current preset members are not switched to it. newId is cleared first and
// filled only on success.
bool VelmoraPresetManager::duplicateUserPreset (const juce::String& presetId,
                                                const juce::String& newName,
                                                juce::String& newId)
{
    newId.clear();
    const auto* entry = findPreset (presetId);

    if (entry == nullptr || entry->source != PresetSource::User)
    {
        statusText = "Only user presets can be duplicated directly.";
        return false;
    }

    if (entry->legacyFormat)
    {
        statusText = "Upgrade the legacy preset to v2 before duplicating it.";
        return false;
    }

    const auto name = newName.trim();

    if (name.isEmpty())
    {
        statusText = "Enter a name for the duplicate.";
        return false;
    }

    // The copy goes to the top of the user folder even when the source lies in a subfolder, and a
    // file already there is not overwritten.
    const auto target = getUserPresetFolder().getChildFile (presetFileName (name, "Preset Copy"));

    if (target.existsAsFile())
    {
        statusText = "A user preset with that duplicate name already exists.";
        return false;
    }

    const auto root = readPresetDocument (entry->file);

    if (root == nullptr)
    {
        statusText = "Could not read source preset for duplication.";
        return false;
    }

    const auto id = velmor::makeFreshUserPresetId();
    const auto now = nowText();
    // The version fields go back to base values before updatePresetReaderRequirements runs; in the
    // opposite order these lines would overwrite any requirement it writes.
    root->setAttribute ("formatVersion", velmor::kPresetFormatVersion);
    root->setAttribute ("minimumReaderVersion", 1);
    root->setAttribute ("stateSchemaVersion", 1);
    root->setAttribute ("dependencySchemaVersion", 1);
    root->setAttribute ("pluginVersion", velmor::kPresetPluginVersion);
    // Lookups and browser marks go by id, so a copy that kept the source's id could not be told
    // apart from it.
    root->setAttribute ("presetId", id);
    root->setAttribute ("name", name);
    root->setAttribute ("createdUtc", now);
    root->setAttribute ("modifiedUtc", now);
    velmor::updatePresetReaderRequirements (*root);

    if (!writeXmlFileAtomically (target, *root))
    {
        statusText = "Could not write duplicate preset atomically.";
        return false;
    }

    newId = id;
    statusText = "Duplicated user preset: " + name;
    rescanPresets();
    return true;
}

// Rewrites only the descriptive part of the stored document. Its id and creation time stay as
// read, and unsaved changes to the current sound are not written.
bool VelmoraPresetManager::editUserPresetMetadata (const juce::String& presetId, const PresetEntry& metadata)
{
    const auto* found = findPreset (presetId);

    if (found == nullptr || found->source != PresetSource::User)
    {
        statusText = "Only user presets can be managed.";
        return false;
    }

    const auto entry = *found;

    if (entry.legacyFormat)
    {
        statusText = "Legacy v1 preset must be loaded and saved to upgrade before metadata editing.";
        return false;
    }

    const auto root = readPresetDocument (entry.file);

    if (root == nullptr)
    {
        statusText = "Could not read preset file.";
        return false;
    }

    const auto name = metadata.name.trim();

    if (name.isEmpty())
    {
        statusText = "Preset name cannot be empty.";
        return false;
    }

    const auto userFolder = getUserPresetFolder();
    const auto folder = isInsideOrBelow (entry.file, userFolder) ? entry.file.getParentDirectory() : userFolder;
    const auto target = folder.getChildFile (presetFileName (name, "Preset"));
    const auto renames = target != entry.file;

    if (renames && target.exists())
    {
        statusText = "A user preset with that file name already exists.";
        return false;
    }

    const auto category = orDefault (metadata.category, kDefaultCategory);
    const auto author = orDefault (metadata.author, kDefaultAuthor);
    const auto description = metadata.description.trim();

    root->setAttribute ("pluginVersion", velmor::kPresetPluginVersion);
    root->setAttribute ("name", name);
    root->setAttribute ("category", category);
    root->setAttribute ("author", author);
    root->setAttribute ("description", description);
    root->setAttribute ("modifiedUtc", nowText());

    auto* data = root->getChildByName ("Metadata");

    if (data == nullptr)
        data = root->createNewChildElement ("Metadata");

    // Author, description and category are stored twice, on the root and here, with the category
    // under the name "type"; both places must be changed together.
    data->setAttribute ("bank", orDefault (metadata.bank, kDefaultBank));
    data->setAttribute ("author", author);
    data->setAttribute ("description", description);
    data->setAttribute ("type", category);
    data->setAttribute ("character", metadata.character.trim());
    data->setAttribute ("genre", metadata.genre.trim());
    data->setAttribute ("tags", metadata.tags.trim());
    data->setAttribute ("brightness", juce::jlimit (0, kPercentMaximum, metadata.brightness));
    data->setAttribute ("motion", juce::jlimit (0, kPercentMaximum, metadata.motion));
    data->setAttribute ("mpe", metadata.mpe ? 1 : 0);
    data->setAttribute ("cpu", juce::jlimit (0, kPercentMaximum, metadata.cpu));

    if (velmor::presetUsesCollectionWavetables (*root))
        velmor::updatePresetReaderRequirements (*root);

    if (!writeXmlFileAtomically (target, *root))
    {
        statusText = "Could not update preset metadata atomically.";
        return false;
    }

    // If the old file cannot be removed, the new one is taken away again, since otherwise two
    // files would carry the same id. Unlike a save, the edit then fails as a whole, before any
    // member has changed.
    if (renames && entry.file.existsAsFile() && !entry.file.deleteFile())
    {
        target.deleteFile();
        statusText = "Could not complete preset rename safely.";
        return false;
    }

    // When the edited preset is the loaded one, currentFile has to follow the rename, or a later
    // save would look for the old file.
    if (entry.id == currentId)
    {
        currentName = name;
        currentCategory = category;
        currentFile = target;
        writePresetIdentity();
    }

    statusText = "Updated user preset metadata: " + name;
    rescanPresets();
    return true;
}

bool VelmoraPresetManager::deleteUserPreset (const juce::String& presetId)
{
    const auto* found = findPreset (presetId);

    if (found == nullptr || found->source != PresetSource::User)
    {
        statusText = "Only user presets can be deleted.";
        return false;
    }

    // A copy is needed because entry.name is read again after rescanPresets, when the pointer from
    // findPreset may no longer be valid.
    const auto entry = *found;

    // A file that is already missing counts as deleted, so a stale list entry can still be
    // cleared.
    if (entry.file.existsAsFile() && !entry.file.deleteFile())
    {
        statusText = "Could not delete preset file.";
        return false;
    }

    if (entry.id.isNotEmpty())
    {
        favourites.removeString (entry.id);
        recent.removeString (entry.id);
        saveBrowserState();
    }

    const auto wasCurrent = entry.id == currentId && currentSource == PresetSource::User;

    if (wasCurrent)
        currentFile = juce::File();

    rescanPresets();

    if (wasCurrent)
        loadInitPreset();

    // Written last so that this sentence remains, whatever the calls above put into the status
    // line.
    statusText = "Deleted user preset: " + entry.name;
    return true;
}

bool VelmoraPresetManager::deleteCurrentUserPreset()
{
    if (currentSource == PresetSource::User && currentId.isNotEmpty())
        return deleteUserPreset (currentId);

    statusText = "Only user presets can be deleted.";
    return false;
}
