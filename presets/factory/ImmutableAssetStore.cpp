/*
 * Turns a compiled-in archive of wavetables into checked mip banks. `validate` does its work once
 * per store: it tests the pack's digest, its records and the archive's inventory, then decodes the
 * tables and remembers their layouts. Until that has succeeded, asset look-ups, file reads and
 * bank loads are refused. `loadBank` hands out shared banks, building one when it holds none and
 * letting go of older ones nobody else uses. One lock covers validation, asset reads and the bank
 * cache, while `findAsset` relies on the atomic `validated` flag. `getValidatedAssetStore` gives
 * callers the embedded store or its test replacement.
 */
#include "presets/factory/ImmutableAssetStore.h"

#include "engine/sources/WavetableBankBuilder.h"
#include "presets/factory/FactoryResources.h"
#include "presets/factory/Sha256Text.h"

#include <juce_audio_formats/juce_audio_formats.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <set>

namespace velmor::factoryCollection
{

namespace
{

// Tested before the archive is hashed, so a wrong size is refused without reading that many bytes.
constexpr uint64_t largestArchiveBytes = 33554432; // 32 MiB
// Bounds the memory one entry can claim. A table of 131072 samples at 4 bytes each takes 524288
// bytes and fits.
constexpr uint64_t largestEntryBytes = 1048576;    // 1 MiB
constexpr int64_t longestCollectionWav = 131072;   // 64 frames of 2048 samples
constexpr int entriesPerRecord = 2;                // a WAV and its settings
// The pack must have exactly this many records, so the archive must have 20 * 2 = 40 entries. A
// change to the collection's size needs a change here too.
constexpr size_t collectionRecordCount = 20;
// Followed by the WAV's digest to form a content ID; see `recordIsWellFormed`.
constexpr const char* contentIdPrefix = "factory:collection:v1:";

const juce::String notValidatedMessage{ "Compiled Factory asset store is not validated" };
const juce::String unknownAssetMessage{ "Unknown compiled Factory asset ID" };

/** True when no value has all its exponent bits set (infinite or NaN). One
    pass without an early exit, which the compiler can take in vector lanes. */
bool allFinite (const float* values, size_t count) noexcept
{
    // An infinity or NaN has all of these bits set. 1.0f is 0x3F800000 and keeps only part of
    // them, so it counts as finite; infinity is 0x7F800000 and does not.
    constexpr uint32_t exponentBits = 0x7F800000u;
    uint32_t nonFinite = 0;

    for (size_t i = 0; i < count; ++i)
    {
        uint32_t bits = 0;
        std::memcpy (&bits, values + i, sizeof (bits));
        nonFinite |= static_cast<uint32_t> ((bits & exponentBits) == exponentBits);
    }

    return nonFinite == 0;
}

bool packIsPlausible (const AssetPack& pack)
{
    // The pointer, size and count tests come first because the hash below reads `archiveSize`
    // bytes from `archive`.
    if (pack.archive == nullptr || pack.archiveSize < 1 || pack.archiveSize > largestArchiveBytes ||
        pack.records == nullptr || pack.recordCount != collectionRecordCount || pack.expectedArchiveDigest == nullptr ||
        std::strlen (pack.expectedArchiveDigest) == 0)
        return false;

    // Compared as text, so the expected digest must be in the same letter case as the output of
    // `sha256Hex`.
    return sha256Hex (pack.archive, (size_t) pack.archiveSize) == pack.expectedArchiveDigest;
}

bool recordIsWellFormed (const AssetRecord& record)
{
    // The ID must be the prefix plus the WAV's own digest, so different WAV bytes need a different
    // ID. The fixed shape, 64 frames of 2048 samples, gives the 131072 samples that the decoder
    // accepts at most.
    return juce::String (record.contentId) == juce::String (contentIdPrefix) + record.wavDigest &&
           record.frameSize == 2048 && record.frameCount == 64 && record.sampleRate == 48000.0 &&
           !record.sampledAudio && std::isfinite (record.confidence) && record.confidence >= 0.0f &&
           record.confidence <= 1.0f;
}

bool settingsMatch (const juce::MemoryBlock& bytes, const AssetRecord& record)
{
    const auto xml = juce::XmlDocument::parse (bytes.toString());

    // A missing version, size, frame count or rate falls back to 0 and fails the comparison. A
    // missing `sampledAudio` reads as false, which is the value `recordIsWellFormed` demands.
    return xml != nullptr && xml->hasTagName ("VelmoraWavetable") && xml->getIntAttribute ("version", 0) == 2 &&
           xml->getIntAttribute ("frameSize") == record.frameSize &&
           xml->getIntAttribute ("frames") == record.frameCount &&
           xml->getIntAttribute ("sourceFrames") == record.frameCount &&
           xml->getBoolAttribute ("sampledAudio", false) == record.sampledAudio &&
           xml->getDoubleAttribute ("sampleRate", 0.0) == record.sampleRate &&
           (float) xml->getDoubleAttribute ("confidence", 0.0) == record.confidence;
}

/** The digest of the samples as consecutive little-endian 32-bit floats. */
juce::String sha256OfSamples (const std::vector<float>& samples)
{
    // On a little-endian machine the samples already lie in memory in the byte order that is
    // hashed, so no copy is needed. The other branch swaps each word first, so both give the same
    // digest for the same samples.
    if constexpr (std::endian::native == std::endian::little)
    {
        return juce::String (sha256Hex (samples.data(), samples.size() * sizeof (float)));
    }
    else
    {
        std::vector<uint32_t> words (samples.size());
        for (size_t i = 0; i < samples.size(); ++i)
        {
            uint32_t bits = 0;
            std::memcpy (&bits, &samples[i], sizeof (bits));
            words[i] = juce::ByteOrder::swapIfBigEndian (bits);
        }
        return juce::String (sha256Hex (words.data(), words.size() * sizeof (uint32_t)));
    }
}

/** The steps of ImmutableAssetStore::readVerifiedEntry, reading into `read`,
    which is resized to the expected size and holds whatever was read when the
    check fails. A block of that size already is filled where it lies. */
bool readVerifiedEntryInto (juce::ZipFile& archive,
                            const juce::String& entryPath,
                            uint64_t expectedSize,
                            const juce::String& expectedDigest,
                            juce::MemoryBlock& read,
                            juce::String& error)
{
    // The false asks for an exact match of upper and lower case.
    const auto index = archive.getIndexOfFileName (entryPath, false);

    if (index < 0)
    {
        error = "Missing compiled Factory archive entry";
        return false;
    }

    // The size is settled before the block is allocated: it must lie between 1 byte and the entry
    // limit and equal the size in the archive's directory.
    if (expectedSize < 1 || expectedSize > largestEntryBytes ||
        (uint64_t) archive.getEntry (index)->uncompressedSize != expectedSize)
    {
        error = "Compiled Factory archive size mismatch";
        return false;
    }

    const std::unique_ptr<juce::InputStream> stream (archive.createStreamForEntry (index));

    if (stream == nullptr)
    {
        error = "Compiled Factory archive entry cannot be read";
        return false;
    }

    // The old content need not survive, so the bytes are left uninitialised; the loop below fills
    // all of them or fails.
    read.setSize ((size_t) expectedSize, false);

    // A decompressing stream may return fewer bytes than asked for, so reading goes on from
    // `filled` until the block is full. A result of 0 or less before that means the data ended
    // early or could not be read.
    for (size_t filled = 0; filled < read.getSize();)
    {
        const auto got = stream->read (static_cast<char*> (read.getData()) + filled, (int) (read.getSize() - filled));

        if (got < 1)
        {
            error = "Truncated compiled Factory asset";
            return false;
        }

        filled += (size_t) got;
    }

    // Asks for one byte past the expected end. An entry that still delivers data is refused before
    // its hash is computed.
    char extra = 0;

    if (stream->read (&extra, 1) > 0 || sha256Hex (read) != expectedDigest)
    {
        error = "Compiled Factory asset byte hash mismatch";
        return false;
    }

    return true;
}

/** The steps of decodeCollectionWav, decoding through `audio`, which is
    resized to the file's channels and length (a buffer of that shape is used
    where it lies). */
bool decodeCollectionWavThrough (const juce::MemoryBlock& wav,
                                 juce::AudioBuffer<float>& audio,
                                 std::vector<float>& samples,
                                 double& sampleRate,
                                 juce::String& error)
{
    // The reader takes ownership of the stream, but the stream only refers to the bytes of `wav`,
    // so `wav` must outlive the reader.
    juce::WavAudioFormat format;
    const std::unique_ptr<juce::AudioFormatReader> reader (
        format.createReaderFor (new juce::MemoryInputStream (wav.getData(), wav.getSize(), false), true));

    // The length is bounded before it is narrowed to `int` and before it sizes the buffer.
    if (reader == nullptr || reader->lengthInSamples < 1 || reader->lengthInSamples > longestCollectionWav ||
        reader->numChannels < 1 || reader->numChannels > 2)
    {
        error = "Invalid compiled Factory WAV header";
        return false;
    }

    const auto length = (int) reader->lengthInSamples;
    const auto channels = (int) reader->numChannels;
    // The last argument lets JUCE keep the present allocation when it is large enough, which is
    // what makes reuse across records worthwhile.
    audio.setSize (channels, length, false, false, true);

    if (!reader->read (&audio, 0, length, 0, true, channels > 1))
    {
        error = "Compiled Factory WAV decoding failed";
        return false;
    }

    // From here on `samples` is changed even if the finite test below fails; `sampleRate` is
    // written on success only.
    samples.resize ((size_t) length);
    const auto* left = audio.getReadPointer (0);

    if (channels == 1)
    {
        std::copy (left, left + length, samples.begin());
    }
    else
    {
        // Two channels become one by averaging: 0.5 on the left and 0.25 on the right give 0.375.
        const auto* right = audio.getReadPointer (1);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = (right[i] + left[i]) * 0.5f;
    }

    // Tested after the mixdown, so a bad value in either channel shows up, as does a sum that
    // overflowed.
    if (!allFinite (samples.data(), samples.size()))
    {
        error = "Nonfinite compiled Factory WAV audio";
        return false;
    }

    sampleRate = reader->sampleRate;
    return true;
}

} // namespace

/** A check reads 20 tables of half a megabyte: one set of blocks, sized by the
    first record and filled in place by the others, spares the allocation and
    first touch of fresh pages for every record. */
struct ImmutableAssetStore::RecordBuffers
{
    // The content belongs to the record checked last, and after a failed check it may be
    // incomplete.
    juce::MemoryBlock wav, settings;
    juce::AudioBuffer<float> audio;
    std::vector<float> samples;
};

// The copied description still points at the archive, digest and records of its maker, so these
// must stay alive and unchanged as long as the store.
ImmutableAssetStore::ImmutableAssetStore (const AssetPack& description)
    : pack (description)
{
}

// Each call gives its caller a separate `ZipFile` with its own read position, at the price of
// reading the archive's directory again.
std::unique_ptr<juce::ZipFile> ImmutableAssetStore::openArchive() const
{
    // The archive is read in place: the stream does not copy the bytes.
    return std::make_unique<juce::ZipFile> (
        new juce::MemoryInputStream (pack.archive, (size_t) pack.archiveSize, false), true);
}

// The first caller does the work under the lock; others wait for it and then get the same outcome.
// A failure is final for this store, and its message is repeated on later calls.
bool ImmutableAssetStore::validate (juce::String& error)
{
    const juce::ScopedLock scope (lock);

    if (attempted.load())
    {
        // After a success `lastError` is empty, so this also clears what the caller passed in.
        error = lastError;
        return validated.load();
    }

    attempted.store (true);

    if (!runValidation (error))
    {
        lastError = error;
        return false;
    }

    lastError.clear();
    error.clear();
    // Stored last, with release order: a thread that sees true through an acquire load also sees
    // the layouts written during the check.
    validated.store (true, std::memory_order_release);
    return true;
}

// Goes from cheap to costly: pack, entry count, record table, entry list and finally the content
// of each record. The first failure ends it with its message in `error`.
bool ImmutableAssetStore::runValidation (juce::String& error)
{
    if (!packIsPlausible (pack))
    {
        error = "Compiled Factory asset pack identity/count mismatch";
        return false;
    }

    const auto archive = openArchive();

    if (archive->getNumEntries() != (int) (pack.recordCount * entriesPerRecord))
    {
        error = "Compiled Factory asset inventory mismatch";
        return false;
    }

    // Inserting tells at once whether a value was there before. An ID used twice, or an archive
    // path shared by two records or by a WAV and its settings, is refused.
    std::set<juce::String> ids, expectedEntries;

    for (const auto& record : records())
    {
        if (!recordIsWellFormed (record) || !ids.insert (record.contentId).second ||
            !expectedEntries.insert (record.wavEntryPath).second ||
            !expectedEntries.insert (record.settingsEntryPath).second)
        {
            error = "Invalid compiled Factory asset specification";
            return false;
        }
    }

    // The archive has as many entries as there are expected names. If no name repeats and each is
    // expected, none can be missing either, so no separate search for absent entries is needed.
    std::set<juce::String> seenEntries;

    for (int i = 0; i < archive->getNumEntries(); ++i)
    {
        const auto* entry = archive->getEntry (i);

        if (entry == nullptr || entry->isSymbolicLink || !seenEntries.insert (entry->filename).second ||
            expectedEntries.count (entry->filename) == 0 || entry->uncompressedSize < 1 ||
            (uint64_t) entry->uncompressedSize > largestEntryBytes)
        {
            error = "Unexpected compiled Factory archive entry";
            return false;
        }
    }

    RecordBuffers buffers;

    for (const auto& record : records())
        if (!checkRecordContent (*archive, record, buffers, error))
            return false;

    return true;
}

// Follows one record from stored bytes to usable table: digests of both files, settings against
// the record, decoded samples against their own digest, and last the layout. A record's layout is
// kept only when all of these agree.
bool ImmutableAssetStore::checkRecordContent (juce::ZipFile& archive,
                                              const AssetRecord& record,
                                              RecordBuffers& buffers,
                                              juce::String& error)
{
    if (!readVerifiedEntryInto (archive, record.wavEntryPath, record.wavSize, record.wavDigest, buffers.wav, error) ||
        !readVerifiedEntryInto (archive,
                                record.settingsEntryPath,
                                record.settingsSize,
                                record.settingsDigest,
                                buffers.settings,
                                error))
        return false;

    if (!settingsMatch (buffers.settings, record))
    {
        error = "Compiled Factory settings mismatch";
        return false;
    }

    auto& samples = buffers.samples;
    double sampleRate = 0.0;

    if (!decodeCollectionWavThrough (buffers.wav, buffers.audio, samples, sampleRate, error))
        return false;

    // The sample count is multiplied in 64 bits: 2048 * 64 = 131072. The digest covers the decoded
    // samples, so a decoder that yields other values is noticed even though the file's bytes were
    // right.
    if (sampleRate != record.sampleRate || (int64_t) samples.size() != (int64_t) record.frameSize * record.frameCount ||
        sha256OfSamples (samples) != record.decodedAudioDigest)
    {
        error = "Compiled Factory decoded audio mismatch";
        return false;
    }

    // The layout is detected from the audio alone and must agree with the record, because
    // `buildBank` later cuts the frames by this result.
    const auto layout = detectWavetableLayout (samples);

    if (layout.frameSize != record.frameSize || layout.frames != record.frameCount ||
        layout.sourceFrames != record.frameCount || layout.sampledAudio != record.sampledAudio)
    {
        error = "Compiled Factory native detected layout mismatch";
        return false;
    }

    layouts.emplace (record.contentId, layout);
    return true;
}

// Reads into its own block and moves it over at the end, so the caller's `bytes` are untouched
// when the entry fails a check.
bool ImmutableAssetStore::readVerifiedEntry (juce::ZipFile& archive,
                                             const juce::String& entryPath,
                                             uint64_t expectedSize,
                                             const juce::String& expectedDigest,
                                             juce::MemoryBlock& bytes,
                                             juce::String& error)
{
    juce::MemoryBlock read;

    if (!readVerifiedEntryInto (archive, entryPath, expectedSize, expectedDigest, read, error))
        return false;

    bytes = std::move (read);
    return true;
}

// Works without the lock, since the records do not change. The result points into the pack's
// record table, so it is valid as long as that table.
const AssetRecord* ImmutableAssetStore::findAsset (const juce::String& contentId) const
{
    if (!validated.load (std::memory_order_acquire))
        return nullptr;

    for (const auto& record : records())
        if (contentId == record.contentId)
            return &record;

    return nullptr;
}

// Tells the two reasons for a null result apart in `error`: a store that is not validated and an
// ID that is not in the pack.
const AssetRecord* ImmutableAssetStore::findValidatedAsset (const juce::String& contentId, juce::String& error) const
{
    if (!isValidated())
    {
        error = notValidatedMessage;
        return nullptr;
    }

    const auto* record = findAsset (contentId);
    if (record == nullptr)
        error = unknownAssetMessage;

    return record;
}

// Both files are checked against their digests again on this read. The WAV comes first, so when
// only the settings fail, `wav` has already been replaced.
bool ImmutableAssetStore::readAssetFiles (const juce::String& contentId,
                                          juce::MemoryBlock& wav,
                                          juce::MemoryBlock& settings,
                                          juce::String& error)
{
    const juce::ScopedLock scope (lock);
    const auto* record = findValidatedAsset (contentId, error);

    if (record == nullptr)
        return false;

    const auto archive = openArchive();
    return readVerifiedEntry (*archive, record->wavEntryPath, record->wavSize, record->wavDigest, wav, error) &&
           readVerifiedEntry (
               *archive, record->settingsEntryPath, record->settingsSize, record->settingsDigest, settings, error);
}

// The lock is held through the build, so two threads that ask for the same ID get one build and
// share its bank. Loads of other IDs wait meanwhile.
WavetableBankPtr ImmutableAssetStore::loadBank (const juce::String& contentId, juce::String& error)
{
    const juce::ScopedLock scope (lock);
    const auto* record = findValidatedAsset (contentId, error);

    if (record == nullptr)
        return nullptr;

    const auto key = contentId.toStdString();
    WavetableBankPtr bank;

    // An entry may remain in the map with an empty pointer after its bank was released, so finding
    // the key alone is not enough.
    if (const auto held = banks.find (key); held != banks.end() && held->second.bank != nullptr)
    {
        bank = held->second.bank;
        // `askCount` grows with each served request and acts as a clock: the highest number marks
        // the bank asked for most recently.
        held->second.lastAsked = ++askCount;
    }
    else
    {
        // Banks nobody wants any more go first, so the new one can take their memory.
        releaseIdleBanks();
        bank = buildBank (*record, key, error);
        // Returns before the map is touched, so a failed build leaves no entry and the next
        // request tries again.
        if (bank == nullptr)
            return nullptr;
        banks[key] = { bank, ++askCount };
        error.clear();
    }

    // `bank` is held here as well, so the bank asked for is never let go of.
    releaseIdleBanks();
    return bank;
}

// Reads and decodes the WAV anew, cuts it into frames by the layout found during validation and
// builds the mip bank. `loadBank` calls it with the lock held, which also protects `layouts` and
// `buildStarted`.
WavetableBankPtr ImmutableAssetStore::buildBank (const AssetRecord& record, const std::string& key, juce::String& error)
{
    // Runs before any reading, so it reports attempts, including those that fail later. It is
    // called under the store's lock and should return quickly.
    if (buildStarted)
        buildStarted (record.contentId);

    const auto layout = layouts.find (key);

    // A build that runs out of memory fails like any other build: one
    // sentence, and the caller keeps what it had.
    try
    {
        juce::MemoryBlock wav;
        std::vector<float> samples;
        double sampleRate = 0.0;
        const auto archive = openArchive();

        if (!readVerifiedEntry (*archive, record.wavEntryPath, record.wavSize, record.wavDigest, wav, error) ||
            !decodeCollectionWav (wav, samples, sampleRate, error))
            return nullptr;

        if (layout == layouts.end())
        {
            error = "Missing validated Factory frame layout";
            return nullptr;
        }

        auto bank = buildWavetableBank (extractWavetableFrames (samples, layout->second), record.displayName, false);

        if (bank == nullptr)
        {
            error = "Could not construct compiled Factory mip bank";
            return nullptr;
        }

        // Counts finished banks only; failed attempts have already returned.
        bankBuilds.fetch_add (1, std::memory_order_acq_rel);
        return bank;
    }
    catch (const std::bad_alloc&)
    {
        error = "Could not construct compiled Factory mip bank";
        return nullptr;
    }
}

// Lets go of banks that are both older than the most recently requested `keptIdleBanks` and held
// by nobody else. Banks in use elsewhere take up places in that number too, and an old one stays
// until a later call finds it unshared. The caller must hold the lock.
void ImmutableAssetStore::releaseIdleBanks()
{
    std::vector<uint64_t> asked;
    for (const auto& [key, held] : banks)
        if (held.bank != nullptr)
            asked.push_back (held.lastAsked);

    if (asked.size() <= keptIdleBanks)
        return;

    // The oldest request among the kept ones: every bank asked for since stays.
    std::nth_element (asked.begin(), asked.begin() + (keptIdleBanks - 1), asked.end(), std::greater<>());
    // The descending partial sort puts the wanted request number at this index. If `keptIdleBanks`
    // were 2, the numbers 5, 9, 3, 7 would give 7, so the banks numbered 5 and 3 could go.
    const auto oldestKept = asked[keptIdleBanks - 1];
    bool released = false;

    for (auto& [key, held] : banks)
        // use_count is exact here: under the lock nobody can copy the store's
        // pointer, and a count of one means nobody else holds a copy.
        if (held.bank != nullptr && held.lastAsked < oldestKept && held.bank.use_count() == 1)
        {
            // Empties the pointer but keeps the map entry, so the loop's iterators stay valid;
            // `loadBank` fills the entry again on demand.
            held.bank.reset();
            released = true;
        }

#if defined(__GLIBC__)
    // glibc may keep freed memory in its heap; this asks it to return unused pages to the system,
    // and only when a bank was really released.
    if (released)
        malloc_trim (0);
#endif
}

void ImmutableAssetStore::setBuildStartedCallbackForTesting (std::function<void (const juce::String&)> callback)
{
    // The same lock as in `loadBank`, so a swap waits for a running build and never replaces the
    // callback during its call. An empty function turns it off.
    const juce::ScopedLock scope (lock);
    buildStarted = std::move (callback);
}

//==============================================================================
namespace
{
// A null `store` means that no replacement is set and the embedded store is used. The mutex guards
// this pointer, not the store behind it.
struct StoreOverride
{
    std::mutex mutex;
    std::shared_ptr<ImmutableAssetStore> store;
};

StoreOverride& storeOverride()
{
    static StoreOverride instance;
    return instance;
}

const std::shared_ptr<ImmutableAssetStore>& embeddedStore()
{
    // Created on first use and shared from then on, so the embedded pack is validated at most once
    // per process. Creating it does not validate it.
    static const auto embedded = std::make_shared<ImmutableAssetStore> (factoryResources::collectionPack());
    return embedded;
}
} // namespace

// Goes straight to the embedded store, even while a test replacement is set.
bool validateEmbeddedAssetStore (juce::String& error)
{
    return embeddedStore()->validate (error);
}

std::shared_ptr<ImmutableAssetStore> getValidatedAssetStore (juce::String& error)
{
    auto store = embeddedStore();

    {
        // The mutex is held just long enough to copy the pointer. Validation runs after this
        // block, so a long first check does not hold up others who need the override.
        auto& replaced = storeOverride();
        const std::lock_guard<std::mutex> scope (replaced.mutex);
        if (replaced.store != nullptr)
            store = replaced.store;
    }

    // The returned pointer shares ownership, so a replaced store lives on until its last user lets
    // go.
    return store->validate (error) ? store : nullptr;
}

// Passing null brings the embedded store back for later calls.
void setAssetStoreForTesting (std::shared_ptr<ImmutableAssetStore> store)
{
    auto& replaced = storeOverride();
    const std::lock_guard<std::mutex> scope (replaced.mutex);
    replaced.store = std::move (store);
}

bool decodeCollectionWav (const juce::MemoryBlock& wav,
                          std::vector<float>& samples,
                          double& sampleRate,
                          juce::String& error)
{
    // A single decode has no buffer to reuse, so it brings its own and drops it on return.
    juce::AudioBuffer<float> audio;
    return decodeCollectionWavThrough (wav, audio, samples, sampleRate, error);
}

} // namespace velmor::factoryCollection

namespace velmor
{

// Forwards to `loadBank`, so null means failure with the reason in `error`, and the store must
// have been validated before.
WavetableBankPtr loadCompiledFactoryBank (factoryCollection::ImmutableAssetStore& store,
                                          const juce::String& contentId,
                                          juce::String& error)
{
    return store.loadBank (contentId, error);
}

} // namespace velmor
