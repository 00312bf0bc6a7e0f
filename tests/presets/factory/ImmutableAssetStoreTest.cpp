/*
 * Checks the compiled Factory collection from the whole pack down to single entries and samples.
 * The first tests share the process's validated store and compare its records, decoded tables and
 * banks with fixed expectations. The later ones build a CollectionPackCopy, change it, take a pack
 * from it and give that to a store of their own, so a failure cannot spread. A store has to be
 * validated before it hands out files or banks, and it keeps its first verdict. The remaining
 * tests cover WAV decoding, reading one archive entry, and the SHA-256 text helpers.
 */
#include "presets/factory/ImmutableAssetStore.h"
#include "FactoryContentTestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace
{

using velmor::factoryCollection::AssetRecord;
using velmor::factoryCollection::ImmutableAssetStore;
using velmor::test::CollectionPackCopy;

/** The names and confidences (to four places) the collection's table gives, in table order. */
const std::pair<const char*, double> expectedTables[] = {
    { "Amber Bloom", 0.9141 },  { "Circuit Ribbon", 0.8592 }, { "Cobalt Weave", 0.8576 },  { "Dark Lens", 0.8416 },
    { "Drift Reed", 0.8846 },   { "Halo Shards", 0.8388 },    { "Ice Teeth", 0.8753 },     { "Loom Voices", 0.8258 },
    { "Lunar Chimes", 0.9122 }, { "Magnet Width", 0.9787 },   { "Mirage Notch", 0.8631 },  { "Nocturne Air", 0.9903 },
    { "Orbit Breath", 0.8421 }, { "Prism Bow", 0.8299 },      { "Ribbon Vowels", 0.8166 }, { "Sand Loom", 0.9863 },
    { "Solar Alloy", 0.8501 },  { "Tidal Comb", 0.8496 },     { "Vapor Wound", 0.9070 },   { "Vesper Alloy", 0.8624 },
};

std::shared_ptr<ImmutableAssetStore> realStore()
{
    // A failure is recorded here but does not end the calling test, because ASSERT cannot be used
    // in a function that returns a value. Callers therefore assert on the pointer before they use
    // it.
    juce::String error;
    auto store = velmor::factoryCollection::getValidatedAssetStore (error);
    EXPECT_NE (store, nullptr) << error;
    return store;
}

std::vector<float> decodedTable (ImmutableAssetStore& store, const AssetRecord& record)
{
    // Takes the same two steps as a bank load would need, reading the entry by its ID and then
    // decoding it. After a failure the samples may be empty, so a caller has to check the size
    // before indexing frames.
    juce::MemoryBlock wav, settings;
    juce::String error;
    EXPECT_TRUE (store.readAssetFiles (record.contentId, wav, settings, error)) << error;
    std::vector<float> samples;
    double rate = 0.0;
    EXPECT_TRUE (velmor::factoryCollection::decodeCollectionWav (wav, samples, rate, error)) << error;
    return samples;
}

// Gives the root mean square difference of two frames of 2048 samples. Frame f starts at sample f
// * 2048, so frame 63 starts at 129,024 and ends with the table's 131,072nd sample. Two frames
// that differ merely in level come out at about 0.
double frameDistance (const std::vector<float>& table, int a, int b)
{
    // Each frame is compared at its own peak, as the bank builder normalises frames.
    const auto frame = [&] (int f) { return table.data() + (size_t) f * 2048; };
    const auto peak = [&] (const float* x)
    {
        // Starting just above zero keeps the division below defined for a silent frame.
        float p = 1.0e-9f;
        for (int i = 0; i < 2048; ++i)
            p = std::max (p, std::abs (x[i]));
        return p;
    };
    const auto *x = frame (a), *y = frame (b);
    const auto px = peak (x), py = peak (y);
    double sum = 0.0;
    for (int i = 0; i < 2048; ++i)
        sum += std::pow (x[i] / px - y[i] / py, 2.0);
    return std::sqrt (sum / 2048.0);
}

//==============================================================================
TEST (AssetStore, TheEmbeddedCollectionValidatesAndListsItsTwentyTablesInOrder)
{
    const auto store = realStore();
    ASSERT_NE (store, nullptr);
    // The sizes must agree before the loop, which uses one index for both tables.
    ASSERT_EQ (store->records().size(), std::size (expectedTables));

    for (size_t i = 0; i < store->records().size(); ++i)
    {
        const auto& record = store->records()[i];
        EXPECT_STREQ (record.displayName, expectedTables[i].first);
        // Half a unit of the fourth decimal place, which is as far as the rounded values in the
        // table can be off.
        EXPECT_NEAR (record.confidence, expectedTables[i].second, 0.00005) << record.displayName;
        // The ID is the prefix followed by the WAV's digest, so a table with other bytes
        // necessarily has another ID.
        EXPECT_EQ (juce::String (record.contentId), "factory:collection:v1:" + juce::String (record.wavDigest));
        EXPECT_TRUE (velmor::isSha256Hex (record.wavDigest));
        // isSha256Hex accepts capitals too, so the lower-case form needs a check of its own. IDs
        // are compared exactly and are built from this text.
        EXPECT_EQ (juce::String (record.wavDigest), juce::String (record.wavDigest).toLowerCase());
        EXPECT_EQ (juce::String (record.wavEntryPath), "Wavetables/" + juce::String (record.wavDigest) + ".wav");
        EXPECT_EQ (record.frameSize, 2048);
        // 64 frames of 2048 samples make the 131,072 samples that the size below is based on.
        EXPECT_EQ (record.frameCount, 64);
        EXPECT_EQ (record.wavSize, 524346u) << "mono 32-bit float, 131,072 samples and a 58-byte header";
    }

    // The old text must be gone after a success, so callers can reuse one string for several
    // calls.
    juce::String error = "kept";
    EXPECT_TRUE (store->validate (error));
    EXPECT_TRUE (error.isEmpty());
}

TEST (AssetStore, EveryTableIsItsOwnMorph)
{
    const auto store = realStore();
    ASSERT_NE (store, nullptr);
    std::vector<std::vector<float>> tables;

    for (const auto& record : store->records())
    {
        tables.push_back (decodedTable (*store, record));
        // Asserted before frameDistance, which indexes up to frame 63 without checking the size.
        ASSERT_EQ (tables.back().size(), 131072u);
        EXPECT_GT (frameDistance (tables.back(), 0, 63), 0.1) << record.displayName << ": first and last frame alike";
        // In a gradual morph, frames 31 and 32 in the middle differ less than frames 0 and 63. A
        // table of unrelated frames would tend to fail here.
        EXPECT_LT (frameDistance (tables.back(), 31, 32), frameDistance (tables.back(), 0, 63))
            << record.displayName << ": neighbouring frames are further apart than the ends";
    }

    // Compares each pair once, 190 for twenty tables. Equality is exact, so this catches a table
    // entered twice under two names, not tables that merely sound alike.
    for (size_t a = 0; a < tables.size(); ++a)
        for (size_t b = a + 1; b < tables.size(); ++b)
            EXPECT_NE (tables[a], tables[b])
                << store->records()[a].displayName << " / " << store->records()[b].displayName;
}

TEST (AssetStore, FindsAssetsByExactIdOnly)
{
    const auto store = realStore();
    ASSERT_NE (store, nullptr);
    const juce::String id = store->records()[0].contentId;

    // Compares addresses: the result points into the store's own records and is no copy, so it
    // must not outlive the store.
    EXPECT_EQ (store->findAsset (id), &store->records()[0]);
    // Just the digest part is put in capitals. It is the same number, but the lookup compares text
    // and must not find it.
    EXPECT_EQ (store->findAsset ("factory:collection:v1:" + juce::String (store->records()[0].wavDigest).toUpperCase()),
               nullptr);
    EXPECT_EQ (store->findAsset (id + " "), nullptr);

    juce::MemoryBlock wav, settings;
    juce::String error;
    EXPECT_FALSE (store->readAssetFiles ("factory:collection:v1:nothing", wav, settings, error));
    EXPECT_EQ (error, "Unknown compiled Factory asset ID");
}

TEST (AssetStore, BuildsEachBankOnceWithItsDisplayName)
{
    const auto store = realStore();
    ASSERT_NE (store, nullptr);
    const auto& record = store->records()[3];
    juce::String error;

    const auto bank = velmor::loadCompiledFactoryBank (*store, record.contentId, error);
    ASSERT_NE (bank, nullptr) << error;
    EXPECT_EQ (bank->frameCount(), 64);
    EXPECT_EQ (bank->name, record.displayName);
    // The same pointer comes back, so the second request is served by the bank already built and
    // not by another decode.
    EXPECT_EQ (velmor::loadCompiledFactoryBank (*store, record.contentId, error), bank);

    EXPECT_EQ (velmor::loadCompiledFactoryBank (*store, "factory:collection:v1:unknown", error), nullptr);
    EXPECT_EQ (error, "Unknown compiled Factory asset ID");
}

TEST (AssetStore, AStereoWavWithEqualChannelsDecodesLikeItsMonoForm)
{
    // The mean of two equal values of this size is exactly that value, which is why the two
    // results can be compared without a tolerance.
    std::vector<float> samples (4096);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::sin ((float) i * 0.01f) * 0.5f;

    std::vector<float> mono, stereo;
    double rate = 0.0;
    juce::String error;
    ASSERT_TRUE (
        velmor::factoryCollection::decodeCollectionWav (velmor::test::floatWav ({ samples }), mono, rate, error))
        << error;
    ASSERT_TRUE (velmor::factoryCollection::decodeCollectionWav (
        velmor::test::floatWav ({ samples, samples }), stereo, rate, error))
        << error;
    EXPECT_EQ (mono, stereo);
    EXPECT_EQ (rate, 48000.0);
}

TEST (AssetStore, DecodingRefusesBadWavs)
{
    std::vector<float> samples (1000, 0.25f);
    samples[500] = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> out;
    double rate = 0.0;

    // A value of this run at one place: the first, the last of an odd count, inside.
    const auto runWith = [] (size_t count, size_t place, float value)
    {
        // Builds a channel of -0.5 with one sample replaced. Place 0 and place count - 1 are the
        // ends, where a check working in blocks could miss a value; 1001 and 3 are odd, so their
        // last sample has no partner.
        std::vector<float> run (count, -0.5f);
        run[place] = value;
        return run;
    };
    constexpr auto infinity = std::numeric_limits<float>::infinity();
    constexpr auto largest = std::numeric_limits<float>::max();
    const std::vector<float> quiet (1001, 0.25f);

    // The limit is 131,072 samples, so 131,073 are refused as a header error, as are three
    // channels. In stereo the mean is judged: infinity and -infinity give NaN, and two copies of
    // the largest float overflow when added, although their true mean would fit. The largest float
    // and its negative cancel to 0 and pass, and the largest float alone is finite and passes too.
    const std::pair<juce::MemoryBlock, const char*> cases[] = {
        { velmor::test::bytesOf ("RIFF but no wave"), "Invalid compiled Factory WAV header" },
        { velmor::test::floatWav ({ std::vector<float> (131073, 0.1f) }), "Invalid compiled Factory WAV header" },
        { velmor::test::floatWav ({ samples, samples, samples }), "Invalid compiled Factory WAV header" },
        { velmor::test::floatWav ({ samples }), "Nonfinite compiled Factory WAV audio" },
        { velmor::test::floatWav ({ runWith (1001, 0, -infinity) }), "Nonfinite compiled Factory WAV audio" },
        { velmor::test::floatWav ({ runWith (1001, 1000, infinity) }), "Nonfinite compiled Factory WAV audio" },
        { velmor::test::floatWav ({ runWith (3, 2, std::numeric_limits<float>::quiet_NaN()) }),
          "Nonfinite compiled Factory WAV audio" },
        // Stereo: the mean of the two channels is what must be finite.
        { velmor::test::floatWav ({ quiet, runWith (1001, 1000, infinity) }), "Nonfinite compiled Factory WAV audio" },
        { velmor::test::floatWav ({ runWith (1001, 7, infinity), runWith (1001, 7, -infinity) }),
          "Nonfinite compiled Factory WAV audio" },
        { velmor::test::floatWav ({ runWith (1001, 999, largest), runWith (1001, 999, largest) }),
          "Nonfinite compiled Factory WAV audio" },
        { velmor::test::floatWav ({ runWith (1001, 999, largest), runWith (1001, 999, -largest) }), "" },
        { velmor::test::floatWav ({ runWith (1001, 1000, largest) }), "" },
    };

    for (const auto& [wav, message] : cases)
    {
        juce::String error;
        // An empty message marks a case that must succeed, so the result and the text are checked
        // against the same entry.
        EXPECT_EQ (velmor::factoryCollection::decodeCollectionWav (wav, out, rate, error),
                   juce::String (message).isEmpty())
            << message;
        EXPECT_EQ (error, message);
    }
}

//==============================================================================
// Generated copies of the pack, each changed in one way, in stores of their own.

class AssetStoreCorruption : public ::testing::TestWithParam<velmor::test::Corruption>
{
};

TEST_P (AssetStoreCorruption, FailsWithItsMessageAndStaysFailed)
{
    CollectionPackCopy copy;
    GetParam().change (copy);
    // Taken after the change, so the pack describes the changed copy. The copy and the pack are
    // declared before the store and therefore outlive it.
    const auto pack = copy.pack();
    ImmutableAssetStore store (pack);

    juce::String error;
    EXPECT_FALSE (store.validate (error));
    EXPECT_EQ (error, GetParam().message);
    // After a failure even a record that is itself intact can no longer be found.
    EXPECT_EQ (store.findAsset (pack.records[0].contentId), nullptr);

    // A fresh string shows that the second call reports the message again and does not merely
    // leave the old one standing.
    juce::String again;
    EXPECT_FALSE (store.validate (again));
    EXPECT_EQ (again, GetParam().message);

    juce::MemoryBlock wav, settings;
    // From here the text is about the state of the store, not the cause of the failure; the cause
    // is reported by validate alone.
    EXPECT_FALSE (store.readAssetFiles (pack.records[0].contentId, wav, settings, again));
    EXPECT_EQ (again, "Compiled Factory asset store is not validated");
    EXPECT_EQ (store.loadBank (pack.records[0].contentId, again), nullptr);
    EXPECT_EQ (again, "Compiled Factory asset store is not validated");
}

// The corruption's name becomes part of the test name, so each one has to be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P (Cases,
                          AssetStoreCorruption,
                          ::testing::ValuesIn (velmor::test::collectionCorruptions()),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (AssetStore, ChangedBytesWithoutAMatchingDigestFailBeforeTheArchiveIsOpened)
{
    CollectionPackCopy copy;
    auto pack = copy.pack();
    // The pack's archive pointer is read-only, so the bytes are copied into a vector that can be
    // changed.
    std::vector<char> bytes (static_cast<const char*> (pack.archive),
                             static_cast<const char*> (pack.archive) + pack.archiveSize);
    // Flips one bit in the middle. The size stays equal, so the digest is what gives the change
    // away.
    bytes[bytes.size() / 2] ^= 1;
    // The store now reads from this vector, which must live as long as the store and must not be
    // resized.
    pack.archive = bytes.data();

    ImmutableAssetStore store (pack);
    juce::String error;
    EXPECT_FALSE (store.validate (error));
    EXPECT_EQ (error, "Compiled Factory asset pack identity/count mismatch");

    // The verdict holds: undoing the change does not make the store check again.
    bytes[bytes.size() / 2] ^= 1;
    EXPECT_FALSE (store.validate (error));
    EXPECT_EQ (error, "Compiled Factory asset pack identity/count mismatch");

    // An untouched archive with a table one record short of twenty: the count is checked as well
    // as the bytes.
    auto shortTable = copy.pack();
    shortTable.recordCount = 19;
    ImmutableAssetStore nineteen (shortTable);
    EXPECT_FALSE (nineteen.validate (error));
    EXPECT_EQ (error, "Compiled Factory asset pack identity/count mismatch");
}

TEST (AssetStore, ReadsOneEntryOnlyWhenItsSizeAndDigestHold)
{
    const auto content = velmor::test::bytesOf ("twelve bytes");
    const auto digest = velmor::sha256Hex (content);
    const auto archiveBytes = velmor::test::writeArchive ({ { "a.bin", content } });
    // The stream reads archiveBytes in place without copying, so that block has to outlive the
    // archive. The ZipFile owns the stream and deletes it.
    juce::ZipFile archive (new juce::MemoryInputStream (archiveBytes, false), true);

    struct Case
    {
        const char* path;
        uint64_t size;
        juce::String digest;
        const char* message;
    };

    // The content is exactly 12 bytes long. Names are matched with case, sizes of 11 and 0 are
    // both refused, and a digest in capitals is refused although it is the same number. The wrong
    // sizes carry the right digest, so the size check must refuse them by itself.
    const Case cases[] = {
        { "A.bin", 12, digest, "Missing compiled Factory archive entry" },
        { "a.bin", 11, digest, "Compiled Factory archive size mismatch" },
        { "a.bin", 0, digest, "Compiled Factory archive size mismatch" },
        { "a.bin", 12, juce::String::repeatedString ("0", 64), "Compiled Factory asset byte hash mismatch" },
        { "a.bin", 12, digest.toUpperCase(), "Compiled Factory asset byte hash mismatch" },
        { "a.bin", 12, digest, "" },
    };

    for (const auto& c : cases)
    {
        juce::MemoryBlock bytes;
        juce::String error;
        const bool read = ImmutableAssetStore::readVerifiedEntry (archive, c.path, c.size, c.digest, bytes, error);
        EXPECT_EQ (read, juce::String (c.message).isEmpty()) << c.path << " " << c.size;
        EXPECT_EQ (error, c.message);
        if (read)
            EXPECT_EQ (bytes, content);
    }
}

TEST (AssetStore, AnUnchangedCopyValidatesInAStoreOfItsOwn)
{
    CollectionPackCopy copy;
    const auto pack = copy.pack();
    ImmutableAssetStore store (pack);
    juce::String error;
    ASSERT_TRUE (store.validate (error)) << error;

    // The last of the twenty records, so its bank shows that validation went through to the end of
    // the table.
    const auto bank = store.loadBank (pack.records[19].contentId, error);
    ASSERT_NE (bank, nullptr) << error;
    EXPECT_EQ (bank->name, "Vesper Alloy");
}

/** A mono 48 kHz PCM WAV of the samples at this bit depth, in memory. */
juce::MemoryBlock pcmWav (const std::vector<float>& samples, int bits)
{
    juce::MemoryBlock bytes;
    juce::AudioBuffer<float> audio (1, (int) samples.size());
    audio.copyFrom (0, 0, samples.data(), (int) samples.size());

    juce::WavAudioFormat wav;
    // The writer takes over the memory stream and deletes it when it is destroyed itself.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::MemoryOutputStream (bytes, false), 48000.0, 1, bits, {}, 0));
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    // Destroying the writer completes the WAV header and trims the block to the written length, so
    // it has to happen before the bytes are returned.
    writer.reset();
    return bytes;
}

/** Puts a 24-bit form of a record's table in its place: a shorter WAV entry
    than the others, with every digest (the decoded one too) moved along. */
void giveTableIn24Bits (CollectionPackCopy& copy, size_t index)
{
    std::vector<float> samples;
    double rate = 0.0;
    juce::String error;
    ASSERT_TRUE (velmor::factoryCollection::decodeCollectionWav (
        copy.entryNamed (copy.record (index).wavEntryPath).bytes, samples, rate, error))
        << error;

    // At three bytes a sample, 131,072 samples take 393,216 bytes in place of 524,288.
    const auto wav = pcmWav (samples, 24);
    // Has to come before replaceWav, while the record still gives the old size.
    ASSERT_LT (wav.getSize(), copy.record (index).wavSize);
    // Decodes the new WAV into the same vector: rounding to 24 bits can change the samples, so the
    // decoded digest below must come from these and not from the original ones.
    ASSERT_TRUE (velmor::factoryCollection::decodeCollectionWav (wav, samples, rate, error)) << error;
    copy.replaceWav (index, wav);
    copy.setText (index,
                  &AssetRecord::decodedAudioDigest,
                  juce::String (velmor::sha256Hex (samples.data(), samples.size() * sizeof (float))));
}

/** Makes a record's settings entry longer than the others (an attribute the check does not read). */
void lengthenSettings (CollectionPackCopy& copy, size_t index)
{
    const auto& record = copy.record (index);
    // Keeps the values that are compared with the record, the confidence among them, and adds just
    // the note, so the settings still fit and are merely longer.
    copy.replaceSettings (index,
                          velmor::test::settingsWith (
                              "version=\"2\" frameSize=\"2048\" sourceFrames=\"64\" frames=\"64\" "
                              "sampleRate=\"48000.0\" confidence=\"" +
                              juce::String (record.confidence, 9) +
                              "\" sampledAudio=\"0\" note=\"a settings text longer than the others\""));
}

// Every record is read and decoded through blocks that the records before it
// filled: entries shorter or longer than the ones before must be checked at
// their own size, and a record refused after such a neighbour keeps its
// message.
TEST (AssetStore, EntriesOfOtherSizesAmongTheRecordsAreCheckedAtTheirOwnSize)
{
    struct Case
    {
        const char* name;
        std::function<void (CollectionPackCopy&)> change;
        const char* message; ///< empty: the copy validates
    };

    // Records are checked in table order, so each failing case places the unusual entry directly
    // before the faulty one. A check that still used the neighbour's size or leftover bytes would
    // then give a wrong verdict or another message.
    const Case cases[] = {
        { "shorter table in the middle", [] (CollectionPackCopy& c) { giveTableIn24Bits (c, 4); }, "" },
        { "shorter first and last table",
          [] (CollectionPackCopy& c)
          {
              // The first table has no predecessor and the last no successor, so both ends of the
              // run are covered.
              giveTableIn24Bits (c, 0);
              giveTableIn24Bits (c, 19);
          },
          "" },
        { "longer settings before shorter ones", [] (CollectionPackCopy& c) { lengthenSettings (c, 2); }, "" },
        { "longer settings and a shorter table after them",
          [] (CollectionPackCopy& c)
          {
              lengthenSettings (c, 0);
              giveTableIn24Bits (c, 1);
          },
          "" },
        { "changed bytes right after a shorter table",
          [] (CollectionPackCopy& c)
          {
              giveTableIn24Bits (c, 3);
              // Byte 60 lies just past the 58-byte header, among the samples. The entry's digest
              // in the record is left as it was, so the byte check must fail before anything is
              // decoded.
              static_cast<char*> (c.entryNamed (c.record (4).wavEntryPath).bytes.getData())[60] ^= 1;
          },
          "Compiled Factory asset byte hash mismatch" },
        { "settings unlike their record after longer ones",
          [] (CollectionPackCopy& c)
          {
              lengthenSettings (c, 5);
              // The expected message is the settings one, not the byte hash one: the entry passes
              // its digest and fails when its values are compared with the record.
              c.replaceSettings (6, "<VelmoraWavetable version=\"2\"/>");
          },
          "Compiled Factory settings mismatch" },
        { "samples unlike their digest after a shorter table",
          [] (CollectionPackCopy& c)
          {
              giveTableIn24Bits (c, 8);
              // The WAV still matches its own digest here; the samples decoded from it are what no
              // longer fit.
              c.setText (9, &AssetRecord::decodedAudioDigest, juce::String::repeatedString ("0", 64));
          },
          "Compiled Factory decoded audio mismatch" },
    };

    for (const auto& c : cases)
    {
        CollectionPackCopy copy;
        c.change (copy);
        // Taken after the change, so the archive as a whole passes its identity check and the
        // fault is found at the record.
        const auto pack = copy.pack();
        ImmutableAssetStore store (pack);

        juce::String error;
        const bool valid = store.validate (error);
        EXPECT_EQ (valid, juce::String (c.message).isEmpty()) << c.name;
        EXPECT_EQ (error, c.message) << c.name;
        if (!valid)
            continue;

        // Every table was checked and laid out: each one's bank can be built.
        for (const auto& record : store.records())
        {
            // Each bank is requested by ID, so a table stored at the wrong place or length would
            // show up here.
            const auto bank = store.loadBank (record.contentId, error);
            ASSERT_NE (bank, nullptr) << c.name << ", " << record.displayName << ": " << error;
            EXPECT_EQ (bank->frameCount(), 64) << c.name << ", " << record.displayName;
        }
    }
}

//==============================================================================
TEST (Sha256Text, DigestsAndTheirForm)
{
    // A null pointer is accepted with a size of 0 and gives the digest of no bytes.
    EXPECT_EQ (velmor::sha256Hex (nullptr, 0), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ (velmor::sha256Hex ("abc", 3), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    // 32 times two characters make the required 64. Capitals are valid here, unlike in the digest
    // comparisons of the store.
    const auto upper = juce::String::repeatedString ("AB", 32);
    EXPECT_TRUE (velmor::isSha256Hex (upper));
    EXPECT_FALSE (velmor::isSha256Hex (upper.dropLastCharacters (1)));
    EXPECT_FALSE (velmor::isSha256Hex (upper + "A"));
    // Replaces one character with "g", so the length stays 64 and the digit check is what refuses
    // it.
    EXPECT_FALSE (velmor::isSha256Hex (upper.replaceSection (5, 1, "g")));
}

} // namespace
