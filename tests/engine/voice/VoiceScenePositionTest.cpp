#include "DefaultSoundSnapshot.h"
#include "engine/SynthEngine.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace
{

using velmor::EngineEvent;
using velmor::EngineEventType;
using velmor::EngineParameterSnapshot;
using velmor::LinearRamp;
using velmor::SynthEngine;

constexpr double rate = 48000.0;
constexpr int block = 256;
constexpr int customScene = 3;

/** The layout sound with the custom scene in force and layered at its own
    position (0, 1): the layered evaluation plays the home scene's position
    (0.5, 0.5) on the pad, so the raw pad position and the evaluated one differ. */
EngineParameterSnapshot layeredCustomScene (bool layered)
{
    auto s = voicetest::defaultSoundSnapshot();
    auto& scene = s.synth.scene;
    scene.sceneMode = customScene;
    scene.layered = layered;
    scene.ownXY = true;
    scene.vectorX = 0.0f;
    scene.vectorY = 1.0f;
    scene.vectorAmount = 1.0f;
    scene.sceneDepth = 1.0f;
    scene.layerDepths[customScene] = 1.0f;
    scene.layerPositions[customScene * 2] = 0.0f;
    scene.layerPositions[customScene * 2 + 1] = 1.0f;
    scene.layerPositions[0] = 0.5f;
    scene.layerPositions[1] = 0.5f;
    return s;
}

/** Every counted ramp of a voice with the frames it still has to go. */
std::vector<std::pair<std::string, const LinearRamp*>> countedRamps (const velmor::VoiceRamps& r)
{
    std::vector<std::pair<std::string, const LinearRamp*>> all{
        { "subLevel", &r.subLevel },   { "noiseLevel", &r.noiseLevel }, { "balance", &r.balance },
        { "branchPan", &r.branchPan }, { "fmAmount", &r.fmAmount },     { "ringAmount", &r.ringAmount },
        { "vectorX", &r.vectorX },     { "vectorY", &r.vectorY },       { "vectorAmount", &r.vectorAmount },
    };
    const auto addAll = [&all] (const std::string& name, const auto& ramps)
    {
        for (size_t k = 0; k < ramps.size(); ++k)
            all.emplace_back (name + " " + std::to_string (k), &ramps[k]);
    };
    addAll ("sourceLevels", r.sourceLevels);
    addAll ("sourcePans", r.sourcePans);
    addAll ("warpAmounts", r.warpAmounts);
    addAll ("cutoffs", r.cutoffs);
    addAll ("resonances", r.resonances);
    addAll ("drives", r.drives);
    addAll ("mixes", r.mixes);
    addAll ("cutoffSpreads", r.cutoffSpreads);
    addAll ("stereoFades", r.stereoFades);
    addAll ("sculptWeights", r.sculptWeights);
    return all;
}

class VoiceScenePosition : public testing::TestWithParam<bool>
{
protected:
    /** Prepares the engine, hands the idle voices the sound as the processor
        does before its first block, renders one silent block and then one
        with a note at its start. */
    const velmor::Voice& firstNote (const EngineParameterSnapshot& sound)
    {
        engine->prepare (rate, block);
        engine->configureIdleVoices (sound);
        render (sound, {});

        EngineEvent on;
        on.type = static_cast<int32_t> (EngineEventType::noteOn);
        on.note = 60;
        on.velocity = 0.8f;
        render (sound, { on });

        for (int i = 0; i < SynthEngine::maxVoices; ++i)
            if (engine->getVoicePool()[i].isActive())
                return engine->getVoicePool()[i];
        ADD_FAILURE() << "no voice sounds";
        return engine->getVoicePool()[0];
    }

    void render (const EngineParameterSnapshot& sound, std::vector<EngineEvent> events)
    {
        engine->applyParameterSnapshot (sound);
        left.assign (block, 0.0f);
        right.assign (block, 0.0f);
        engine->renderBlock (left.data(), right.data(), block, events.data(), static_cast<int> (events.size()));
    }

    std::unique_ptr<SynthEngine> engine = std::make_unique<SynthEngine>();
    std::vector<float> left, right;
};

TEST_P (VoiceScenePosition, FirstNoteStartsWhereTheSceneKeepsTheVectorPosition)
{
    const auto sound = layeredCustomScene (GetParam());
    const auto& voice = firstNote (sound);
    const auto& scene = engine->getCurrentSnapshot().synth.scene;

    EXPECT_FLOAT_EQ (voice.ramps.vectorX.current, scene.vectorX);
    EXPECT_FLOAT_EQ (voice.ramps.vectorY.current, scene.vectorY);
    EXPECT_FLOAT_EQ (voice.ramps.vectorAmount.current, scene.vectorAmount);
    for (const auto& [name, ramp] : countedRamps (voice.ramps))
        EXPECT_EQ (ramp->stepsLeft, 0) << name << " is still gliding after the note start";
}

INSTANTIATE_TEST_SUITE_P (LayeredAndSingle,
                          VoiceScenePosition,
                          testing::Bool(),
                          [] (const testing::TestParamInfo<bool>& info) { return info.param ? "layered" : "single"; });

// The start-up sound holds the Init category's custom scene: a chord on a new
// instance starts every voice at the vector position it keeps.
TEST (VoiceScenePositionAtStartUp, AFirstChordOfTheStartUpSoundGlidesNoRamp)
{
    VelmoraAudioProcessor processor;
    processor.setPlayConfigDetails (0, 2, rate, block);
    processor.prepareToPlay (rate, block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    ASSERT_EQ (processor.getAppliedSnapshot().synth.scene.sceneMode, customScene)
        << "the start-up sound plays the custom scene";

    for (int k = 0; k < 16; ++k)
        midi.addEvent (juce::MidiMessage::noteOn (1, 48 + k, (juce::uint8) 100), 0);
    processor.processBlock (buffer, midi);

    int sounding = 0;
    const auto& pool = processor.getEngine().getVoicePool();
    for (int i = 0; i < SynthEngine::maxVoices; ++i)
    {
        const auto& voice = pool[i];
        if (!voice.isActive())
            continue;
        ++sounding;
        for (const auto& [name, ramp] : countedRamps (voice.ramps))
            EXPECT_EQ (ramp->stepsLeft, 0) << "voice " << i << ": " << name;
    }
    EXPECT_EQ (sounding, 16);
    processor.releaseResources();
}

} // namespace
