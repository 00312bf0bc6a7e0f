#include "Bench.h"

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

const bench::Registration sceneEvaluation ("modulation/sceneEvaluation", benchSceneEvaluation);

} // namespace
