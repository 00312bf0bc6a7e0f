#include "engine/EngineEvent.h"
#include "engine/SynthEngine.h"
#include "engine/filters/ChainedCleanTwinLanes.h"
#include "engine/sources/FloatFlush.h"
#include "engine/voice/FlushedOutputSums.h"
#include "engine/voice/VoiceDecimationPairing.h"

#include "voice/DefaultSoundSnapshot.h"
#include "voice/OutputHash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

/** Pins the engine's block output with many voices summed into one block:
    1 to 64 voices of the default sound and of other sounds at qualities 0, 1
    and 2, voices starting and ending inside blocks, note-off and release,
    a voice leaving the half-band path inside a block, the source graph with
    its sends, blocks of 1, 17, 256 and 512 samples and a voice limit below
    the active count. The voices' outputs are added into the engine's block in
    pool order, so any change in how or when a voice's output reaches the
    block shows in the hashes. */
using Snapshot = velmor::EngineParameterSnapshot;
using SnapshotEdit = std::function<void (Snapshot&)>;
using Type = velmor::EngineEventType;
using voicetest::OutputHash;

constexpr double sampleRate = 48000.0;
constexpr int maxBlock = 512;

struct SumCase
{
    const char* label;
    bool defaultSound; ///< else one wavetable source
    int voices;
    int blockSize;
    SnapshotEdit start;
    SnapshotEdit midway;  ///< applied between blocks once a third of the passage has played
    bool staggered;       ///< note-ons spread over the first blocks' offsets, else all at sample 0
    int heldSamples;      ///< note-offs follow, one voice after another
    int releaseSamples;   ///< then the passage renders this long
    uint64_t expectedHash;
};

void quality (Snapshot& s, int mode) { s.synth.filterRouting.qualityMode = mode; }

void shortRelease (Snapshot& s) { s.synth.noteHandling.ampEnvelope.releaseSeconds = 0.004f; }

/** ENV 1 at its sustain 25 ms after a note starts, so that the notes hold
    within a few blocks, and filter 2 fully wet after filter 1, as the
    plug-in's default state plays it. */
void quickEnvelope (Snapshot& s)
{
    s.synth.noteHandling.ampEnvelope.attackSeconds = 0.005f;
    s.synth.noteHandling.ampEnvelope.decaySeconds = 0.02f;
    s.synth.filterPair.filter2.mode = 0;
    s.synth.filterPair.filter2.mix = 1.0f;
}

void drivenFilter (Snapshot& s)
{
    s.synth.filterPair.filter1.model = 4;
    s.synth.filterPair.filter1.mix = 0.6f;
}

constexpr int noteAlternateSource = 45;
constexpr int filter1MixDestination = 39;

void voiceLimit (Snapshot& s, int limit) { s.synth.filterPair.voiceLimit = limit; }

void sendsOn (Snapshot& s)
{
    s.synth.audioGraph.audioGraphEnabled = true;
    s.synth.audioGraph.voiceSend = 0.5f;
}

velmor::EngineEvent noteEvent (Type type, int voice, int offset)
{
    return voicetest::noteEvent (type, 36 + (voice * 7) % 53, 0.3f + 0.01f * static_cast<float> (voice % 50), offset);
}

/** The sample at which voice k's note starts. */
int noteOnSample (const SumCase& c, int k)
{
    return c.staggered ? (k * 37) % (3 * std::max (c.blockSize, 16)) : 0;
}

/** Renders the passage; hands each block's output to onBlock. */
class SumPassage
{
public:
    SumPassage (const SumCase& c, bool pairedDecimation) : sumCase (c)
    {
        snapshot = std::make_unique<Snapshot> (c.defaultSound ? voicetest::defaultSoundSnapshot()
                                                               : *voicetest::HashedRender::startingSnapshot());
        voiceLimit (*snapshot, std::max (c.voices, 16));
        if (c.start)
            c.start (*snapshot);
        engine->prepare (sampleRate, maxBlock);
        engine->applyParameterSnapshot (*snapshot);
        engine->setOutputGain (1.0f);
        setPairing (pairedDecimation);
    }

    /** Renders the next block; false once the passage is over. */
    bool renderBlock()
    {
        const int total = sumCase.heldSamples + sumCase.releaseSamples;
        if (position >= total)
            return false;
        const int size = std::min (sumCase.blockSize, total - position);

        if (sumCase.midway && !midwayApplied && position >= total / 3)
        {
            sumCase.midway (*snapshot);
            engine->applyParameterSnapshot (*snapshot);
            midwayApplied = true;
        }

        std::vector<velmor::EngineEvent> events;
        for (int k = 0; k < sumCase.voices; ++k)
        {
            const int onAt = noteOnSample (sumCase, k);
            const int offAt = sumCase.heldSamples + k * 13;
            if (onAt >= position && onAt < position + size)
                events.push_back (noteEvent (Type::noteOn, k, onAt - position));
            if (offAt >= position && offAt < position + size)
                events.push_back (noteEvent (Type::noteOff, k, offAt - position));
        }
        std::stable_sort (events.begin(), events.end(),
                          [] (const auto& a, const auto& z) { return a.sampleOffset < z.sampleOffset; });

        engine->renderBlock (
            left.data(), right.data(), size, events.empty() ? nullptr : events.data(), static_cast<int> (events.size()));
        blockSamples = size;
        position += size;
        peakVoices = std::max (peakVoices, engine->countActiveVoices());
        return true;
    }

    void addBlockTo (OutputHash& hash) const
    {
        for (size_t i = 0; i < static_cast<size_t> (blockSamples); ++i)
        {
            hash.add (left[i]);
            hash.add (right[i]);
        }
    }

    void setPairing (bool enabled);
    void setChunkPairing (bool enabled) { engine->setChunkPairing (enabled); }

    const SumCase& sumCase;
    std::unique_ptr<Snapshot> snapshot;
    std::unique_ptr<velmor::SynthEngine> engine = std::make_unique<velmor::SynthEngine>();
    std::vector<float> left = std::vector<float> (maxBlock), right = std::vector<float> (maxBlock);
    int blockSamples = 0;
    int position = 0;
    int peakVoices = 0;
    bool midwayApplied = false;
};

void SumPassage::setPairing (bool enabled) { engine->setDecimationPairing (enabled); }

const std::vector<SumCase>& sumCases()
{
    static const std::vector<SumCase> cases{
        { "default sound, 1 voice", true, 1, 256, {}, {}, false, 6000, 6000, 0xf9718d9a5f244067ull },
        { "default sound, 2 voices", true, 2, 256, {}, {}, false, 6000, 6000, 0x4bc870c5e1d71cb3ull },
        { "default sound, 3 voices", true, 3, 256, {}, {}, false, 6000, 6000, 0x638cc0a97b86b51full },
        { "default sound, 5 voices staggered", true, 5, 256, {}, {}, true, 6000, 6000, 0xfbef311c821d9633ull },
        { "default sound, 16 voices staggered, short release", true, 16, 256, shortRelease, {}, true, 4000, 3000, 0x0ff0e68c461d5d93ull },
        { "default sound, 64 voices", true, 64, 256, {}, {}, false, 3000, 1500, 0x1abe7184bed026bfull },
        { "default sound, 64 voices staggered in blocks of 512", true, 64, 512, shortRelease, {}, true, 3000, 2000, 0x219823907ad5293full },
        { "default sound, 5 voices in blocks of 1", true, 5, 1, {}, {}, true, 1500, 1000, 0x974d7956ef1eb923ull },
        { "default sound, 5 voices in blocks of 17", true, 5, 17, shortRelease, {}, true, 3000, 2000, 0x90b21be7701a0407ull },
        { "default sound, 4 voices in blocks of 512", true, 4, 512, {}, {}, true, 6000, 4000, 0xe8bff3bea62ed9c7ull },
        { "default sound, 3 voices at quality 0", true, 3, 256, [] (Snapshot& s) { quality (s, 0); }, {}, true, 4000,
          3000, 0x3ffacf4d1ddb478full },
        { "default sound, 6 voices at quality 2", true, 6, 256, [] (Snapshot& s) { quality (s, 2); }, {}, true, 4000,
          3000, 0x930b8fdbf632a7dfull },
        { "default sound, 5 voices at quality 2 in blocks of 17", true, 5, 17, [] (Snapshot& s) { quality (s, 2); }, {},
          true, 3000, 2000, 0xff7745fe01596423ull },
        { "default sound, quality 2 then 0 midway", true, 4, 256, [] (Snapshot& s) { quality (s, 2); },
          [] (Snapshot& s) { quality (s, 0); }, true, 4000, 3000, 0x6a3edb7008aa6abfull },
        { "default sound, driven filter switched off midway: the hold runs out in a block", true, 5, 256, drivenFilter,
          [] (Snapshot& s) { s.synth.filterPair.filter1.mix = 0.0f; }, true, 6000, 3000, 0x126170679c15b547ull },
        { "default sound, filter driven from midway", true, 4, 256, {}, drivenFilter, false, 5000, 3000, 0x9ea053912e8a332bull },
        { "default sound, source graph with sends, off midway", true, 4, 256, sendsOn,
          [] (Snapshot& s) { s.synth.audioGraph.audioGraphEnabled = false; }, true, 4000, 3000, 0x01d24d3922a501cfull },
        { "default sound, sends on midway", true, 5, 256, {}, sendsOn, true, 4000, 3000, 0x962a2f223d3404e7ull },
        { "default sound, 8 voices, limit 3 midway", true, 8, 256, {}, [] (Snapshot& s) { voiceLimit (s, 3); }, true,
          4000, 3000, 0x2dcab206d0c0618full },
        { "default sound, 12 voices, limit 5 midway in blocks of 512", true, 12, 512, {},
          [] (Snapshot& s) { voiceLimit (s, 5); }, true, 4000, 3000, 0xdf6cb16d86458187ull },
        { "one-source sound, driven filter mix alternating by note: every other voice on the half-band path", false, 9,
          256,
          [] (Snapshot& s)
          {
              drivenFilter (s);
              s.synth.filterPair.filter1.mix = 0.0f;
              voicetest::addRoute (s, noteAlternateSource, filter1MixDestination, 0.8f);
          },
          {}, true, 4000, 3000, 0xa3e998c1ae423303ull },
        { "one-source sound, 2 voices", false, 2, 256, {}, {}, false, 6000, 4000, 0x845d91e298b63effull },
        { "one-source sound, 7 voices staggered, short release", false, 7, 256, shortRelease, {}, true, 4000, 3000,
          0x1190791bb3fec63full },
        { "one-source sound, 5 voices at quality 0 in blocks of 17", false, 5, 17, [] (Snapshot& s) { quality (s, 0); },
          {}, true, 3000, 2000, 0x1cbd7ede20fd0bdbull },
        { "one-source sound, 16 voices at quality 2 in blocks of 512", false, 16, 512, [] (Snapshot& s) { quality (s, 2); },
          {}, true, 4000, 3000, 0x9f8d53d4f29e975bull },
        { "one-source sound, driven filter, 3 voices", false, 3, 256, drivenFilter, {}, true, 4000, 3000, 0xf919d1f106653e37ull },
        { "one-source sound, sends at quality 2, off midway", false, 4, 256,
          [] (Snapshot& s)
          {
              sendsOn (s);
              quality (s, 2);
          },
          [] (Snapshot& s) { s.synth.audioGraph.audioGraphEnabled = false; }, true, 4000, 3000, 0xebafcad3607714b7ull },
    };
    return cases;
}

OutputHash hashPassage (const SumCase& c, bool paired, int* peakVoices = nullptr)
{
    SumPassage passage (c, paired);
    OutputHash hash;
    while (passage.renderBlock())
        passage.addBlockTo (hash);
    if (peakVoices != nullptr)
        *peakVoices = passage.peakVoices;
    return hash;
}

TEST (VoiceSumOrderGuard, EngineOutputsMatchTheRecordedHashes)
{
    for (const auto& c : sumCases())
    {
        int peakVoices = 0;
        const auto hash = hashPassage (c, true, &peakVoices);
        voicetest::expectRecordedHash ("voice sum order", c.label, hash, c.expectedHash, 1.0e-3f);
        EXPECT_EQ (peakVoices, c.voices) << c.label;
    }
    voicetest::expectDistinctHashes (sumCases());
}

bool sameBits (float a, float b) { return std::bit_cast<uint32_t> (a) == std::bit_cast<uint32_t> (b); }

/** Renders two passages side by side: every output sample and the voice count must match. */
void expectSameBlocks (SumPassage& a, SumPassage& b)
{
    for (int block = 0; a.renderBlock(); ++block)
    {
        ASSERT_TRUE (b.renderBlock());
        for (size_t i = 0; i < static_cast<size_t> (a.blockSamples); ++i)
            ASSERT_TRUE (sameBits (a.left[i], b.left[i]) && sameBits (a.right[i], b.right[i]))
                << "block " << block << " sample " << i << ": " << a.left[i] << " vs " << b.left[i];
        ASSERT_EQ (a.engine->countActiveVoices(), b.engine->countActiveVoices()) << "block " << block;
    }
}

/** Two engines side by side, one decimating voices in pairs and one voice
    after the other. */
TEST (VoiceSumOrderGuard, PairedDecimationMatchesOneVoiceAtATimeBitForBit)
{
    for (const auto& c : sumCases())
    {
        SCOPED_TRACE (c.label);
        SumPassage paired (c, true);
        SumPassage single (c, false);
        expectSameBlocks (paired, single);
        EXPECT_EQ (single.engine->getPairedDecimationCount(), 0u);
    }
}

/** Two engines side by side, both decimating in pairs, one running the
    voices' last chunks' main filters side by side and one each voice's alone. */
TEST (VoiceSumOrderGuard, PairedChunksMatchEachVoiceAloneBitForBit)
{
    for (const auto& c : sumCases())
    {
        SCOPED_TRACE (c.label);
        SumPassage paired (c, true);
        SumPassage alone (c, true);
        alone.setChunkPairing (false);
        expectSameBlocks (paired, alone);
        EXPECT_EQ (alone.engine->getPairedChunkCount(), 0u);
    }
}

/** Sources A and B on filters 3 and 4 (A to 3, B to 4), beside what the
    main filters take. */
void sourcesOnFilters34 (Snapshot& s)
{
    s.synth.sourceSwitches.sourceEnabled[1] = true;
    s.synth.voiceExtras.filters34InUse = true;
    s.synth.filterRouting.sourceFilter34Routes = { 1, 2, 0, 0, 0, 0 };
}

/** The same with both two-stage low-passes at 2 kHz: each pair's two
    channels run as chained twins in the lanes, two voices' lanes side by side. */
void sourcesOnTwinFilters34 (Snapshot& s)
{
    sourcesOnFilters34 (s);
    for (auto& setup : s.synth.filterRouting.filter34Setups)
    {
        setup.cutoffHz = 2000.0f;
        setup.legacyModel = false;
        setup.steepSlope = true;
    }
}

/** The same in series (filter 3 into filter 4) at another cutoff and mix. */
void sourcesOnFilters34InSeries (Snapshot& s)
{
    sourcesOnFilters34 (s);
    s.synth.filterRouting.filter34Routing = 1;
    s.synth.filterRouting.filter34Setups[1].cutoffHz = 700.0f;
    s.synth.filterRouting.filter34Setups[0].mix = 0.6f;
}

/** Filters 3 and 4 after the main filters, on their output. */
void filters34Cascaded (Snapshot& s)
{
    s.synth.voiceExtras.filters34InUse = true;
    s.synth.filterRouting.filter34Input = true;
}

/** One block of two engines on the same events: every output sample and the voice count must match. */
void expectSameEngineBlock (velmor::SynthEngine& a,
                            velmor::SynthEngine& b,
                            const std::vector<velmor::EngineEvent>& events,
                            int blockSize,
                            int block)
{
    std::vector<float> aLeft (maxBlock), aRight (maxBlock), bLeft (maxBlock), bRight (maxBlock);
    const auto* data = events.empty() ? nullptr : events.data();
    const auto count = static_cast<int> (events.size());
    a.renderBlock (aLeft.data(), aRight.data(), blockSize, data, count);
    b.renderBlock (bLeft.data(), bRight.data(), blockSize, data, count);
    for (size_t i = 0; i < static_cast<size_t> (blockSize); ++i)
        ASSERT_TRUE (sameBits (aLeft[i], bLeft[i]) && sameBits (aRight[i], bRight[i]))
            << "block " << block << " sample " << i;
    ASSERT_EQ (a.countActiveVoices(), b.countActiveVoices()) << "block " << block;
}

/** Chords restarted while the last ones still sound, as a player moves:
    notes restarting their voices, notes stealing voices past the limit,
    releases ending voices inside blocks and a filter change between blocks,
    rendered with and without the chunks' pairing: the same bits, and the
    held stretches between take the pairing where the sound allows it. */
TEST (VoiceSumOrderGuard, RestartedChordsWithStealsMatchWithAndWithoutPairedChunks)
{
    struct ChordCase
    {
        const char* label;
        int notes;
        int limit;
        int restartBlocks; ///< a chord every this many blocks
        int heldBlocks;    ///< each chord's notes released after this many
        int noteShift;     ///< each chord's notes this far above the last one's
        bool filterChange; ///< filter 1's cutoff moves between two blocks of each chord
        SnapshotEdit sound = {};
        bool pairs = true; ///< the held stretches run chunks in pairs
        bool extraPairs = false; ///< and run those chunks' filters 3 and 4 side by side
    };
    const ChordCase cases[] = {
        { "8 notes restarting their voices", 8, 16, 24, 20, 0, false },
        { "12 notes on 8 voices, each chord stealing", 12, 8, 20, 18, 5, false },
        { "16 notes, releases overlapping the next chord", 16, 32, 12, 10, 7, true },
        { "64 notes restarted every 100 blocks", 64, 64, 100, 90, 0, false },
        { "sources on filters 3 and 4: 9 notes restarting", 9, 16, 24, 20, 0, true, sourcesOnFilters34 },
        { "sources on filters 3 and 4: 12 notes on 8 voices, each chord stealing", 12, 8, 20, 18, 5, false,
          sourcesOnFilters34 },
        { "sources on filters 3 and 4 in series: 16 notes overlapping the next chord", 16, 32, 12, 10, 7, true,
          sourcesOnFilters34InSeries },
        { "sources on twin filters 3 and 4: 9 notes restarting", 9, 16, 24, 20, 0, true, sourcesOnTwinFilters34, true,
          true },
        { "sources on twin filters 3 and 4: 12 notes on 8 voices, each chord stealing", 12, 8, 20, 18, 5, false,
          sourcesOnTwinFilters34, true, true },
        { "filters 3 and 4 cascaded after the main filters: no chunk waits", 8, 16, 24, 20, 0, true,
          filters34Cascaded, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto makeEngine = [&c] (bool pairedChunks)
        {
            auto engine = std::make_unique<velmor::SynthEngine>();
            auto snapshot = std::make_unique<Snapshot> (voicetest::defaultSoundSnapshot());
            voiceLimit (*snapshot, c.limit);
            quickEnvelope (*snapshot);
            if (c.sound)
                c.sound (*snapshot);
            engine->prepare (sampleRate, maxBlock);
            engine->applyParameterSnapshot (*snapshot);
            engine->setChunkPairing (pairedChunks);
            return engine;
        };
        auto paired = makeEngine (true);
        auto alone = makeEngine (false);
        auto changed = std::make_unique<Snapshot> (voicetest::defaultSoundSnapshot());
        voiceLimit (*changed, c.limit);
        quickEnvelope (*changed);
        if (c.sound)
            c.sound (*changed);

        constexpr int blockSize = 256;
        const int blocks = c.restartBlocks * 2 + c.heldBlocks + 4;
        for (int block = 0; block < blocks; ++block)
        {
            std::vector<velmor::EngineEvent> events;
            const int chord = block / c.restartBlocks;
            const int inChord = block % c.restartBlocks;
            // 7 and 88 share no factor: the chord's notes are distinct.
            const auto noteOf = [&c] (int chordIndex, int k) { return 21 + (k * 7 + chordIndex * c.noteShift) % 88; };
            if (block < c.restartBlocks * 3 && inChord == 0)
                for (int k = 0; k < c.notes; ++k)
                    events.push_back (voicetest::noteEvent (Type::noteOn, noteOf (chord, k), 0.5f, (k * 3) % 64));
            if (inChord == c.heldBlocks)
                for (int k = 0; k < c.notes; ++k)
                    events.push_back (voicetest::noteEvent (Type::noteOff, noteOf (chord, k), 0.5f, (k * 11) % 200));
            std::stable_sort (events.begin(), events.end(), [] (const auto& a, const auto& z)
                              { return a.sampleOffset < z.sampleOffset; });
            if (c.filterChange && inChord == c.heldBlocks / 2)
            {
                changed->synth.filterPair.filter1.cutoffHz = chord % 2 == 0 ? 1500.0f : 4000.0f;
                paired->applyParameterSnapshot (*changed);
                alone->applyParameterSnapshot (*changed);
            }
            ASSERT_NO_FATAL_FAILURE (expectSameEngineBlock (*paired, *alone, events, blockSize, block));
        }
        EXPECT_EQ (paired->getPairedChunkCount() > 0u, c.pairs);
        EXPECT_EQ (paired->getPairedExtraChunkCount() > 0u, c.extraPairs && velmor::ChainedCleanTwinLanes::takesVexForm());
        EXPECT_EQ (alone->getPairedChunkCount(), 0u);
        EXPECT_EQ (alone->getPairedExtraChunkCount(), 0u);
    }
}

/** Held chords with filter 1 on a kernel of the clean model, rendered with
    and without the chunks' pairing: a cutoff change while they hold,
    voices released one after another inside blocks and a new note
    stealing the quietest: the same bits. Every kernel has a paired run and
    takes the pairing while the chord holds. */
TEST (VoiceSumOrderGuard, KernelChordsMatchWithAndWithoutPairedChunks)
{
    struct KernelCase
    {
        const char* label;
        int kernel;
        float drive;
        bool pairs;
    };
    const KernelCase cases[] = {
        { "the Vector ladder 24", 5, 1.0f, true },
        { "the Vector ladder 6, driven 18 dB", 2, 8.0f, true },
        { "Vector Resonant E", 7, 1.0f, true },
        { "Vector SVF", 1, 1.0f, true },
        { "Contour One", 14, 1.0f, true },
        { "Contour Shelf, driven 18 dB", 12, 8.0f, true },
        { "Contour 24", 11, 1.0f, true },
        { "Contour State", 13, 1.0f, true },
        { "Vector Ring, driven 18 dB", 9, 8.0f, true },
        { "Vector Formants, driven 18 dB", 10, 8.0f, true },
    };
    constexpr int notes = 7, blockSize = 256, blocks = 40;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto kernelSound = [&c] (float cutoffHz)
        {
            auto snapshot = std::make_unique<Snapshot> (voicetest::defaultSoundSnapshot());
            voiceLimit (*snapshot, notes);
            quickEnvelope (*snapshot);
            auto& f = snapshot->synth.filterPair.filter1;
            f.model = 0;
            f.mode = 0;
            f.vectorKernel = c.kernel;
            f.cutoffHz = cutoffHz;
            f.resonance = 0.6f;
            f.drive = c.drive;
            return snapshot;
        };
        const auto makeEngine = [&] (bool pairedChunks)
        {
            auto engine = std::make_unique<velmor::SynthEngine>();
            engine->prepare (sampleRate, maxBlock);
            engine->applyParameterSnapshot (*kernelSound (1500.0f));
            engine->setChunkPairing (pairedChunks);
            return engine;
        };
        auto paired = makeEngine (true);
        auto alone = makeEngine (false);
        const auto changed = kernelSound (3000.0f);
        uint64_t heldPairs = 0;
        for (int block = 0; block < blocks; ++block)
        {
            std::vector<velmor::EngineEvent> events;
            if (block == 0)
                for (int k = 0; k < notes; ++k)
                    events.push_back (noteEvent (Type::noteOn, k, 0));
            if (block == 30)
                for (int k = 0; k < 3; ++k)
                    events.push_back (noteEvent (Type::noteOff, k, 40 + 70 * k));
            if (block == 34)
                events.push_back (noteEvent (Type::noteOn, notes + 1, 100));
            if (block == 20)
            {
                paired->applyParameterSnapshot (*changed);
                alone->applyParameterSnapshot (*changed);
            }
            const auto before = paired->getPairedChunkCount();
            ASSERT_NO_FATAL_FAILURE (expectSameEngineBlock (*paired, *alone, events, blockSize, block));
            if (block >= 10 && block < 20)
                heldPairs += paired->getPairedChunkCount() - before;
        }
        // Seven held voices: three pairs of chunks a block.
        EXPECT_EQ (heldPairs, c.pairs ? 6u * 10u : 0u);
        EXPECT_EQ (alone->getPairedChunkCount(), 0u);
    }
}

/** The passages that must take the pairing: held voices on the anti-alias
    path in whole-block runs; a lone voice and 1x have nothing to pair. */
TEST (VoiceSumOrderGuard, HeldVoicesDecimateInPairs)
{
    struct Expectation
    {
        const char* label;
        bool pairs;
    };
    const Expectation expectations[] = {
        { "default sound, 1 voice", false },
        { "default sound, 2 voices", true },
        { "default sound, 64 voices", true },
        { "default sound, 64 voices staggered in blocks of 512", true },
        { "default sound, 5 voices in blocks of 17", true },
        { "default sound, 3 voices at quality 0", false },
        { "default sound, 6 voices at quality 2", true },
        { "one-source sound, 2 voices", true },
    };
    for (const auto& expectation : expectations)
    {
        const auto match = std::find_if (sumCases().begin(), sumCases().end(),
                                         [&] (const SumCase& c) { return std::string (c.label) == expectation.label; });
        ASSERT_NE (match, sumCases().end()) << expectation.label;
        SumPassage passage (*match, true);
        while (passage.renderBlock())
        {
        }
        EXPECT_EQ (passage.engine->getPairedDecimationCount() > 0, expectation.pairs) << expectation.label;
    }
}

/** What a held chord of seven voices moves over ten blocks without events
    (after the chord's block and twenty more): the pairs of stretches
    decimated together and the chunks whose filters ran in pairs. */
struct HeldChordCounts
{
    static constexpr int heldBlocks = 10;
    uint64_t pairedStretches = 0;
    uint64_t pairedChunks = 0;
    uint64_t pairedExtraChunks = 0; ///< pairs of those chunks whose filters 3 and 4 ran side by side
    int activeVoices = 0;
};

HeldChordCounts playHeldChord (const Snapshot& snapshot, int blockSize, bool decimationPaired)
{
    auto engine = std::make_unique<velmor::SynthEngine>();
    engine->prepare (sampleRate, maxBlock);
    engine->applyParameterSnapshot (snapshot);
    engine->setDecimationPairing (decimationPaired);
    std::vector<float> left (maxBlock), right (maxBlock);
    std::vector<velmor::EngineEvent> chord;
    for (int k = 0; k < 7; ++k)
        chord.push_back (noteEvent (Type::noteOn, k, 0));
    engine->renderBlock (left.data(), right.data(), blockSize, chord.data(), static_cast<int> (chord.size()));
    for (int b = 0; b < 20; ++b)
        engine->renderBlock (left.data(), right.data(), blockSize, nullptr, 0);

    const auto stretches = engine->getPairedDecimationCount();
    const auto chunks = engine->getPairedChunkCount();
    const auto extraChunks = engine->getPairedExtraChunkCount();
    for (int b = 0; b < HeldChordCounts::heldBlocks; ++b)
        engine->renderBlock (left.data(), right.data(), blockSize, nullptr, 0);
    return { engine->getPairedDecimationCount() - stretches,
             engine->getPairedChunkCount() - chunks,
             engine->getPairedExtraChunkCount() - extraChunks,
             engine->countActiveVoices() };
}

/** Held notes in blocks without events, as a host plays a chord: each
    block of 256 (one full stretch a voice) and each block of 100 pairs
    every two voices once. */
TEST (VoiceSumOrderGuard, HeldChordPairsEveryTwoVoicesEachBlock)
{
    for (const int blockSize : { 256, 100 })
    {
        SCOPED_TRACE (blockSize);
        const auto counts = playHeldChord (voicetest::defaultSoundSnapshot(), blockSize, true);
        EXPECT_EQ (counts.activeVoices, 7);
        EXPECT_EQ (counts.pairedStretches, 3u * HeldChordCounts::heldBlocks) << "seven voices make three pairs";
    }
}

/** A held chord of seven voices at their sustain: in each block six of the
    voices' last chunks run their main filters in pairs, the seventh alone,
    also with the sources on filters 3 and 4, whose lanes in parallel run
    side by side in the three pairs too (in series they run alone); with the
    decimation pairing off none waits. */
TEST (VoiceSumOrderGuard, HeldChordRunsSixOfSevenVoicesFiltersInPairsEachBlock)
{
    struct HeldSound
    {
        const char* label;
        SnapshotEdit sound;
        uint64_t extraPairsEachBlock;
    };
    const HeldSound sounds[] = {
        { "the default sound", {}, 0 },
        { "sources on filters 3 and 4", sourcesOnFilters34, 0 },
        { "sources on twin filters 3 and 4", sourcesOnTwinFilters34, 3 },
        { "sources on filters 3 and 4 in series", sourcesOnFilters34InSeries, 0 },
    };
    for (const auto& [label, sound, extraPairsEachBlock] : sounds)
    {
        SCOPED_TRACE (label);
        auto snapshot = std::make_unique<Snapshot> (voicetest::defaultSoundSnapshot());
        quickEnvelope (*snapshot);
        if (sound)
            sound (*snapshot);
        for (const bool decimationPaired : { true, false })
        {
            SCOPED_TRACE (decimationPaired);
            const auto counts = playHeldChord (*snapshot, 256, decimationPaired);
            EXPECT_EQ (counts.activeVoices, 7);
            EXPECT_EQ (counts.pairedChunks, decimationPaired ? 6u * HeldChordCounts::heldBlocks : 0u);
            const bool sideBySide = decimationPaired && velmor::ChainedCleanTwinLanes::takesVexForm();
            EXPECT_EQ (counts.pairedExtraChunks,
                       sideBySide ? extraPairsEachBlock * HeldChordCounts::heldBlocks : 0u);
        }
    }
}

} // namespace

namespace
{

TEST (VoiceSumOrderGuard, APairedAddGivesTheTwoAddsInTurnBitForBit)
{
    // Every length up to 40 (the eight-wide steps, the fours and the single
    // values after them) and offsets that misalign both sides, with sums that
    // cancel to 0, turn subnormal, overflow, and carry NaN, -0 and
    // infinities: each accumulator must hold what adding the first stretch
    // and then the second, each sum flushed, leaves, whether the two are
    // added in one pass or one at a time; nothing outside the stretch moves.
    constexpr float tiny = std::numeric_limits<float>::min();
    constexpr float huge = std::numeric_limits<float>::max();
    const std::vector<float> values{ 0.5f,
                                     -0.25f,
                                     1.5f * tiny,
                                     -tiny,
                                     -0.0f,
                                     huge,
                                     -huge,
                                     std::numeric_limits<float>::infinity(),
                                     std::numeric_limits<float>::quiet_NaN(),
                                     1.0e-40f,
                                     3.0f,
                                     0.25f,
                                     -1.5f * tiny };
    int cases = 0;
    for (int count = 0; count <= 40; ++count)
        for (int offset = 0; offset < 3; ++offset)
        {
            const auto value = [&] (int k)
            { return values[static_cast<size_t> (k * 7 + count + offset) % values.size()]; };
            std::vector<std::array<float, 2>> first (static_cast<size_t> (count + offset + 1));
            std::vector<std::array<float, 2>> second (first.size());
            std::vector<float> left (first.size()), right (first.size());
            for (int k = 0; k < static_cast<int> (first.size()); ++k)
            {
                const auto i = static_cast<size_t> (k);
                first[i] = { value (k), value (k + 3) };
                second[i] = { value (k + 5), value (k + 1) };
                left[i] = value (k + 2);
                right[i] = value (k + 4);
            }
            // The reference: the scalar sums, the first stretch's then the second's.
            auto expectedLeft = left, expectedRight = right;
            const auto o = static_cast<size_t> (offset);
            for (const auto* stretch : { &first, &second })
                for (size_t j = o; j < o + static_cast<size_t> (count); ++j)
                {
                    expectedLeft[j] = velmor::flushFloat (expectedLeft[j] + (*stretch)[j][0]);
                    expectedRight[j] = velmor::flushFloat (expectedRight[j] + (*stretch)[j][1]);
                }
            auto singleLeft = left, singleRight = right;
            velmor::addFlushedOutputs (singleLeft.data() + o, singleRight.data() + o, first.data() + o, count);
            velmor::addFlushedOutputs (singleLeft.data() + o, singleRight.data() + o, second.data() + o, count);
            velmor::addFlushedOutputPair (
                left.data() + o, right.data() + o, first.data() + o, second.data() + o, count);
            for (size_t i = 0; i < left.size(); ++i)
            {
                ASSERT_EQ (std::bit_cast<uint32_t> (left[i]), std::bit_cast<uint32_t> (expectedLeft[i]))
                    << "left " << i << " of " << count << " at " << offset;
                ASSERT_EQ (std::bit_cast<uint32_t> (right[i]), std::bit_cast<uint32_t> (expectedRight[i]))
                    << "right " << i << " of " << count << " at " << offset;
                ASSERT_EQ (std::bit_cast<uint32_t> (singleLeft[i]), std::bit_cast<uint32_t> (expectedLeft[i]))
                    << "one stretch at a time, left " << i << " of " << count << " at " << offset;
                ASSERT_EQ (std::bit_cast<uint32_t> (singleRight[i]), std::bit_cast<uint32_t> (expectedRight[i]))
                    << "one stretch at a time, right " << i << " of " << count << " at " << offset;
            }
            ++cases;
        }
    EXPECT_EQ (cases, 123);
}

} // namespace
