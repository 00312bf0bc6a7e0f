#include "Bench.h"

#include "HeldNotesBench.h"
#include "engine/EngineParameterSnapshot.h"
#include "engine/modulation/SceneEvaluation.h"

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
constexpr int padSweepBlocks = 94; ///< about half a second from one edge of the pad to the other

enum class ScenePassage
{
    toneScene,         ///< the tone scene's own corners, C and B driving filter 1 by 8 and 4 dB
    undrivenToneScene, ///< the same corners with their drive at 0 dB
    noScene            ///< the oscillator mix bank at depth 0
};

/** 64 held notes of the default sound with the tone scene at full depth (its
    corner C an octave up), either on a still pad or with the pad swept back
    and forth along X every block, as a player moves it: each block then
    brings a new snapshot, the scene moves it again and every voice takes the
    moved values. Without the scene (oscillator mix bank at depth 0) the swept
    pad measures what a new snapshot per block costs the engine by itself, and
    undriven corners keep filter 1 off its driven path, so the difference is
    what the scene costs rather than the sound it moves to. */
void renderScenePassage (const char* label, bool sweeping, ScenePassage kind)
{
    const bool withScene = kind != ScenePassage::noScene;
    const auto setup = [&] (VelmoraAudioProcessor& processor)
    {
        bench::setPlain (processor, "homeSceneBank", withScene ? 1.0f : 0.0f); // TONE, or the oscillator mix
        bench::setPlain (processor, "vectorAmount", withScene ? 100.0f : 0.0f);
        bench::setPlain (processor, "sceneTonePitchC", 12.0f);
        bench::setPlain (processor, "vectorY", 0.0f);
        if (kind == ScenePassage::undrivenToneScene)
            for (const char* drive : { "sceneToneA4", "sceneToneB4", "sceneToneC4", "sceneToneD4" })
                bench::setPlain (processor, drive, 0.0f);
    };
    const auto sweep = [] (VelmoraAudioProcessor& processor, int block)
    {
        const int phase = block % (2 * padSweepBlocks);
        const int step = phase < padSweepBlocks ? phase : 2 * padSweepBlocks - phase;
        bench::setPlain (processor, "vectorX", 100.0f * static_cast<float> (step) / padSweepBlocks);
    };
    constexpr int renderRuns = 3;
    bench::renderHeldNotes (label, setup, voices, renderRuns, sweeping ? sweep : bench::EveryBlock{});
}

void benchSceneEvaluation64()
{
    renderScenePassage ("tone scene, still pad", false, ScenePassage::toneScene);
    renderScenePassage ("tone scene, pad swept every block", true, ScenePassage::toneScene);
    renderScenePassage ("tone scene, corners undriven, pad swept", true, ScenePassage::undrivenToneScene);
    renderScenePassage ("no scene, pad swept every block", true, ScenePassage::noScene);
}

//==============================================================================
/** 64 held notes of the default sound through the tone scene (corners
    undriven) with a per-voice LFO 1 at 3 Hz routed to Vector Y: every voice
    evaluates the scene at its own position once a millisecond and takes the
    moved values. The same route with the oscillator mix bank moves the
    vector mix only (the routes run frame by frame, no voice evaluates a
    scene), which gives what the scene costs on top of the routes; at amount
    0 no route runs. */
void benchVoiceSceneModulation()
{
    const auto setup = [] (float amountPercent, bool toneScene = true)
    {
        return [amountPercent, toneScene] (VelmoraAudioProcessor& processor)
        {
            bench::setPlain (processor, "homeSceneBank", toneScene ? 1.0f : 0.0f); // TONE, or the oscillator mix
            bench::setPlain (processor, "vectorAmount", 100.0f);
            bench::setPlain (processor, "sceneTonePitchC", 12.0f);
            for (const char* drive : { "sceneToneA4", "sceneToneB4", "sceneToneC4", "sceneToneD4" })
                bench::setPlain (processor, drive, 0.0f);
            bench::setPlain (processor, "vectorY", 100.0f);
            bench::setPlain (processor, "lfo1Scope", 1.0f); // Poly
            bench::setPlain (processor, "lfo1RateHz", 3.0f);
            bench::setPlain (processor, "mod1Source", 1.0f);       // LFO 1
            bench::setPlain (processor, "mod1Destination", 28.0f); // Vector Y
            bench::setPlain (processor, "mod1Amount", amountPercent);
        };
    };
    constexpr int renderRuns = 3;
    bench::renderHeldNotes ("tone scene, per-voice LFO on Vector Y", setup (-100.0f), voices, renderRuns);
    bench::renderHeldNotes ("oscillator mix bank, the same route", setup (-100.0f, false), voices, renderRuns);
    bench::renderHeldNotes ("tone scene, the same route at amount 0", setup (0.0f), voices, renderRuns);
}

const bench::Registration sceneEvaluation ("modulation/sceneEvaluation", benchSceneEvaluation);
const bench::Registration voiceScenes ("voice/sceneModulation64", benchVoiceSceneModulation);
const bench::Registration sceneVoices ("modulation/sceneEvaluation/voices64", benchSceneEvaluation64);

} // namespace
