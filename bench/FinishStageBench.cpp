#include "Bench.h"

#include "engine/FinishStage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int blocksPerRun = 1875; // 10 s of audio at 48 kHz
constexpr int runs = 10;

/** The finish stage with every section working (shelves, full drive, width,
    mono bass, level matching, trim, a part-wet mix) on 10 s of a stereo
    chord-like signal at 48 kHz, and the share of one core it takes. Halfway
    through, the settings move, so the ramps run as they do under a route. */
void benchFinishStage()
{
    velmor::FinishBlock block;
    block.enabled = 1.0f;
    block.body = 3.0f;
    block.air = -2.0f;
    block.density = 1.0f;
    block.width = 1.4f;
    block.monoBass = 150.0f;
    block.mix = 0.9f;
    block.trim = -3.0f;
    block.gainMatch = 1.0f;

    velmor::FinishStage stage;
    stage.prepare (sampleRate);
    stage.configure (block);
    stage.reset();

    std::vector<float> left (blockSize), right (blockSize);
    double phase = 0.0;
    const auto renderRun = [&]
    {
        for (int b = 0; b < blocksPerRun; ++b)
        {
            if (b == blocksPerRun / 2)
            {
                block.density = block.density > 0.5f ? 0.3f : 1.0f;
                block.width = 2.2f - block.width;
                stage.configure (block);
            }
            for (int i = 0; i < blockSize; ++i)
            {
                phase += 1.0 / sampleRate;
                left[static_cast<size_t> (i)] = static_cast<float> (0.5 * std::sin (6.2831853 * 220.0 * phase) +
                                                                    0.3 * std::sin (6.2831853 * 277.2 * phase));
                right[static_cast<size_t> (i)] = static_cast<float> (0.5 * std::sin (6.2831853 * 330.0 * phase));
            }
            for (int i = 0; i < blockSize; ++i)
                stage.processSample (left[static_cast<size_t> (i)], right[static_cast<size_t> (i)]);
        }
    };

    // The signal generation alone, to take it out of the figure.
    const auto signalRun = [&]
    {
        for (int b = 0; b < blocksPerRun; ++b)
            for (int i = 0; i < blockSize; ++i)
            {
                phase += 1.0 / sampleRate;
                left[static_cast<size_t> (i)] = static_cast<float> (0.5 * std::sin (6.2831853 * 220.0 * phase) +
                                                                    0.3 * std::sin (6.2831853 * 277.2 * phase));
                right[static_cast<size_t> (i)] = static_cast<float> (0.5 * std::sin (6.2831853 * 330.0 * phase));
            }
    };

    renderRun(); // warm-up
    const auto times = bench::timeRepeated (runs, renderRun);
    const auto signalTimes = bench::timeRepeated (runs, signalRun);
    bench::report ("engine: finish stage, all sections on, 10 s stereo at 48 kHz, block 256", times);

    auto sorted = times;
    auto signalSorted = signalTimes;
    std::sort (sorted.begin(), sorted.end());
    std::sort (signalSorted.begin(), signalSorted.end());
    const double audioMillis = 1000.0 * blocksPerRun * blockSize / sampleRate;
    const double stageMillis = std::max (sorted[sorted.size() / 2] - signalSorted[signalSorted.size() / 2], 0.0);
    std::printf ("  finish stage alone: %.3f %% of one core (budget 3 %%)   [%g]\n",
                 100.0 * stageMillis / audioMillis,
                 static_cast<double> (left[0]));
}

const bench::Registration finishStage ("engine/finishStage", benchFinishStage);

} // namespace
