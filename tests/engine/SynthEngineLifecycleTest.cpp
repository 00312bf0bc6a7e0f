/*
 * Drives a SynthEngine through its public calls and checks what survives preparing, resetting,
 * snapshot changes, bank changes and the hand-over between the two effect racks. The
 * EngineLifecycle fixture prepares the engine and applies a default snapshot before each test. Its
 * helpers mark voices as sounding by writing to the voice pool directly, so a test can have live
 * voices without playing notes. An edit to the fixture's snapshot takes effect when the test
 * applies it again. The EngineReproducibility tests instead run two engines side by side and
 * compare their samples exactly.
 */
#include "SpectralBankFixture.h"
#include "engine/SynthEngine.h"
#include "engine/sources/SampleSourceData.h"
#include "engine/sources/SpectralFrameData.h"
#include "fx/rack/FxRack.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace
{

using velmor::EngineEvent;
using velmor::EngineEventType;
using velmor::EngineParameterSnapshot;
using velmor::Envelope;
using velmor::SynthEngine;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int spaceReverb = 14;
constexpr int spaceReverbFreeze = 6;

class EngineLifecycle : public testing::Test
{
protected:
    void SetUp() override
    {
        // Prepared first, so that the snapshot is applied at the test's sample rate and not at the
        // engine's own starting rate.
        engine->prepare (sampleRate, blockSize);
        engine->applyParameterSnapshot (*snapshot);
    }

    void render()
    {
        // Once the vectors have this size, assign reuses their memory, which the allocation test
        // below relies on after its warm-up block.
        left.assign (blockSize, 0.0f);
        right.assign (blockSize, 0.0f);
        engine->renderBlock (left.data(), right.data(), blockSize, nullptr, 0);
    }

    /** Marks voice i of the table as sounding so that parameter application reaches it. */
    velmor::Voice& sound (int i, uint64_t stamp = 1)
    {
        // Stage and level are set by hand, with no note behind them; the stamp is what a lowered
        // voice limit goes by when it picks the survivors.
        auto& voice = engine->getVoicePool()[i];
        voice.envelopes[0].stage = Envelope::sustain;
        voice.envelopes[0].level = 0.5f;
        voice.noteStamp = stamp;
        return voice;
    }

    void addReverb (EngineParameterSnapshot& s)
    {
        // Slot 3 is the one the hand-over tests look at again in the standby rack; the freeze is
        // on so that they can see it cleared there.
        auto& slot = s.fxRack.slots[3];
        slot.type = spaceReverb;
        slot.enabled = true;
        slot.catalogueValues[spaceReverbFreeze] = 1.0f;
    }

    std::unique_ptr<SynthEngine> engine = std::make_unique<SynthEngine>();
    std::unique_ptr<EngineParameterSnapshot> snapshot = std::make_unique<EngineParameterSnapshot>();
    std::vector<float> left, right;
};

TEST_F (EngineLifecycle, PrepareSizesTheScratchBuffersToTheClampedBlockAndPreparesEveryVoice)
{
    // SetUp has already prepared for 256 samples, so this also covers a second prepare; 20000 is
    // cut to 16384.
    engine->prepare (sampleRate, 20000);
    EXPECT_EQ (engine->getScratchSize(), 16384u);

    for (int i = 0; i < SynthEngine::maxVoices; ++i)
    {
        const auto& voice = engine->getVoicePool()[i];
        EXPECT_EQ (voice.sampleRate, sampleRate);
        EXPECT_EQ (voice.renderRate, 2.0 * sampleRate) << "the default quality mode is 2x";
        // The index wraps at 8: voice 7 holds 7 and voice 8 holds 0 again.
        EXPECT_EQ (voice.noteCycleIndex, i % 8);
        EXPECT_FALSE (voice.isActive());
    }
}

TEST_F (EngineLifecycle, TwoResetsInARowLeaveTheSameStateAndRandomSequences)
{
    sound (3);
    engine->reset();
    const auto first = engine->getRandomGenerators();
    const auto& voice = engine->getVoicePool()[3];
    EXPECT_FALSE (voice.isActive());
    EXPECT_EQ (voice.note, -1);

    engine->reset();
    // Drawing advances a generator, so the draws are made on copies: first is const, and the
    // engine's own generators stay where the reset left them.
    auto second = engine->getRandomGenerators();
    auto firstCopy = first;
    for (size_t g = 0; g < first.size(); ++g)
        for (int draw = 0; draw < 16; ++draw)
            EXPECT_EQ (firstCopy[g](), second[g]()) << "generator " << g;

    EXPECT_EQ (engine->countActiveVoices(), 0);
    EXPECT_FALSE (engine->hasAppliedSnapshot()) << "the next snapshot counts as a change";
    EXPECT_FALSE (engine->hasRenderedSinceReset());
}

TEST_F (EngineLifecycle, TheGeneratorsStartFromTheStandardSeedWithTheirSkipCounts)
{
    // The loop below indexes this table up to generators.size(), so a further generator in the
    // engine needs an entry here.
    const std::array<int, 3> skips{ 321, 320, 403 };
    auto generators = engine->getRandomGenerators();

    for (size_t g = 0; g < generators.size(); ++g)
    {
        std::mt19937_64 expected (5489u);
        // discard (n) steps over n outputs, so with a skip of 321 the generator's next draw is
        // output 322 of the seeded sequence.
        expected.discard (static_cast<unsigned long long> (skips[g]));
        EXPECT_EQ (generators[g](), expected()) << "generator " << g;
    }
}

TEST_F (EngineLifecycle, HandOverBeforeAnyRenderedBlockSwapsNothing)
{
    addReverb (*snapshot);
    engine->applyParameterSnapshot (*snapshot);

    // The reverb is in the active rack and tails are asked for, so the missing rendered block is
    // the one thing that prevents the swap.
    engine->handOverFxRack (true, 2.0f);

    EXPECT_EQ (engine->getActiveFxRack().instance, 0);
    EXPECT_EQ (engine->getStandbyTailSamples(), 0);
    EXPECT_FALSE (engine->isFxResetPending());
}

TEST_F (EngineLifecycle, HandOverAfterARenderedBlockKeepsTheOldRackRingingWithoutItsFreeze)
{
    addReverb (*snapshot);
    engine->applyParameterSnapshot (*snapshot);
    render();

    engine->handOverFxRack (true, 2.0f);

    EXPECT_EQ (engine->getActiveFxRack().instance, 1);
    EXPECT_EQ (engine->getStandbyFxRack().instance, 0);
    // A gain of 2 passed in comes out as 1, and the tail runs for 30 seconds, which is 1 440 000
    // samples at 48 kHz.
    EXPECT_FLOAT_EQ (engine->getStandbyTailGain(), 1.0f);
    EXPECT_EQ (engine->getStandbyTailSamples(), static_cast<int64_t> (30.0 * sampleRate));
    EXPECT_EQ (engine->getStandbyFxRack().config.slots[3].type, spaceReverb);
    // The slot keeps its reverb but loses the freeze value that addReverb set to 1, so the old
    // rack rings on without being told to hold its sound.
    EXPECT_EQ (engine->getStandbyFxRack().config.slots[3].catalogueValues[spaceReverbFreeze], 0.0f);
    EXPECT_TRUE (engine->isFxResetPending());

    // The next snapshot configures and resets the new active rack.
    auto next = std::make_unique<EngineParameterSnapshot>();
    engine->applyParameterSnapshot (*next);
    EXPECT_FALSE (engine->isFxResetPending());
    EXPECT_EQ (engine->getActiveFxRack().config.slots[3].type, 0);
}

TEST_F (EngineLifecycle, AReaderOnAnotherThreadSeesOneOfTheTwoRacksThroughEveryHandOver)
{
    // The editor reads the playing rack's meters while the audio thread hands
    // the rack over at preset changes that keep tails. Each read must give a
    // whole rack of the two, and the reads must follow the swaps.
    addReverb (*snapshot);
    engine->applyParameterSnapshot (*snapshot);
    render();

    // The racks trade roles, not addresses, so these two pointers name the same racks for the
    // whole test.
    const auto* rackA = &engine->getActiveFxRack();
    const auto* rackB = &engine->getStandbyFxRack();
    ASSERT_NE (rackA, rackB);

    // Both threads use these, hence atomics. The reader counts stray reads instead of asserting,
    // and the main thread checks the counts after the join.
    std::atomic<bool> stop{ false };
    std::atomic<int> strayReads{ 0 };
    std::array<std::atomic<int>, 2> seen{};

    std::thread reader ([&]
    {
        velmor::FxRackMeterLevels levels;
        while (!stop.load())
        {
            // The reference is fetched once per pass, so the check, the count and the meter read
            // concern one rack even when a swap comes in between.
            const auto& rack = engine->getActiveFxRack();
            if (&rack != rackA && &rack != rackB)
                strayReads.fetch_add (1);
            else
                seen[static_cast<size_t> (rack.instance)].fetch_add (1);
            rack.getMeterLevels (levels);
        }
    });

    int swaps = 0;
    size_t allocations = 0;
    // Runs until there were 64 swaps and the reader has met both racks. The cap of 4000 rounds
    // ends the loop when that does not happen, and the checks after the join then report it.
    for (int round = 0; round < 4000 && (swaps < 64 || seen[0].load() == 0 || seen[1].load() == 0); ++round)
    {
        const int before = engine->getActiveFxRack().instance;
        {
            // The counter lives only around the hand-over, which leaves allocations in the
            // snapshot and render calls out of the sum.
            velmor::test::ScopedAllocationCounter counter;
            engine->handOverFxRack (true, 1.0f);
            allocations += counter.allocations();
        }
        if (engine->getActiveFxRack().instance != before)
            ++swaps;
        // The rack that just became active needs the reverb too; without a qualifying slot the
        // next hand-over would not swap.
        engine->applyParameterSnapshot (*snapshot);
        render();
    }

    stop.store (true);
    // The reader uses locals by reference and must end before they do; joining also makes its
    // counts final before they are checked.
    reader.join();

    EXPECT_GE (swaps, 64);
    EXPECT_EQ (strayReads.load(), 0);
    EXPECT_GT (seen[0].load(), 0);
    EXPECT_GT (seen[1].load(), 0);
    EXPECT_EQ (allocations, 0u) << "the hand-over runs on the audio thread";
}

TEST_F (EngineLifecycle, HandOverWithoutAQualifyingSlotOrWithoutTailsStopsTheStandbyRack)
{
    addReverb (*snapshot);
    engine->applyParameterSnapshot (*snapshot);
    render();
    // Puts rack 0 on standby with a running tail, so that the next hand-over has one to stop.
    engine->handOverFxRack (true, 0.5f);
    ASSERT_GT (engine->getStandbyTailSamples(), 0);

    // The rack now in use holds nothing that rings on: the earlier tail stops.
    auto plain = std::make_unique<EngineParameterSnapshot>();
    engine->applyParameterSnapshot (*plain);
    render();
    engine->handOverFxRack (true, 0.5f);
    EXPECT_EQ (engine->getStandbyTailSamples(), 0);
    EXPECT_EQ (engine->getActiveFxRack().instance, 1) << "no swap without a qualifying slot";

    engine->applyParameterSnapshot (*snapshot);
    render();
    // The reverb would qualify here, so it is the false for tails that keeps a new tail from
    // starting.
    engine->handOverFxRack (false, 0.5f);
    EXPECT_EQ (engine->getStandbyTailSamples(), 0);
}

TEST_F (EngineLifecycle, ApplyingTheSameSnapshotTwiceRunsTheVoiceParameterApplicationOnce)
{
    // renderTableKey serves as the marker: applying parameters to a voice sets it to -1, so a 7
    // written by the test survives only if the voice was skipped.
    auto& voice = sound (0);
    snapshot->synth.filterPair.filter1.cutoffHz = 900.0f;
    engine->applyParameterSnapshot (*snapshot);
    EXPECT_EQ (voice.renderTableKey, -1) << "a changed synth block reaches the sounding voice";
    EXPECT_FLOAT_EQ (voice.params.synth.filterPair.filter1.cutoffHz, 900.0f);

    voice.renderTableKey = 7;
    engine->applyParameterSnapshot (*snapshot);
    EXPECT_EQ (voice.renderTableKey, 7) << "the same snapshot again skips the voices";

    // A change to one float is enough for the synth block to count as new.
    snapshot->synth.filterPair.filter1.cutoffHz = 901.0f;
    engine->applyParameterSnapshot (*snapshot);
    EXPECT_EQ (voice.renderTableKey, -1);
}

TEST_F (EngineLifecycle, AVoiceLimitOfZeroCountsAsOneAndOneHundredAsSixtyFour)
{
    // Each pair is the limit asked for and the one stored: values are clamped to 1..64, and 8 lies
    // inside and stays.
    for (const auto [requested, stored] : { std::pair{ 0, 1 }, std::pair{ 100, 64 }, std::pair{ 8, 8 } })
    {
        snapshot->synth.filterPair.voiceLimit = requested;
        engine->applyParameterSnapshot (*snapshot);
        EXPECT_EQ (engine->getCurrentSnapshot().synth.filterPair.voiceLimit, stored) << requested;
    }
}

TEST_F (EngineLifecycle, LoweringTheVoiceLimitKeepsTheNewestSurvivorsInTheFirstEntries)
{
    // Steps of 3 modulo 16 scatter the voices: stamps 1 to 10 go to entries 0, 3, 6, 9, 12, 15, 2,
    // 5, 8 and 11. The newest four, stamps 7 to 10, therefore start in entries 2, 5, 8 and 11, and
    // three of them lie beyond the first four entries and have to move.
    for (int k = 0; k < 10; ++k)
        sound (k * 3 % 16, static_cast<uint64_t> (k + 1));

    snapshot->synth.filterPair.voiceLimit = 4;
    engine->applyParameterSnapshot (*snapshot);

    EXPECT_EQ (engine->countActiveVoices(), 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_TRUE (engine->getVoicePool()[i].isActive()) << i;
        EXPECT_GE (engine->getVoicePool()[i].noteStamp, 7u) << i;
    }
}

TEST_F (EngineLifecycle, QualityModeReachesEveryVoice)
{
    // Modes 0, 1 and 2 render at 1, 2 and 4 times the sample rate. The engine starts at 2x, so the
    // order 0, 2, 1 changes the rate in each pass.
    for (const auto [mode, rate] : { std::pair{ 0, 48000.0 }, std::pair{ 2, 192000.0 }, std::pair{ 1, 96000.0 } })
    {
        snapshot->synth.filterRouting.qualityMode = mode;
        engine->applyParameterSnapshot (*snapshot);
        engine->softReset (false);
        for (int i = 0; i < SynthEngine::maxVoices; ++i)
            EXPECT_EQ (engine->getVoicePool()[i].renderRate, rate) << "mode " << mode << " voice " << i;
    }
}

TEST_F (EngineLifecycle, SetSourceBanksWithTheInstalledBanksDoesNothing)
{
    // The change count stands still for a call that alters no bank, so it tells a skipped call
    // from one that did work.
    const auto before = engine->getSourceBankChangeCount();
    engine->setSourceBanks (nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ (engine->getSourceBankChangeCount(), before);

    auto bank = std::make_shared<velmor::WavetableBank>();
    engine->setSourceBanks (bank.get(), nullptr, nullptr, nullptr);
    const auto afterChange = engine->getSourceBankChangeCount();
    EXPECT_GT (afterChange, before);
    EXPECT_EQ (engine->getVoicePool()[5].banks[0], bank.get());
    // The bank has to reach the single units too, which hold their own pointer to it; voice 5 and
    // unit 9 stand as samples.
    EXPECT_EQ (engine->getVoicePool()[5].sourceUnits (0)[9].bank, bank.get());

    engine->setSourceBanks (bank.get(), nullptr, nullptr, nullptr);
    EXPECT_EQ (engine->getSourceBankChangeCount(), afterChange);
}

TEST_F (EngineLifecycle, SoftResetSilencesTheVoicesAndRestoresTheirSeed)
{
    auto& voice = sound (2);
    // Overwrites the seed, so that the check below can tell a restored seed from an untouched one.
    voice.voiceSeed = 99;
    render();

    engine->softReset (true);

    EXPECT_FALSE (voice.isActive());
    EXPECT_EQ (voice.voiceSeed, velmor::Voice::initialSeed);
    EXPECT_FALSE (engine->hasRenderedSinceReset());
}

/** Prepares each engine at the test's rate and block, applies the snapshot and sets unit gain. */
void prepareAlike (std::initializer_list<SynthEngine*> engines, const EngineParameterSnapshot& snapshot)
{
    for (auto* engine : engines)
    {
        engine->prepare (sampleRate, blockSize);
        engine->applyParameterSnapshot (snapshot);
        engine->setOutputGain (1.0f);
    }
}

TEST (EngineReproducibility, TwoEnginesFedTheSameEventsRenderTheSameSamples)
{
    auto first = std::make_unique<SynthEngine>();
    auto second = std::make_unique<SynthEngine>();
    auto snapshot = std::make_unique<EngineParameterSnapshot>();
    // Note randomness is switched on so that equal samples also call for equal random draws.
    snapshot->synth.randomStreams.vectorNoteRandom = true;
    snapshot->synth.randomStreams.noteRandomStride = 408;

    std::vector<EngineEvent> events (3);
    // Gives a note-on for 60 at sample 0, a note-off for 61 at 40 and a note-on for 62 at 80. The
    // whole list is sent again with each of the four blocks.
    for (size_t k = 0; k < events.size(); ++k)
    {
        events[k].type = static_cast<int> (k == 1 ? EngineEventType::noteOff : EngineEventType::noteOn);
        events[k].sampleOffset = static_cast<int> (k * 40);
        events[k].channel = 1;
        events[k].note = 60 + static_cast<int> (k);
        events[k].velocity = 0.7f;
    }

    std::vector<float> a (blockSize), b (blockSize);
    prepareAlike ({ first.get(), second.get() }, *snapshot);

    for (int block = 0; block < 4; ++block)
    {
        first->renderBlock (a.data(), nullptr, blockSize, events.data(), static_cast<int> (events.size()));
        second->renderBlock (b.data(), nullptr, blockSize, events.data(), static_cast<int> (events.size()));
        EXPECT_EQ (a, b) << "block " << block;
    }

    // Comparing the next draw also catches an engine that used up more random numbers than the
    // other without any effect on the samples.
    auto generatorsA = first->getRandomGenerators();
    auto generatorsB = second->getRandomGenerators();
    for (size_t g = 0; g < generatorsA.size(); ++g)
        EXPECT_EQ (generatorsA[g](), generatorsB[g]()) << "generator " << g;
}

TEST (EngineReproducibility, VoicesBuiltInTheBackgroundAreBoundAndRenderAsVoicesBuiltInPlace)
{
    auto inPlace = std::make_unique<SynthEngine>();
    auto inBackground = std::make_unique<SynthEngine> (velmor::VoicePool::Build::inBackground);
    // Completes the background build before the pool is read below.
    inBackground->finishVoicePool();
    inBackground->finishVoicePool(); // a second call returns at once

    // Every unit asks its own engine's slots for its spectral and grain state.
    for (auto* engine : { inPlace.get(), inBackground.get() })
        for (int v = 0; v < SynthEngine::maxVoices; ++v)
        {
            auto& voice = engine->getVoicePool()[v];
            for (int s = 0; s < velmor::Voice::sourceCount; ++s)
                for (int u = 0; u < velmor::Voice::unitsPerSource; ++u)
                {
                    const auto& unit = voice.sourceUnits (s)[static_cast<size_t> (u)];
                    const int index = velmor::SpectralStateSlots::slotIndex (s, v, u);
                    SCOPED_TRACE (testing::Message() << (engine == inPlace.get() ? "in place" : "in the background")
                                                     << ", voice " << v << " source " << s << " unit " << u);
                    ASSERT_EQ (unit.grainSlot, &engine->getGrainStates().slot (index));
                    // Spectral slots lie voice by voice, then source by source: voice 1, source 1,
                    // unit 3 has index spectralSlotCount + unitsPerSource + 3.
                    ASSERT_EQ (unit.spectralSlot,
                               &engine->getSpectralStates().slot (v * velmor::Voice::spectralSlotCount +
                                                                  s * velmor::Voice::unitsPerSource + u));
                }
        }

    auto snapshot = std::make_unique<EngineParameterSnapshot>();
    snapshot->synth.sourceSwitches.sourceEnabled[0] = true;
    std::vector<EngineEvent> events (4);
    // A chord of 48, 55, 62 and 69, started at samples 0, 50, 100 and 150, so that notes also
    // begin in the middle of the block.
    for (size_t k = 0; k < events.size(); ++k)
    {
        events[k].type = static_cast<int> (EngineEventType::noteOn);
        events[k].sampleOffset = static_cast<int> (k * 50);
        events[k].channel = 1;
        events[k].note = 48 + 7 * static_cast<int> (k);
        events[k].velocity = 0.8f;
    }

    std::vector<float> a (blockSize), b (blockSize);
    prepareAlike ({ inPlace.get(), inBackground.get() }, *snapshot);

    // Two silent engines would match as well, so the peak proves that there was something to
    // compare.
    float peak = 0.0f;
    for (int block = 0; block < 4; ++block)
    {
        // The chord is sent once; the later blocks carry on with its held notes.
        const int count = block == 0 ? static_cast<int> (events.size()) : 0;
        inPlace->renderBlock (a.data(), nullptr, blockSize, events.data(), count);
        inBackground->renderBlock (b.data(), nullptr, blockSize, events.data(), count);
        EXPECT_EQ (a, b) << "block " << block;
        for (const float sample : a)
            peak = std::max (peak, std::abs (sample));
    }
    EXPECT_GT (peak, 0.01f) << "the chord sounds";
}

TEST_F (EngineLifecycle, SnapshotApplicationAndRenderAfterWarmUpAllocateNothing)
{
    // Built before the counter starts, and different enough from the applied snapshot to bring a
    // rate change, a cut from 8 voices to 4 and a rack with a tail to hand over.
    auto changed = std::make_unique<EngineParameterSnapshot>();
    changed->synth.filterPair.filter1.cutoffHz = 1200.0f;
    changed->synth.filterRouting.qualityMode = 2;
    changed->synth.filterPair.voiceLimit = 4;
    addReverb (*changed);
    for (int k = 0; k < 8; ++k)
        sound (k, static_cast<uint64_t> (k + 1));
    render();

    velmor::test::ScopedAllocationCounter counter;
    // The first call takes the path for a changed snapshot, the second the path for an unchanged
    // one.
    engine->applyParameterSnapshot (*changed);
    engine->applyParameterSnapshot (*changed);
    engine->handOverFxRack (true, 1.0f);
    engine->applyParameterSnapshot (*snapshot);
    engine->softReset (false);
    engine->reset();
    render();

    EXPECT_EQ (counter.allocations(), 0u);
}

} // namespace

namespace
{

using enginetest::bankWithSpectralFrames;

TEST_F (EngineLifecycle, AModelChangeRestartsTheVoicesOnlyWhenTheSourcesBankCarriesSpectra)
{
    snapshot->synth.sourceSwitches.sourceEnabled[0] = true;
    engine->applyParameterSnapshot (*snapshot);

    auto plain = std::make_shared<velmor::WavetableBank>();
    engine->setSourceBanks (plain.get(), nullptr, nullptr, nullptr);
    // Marked only after the bank is in, so that installing the bank cannot be what stops the
    // voice.
    auto& voice = sound (1);

    // Differs from the applied snapshot in the model of source 0 alone.
    auto switched = std::make_unique<EngineParameterSnapshot> (*snapshot);
    switched->synth.sources[0].model = 3;
    engine->applyParameterSnapshot (*switched);
    EXPECT_TRUE (voice.isActive()) << "a plain bank keeps the voices";

    // Goes back to the first model, so that the same switch can be repeated with the other bank.
    engine->applyParameterSnapshot (*snapshot);
    auto spectral = bankWithSpectralFrames();
    engine->setSourceBanks (spectral.get(), nullptr, nullptr, nullptr);
    EXPECT_FALSE (voice.isActive()) << "a bank gaining spectra restarts the wavetable source's voices";

    // The bank change has silenced entry 1, so it is marked again; voice still refers to that
    // entry.
    sound (1);
    const auto generation = engine->getSourceBankChangeCount();
    engine->applyParameterSnapshot (*switched);
    EXPECT_FALSE (voice.isActive());
    // On a bank with spectra the model change itself counts as one bank change.
    EXPECT_EQ (engine->getSourceBankChangeCount(), generation + 1);
}

} // namespace
