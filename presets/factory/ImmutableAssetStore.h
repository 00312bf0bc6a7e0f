#pragma once

#include "engine/sources/WavetableBank.h"
#include "library/WavetableLayout.h"
#include "presets/factory/AssetPack.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace velmor::factoryCollection
{

/** The verified store of the compiled collection tables. It checks the whole
    archive once against its expected digest and the pack table (every entry's
    size and digest, every settings document, every decoded table and its
    detected layout) and from then on hands out pack records, verified entry
    bytes and built banks. A store whose check failed refuses everything with
    its one message for the rest of its life.

    One store per process (getValidatedAssetStore), shared by std::shared_ptr
    between the preset manager, the library and the portable package code.
    validate, readAssetFiles and loadBank run under the store lock, so a bank
    is built once even when two threads ask; findAsset takes no lock and reads
    the validated flag atomically. The audio thread never calls it; it only
    receives finished banks. */
class ImmutableAssetStore
{
public:
    /** The pack's archive and table point into constant data that outlives the store; nothing is copied. */
    explicit ImmutableAssetStore (const AssetPack& pack);

    /** The check of the whole archive; runs once, later calls repeat its verdict
        and message. On success the error text is cleared. */
    bool validate (juce::String& error);

    /** The record with exactly this content id, or null when the store is not
        validated or no record has it. Lock-free. */
    const AssetRecord* findAsset (const juce::String& contentId) const;

    /** The verified WAV and settings bytes of an asset. */
    bool readAssetFiles (const juce::String& contentId,
                         juce::MemoryBlock& wav,
                         juce::MemoryBlock& settings,
                         juce::String& error);

    /** The bank of an asset, built on first use and kept for the life of the store. */
    WavetableBankPtr loadBank (const juce::String& contentId, juce::String& error);

    /** Reads one archive entry of exactly `expectedSize` bytes (1 byte to 1 MiB)
        whose SHA-256 must be `expectedDigest`. */
    static bool readVerifiedEntry (juce::ZipFile& archive,
                                   const juce::String& entryPath,
                                   uint64_t expectedSize,
                                   const juce::String& expectedDigest,
                                   juce::MemoryBlock& bytes,
                                   juce::String& error);

    std::span<const AssetRecord> records() const noexcept { return { pack.records, pack.recordCount }; }
    bool isValidated() const noexcept { return validated.load (std::memory_order_acquire); }

private:
    bool runValidation (juce::String& error);
    bool checkRecordContent (juce::ZipFile& archive, const AssetRecord& record, juce::String& error);
    std::unique_ptr<juce::ZipFile> openArchive() const;
    /** The record of a validated store, or null with the refusal's sentence. */
    const AssetRecord* findValidatedAsset (const juce::String& contentId, juce::String& error) const;

    AssetPack pack;
    juce::CriticalSection lock;
    std::atomic<bool> attempted{ false };
    std::atomic<bool> validated{ false };
    juce::String lastError;
    std::map<std::string, WavetableLayout> layouts;
    std::map<std::string, WavetableBankPtr> banks;

    JUCE_DECLARE_NON_COPYABLE (ImmutableAssetStore)
};

/** The process-wide store over the embedded collection, validated; empty
    with the validation message when the check failed. Any thread. */
std::shared_ptr<ImmutableAssetStore> getValidatedAssetStore (juce::String& error);

/** Makes getValidatedAssetStore answer with this store (validated on use)
    instead of the embedded one until it is called again with null. Tests use
    it to see the instrument with a collection that failed its check. */
void setAssetStoreForTesting (std::shared_ptr<ImmutableAssetStore> store);

/** Decodes a collection WAV (mono or stereo, 1 to 131,072 samples) into mono
    samples and its sample rate; false with one sentence on failure. */
bool decodeCollectionWav (const juce::MemoryBlock& wav,
                          std::vector<float>& samples,
                          double& sampleRate,
                          juce::String& error);

} // namespace velmor::factoryCollection

namespace velmor
{

/** The bank of a compiled collection table; null with one sentence. */
WavetableBankPtr loadCompiledFactoryBank (factoryCollection::ImmutableAssetStore& store,
                                          const juce::String& contentId,
                                          juce::String& error);

} // namespace velmor
