#include "Bench.h"
#include "TemporaryLibrary.h"

#include "engine/SynthEngine.h"
#include "engine/voice/VoicePool.h"
#include "fx/rack/FxRack.h"
#include "processor/VelmoraAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <unistd.h>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** Resident and total pages of this process from /proc/self/statm, and the
    heap bytes in use from the allocator, all in MiB. The heap figure counts
    what is allocated and not yet freed, so that pages a freed object leaves
    resident do not hide what the next one holds. */
struct MemoryReading
{
    double residentMiB = 0.0;
    double virtualMiB = 0.0;
    double heapMiB = 0.0;
};

MemoryReading readMemory()
{
    std::ifstream statm ("/proc/self/statm");
    long totalPages = 0;
    long residentPages = 0;
    statm >> totalPages >> residentPages;

    constexpr double mib = 1024.0 * 1024.0;
    const double pageMiB = static_cast<double> (sysconf (_SC_PAGESIZE)) / mib;
    const auto heap = mallinfo2();
    return { residentPages * pageMiB, totalPages * pageMiB, static_cast<double> (heap.uordblks + heap.hblkhd) / mib };
}

void printDelta (const char* what, const MemoryReading& before, const MemoryReading& after)
{
    std::printf ("  %-40s heap %+8.1f MiB   resident %+8.1f MiB   virtual %+8.1f MiB\n",
                 what,
                 after.heapMiB - before.heapMiB,
                 after.residentMiB - before.residentMiB,
                 after.virtualMiB - before.virtualMiB);
}

constexpr double bytesPerMiB = 1024.0 * 1024.0;
constexpr double heapTargetBytes = 256.0e6; // one processor at 48 kHz stays under 256 MB of heap

/** Bytes of the voice pool's own mapping. On Linux the pool maps its block
    outside the heap, rounded up to whole huge pages (VoicePool.cpp), so the
    heap reading misses it; elsewhere the block is on the heap and counted. */
double voicePoolMappingBytes()
{
#if defined(__linux__)
    constexpr std::size_t hugePageBytes = std::size_t{ 2 } << 20;
    constexpr std::size_t bytes = sizeof (velmor::Voice) * velmor::VoicePool::voiceCount;
    return static_cast<double> ((bytes + hugePageBytes - 1) / hugePageBytes * hugePageBytes);
#else
    return 0.0;
#endif
}

/** Puts every filter channel of every voice on the comb model (whose
    delay lines are served on demand) and serves them. */
/** Which comb path every voice filter runs on the comb model. */
enum class CombPath
{
    plainLine, // the comb model as the voices' configuration sets it
    circuit,
    resonator,
    circuitAndResonator
};

/** Every filter of every voice (512 channels) on the comb model with the
    given path, at the given quality, then the engine's memory service. */
void putEveryVoiceFilterOnTheComb (velmor::SynthEngine& engine, CombPath path, int qualityMode)
{
    auto& pool = engine.getVoicePool();
    for (int v = 0; v < velmor::VoicePool::voiceCount; ++v)
    {
        auto& voice = pool[v];
        voice.setQualityMode (qualityMode);
        auto onTheComb = [path] (velmor::FilterUnit& channel)
        {
            channel.setModel (static_cast<int> (velmor::FilterModel::comb));
            if (path == CombPath::circuit || path == CombPath::circuitAndResonator)
                channel.setStageEnabled (velmor::FilterStageSwitch::combCircuit, true);
            if (path == CombPath::resonator || path == CombPath::circuitAndResonator)
                channel.setStageEnabled (velmor::FilterStageSwitch::combResonator, true);
        };
        for (auto& channel : voice.mainFilters)
            onTheComb (channel);
        for (auto& channel : voice.extraFilters->channels)
            onTheComb (channel);
    }
    engine.serviceMemory();
}

/** A fresh engine with every voice filter on the comb (see
    putEveryVoiceFilterOnTheComb): what its delay lines add, and a processor
    with them against the target. */
void measureEveryFilterOnTheComb (const char* what, CombPath path, int qualityMode, double processorHeapBytes)
{
    auto engine = std::make_unique<velmor::SynthEngine>();
    engine->prepare (sampleRate, blockSize);
    const auto before = readMemory();
    putEveryVoiceFilterOnTheComb (*engine, path, qualityMode);
    printDelta (what, before, readMemory());
    const auto lineBytes = static_cast<double> (engine->getVoicePool().getLineMemoryBytes());
    const double heapBytes = processorHeapBytes + lineBytes;
    std::printf ("    the voices' filter delay lines %.1f MiB; a processor with them: heap %.1f MiB (%.1f MB): %s the "
                 "target of 256 MB\n",
                 lineBytes / bytesPerMiB,
                 heapBytes / bytesPerMiB,
                 heapBytes / 1.0e6,
                 heapBytes < heapTargetBytes ? "below" : "ABOVE");
}

/** A second processor with a sample carrying spectral frames on one source,
    then on all four: each fills the spectral states of every voice for the
    source's unison units in use (one unit by default). */
void measureSpectralSources (double processorHeapBytes)
{
    const bench::TemporaryLibrary library ("spectralmemory");
    juce::AudioBuffer<float> audio (1, 48000);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        audio.setSample (0, i, (float) (0.5 * std::sin (2.0 * 3.141592653589793 * 250.0 * i / sampleRate)));
    if (!library.writeSample (
            "SpectralMemory.wav", audio, sampleRate, R"(<VelmoraWavetable sampleMode="1" spectralAnalysis="1"/>)"))
        return;

    auto processor = std::make_unique<VelmoraAudioProcessor>();
    processor->prepareToPlay (sampleRate, blockSize);
    processor->getWavetableLibrary().rescan();
    auto& slots = processor->getEngine().getSpectralStates();
    std::printf ("  one spectral state %.1f KiB\n", velmor::SpectralStateSlots::stateBytes() / 1024.0);

    const auto base = readMemory();
    for (const int sources : { 1, 4 })
    {
        const auto before = readMemory();
        juce::String error;
        for (int s = 0; s < sources; ++s)
            processor->setSourceWavetable (s, "user:SpectralMemory.wav", error, false);
        const auto after = readMemory();
        const double spectralBytes = (after.heapMiB - base.heapMiB) * bytesPerMiB;
        printDelta (sources == 1 ? "a sample with spectral frames on source A" : "the same sample on all four sources",
                    before,
                    after);
        const double total = processorHeapBytes + spectralBytes;
        std::printf ("    %d spectral states, %.1f MiB with the banks and their analysis: a processor with %d "
                     "spectral source%s %.1f MiB (%.1f MB): %s the target of 256 MB\n",
                     slots.filledCount(),
                     spectralBytes / bytesPerMiB,
                     sources,
                     sources == 1 ? "" : "s",
                     total / bytesPerMiB,
                     total / 1.0e6,
                     total < heapTargetBytes ? "below" : "ABOVE");
    }

    // The grain cloud states are filled the same way, for a sample in the grain clock mode.
    const auto grainBytes = static_cast<double> (velmor::GrainStateSlots::stateBytes());
    std::printf ("  one grain cloud state %.1f KiB: %.2f MiB for 64 voices on one unit of one source, %.2f MiB for "
                 "four sources (every unit of every voice would take %.1f MiB)\n",
                 grainBytes / 1024.0,
                 64.0 * grainBytes / bytesPerMiB,
                 256.0 * grainBytes / bytesPerMiB,
                 velmor::GrainStateSlots::slotCount * grainBytes / bytesPerMiB);

    // And the partial engines' arrays, for a source on the Overtone engine.
    const auto partialBytes = static_cast<double> (velmor::PartialArraySlots::stateBytes());
    std::printf ("  one unit's partial arrays %.1f KiB: %.2f MiB for 64 voices on one unit of one source, %.2f MiB "
                 "for 16 unison units (every unit of every voice would take %.1f MiB)\n",
                 partialBytes / 1024.0,
                 64.0 * partialBytes / bytesPerMiB,
                 1024.0 * partialBytes / bytesPerMiB,
                 velmor::PartialArraySlots::slotCount * partialBytes / bytesPerMiB);

    // And the sample players, for a source with sample data (the sub oscillator's are in the voices).
    const auto playerBytes = static_cast<double> (velmor::SamplePlayerSlots::stateBytes());
    std::printf ("  one unit's sample player state %.1f KiB: %.2f MiB for 64 voices on one unit of one source, "
                 "%.2f MiB for 16 unison units (every unit of every voice would take %.1f MiB)\n",
                 playerBytes / 1024.0,
                 64.0 * playerBytes / bytesPerMiB,
                 1024.0 * playerBytes / bytesPerMiB,
                 velmor::SamplePlayerSlots::slotCount * playerBytes / bytesPerMiB);
    processor->releaseResources();
}

/** Bytes the two FX racks' clean delays and slot filters hold now: their
    lines are served while a slot runs the clean delay or a comb filter. */
double fxRackLineBytes (const velmor::SynthEngine& engine)
{
    double bytes = 0.0;
    for (const auto* rack : { &engine.getActiveFxRack(), &engine.getStandbyFxRack() })
        for (const auto& slot : rack->slots)
        {
            bytes += static_cast<double> (slot.delayLines.getHeldBytes());
            for (const auto& unit : slot.filter)
                bytes += static_cast<double> (unit.lineMemory.getHeldBytes());
        }
    return bytes;
}

/** Memory of one processor at 48 kHz: after construction and after prepare,
    measured from the process's page counts, and the size of the voice records. */
void benchProcessorMemory()
{
    std::printf (
        "memory: one voice record %.1f KiB, the pool of 64 %.1f MiB, one engine %.1f MiB (without heap blocks)\n",
        sizeof (velmor::Voice) / 1024.0,
        sizeof (velmor::Voice) * 64.0 / (1024.0 * 1024.0),
        sizeof (velmor::SynthEngine) / (1024.0 * 1024.0));

    std::printf (
        "  per voice: 65 oscillator units of %.1f KiB, 8 filter channels of %.1f KiB (comb delay lines, served "
        "on demand, come on top)\n",
        sizeof (velmor::OscillatorUnit) / 1024.0,
        sizeof (velmor::FilterUnit) / 1024.0);

    // The processor first, so that its pages are not ones a freed engine left resident.
    const auto start = readMemory();
    auto processor = std::make_unique<VelmoraAudioProcessor>();
    const auto constructed = readMemory();
    processor->prepareToPlay (sampleRate, blockSize);
    const auto prepared = readMemory();

    printDelta ("processor construction", start, constructed);
    printDelta ("prepareToPlay at 48 kHz, block 512", constructed, prepared);
    printDelta ("total for one processor", start, prepared);
    // The voice pool's mapping is memory of the processor as much as its heap is.
    const double poolBytes = voicePoolMappingBytes();
    const double processorHeapBytes = (prepared.heapMiB - start.heapMiB) * bytesPerMiB + poolBytes;
    std::printf ("    heap %.1f MiB with the voice pool's own mapping of %.1f MiB (%.1f MB): %s the target of 256 MB "
                 "(%.1f MiB)\n",
                 processorHeapBytes / bytesPerMiB,
                 poolBytes / bytesPerMiB,
                 processorHeapBytes / 1.0e6,
                 processorHeapBytes < heapTargetBytes ? "below" : "ABOVE",
                 heapTargetBytes / bytesPerMiB);
    std::printf ("    of which the voices' filter delay lines %.1f MiB (held while a comb filter runs its circuit or resonator)\n",
                 static_cast<double> (processor->getEngine().getVoicePool().getLineMemoryBytes()) / bytesPerMiB);
    const double everySlotOnTheDelay = 2.0 * velmor::FxRack::slotCount *
                                       static_cast<double> (velmor::StereoFeedbackDelay::floatsNeeded (sampleRate)) *
                                       sizeof (float);
    std::printf (
        "    and the FX racks' delay and comb lines %.1f MiB (held while a slot runs the clean delay or a comb "
        "filter; every slot of both racks on the clean delay would hold %.1f MiB)\n",
        fxRackLineBytes (processor->getEngine()) / bytesPerMiB,
        everySlotOnTheDelay / bytesPerMiB);

    const auto engineStart = readMemory();
    auto engine = std::make_unique<velmor::SynthEngine>();
    const auto engineBuilt = readMemory();
    engine->prepare (sampleRate, blockSize);
    const auto enginePrepared = readMemory();
    printDelta ("a second engine: construction", engineStart, engineBuilt);
    printDelta ("a second engine: prepare at 48 kHz", engineBuilt, enginePrepared);
    std::printf ("    of which the voices' filter delay lines %.1f MiB\n",
                 static_cast<double> (engine->getVoicePool().getLineMemoryBytes()) / bytesPerMiB);
    engine.reset();

    // The worst case of the sound's settings: every filter of every voice on
    // the comb model, at the highest quality (4x). The comb model runs the
    // line of the filter's own record; the blocks served on demand hold the
    // lines of its circuit and resonator, which only a unit switched to them
    // reads (no setting of the sound switches them on yet).
    constexpr int highestQuality = 2;
    measureEveryFilterOnTheComb (
        "all 512 voice filter channels on the comb, 4x", CombPath::plainLine, highestQuality, processorHeapBytes);
    measureEveryFilterOnTheComb ("the same with the comb circuit switched on in every channel",
                                 CombPath::circuit,
                                 highestQuality,
                                 processorHeapBytes);
    measureEveryFilterOnTheComb ("the same with the comb resonator switched on in every channel",
                                 CombPath::resonator,
                                 highestQuality,
                                 processorHeapBytes);
    measureEveryFilterOnTheComb ("the same with both the circuit and the resonator on in every channel",
                                 CombPath::circuitAndResonator,
                                 highestQuality,
                                 processorHeapBytes);

    // The diffuser on filter 1 (both channels) of every voice at the highest
    // quality (4x): its lines are laid out for that rate whatever the quality.
    const auto beforeDiffuser = readMemory();
    auto diffuserEngine = std::make_unique<velmor::SynthEngine>();
    diffuserEngine->prepare (sampleRate, blockSize);
    auto& pool = diffuserEngine->getVoicePool();
    for (int v = 0; v < velmor::VoicePool::voiceCount; ++v)
    {
        pool[v].setQualityMode (highestQuality);
        for (const int channel : { 0, 1 })
            pool[v].mainFilters[static_cast<size_t> (channel)].setDiffuser (1.0f, 0.0f, 0.0f);
    }
    diffuserEngine->serviceMemory();
    const auto withDiffusers = readMemory();
    printDelta ("an engine with the diffuser on filter 1 of 64 voices, 4x", beforeDiffuser, withDiffusers);
    std::printf ("    the voices' filter delay lines then %.1f MiB\n",
                 static_cast<double> (pool.getLineMemoryBytes()) / bytesPerMiB);
    const double diffuserHeapBytes = processorHeapBytes + static_cast<double> (pool.getLineMemoryBytes());
    std::printf ("    a processor with it: heap %.1f MiB (%.1f MB): %s the target of 256 MB\n",
                 diffuserHeapBytes / bytesPerMiB,
                 diffuserHeapBytes / 1.0e6,
                 diffuserHeapBytes < heapTargetBytes ? "below" : "ABOVE");
    diffuserEngine.reset();

    measureSpectralSources (processorHeapBytes);
    processor->releaseResources();
}

/** Time of an engine prepare at 48 kHz (all 64 voices at 2x) and of a
    snapshot application that reaches eight sounding voices. */
void benchVoiceSetUp()
{
    auto engine = std::make_unique<velmor::SynthEngine>();
    bench::report ("engine prepare at 48 kHz, 64 voices",
                   bench::timeRepeated (10, [&] { engine->prepare (sampleRate, blockSize); }));

    auto a = std::make_unique<velmor::EngineParameterSnapshot>();
    auto b = std::make_unique<velmor::EngineParameterSnapshot>();
    b->synth.filterPair.filter1.cutoffHz = 1000.0f;
    for (int i = 0; i < 8; ++i)
        engine->getVoicePool()[i].envelopes[0].stage = velmor::Envelope::sustain;

    bool flip = false;
    bench::report ("snapshot application, 8 sounding voices",
                   bench::timeRepeated (200,
                                        [&]
                                        {
                                            engine->applyParameterSnapshot (flip ? *a : *b);
                                            flip = !flip;
                                        }));
}

/** The voice pool alone: its 64 voices built on the calling thread, from the
    block's mapping to the last voice; the pool before is gone first. */
void benchVoicePoolBuild()
{
    std::vector<double> builds;
    for (int i = 0; i < 10; ++i)
    {
        std::unique_ptr<velmor::VoicePool> pool;
        builds.push_back (
            bench::timeRepeated (1, [&] { pool = std::make_unique<velmor::VoicePool>(); }).front());
    }
    bench::report ("voice pool build, 64 voices in place", builds);
}

const bench::Registration processorMemory ("voice/processorMemory", benchProcessorMemory);
const bench::Registration voiceSetUp ("voice/setUp", benchVoiceSetUp);
const bench::Registration voicePoolBuild ("voice/poolBuild", benchVoicePoolBuild);

} // namespace
