// What the voice hands its units' sample players from a source's block: the
// Lumen grain values, the resonator values and switches, the tempo and the
// phase-lock override.

#include "engine/voice/Voice.h"
#include "engine/voice/VoiceSourceSettings.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

using velmor::SourceBlock;

// Control i must equal lumenValues[i + 1], because element 0 is the voicing and is skipped. The
// filler is ten times the index, so control 0 has to read 10 from element 1, and a shift by one
// place shows up as a wrong multiple of ten.
TEST (VoiceSampleSettings, TheBlocksLumenValuesAfterTheVoicingAreThePlayersNineControls)
{
    SourceBlock block;
    for (size_t k = 0; k < block.lumenValues.size(); ++k)
        block.lumenValues[k] = 10.0f * static_cast<float> (k);
    const auto settings = velmor::makeSourceModelSettings (block, 120.0);
    for (size_t i = 0; i < settings.head.lumenSampleControls.size(); ++i)
        EXPECT_EQ (settings.head.lumenSampleControls[i], 10.0f * static_cast<float> (i + 1)) << i;
}

TEST (VoiceSampleSettings, ResonatorValuesSwitchesAndTempoReachTheSettings)
{
    SourceBlock block;
    // The array order is mix, coarse, resonance, inharmonicity. The values keep the block's units
    // at this stage; the mix is scaled for the player later, as the last test shows with 40
    // becoming 0.4.
    block.resonatorValues = { 75.0f, -12.0f, 90.0f, -40.0f };
    block.lumenResonatorModel = true;
    block.lumenSourceLevels = true;
    block.lumenNormaliseSample = true;
    const auto s = velmor::makeSourceModelSettings (block, 96.0);
    EXPECT_EQ (s.head.resonatorMix, 75.0f);
    EXPECT_EQ (s.head.resonatorCoarse, -12.0f);
    EXPECT_EQ (s.head.resonatorResonance, 90.0f);
    EXPECT_EQ (s.head.resonatorInharmonicity, -40.0f);
    EXPECT_TRUE (s.head.resonatorModel);
    EXPECT_TRUE (s.head.lumenActive);
    EXPECT_TRUE (s.head.applySampleGain);
    EXPECT_EQ (s.head.tempoBpm, 96.0f);

    const auto plain = velmor::makeSourceModelSettings (SourceBlock{}, 120.0);
    EXPECT_EQ (plain.head.resonatorMix, 0.0f) << "a default block leaves the resonator off";
    EXPECT_EQ (plain.head.resonatorResonance, 30.0f);
}

// "Use Sample" and "Off" both leave phaseLock false, so overrideActive is what tells them apart.
struct LockCase
{
    int choice; ///< "Use Sample", "Off", "On"
    bool phaseLock;
    bool overrideActive;
};

class VoicePhaseLock : public testing::TestWithParam<LockCase>
{
};

TEST_P (VoicePhaseLock, TheChoiceBecomesTheOverride)
{
    SourceBlock block;
    // The block holds the three-way choice as two switches: 0 sets neither, 1 sets grainPhaseLock
    // alone and 2 sets both.
    block.grainPhaseLock = GetParam().choice >= 1;
    block.grainPhaseLockStrict = GetParam().choice == 2;
    const auto s = velmor::makeSourceModelSettings (block, 120.0);
    EXPECT_EQ (s.tail.phaseLock, GetParam().phaseLock);
    EXPECT_EQ (s.tail.overrideActive, GetParam().overrideActive);
}

INSTANTIATE_TEST_SUITE_P (Choices,
                          VoicePhaseLock,
                          testing::Values (LockCase{ 0, false, false },
                                           LockCase{ 1, false, true },
                                           LockCase{ 2, true, true }));

TEST (VoiceSampleSettings, ANewTempoReachesEveryUnitsPlayerAndClearsItsClockCache)
{
    auto voice = std::make_unique<velmor::Voice>();
    voice->prepare (48000.0, {});
    auto snapshot = std::make_unique<velmor::EngineParameterSnapshot>();
    snapshot->synth.sources[2].resonatorValues[0] = 40.0f;
    voice->applyParameters (*snapshot);
    auto& unit = voice->sourceUnits (2)[5];
    EXPECT_FLOAT_EQ (unit.samplePlayerForRender()->resonator.mix, 0.4f);
    // The 7 is a marker. Nothing renders in this test, so a change to it can only come from
    // setTempo.
    unit.samplePlayerForRender()->cachedSyncSteps = 7;

    voice->setTempo (150.0);
    // No note has been started, so this also requires the tempo to reach units that are not
    // playing.
    for (int s = 0; s < 4; ++s)
        for (auto& u : voice->sourceUnits (s))
            ASSERT_EQ (u.samplePlayerForRender()->controls.tempoBpm, 150.0f) << s;
    EXPECT_EQ (unit.samplePlayerForRender()->cachedSyncSteps, 0);
    EXPECT_FLOAT_EQ (unit.samplePlayerForRender()->resonator.mix, 0.4f) << "the rest of the settings stay";

    // The marker is put back because the first call cleared it; the same tempo a second time must
    // not cost the player its cache.
    unit.samplePlayerForRender()->cachedSyncSteps = 7;
    voice->setTempo (150.0);
    EXPECT_EQ (unit.samplePlayerForRender()->cachedSyncSteps, 7) << "an unchanged tempo leaves the cache";
}

} // namespace
