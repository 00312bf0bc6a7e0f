/*
 * Builds the catalogue of playable sources and turns a content id into a wavetable bank. A rescan
 * clears the entry list, appends entries source by source, then applies display names and sorts
 * behind the core entry, which therefore has to be added first. The core bank and compiled
 * collection tables load by id alone; other ids are resolved to an entry, tried in the weak bank
 * cache and then built as linked SFZ, sample playback or analysed wavetable. That last path also
 * writes the detected layout back into the entry list.
 */
#include "library/VelmoraWavetableLibrary.h"

#include "engine/sources/FactoryCoreTables.h"
#include "engine/sources/SourceBankIds.h"
#include "engine/sources/WavetableBankBuilder.h"
#include "library/CollectionCopyArchive.h"
#include "library/EntryAudio.h"
#include "library/FactoryContentEntries.h"
#include "library/InstrumentReferences.h"
#include "library/LibraryFiles.h"
#include "library/WavetableDisplayNames.h"
#include "library/WavetableLayout.h"
#include "library/import/SfzInstrument.h"
#include "library/import/WavetableSettingsFile.h"
#include "presets/factory/FactoryResources.h"
#include "presets/factory/ImmutableAssetStore.h"
#include "presets/factory/InstalledContent.h"
#include "presets/factory/SoundbankImport.h"
#include "presets/factory/StarterContentCache.h"

#include <algorithm>
#include <filesystem>

namespace
{

using Entry = VelmoraWavetableLibrary::Entry;

constexpr const char* libraryRootVariable = "VELMORA_REFERENCE_LIBRARY_ROOT";
constexpr const char* notInLibraryMessage = "Wavetable is not present in the library.";

/** The process-wide core bank, handed out through one shared pointer that
    never deletes it, so every caller receives the same object. */
const velmor::WavetableBankPtr& coreBank()
{
    static const velmor::WavetableBankPtr bank (velmor::getFactoryCoreTables(), [] (const velmor::WavetableBank*) {});
    return bank;
}

std::string cacheKey (juce::StringRef contentId)
{
    return juce::String (contentId).toStdString();
}

} // namespace

VelmoraWavetableLibrary::VelmoraWavetableLibrary()
{
    rescan();
}

juce::File VelmoraWavetableLibrary::getUserWavetableFolder() const
{
    const auto override = juce::SystemStats::getEnvironmentVariable (libraryRootVariable, {});

    if (juce::File::isAbsolutePath (override) && juce::File (override).isDirectory())
        return juce::File (override).getChildFile ("Wavetables");

    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Kelvo")
        .getChildFile ("Velmora")
        .getChildFile ("Wavetables");
}

juce::File VelmoraWavetableLibrary::getUserInstrumentFolder() const
{
    // Derived from the wavetable folder, so the environment override moves both folders together.
    return getUserWavetableFolder().getSiblingFile ("Instruments");
}

//==============================================================================
void VelmoraWavetableLibrary::rescan()
{
    // The bank cache is left alone, so a bank that is still held elsewhere keeps answering to its
    // id after a rescan.
    entries.clear();

    const auto wavetableFolder = getUserWavetableFolder();
    const auto root = wavetableFolder.getParentDirectory();
    const auto factoryInstruments = velmor::findFactoryInstrumentsFolder();

    // Comes before the user folders are listed, so files it puts there would show up in this same
    // scan.
    if (factoryInstruments.isDirectory())
        velmor::importSoundbanksFolder (factoryInstruments.getSiblingFile ("Soundbanks"), root);
    addCoreEntry();
    addCollectionEntries();
    addStarterEntries (root);

    for (auto& entry : velmor::listFactoryBankEntries (factoryInstruments))
        entries.push_back (std::move (entry));

    for (auto& entry : velmor::listFactoryInstrumentEntries (factoryInstruments))
        entries.push_back (std::move (entry));

    addUserWavetables (wavetableFolder);

    for (auto& entry : velmor::listUserInstrumentEntries (getUserInstrumentFolder()))
        entries.push_back (std::move (entry));

    applyDisplayNames();
    sortEntries();
}

void VelmoraWavetableLibrary::addCollectionEntries()
{
    juce::String error;
    // Replaced on each rescan. When it is null, collection ids fail to load, legacy user ids no
    // longer resolve and the archiving of collection copies is skipped.
    assetStore = velmor::factoryCollection::getValidatedAssetStore (error);

    if (assetStore == nullptr)
        return;

    for (const auto& record : assetStore->records())
    {
        // The file member stays empty because the audio lives in the asset store. loadBank reaches
        // that store by id prefix, ahead of its test for an existing file.
        Entry entry;
        entry.id = record.contentId;
        entry.name = record.displayName;
        entry.kind = Entry::Factory;
        entry.frameSize = record.frameSize;
        entry.frames = record.frameCount;
        entry.sourceFrames = record.frameCount;
        entry.sampleRate = record.sampleRate;
        entry.confidence = record.confidence;
        entry.layoutKnown = true;
        entry.sampledAudio = record.sampledAudio;
        entries.push_back (std::move (entry));
    }
}

void VelmoraWavetableLibrary::addStarterEntries (const juce::File& root)
{
    const auto archive = velmor::factoryResources::starterArchive();
    const auto folder = velmor::materialiseFactoryContentCache (
        root, archive.data, (size_t) archive.size, velmor::factoryResources::starterArchiveDigest());

    // Without an unpacked folder the starter tables are left out and the rest of the scan goes on.
    if (!folder.isDirectory())
        return;

    for (const auto& table : velmor::listManifestFiles (folder, "Wavetables", "*.wav", false))
    {
        Entry entry;
        entry.id = "factory:starter:v1:" + table.getFileName();
        entry.name = table.getFileNameWithoutExtension();
        entry.file = table;
        entry.kind = Entry::Factory;
        velmor::readWavetableSettings (table, entry);
        entries.push_back (std::move (entry));
    }
}

void VelmoraWavetableLibrary::addCoreEntry()
{
    Entry core;
    core.id = velmor::defaultSourceBankId();
    core.name = velmor::factoryCoreBankName;
    core.kind = Entry::Factory;
    core.frameSize = 2048;
    core.frames = 4;
    core.sourceFrames = 4;
    core.sampleRate = 0.0;
    core.confidence = 1.0f;
    core.layoutKnown = true;
    entries.push_back (std::move (core));
}

Entry VelmoraWavetableLibrary::makeUserWavEntry (const juce::File& wav) const
{
    Entry entry;
    entry.id = "user:" + wav.getFileName();
    entry.name = wav.getFileNameWithoutExtension();
    entry.kind = Entry::User;
    entry.file = wav;
    return entry;
}

void VelmoraWavetableLibrary::addUserWavetables (const juce::File& folder)
{
    // The user folder is created here if needed. If that fails, no user WAVs are listed, but the
    // scan continues.
    if (!folder.isDirectory() && !folder.createDirectory())
        return;

    // Has to run before the listing, so that the list shows the folder as this call leaves it.
    if (assetStore != nullptr)
        velmor::archiveCollectionCopies (folder, *assetStore);

    auto files = velmor::listFolderFiles (folder, "*.wav");
    // Directory order can differ between systems. Sorting by path gives a fixed order, which the
    // stable sort by name later keeps for entries with equal names.
    std::stable_sort (files.begin(),
                      files.end(),
                      [] (const juce::File& a, const juce::File& b)
                      { return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0; });

    for (const auto& wav : files)
    {
        auto entry = makeUserWavEntry (wav);
        // Entries default to a known layout, so this is reset before the settings are read. If it
        // is still false afterwards although a settings file exists, loadUserTableBank treats that
        // file as refused and does not overwrite it.
        entry.layoutKnown = false;
        entry.confidence = 0.0f;
        velmor::readWavetableSettings (wav, entry);
        entries.push_back (std::move (entry));
    }
}

// Must run before sortEntries, which orders by the names set here.
void VelmoraWavetableLibrary::applyDisplayNames()
{
    const velmor::InstalledPackIndex packs (getUserWavetableFolder().getParentDirectory());

    for (auto& entry : entries)
    {
        if (const auto name = velmor::findWavetableDisplayName (entry.id))
            entry.name = *name;

        if (entry.kind == Entry::User)
            entry.packLabel = packs.labelFor (entry.file);
    }
}

void VelmoraWavetableLibrary::sortEntries()
{
    if (entries.size() < 2)
        return;

    // The first entry, the core bank, keeps its place. Natural order puts "Pad 2" before "Pad 10"
    // and ignores case. The size check above also keeps begin() + 1 valid for an empty list.
    std::stable_sort (entries.begin() + 1,
                      entries.end(),
                      [] (const Entry& a, const Entry& b) { return a.name.compareNatural (b.name, false) < 0; });
}

//==============================================================================
const Entry* VelmoraWavetableLibrary::findEntry (juce::StringRef contentId) const
{
    const auto byId = [this] (juce::StringRef id) -> const Entry*
    {
        for (const auto& entry : entries)
            if (entry.id == id)
                return &entry;
        return nullptr;
    };

    // An exact id wins over the legacy lookup, so a user's own file with the name of a collection
    // copy is found as itself.
    if (const auto* entry = byId (contentId))
        return entry;

    // A legacy user id of a collection table names it by its copy's file name.
    if (assetStore == nullptr || !juce::String (contentId).startsWith ("user:"))
        return nullptr;

    for (const auto& record : assetStore->records())
        if (juce::String (contentId) == "user:" + velmor::collectionCopyFileName (record.displayName))
            return byId (record.contentId);

    return nullptr;
}

velmor::WavetableBankPtr VelmoraWavetableLibrary::findCachedBank (juce::StringRef contentId) const
{
    const auto found = bankCache.find (cacheKey (contentId));
    // A bank that nobody holds any more gives null here; its expired key stays in the map until it
    // is overwritten or erased.
    return found != bankCache.end() ? found->second.lock() : nullptr;
}

void VelmoraWavetableLibrary::cacheBank (juce::StringRef contentId, velmor::WavetableBankPtr bank)
{
    if (bank != nullptr)
        bankCache[cacheKey (contentId)] = bank;
}

void VelmoraWavetableLibrary::forgetCachedBank (const juce::String& contentId)
{
    bankCache.erase (cacheKey (contentId));
}

velmor::WavetableBankPtr
VelmoraWavetableLibrary::loadBank (juce::StringRef contentId, juce::String& error, bool writeSettings)
{
    const juce::String id (contentId);

    if (id == velmor::defaultSourceBankId())
        return coreBank();

    // Ids with this prefix end here, with a bank or an error, and are not looked up among the
    // entries.
    if (id.startsWith ("factory:collection:v1:"))
    {
        if (assetStore != nullptr)
            return velmor::loadCompiledFactoryBank (*assetStore, id, error);

        error = "Compiled Factory assets are unavailable.";
        return nullptr;
    }

    const auto* entry = findEntry (id);

    // findEntry returned a collection table for a legacy user id. Starting again with the entry's
    // own id takes the right branch above, and the recursion ends because that id matches its
    // entry exactly.
    if (entry != nullptr && entry->id != id)
        return loadBank (entry->id, error, writeSettings);

    // Checked before the entry and its file, so a bank that is still in use can be handed out even
    // after its file has gone.
    if (auto cached = findCachedBank (id))
        return cached;

    if (entry == nullptr || !entry->file.existsAsFile())
    {
        error = notInLibraryMessage;
        return nullptr;
    }

    // Tested before sampleMode because instrument references set that field too; a nonzero mode
    // would otherwise send the small XML file to the sample playback builder.
    if (entry->sourcePath != juce::File())
    {
        auto bank = velmor::loadLinkedSfzInstrument (entry->sourcePath, error);
        cacheBank (id, bank);
        return bank;
    }

    if (entry->sampleMode != 0)
    {
        auto bank = velmor::buildEntrySamplePlaybackBank (*entry, error);
        // A failed build passes null, which cacheBank ignores, so the next call tries again.
        cacheBank (id, bank);
        return bank;
    }

    return loadUserTableBank (*entry, error, writeSettings);
}

velmor::WavetableBankPtr
VelmoraWavetableLibrary::loadUserTableBank (const Entry& entry, juce::String& error, bool writeSettings)
{
    std::vector<float> samples;
    double sampleRate = 0.0;

    if (!decodeImportWav (entry.file, samples, sampleRate, error))
        return nullptr;

    auto layout = velmor::detectWavetableLayout (samples);

    // A declared layout replaces the detected one. If it does not fit the samples the load fails,
    // rather than falling back to detection.
    if (entry.explicitLayout)
    {
        const auto declared = velmor::checkDeclaredLayout (samples, entry.frameSize, entry.sourceFrames);
        if (!declared.valid)
        {
            error = "Declared wavetable layout does not match the WAV data.";
            return nullptr;
        }
        layout = declared.layout;
    }

    const auto frames = velmor::extractWavetableFrames (samples, layout);
    if (frames.empty())
    {
        error = "No wavetable frames could be extracted.";
        return nullptr;
    }

    auto bank = velmor::buildWavetableBank (frames, entry.name.toStdString(), entry.preserveAmplitude);
    if (bank == nullptr)
    {
        error = "Could not build the anti-aliased wavetable bank.";
        return nullptr;
    }

    // Works on a copy, since entry may be an element of the entries list and must keep its scanned
    // values, layoutKnown above all, until the settings decision below is made.
    auto updated = entry;
    updated.frameSize = layout.frameSize;
    updated.sourceFrames = layout.sourceFrames;
    updated.frames = layout.frames;
    updated.confidence = layout.confidence;
    updated.sampledAudio = layout.sampledAudio;
    updated.sampleRate = sampleRate;
    updated.layoutKnown = true;

    // A settings file that the scan refused (a newer version, damaged text)
    // is kept as it is rather than replaced by the analysis.
    const bool keepRefusedSettings = !entry.layoutKnown && velmor::wavetableSettingsFileFor (entry.file).exists();

    // Factory entries such as the starter tables also come through here, and the kind test keeps
    // settings files from being written beside them.
    if (writeSettings && updated.kind == Entry::User && !keepRefusedSettings)
        updated.writeSettingsFile();

    // Copied out first, because updated is moved from below while the id is still needed for the
    // cache.
    const auto id = updated.id;
    const auto slot = std::find_if (entries.begin(), entries.end(), [&] (const Entry& e) { return e.id == id; });
    // An entry that is not in the list is not added; its bank is still cached and returned.
    if (slot != entries.end())
        *slot = std::move (updated);

    cacheBank (id, bank);
    return bank;
}

//==============================================================================
namespace velmor
{

namespace
{

juce::String asciiLowerCase (const juce::String& text)
{
    juce::String lowered;
    // Changes A to Z only, by adding 32: "PAD.WAV" becomes "pad.wav", while "É" stays as it is.
    // Names that differ in the case of accented letters therefore do not match.
    for (auto c = text.getCharPointer(); !c.isEmpty(); ++c)
        lowered += (*c >= 'A' && *c <= 'Z') ? (juce::juce_wchar) (*c + ('a' - 'A')) : *c;
    return lowered;
}

} // namespace

std::optional<juce::String> parseUserWavDependencyId (juce::StringRef idText)
{
    const juce::String id (idText);

    if (!id.startsWith ("user:"))
        return std::nullopt;

    const auto name = id.substring (5);

    // Path separators are refused so that the id names a file directly in the user folder.
    // "user:Pad.WAV" gives "Pad.WAV" with its case kept; "user:sub/Pad.wav" and
    // "user:Pad.velmorainst" give nothing.
    if (name.isEmpty() || name.containsAnyOf ("/\\") || !name.toLowerCase().endsWith (".wav"))
        return std::nullopt;

    return name;
}

bool matchesUserWavDependency (juce::StringRef id, juce::StringRef fileNameText)
{
    const juce::String fileName (fileNameText);
    const auto parsed = parseUserWavDependencyId (id);

    if (!parsed || fileName.isEmpty() || fileName.containsAnyOf ("/\\"))
        return false;

    return asciiLowerCase (*parsed) == asciiLowerCase (fileName);
}

juce::String canonicalPathOf (const juce::File& file)
{
    // u8path reads the bytes as UTF-8, so names outside ASCII survive on Windows. canonical
    // follows symbolic links and needs an existing file, so callers must be ready for its
    // exception.
    const auto path = std::filesystem::canonical (std::filesystem::u8path (file.getFullPathName().toStdString()));
    const auto text = path.u8string();
    // u8string returns char8_t text from C++20 on and plain char before; the cast accepts both.
    return juce::String::fromUTF8 (reinterpret_cast<const char*> (text.c_str()), (int) text.size());
}

} // namespace velmor
