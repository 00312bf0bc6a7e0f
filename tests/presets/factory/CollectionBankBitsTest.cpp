// The bits the collection's banks and the compiled programs render from: the
// band-limited banks of the 20 collection tables, the transform they are made
// with, and every compiled program played as a short chord, each against its
// recorded value. A change to how banks are built, kept or handed out must
// leave all of them as they are.
//
// VELMORA_PRINT_RECORDED_BITS=1 prints the tables below from the current build.

#include "../../engine/voice/OutputHash.h"
#include "engine/sources/WavetableBankBuilder.h"
#include "presets/VelmoraPresetManager.h"
#include "presets/factory/FactoryResources.h"
#include "presets/factory/ImmutableAssetStore.h"
#include "processor/VelmoraAudioProcessor.h"

#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

namespace
{

// Only the presence of the variable counts, so setting it to 0 or to nothing also turns printing
// on. The comparisons with the recorded values are skipped in that mode, so a passing run then
// says nothing about them.
bool printing()
{
    return std::getenv ("VELMORA_PRINT_RECORDED_BITS") != nullptr;
}

/** FNV-1a over every row of every frame, frames and levels in order, the
    copied wrap sample included. */
uint64_t bankHash (const velmor::WavetableBank& bank)
{
    // The hash depends on the order in which values are added. Swapping the frame and level loops
    // would change the recorded numbers although the banks stayed the same.
    voicetest::OutputHash hash;
    for (int f = 0; f < bank.frameCount(); ++f)
        for (int level = 0; level < velmor::WavetableFrame::levelCount; ++level)
        {
            const float* row = bank.row (f, level);
            for (int i = 0; i < velmor::WavetableFrame::rowLength; ++i)
                hash.add (row[i]);
        }
    return hash.value;
}

/** The banks of the collection tables in table order. */
constexpr uint64_t recordedBankHashes[20] = {
    0xa711efb2ae728a2bull, // Amber Bloom
    0x35643e43c260b99aull, // Circuit Ribbon
    0x12627986d4010242ull, // Cobalt Weave
    0x58a37270d1c122a3ull, // Dark Lens
    0x51fe72436cc09161ull, // Drift Reed
    0xf07432b4e4c9c787ull, // Halo Shards
    0x45e81e0def462e98ull, // Ice Teeth
    0xcb1341cc3f2df218ull, // Loom Voices
    0x98ef0ff81a723191ull, // Lunar Chimes
    0x07f92f78dd3898adull, // Magnet Width
    0x6dd6ba10bbf2e044ull, // Mirage Notch
    0xddae5fbd72b9b16full, // Nocturne Air
    0x8515824fbd8b8554ull, // Orbit Breath
    0x3047c8e357823ae0ull, // Prism Bow
    0x9b0fda0044412544ull, // Ribbon Vowels
    0x5d72b0945bb908d6ull, // Sand Loom
    0xde44ddc5663d9f4cull, // Solar Alloy
    0x5dead9a4a5fb1355ull, // Tidal Comb
    0xe72a4d4452a4691eull, // Vapor Wound
    0x6c156676446ece77ull, // Vesper Alloy
};

TEST (CollectionBankBits, EveryTableBuildsItsRecordedBank)
{
    // A store of its own, so every bank is built here rather than taken from
    // what earlier tests of the process built.
    velmor::factoryCollection::ImmutableAssetStore store (velmor::factoryResources::collectionPack());
    juce::String error;
    // Assertions are used here because the rest needs a valid pack: going on after a failed
    // validation would report twenty confusing mismatches in place of one cause.
    ASSERT_TRUE (store.validate (error)) << error;
    // The loop below uses one index for the records and for the recorded hashes, so unequal sizes
    // would read past the end of the shorter one or leave hashes unchecked.
    ASSERT_EQ (store.records().size(), std::size (recordedBankHashes));

    for (size_t t = 0; t < store.records().size(); ++t)
    {
        const auto& record = store.records()[t];
        // The bank is requested by the record's content id, while the recorded hash is taken by
        // position. Reordering the tables in the pack therefore fails this test even if no bank
        // changes.
        const auto bank = store.loadBank (record.contentId, error);
        ASSERT_NE (bank, nullptr) << record.displayName << ": " << error;
        const auto hash = bankHash (*bank);
        // Prints a line in the form of the table above. The width of 16 keeps leading zeros, as in
        // 0x07f92f78dd3898ad, and the cast is there because uint64_t need not be the type that the
        // format expects.
        if (printing())
            std::printf ("    0x%016llxull, // %s\n", (unsigned long long) hash, record.displayName);
        else
            EXPECT_EQ (hash, recordedBankHashes[t]) << record.displayName << ": 0x" << std::hex << hash;
    }
}

/** Deterministic values in [-1, 1). */
std::vector<float> noise (size_t count, uint32_t seed)
{
    std::vector<float> values (count);
    for (auto& v : values)
    {
        // Unsigned arithmetic wraps modulo 2^32 by definition, so the sequence is the same on
        // every platform. The recorded hashes rest on these constants, and changing them means
        // recording the values again.
        seed = seed * 1664525u + 1013904223u;
        // The shift leaves 24 bits, 0 to 16777215, which a float holds exactly. Dividing by
        // 8388608, which is 2^23, gives 0 up to just below 2, and subtracting 1 gives -1 up to
        // about 0.9999999. No step rounds, so the values do not depend on the machine's rounding.
        v = (float) (seed >> 8) / 8388608.0f - 1.0f;
    }
    return values;
}

struct TransformCase
{
    // Counts complex values, so the test draws twice as many noise samples.
    size_t length;
    bool inverse;
    uint64_t expected;
};

// The powers of two run from 2 to 4096, and 2048 appears in both directions. For the length of 6
// the recorded hash is that of the unchanged input, so it pins the early return and not a
// transform.
const TransformCase transformCases[] = {
    { 2, false, 0x61fd3ab54ea161ceull },    { 8, true, 0x728cf4f7e2f6dc24ull },
    { 64, false, 0xbc8709d6354266a6ull },   { 256, true, 0x7cd3027f91fd02c9ull },
    { 1024, false, 0x8a2bef3f4d01f26cull }, { 2048, false, 0x696aa65504e708b9ull },
    { 2048, true, 0x6f20803c31e7f005ull },  { 4096, true, 0x37c072add718de09ull },
    { 6, false, 0x7ece452e385baeafull }, // not a power of two: left as it is
};

TEST (CollectionBankBits, TheTransformGivesItsRecordedBits)
{
    for (const auto& c : transformCases)
    {
        // Doubling the length keeps the lowest bit free for the direction: 2048 forward uses seed
        // 4096 and 2048 inverse uses 4097. Two cases of one length thus work on different data.
        const auto values = noise (2 * c.length, (uint32_t) c.length * 2 + (c.inverse ? 1u : 0u));
        std::vector<std::complex<double>> data (c.length);
        // Neighbouring samples form the real and imaginary parts. Widening a float to double is
        // exact, so no rounding enters before the transform.
        for (size_t i = 0; i < c.length; ++i)
            data[i] = { values[2 * i], values[2 * i + 1] };

        // Works in place: the same vector is the input and, after the call, the result that is
        // hashed.
        velmor::transformFft (data, c.inverse);

        voicetest::OutputHash hash;
        for (const auto& value : data)
            for (const double part : { value.real(), value.imag() })
            {
                uint64_t bits = 0;
                // Copies the bit pattern instead of casting the pointer, which would break the
                // aliasing rules. Hashing bits is stricter than comparing values: a change in the
                // last place, or -0.0 in place of 0.0, gives another hash.
                std::memcpy (&bits, &part, sizeof bits);
                // The hash takes 32-bit words, so a double goes in as its low half and then its
                // high half. The order is part of the recorded value.
                hash.addWord ((uint32_t) bits);
                hash.addWord ((uint32_t) (bits >> 32));
            }

        if (printing())
            std::printf ("    { %zu, %s, 0x%016llxull },\n",
                         c.length,
                         c.inverse ? "true" : "false",
                         (unsigned long long) hash.value);
        else
            EXPECT_EQ (hash.value, c.expected)
                << c.length << (c.inverse ? " inverse" : " forward") << ": 0x" << std::hex << hash.value;
    }
}

struct BuiltBankCase
{
    // Used twice: as the name handed to the bank builder and in the failure messages.
    const char* label;
    // One entry for each source frame, giving its number of samples. The lengths within one bank
    // may differ.
    std::vector<size_t> frameLengths;
    bool preserveAmplitude;
    uint64_t expected;
};

TEST (CollectionBankBits, BanksBuiltFromFramesOfAnyLengthKeepTheirRecordedBits)
{
    // The rows cover equal frames, frames of mixed length in one bank and a frame of a single
    // sample. They also cover both settings of preserveAmplitude, though on different frames, so
    // their hashes cannot be compared with one another.
    const BuiltBankCase cases[] = {
        { "three frames of 2048, normalised", { 2048, 2048, 2048 }, false, 0xc5f1bd00346895f8ull },
        { "frames of 600, 2048 and 3000 samples, amplitude kept", { 600, 2048, 3000 }, true, 0x6581b5e6adc3ad50ull },
        { "one frame of one sample", { 1 }, false, 0x3ca2c1a06a781f13ull },
    };

    for (const auto& c : cases)
    {
        std::vector<std::vector<float>> frames;
        // The seed depends on the frame's position, 77, 78 and 79, so frames of equal length still
        // differ. It does not depend on the length: the 600-sample frame holds the first 600
        // samples of the 2048-sample frame in the first case.
        for (size_t f = 0; f < c.frameLengths.size(); ++f)
            frames.push_back (noise (c.frameLengths[f], 77u + (uint32_t) f));

        const auto bank = velmor::buildWavetableBank (frames, c.label, c.preserveAmplitude);
        // Stops the test on a null bank, since the next line dereferences it.
        ASSERT_NE (bank, nullptr) << c.label;
        const auto hash = bankHash (*bank);
        if (printing())
            std::printf ("    0x%016llxull, // %s\n", (unsigned long long) hash, c.label);
        else
            EXPECT_EQ (hash, c.expected) << c.label << ": 0x" << std::hex << hash;
    }
}

//==============================================================================
// Every compiled program, each in a processor reset after its load, plays a
// chord of three notes two octaves apart (so three band levels of each table
// are read) for six blocks and releases it for two.

constexpr double renderRate = 48000.0;
// Eight blocks of 256 make 2048 samples for each channel: 1536 with the notes held, which is 32 ms
// at 48 kHz, and 512 after their release, about 10.7 ms. Changing the rate, the block size or
// either block count changes what is rendered and so the recorded hashes.
constexpr int renderBlock = 256;
constexpr int heldBlocks = 6;
constexpr int releasedBlocks = 2;
constexpr int chordNotes[] = { 36, 60, 84 };

// Returns the whole hash object and not just its value, because the caller also checks whether the
// samples were finite and how high they peaked. The program has to be loaded before the call.
voicetest::OutputHash renderChord (VelmoraAudioProcessor& processor)
{
    // The same processor plays one program after another. Releasing and preparing it again starts
    // the chord from a reset state, so that the tail of the previous program does not get into
    // this one's hash.
    processor.releaseResources();
    processor.prepareToPlay (renderRate, renderBlock);

    juce::AudioBuffer<float> buffer (2, renderBlock);
    juce::MidiBuffer midi;
    voicetest::OutputHash hash;

    for (int block = 0; block < heldBlocks + releasedBlocks; ++block)
    {
        // The buffer keeps its events between iterations. Without this the note-ons of block 0
        // would be sent again with block 1.
        midi.clear();
        for (const int note : chordNotes)
        {
            // Notes start on the first sample of block 0 and end on the first sample of block 6;
            // the other blocks carry no events. The cast of the velocity picks the overload with
            // the MIDI range of 0 to 127 instead of the one that takes a float.
            if (block == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
            if (block == heldBlocks)
                midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
        }
        // processBlock uses the same buffer for input and output, so the last block's sound would
        // otherwise be handed back as input.
        buffer.clear();
        processor.processBlock (buffer, midi);
        // Adds the left and the right sample of one instant before moving on. Hashing one channel
        // after the other would give different values for the same sound.
        for (int i = 0; i < renderBlock; ++i)
            for (int channel = 0; channel < 2; ++channel)
                hash.add (buffer.getSample (channel, i));
    }
    return hash;
}

// The position in the array is the index of the compiled program, so inserting or moving a program
// shifts the entries after it. The written size does not guard against a short list: C++ fills
// missing entries with zero, and those programs would then fail the comparison.
constexpr uint64_t recordedProgramHashes[440] = {
    0x1d768c6847b4b40full, 0x53c7967aa108ee2full, 0xf91c05a24c0f98ebull, 0xc9656e48f7d190cfull, 0x71c6c77e0335257bull,
    0xe957c472647df347ull, 0x44e6ac05f5dd5efbull, 0x457e0ae768525077ull, 0x4f58cb8d20f6d0ebull, 0x84032808e679471full,
    0xb3f646e19b478777ull, 0x7cf00091746e5237ull, 0x753a95adba516213ull, 0xaecdb2d19ddf6c0full, 0x7a17d632f117948bull,
    0xc789de0a64be5f33ull, 0xcfab641c0b873be7ull, 0x66633938b0198a53ull, 0xebaad98fe7393fffull, 0x9e8423889f22540full,
    0xb18e51ca8a17216full, 0xb9bb5635b69d5e37ull, 0xa01054e7a649dd33ull, 0x02b65cbb5da921e7ull, 0x8ca6ae52ef571273ull,
    0xbe9a89c6675a3affull, 0x92147138aca59b47ull, 0x106dc421d69b9703ull, 0x51f584bcba091bcbull, 0x11a521bc464a04d7ull,
    0xf3f17c0bf10145c7ull, 0x800f016b2468d013ull, 0x47f48beab9de82dfull, 0x72063e23325411ffull, 0x7178d566d917c77full,
    0x25899d8630db6d5full, 0xaedb5f3fc8a7a227ull, 0xfdec59c8e2de0a83ull, 0xda88c7a2671f0a07ull, 0xb05b29e2c7e406bfull,
    0x3b17b6c0aa0e1cafull, 0xca3f5d52cac6c937ull, 0x61cf0620b7d1f45full, 0xbbc3297c835c2aa7ull, 0xe121b5ba39ebe7faull,
    0x944ee3f703dfbbdeull, 0x441e0821357fdb0bull, 0x5cbb42b9fe36c6c6ull, 0xc84b45af2acc17c7ull, 0x9c98331436d1983dull,
    0x655835f96b21db30ull, 0xc01c6abbf4dba52bull, 0x5cc0195d31a670f7ull, 0xc8cf924eeeaf215dull, 0x93e80e98acf60769ull,
    0x8086ae3b60deacd3ull, 0x2e5556bd2ae5cb98ull, 0x2dac17e12f188c2full, 0xa4560e88ccc939d0ull, 0x3def4d0a4d409f7bull,
    0xf776f33bf393aa44ull, 0x1d9f34e8f9448620ull, 0x40af753048066711ull, 0xf8f32d885b49065bull, 0xeb411d8c8693fc06ull,
    0x3ef63a87763f29a3ull, 0x77454726240900cbull, 0x1d56a331173dad71ull, 0xf2b0ddf931d7876full, 0xe140543feb017537ull,
    0x7cdbf684ccd3a937ull, 0x8a94c05c83ad19aaull, 0x11d61018c890149bull, 0x20bbde0ad7d4001eull, 0xb0be0718c10ba1a7ull,
    0x48abddaa175a22dbull, 0xdf83cfd4c1874402ull, 0xdc691003ce6ff8cbull, 0x1ac2a7068d2ac9f5ull, 0x1fd7cd0bdefa0cd3ull,
    0x9a4006437a3bf3d2ull, 0x5094bc78afa225a7ull, 0x0d416119993f1de7ull, 0xc72f996a3ad30e68ull, 0x8b32af75a3d4dc2bull,
    0x700e53f708883a4full, 0x0842aff9fde77709ull, 0xbc7aa11742d4f86cull, 0xd961c8889e43be53ull, 0x1974d0505994bf54ull,
    0xa99d133410c885afull, 0x7f78fcfedc643f17ull, 0xbebab64b2e54d187ull, 0xa2342e69a84abc2bull, 0x9a00e1f631239785ull,
    0xa230e7d709068270ull, 0x41efa2eb2a2c3647ull, 0x27279ae0dff4732full, 0xdfdfb801e0b9db65ull, 0xf91c514b92d41adbull,
    0xbd80c555963e996bull, 0x8412e4950fb6c2fcull, 0xe3f181f52c934a23ull, 0x92353148008639a0ull, 0x50cc803f8c4a052bull,
    0x98112ac3716bd6efull, 0xce611fced7fa6fb3ull, 0x456abf121854a178ull, 0x11e1b1c230b6d114ull, 0x52d8349755a381b3ull,
    0x489f28d3f5a9afa6ull, 0x2885b66faaada3e6ull, 0x431b4faead579ee7ull, 0x4a49028dcf2aad7aull, 0x5c8df3d8e42cdc53ull,
    0x2e75ee036441c32bull, 0xb97222b0bca70c83ull, 0xbac5fa22d767c483ull, 0x2edc507ce249e681ull, 0xc3aa61a4a0fd00c5ull,
    0xe00172d1afce9df3ull, 0xdc7e8a106a68b320ull, 0xde937ec2794d65edull, 0x2a6f84890d677e1eull, 0x27b011a147990475ull,
    0x50294de3d77aa70full, 0x0c4ff2ea621dc5f6ull, 0xce2de873018d0e55ull, 0xa198b16a522cbe57ull, 0x9cd8055502f0b50bull,
    0x51426330a2bfe5cbull, 0xef3010f2411f63cfull, 0x3dc4e33e1db31127ull, 0x8b76beb999e5384full, 0xca2186dc652650daull,
    0x8d4d0cb29fdbc85full, 0x99764531c49d02efull, 0xfde92ae42a604debull, 0x608d6ae7a7b26527ull, 0xa83965c2ccdb4e37ull,
    0xa810b04901c2000bull, 0xa9630b3f9454ed95ull, 0x0bdd1fbae9e5ddc3ull, 0xc61234e53cbe4b71ull, 0x128c746ecade98dbull,
    0x0a01a3ac7a1c6c73ull, 0x08d2414bb2774006ull, 0xf3c734449ef881faull, 0x3c0ab3834d2f900full, 0xb5702d194483472dull,
    0xa74dd546c2859d3bull, 0x6352144ee88e2a57ull, 0x3eb46aa1075237f5ull, 0x82a303c35cd57be2ull, 0xdf35a77650ed6675ull,
    0x2f762e46aa6c3d16ull, 0xcc9435bc0d2c91c1ull, 0x54413e403ea423f0ull, 0xec959affea222bffull, 0x7331cbc7fc6e11a7ull,
    0x2848590675a21ab3ull, 0x08cef15b7b0af975ull, 0x15e478e18be2d2d8ull, 0x6b4d24147ebfe69cull, 0x1e78cfa4a586c9b7ull,
    0xb02e5311bd6619e9ull, 0x4d7ac490ca629d64ull, 0x8d8bfe073ad260e5ull, 0xe0e85179eb1c8a08ull, 0xaf49a0c247c854e2ull,
    0x9a4f2b873e3fbdd6ull, 0x9ede78c06e078c29ull, 0xc70a7dc938cf017dull, 0xeafe422e757c4c9bull, 0xff498c290fdeeba3ull,
    0xde0520d5896f0cfeull, 0x69e8ef072066a5dfull, 0x334d11f020b83dc7ull, 0xf436490b1e729badull, 0x0971f10422bd18d2ull,
    0x695fed3bc6f960b4ull, 0x3463c26e54797300ull, 0x4d78ec51fd7c9682ull, 0x6d208cbcf201cadbull, 0x965483f2754e153dull,
    0xc747523c66271d6bull, 0xb9932c188f118e06ull, 0x03962eba34e9883bull, 0x9d2a57c645e37b61ull, 0x8875bd10982cbacaull,
    0xcfa6082954872d55ull, 0x457b89c08bbd6e07ull, 0x3dfa06170dde8a33ull, 0x26b460c2c0520fccull, 0xdd0453c86612a93aull,
    0xc7b5c5b0ae9baf1bull, 0x4b23890db725af5full, 0xa00c7cf076e0f4cdull, 0x834e0e6bd01df091ull, 0xb2e842bfed32054aull,
    0x3b6762ee8d7e3ad8ull, 0xe903115941275a14ull, 0xb48972133a34d205ull, 0xb40a0203a0a96f3cull, 0x179979bea47056eaull,
    0xac438e9b64b2fed2ull, 0x86d3df81a848fc73ull, 0xc2bba902eb07ab8eull, 0x5aed45d296048ebdull, 0x8fa8411c57ce7152ull,
    0xb3fcb8519afeb37bull, 0x1261cbfefabe526eull, 0xcfb25de61b37acd8ull, 0x9d402f475199449eull, 0x0292b1587af92132ull,
    0x68d30cac98cf28e5ull, 0xb817e584e7e237f1ull, 0xf90a8c3ceb0289e3ull, 0xc215d1648d9697faull, 0x21d8daafa2485bcbull,
    0xfc5dc3bbf14c70bfull, 0x449fea275dd099dbull, 0x0608d6db4ad5d77full, 0xd8ec096b63705047ull, 0x0bd4ee569f6e982full,
    0x71e0a5a4ce4ca2c3ull, 0x1befb4633589eca3ull, 0x8b97ebab9b3c2017ull, 0xd034132d6fcb7ebfull, 0x1381556e13f2320full,
    0xa01e232b4595cc47ull, 0xe5fe6bc8dbc335f3ull, 0x5f4f9c4edb6bc9abull, 0x619bbddd30cc1fcfull, 0x8b7f222ca6e9c10bull,
    0xc693b03379451f3bull, 0x09511a901fa93b7bull, 0x4ea60671e167b043ull, 0xbcef5434025f2f37ull, 0xc24bbf06e556c7a3ull,
    0x981c68929eec31b3ull, 0xce27b96ffa12f19bull, 0x6879f5c82301703full, 0xa322416a670e886bull, 0x43e4a4c7062779b3ull,
    0x8bb756978601a082ull, 0xe937edb65372cd7full, 0xd18276ecc4a239e7ull, 0x2a087fb20a455316ull, 0xc2e69d1ae631927full,
    0xb66528f1f6d8526full, 0x1694d9875fcb856eull, 0xcd829f82a12492e5ull, 0xd1213b36b059bf55ull, 0xd6e8dfa1f1fac03full,
    0x043a51f8655c3a1full, 0x36486bb3371ca8b7ull, 0xfaf5e62c783a8a3bull, 0x6da98aa42af02b83ull, 0x1a47923ce5d94a76ull,
    0xe847d86406af1533ull, 0x47836ac4ab707cc6ull, 0x229b7b4e6bf069b3ull, 0xc44fb7290e6ab001ull, 0x277bfb4958ef36cbull,
    0x55b9559262e890abull, 0x502e145ec10fb86full, 0x4798a74d0434f643ull, 0xc3758a393c3bd227ull, 0x317ab747e909491full,
    0x9b7deeb977cf7b7full, 0xadd86105917dfbbfull, 0xc7109837afc9fdf3ull, 0x4a286f2c5a3d7383ull, 0x030e6c2fba14baebull,
    0x0c4ee6779167f54bull, 0x530fd1e40226cb03ull, 0x1a3ded2726a7b2f3ull, 0x0b3167dcde17f703ull, 0x6a84d39678f4ec27ull,
    0xef6b243de74d120full, 0x299bc4f978a5d1cfull, 0x5f7e180f95618db7ull, 0x49d75ce15c0d4347ull, 0xdc0ab464e43d961full,
    0x9f66f03a1b14ed5bull, 0xfef7873097dac56bull, 0x8f8fe9a11f88456eull, 0xe571ff7bee2f4b43ull, 0x479e4861c501814bull,
    0x8d9c7feb31537b07ull, 0xc3691080bdcf71c7ull, 0xbfd810dc7ab956fbull, 0x132475abda03115aull, 0x0ccc4a3f1b52ea67ull,
    0x2251114a33cb24aaull, 0x8643f79cfe8fb3c7ull, 0x4d67616029a09c23ull, 0x10261522c40d88b5ull, 0x1d1860417ba04d22ull,
    0xe241261996ff2603ull, 0x663515ed571c3ad5ull, 0x01de1e82e754f6d3ull, 0x6b32b1abb30a5523ull, 0x28897adf231f1387ull,
    0xe5b483b111783da2ull, 0x7768628f563df14full, 0x9ccf460c47eb6d0bull, 0xe4e7092542321c6bull, 0xe79b4d3f836a5396ull,
    0x9ea3840eb18a7a0eull, 0x1b9b8f472b022d6dull, 0x5ed1b04c54628547ull, 0xf57388ce25f60e05ull, 0x46c96ef1f053ecf7ull,
    0x26577c95e8977735ull, 0xde45a8897c5b432full, 0x218fa2b50e8c3493ull, 0x0195c640fb875ec3ull, 0xea99c5ad01e70e8full,
    0x6a2c608888100ba0ull, 0x8cdacb4ab68f4d9full, 0x3f2d2bdac2ea34cfull, 0xf635a094ca9bd3e7ull, 0x767b25a429406b81ull,
    0x53511c297b890d90ull, 0x052f545857254477ull, 0x6a87f674117dfb3bull, 0x2873a4a54ddb2e6bull, 0x15a8b04a3d880e0full,
    0x0e5fe926a4df51bfull, 0xa43f0f0f4fef2e27ull, 0x97e46ac40e6a4743ull, 0xf809abce50fedf1full, 0x037fb91aafbb8b2full,
    0xeb202706d633fa6full, 0xd9cf1a8c0040699full, 0x51cbf459dd3ad1cfull, 0xa55c0ccef8df366bull, 0x389d1b94eb295953ull,
    0xe168f4a035f3afbbull, 0xe1e743d4998702dbull, 0xab6957f5b1367c97ull, 0x78815faac112c43bull, 0x442f1dab5cf2b41bull,
    0x653b87447f656a8bull, 0x3d3f94e04a1087c7ull, 0x78b5ca067c69daefull, 0x907acb744acb68f7ull, 0x94512e0855ab335bull,
    0x15dba070a6bc7643ull, 0x9b5c1a88e17811bbull, 0x5e19809b44d58c07ull, 0x29e452aba40ee57full, 0xcbc66a2bff9d8a67ull,
    0x603598789bbf00d7ull, 0x82420c8806fe2297ull, 0xfb0de62645e330cbull, 0x4486d3db9c1a705bull, 0x0214fab9ba92ee7full,
    0x0b5674f66bccca43ull, 0x14f9c0aa8a7a5bafull, 0x913a21f2d2115897ull, 0xe95eb67b9695ab07ull, 0x0ed84d5e1832ac4full,
    0xc0d07e2573bf142full, 0x4181935749966227ull, 0x224284ce9298948bull, 0xf13b02745565fb7bull, 0x8aa8334095bf6a0bull,
    0x3d0f8248fef49b6full, 0x197e85eb16f9b927ull, 0x531d375321942883ull, 0x13412ba08dc5a2bbull, 0x1e1094dc236d05d5ull,
    0x80c9c3cdb16f7c9bull, 0x000bad0f464880feull, 0x480ad02f7b541786ull, 0x8433d50f2fd78f59ull, 0xc4485eeed6d6e1a9ull,
    0xfe889e551f98a4b8ull, 0x992b1e197b145d77ull, 0x4a2a2225351ecbf1ull, 0xe73dac356bcd4a54ull, 0xbc9197b8fc3694dcull,
    0xc42c1bec59198147ull, 0x747153e6d9322f02ull, 0x076b0eb73a0d277full, 0xe130d44fad94507bull, 0xbc9fa734913f77e8ull,
    0x6f934f5db99fa8c3ull, 0x51fb0bdff0895bb3ull, 0xbb46eebb7a6d2cc1ull, 0xfa7d1aa2e9948c9bull, 0xca54a32d81382225ull,
    0xcff795e09d650b63ull, 0x409e6adc7f92a017ull, 0xb7c09bb2a72868c3ull, 0x58cfa25cf4b5946full, 0x7a2d43a3270912aeull,
    0xf17550eeac6af23full, 0x8a4752d3a671aed3ull, 0xc97129e377f4b18aull, 0x86c4ed1b4188facbull, 0xc729b13c4a834d8full,
    0x963a5eaa2999e2bfull, 0x9ca313553a55bc19ull, 0x1582785065eb7513ull, 0x488b37fcddf19ef3ull, 0x2d34746b661deb2aull,
    0x180048444af5344bull, 0x60a71c9a651e2b09ull, 0xbadf075bdd20ede3ull, 0x0228138dc79d445bull, 0x496c54840328d6ccull,
    0x070f0bbb7ec990eeull, 0xaf64ad9c07dff7e8ull, 0xdc1b8057e136041full, 0x856229f85a461024ull, 0x155f0fe8065be457ull,
    0x08b5254b68f2d26full, 0x7a08446d875ebb07ull, 0x234f7deb26f044f7ull, 0x04ab404e26a489f3ull, 0xbca1f29e7672021full,
    0xfb4e52b75ba092e7ull, 0xd74148d198028cf0ull, 0xb1452334d90a924bull, 0xb9fc7e79e718288bull, 0x7b08920d7431fe10ull,
    0xeaeafaffa8662d77ull, 0xe623de195b598cdeull, 0x7ecae6198e21e75bull, 0x2ea89c526c2d39d7ull, 0xadbb03ddf84914c3ull,
    0xd178567676169e83ull, 0xd3009d2c01c0c796ull, 0xe59d535a06e7318full, 0xfea991f661350d47ull, 0x311d54c4490f7598ull,
};

TEST (CollectionBankBits, EveryCompiledProgramRendersItsRecordedChord)
{
    VelmoraAudioProcessor processor;
    auto& manager = processor.getPresetManager();
    // Collects the hashes of this run. Adding a value that is already present leaves the set as it
    // is, so two programs that sound alike make it smaller than the number of programs.
    std::set<uint64_t> distinct;

    // Runs over the recorded table and not the catalogue, so a new program also needs a row in the
    // table to be rendered here.
    for (size_t index = 0; index < std::size (recordedProgramHashes); ++index)
    {
        // The catalogue has to begin with the compiled programs in index order. Only then do the
        // catalogue position, the program and the row of the table mean the same thing.
        ASSERT_EQ (manager.getCatalogue()[index].compiledIndex, (int) index);
        // A failed load ends the test, because the chord would then be played by whatever program
        // was loaded before. A differing hash only records a failure, so one run lists all
        // programs that changed.
        ASSERT_TRUE (manager.loadPresetAtIndex (index, false)) << index << ": " << manager.getStatus();
        const auto hash = renderChord (processor);

        // These two checks also run while printing, so a broken or silent render is noticed before
        // its hash is recorded. The peak must exceed 0.0001, which is 80 dB below 1.0.
        EXPECT_TRUE (hash.finite) << "program " << index;
        EXPECT_GT (hash.peak, 1.0e-4f) << "program " << index;
        distinct.insert (hash.value);

        // Starts a new line after indices 3, 7, 11 and so on. The line breaks are layout only; the
        // order of the values is what counts.
        if (printing())
            std::printf ("    0x%016llxull,%s", (unsigned long long) hash.value, index % 4 == 3 ? "\n" : "");
        else
            EXPECT_EQ (hash.value, recordedProgramHashes[index])
                << "program " << index << ": 0x" << std::hex << hash.value;
    }

    // Compares this run's own hashes with each other, so it holds in printing mode too. With 440
    // programs, one pair that renders alike gives a size of 439.
    EXPECT_EQ (distinct.size(), std::size (recordedProgramHashes)) << "two programs render the same chord";
}

} // namespace
