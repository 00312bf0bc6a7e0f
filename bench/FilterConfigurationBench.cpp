#include "Bench.h"
#include "DefaultStateSnapshot.h"

#include "engine/EngineParameterSnapshot.h"
#include "engine/voice/Voice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

// One control update's filter configuration of a voice of the default sound
// with filters 3 and 4 fed: the cache hit (unchanged inputs, only the display
// words are copied) and the miss (a moved filter 1 cutoff, so that both pairs
// of the main filters are configured again, and the extra pair too when its
// key moves). Reported per call from the quickest of several passes.

namespace
{

constexpr double engineRate = 48000.0;
constexpr int blockSize = 256;
constexpr int callsPerPass = 100000;
constexpr int passes = 7;

void benchFilterConfiguration()
{
    const auto snapshot = bench::defaultStateSnapshot (engineRate, blockSize);
    auto voice = std::make_unique<velmor::Voice>();
    voice->prepare (engineRate, {});
    auto withExtraPair = *snapshot;
    withExtraPair.synth.voiceExtras.filters34InUse = true;
    voice->applyParameters (withExtraPair);
    voice->startNote (48, 0.8f, 1, 1);

    const auto report = [] (const char* what, const std::vector<double>& millis)
    {
        bench::report (std::string ("voice/filterConfiguration ") + what + ", one pass", millis);
        const double best = *std::min_element (millis.begin(), millis.end());
        std::printf ("  %.1f ns per control update\n", 1.0e6 * best / callsPerPass);
    };

    voice->updateFilters (true);
    report ("cache hit",
            bench::timeRepeated (passes,
                                 [&]
                                 {
                                     for (int i = 0; i < callsPerPass; ++i)
                                         voice->updateFilters (true);
                                 }));

    // Alternating cutoffs: every call misses both caches' main key, the extra pair's too.
    const float base = voice->ramps.cutoffs[0].current;
    report ("cache miss, both pairs",
            bench::timeRepeated (passes,
                                 [&]
                                 {
                                     for (int i = 0; i < callsPerPass; ++i)
                                     {
                                         const float moved = base - 0.001f * static_cast<float> (i & 1);
                                         voice->ramps.cutoffs[0].current = moved;
                                         voice->ramps.extraCutoffs[0].current = moved;
                                         voice->updateFilters (true);
                                     }
                                 }));
}

const bench::Registration filterConfiguration ("voice/filterConfiguration", benchFilterConfiguration);

} // namespace
