#include "Bench.h"

#include "engine/EngineEvent.h"
#include "engine/SynthEngine.h"
#include "engine/modulation/MsegLanes.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int voiceCount = 64;
constexpr int framesPerSample = 2;   // the default quality renders two voice frames per output sample
constexpr int samplesPerRun = 48000; // 1 s of audio
constexpr int runs = 7;

double medianOf (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

/** The calling thread's processor time in milliseconds: on a loaded machine
    it leaves out the time other work holds the core. */
double threadMillis()
{
    timespec now{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return 1000.0 * static_cast<double> (now.tv_sec) + 1.0e-6 * static_cast<double> (now.tv_nsec);
}

enum class MsegShape
{
    straight,     ///< the default shape: every segment straight
    cubicCurves,  ///< every segment curved by +0.4 (the power law t^3)
    variedCurves, ///< rising and falling power laws of exponents 1.5 to 6 (curves 0.1 to 1)
};

/** The settings of MSEG `k` of the 260: looping on cycles of 0.3 to 4.2 s, so
    that they cross their segments at different steps. */
velmor::MsegSettings benchSettings (size_t k, MsegShape shape)
{
    velmor::MsegSettings settings;
    settings.mode = static_cast<int32_t> (velmor::MsegMode::loop);
    settings.durationSeconds = 0.3f + 0.015f * static_cast<float> (k);
    for (size_t s = 0; s < settings.segmentCurves.size(); ++s)
    {
        const float size = 0.1f + 0.9f * static_cast<float> ((k + s) % 10) / 9.0f;
        settings.segmentCurves[s] = shape == MsegShape::straight      ? 0.0f
                                    : shape == MsegShape::cubicCurves ? 0.4f
                                                                      : (s % 2 == 0 ? size : -size);
    }
    return settings;
}

/** The engine's 4 global MSEGs, stepped once per sample at 48 kHz, and the
    pool's 64 voices' 4 each, stepped once per voice frame (two per sample at
    the default quality, at 96 kHz), for 1 s: as when every MSEG of every
    voice is routed. Each group of four is stepped by its owner's call.
    voiceFrames 1 steps the voices' MSEGs once per output sample instead. */
void runMsegs (MsegShape shape, const char* label, int voiceFrames = framesPerSample)
{
    velmor::MsegLanes engineMsegs;
    std::vector<velmor::MsegLanes> voiceMsegs (voiceCount);
    engineMsegs.setSampleRate (sampleRate);
    for (int k = 0; k < velmor::MsegLanes::laneCount; ++k)
        engineMsegs.applySettings (k, benchSettings (static_cast<size_t> (k), shape));
    for (size_t v = 0; v < voiceMsegs.size(); ++v)
    {
        voiceMsegs[v].setSampleRate (sampleRate * voiceFrames);
        for (int k = 0; k < velmor::MsegLanes::laneCount; ++k)
            voiceMsegs[v].applySettings (k, benchSettings (4 * (v + 1) + static_cast<size_t> (k), shape));
    }

    // Each step's values go to a record, as the owners store them for their
    // routes; one of them is summed, so that none of the work can be left out.
    constexpr size_t valueCount = 4 * (voiceCount + 1);
    std::vector<float> values (valueCount);
    double sink = 0.0;
    std::vector<double> threadTimes;
    const auto run = [&]
    {
        const double start = threadMillis();
        float* const out = values.data();
        // The pool in locals: the value stores may alias the vector's own
        // pointers, which would else be read again at every call.
        velmor::MsegLanes* const pool = voiceMsegs.data();
        const size_t poolSize = voiceMsegs.size();
        double total = 0.0;
        for (int i = 0; i < samplesPerRun; ++i)
        {
            engineMsegs.nextValues (out);
            for (int frame = 0; frame < voiceFrames; ++frame)
                for (size_t v = 0; v < poolSize; ++v)
                    pool[v].nextValues (out + 4 * (v + 1));
            total += out[static_cast<size_t> (i) % valueCount];
        }
        sink += total;
        threadTimes.push_back (threadMillis() - start);
    };

    run(); // warm-up
    threadTimes.clear();
    const auto times = bench::timeRepeated (runs, run);
    bench::report (label, times);

    const double audioMillis = 1000.0 * samplesPerRun / sampleRate;
    const double steps = static_cast<double> (samplesPerRun) * (4.0 + 4.0 * voiceCount * voiceFrames);
    std::printf ("  %.3f %% of one core (target under 1 %%)   %.2f ns per MSEG step   thread time: median %.3f %%, "
                 "best %.3f %%   (%g)\n",
                 100.0 * medianOf (times) / audioMillis,
                 1.0e6 * medianOf (times) / steps,
                 100.0 * medianOf (threadTimes) / audioMillis,
                 100.0 * *std::min_element (threadTimes.begin(), threadTimes.end()) / audioMillis,
                 static_cast<double> (sink));
}

void benchMsegs()
{
    runMsegs (MsegShape::straight, "msegs: 4 per sample + 64 x 4 per voice frame, 1 s at 48 kHz");
    runMsegs (MsegShape::cubicCurves, "msegs: the same, every segment curved +0.4 (t^3)");
    runMsegs (MsegShape::variedCurves, "msegs: the same, rising and falling curves of 0.1 to 1");
    // The voices stepped once per output sample (a voice frame a sample): 260 MSEG steps a sample, half the above.
    runMsegs (MsegShape::straight, "msegs: 4 per sample + 64 x 4 per sample (one voice frame a sample)", 1);
    runMsegs (MsegShape::cubicCurves, "msegs: the same 260 a sample, every segment curved +0.4 (t^3)", 1);
    runMsegs (MsegShape::variedCurves, "msegs: the same 260 a sample, rising and falling curves of 0.1 to 1", 1);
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
