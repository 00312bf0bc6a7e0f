/*
 * Measures what an idle processor costs per audio block, once for the parameter snapshot fill
 * alone and once for the whole processBlock call without notes. Both benches time five runs of
 * 1000 blocks, report the raw run times and then print the fastest run as a share of the time one
 * block lasts.
 */
#include "Bench.h"

#include "processor/EngineSnapshotFill.h"
#include "processor/VelmoraAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int blocksPerRun = 1000;

// The real time one block covers: 1000 * 256 / 48000 is about 5.33 ms.
double blockMilliseconds()
{
    return 1000.0 * blockSize / sampleRate;
}

// Uses the fastest run, the one least disturbed by other work on the machine. A best run of 100 ms
// gives 0.1 ms per block, which is 1.88 % of 5.33 ms. The list must not be empty, because its
// first element is read unconditionally.
void printShare (const char* what, const std::vector<double>& runMillis)
{
    auto best = runMillis.front();
    for (auto t : runMillis)
        best = std::min (best, t);

    const double perBlock = best / blocksPerRun;
    std::printf ("  %s: %.4f ms per block = %.2f %% of a %d-sample block at %.0f Hz\n",
                 what,
                 perBlock,
                 100.0 * perBlock / blockMilliseconds(),
                 blockSize,
                 sampleRate);
}

void benchSnapshotFill()
{
    VelmoraAudioProcessor processor;
    const auto& cache = processor.getParameterValueCache();
    // The context keeps a pointer to this counter, so it must outlive every fill that uses the
    // context.
    std::atomic<uint64_t> generation{ 0 };
    velmor::SnapshotFillContext context;
    context.batchGeneration = &generation;
    velmor::SnapshotBatchCache batchCache;
    const velmor::EngineParameterSnapshot defaults;
    auto snapshot = std::make_unique<velmor::EngineParameterSnapshot>();

    // Four slots hold catalogue types, so the type-specific reads are measured too.
    for (int slot = 1; slot <= 4; ++slot)
        if (auto* code = processor.getParameterTree().getParameter ("fxSlot" + juce::String (slot) + "TypeCode"))
            code->setValueNotifyingHost (code->convertTo0to1 (15.0f + (float) slot));

    const auto measure = [&] (const char* what)
    {
        const auto times =
            bench::timeRepeated (5,
                                 [&]
                                 {
                                     // Copying the defaults back undoes what the previous fill
                                     // wrote, so every iteration starts from the same snapshot.
                                     // The copy is part of the measured time.
                                     for (int i = 0; i < blocksPerRun; ++i)
                                     {
                                         *snapshot = defaults;
                                         velmor::fillEngineSnapshot (*snapshot, cache, context, batchCache);
                                     }
                                 });
        bench::report (what, times);
        printShare (what, times);
    };

    measure ("snapshot fill x1000 (default copy + fill)");

    // A factory scene map puts its prebuilt lanes into the scene block each fill.
    if (auto* map = processor.getParameterTree().getParameter ("sceneFactoryMap"))
        map->setValueNotifyingHost (map->convertTo0to1 (2.0f));
    // The effect slots set above keep their types and the batch cache carries over, so the map is
    // the setting that differs from the first measurement.
    measure ("snapshot fill x1000 with factory scene map 2");
}

void benchProcessBlock()
{
    VelmoraAudioProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    // Sixteen untimed blocks keep the work of the first calls after prepareToPlay out of the
    // figures.
    for (int i = 0; i < 16; ++i)
        processor.processBlock (buffer, midi);

    const auto times = bench::timeRepeated (5,
                                            [&]
                                            {
                                                for (int i = 0; i < blocksPerRun; ++i)
                                                    processor.processBlock (buffer, midi);
                                            });
    bench::report ("processBlock, no notes x1000", times);
    printShare ("processBlock, no notes", times);
    processor.releaseResources();
}

const bench::Registration snapshotFill ("processor/snapshotFill", benchSnapshotFill);
const bench::Registration processBlock ("processor/processBlockIdle", benchProcessBlock);

} // namespace
