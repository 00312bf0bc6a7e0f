#pragma once

#include "engine/sources/WavetableBank.h"
#include "library/WavetableLayout.h"
#include "presets/factory/AssetPack.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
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
    receives finished banks.

    Banks are big (64 frames of 11 band levels, about 5.8 MB each), so the
    store does not keep all 20 for the life of the process. It holds every
    bank it built for as long as anyone else holds it too, and the
    keptIdleBanks most recently asked-for ones even when nobody does; every
    other bank it lets go of on the next loadBank call. It lets go only of a
    bank it is the sole holder of (checked under the lock, where nobody can
    take a new copy), so the last reference to a bank always belongs to the
    store and the bank is freed by the thread that calls loadBank, never by
    the audio thread dropping its copy. A bank asked for again after that is
    built again, bit for bit the same. */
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

    /** Banks kept while nobody else holds them: the most recently asked-for
        ones, enough for the collection tables one program names (at most two). */
    static constexpr size_t keptIdleBanks = 2;

    /** The bank of an asset: the one the store holds, or built now (a build
        takes some 20 ms). Lets go of the banks that are neither held elsewhere
        nor among the keptIdleBanks most recently asked for. Message thread or
        a worker. */
    WavetableBankPtr loadBank (const juce::String& contentId, juce::String& error);

    /** How many banks this store has built so far (a bank let go of and asked
        for again counts twice). Any thread. */
    uint64_t getBankBuildCount() const noexcept { return bankBuilds.load (std::memory_order_acquire); }

    /** Called on the building thread, under the store lock, just before a bank
        is built. Tests use it to make a load meet a build that is running. */
    void setBuildStartedCallbackForTesting (std::function<void (const juce::String& contentId)> callback);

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
    /** The blocks one record's check fills, reused by every record of a check. */
    struct RecordBuffers;

    bool runValidation (juce::String& error);
    bool checkRecordContent (juce::ZipFile& archive,
                             const AssetRecord& record,
                             RecordBuffers& buffers,
                             juce::String& error);
    std::unique_ptr<juce::ZipFile> openArchive() const;
    /** The record of a validated store, or null with the refusal's sentence. */
    const AssetRecord* findValidatedAsset (const juce::String& contentId, juce::String& error) const;

    AssetPack pack;
    juce::CriticalSection lock;
    std::atomic<bool> attempted{ false };
    std::atomic<bool> validated{ false };
    juce::String lastError;
    /** A built bank and when it was last asked for (a count of loadBank calls). */
    struct HeldBank
    {
        WavetableBankPtr bank;
        uint64_t lastAsked = 0;
    };

    WavetableBankPtr buildBank (const AssetRecord& record, const std::string& key, juce::String& error);
    /** Under the lock: lets go of the banks only the store holds that are not among the most recently asked for. */
    void releaseIdleBanks();

    std::map<std::string, WavetableLayout> layouts;
    std::map<std::string, HeldBank> banks;
    uint64_t askCount = 0;
    std::atomic<uint64_t> bankBuilds{ 0 };
    std::function<void (const juce::String&)> buildStarted;

    JUCE_DECLARE_NON_COPYABLE (ImmutableAssetStore)
};

/** The process-wide store over the embedded collection, validated; empty
    with the validation message when the check failed. Any thread. */
std::shared_ptr<ImmutableAssetStore> getValidatedAssetStore (juce::String& error);

/** Runs the embedded collection's check (what getValidatedAssetStore does
    when no test store is set); its verdict and message, which the store keeps
    for the rest of the process. Any thread but the audio thread. */
bool validateEmbeddedAssetStore (juce::String& error);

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
