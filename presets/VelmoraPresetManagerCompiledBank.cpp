// The preset manager's side of the compiled factory bank: binding it at
// construction, listing its programs, applying one, and moving old seeded
// copies of the same sounds out of the user's folders.

#include "presets/CollectionSoundDesign.h"
#include "presets/VelmoraPresetManager.h"
#include "presets/factory/CompiledFactoryBank.h"
#include "presets/factory/ImmutableAssetStore.h"
#include "presets/factory/UserCollectionMigration.h"
#include "processor/KeptLatest.h"

#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

namespace
{
constexpr const char* kCompiledPresetIdPrefix = "factory:collection:v1:preset:";
constexpr const char* kCollectionBankText = "Velmora Collection";
constexpr const char* kCollectionBankName = "Copper Ledger";
constexpr const char* kCoreWavetableId = "factory:core";
constexpr uint64_t kCompiledProgramCount = 440;
// The number of characters in the digest text, without the terminating zero.
constexpr size_t kDigestBytes = 64;

// Table strings may be null, which becomes an empty string here.
juce::String text (const char* utf8)
{
    return juce::String (juce::CharPointer_UTF8 (utf8 != nullptr ? utf8 : ""));
}
} // namespace

// Works on local objects and hands them to the members at the very end. A check that fails leaves
// through an early return, so the members are not left with a half-checked bank, and
// compiledBankMessage is there to hold the reason.
void VelmoraPresetManager::bindCompiledFactoryBank()
{
    const auto* tables = velmor::getCompiledBankTables();
    if (tables == nullptr)
    {
        compiledBankMessage = "Compiled task Factory bank is missing";
        return;
    }

    auto store = velmor::factoryCollection::getValidatedAssetStore (compiledBankMessage);
    if (store == nullptr)
        return;

    auto bank = std::make_unique<velmor::CompiledFactoryBank>();
    bank->tables = *tables;

    const auto* expected = velmor::getCompiledBankExpectations().selectionDigest;
    // The order protects the string calls: the null test comes before strlen, and the length test
    // before strcmp.
    if (tables->alternateKind || tables->alternateDigest != nullptr || tables->programCount != kCompiledProgramCount ||
        tables->selectionDigest == nullptr || std::strlen (tables->selectionDigest) != kDigestBytes ||
        std::strcmp (tables->selectionDigest, expected) != 0)
    {
        compiledBankMessage = "Compiled task Factory selection count or digest mismatch";
        return;
    }

    if (!bank->validate (parameterTree, compiledBankMessage))
        return;

    // Resolves the wavetables of all programs now, so an unknown id rejects the whole bank here
    // and does not first show up when a sound is loaded. The core wavetable is accepted without a
    // lookup.
    for (uint64_t p = 0; p < tables->programCount; ++p)
        for (const auto* id : tables->programs[p].wavetableIds)
            if (std::strcmp (id != nullptr ? id : "", kCoreWavetableId) != 0 &&
                (!store->isValidated() || store->findAsset (text (id)) == nullptr))
            {
                compiledBankMessage = "Unknown compiled Factory dependency";
                return;
            }

    // The store is moved after the lookups above, which still use the local pointer. From here on
    // a non-null compiledBank means that the checks passed.
    assetStore = std::move (store);
    compiledBank = std::move (bank);
    compiledBankMessage.clear();
}

// Returns false without touching statusText when no bank is bound or the index is negative. A load
// that fails later sets statusText.
bool VelmoraPresetManager::applyCompiledFactoryPreset (int compiledIndex)
{
    if (compiledBank == nullptr || compiledIndex < 0)
        return false;

    // The banks stay held until the load returns: the store keeps only a few
    // banks nobody holds, and the processor's after-load hook takes these
    // rather than building them a second time.
    std::vector<velmor::WavetableBankPtr> heldBanks;
    // More than a test: it builds the bank for the id and keeps it in heldBanks, which lives
    // outside the lambda so that the banks outlast applyProgram.
    const auto isAvailable = [this, &heldBanks] (const juce::String& id)
    {
        if (id == kCoreWavetableId)
            return true;
        juce::String error;
        if (assetStore == nullptr)
            return false;
        // A failed load adds a null entry, which the next line reports as unavailable.
        heldBanks.push_back (velmor::loadCompiledFactoryBank (*assetStore, id, error));
        return heldBanks.back() != nullptr;
    };

    juce::String message;
    const bool applied = compiledBank->applyProgram (
        static_cast<uint64_t> (compiledIndex),
        parameterTree,
        undoManager,
        [this] (const juce::String& id) { return isParameterLocked (id); },
        isAvailable,
        onPresetLoaded,
        message);

    if (!applied)
        statusText = message.isNotEmpty() ? message : juce::String ("Factory collection load failed.");

    return applied;
}

namespace
{

using PresetEntry = VelmoraPresetManager::PresetEntry;

// The entries keep the order of the table, and compiledIndex records that position for
// applyCompiledFactoryPreset.
std::vector<PresetEntry> makeCompiledProgramEntries (const velmor::CompiledBankTables& tables)
{
    std::vector<PresetEntry> entries;
    entries.reserve (static_cast<size_t> (tables.programCount));

    for (uint64_t p = 0; p < tables.programCount; ++p)
    {
        const auto& program = tables.programs[p];
        PresetEntry entry;
        // The first five characters of the table's id give way to the collection prefix, so
        // "abcd:42" becomes the prefix followed by "42".
        entry.id = kCompiledPresetIdPrefix + text (program.id).substring (5);
        entry.name = text (program.name);
        entry.category = text (program.category);
        entry.author = text (program.author);
        entry.description = text (program.description);
        // The collection's table name is replaced by its display name, and any other bank text
        // becomes "Factory".
        entry.bank = text (program.bank) == kCollectionBankText ? kCollectionBankName : "Factory";
        entry.character = text (program.character);
        entry.genre = text (program.genre);
        entry.tags = text (program.tags);
        entry.createdUtc = text (program.createdUtc);
        entry.modifiedUtc = text (program.modifiedUtc);
        entry.brightness = static_cast<int> (program.brightness);
        entry.motion = static_cast<int> (program.motion);
        entry.cpu = static_cast<int> (program.cpu);
        entry.mpe = program.mpe;
        for (size_t i = 0; i < entry.wavetableIds.size(); ++i)
            entry.wavetableIds[i] = text (program.wavetableIds[i]);
        entry.formatVersion = 2;
        entry.source = VelmoraPresetManager::PresetSource::Factory;
        entry.compiledIndex = static_cast<int> (p);

        // Needs the id, category and bank set above. When no text is generated, the table's own
        // description stays.
        if (entry.bank == kCollectionBankName)
            if (const auto generated = velmor::makeCollectionDescription (entry.id, entry.category);
                generated.isNotEmpty())
                entry.description = generated;

        entries.push_back (std::move (entry));
    }

    return entries;
}

/** The built-in programs' catalogue entries, made by the first preset manager
    of the process that lists them. They follow from the built-in tables
    alone, which are constant, so later managers copy them. */
struct KeptProgramEntries
{
    // The address and the count below identify the table the entries were made from; the program
    // contents are not compared.
    const velmor::CompiledProgram* programs = nullptr;
    uint64_t programCount = 0;
    std::vector<PresetEntry> entries;
};

velmor::KeptLatest<KeptProgramEntries>& keptProgramEntries()
{
    // Created on the first call and shared by all managers in the process.
    static velmor::KeptLatest<KeptProgramEntries> kept;
    return kept;
}

bool areBuiltInPrograms (const velmor::CompiledBankTables& tables)
{
    const auto* builtIn = velmor::getCompiledBankTables();
    return builtIn != nullptr && tables.programs == builtIn->programs && tables.programCount == builtIn->programCount;
}

} // namespace

void VelmoraPresetManager::appendCompiledPrograms()
{
    if (compiledBank == nullptr)
        return;

    const auto& tables = compiledBank->tables;
    // Entries from any other table belong to this manager alone, so they are moved into the
    // catalogue and not kept.
    if (!areBuiltInPrograms (tables))
    {
        auto entries = makeCompiledProgramEntries (tables);
        catalogue.insert (
            catalogue.end(), std::make_move_iterator (entries.begin()), std::make_move_iterator (entries.end()));
        return;
    }

    // Holding this pointer keeps the entries alive during the copy below, even if the kept set is
    // replaced meanwhile.
    auto kept = keptProgramEntries().get();
    if (kept == nullptr || kept->programs != tables.programs || kept->programCount != tables.programCount)
    {
        auto made = std::make_shared<KeptProgramEntries>();
        made->programs = tables.programs;
        made->programCount = tables.programCount;
        made->entries = makeCompiledProgramEntries (tables);
        // Has to come before the next line, which moves made away and leaves it empty.
        kept = made;
        keptProgramEntries().set (std::move (made));
    }

    // Copied, not moved, because later managers read the same kept entries.
    catalogue.insert (catalogue.end(), kept->entries.begin(), kept->entries.end());
}

void VelmoraPresetManager::migrateUserCollection()
{
    // The copies only go once the compiled collection can stand in for them.
    if (compiledBank == nullptr || assetStore == nullptr)
        return;

    velmor::migrateUserCollection (getDataRoot(), getPresetsFolder(), getUserPresetFolder());
}
