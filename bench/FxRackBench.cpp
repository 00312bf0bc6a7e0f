#include "Bench.h"

#include "fx/rack/FxRack.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int samplesPerRun = 48000; // 1 s of audio
constexpr int runs = 10;

template <typename T>
size_t heapBytes (const std::vector<T>& v)
{
    return v.capacity() * sizeof (T);
}

/** Bytes that a prepared rack holds on the heap: its delay lines, the slot engines' sample memory and the filter units'
 * comb lines (the clean delays', the slot engines' and the comb lines only while a slot runs them). */
size_t rackHeapBytes (const velmor::FxRack& rack)
{
    size_t total = 0;
    for (const auto& delay : rack.branchDelay)
        total += heapBytes (delay.leftBuffer) + heapBytes (delay.rightBuffer);
    for (const auto& slot : rack.slots)
    {
        total += slot.delayLines.getHeldBytes();
        total += heapBytes (slot.dryDelay.leftBuffer) + heapBytes (slot.dryDelay.rightBuffer);
        total += heapBytes (slot.outputDelay.leftBuffer) + heapBytes (slot.outputDelay.rightBuffer);
        total += slot.engine.getMemoryBytes();
        for (const auto& unit : slot.filter)
            total += unit.lineMemory.getHeldBytes();
    }
    return total;
}

void benchRackMemory()
{
    auto active = std::make_unique<velmor::FxRack> (0);
    auto standby = std::make_unique<velmor::FxRack> (1);
    active->prepare (sampleRate);
    standby->prepare (sampleRate);

    const double mb = 1024.0 * 1024.0;
    const size_t objectBytes = sizeof (velmor::FxRack);
    const size_t heap = rackHeapBytes (*active);
    std::printf ("fxRack/memory at 48 kHz: one rack %.2f MB (record %.2f MB, of which configuration copy %.2f MB and "
                 "16 slots %.2f MB; buffers %.2f MB); two racks %.2f MB\n",
                 (double) (objectBytes + heap) / mb,
                 (double) objectBytes / mb,
                 (double) sizeof (velmor::FxRackConfiguration) / mb,
                 (double) sizeof (active->slots) / mb,
                 (double) heap / mb,
                 (double) (2 * objectBytes + heap + rackHeapBytes (*standby)) / mb);

    // A slot engine holds its sample block only while its slot holds an
    // effect that needs one: the blocks come on top per such slot.
    auto config = std::make_unique<velmor::FxRackConfiguration>();
    for (const int slotsWithEngine : { 1, 4, 16 })
    {
        for (int i = 0; i < velmor::FxRack::slotCount; ++i)
            config->slots[(size_t) i].type = i < slotsWithEngine ? 14 : 0;
        active->configure (*config);
        active->serviceMemory();
        std::printf ("  one rack with %2d Space Reverb slots: buffers %.2f MB\n",
                     slotsWithEngine,
                     (double) rackHeapBytes (*active) / mb);
    }

    // The clean delay's lines likewise, 1.16 MB per slot at 48 kHz.
    for (const int slotsWithDelay : { 1, 16 })
    {
        for (int i = 0; i < velmor::FxRack::slotCount; ++i)
        {
            config->slots[(size_t) i].type = 0; // the processor runs on an empty slot: no engine block
            config->slots[(size_t) i].processor = i < slotsWithDelay ? 8 : 0;
        }
        active->configure (*config);
        active->serviceMemory();
        std::printf ("  one rack with %2d clean delay slots: buffers %.2f MB\n",
                     slotsWithDelay,
                     (double) rackHeapBytes (*active) / mb);
    }
}

void reportPerSample (const char* what, std::unique_ptr<velmor::FxRack>& rack)
{
    std::vector<float> signal (samplesPerRun);
    for (int n = 0; n < samplesPerRun; ++n)
        signal[(size_t) n] = 0.25f * static_cast<float> ((n % 97) - 48) / 48.0f;

    float sink = 0.0f;
    const auto run = [&]
    {
        for (int n = 0; n < samplesPerRun; ++n)
        {
            float l = signal[(size_t) n], r = -signal[(size_t) n];
            rack->processClassic (l, r);
            sink += l + r;
        }
    };
    run(); // warm-up
    const auto times = bench::timeRepeated (runs, run);
    bench::report (what, times);
    auto sorted = times;
    std::sort (sorted.begin(), sorted.end());
    std::printf ("  %.1f ns per stereo sample (median)%s\n",
                 1.0e6 * sorted[sorted.size() / 2] / samplesPerRun,
                 sink == 12345.0f ? " " : "");
}

void benchEmptyRack()
{
    auto rack = std::make_unique<velmor::FxRack> (0);
    rack->prepare (sampleRate);
    reportPerSample ("fxRack/empty rack, 1 s at 48 kHz", rack);
}

void benchPassThroughRack()
{
    auto rack = std::make_unique<velmor::FxRack> (0);
    rack->prepare (sampleRate);
    auto config = std::make_unique<velmor::FxRackConfiguration>();
    for (auto& slot : config->slots)
    {
        slot.type = 20; // a catalogue type whose model is not built yet: the engine's frame passes audio through
        slot.mix = 0.5f;
    }
    rack->configure (*config);
    rack->serviceMemory();
    rack->reset();
    reportPerSample ("fxRack/16 pass-through slots, 1 s at 48 kHz", rack);
}

const bench::Registration memory ("fxRack/memory", benchRackMemory);
const bench::Registration emptyRack ("fxRack/emptyRack", benchEmptyRack);
const bench::Registration passThroughRack ("fxRack/passThroughSlots", benchPassThroughRack);

} // namespace
