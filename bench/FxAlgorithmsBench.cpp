#include "Bench.h"

#include "fx/algorithms/FxSlotEngine.h"
#include "fx/rack/EngineSetFxDescriptors.h"
#include "fx/rack/FxTypeCatalogue.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Per-mode cost of Space Reverb and Character Delay in one slot engine at
// 48 kHz: the mean per sample, the worst 256-sample block, and both again
// after 30 s of silence (flushed tails keep that cost from rising); and the
// cost of every path of the dynamics types, of Spectral / Formant, of the
// Vocoder, of the 4-Band Parametric EQ and of the modulation types against
// their share of a core.
// Slot memory measured with this bench: 5.86 MB per engine at 48 kHz, so the
// 32 engines of the two racks hold about 187.5 MB; Vector Echo's two line
// extensions set the size of the shared model region.

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int secondsPerRun = 2;
constexpr int silenceSeconds = 30;

velmor::FxEngineSettings defaultSettings (int type, int mode, bool quality, bool movingSpace)
{
    velmor::FxEngineSettings s;
    s.mode = mode;
    s.quality = quality;
    s.movingSpace = movingSpace;
    const auto& info = velmor::getFxTypeInfo (type);
    for (int i = 0; i < info.controlCount; ++i)
        s.mainValues[static_cast<std::size_t> (i)] = info.controls[static_cast<std::size_t> (i)].defaultValue;
    const auto& table = velmor::getFxTypeControlTable (type);
    for (int i = 0; i < table.count; ++i)
        s.detailValues[static_cast<std::size_t> (i)] = table.rows[static_cast<std::size_t> (i)].defaultValue;
    return s;
}

struct BlockTimes
{
    double nanosPerSample = 0.0;
    double worstBlockMicros = 0.0;
};

/** Nanoseconds on the wall clock, or of this thread's own processor time
    (which leaves out the time other processes on a loaded machine take). */
double nowNanos (bool threadTime)
{
    if (!threadTime)
        return std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now().time_since_epoch()).count();
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return 1.0e9 * static_cast<double> (t.tv_sec) + static_cast<double> (t.tv_nsec);
}

/** Called before each block, for benches whose controls move while they play. */
using BlockHook = std::function<void (velmor::FxSlotEngine&, int block)>;

/** Runs `seconds` of input in blocks of 256 and times each block. The right
    channel is the left one inverted, or the same for a mono model (whose
    mono sum of an inverted pair would be silence). */
BlockTimes timeBlocks (velmor::FxSlotEngine& engine,
                       int seconds,
                       bool silent,
                       uint32_t& seed,
                       float& sink,
                       bool mono = false,
                       bool threadTime = false,
                       const BlockHook& beforeBlock = {})
{
    const int blocks = static_cast<int> (sampleRate) * seconds / blockSize;
    BlockTimes result;
    double totalNanos = 0.0;
    for (int b = 0; b < blocks; ++b)
    {
        if (beforeBlock)
            beforeBlock (engine, b);
        const double start = nowNanos (threadTime);
        for (int n = 0; n < blockSize; ++n)
        {
            float l = 0.0f, r = 0.0f;
            if (!silent)
            {
                seed ^= seed << 13;
                seed ^= seed >> 17;
                seed ^= seed << 5;
                l = 0.5f * (static_cast<float> (seed & 0xFFFFu) / 32768.0f - 1.0f);
                r = mono ? l : -l;
            }
            engine.process (l, r);
            sink += l + r;
        }
        const double nanos = nowNanos (threadTime) - start;
        totalNanos += nanos;
        result.worstBlockMicros = std::max (result.worstBlockMicros, nanos * 1.0e-3);
    }
    result.nanosPerSample = totalNanos / (static_cast<double> (blocks) * blockSize);
    return result;
}

void benchType (int type, bool quality, bool movingSpace = false)
{
    auto engine = std::make_unique<velmor::FxSlotEngine>();
    engine->prepare (sampleRate);
    std::printf ("fx: slot engine memory at %.0f Hz: %.2f MB per engine, %.1f MB for 32 engines\n", sampleRate,
                 static_cast<double> (engine->getMemoryBytes()) / (1024.0 * 1024.0),
                 32.0 * static_cast<double> (engine->getMemoryBytes()) / (1024.0 * 1024.0));

    const auto& info = velmor::getFxTypeInfo (type);
    // Moving Space sounds the same in every mode: one mode is enough.
    const int firstMode = movingSpace ? 1 : 0;
    const int endMode = movingSpace ? 2 : info.modeCount;
    for (int mode = firstMode; mode < endMode; ++mode)
    {
        engine->configure (type, defaultSettings (type, mode, quality, movingSpace));
        engine->reset();
        uint32_t seed = 22222u;
        float sink = 0.0f;
        timeBlocks (*engine, 1, false, seed, sink, movingSpace); // warm-up
        const auto busy = timeBlocks (*engine, secondsPerRun, false, seed, sink, movingSpace);
        timeBlocks (*engine, silenceSeconds, true, seed, sink);
        const auto quiet = timeBlocks (*engine, 1, true, seed, sink);
        std::printf ("fx: %-16s %-14s %-7s %7.1f ns/sample, worst block %7.1f us | after %d s silence %7.1f ns/sample, worst %7.1f us (sink %g)\n",
                     movingSpace ? "Moving Space" : info.displayName, info.modeNames[static_cast<std::size_t> (mode)],
                     quality ? "quality" : "normal",
                     busy.nanosPerSample, busy.worstBlockMicros, silenceSeconds, quiet.nanosPerSample,
                     quiet.worstBlockMicros, static_cast<double> (sink));
    }
}

/** A warm-up second, then the best of five one-second runs in this thread's
    processor time: the other processes on the machine only ever add time,
    and most to the worst block. */
BlockTimes bestOfFiveRuns (velmor::FxSlotEngine& engine, uint32_t& seed, float& sink, const BlockHook& beforeBlock = {})
{
    timeBlocks (engine, 1, false, seed, sink, false, true, beforeBlock);
    BlockTimes best = timeBlocks (engine, 1, false, seed, sink, false, true, beforeBlock);
    for (int run = 1; run < 5; ++run)
    {
        const auto again = timeBlocks (engine, 1, false, seed, sink, false, true, beforeBlock);
        best.nanosPerSample = std::min (best.nanosPerSample, again.nanosPerSample);
        best.worstBlockMicros = std::min (best.worstBlockMicros, again.worstBlockMicros);
    }
    return best;
}

/** Fuzz / Drive on every path, quality off and on, against its share of a
    core: 3 % at 48 kHz is 625 ns per stereo sample, 160 us per block of 256. */
void benchFuzzDrive()
{
    constexpr double budgetNanosPerSample = 0.03 * 1.0e9 / sampleRate;
    constexpr double budgetBlockMicros = budgetNanosPerSample * blockSize * 1.0e-3;
    struct Path
    {
        const char* name;
        int mode, fold, circuit;
    };
    constexpr Path paths[] = { { "Fuzz", 0, 0, 0 },        { "Hard Clip", 1, 0, 0 },   { "Rectifier", 2, 0, 0 },
                               { "Multiband", 3, 0, 0 },   { "Sine fold", 0, 1, 0 },   { "Triangle fold", 0, 2, 0 },
                               { "Rounded", 0, 0, 1 },     { "Broad clip", 0, 0, 2 },  { "Cubic", 0, 0, 3 },
                               { "Exponential", 0, 0, 4 }, { "Valve", 0, 0, 5 },       { "Bend pair", 0, 0, 6 },
                               { "Bark", 0, 0, 7 } };
    auto engine = std::make_unique<velmor::FxSlotEngine>();
    engine->prepare (sampleRate);
    bool allWithin = true;
    for (const bool quality : { false, true })
        for (const auto& path : paths)
        {
            auto s = defaultSettings (19, path.mode, quality, false);
            s.foldVariant = path.fold;
            s.driveCircuit = path.circuit;
            s.driveCompensate = true;
            s.characteristicDriveDb = 21.0f; // between two table rows
            engine->configure (19, s);
            engine->reset();
            uint32_t seed = 33333u;
            float sink = 0.0f;
            const BlockTimes busy = bestOfFiveRuns (*engine, seed, sink);
            const bool within = busy.nanosPerSample < budgetNanosPerSample && busy.worstBlockMicros < budgetBlockMicros;
            allWithin = allWithin && within;
            std::printf ("fx: Fuzz / Drive %-14s %-7s %7.1f ns/sample, worst block %7.1f us  %s (sink %g)\n", path.name,
                         quality ? "quality" : "normal", busy.nanosPerSample, busy.worstBlockMicros,
                         within ? "within budget" : "OVER BUDGET", static_cast<double> (sink));
        }
    std::printf ("fx: Fuzz / Drive budget %.0f ns/sample, %.0f us per block: %s\n", budgetNanosPerSample, budgetBlockMicros,
                 allWithin ? "every path within" : "OVER on some path");
}

const bench::Registration spaceReverb ("fx/spaceReverb48k", [] {
    benchType (14, false);
    benchType (14, true);
});
const bench::Registration movingSpace ("fx/movingSpace48k", [] { benchType (14, false, true); });
const bench::Registration characterDelay ("fx/characterDelay48k", [] {
    benchType (15, false);
    benchType (15, true);
});

/** One model path of the dynamics types: a mode, or a circuit or variant
    chosen by the settings (its mode then plays no part). */
struct DynamicsPath
{
    const char* name;
    int type;
    int mode;
    void (*select) (velmor::FxEngineSettings&);
};

// A slot at 48 kHz may take 3 % of a core: 625 ns per stereo sample, 160 us per block of 256.
// Timed in this thread's processor time, so that another process taking the
// core during a block does not count as the model's cost.
constexpr double dynamicsBudgetNanos = 625.0;

void benchDynamicsPaths()
{
    std::vector<DynamicsPath> paths;
    for (const int type : { 27, 28, 29 })
        for (int mode = 0; mode < velmor::getFxTypeInfo (type).modeCount; ++mode)
            paths.push_back ({ velmor::getFxTypeInfo (type).modeNames[static_cast<std::size_t> (mode)], type, mode, nullptr });
    paths.push_back ({ "Curve dynamics", 27, 0, [] (velmor::FxEngineSettings& s) { s.multibandTransfer = true; } });
    paths.push_back ({ "Curve silent start", 27, 0, [] (velmor::FxEngineSettings& s) {
                          s.multibandTransfer = s.multibandSilentStart = true;
                      } });
    paths.push_back ({ "Up/down bands", 27, 0, [] (velmor::FxEngineSettings& s) { s.dynamicsCircuit = true; } });
    paths.push_back ({ "Up/down parallel", 27, 0, [] (velmor::FxEngineSettings& s) {
                          s.dynamicsCircuit = s.bandCrossover = true;
                      } });
    paths.push_back ({ "Peak range", 28, 0, [] (velmor::FxEngineSettings& s) { s.compressorCircuit = true; } });
    paths.push_back ({ "Diffusion tank", 14, 0, [] (velmor::FxEngineSettings& s) { s.reverbCircuit = true; } });

    auto engine = std::make_unique<velmor::FxSlotEngine>();
    engine->prepare (sampleRate);
    int over = 0;
    for (const bool quality : { false, true })
        for (const auto& path : paths)
        {
            auto settings = defaultSettings (path.type, path.mode, quality, false);
            if (path.select != nullptr)
                path.select (settings);
            engine->configure (path.type, settings);
            engine->reset();
            uint32_t seed = 22222u;
            float sink = 0.0f;
            timeBlocks (*engine, 1, false, seed, sink); // warm-up
            const auto busy = timeBlocks (*engine, secondsPerRun, false, seed, sink, false, true);
            const bool within = busy.nanosPerSample < dynamicsBudgetNanos
                             && busy.worstBlockMicros < dynamicsBudgetNanos * blockSize * 1.0e-3;
            over += within ? 0 : 1;
            std::printf ("fx: %-20s %-20s %-7s %7.1f ns/sample, worst block %7.1f us  %s (sink %g)\n",
                         velmor::getFxTypeInfo (path.type).displayName, path.name, quality ? "quality" : "normal",
                         busy.nanosPerSample, busy.worstBlockMicros, within ? "within budget" : "OVER BUDGET",
                         static_cast<double> (sink));
        }
    std::printf ("fx: dynamics paths over the budget of %.0f ns per sample and %.0f us per block: %d\n",
                 dynamicsBudgetNanos, dynamicsBudgetNanos * blockSize * 1.0e-3, over);
}

/** Times `seconds` of noise through the engine `runs` times, each from a
    reset with the same input, and keeps every block's fastest run: on a
    loaded machine other processes only ever add time to a block, while the
    model's own bursts (a tracker estimate, a coefficient refresh) come back
    in every run at the same block. The mean is that of the fastest run.
    Timed in this thread's processor time. */
BlockTimes timeBlocksFromReset (velmor::FxSlotEngine& engine, int seconds, int runs)
{
    const int blocks = static_cast<int> (sampleRate) * seconds / blockSize;
    std::vector<double> fastest (static_cast<std::size_t> (blocks), std::numeric_limits<double>::max());
    BlockTimes result;
    result.nanosPerSample = std::numeric_limits<double>::max();
    float sink = 0.0f;
    for (int run = 0; run < runs; ++run)
    {
        engine.reset();
        uint32_t seed = 44444u;
        double total = 0.0;
        for (int b = 0; b < blocks; ++b)
        {
            const double start = nowNanos (true);
            for (int n = 0; n < blockSize; ++n)
            {
                seed ^= seed << 13;
                seed ^= seed >> 17;
                seed ^= seed << 5;
                float l = 0.5f * (static_cast<float> (seed & 0xFFFFu) / 32768.0f - 1.0f), r = l;
                engine.process (l, r);
                sink += l + r;
            }
            const double nanos = nowNanos (true) - start;
            total += nanos;
            fastest[static_cast<std::size_t> (b)] = std::min (fastest[static_cast<std::size_t> (b)], nanos);
        }
        result.nanosPerSample = std::min (result.nanosPerSample, total / (static_cast<double> (blocks) * blockSize));
    }
    result.worstBlockMicros = *std::max_element (fastest.begin(), fastest.end()) * 1.0e-3;
    if (!std::isfinite (sink))
        std::printf ("fx: the output was not finite\n");
    return result;
}

/** Pitch / Harmony in every mode, quality off and on, against the 8 % share
    of a core a pitch type may take: 1,667 ns per stereo sample, 427 us per
    block of 256. Every mode plays its catalogue defaults (two voices, shifts
    on the sinc path, the tracker's estimates in "Diatonic Harmony"); the
    modes with a voice count play again with all four voices (in "Crystal
    Echo" two shifted voices beside the two echoes and the plate). */
void benchPitchHarmony()
{
    constexpr int pitchType = 16;
    constexpr double budgetNanosPerSample = 0.08 * 1.0e9 / sampleRate;
    constexpr double budgetBlockMicros = budgetNanosPerSample * blockSize * 1.0e-3;
    auto engine = std::make_unique<velmor::FxSlotEngine>();
    engine->prepare (sampleRate);
    const auto& info = velmor::getFxTypeInfo (pitchType);
    struct Case
    {
        int mode;
        float voices;
    };
    std::vector<Case> cases;
    for (int mode = 0; mode < info.modeCount; ++mode)
        cases.push_back ({ mode, info.controls[1].defaultValue });
    for (const int mode : { 1, 2, 3, 6 })
        cases.push_back ({ mode, 4.0f });
    int over = 0;
    for (const bool quality : { false, true })
        for (const auto& c : cases)
        {
            const int mode = c.mode;
            auto s = defaultSettings (pitchType, mode, quality, false);
            s.mainValues[1] = c.voices; // VOICES
            engine->configure (pitchType, s);
            const auto busy = timeBlocksFromReset (*engine, secondsPerRun, 5);
            const bool within = busy.nanosPerSample < budgetNanosPerSample && busy.worstBlockMicros < budgetBlockMicros;
            over += within ? 0 : 1;
            std::printf ("fx: Pitch / Harmony %-18s VOICES %.0f %-7s %7.1f ns/sample, worst block of %d %7.1f us  %s\n",
                         info.modeNames[static_cast<std::size_t> (mode)],
                         static_cast<double> (c.voices),
                         quality ? "quality" : "normal",
                         busy.nanosPerSample,
                         blockSize,
                         busy.worstBlockMicros,
                         within ? "within budget" : "OVER BUDGET");
        }
    std::printf ("fx: Pitch / Harmony budget %.0f ns/sample, %.0f us per block of %d: %d cases over\n",
                 budgetNanosPerSample,
                 budgetBlockMicros,
                 blockSize,
                 over);
}

const bench::Registration fuzzDrive ("fx/fuzzDrive48k", benchFuzzDrive);
const bench::Registration pitchHarmony ("fx/pitchHarmony48k", benchPitchHarmony);
const bench::Registration dynamics ("fx/dynamics48k", benchDynamicsPaths);

/** One configuration of a bench that checks a type against its share of a core. */
struct BudgetCase
{
    std::string name;
    velmor::FxEngineSettings settings;
    BlockHook beforeBlock;
};

/** Times each case (best of five) and prints it against the budget: a share
    of one core at 48 kHz, per stereo sample and per block of 256. */
void benchAgainstBudget (const char* typeName, int type, double coreShare, const std::vector<BudgetCase>& cases)
{
    const double budgetNanosPerSample = coreShare * 1.0e9 / sampleRate;
    const double budgetBlockMicros = budgetNanosPerSample * blockSize * 1.0e-3;
    auto engine = std::make_unique<velmor::FxSlotEngine>();
    engine->prepare (sampleRate);
    bool allWithin = true;
    double worstBlock = 0.0;
    for (const auto& c : cases)
    {
        engine->configure (type, c.settings);
        engine->reset();
        engine->modulationOffsets.fill (0.0f);
        uint32_t seed = 44444u;
        float sink = 0.0f;
        const auto busy = bestOfFiveRuns (*engine, seed, sink, c.beforeBlock);
        const bool within = busy.nanosPerSample < budgetNanosPerSample && busy.worstBlockMicros < budgetBlockMicros;
        allWithin = allWithin && within;
        worstBlock = std::max (worstBlock, busy.worstBlockMicros);
        std::printf ("fx: %s %-26s %7.1f ns/sample, worst block %7.1f us  %s (sink %g)\n",
                     typeName,
                     c.name.c_str(),
                     busy.nanosPerSample,
                     busy.worstBlockMicros,
                     within ? "within budget" : "OVER BUDGET",
                     static_cast<double> (sink));
    }
    std::printf ("fx: %s budget %.0f ns/sample, %.0f us per block; worst block of all cases %.1f us: %s\n",
                 typeName,
                 budgetNanosPerSample,
                 budgetBlockMicros,
                 worstBlock,
                 allWithin ? "every case within" : "OVER on some case");
}

/** Spectral / Formant: a frame of two 1024-point transforms per channel
    every 256 samples, so each block of 256 holds one frame per channel;
    8 % of a core. */
void benchSpectral()
{
    const auto settings = [] (int mode, float hold, float blur, float tilt)
    {
        auto s = defaultSettings (22, mode, false, false);
        s.mainValues[0] = hold;
        s.mainValues[1] = blur;
        s.mainValues[2] = tilt;
        return s;
    };
    benchAgainstBudget ("Spectral / Formant",
                        22,
                        0.08,
                        { { "Freeze, capturing", settings (0, 0.0f, 0.0f, 0.0f), {} },
                          { "Freeze, held, blur, tilt", settings (0, 1.0f, 50.0f, 6.0f), {} },
                          { "Formant Shift", settings (1, 0.0f, 0.0f, 0.0f), {} },
                          { "Formant Shift, tilt", settings (1, 0.0f, 0.0f, -9.0f), {} } });
}

/** The vocoder's slot settings: the descriptor's default positions with some
    controls set in their units. */
velmor::FxEngineSettings vocoderSettings (int mode, std::initializer_list<std::pair<int, float>> values)
{
    auto s = defaultSettings (56, mode, false, false);
    const auto positions = velmor::computeEngineSetFxDefaults (56, mode);
    std::copy_n (positions.begin(), velmor::FxEngineSettings::mainControlCount, s.mainValues.begin());
    const auto descriptor = velmor::describeEngineSetFx (56, mode);
    for (const auto& [control, value] : values)
        s.mainValues[static_cast<std::size_t> (control)] =
            descriptor.rows[static_cast<std::size_t> (control)].convertTo0to1 (value);
    return s;
}

/** The vocoder at 20 bands (its default) and at 40 (its most), in each mode,
    with the input as modulator and with Aux 1 carrying it; 8 % of a core. */
void benchVocoder()
{
    constexpr int bands = 6, modulator = 10, sibilance = 5;
    const BlockHook auxNoise = [] (velmor::FxSlotEngine& engine, int block)
    {
        const float v = 0.3f * static_cast<float> ((block * 7919) % 64) / 64.0f;
        engine.vocoderSideInput = { v, -v, 0.0f, 0.0f };
    };
    benchAgainstBudget (
        "Vocoder",
        56,
        0.08,
        { { "Modern, 20 bands", vocoderSettings (0, {}), {} },
          { "Vintage, 20 bands", vocoderSettings (1, {}), {} },
          { "Dirty, 20 bands", vocoderSettings (2, {}), {} },
          { "Modern, 40 bands", vocoderSettings (0, { { bands, 40.0f } }), {} },
          { "Dirty, 40 bands, sibilance", vocoderSettings (2, { { bands, 40.0f }, { sibilance, 60.0f } }), {} },
          { "Modern, 40 bands, Aux 1", vocoderSettings (0, { { bands, 40.0f }, { modulator, 1.0f } }), auxNoise } });
}

/** The 4-Band Parametric EQ in both forms, resting and with every band's
    frequency modulated block by block (so every 32-sample grid point
    redesigns); 3 % of a core. */
void benchParametricEq()
{
    const auto settings = [] (int mode, bool contour)
    {
        auto s = defaultSettings (26, mode, false, false);
        s.contourEq = contour;
        for (int band = 0; band < 4; ++band)
            s.mainValues[static_cast<std::size_t> (3 * band + 1)] = band % 2 == 0 ? 9.0f : -6.0f;
        s.contourEqValues[1] = 6.0f;
        return s;
    };
    const BlockHook sweep = [] (velmor::FxSlotEngine& engine, int block)
    {
        const float m = 0.2f * std::sin (0.05f * static_cast<float> (block));
        for (const int i : { 0, 3, 6, 9, 12 })
            engine.modulationOffsets[static_cast<std::size_t> (i)] = m;
    };
    benchAgainstBudget ("4-Band Parametric EQ",
                        26,
                        0.03,
                        { { "four bands", settings (0, false), {} },
                          { "four bands, one bypassed", settings (2, false), {} },
                          { "four bands, swept", settings (0, false), sweep },
                          { "five bands", settings (0, true), {} },
                          { "five bands, swept", settings (0, true), sweep } });
}

/** Every mode of the modulation types, every flanger engine and the chorus'
    Stack Unison at 8 voices, quality off and on; 3 % of a core each. */
void benchModulation()
{
    struct Variant
    {
        const char* name;
        int type;
        void (*select) (velmor::FxEngineSettings&);
    };
    const Variant variants[] = {
        { "Stereo Tools", 17, nullptr },
        { "Motion / Ring", 18, nullptr },
        { "Motion / Ring, continuous shift", 18, [] (velmor::FxEngineSettings& s) { s.continuousShift = true; } },
        { "Chorus / Ensemble", 23, nullptr },
        { "Phaser Extended", 24, nullptr },
        { "Flanger Extended, standard", 25, nullptr },
        { "Flanger Extended, Lumen", 25, [] (velmor::FxEngineSettings& s) { s.flangerEngine = 1; } },
        { "Flanger Extended, Lumen tempo", 25, [] (velmor::FxEngineSettings& s) { s.flangerEngine = 2; } },
    };
    for (const auto& v : variants)
    {
        std::vector<BudgetCase> cases;
        const int modes = velmor::getFxTypeInfo (v.type).modeCount;
        for (const bool quality : { false, true })
        {
            for (int mode = 0; mode < modes; ++mode)
            {
                auto s = defaultSettings (v.type, mode, quality, false);
                if (v.select != nullptr)
                    v.select (s);
                cases.push_back ({ std::string (velmor::getFxTypeInfo (v.type).modeNames[static_cast<std::size_t> (mode)]) + (quality ? ", quality" : ""), s, {} });
            }
            if (v.type == 23)
            {
                auto most = defaultSettings (v.type, 0, quality, false);
                most.mainValues[5] = 6.0f; // VOICES at its most
                cases.push_back ({ std::string ("Multi Voice, 6 voices") + (quality ? ", quality" : ""), most, {} });
                auto s = defaultSettings (v.type, 0, quality, false);
                s.stackUnison = true;
                s.stackUnisonValues[0] = 8.0f;
                cases.push_back ({ std::string ("Stack Unison, 8 voices") + (quality ? ", quality" : ""), s, {} });
            }
        }
        benchAgainstBudget (v.name, v.type, 0.03, cases);
    }
}

const bench::Registration modulation ("fx/modulation48k", benchModulation);
/** The buffer effects, Lo-Fi, Granular / Glitch, Tuned Resonance and Tap
    Field (at its most taps, 64 per channel), in every mode with the quality
    switch off and on (cubic history reads, eight grains); 3 % of a core. */
void benchBufferEffects()
{
    for (const int type : { 20, 21, 30, 31 })
    {
        const auto& info = velmor::getFxTypeInfo (type);
        std::vector<std::string> names;
        std::vector<velmor::FxEngineSettings> settings;
        for (const bool quality : { false, true })
            for (int mode = 0; mode < info.modeCount; ++mode)
            {
                auto s = defaultSettings (type, mode, quality, false);
                if (type == 31)
                    s.mainValues[6] = 64.0f; // TAPS
                settings.push_back (s);
                names.push_back (std::string (info.modeNames[static_cast<std::size_t> (mode)]) +
                                 (quality ? ", quality" : ""));
            }
        std::vector<BudgetCase> cases;
        for (std::size_t i = 0; i < names.size(); ++i)
            cases.push_back ({ names[i].c_str(), settings[i], {} });
        benchAgainstBudget (info.displayName, type, 0.03, cases);
    }
}

/** Slot settings of an engine-set type: the descriptor's default positions
    of the mode (rows 0..15 main, 16..31 detail), some rows set in their units. */
velmor::FxEngineSettings engineSetSettings (int type, int mode, std::initializer_list<std::pair<int, float>> rows)
{
    auto s = defaultSettings (type, mode, false, false);
    const auto descriptor = velmor::describeEngineSetFx (type, mode);
    const auto positions = velmor::computeEngineSetFxDefaults (type, mode);
    const auto place = [&s] (int row, float position)
    {
        if (row < velmor::FxEngineSettings::mainControlCount)
            s.mainValues[static_cast<std::size_t> (row)] = position;
        else
            s.detailValues[static_cast<std::size_t> (row - velmor::FxEngineSettings::mainControlCount)] = position;
    };
    for (int row = 0; row < descriptor.count; ++row)
        place (row, positions[static_cast<std::size_t> (row)]);
    for (const auto& [row, value] : rows)
        place (row, descriptor.rows[static_cast<std::size_t> (row)].convertTo0to1 (value));
    return s;
}

/** The echo and shift engine sets in every mode: Vector Echo and Vector
    Shift (time-domain, 3 % of a core) at their defaults and with full
    feedback, Spectrum Pitch Echo (a pitch type, 8 %) plain and with the
    quality switch's windowed-sinc reads, shifted up, detuned and jittered.
    Also the slot block's size, which Vector Echo's 16-second lines grow. */
void benchEchoShiftSets()
{
    auto engine = std::make_unique<velmor::FxSlotEngine>();
    engine->prepare (sampleRate);
    std::printf ("fx: slot block at %.0f Hz with Vector Echo's lines: %zu floats, %.2f MB per engine, %.1f MB for 32 engines\n",
                 sampleRate,
                 velmor::FxSlotEngine::blockFloatsFor (sampleRate),
                 static_cast<double> (engine->getMemoryBytes()) / (1024.0 * 1024.0),
                 32.0 * static_cast<double> (engine->getMemoryBytes()) / (1024.0 * 1024.0));

    std::vector<BudgetCase> echoes;
    for (int mode = 0; mode < 6; ++mode)
    {
        const auto& name = velmor::getFxTypeInfo (45).modeNames[static_cast<std::size_t> (mode)];
        echoes.push_back ({ name, engineSetSettings (45, mode, {}), {} });
        echoes.push_back ({ std::string (name) + ", full feedback", engineSetSettings (45, mode, { { 2, 100.0f }, { 3, 5000.0f } }), {} });
    }
    benchAgainstBudget ("Vector Echo", 45, 0.03, echoes);

    std::vector<BudgetCase> shifts;
    for (int mode = 0; mode < 2; ++mode)
    {
        shifts.push_back ({ mode == 0 ? "Time" : "Clock", engineSetSettings (46, mode, { { 0, 50.0f } }), {} });
        shifts.push_back ({ mode == 0 ? "Time, feedback, blur" : "Clock, feedback, blur",
                            engineSetSettings (46, mode, { { 0, 50.0f }, { 4, 80.0f }, { 6, 40.0f }, { 7, 100.0f } }),
                            {} });
    }
    benchAgainstBudget ("Vector Shift", 46, 0.03, shifts);

    std::vector<BudgetCase> pitched;
    for (const bool quality : { false, true })
        for (int mode = 0; mode < 3; ++mode)
        {
            auto s = engineSetSettings (44, mode, { { 1, 12.0f }, { 2, 50.0f }, { 3, 20.0f }, { 7, 30.0f } });
            s.quality = quality;
            pitched.push_back ({ std::string (velmor::getFxTypeInfo (44).modeNames[static_cast<std::size_t> (mode)])
                                     + (quality ? ", +12, quality" : ", +12"),
                                 s,
                                 {} });
        }
    benchAgainstBudget ("Spectrum Pitch Echo", 44, 0.08, pitched);
}
const bench::Registration echoShiftSets ("fx/echoShiftSets48k", benchEchoShiftSets);

/** The stereo and motion engine sets in every mode, at their defaults and
    at their hardest settings (the widest spread, the deepest chorus at full
    feedback, every band of the dynamics working, eight ensemble voices with
    the dimension stage); one slot each, 3 % of a core. */
void benchStereoMotionSets()
{
    constexpr double share = 0.03;
    auto widened = engineSetSettings (36, 1, { { 1, 200.0f }, { 2, 1.0f }, { 5, 1.0f } });
    widened.widthScale = 4.0f;
    benchAgainstBudget ("Vector Stereo",
                        36,
                        share,
                        { { "Stereo Spread", engineSetSettings (36, 0, {}), {} },
                          { "Stereo Spread, size 100", engineSetSettings (36, 0, { { 0, 100.0f }, { 2, 4.0f } }), {} },
                          { "Output Stage", engineSetSettings (36, 1, {}), {} },
                          { "Output Stage, both filters", widened, {} } });
    benchAgainstBudget ("Spectrum Motion",
                        37,
                        share,
                        { { "Phase Chorus", engineSetSettings (37, 0, {}), {} },
                          { "Inverse Chorus", engineSetSettings (37, 1, {}), {} },
                          { "Phase Chorus, deep, triangle", engineSetSettings (37, 0, { { 1, 10.0f }, { 2, 5.0f }, { 3, 90.0f }, { 5, 1.0f } }), {} } });
    benchAgainstBudget ("Vector Phase",
                        39,
                        share,
                        { { "Feedback Phase", engineSetSettings (39, 0, {}), {} },
                          { "Inverse Phase, feedback", engineSetSettings (39, 1, { { 2, 90.0f } }), {} } });
    auto expanding = engineSetSettings (40, 1, { { 2, 100.0f }, { 7, 100.0f }, { 12, 100.0f }, { 3, 8.0f }, { 8, 8.0f }, { 13, 8.0f } });
    expanding.belowExpansion = 7;
    benchAgainstBudget ("Vector Dynamics",
                        40,
                        share,
                        { { "Linked Power Bands", engineSetSettings (40, 0, {}), {} },
                          { "Linked Level Bands", engineSetSettings (40, 1, {}), {} },
                          { "Level Bands, every band", expanding, {} } });
    benchAgainstBudget ("Vector Ensemble",
                        53,
                        share,
                        { { "Ensemble", engineSetSettings (53, 0, {}), {} },
                          { "Ensemble, 8 voices, dimension", engineSetSettings (53, 0, { { 0, 8.0f }, { 5, 100.0f }, { 2, 100.0f }, { 1, 100.0f } }), {} } });
}

/** Vector Effects in every sub-model (the saturation chain at eight stages,
    the oversampled table and saved curves, the longest phase network, the
    resonant filter at full resonance) and Vector Tone in every mode; one
    slot each, 3 % of a core. */
void benchVectorEffects()
{
    std::vector<BudgetCase> cases;
    const char* const names[] = { "Saturation",      "Stereo Delay", "Dual Equalizer",     "Resonant Filter",
                                  "Phase Network",   "Stereo Level", "Three-Band Transfer" };
    for (int mode = 0; mode < 7; ++mode)
        cases.push_back ({ names[mode], engineSetSettings (34, mode, {}), {} });
    auto eightStages = engineSetSettings (34, 0, { { 0, 100.0f }, { 2, 2.0f } });
    eightStages.driveStages = 8;
    cases.push_back ({ "Saturation, 8 stages, filter", eightStages, {} });
    cases.push_back ({ "Saturation, table 12, 4x", engineSetSettings (34, 0, { { 1, 12.0f }, { 2, 1.0f } }), {} });
    cases.push_back ({ "Saturation, saved curve 1, 4x", engineSetSettings (34, 0, { { 1, 0.0f }, { 6, 1.0f } }), {} });
    cases.push_back ({ "Stereo Delay, ping-pong", engineSetSettings (34, 1, { { 2, 94.0f }, { 5, 1.0f } }), {} });
    cases.push_back ({ "Resonant Filter, 24 dB", engineSetSettings (34, 3, { { 1, 100.0f }, { 4, 1.0f }, { 2, 24.0f } }), {} });
    for (int circuit = 1; circuit <= 10; ++circuit)
        cases.push_back ({ "Resonant Filter, circuit " + std::to_string (circuit),
                           engineSetSettings (34, 3, { { 5, static_cast<float> (circuit) }, { 1, 60.0f } }),
                           {} });
    cases.push_back ({ "Phase Network, 128 stages", engineSetSettings (34, 4, { { 1, 128.0f } }), {} });
    benchAgainstBudget ("Vector Effects", 34, 0.03, cases);
}

void benchVectorTone()
{
    const char* const names[] = { "Ladder 6",  "Ladder 12", "Ladder 18",  "Ladder 24",  "Low 12",    "Low 24",    "High 12",
                                  "High 24",   "Band 12",   "Band 24",    "Resonant A", "Resonant E", "Comb Bank", "Vocal Bands" };
    std::vector<BudgetCase> cases;
    for (int mode = 0; mode < 14; ++mode)
        cases.push_back ({ names[mode], engineSetSettings (47, mode, { { 1, 60.0f }, { 2, 50.0f } }), {} });
    cases.push_back ({ "Comb Bank, lowest cutoff", engineSetSettings (47, 12, { { 0, 8.2f }, { 1, 100.0f } }), {} });
    const BlockHook sweep = [] (velmor::FxSlotEngine& engine, int block)
    { engine.modulationOffsets[0] = 0.3f * std::sin (0.05f * static_cast<float> (block)); };
    cases.push_back ({ "Ladder 24, swept", engineSetSettings (47, 3, { { 1, 80.0f } }), sweep });
    cases.push_back ({ "Vocal Bands, swept", engineSetSettings (47, 13, { { 1, 80.0f } }), sweep });
    benchAgainstBudget ("Vector Tone", 47, 0.03, cases);
}

/** The spectrum engine sets: Spectrum Effects in every sub-model at its
    defaults and at its hardest (the tabled drive circuits, every band of the
    equaliser and the dynamics working, the longest tank, the sharpest
    formants, the deepest chorus), Spectrum Shaper in every curve, plain and
    with its three-stage resonant cascade and the dark low-pass, and Spectrum
    Gain Dynamics at its defaults and driven hard; each with the quality
    switch off and on (fourfold oversampling for the drive, the fold and the
    shaper); one slot each, 3 % of a core. */
void benchSpectrumSets()
{
    struct HardCase
    {
        const char* name;
        int mode;
        std::vector<std::pair<int, float>> rows;
    };
    const HardCase hardest[] = {
        { "Drive, circuit 7 at 48 dB", 0, { { 0, 7.0f }, { 1, 48.0f } } },
        { "Drive, circuit 5 at 30 dB", 0, { { 0, 5.0f }, { 1, 30.0f } } },
        { "Equalizer, every band", 1, { { 1, 12.0f }, { 4, -12.0f }, { 7, 12.0f }, { 10, -12.0f }, { 13, 12.0f }, { 5, 8.0f } } },
        { "Tank, longest", 2, { { 1, 92.5f }, { 5, 1.9f }, { 7, 2.0f }, { 8, 5.0f } } },
        { "Bands, every band down", 3, { { 1, -40.0f }, { 3, 8.0f }, { 6, -40.0f }, { 8, 8.0f }, { 11, -40.0f }, { 13, 8.0f }, { 2, 4.0f } } },
        { "Peak, ratio 20, auto gain", 4, { { 0, -40.0f }, { 1, 20.0f }, { 4, 12.0f }, { 6, 1.0f } } },
        { "Vowels, sharpest", 5, { { 0, 60.0f }, { 2, 10.0f }, { 3, -12.0f } } },
        { "Folder, triangle 36 dB", 7, { { 0, 36.0f }, { 1, 1.0f } } },
        { "Chorus, deepest", 8, { { 0, 10.0f }, { 1, 6.0f }, { 2, 180.0f } } },
    };
    std::vector<BudgetCase> effects;
    for (const bool quality : { false, true })
    {
        const std::string suffix = quality ? ", quality" : "";
        for (int mode = 0; mode < 9; ++mode)
        {
            auto plain = engineSetSettings (35, mode, {});
            plain.quality = quality;
            effects.push_back ({ std::string (velmor::getFxTypeInfo (35).modeNames[static_cast<std::size_t> (mode)]) + suffix, plain, {} });
        }
        for (const auto& c : hardest)
        {
            auto s = engineSetSettings (35, c.mode, {});
            const auto descriptor = velmor::describeEngineSetFx (35, c.mode);
            for (const auto& [row, value] : c.rows)
            {
                const float position = descriptor.rows[static_cast<std::size_t> (row)].convertTo0to1 (value);
                if (row < velmor::FxEngineSettings::mainControlCount)
                    s.mainValues[static_cast<std::size_t> (row)] = position;
                else
                    s.detailValues[static_cast<std::size_t> (row - velmor::FxEngineSettings::mainControlCount)] = position;
            }
            s.quality = quality;
            effects.push_back ({ c.name + suffix, s, {} });
        }
    }
    benchAgainstBudget ("Spectrum Effects", 35, 0.03, effects);

    std::vector<BudgetCase> shapers;
    for (const bool quality : { false, true })
        for (int mode = 0; mode < 8; ++mode)
        {
            const std::string name = std::string (velmor::getFxTypeInfo (38).modeNames[static_cast<std::size_t> (mode)])
                                     + (quality ? ", 4x" : "");
            auto plain = engineSetSettings (38, mode, {});
            plain.quality = quality;
            shapers.push_back ({ name, plain, {} });
            auto filtered = engineSetSettings (38, mode, { { 3, 1.0f }, { 5, 8.0f }, { 6, 3.0f }, { 7, 3.0f }, { 9, 1.0f } });
            filtered.quality = quality;
            shapers.push_back ({ name + ", 3 stages, dark", filtered, {} });
        }
    benchAgainstBudget ("Spectrum Shaper", 38, 0.03, shapers);

    std::vector<BudgetCase> dynamics;
    for (const bool quality : { false, true })
    {
        auto plain = engineSetSettings (43, 0, {});
        plain.quality = quality;
        auto hard = engineSetSettings (43, 0, { { 0, -60.0f }, { 1, 100.0f }, { 6, 24.0f } });
        hard.quality = quality;
        dynamics.push_back ({ quality ? "Gain Dynamics, quality" : "Gain Dynamics", plain, {} });
        dynamics.push_back ({ quality ? "Gain Dynamics, hard, quality" : "Gain Dynamics, hard", hard, {} });
    }
    benchAgainstBudget ("Spectrum Gain Dynamics", 43, 0.03, dynamics);
}

/** The kernel engine sets in every mode: Vector Tap Filter, Vector Resonant
    Phase, Vector Equalizer, Vector Ring, Vector Formants, Contour 24,
    Contour Shelf, Contour Peak and Contour State, each at its defaults, with
    every control at its maximum (full resonance and drive), and with its
    first control swept by a modulation offset, so that every 16-sample
    configure designs anew; one slot each, 3 % of a core. */
void benchKernelSets()
{
    const BlockHook sweep = [] (velmor::FxSlotEngine& engine, int block)
    { engine.modulationOffsets[0] = 0.3f * std::sin (0.05f * static_cast<float> (block)); };
    for (const int type : { 41, 42, 48, 49, 50, 51, 52, 54, 55 })
    {
        const auto& info = velmor::getFxTypeInfo (type);
        std::vector<BudgetCase> cases;
        for (int mode = 0; mode < info.modeCount; ++mode)
        {
            const std::string name = info.modeNames[static_cast<std::size_t> (mode)];
            const auto descriptor = velmor::describeEngineSetFx (type, mode);
            auto hardest = engineSetSettings (type, mode, {});
            for (int row = 0; row < descriptor.count; ++row)
            {
                const auto& r = descriptor.rows[static_cast<std::size_t> (row)];
                hardest.mainValues[static_cast<std::size_t> (row)] = r.convertTo0to1 (r.maximum);
            }
            cases.push_back ({ name, engineSetSettings (type, mode, {}), {} });
            cases.push_back ({ name + ", every control at its top", hardest, {} });
            cases.push_back ({ name + ", swept", engineSetSettings (type, mode, { { 1, 60.0f } }), sweep });
        }
        benchAgainstBudget (info.displayName, type, 0.03, cases);
    }
}

const bench::Registration spectral ("fx/spectral48k", benchSpectral);
const bench::Registration vocoder ("fx/vocoder48k", benchVocoder);
const bench::Registration parametricEq ("fx/parametricEq48k", benchParametricEq);
const bench::Registration bufferEffects ("fx/bufferEffects48k", benchBufferEffects);
const bench::Registration stereoMotionSets ("fx/stereoMotionSets48k", benchStereoMotionSets);
const bench::Registration vectorEffects ("fx/vectorEffects48k", benchVectorEffects);
const bench::Registration vectorTone ("fx/vectorTone48k", benchVectorTone);
const bench::Registration spectrumSets ("fx/spectrumSets48k", benchSpectrumSets);
const bench::Registration kernelSets ("fx/kernelSets48k", benchKernelSets);

} // namespace
