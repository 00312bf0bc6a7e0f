#include "engine/voice/VoicePool.h"
#include "engine/voice/ExcitationControls.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace
{

using velmor::Voice;
using velmor::VoicePool;

TEST (VoicePool, TableEntryIPointsToTheIthVoiceOfOneAlignedBlock)
{
    auto pool = std::make_unique<VoicePool>();

    EXPECT_EQ (pool->storageEnd, pool->storageCapacityEnd);
    EXPECT_EQ (pool->storageCapacityEnd - pool->storageBegin, VoicePool::voiceCount);
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (pool->storageBegin) % VoicePool::storageAlignment, 0u);

    for (int i = 0; i < VoicePool::voiceCount; ++i)
        EXPECT_EQ (pool->voices[static_cast<size_t> (i)], pool->storageBegin + i) << "voice " << i;
}

TEST (VoicePool, EveryVoiceStartsIdleWithItsConstructionDefaults)
{
    auto pool = std::make_unique<VoicePool>();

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
    }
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
    EXPECT_EQ (voice->msegs.size(), 4u);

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
