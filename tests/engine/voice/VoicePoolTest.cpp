#include "engine/voice/VoicePool.h"
#include "engine/voice/ExcitationControls.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace
{

using velmor::Voice;
using velmor::VoicePool;

/** A pool built in either way, its background build waited for. */
std::unique_ptr<VoicePool> builtPool (VoicePool::Build build)
{
    auto pool = std::make_unique<VoicePool> (build);
    pool->finishBuilding();
    return pool;
}

class BuiltVoicePool : public testing::TestWithParam<VoicePool::Build>
{
};

INSTANTIATE_TEST_SUITE_P (VoicePool,
                          BuiltVoicePool,
                          testing::Values (VoicePool::Build::inPlace, VoicePool::Build::inBackground),
                          [] (const testing::TestParamInfo<VoicePool::Build>& info)
                          { return info.param == VoicePool::Build::inPlace ? "in_place" : "in_background"; });

TEST_P (BuiltVoicePool, TableEntryIPointsToTheIthVoiceOfOneAlignedBlock)
{
    auto pool = builtPool (GetParam());

    EXPECT_EQ (pool->storageEnd, pool->storageCapacityEnd);
    EXPECT_EQ (pool->storageCapacityEnd - pool->storageBegin, VoicePool::voiceCount);
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (pool->storageBegin) % VoicePool::storageAlignment, 0u);

    for (int i = 0; i < VoicePool::voiceCount; ++i)
        EXPECT_EQ (pool->voices[static_cast<size_t> (i)], pool->storageBegin + i) << "voice " << i;
}

TEST_P (BuiltVoicePool, EveryVoiceStartsIdleWithItsConstructionDefaults)
{
    auto pool = builtPool (GetParam());

    for (int i = 0; i < VoicePool::voiceCount; ++i)
    {
        const auto& voice = (*pool)[i];
        SCOPED_TRACE (i);
        EXPECT_FALSE (voice.isActive());
        for (double hz : voice.sourceReferenceHz)
            EXPECT_EQ (hz, 440.0);
        EXPECT_EQ (voice.tempoBpm, 120.0);
        EXPECT_EQ (voice.sampleRate, 44100.0);
        EXPECT_EQ (voice.renderRate, 88200.0);
        EXPECT_EQ (voice.oversamplingFactor, 2);
        EXPECT_EQ (voice.note, -1);
        EXPECT_EQ (voice.channel, 1);
        EXPECT_EQ (voice.voiceSeed, 0x13579BDFu);
        EXPECT_EQ (voice.glidePitch[0], 69.0);
        EXPECT_EQ (voice.glidePitch[1], 69.0);
        EXPECT_FLOAT_EQ (voice.frameSmoothing, 0.999f);
        EXPECT_TRUE (voice.renderRebuildPending);
        EXPECT_NE (voice.extraFilters, nullptr);
        for (const auto& channel : voice.mainFilters)
            EXPECT_TRUE (channel.lineMemory.servedOnDemand);
        for (const auto& channel : voice.extraFilters->channels)
            EXPECT_TRUE (channel.lineMemory.servedOnDemand);
    }
}

TEST_P (BuiltVoicePool, EveryPageOfTheVoicesIsResidentOnceBuilt)
{
#if defined(__linux__)
    // A page that is not resident would fault when a note first reaches it,
    // on the audio thread.
    auto pool = builtPool (GetParam());

    const auto pageBytes = static_cast<std::uintptr_t> (::sysconf (_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t> (pool->storageBegin) & ~(pageBytes - 1);
    const auto end = reinterpret_cast<std::uintptr_t> (pool->storageCapacityEnd);
    std::vector<unsigned char> resident ((end - begin + pageBytes - 1) / pageBytes);
    ASSERT_EQ (::mincore (reinterpret_cast<void*> (begin), end - begin, resident.data()), 0);

    size_t missing = 0;
    for (const unsigned char page : resident)
        missing += (page & 1u) == 0 ? 1 : 0;
    EXPECT_EQ (missing, 0u) << "of " << resident.size() << " pages";
#else
    GTEST_SKIP() << "residency is read through mincore on Linux only";
#endif
}

TEST (VoicePool, ABackgroundBuildEndsWithItsPoolWhenNobodyWaitsForIt)
{
    // An owner whose construction fails before it waits destroys the pool
    // while the builder may still run: the pool waits for it and frees
    // whatever it built.
    for (int round = 0; round < 3; ++round)
        VoicePool pool (VoicePool::Build::inBackground);

    VoicePool waited (VoicePool::Build::inBackground);
    waited.finishBuilding();
    const auto table = waited.voices;
    waited.finishBuilding();
    EXPECT_EQ (waited.voices, table) << "a second wait changes nothing";
}

TEST (VoicePool, AVoiceHoldsSixtyFiveUnitsEightFilterChannelsAndItsStages)
{
    auto voice = std::make_unique<Voice>();

    int units = 1; // the sub oscillator
    for (int s = 0; s < Voice::sourceCount; ++s)
        units += static_cast<int> (voice->sourceUnits (s).size());
    EXPECT_EQ (units, 65);
    EXPECT_EQ (voice->mainFilters.size() + voice->extraFilters->channels.size(), 8u);
    EXPECT_EQ (voice->envelopes.size(), 8u);
    EXPECT_EQ (voice->lfos.size(), 8u);
    EXPECT_EQ (velmor::MsegLanes::laneCount, 4);

    for (const auto& stage : voice->excitationStages)
    {
        EXPECT_FALSE (stage.enabled);
        EXPECT_EQ (stage.tag, velmor::fourCharacterCode ('E', 'X', 'C', 'I'));
        EXPECT_FLOAT_EQ (stage.controls[velmor::ExcitationStage::level], 0.66995054f);
        EXPECT_FLOAT_EQ (stage.controls[velmor::ExcitationStage::tone], 20000.0f);
        EXPECT_FLOAT_EQ (stage.controls[velmor::ExcitationStage::levelRange], 12.0f);
        EXPECT_FLOAT_EQ (stage.cachedTone, -1.0f);
        EXPECT_EQ (stage.lastNoiseFilterPitch, 1.0e9);
    }

    for (const auto& cloud : voice->nebulaStates)
    {
        EXPECT_EQ (cloud.tag, velmor::fourCharacterCode ('N', 'E', 'B', 'U'));
        EXPECT_EQ (cloud.grainCount, 8);
        EXPECT_EQ (cloud.grains.size(), 8u);
        EXPECT_FLOAT_EQ (cloud.grainLengthMs, 80.0f);
        EXPECT_EQ (cloud.cachedBaseHz, -1.0);
    }
}

} // namespace

namespace
{

TEST (VoicePool, TheSnapshotsExcitationDefaultsAreThoseOfTheControlTable)
{
    const velmor::ExcitationSettings settings;
    for (size_t k = 0; k < velmor::excitationControls.size(); ++k)
        EXPECT_FLOAT_EQ (settings.controls[k], velmor::excitationControls[k].defaultValue)
            << velmor::excitationControls[k].name;
}

} // namespace

namespace
{

/** Calls f on each of the voice's eight filter channels. */
template <typename Function>
void forEachFilterChannel (Voice& voice, Function&& f)
{
    for (auto& channel : voice.mainFilters)
        f (channel);
    for (auto& channel : voice.extraFilters->channels)
        f (channel);
}

/** The quality set-up sizes every filter channel's delay lines for the
    rates in use: the comb circuit's history ring for taps at twice the
    longest delay, its cross-fade ring for one 5 ms cross-fade at twice the
    host rate, the comb resonator's line for one period of 10 Hz at the
    render rate. A change of quality on a prepared voice stays inside the
    storage that prepare reserved: nothing is allocated or freed. */
TEST (VoicePool, AQualityChangeSizesTheDelayLinesWithoutAllocating)
{
    struct Case
    {
        double hostRate;
        int qualityMode;
        int factor;
    };
    constexpr std::array<Case, 6> cases{ { { 48000.0, 1, 2 },
                                           { 48000.0, 2, 4 },
                                           { 48000.0, 0, 1 },
                                           { 48000.0, 1, 2 },
                                           { 44100.0, 2, 4 },
                                           { 96000.0, 0, 1 } } };

    auto voice = std::make_unique<Voice>();
    const std::array<const velmor::WavetableBank*, Voice::sourceCount> noBanks{};
    double preparedRate = 0.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.hostRate << " Hz, quality " << c.qualityMode);
        voice->params.synth.filterRouting.qualityMode = c.qualityMode;
        if (c.hostRate != preparedRate)
        {
            voice->prepare (c.hostRate, noBanks);
            preparedRate = c.hostRate;
        }
        else
        {
            velmor::test::ScopedAllocationCounter counter;
            voice->setQualityMode (c.qualityMode);
            EXPECT_EQ (counter.allocations(), 0u);
            EXPECT_EQ (counter.deallocations(), 0u);
        }

        ASSERT_EQ (voice->oversamplingFactor, c.factor);
        const auto crossfadeSamples = static_cast<size_t> (0.005 * 2.0 * c.hostRate) + 1;
        const auto resonatorSamples = static_cast<size_t> (std::ceil (0.1 * c.hostRate * c.factor)) + 4;
        forEachFilterChannel (*voice,
                              [&] (const velmor::FilterUnit& channel)
                              {
                                  const auto& circuit = channel.combCircuit;
                                  EXPECT_EQ (circuit.historyRing.inputs.size(), 16400u);
                                  EXPECT_EQ (circuit.historyRing.outputs.size(), 16400u);
                                  EXPECT_EQ (circuit.crossfadeRing.inputs.size(), crossfadeSamples);
                                  EXPECT_EQ (circuit.crossfadeRing.outputs.size(), crossfadeSamples);
                                  EXPECT_EQ (channel.combResonator.line.size(), resonatorSamples);
                              });
    }
}

} // namespace

namespace
{

using velmor::EngineParameterSnapshot;
using velmor::FilterModel;

/** The pool's filter channels hold their comb delay lines only while their
    comb model runs its circuit or resonator: a note start that applies a comb
    sound (audio thread) asks for them without allocating, the pool's service
    (message thread) reserves exactly those, and a model change away lets them
    go. A channel on the comb model's plain line holds none. */
TEST (VoicePool, OnlyChannelsOnTheCombModelHoldDelayLinesAndTheServiceFreesThemAfterwards)
{
    auto pool = std::make_unique<VoicePool>();
    auto snapshot = std::make_unique<EngineParameterSnapshot>();
    const std::array<const velmor::WavetableBank*, Voice::sourceCount> noBanks{};
    for (int v = 0; v < 2; ++v)
    {
        (*pool)[v].prepare (48000.0, noBanks);
        (*pool)[v].applyParameters (*snapshot);
    }
    ASSERT_TRUE (pool->serviceMemory());
    EXPECT_EQ (pool->getLineMemoryBytes(), 0u);
    EXPECT_FALSE (pool->needsMemoryService());

    auto applyFilter2Model = [&] (FilterModel model)
    {
        snapshot->synth.filterPair.filter2.model = static_cast<int> (model);
        velmor::test::ScopedAllocationCounter counter;
        for (int v = 0; v < 2; ++v)
            (*pool)[v].applyParameters (*snapshot);
        EXPECT_EQ (counter.allocations(), 0u);
        EXPECT_EQ (counter.deallocations(), 0u);
    };

    // Filter 2 of voice 1 runs the comb circuit, that of voice 0 the plain line.
    for (const size_t k : { size_t{ 2 }, size_t{ 3 } })
        (*pool)[1].mainFilters[k].setStageEnabled (velmor::FilterStageSwitch::combCircuit, true);
    EXPECT_FALSE (pool->needsMemoryService());
    applyFilter2Model (FilterModel::comb);
    EXPECT_TRUE (pool->needsMemoryService());
    ASSERT_TRUE (pool->serviceMemory());
    EXPECT_FALSE (pool->needsMemoryService());
    EXPECT_FALSE (pool->hasMemoryFailure());
    EXPECT_EQ ((*pool)[0].mainFilters[2].model, static_cast<int> (FilterModel::comb));

    // Filter 2's left and right channels of voice 1, and nothing else.
    // The circuit's rings alone at 48 kHz: 16,400 history and 481 cross-fade
    // samples of a float and a double each (the resonator's line is not held).
    const auto blockBytes = (*pool)[1].mainFilters[2].lineMemory.getHeldBytes();
    EXPECT_EQ (blockBytes, (16400u + 481u) * 12u);
    for (int v = 0; v < 2; ++v)
    {
        const auto& voice = (*pool)[v];
        for (int k = 0; k < 4; ++k)
        {
            const bool onComb = v == 1 && k >= 2;
            EXPECT_EQ (voice.mainFilters[static_cast<size_t> (k)].lineMemory.getHeldBytes(), onComb ? blockBytes : 0u)
                << "voice " << v << ", main channel " << k;
            EXPECT_EQ (voice.extraFilters->channels[static_cast<size_t> (k)].lineMemory.getHeldBytes(), 0u)
                << "voice " << v << ", extra channel " << k;
        }
    }
    EXPECT_EQ (pool->getLineMemoryBytes(), 2 * blockBytes);

    applyFilter2Model (FilterModel::clean);
    EXPECT_TRUE (pool->needsMemoryService());
    ASSERT_TRUE (pool->serviceMemory());
    EXPECT_EQ (pool->getLineMemoryBytes(), 0u);
    EXPECT_FALSE (pool->needsMemoryService());

    // Out of memory: reported, and nothing is held.
    applyFilter2Model (FilterModel::comb);
    velmor::OnDemandBlock::failReservationsForTesting (true);
    const bool reserved = pool->serviceMemory();
    velmor::OnDemandBlock::failReservationsForTesting (false);
    EXPECT_FALSE (reserved);
    EXPECT_TRUE (pool->hasMemoryFailure());
    EXPECT_EQ (pool->getLineMemoryBytes(), 0u);
}

} // namespace
