/*
 * Measures what a convolution effect costs in processor time, build time and memory. Two entries
 * build an impulse object, print its size and hand it to one shared routine, which puts it into
 * slot 0 of a rack and clocks it block by block. The third drives a complete processor through its
 * parameters and file import, and compares heap readings taken between those steps. Noise comes
 * from generators with fixed seeds, so repeated runs work on the same material.
 */
#include "Bench.h"

#include "fx/rack/FactoryImpulses.h"
#include "fx/rack/FxRack.h"
#include "fx/rack/ImpulsePreparation.h"
#include "fx/rack/VelmoraImportedImpulse.h"
#include "processor/VelmoraAudioProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <random>

// The Convolution Reverb in one rack slot at 48 kHz stereo, 100 % wet: the
// factory concert hall (3.24 s, 151 tail partitions) and a 12 s stereo user
// response, each played with noise for 20 s in blocks of 256. Reported: the
// mean share of one core, the worst block against its 5.33 ms, the time to
// build the object (message thread) and what it holds in memory. Block times
// are this thread's processor time, which leaves out what other processes on
// a loaded machine take. A last entry measures the heap of a whole processor
// whose first two slots play a 12 s stereo user response each, imported into
// a temporary library.

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int seconds = 20;
constexpr int convolutionType = 32;
constexpr double twelveSeconds = 12.0;

// Counts processor time of the calling thread, so just the difference between two readings on one
// thread has a meaning; work done on another thread does not show.
double threadNanos()
{
    timespec t{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return 1.0e9 * (double) t.tv_sec + (double) t.tv_nsec;
}

/** Resident memory of the process in bytes, from /proc/self/statm. */
double residentBytes()
{
    std::ifstream statm ("/proc/self/statm");
    long pages = 0, resident = 0;
    // The first field is the total program size, read to reach the second, the resident pages. If
    // the file cannot be read, both stay 0 and so does the result.
    statm >> pages >> resident;
    return (double) resident * 4096.0;
}

/** Bytes the allocator has handed out and not taken back. */
double heapBytes()
{
    const auto info = mallinfo2();
    // Large blocks are mapped outside the arenas and counted in hblkhd, so uordblks alone could
    // miss most of a long response.
    return (double) (info.uordblks + info.hblkhd);
}

/** A decaying stereo noise response of `seconds` at the bench rate. */
juce::AudioBuffer<float> noiseResponse (double seconds)
{
    const int length = (int) (seconds * sampleRate);
    juce::AudioBuffer<float> response (2, length);
    std::mt19937 random (3u);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    // One generator fills the left channel and runs on into the right, so the two sides differ.
    // The envelope falls from 1 to about exp (-6.9) = 0.001, or -60 dB, at the end, whatever the
    // length.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            response.setSample (c, i, noise (random) * std::exp (-6.9f * (float) i / (float) length));
    return response;
}

void benchSlot (const char* what, const std::shared_ptr<VelmoraImportedImpulse>& impulse)
{
    auto rack = std::make_unique<velmor::FxRack> (0);
    rack->prepare (sampleRate);
    auto config = std::make_unique<velmor::FxRackConfiguration>();
    config->slots[0].type = convolutionType;
    config->slots[0].mix = 1.0f;
    config->slots[0].impulse = impulse;
    rack->configure (*config);
    rack->serviceMemory();
    rack->reset();

    std::mt19937 random (7u);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    const int blocks = (int) sampleRate * seconds / blockSize;
    double total = 0.0, worst = 0.0;
    float sink = 0.0f;

    for (int b = 0; b < blocks; ++b)
    {
        const double start = threadNanos();
        // The noise is drawn inside the timed span, so its cost is part of both the mean and the
        // worst block.
        for (int n = 0; n < blockSize; ++n)
        {
            float l = noise (random), r = noise (random);
            rack->processSlot (0, l, r);
            sink += l + r;
        }
        const double nanos = threadNanos() - start;
        total += nanos;
        worst = std::max (worst, nanos);
    }

    // The playing time of one block: 256 / 48000 s, or about 5,333,333 ns. A block that takes
    // 533,333 ns is shown as 10 %.
    const double blockNanos = 1.0e9 * blockSize / sampleRate;
    // Comparing sink makes the output depend on the processed samples, so the compiler cannot drop
    // the loop as unused work.
    std::printf ("fx/convolution48k %s: mean %.2f %% of one core, worst block %.1f us (%.1f %% of its %.2f ms)%s\n",
                 what,
                 100.0 * total / blocks / blockNanos,
                 worst * 1.0e-3,
                 100.0 * worst / blockNanos,
                 blockNanos * 1.0e-6,
                 sink == 12345.0f ? " " : "");
}

void benchConcertHall()
{
    const auto* row = velmor::findFactoryImpulse ("factory:ir:v1:concert-hall");
    std::shared_ptr<VelmoraImportedImpulse> impulse;
    const auto build =
        bench::timeRepeated (5,
                             [&]
                             {
                                 impulse = velmor::prepareImportedImpulse (
                                     velmor::renderFactoryImpulse (*row), 48000.0, sampleRate, 1.0, false, nullptr);
                             });
    bench::report ("fx/convolution48k concert hall: build", build);
    juce::AudioBuffer<float> rendered;
    bench::report ("fx/convolution48k concert hall: of that, synthesis",
                   bench::timeRepeated (5, [&] { rendered = velmor::renderFactoryImpulse (*row); }));
    // Works on the buffer the synthesis timing above left behind, so that measurement has to come
    // first. The object built last here replaces the one from the full preparation and is the one
    // described and played below.
    bench::report ("fx/convolution48k concert hall: of that, the object",
                   bench::timeRepeated (
                       5, [&] { impulse = VelmoraImportedImpulse::create (rendered, 48000.0, sampleRate, false); }));
    std::printf ("  %d tail partitions, %.2f MB\n",
                 impulse->getTailPartitionCount(),
                 (double) impulse->getMemoryBytes() / (1024.0 * 1024.0));
    benchSlot ("concert hall", impulse);
}

void benchTwelveSecondResponse()
{
    const auto response = noiseResponse (twelveSeconds);
    // Read once the response exists, so that the growth leaves out the allocation of the input
    // buffer.
    const double before = residentBytes();
    const auto start = std::chrono::steady_clock::now();
    auto impulse = VelmoraImportedImpulse::create (response, sampleRate, sampleRate, false);
    const double buildMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    const double after = residentBytes();

    std::printf ("fx/convolution48k 12 s stereo response: build %.1f ms, %d tail partitions, holds %.1f MB "
                 "(resident memory grew by %.1f MB)\n",
                 buildMs,
                 impulse->getTailPartitionCount(),
                 (double) impulse->getMemoryBytes() / (1024.0 * 1024.0),
                 (after - before) / (1024.0 * 1024.0));
    benchSlot ("12 s stereo response", impulse);
}

void benchProcessorWithTwoLongResponses()
{
    constexpr double bytesPerMB = 1.0e6;
    constexpr double processorTargetBytes = 256.0 * bytesPerMB;
    constexpr int convolutionCode = convolutionType + 1; // slot type codes are the effect type plus one

    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("velmora-bench-" + juce::Uuid().toDashedString());
    // The directory and the variable are set up before the processor is created, and both are
    // removed after its scope has closed, so it never outlives its library.
    root.createDirectory();
    ::setenv ("VELMORA_REFERENCE_LIBRARY_ROOT", root.getFullPathName().toRawUTF8(), 1);

    const auto wav = root.getChildFile ("Twelve Seconds.wav");
    {
        // This scope ends before the first heap reading, which keeps the 12 s buffer out of the
        // baseline. It also destroys the writer, so the WAV is finished before the import reads
        // it.
        const auto response = noiseResponse (twelveSeconds);
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::FileOutputStream (wav), sampleRate, 2, 32, {}, 0));
        if (writer != nullptr)
            writer->writeFromAudioSampleBuffer (response, 0, response.getNumSamples());
    }

    {
        const double start = heapBytes();
        auto processor = std::make_unique<VelmoraAudioProcessor>();
        processor->prepareToPlay (sampleRate, blockSize);
        const double prepared = heapBytes();

        for (const int slot : { 0, 1 })
        {
            // The import call counts slots from 0 and the parameter names from 1, so slot 0 sets
            // fxSlot1TypeCode.
            auto* typeCode =
                processor->getParameterTree().getParameter ("fxSlot" + juce::String (slot + 1) + "TypeCode");
            // The host interface takes values from 0 to 1, so the plain code 33 is first mapped
            // through the parameter's range.
            typeCode->setValueNotifyingHost (typeCode->convertTo0to1 ((float) convolutionCode));
            juce::String error;
            if (!processor->importImpulseResponse (slot, wav, error))
                std::printf ("  import into slot %d failed: %s\n", slot + 1, error.toRawUTF8());
        }
        const double loaded = heapBytes();

        // The limit applies to the whole growth since before the processor existed, not to the
        // imports alone. MB means 10^6 bytes here, against 1024 * 1024 in the other entries.
        std::printf ("fx/convolution48k/processor: heap %.1f MB prepared, %.1f MB with two 12 s stereo responses "
                     "(+%.1f MB): %s 256 MB\n",
                     (prepared - start) / bytesPerMB,
                     (loaded - start) / bytesPerMB,
                     (loaded - prepared) / bytesPerMB,
                     loaded - start < processorTargetBytes ? "below" : "ABOVE");
    }

    ::unsetenv ("VELMORA_REFERENCE_LIBRARY_ROOT");
    root.deleteRecursively();
}

const bench::Registration concertHall ("fx/convolution48k", benchConcertHall);
const bench::Registration longResponse ("fx/convolution48k/12s", benchTwelveSecondResponse);
const bench::Registration processorMemory ("fx/convolution48k/processor", benchProcessorWithTwoLongResponses);

} // namespace
