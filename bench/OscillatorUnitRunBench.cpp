#include "Bench.h"

#include "engine/sources/FactoryCoreTables.h"
#include "engine/sources/OscillatorUnit.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <vector>

// The resting wavetable road of the default sound's four units, rendered a
// sample a call (renderSample), in runs of frames (renderBlock) and in runs
// of the four together (renderRestingRunsInStep), as the voice renders them
// ahead. For instruction counts run the quick entry under
// callgrind and divide OscillatorUnit::renderSample or renderBlock by the
// frames it prints.

namespace
{

constexpr double renderRate = 96000.0;           // the default 2x quality at 48 kHz
constexpr double heldNoteHz = 130.8127826502993; // C3
constexpr std::array<float, 4> defaultPositions{ 0.0f, 0.66f, 0.33f, 1.0f };
constexpr int framesPerRun = 960000; // 10 s at 96 kHz
constexpr int repeats = 5;
constexpr std::array<int, 6> runLengths{ 1, 2, 8, 64, 125, 512 };
constexpr std::array<int, 2> chunkLengths{ 125, 512 }; // the voice's steady chunk and a long run

using Units = std::array<std::unique_ptr<velmor::OscillatorUnit>, 4>;

Units restingUnits()
{
    Units units;
    for (auto& unit : units)
    {
        unit = std::make_unique<velmor::OscillatorUnit>();
        unit->prepare (renderRate, velmor::getFactoryCoreTables(), 48000.0);
        unit->setSeed (0x1234567u);
        unit->setFrequency (heldNoteHz);
        unit->setNoteAndVelocity (0.8f, false, 48);
        unit->resetAtPhase (0.0);
        unit->startNote (true);
    }
    return units;
}

/** framesPerRun frames of every unit; runLength 0 renders a sample a call. */
float renderFrames (Units& units, int runLength, int frames)
{
    float sink = 0.0f;
    std::vector<float> out (static_cast<size_t> (std::max (runLength, 1)));
    for (size_t u = 0; u < units.size(); ++u)
    {
        auto& unit = *units[u];
        const float position = defaultPositions[u];
        if (runLength == 0)
        {
            for (int k = 0; k < frames; ++k)
                sink += unit.renderSample (position, 0.0, 0, 0.0f, 1.0f, 0, 0.0f, false);
            continue;
        }
        for (int k = 0; k < frames; k += runLength)
        {
            const int n = std::min (runLength, frames - k);
            unit.renderBlock (out.data(), n, position, 0.0, 0, 0.0f, 0, 0.0f);
            sink += out[static_cast<size_t> (n - 1)];
        }
    }
    return sink;
}

/** framesPerRun frames of the four units in runs of runLength, rendered
    together where they rest on one phase chain (renderRestingRunsInStep),
    as the voice renders its sources' units. */
float renderFramesInStep (Units& units, int runLength, int frames)
{
    float sink = 0.0f;
    std::array<std::vector<float>, 4> outs;
    std::array<velmor::OscillatorUnit::RunInStep, 4> runs;
    for (size_t u = 0; u < units.size(); ++u)
    {
        outs[u].resize (static_cast<size_t> (runLength));
        runs[u] = { units[u].get(), outs[u].data(), defaultPositions[u], 0.0, 0 };
    }
    for (int k = 0; k < frames; k += runLength)
    {
        const int n = std::min (runLength, frames - k);
        if (!velmor::OscillatorUnit::renderRestingRunsInStep (runs.data(), static_cast<int> (units.size()), n))
            for (size_t u = 0; u < units.size(); ++u)
                units[u]->renderBlock (outs[u].data(), n, defaultPositions[u], 0.0, 0, 0.0f, 0, 0.0f);
        for (size_t u = 0; u < units.size(); ++u)
            sink += outs[u][static_cast<size_t> (n - 1)];
    }
    return sink;
}

void reportInStep (const char* label, int runLength)
{
    auto units = restingUnits();
    float sink = 0.0f;
    const auto times =
        bench::timeRepeated (repeats, [&] { sink += renderFramesInStep (units, runLength, framesPerRun); });
    bench::report (label, times);
    auto sorted = times;
    std::sort (sorted.begin(), sorted.end());
    const double nanosPerFrame =
        1.0e6 * sorted[sorted.size() / 2] / (framesPerRun * static_cast<double> (units.size()));
    std::printf ("  %.2f ns per unit-frame   (checksum %.3f)\n", nanosPerFrame, static_cast<double> (sink));
}

void reportRoad (const char* label, int runLength)
{
    auto units = restingUnits();
    float sink = 0.0f;
    const auto times = bench::timeRepeated (repeats, [&] { sink += renderFrames (units, runLength, framesPerRun); });
    bench::report (label, times);
    auto sorted = times;
    std::sort (sorted.begin(), sorted.end());
    const double nanosPerFrame =
        1.0e6 * sorted[sorted.size() / 2] / (framesPerRun * static_cast<double> (units.size()));
    std::printf ("  %.2f ns per unit-frame   (checksum %.3f)\n", nanosPerFrame, static_cast<double> (sink));
}

void benchUnitRuns()
{
    reportRoad ("default units, renderSample", 0);
    for (const int length : runLengths)
    {
        char label[64];
        std::snprintf (label, sizeof (label), "default units, renderBlock runs of %d", length);
        reportRoad (label, length);
    }
}

/** Only the run lengths of the voice's chunks, for quick comparisons. */
void benchUnitChunks()
{
    for (const int length : chunkLengths)
    {
        char label[64];
        std::snprintf (label, sizeof (label), "default units, renderBlock runs of %d", length);
        reportRoad (label, length);
    }
    for (const int length : chunkLengths)
    {
        char label[64];
        std::snprintf (label, sizeof (label), "default units in step, runs of %d", length);
        reportInStep (label, length);
    }
}

/** One pass of 4 x 96,000 unit-frames of one road, for callgrind. */
void quickRoad (int runLength)
{
    constexpr int frames = 96000;
    auto units = restingUnits();
    const float sink = renderFrames (units, runLength, frames);
    std::printf ("rendered 4 units x %d frames, runs of %d (0: renderSample) (checksum %.3f)\n",
                 frames,
                 runLength,
                 static_cast<double> (sink));
}

const bench::Registration unitRuns ("sources/unitRuns", benchUnitRuns);
const bench::Registration unitChunks ("sources/unitChunks", benchUnitChunks);
const bench::Registration quickUnitSamples ("sources/quickUnitSamples", [] { quickRoad (0); });
const bench::Registration quickUnitRuns2 ("sources/quickUnitRuns2", [] { quickRoad (2); });
const bench::Registration quickUnitRuns8 ("sources/quickUnitRuns8", [] { quickRoad (8); });
const bench::Registration quickUnitRuns64 ("sources/quickUnitRuns64", [] { quickRoad (64); });

} // namespace
