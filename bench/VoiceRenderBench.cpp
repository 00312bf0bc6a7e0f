#include "Bench.h"

#include "engine/EngineEvent.h"
#include "engine/SynthEngine.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int blocksPerRun = 375; // 2 s of audio at 48 kHz
constexpr int runs = 5;
constexpr int lowestNote = 24;
constexpr int maxEventsPerBlock = 64;
constexpr std::array<int, 5> heldVoiceCounts{ 1, 8, 16, 32, 64 };

/** The passage: `count` notes struck together at the start of the first
    block (a chromatic cluster from C1 upwards, velocity 0.8, channel 1) and
    then held for every measured block. */
std::vector<velmor::EngineEvent> chordOf (int count)
{
    std::vector<velmor::EngineEvent> events;
    for (int k = 0; k < std::min (count, maxEventsPerBlock); ++k)
    {
        velmor::EngineEvent event;
        event.type = static_cast<int32_t> (velmor::EngineEventType::noteOn);
        event.note = lowestNote + k;
        event.channel = 1;
        event.velocity = 0.8f;
        event.sampleOffset = 0;
        events.push_back (event);
    }
    return events;
}

/** A sound of one enabled wavetable source at the default quality (2x),
    with the voice limit opened to 64 so that every note of the passage sounds. */
std::unique_ptr<velmor::EngineParameterSnapshot> heldSound()
{
    auto snapshot = std::make_unique<velmor::EngineParameterSnapshot>();
    snapshot->synth.filterPair.voiceLimit = 64;
    snapshot->synth.sourceSwitches.sourceEnabled[0] = true;
    return snapshot;
}

/** Renders the engine at 48 kHz in blocks of 256 with 1, 8, 16, 32 and 64
    notes held and reports the time, the real-time factor (audio seconds per
    second of processing) and the cost of one voice as a share of real time. */
void renderHeldVoices (int count, int repeats)
{
    const auto sound = heldSound();
    const double audioMillis = 1000.0 * blocksPerRun * blockSize / sampleRate;
    std::vector<float> left (blockSize), right (blockSize);

    {
        auto engine = std::make_unique<velmor::SynthEngine>();
        engine->prepare (sampleRate, blockSize);
        engine->applyParameterSnapshot (*sound);
        engine->setOutputGain (1.0f);

        const auto chord = chordOf (count);
        engine->renderBlock (left.data(), right.data(), blockSize, chord.data(), static_cast<int> (chord.size()));
        const int sounding = engine->countActiveVoices();

        const auto renderRun = [&]
        {
            for (int block = 0; block < blocksPerRun; ++block)
                engine->renderBlock (left.data(), right.data(), blockSize, nullptr, 0);
        };

        renderRun(); // warm-up
        const auto times = bench::timeRepeated (repeats, renderRun);

        char label[96];
        std::snprintf (label, sizeof (label), "voice render: %d held, 2 s at 48 kHz, block 256", count);
        bench::report (label, times);

        auto sorted = times;
        std::sort (sorted.begin(), sorted.end());
        const double medianMillis = std::max (sorted[sorted.size() / 2], 1.0e-9);
        const double perVoicePercent = 100.0 * medianMillis / audioMillis / std::max (sounding, 1);
        std::printf (
            "  sounding voices %d   real-time factor %.1f x   per voice %.4f %% of real time (%.3f us per block)\n",
            sounding,
            audioMillis / medianMillis,
            perVoicePercent,
            1000.0 * medianMillis / blocksPerRun / std::max (sounding, 1));
    }
}

void benchVoiceRender()
{
    for (const int count : heldVoiceCounts)
        renderHeldVoices (count, runs);
}

/** One short run of 8 voices, for counting instructions
    (`perf stat -e instructions velmora_bench voice/quick8`) or for callgrind. */
void benchQuickRender()
{
    renderHeldVoices (8, 1);
}

const bench::Registration voiceRender ("voice/render", benchVoiceRender);
const bench::Registration quickRender ("voice/quick8", benchQuickRender);

} // namespace
