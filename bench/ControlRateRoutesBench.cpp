#include "Bench.h"

#include "engine/SynthEngine.h"
#include "engine/modulation/ParameterModTargets.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int blocksPerRun = 1875; // 10 s of audio at 48 kHz
constexpr int runs = 10;
constexpr int routeCount = 64;

/** The route classes of the parameter-route tick, each of which gets routes. */
constexpr std::array<uint32_t, 9> routeClasses{ 0x01, 0x02, 0x80, 0x04, 0x08, 0x10, 0x20, 0x40, 0x200 };

/** Parameter-destination rows spread over every route class (a few each),
    the rest filled with rows of no class. */
std::vector<int> spreadRows()
{
    std::vector<int> rows;
    constexpr int perClass = 5;
    for (const uint32_t wanted : routeClasses)
    {
        int taken = 0;
        for (int row = 0; row < velmor::parameterModTargetCount && taken < perClass; ++row)
            if ((velmor::SynthEngine::routeClassesOfRow (row) & wanted) != 0 &&
                std::find (rows.begin(), rows.end(), row) == rows.end())
            {
                rows.push_back (row);
                ++taken;
            }
    }
    for (int row = 0; static_cast<int> (rows.size()) < routeCount - 4 && row < velmor::parameterModTargetCount; ++row)
        if (velmor::SynthEngine::routeClassesOfRow (row) == 0)
            rows.push_back (row);
    return rows;
}

/** An engine without voices whose 64 global routes (two engine LFOs and an
    MSEG into every class of the parameter-route tick, the named engine
    destinations and an FX slot) run for 10 s at 48 kHz; the share of one
    core the render takes, against an idle engine. */
void benchControlRate64Routes()
{
    auto snapshot = std::make_unique<velmor::EngineParameterSnapshot>();
    for (auto& lfo : snapshot->synth.lfoBlock.lfos)
    {
        lfo.scope = 0;
        lfo.rateHz = 2.0f;
    }
    constexpr std::array<int, 3> sources{ 1, 2, 16 };                 // LFO 1, LFO 2, MSEG 1
    constexpr std::array<int, 4> namedDestinations{ 27, 28, 29, 30 }; // vector X, Y, morph and an LFO rate

    const auto rows = spreadRows();
    auto& routes = snapshot->synth.routes;
    for (int i = 0; i < routeCount; ++i)
    {
        auto& route = routes[static_cast<size_t> (i)];
        route.enabled = true;
        route.source = sources[static_cast<size_t> (i) % sources.size()];
        route.amount = 0.3f;
        if (i < static_cast<int> (rows.size()))
            route.destination = velmor::firstParameterModDestination + rows[static_cast<size_t> (i)];
        else if (i == routeCount - 1)
            route.fxTarget = 3; // FX slot 1 mix
        else
            route.destination = namedDestinations[static_cast<size_t> (i) % namedDestinations.size()];
    }

    const auto measure = [] (const velmor::EngineParameterSnapshot& s, const char* what)
    {
        auto engine = std::make_unique<velmor::SynthEngine>();
        engine->prepare (sampleRate, blockSize);
        engine->applyParameterSnapshot (s);
        engine->setOutputGain (1.0f);

        std::vector<float> left (blockSize), right (blockSize);
        const auto renderRun = [&]
        {
            for (int block = 0; block < blocksPerRun; ++block)
            {
                engine->setOutputGain (1.0f);
                engine->renderBlock (left.data(), right.data(), blockSize, nullptr, 0);
            }
        };
        renderRun(); // warm-up
        const auto times = bench::timeRepeated (runs, renderRun);
        bench::report (what, times);

        auto sorted = times;
        std::sort (sorted.begin(), sorted.end());
        return std::make_pair (sorted[sorted.size() / 2], engine->getPendingRouteClasses());
    };

    const double audioMillis = 1000.0 * blocksPerRun * blockSize / sampleRate;
    const auto [routed, classes] =
        measure (*snapshot, "engine: 64 global routes, no voices, 10 s at 48 kHz, block 256");
    const auto [idle, idleClasses] =
        measure (velmor::EngineParameterSnapshot{}, "engine: no routes, no voices (reference)");
    std::printf (
        "  with 64 routes: %.3f %% of one core (budget 3 %%); the routes alone: %.3f %%; tick classes 0x%x%s\n",
        100.0 * routed / audioMillis,
        100.0 * std::max (routed - idle, 0.0) / audioMillis,
        static_cast<unsigned> (classes),
        idleClasses == 0 ? "" : " (the reference had routes)");
}

const bench::Registration controlRate64Routes ("engine/controlRate64Routes", benchControlRate64Routes);

} // namespace
