#include "Bench.h"

#include "engine/SynthEngine.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int blocksPerRun = 1875; // 10 s of audio at 48 kHz
constexpr int runs = 10;

/** Renders 10 s of an idle engine in blocks of 256 and reports the time and
    the real-time factor (audio seconds per second of processing). */
void benchIdleRender()
{
    auto engine = std::make_unique<velmor::SynthEngine>();
    engine->prepare (sampleRate, blockSize);
    engine->applyParameterSnapshot (velmor::EngineParameterSnapshot{});
    engine->setOutputGain (1.0f);

    std::vector<float> left (blockSize), right (blockSize);
    const auto renderRun = [&]
    {
        for (int block = 0; block < blocksPerRun; ++block)
            engine->renderBlock (left.data(), right.data(), blockSize, nullptr, 0);
    };

    renderRun(); // warm-up
    const auto times = bench::timeRepeated (runs, renderRun);
    bench::report ("engine: idle renderBlock, 10 s at 48 kHz, block 256", times);

    auto sorted = times;
    std::sort (sorted.begin(), sorted.end());
    const double audioMillis = 1000.0 * blocksPerRun * blockSize / sampleRate;
    const double medianMillis = std::max (sorted[sorted.size() / 2], 1.0e-9);
    std::printf ("  real-time factor: %.1f x   (%.3f us per block)\n",
                 audioMillis / medianMillis,
                 1000.0 * medianMillis / blocksPerRun);
}

/** The median of a run's times. */
double medianOf (std::vector<double> times)
{
    std::sort (times.begin(), times.end());
    return std::max (times[times.size() / 2], 1.0e-9);
}

/** The engine with no voice, all eight LFOs global (5..8 switched on) and 64
    routes from them to named destinations, rendered with the display record
    published every block and without: the difference is what the assembly
    and publication of the record cost while the editor shows live state. */
void benchDisplayAssembly()
{
    constexpr int routeCount = 64;
    constexpr int lfoSourceIds[8] = { 1, 2, 28, 29, 34, 35, 36, 37 };
    constexpr int namedDestinations = 60;

    auto snapshot = std::make_unique<velmor::EngineParameterSnapshot>();
    auto& lfoBlock = snapshot->synth.lfoBlock;
    for (size_t k = 0; k < lfoBlock.lfos.size(); ++k)
    {
        lfoBlock.lfos[k].scope = 0;
        lfoBlock.lfos[k].rateHz = 0.5f + static_cast<float> (k);
    }
    lfoBlock.lfo5to8Enabled = { true, true, true, true };
    for (int r = 0; r < routeCount; ++r)
    {
        auto& route = snapshot->synth.routes[static_cast<size_t> (r)];
        route.enabled = true;
        route.source = lfoSourceIds[r % 8];
        route.destination = 1 + r % namedDestinations;
        route.amount = 0.25f;
    }

    auto engine = std::make_unique<velmor::SynthEngine>();
    engine->prepare (sampleRate, blockSize);
    engine->applyParameterSnapshot (*snapshot);
    engine->setOutputGain (1.0f);

    std::vector<float> left (blockSize), right (blockSize);
    const auto renderRun = [&]
    {
        for (int block = 0; block < blocksPerRun; ++block)
            engine->renderBlock (left.data(), right.data(), blockSize, nullptr, 0);
    };

    // Interleaved, so that a change of machine load meets both alike.
    std::vector<double> off, on;
    renderRun(); // warm-up
    for (int run = 0; run < runs; ++run)
    {
        engine->setDisplaySnapshotEnabled (false);
        off.push_back (bench::timeRepeated (1, renderRun).front());
        engine->setDisplaySnapshotEnabled (true);
        on.push_back (bench::timeRepeated (1, renderRun).front());
    }
    bench::report ("engine: no voice, 8 global LFOs, 64 routes, 10 s at 48 kHz, block 256", off);
    bench::report ("engine: the same, display record published every block", on);

    const double audioMillis = 1000.0 * blocksPerRun * blockSize / sampleRate;
    const double offMillis = medianOf (off);
    const double onMillis = medianOf (on);
    std::printf ("  publishing adds %.3f %% of one core   (%.3f us per block)\n",
                 100.0 * (onMillis - offMillis) / audioMillis,
                 1000.0 * (onMillis - offMillis) / blocksPerRun);
}

const bench::Registration idleRender ("engine/idleRender", benchIdleRender);
const bench::Registration displayAssembly ("engine/displayAssembly", benchDisplayAssembly);

} // namespace
