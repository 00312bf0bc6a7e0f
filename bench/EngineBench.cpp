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
    engine->applyParameterSnapshot (velmor::EngineParameterSnapshot {});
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
    std::printf ("  real-time factor: %.1f x   (%.3f us per block)\n", audioMillis / medianMillis,
                 1000.0 * medianMillis / blocksPerRun);
}

const bench::Registration idleRender ("engine/idleRender", benchIdleRender);

} // namespace
