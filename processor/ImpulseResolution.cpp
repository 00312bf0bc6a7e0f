/*
 * Turns an impulse id into a prepared impulse object, trying the factory table first, then the
 * user folder, then the "Impulses" folder of the factory banks. On that last step an id with the
 * legacy title prefix may be swapped for the file name its manifest alias gives. The aliases sit
 * in one process-wide cache guarded by its own mutex.
 */
#include "processor/ImpulseResolution.h"

#include "fx/rack/FactoryImpulses.h"
#include "fx/rack/ImpulseFileReader.h"
#include "fx/rack/ImpulsePreparation.h"
#include "fx/rack/VelmoraImportedImpulse.h"
#include "presets/factory/FileSafety.h"
#include "processor/SlotImpulseSettings.h"
#include "presets/factory/OutsideJson.h"

#include <map>
#include <mutex>

namespace velmor
{

namespace
{

constexpr int digestLength = 64;
/** What follows the digest in the ids of the older content release. */
constexpr const char* legacyTitlePrefix = "-KQ Room ";

/** The aliases of one manifest, kept while the file keeps its size and time. */
struct AliasCache
{
    // Held by the caller across both refresh and the lookup, as refresh does not lock and may
    // clear the map.
    std::mutex lock;
    juce::File manifest;
    // No file reports a size of -1, so the first refresh always goes on to read.
    juce::int64 size = -1;
    juce::Time modified;
    std::map<juce::String, juce::String> aliases;

    void refresh (const juce::File& file)
    {
        const auto currentSize = file.getSize();
        const auto currentTime = file.getLastModificationTime();
        if (file == manifest && currentSize == size && currentTime == modified)
            return;

        // The new key is recorded before reading, so a missing, oversized or malformed manifest is
        // remembered as an empty table and not parsed again until its path, size or time changes.
        manifest = file;
        size = currentSize;
        modified = currentTime;
        aliases.clear();

        juce::MemoryBlock bytes;
        if (readFileBounded (file, largestImpulseAliasManifestBytes, bytes) != BoundedReadResult::ok)
            return;

        const auto parsed = parseOutsideJson (bytes);
        auto* table = parsed["impulseAliases"].getDynamicObject();
        if (table == nullptr || parsed["impulseAliases"].isArray())
            return;

        for (const auto& entry : table->getProperties())
            aliases[entry.name.toString()] = entry.value.toString();
    }
};

AliasCache& aliasCache()
{
    static AliasCache cache;
    return cache;
}

} // namespace

juce::String findLegacyImpulseAlias (const juce::File& factoryBanksFolder, const juce::String& id)
{
    if (!factoryBanksFolder.isDirectory())
        return {};

    auto& cache = aliasCache();
    const std::scoped_lock guard (cache.lock);
    cache.refresh (factoryBanksFolder.getChildFile ("manifest.json"));

    // The string is copied out while the lock is still held, so a later refresh cannot disturb the
    // result.
    const auto found = cache.aliases.find (id);
    return found != cache.aliases.end() ? found->second : juce::String();
}

std::shared_ptr<VelmoraImportedImpulse> resolveImpulseFrom (const juce::File& userFolder,
                                                            const juce::File& factoryBanksFolder,
                                                            const juce::String& id,
                                                            double targetRate,
                                                            double scale,
                                                            juce::String& error,
                                                            bool peakNormalise,
                                                            const ImpulseDesign* design)
{
    if (const auto* row = findFactoryImpulse (id.toRawUTF8()))
        return prepareImportedImpulse (
            renderFactoryImpulse (*row), factoryImpulseSampleRate, targetRate, scale, peakNormalise, design);

    if (!isValidImpulseFileName (id))
    {
        error = impulsetext::notInLibrary;
        return {};
    }

    // The name rule keeps the id a plain name, so the file lies in the folder.
    auto file = userFolder.getChildFile (id);
    // A user file wins over a banks file of the same name, and the manifest is not touched when it
    // exists.
    if (!file.existsAsFile() && factoryBanksFolder.isDirectory())
    {
        auto name = id;
        // For an id of 64 digest characters and "-KQ Room A.wav" the alias is looked up; with
        // "-Hall.wav" the id itself is the name. The alias is text from a file, so it must pass
        // the name rule before it joins a path; an empty or invalid one leaves the id in use.
        if (id.substring (digestLength).startsWith (legacyTitlePrefix))
            if (const auto alias = findLegacyImpulseAlias (factoryBanksFolder, id); isValidImpulseFileName (alias))
                name = alias;

        file = factoryBanksFolder.getChildFile ("Impulses").getChildFile (name);
    }

    return loadImpulseFile (file, targetRate, scale, error, peakNormalise, design);
}

} // namespace velmor
