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

bool printing()
{
    return std::getenv ("VELMORA_PRINT_RECORDED_BITS") != nullptr;
}

/** FNV-1a over every row of every frame, frames and levels in order, the
    copied wrap sample included. */
uint64_t bankHash (const velmor::WavetableBank& bank)
{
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
    ASSERT_TRUE (store.validate (error)) << error;
    ASSERT_EQ (store.records().size(), std::size (recordedBankHashes));

    for (size_t t = 0; t < store.records().size(); ++t)
    {
        const auto& record = store.records()[t];
        const auto bank = store.loadBank (record.contentId, error);
        ASSERT_NE (bank, nullptr) << record.displayName << ": " << error;
        const auto hash = bankHash (*bank);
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
        seed = seed * 1664525u + 1013904223u;
        v = (float) (seed >> 8) / 8388608.0f - 1.0f;
    }
    return values;
}

struct TransformCase
{
    size_t length;
    bool inverse;
    uint64_t expected;
};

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
        const auto values = noise (2 * c.length, (uint32_t) c.length * 2 + (c.inverse ? 1u : 0u));
        std::vector<std::complex<double>> data (c.length);
        for (size_t i = 0; i < c.length; ++i)
            data[i] = { values[2 * i], values[2 * i + 1] };

        velmor::transformFft (data, c.inverse);

        voicetest::OutputHash hash;
        for (const auto& value : data)
            for (const double part : { value.real(), value.imag() })
            {
                uint64_t bits = 0;
                std::memcpy (&bits, &part, sizeof bits);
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
    const char* label;
    std::vector<size_t> frameLengths;
    bool preserveAmplitude;
    uint64_t expected;
};

TEST (CollectionBankBits, BanksBuiltFromFramesOfAnyLengthKeepTheirRecordedBits)
{
    const BuiltBankCase cases[] = {
        { "three frames of 2048, normalised", { 2048, 2048, 2048 }, false, 0xc5f1bd00346895f8ull },
        { "frames of 600, 2048 and 3000 samples, amplitude kept", { 600, 2048, 3000 }, true, 0x6581b5e6adc3ad50ull },
        { "one frame of one sample", { 1 }, false, 0x3ca2c1a06a781f13ull },
    };

    for (const auto& c : cases)
    {
        std::vector<std::vector<float>> frames;
        for (size_t f = 0; f < c.frameLengths.size(); ++f)
            frames.push_back (noise (c.frameLengths[f], 77u + (uint32_t) f));

        const auto bank = velmor::buildWavetableBank (frames, c.label, c.preserveAmplitude);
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
constexpr int renderBlock = 256;
constexpr int heldBlocks = 6;
constexpr int releasedBlocks = 2;
constexpr int chordNotes[] = { 36, 60, 84 };

voicetest::OutputHash renderChord (VelmoraAudioProcessor& processor)
{
    processor.releaseResources();
    processor.prepareToPlay (renderRate, renderBlock);

    juce::AudioBuffer<float> buffer (2, renderBlock);
    juce::MidiBuffer midi;
    voicetest::OutputHash hash;

    for (int block = 0; block < heldBlocks + releasedBlocks; ++block)
    {
        midi.clear();
        for (const int note : chordNotes)
        {
            if (block == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
            if (block == heldBlocks)
                midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
        }
        buffer.clear();
        processor.processBlock (buffer, midi);
        for (int i = 0; i < renderBlock; ++i)
            for (int channel = 0; channel < 2; ++channel)
                hash.add (buffer.getSample (channel, i));
    }
    return hash;
}

constexpr uint64_t recordedProgramHashes[440] = {
    0xbbe29e42becf945full, 0x1bedb0409533ae77ull, 0xfe8b5503e9c4f063ull, 0x6d4f3e8b238a346full, 0xf70b0248d15e97b3ull,
    0xe563486e3950a68bull, 0x9a62f3a3239557a3ull, 0x8aaaed3d8c7632bfull, 0x29fe9e2a26c15a67ull, 0x8cc7848cb0db47ebull,
    0x7de6ce78f4b6183full, 0x970d69225a9d10cfull, 0x62999948939d462full, 0xe114fccf754fd47bull, 0xd6d3d0f2aebc066bull,
    0x6586711f2d6f33ffull, 0xe000f8909bea1fd3ull, 0xf73fa56602b51207ull, 0xbe9134c85d113483ull, 0xf8b286be95acd76bull,
    0x0024f841061b0597ull, 0x74bbba6308b12dbbull, 0x0db775351b9b776bull, 0x07f5cf0bee9fac8full, 0xfe78157ef8ad63abull,
    0xfa5301649186ae03ull, 0xf9b5e68e6ce185abull, 0x1237dc3ca067d1e3ull, 0x8cec77ae1662c60full, 0x2ba25eba56053dcbull,
    0xf33ce98ef11c32efull, 0xceda7f9e7973a04bull, 0xdec658a4892eb53full, 0xc6d472fe1f2cf603ull, 0x083cf3073b68286full,
    0xcb9bcbab01d5aa1full, 0x1956fc5d12502f5full, 0x3e79ee0070625183ull, 0x00173d4217b7749bull, 0x46795c891102ddc3ull,
    0x6e834f24946f2d77ull, 0x3122218cf749112bull, 0xfe6fce7791658ec3ull, 0x9eaaf48eb2e5a04full, 0xe121b5ba39ebe7faull,
    0x944ee3f703dfbbdeull, 0x441e0821357fdb0bull, 0x5cbb42b9fe36c6c6ull, 0xc84b45af2acc17c7ull, 0x9c98331436d1983dull,
    0x655835f96b21db30ull, 0xc01c6abbf4dba52bull, 0x5cc0195d31a670f7ull, 0xc8cf924eeeaf215dull, 0x93e80e98acf60769ull,
    0x8086ae3b60deacd3ull, 0x2e5556bd2ae5cb98ull, 0x2dac17e12f188c2full, 0xa4560e88ccc939d0ull, 0x3def4d0a4d409f7bull,
    0xf776f33bf393aa44ull, 0x1d9f34e8f9448620ull, 0x40af753048066711ull, 0xf8f32d885b49065bull, 0xeb411d8c8693fc06ull,
    0x3ef63a87763f29a3ull, 0x77454726240900cbull, 0x1d56a331173dad71ull, 0xf2b0ddf931d7876full, 0xe140543feb017537ull,
    0x7cdbf684ccd3a937ull, 0x8a94c05c83ad19aaull, 0x11d61018c890149bull, 0x20bbde0ad7d4001eull, 0xb0be0718c10ba1a7ull,
    0x48abddaa175a22dbull, 0xdf83cfd4c1874402ull, 0xdc691003ce6ff8cbull, 0x1ac2a7068d2ac9f5ull, 0x1fd7cd0bdefa0cd3ull,
    0x9a4006437a3bf3d2ull, 0x5094bc78afa225a7ull, 0x0d416119993f1de7ull, 0xc72f996a3ad30e68ull, 0x8b32af75a3d4dc2bull,
    0x700e53f708883a4full, 0x0842aff9fde77709ull, 0xbc7aa11742d4f86cull, 0xd961c8889e43be53ull, 0x3d1c988214227fddull,
    0x6e5adaa707d057b5ull, 0x7f78fcfedc643f17ull, 0x3ab0678e6c686ff3ull, 0xa2342e69a84abc2bull, 0xf2d01e9cbc9305b9ull,
    0xa230e7d709068270ull, 0xf7e951befde2ecc7ull, 0x105b07858a995e23ull, 0xdfdfb801e0b9db65ull, 0x6c3fc62c705bac2aull,
    0x2dde7d80691767c7ull, 0xa5b4c7e0dba37d64ull, 0xe3f181f52c934a23ull, 0x1b6341b1f459b118ull, 0x50cc803f8c4a052bull,
    0x98112ac3716bd6efull, 0xf51a908e5d72f1d7ull, 0xdfd5c80f5695b8deull, 0x755082d077f79f48ull, 0x52d8349755a381b3ull,
    0x489f28d3f5a9afa6ull, 0xde976c929fb1f197ull, 0x7184f51de0a9734full, 0x84bd9e0b91ecc93bull, 0x0bf7785658a989c7ull,
    0x978c2e648f383067ull, 0xb97222b0bca70c83ull, 0xbac5fa22d767c483ull, 0x12b94371bbdac4ddull, 0xc3aa61a4a0fd00c5ull,
    0xe00172d1afce9df3ull, 0xdc7e8a106a68b320ull, 0xde937ec2794d65edull, 0xf8430c9676e49431ull, 0xb5476923357007daull,
    0x52cc5de29ff5acd7ull, 0x0c4ff2ea621dc5f6ull, 0xce2de873018d0e55ull, 0xb6d8a581b1ccb21full, 0x2fd51ac2df3d4cb3ull,
    0x3dff635013213867ull, 0xb032021a01474d8bull, 0x16a8391d95b6572bull, 0xee45dad818d7a06bull, 0xa404246b015b8457ull,
    0xe3ffebbc192bfd1bull, 0x4c13e2e43a6ecb77ull, 0x66dfe3bc21addbffull, 0x553c4c0a7297be8bull, 0x318fce58447a6467ull,
    0xab1ce24d2599010dull, 0xdf1815bec2c85f71ull, 0x990d8a4b43f04497ull, 0x71c9c83316e62d62ull, 0xb98e091edda56eabull,
    0xc01440d1d0808c48ull, 0x3028fb1c6661d9e1ull, 0x9eae9c0304afef04ull, 0x51347292744dd447ull, 0x72d8cc1121e48501ull,
    0x3e3d04f736abaae3ull, 0x3f52fee3a312a32bull, 0x3ad481193f90ea66ull, 0xccdc32f5dd71d697ull, 0xdf35a77650ed6675ull,
    0xd403735bcad9a60bull, 0x27459bb391b8b03eull, 0x6e1a5310fe5dc57bull, 0x151d1b971a4b72bfull, 0xd78b19de3bb0db58ull,
    0x2848590675a21ab3ull, 0x08cef15b7b0af975ull, 0xba9fd5f7a21e326cull, 0x8d8d9258390a65f7ull, 0xa92f95c220291f1eull,
    0xb02e5311bd6619e9ull, 0x38e567fe6cca386aull, 0x8d8bfe073ad260e5ull, 0x871e8b4d8f4f8ffdull, 0x5f7db3afb278f9c4ull,
    0x9a4f2b873e3fbdd6ull, 0x7fa97492370bf03full, 0xc70a7dc938cf017dull, 0xeafe422e757c4c9bull, 0x1490464e8fd43506ull,
    0xde0520d5896f0cfeull, 0x69e8ef072066a5dfull, 0x334d11f020b83dc7ull, 0xf436490b1e729badull, 0x0971f10422bd18d2ull,
    0x695fed3bc6f960b4ull, 0x3463c26e54797300ull, 0x4d78ec51fd7c9682ull, 0x6d208cbcf201cadbull, 0x965483f2754e153dull,
    0xc747523c66271d6bull, 0xb9932c188f118e06ull, 0x03962eba34e9883bull, 0x9d2a57c645e37b61ull, 0x8875bd10982cbacaull,
    0xcfa6082954872d55ull, 0x457b89c08bbd6e07ull, 0x3dfa06170dde8a33ull, 0x26b460c2c0520fccull, 0xdd0453c86612a93aull,
    0xc7b5c5b0ae9baf1bull, 0x4b23890db725af5full, 0xa00c7cf076e0f4cdull, 0xb644ca8059f45761ull, 0x15bf7807c8826155ull,
    0x787fd4437611a693ull, 0xc7c9e052fbb9d998ull, 0x68c15675158bf716ull, 0x0e2dd83966d036caull, 0x053f45e430d57f9aull,
    0xb8ace4c81bb59594ull, 0x6a43d605855c15adull, 0x170d09d31d5cc7f0ull, 0xda5d14702c65f797ull, 0x7faa808e49b17c72ull,
    0x07092da35133c9bdull, 0x3395aec28ccbd73aull, 0x6ef3c39d85d5f7d7ull, 0xf269be41a83756baull, 0x7a13ad0ccb32ceacull,
    0x717ea423a40e7f5eull, 0x4b3de15fab3c18c4ull, 0x1a199d7b669402feull, 0xa04f124595a032f2ull, 0xdff23ab407b22dacull,
    0x5b0ca6c56b90a26full, 0x449fea275dd099dbull, 0x88fc71cacdde549bull, 0xd8ec096b63705047ull, 0xc09b779f9eaf2f67ull,
    0x71e0a5a4ce4ca2c3ull, 0x7d2d3bbbb57f2c3bull, 0xcd449bbdb553f987ull, 0xd034132d6fcb7ebfull, 0x256a35a79a3c49e3ull,
    0xa01e232b4595cc47ull, 0x1c02f4cf356e4bb3ull, 0x66dde977a812f89bull, 0x1a67751d809f973bull, 0xa1773ba2b877a66bull,
    0x4fb8927f89b52ac3ull, 0x09511a901fa93b7bull, 0x87debd63999c357bull, 0xbcef5434025f2f37ull, 0xefff5f0912a6d3cfull,
    0x981c68929eec31b3ull, 0xce27b96ffa12f19bull, 0x6879f5c82301703full, 0xa3722388a9937cf6ull, 0xa81d138e4ea6cffbull,
    0xf42568e7583386e5ull, 0xe937edb65372cd7full, 0x3abcb32fbde296dbull, 0x93d193ade16c7a0aull, 0x131b53e7a55615bfull,
    0xb66528f1f6d8526full, 0xc7510d8ca8d8f378ull, 0xa5387ea30d0593f2ull, 0xd1213b36b059bf55ull, 0xd6e8dfa1f1fac03full,
    0x043a51f8655c3a1full, 0x36486bb3371ca8b7ull, 0x5b6d1ed16e33504bull, 0x6da98aa42af02b83ull, 0x1a47923ce5d94a76ull,
    0xe847d86406af1533ull, 0x32d1fff8bf0b049dull, 0x4f088d380f9b0b13ull, 0xc44fb7290e6ab001ull, 0x277bfb4958ef36cbull,
    0x55b9559262e890abull, 0x502e145ec10fb86full, 0x4798a74d0434f643ull, 0xc3758a393c3bd227ull, 0x317ab747e909491full,
    0x9b7deeb977cf7b7full, 0xadd86105917dfbbfull, 0xf5bd25f04efc123bull, 0x4a286f2c5a3d7383ull, 0x77485bf27e72e06bull,
    0x0c4ee6779167f54bull, 0x9eeb229967451a93ull, 0xcc76dc64a3e185abull, 0x814b916e6986dcb7ull, 0x6a84d39678f4ec27ull,
    0xef6b243de74d120full, 0x299bc4f978a5d1cfull, 0x5f7e180f95618db7ull, 0x49d75ce15c0d4347ull, 0x0b3baae4ba983bf3ull,
    0x9f66f03a1b14ed5bull, 0x8d81d81f033672c7ull, 0xed7bb0426b4472f0ull, 0xe571ff7bee2f4b43ull, 0x479e4861c501814bull,
    0x8d9c7feb31537b07ull, 0xc3691080bdcf71c7ull, 0x2651a1e1b8b34767ull, 0x132475abda03115aull, 0x0ccc4a3f1b52ea67ull,
    0x2251114a33cb24aaull, 0x8643f79cfe8fb3c7ull, 0x3f12ef109b7340b6ull, 0x74a180c8f7a2b1b8ull, 0x1d1860417ba04d22ull,
    0x314ef4736af4f173ull, 0x663515ed571c3ad5ull, 0x7aff22ea190bcc29ull, 0x6b32b1abb30a5523ull, 0x02a068d3eacf34bbull,
    0xcd3a667684beb06cull, 0x7768628f563df14full, 0x9ccf460c47eb6d0bull, 0xe4e7092542321c6bull, 0xd3fc2b1ffa3491c0ull,
    0xcd35e4957dbc16c7ull, 0x8de210156ac7eeaaull, 0x4e15a355676c1c4full, 0xf57388ce25f60e05ull, 0x7527acb605749a87ull,
    0x26577c95e8977735ull, 0x43d59ccd5b72ad75ull, 0x218fa2b50e8c3493ull, 0x9949e01da18d0823ull, 0x71bfc05272f03c97ull,
    0x6a2c608888100ba0ull, 0x4e82a7e87582bd33ull, 0x3f2d2bdac2ea34cfull, 0xf635a094ca9bd3e7ull, 0x767b25a429406b81ull,
    0xc061e3f91c18680aull, 0xc375f88c64c70cb3ull, 0x75fc74f42c20cbaaull, 0x2873a4a54ddb2e6bull, 0xeb5e466947a42d6bull,
    0x5ae95a1626abf8b7ull, 0xa43f0f0f4fef2e27ull, 0x459fa5b7fc5e87fbull, 0xf809abce50fedf1full, 0xe44a6d2ea2fe68fbull,
    0x60581f8c7ad5aae7ull, 0xd9cf1a8c0040699full, 0x51cbf459dd3ad1cfull, 0x005de90029a4d2fbull, 0xbbe8ea5c69e52687ull,
    0xe168f4a035f3afbbull, 0xb0932391e897df2full, 0xab6957f5b1367c97ull, 0x78815faac112c43bull, 0x442f1dab5cf2b41bull,
    0x653b87447f656a8bull, 0xf0f080ef05796c9bull, 0x762536f2e79b1707ull, 0xb4b4bde49b52d457ull, 0x3e0d0c66c79c4effull,
    0x15dba070a6bc7643ull, 0x74a24792d28eadbbull, 0x5e19809b44d58c07ull, 0x29e452aba40ee57full, 0x2b039169a8fd4d63ull,
    0x603598789bbf00d7ull, 0x1c6dab94e7dcfc3full, 0xfb0de62645e330cbull, 0x973bb6a61209a753ull, 0x0c98903a3a89373bull,
    0x0b5674f66bccca43ull, 0x5907964d5536aecbull, 0x27b3612303529013ull, 0x3203ec035455b7bfull, 0x0ed84d5e1832ac4full,
    0xe469a6588ff70e13ull, 0x4181935749966227ull, 0x224284ce9298948bull, 0xf13b02745565fb7bull, 0x8aa8334095bf6a0bull,
    0xf2ffaecb94ded6abull, 0xd93578d2229bfb93ull, 0x0f5e7bd73baf4617ull, 0x7b52f25fe154cd77ull, 0x1e1094dc236d05d5ull,
    0x80c9c3cdb16f7c9bull, 0x000bad0f464880feull, 0x6cb226581e9b0b0full, 0x143f1cde68c61e3eull, 0xa667ec6e2aff61bbull,
    0xfe889e551f98a4b8ull, 0x992b1e197b145d77ull, 0xf669c89fd3cdb562ull, 0xe73dac356bcd4a54ull, 0xbc9197b8fc3694dcull,
    0xabd41c0f20bf2e2bull, 0x747153e6d9322f02ull, 0x076b0eb73a0d277full, 0xe130d44fad94507bull, 0x63b75e30e2fa1f2eull,
    0x94ac360b8739f9c7ull, 0x51fb0bdff0895bb3ull, 0xce6657c42a2933d6ull, 0xfa7d1aa2e9948c9bull, 0xca54a32d81382225ull,
    0xcff795e09d650b63ull, 0x636516c86e4128bbull, 0x9a2ecae4232da66full, 0xc9e74bae075522dbull, 0x7a2d43a3270912aeull,
    0x51aea6b5ed54b3e3ull, 0x7c82a897c6824d33ull, 0xc97129e377f4b18aull, 0x86c4ed1b4188facbull, 0xc729b13c4a834d8full,
    0x3e21c56849e17c7full, 0x9ca313553a55bc19ull, 0x1582785065eb7513ull, 0x488b37fcddf19ef3ull, 0x4507410cad5dfaf5ull,
    0x180048444af5344bull, 0xd63dfe92f2cd021dull, 0x9a206a4009d7d677ull, 0x9c8c540472f1e25full, 0x496c54840328d6ccull,
    0x4b086d82d282d47dull, 0xbbde435172ee6730ull, 0xdc1b8057e136041full, 0x856229f85a461024ull, 0x155f0fe8065be457ull,
    0x08b5254b68f2d26full, 0x7a08446d875ebb07ull, 0x234f7deb26f044f7ull, 0x04ab404e26a489f3ull, 0xbca1f29e7672021full,
    0xfb4e52b75ba092e7ull, 0xd74148d198028cf0ull, 0xb1452334d90a924bull, 0xb9fc7e79e718288bull, 0x7b08920d7431fe10ull,
    0xeaeafaffa8662d77ull, 0xe623de195b598cdeull, 0x7ecae6198e21e75bull, 0x2ea89c526c2d39d7ull, 0xadbb03ddf84914c3ull,
    0xd178567676169e83ull, 0xd3009d2c01c0c796ull, 0xe59d535a06e7318full, 0xfea991f661350d47ull, 0x311d54c4490f7598ull,
};

TEST (CollectionBankBits, EveryCompiledProgramRendersItsRecordedChord)
{
    VelmoraAudioProcessor processor;
    auto& manager = processor.getPresetManager();
    std::set<uint64_t> distinct;

    for (size_t index = 0; index < std::size (recordedProgramHashes); ++index)
    {
        ASSERT_EQ (manager.getCatalogue()[index].compiledIndex, (int) index);
        ASSERT_TRUE (manager.loadPresetAtIndex (index, false)) << index << ": " << manager.getStatus();
        const auto hash = renderChord (processor);

        EXPECT_TRUE (hash.finite) << "program " << index;
        EXPECT_GT (hash.peak, 1.0e-4f) << "program " << index;
        distinct.insert (hash.value);

        if (printing())
            std::printf ("    0x%016llxull,%s", (unsigned long long) hash.value, index % 4 == 3 ? "\n" : "");
        else
            EXPECT_EQ (hash.value, recordedProgramHashes[index])
                << "program " << index << ": 0x" << std::hex << hash.value;
    }

    EXPECT_EQ (distinct.size(), std::size (recordedProgramHashes)) << "two programs render the same chord";
}

} // namespace
