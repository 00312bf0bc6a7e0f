#include "Bench.h"

#include "engine/EngineParameterSnapshot.h"
#include "engine/modulation/SceneEvaluation.h"
#include "processor/VelmoraAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{

constexpr int evaluationsPerRun = 20000;
constexpr int voices = 64;
constexpr double lookupsPerSecond = 1000.0; ///< the voices re-evaluate their scene at most once a millisecond
constexpr int secondsPerRun = 10;
constexpr int runs = 7;

double bestOf (const std::vector<double>& values)
{
    return *std::min_element (values.begin(), values.end());
}

/** A layered scene from a default snapshot: tone, custom and FX sub-scenes all
    at depth, eight custom entries on different targets with all four curves,
    and moved anchors so the weights take the Newton path. */
velmor::SceneState layeredScene()
{
    const auto snapshot = std::make_unique<velmor::EngineParameterSnapshot>();
    auto s = velmor::SceneState::fromSnapshot (*snapshot);
    s.setup.layered = true;
    s.setup.sceneDepth = { 0.4f, 0.7f, 0.5f, 0.9f };
    s.setup.scenePosition = { velmor::ScenePoint{ 0.3f, 0.6f }, { 0.2f, 0.7f }, { 0.8f, 0.1f }, { 0.45f, 0.55f } };
    constexpr int targets[]{ 1, 5, 10, 18, 21, 27, 33, 47 };
    for (size_t e = 0; e < s.setup.customEntries.size(); ++e)
        s.setup.customEntries[e] = { targets[e], { 0.1f, 0.8f, 0.3f, 0.6f }, static_cast<int32_t> (e % 5), 0 };
    for (auto& anchors : s.setup.sceneAnchors)
        anchors.points[0] = 0.1f;
    s.setup.globalSculpt = true;
    s.motionEnabled = true;
    s.fxSlots[2].type = 15;
    return s;
}

void benchSceneEvaluation()
{
    const auto input = layeredScene();
    velmor::SceneState out = input;
    double sink = 0.0;

    const auto evaluate = [&]
    {
        for (int i = 0; i < evaluationsPerRun; ++i)
        {
            out.copyFrom (input);
            velmor::evaluateScene (out, input, 0.001f * static_cast<float> (i % 7), 0.0f);
            sink += out.osc1WavetablePosition;
        }
    };
    evaluate(); // warm-up
    const auto times = bench::timeRepeated (runs, evaluate);
    bench::report ("scene: layered, 8 custom entries, 20000 evaluations", times);
    std::printf ("  %.3f us per evaluation, best of %d (target under 5 us)\n",
                 1000.0 * bestOf (times) / evaluationsPerRun,
                 runs);

    // Still pad: every voice asks its own cache once a millisecond and hits.
    std::vector<velmor::SceneEvaluationCache> caches (voices);
    for (auto& cache : caches)
        cache.evaluate (input, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    const auto still = [&]
    {
        const int lookups = static_cast<int> (lookupsPerSecond) * secondsPerRun;
        for (int i = 0; i < lookups; ++i)
            for (auto& cache : caches)
                sink += cache.evaluate (input, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f).vectorAmount;
    };
    still();
    const auto stillTimes = bench::timeRepeated (runs, still);
    bench::report ("scene: 64 voices on a still pad, cache hits at 1 kHz, 10 s", stillTimes);
    std::printf ("  %.4f %% of one core, best of %d (target under 0.5 %%)   (%g)\n",
                 100.0 * bestOf (stillTimes) / (1000.0 * secondsPerRun),
                 runs,
                 sink);
}

//==============================================================================
constexpr double renderRate = 48000.0;
constexpr int renderBlock = 256;
constexpr int blocksPerPassage = 375; // 2 s at 48 kHz
constexpr int renderRuns = 3;
constexpr int lowestNote = 24;
constexpr int padSweepBlocks = 94; ///< about half a second from one edge of the pad to the other

void setPlain (VelmoraAudioProcessor& processor, const char* id, float plain)
{
    if (auto* parameter = processor.getParameterTree().getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    else
        std::printf ("  (no parameter %s)\n", id);
}

/** 64 held notes of the default sound with the tone scene at full depth (its
    corner C an octave up), either on a still pad or with the pad swept back
    and forth along X every block, as a player moves it: each block then
    brings a new snapshot, the scene moves it again and every voice takes the
    moved values. Without the scene (oscillator mix bank at depth 0) the swept
    pad measures what a new snapshot per block costs the engine by itself, and
    undriven corners keep filter 1 off its driven path, so the difference is
    what the scene costs rather than the sound it moves to. */
enum class ScenePassage
{
    toneScene,         ///< the tone scene's own corners, C and B driving filter 1 by 8 and 4 dB
    undrivenToneScene, ///< the same corners with their drive at 0 dB
    noScene            ///< the oscillator mix bank at depth 0
};

void renderScenePassage (bool sweeping, ScenePassage kind = ScenePassage::toneScene)
{
    const bool withScene = kind != ScenePassage::noScene;
    VelmoraAudioProcessor processor;
    processor.setPlayConfigDetails (0, 2, renderRate, renderBlock);
    processor.prepareToPlay (renderRate, renderBlock);
    setPlain (processor, "voiceLimit", 4.0f);                       // the choice "64"
    setPlain (processor, "homeSceneBank", withScene ? 1.0f : 0.0f); // TONE, or the oscillator mix
    setPlain (processor, "vectorAmount", withScene ? 100.0f : 0.0f);
    setPlain (processor, "sceneTonePitchC", 12.0f);
    setPlain (processor, "vectorY", 0.0f);
    if (kind == ScenePassage::undrivenToneScene)
        for (const char* drive : { "sceneToneA4", "sceneToneB4", "sceneToneC4", "sceneToneD4" })
            setPlain (processor, drive, 0.0f);

    juce::AudioBuffer<float> buffer (2, renderBlock);
    juce::MidiBuffer silence;
    for (int i = 0; i < 4; ++i)
        processor.processBlock (buffer, silence);
    juce::MidiBuffer chord;
    for (int k = 0; k < voices; ++k)
        chord.addEvent (juce::MidiMessage::noteOn (1, lowestNote + k, (juce::uint8) 100), 0);
    processor.processBlock (buffer, chord);

    auto* padX = processor.getParameterTree().getParameter ("vectorX");
    int block = 0;
    const auto passage = [&]
    {
        for (int i = 0; i < blocksPerPassage; ++i, ++block)
        {
            if (sweeping && padX != nullptr)
            {
                const int phase = block % (2 * padSweepBlocks);
                const int step = phase < padSweepBlocks ? phase : 2 * padSweepBlocks - phase;
                padX->setValueNotifyingHost (static_cast<float> (step) / padSweepBlocks);
            }
            processor.processBlock (buffer, silence);
        }
    };
    passage(); // warm-up
    const auto times = bench::timeRepeated (renderRuns, passage);
    char label[128];
    std::snprintf (label,
                   sizeof (label),
                   "scene: 64 notes, %s, %s, 2 s at 48 kHz, block 256",
                   kind == ScenePassage::toneScene           ? "tone scene"
                   : kind == ScenePassage::undrivenToneScene ? "tone scene, corners undriven"
                                                             : "no scene",
                   sweeping ? "pad swept every block" : "still pad");
    bench::report (label, times);
    const double audioMillis = 1000.0 * blocksPerPassage * renderBlock / renderRate;
    std::printf ("  %.2f %% of one core, best of %d\n", 100.0 * bestOf (times) / audioMillis, renderRuns);
    processor.releaseResources();
}

void benchSceneEvaluation64()
{
    renderScenePassage (false);
    renderScenePassage (true);
    renderScenePassage (true, ScenePassage::undrivenToneScene);
    renderScenePassage (true, ScenePassage::noScene);
}

const bench::Registration sceneEvaluation ("modulation/sceneEvaluation", benchSceneEvaluation);
const bench::Registration sceneVoices ("modulation/sceneEvaluation/voices64", benchSceneEvaluation64);

} // namespace
