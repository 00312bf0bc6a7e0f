#include "Bench.h"

#include "engine/EngineEvent.h"
#include "engine/SynthEngine.h"
#include "engine/modulation/Mseg.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int globalMsegs = 4;
constexpr int voiceMsegs = 64 * 4;
constexpr int samplesPerRun = 48000; // 1 s of audio
constexpr int runs = 7;

double medianOf (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

/** The engine's 4 global and the pool's 256 per-voice MSEGs, each stepped once
    per sample for 1 s at 48 kHz, as when every MSEG of every voice is routed:
    looping, on cycles of 0.3 to 4.2 s so that they cross their segments at
    different samples. `curved` gives every segment a power-law curve. */
void runMsegs (bool curved)
{
    std::vector<velmor::Mseg> msegs (globalMsegs + voiceMsegs);
    for (size_t k = 0; k < msegs.size(); ++k)
    {
        velmor::MsegSettings settings;
        settings.mode = static_cast<int32_t> (velmor::MsegMode::loop);
        settings.durationSeconds = 0.3f + 0.015f * static_cast<float> (k);
        if (curved)
            settings.segmentCurves.fill (0.4f);
        auto& mseg = msegs[k];
        mseg.sampleRate = sampleRate;
        mseg.applySettings (settings);
        mseg.updateIncrement();
    }

    double sink = 0.0;
    // Each sample's values go to a record, as the owners store them for their
    // routes; one of them is summed, so that none of the work can be left out.
    std::vector<float> values (msegs.size());
    const auto run = [&]
    {
        velmor::Mseg* const first = msegs.data();
        const size_t count = msegs.size();
        float* const out = values.data();
        double total = 0.0;
        for (int i = 0; i < samplesPerRun; ++i)
        {
            for (size_t k = 0; k < count; ++k)
                out[k] = first[k].nextValue();
            total += out[static_cast<size_t> (i) % count];
        }
        sink += total;
    };

    run(); // warm-up
    const auto times = bench::timeRepeated (runs, run);
    bench::report (curved ? "msegs: 4 + 256, curved segments, 1 s at 48 kHz" : "msegs: 4 + 256, 1 s at 48 kHz", times);

    const double audioMillis = 1000.0 * samplesPerRun / sampleRate;
    std::printf ("  %.3f %% of one core (target under 1 %%)   %.2f ns per MSEG and sample   (%g)\n",
                 100.0 * medianOf (times) / audioMillis,
                 1.0e6 * medianOf (times) / (static_cast<double> (samplesPerRun) * static_cast<double> (msegs.size())),
                 static_cast<double> (sink));
}

void benchMsegs()
{
    runMsegs (false);
    runMsegs (true);
}

const bench::Registration msegs ("modulation/msegs", benchMsegs);

//==============================================================================
constexpr int startBlock = 1;
constexpr int noteStarts = 400;
constexpr int longestSkip = 4096;

velmor::EngineEvent noteEvent (velmor::EngineEventType type, int note)
{
    velmor::EngineEvent event;
    event.type = static_cast<int> (type);
    event.note = note;
    event.channel = 1;
    event.velocity = 0.8f;
    return event;
}

/** Microseconds per note start: one-sample blocks that each start a note
    (and release the one before, so voices come free and are stolen as a
    player's notes are), less the same blocks without the note start. */
double microsecondsPerNoteStart (const velmor::EngineParameterSnapshot& snapshot)
{
    auto engine = std::make_unique<velmor::SynthEngine>();
    engine->prepare (sampleRate, startBlock);
    engine->applyParameterSnapshot (snapshot);

    float left = 0.0f, right = 0.0f;
    std::vector<double> withStarts, without;
    for (int repeat = 0; repeat < runs; ++repeat)
    {
        const auto begin = std::chrono::steady_clock::now();
        for (int n = 0; n < noteStarts; ++n)
        {
            const int note = 36 + n % 48;
            const velmor::EngineEvent events[2]{ noteEvent (velmor::EngineEventType::noteOff, note - 1),
                                                 noteEvent (velmor::EngineEventType::noteOn, note) };
            engine->renderBlock (&left, &right, startBlock, events, 2);
        }
        const auto middle = std::chrono::steady_clock::now();
        for (int n = 0; n < noteStarts; ++n)
            engine->renderBlock (&left, &right, startBlock, nullptr, 0);
        const auto end = std::chrono::steady_clock::now();

        withStarts.push_back (std::chrono::duration<double, std::micro> (middle - begin).count());
        without.push_back (std::chrono::duration<double, std::micro> (end - middle).count());
    }
    // The best of the runs: the machine's other load only ever adds time.
    return (*std::min_element (withStarts.begin(), withStarts.end()) -
            *std::min_element (without.begin(), without.end())) /
           noteStarts;
}

/** A note start with both phase-stream generators, every per-source offset,
    the noise stream and the note-random sequence at skips of 4096 draws,
    against the same note start with the streams off. */
void benchNoteStartPhaseStreams()
{
    auto snapshot = std::make_unique<velmor::EngineParameterSnapshot>();
    snapshot->synth.filterPair.voiceLimit = 16;
    const double plain = microsecondsPerNoteStart (*snapshot);

    auto& streams = snapshot->synth.randomStreams;
    streams.vectorNoteRandom = true;
    streams.noteRandomStart = longestSkip;
    streams.noteRandomStride = longestSkip;
    streams.osc1PhaseStream = true;
    streams.oscPhaseStream = { true, true, true };
    streams.noisePhaseStream = true;
    streams.osc1PhaseFirst = longestSkip;
    streams.osc1PhaseExtra = longestSkip;
    streams.osc1PhaseStride = longestSkip;
    streams.oscPhaseExtraOffset = { longestSkip, longestSkip, longestSkip };
    streams.noisePhaseOffset = longestSkip;
    streams.noteOffRandomDraws = 16;
    const double withStreams = microsecondsPerNoteStart (*snapshot);

    std::printf ("engine: note start, 16 voices, skips of 4096     %.2f us (streams off %.2f us, the streams %.2f us)"
                 "   target under 50 us\n",
                 withStreams,
                 plain,
                 withStreams - plain);
}

const bench::Registration noteStartPhaseStreams ("engine/noteStartPhaseStreams", benchNoteStartPhaseStreams);

} // namespace
