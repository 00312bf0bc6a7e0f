#include "Bench.h"

#include "engine/ArpSequencer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int blocksPerRun = 1875; // 10 s of audio at 48 kHz
constexpr int runs = 10;
constexpr int heldKeys = 16;
constexpr int firstKey = 36;
constexpr int fullPoolKeys = 128; ///< 128 keys x 4 chord notes x 4 octaves = the whole 2,048-entry pool

velmor::ArpSequencerSettings chordArpeggio()
{
    velmor::ArpSequencerSettings s;
    s.arpEnabled = true;
    s.chordEnabled = true;
    s.arpOctaves = 4;
    s.arpRate = 3; // 1/32
    s.seqEnabled = true;
    s.seqRate = 3;
    s.seqLength = 4;
    for (auto& step : s.steps)
        step.ratchet = 4;
    return s;
}

void pressKeys (velmor::ArpSequencer& arp, velmor::EngineEventBuffer& buffer, int count)
{
    velmor::EngineEvent event;
    event.type = static_cast<int> (velmor::EngineEventType::noteOn);
    event.velocity = 0.8f;
    for (int k = 0; k < count; ++k)
    {
        event.note = (firstKey + k) % 128;
        event.channel = 1 + (firstKey + k) / 128;
        arp.handleEvent (event, buffer);
        buffer.clear();
    }
}

void renderBlock (velmor::ArpSequencer& arp, velmor::EngineEventBuffer& buffer)
{
    for (int s = 0; s < blockSize; ++s)
    {
        arp.tick (buffer);
        buffer.clear(); // the engine hands the events on at once
    }
}

/** The arpeggiator's own work for 16 held keys with the chord memory over four
    octaves at 1/32 with four ratchets per step (no voices): the share of one
    core over 10 s, and the worst block that rebuilds a full 2,048-entry pool. */
void benchArpeggiatorChord()
{
    auto arp = std::make_unique<velmor::ArpSequencer>();
    auto buffer = std::make_unique<velmor::EngineEventBuffer>();
    arp->sampleRate = sampleRate;
    arp->setTempo (120.0);
    arp->clearNotes();
    arp->configure (chordArpeggio());
    pressKeys (*arp, *buffer, heldKeys);

    const auto renderRun = [&]
    {
        for (int block = 0; block < blocksPerRun; ++block)
            renderBlock (*arp, *buffer);
    };

    renderRun(); // warm-up
    const auto times = bench::timeRepeated (runs, renderRun);
    bench::report ("engine: arpeggiator, 16 keys, chord, 4 octaves, 1/32, ratchet 4, 10 s at 48 kHz", times);

    const double audioMillis = 1000.0 * blocksPerRun * blockSize / sampleRate;
    const double bestMillis = *std::min_element (times.begin(), times.end());
    std::printf ("  share of one core (best run): %.4f %%\n", 100.0 * bestMillis / audioMillis);

    // Worst block: a full table of keys makes the next block rebuild and sort 2,048 entries.
    pressKeys (*arp, *buffer, fullPoolKeys);
    std::vector<double> blockTimes;
    for (int repeat = 0; repeat < 200; ++repeat)
    {
        arp->poolDirty = true;
        const auto start = std::chrono::steady_clock::now();
        renderBlock (*arp, *buffer);
        const auto end = std::chrono::steady_clock::now();
        blockTimes.push_back (std::chrono::duration<double, std::milli> (end - start).count());
    }
    std::sort (blockTimes.begin(), blockTimes.end());
    const double blockMillis = 1000.0 * blockSize / sampleRate;
    const double medianMillis = blockTimes[blockTimes.size() / 2];
    const double worstMillis = blockTimes.back();
    std::printf (
        "  block rebuilding a pool of %d entries: median %.4f ms (%.2f %% of the block's %.3f ms), worst %.4f ms "
        "(%.2f %%)\n",
        arp->poolLength,
        medianMillis,
        100.0 * medianMillis / blockMillis,
        blockMillis,
        worstMillis,
        100.0 * worstMillis / blockMillis);
}

const bench::Registration arpeggiatorChord ("engine/arpeggiatorChord", benchArpeggiatorChord);

} // namespace
