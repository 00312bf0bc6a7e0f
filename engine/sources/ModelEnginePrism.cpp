#include "engine/sources/ModelEnginePrism.h"

#include "engine/sources/ArchitectureRuns.h"
#include "engine/sources/ArchitectureWaves.h"
#include "engine/sources/ModelEngineFrame.h"

#include <bit>
#include <numbers>

namespace velmor
{

namespace
{

using namespace architecture;

/** The clocks spread up to 50 cents each way. */
constexpr double spreadCents = 50.0;
/** The upper, centre and lower clock. */
constexpr int clockCount = 3;
/** Band levels keep every harmonic of the widest clock below 0.48 of the rate. */
constexpr double keptBandFraction = 0.48;

/** The bank the table layer reads: one with frames, not sample data. */
const WavetableBank* tableBankOf (const OscillatorUnit& unit) noexcept
{
    const WavetableBank* bank = unit.bank;
    return bank != nullptr && bank->sampleData == nullptr ? bank : nullptr;
}

/** The largest band level i in 0..10 with 2^i <= max(1, floor(0.48 fs / fmax)); 0 without a pitch. */
int32_t bandLevelFor (double fmax, double fs) noexcept
{
    if (!(fmax > 0.0) || !(fs > 0.0))
        return 0;
    constexpr int32_t topLevel = WavetableFrame::levelCount - 1;
    const double n = std::max (1.0, std::floor (keptBandFraction * fs / fmax));
    int32_t level = 0;
    while (level < topLevel && static_cast<double> (int64_t{ 1 } << (level + 1)) <= n)
        ++level;
    return level;
}

struct PrismEngine
{
    static void refresh (OscillatorUnit& unit, const ModelSampleFrame& f, const WavetableBank* bank) noexcept
    {
        auto& a = unit.architecture;
        const double h = f.step;
        a.ratioA = std::exp2 (spreadCents * f.controlA / 1200.0);
        a.ratioB = 1.0 / a.ratioA;
        a.lowpassCoefficient = 1.0 - std::exp (-2.0 * std::numbers::pi * std::min (4.0 * h, 0.3));
        if (bank != nullptr)
            a.tableBandLevel = bandLevelFor ((0.6 * f.controlB + 1.0) * f.sampleRate * h * a.ratioA, f.sampleRate);
    }

    /** Renews the unit's frame selection when the Shape (bit for bit), the band level or the frame count moved. */
    static void selectFrames (OscillatorUnit& unit, const WavetableBank& bank, float position) noexcept
    {
        const int32_t level = unit.architecture.tableBandLevel;
        const auto frames = static_cast<int32_t> (bank.frames.size());
        if (std::bit_cast<uint32_t> (position) == std::bit_cast<uint32_t> (unit.cachedTablePosition) &&
            level == unit.cachedBandLevel && frames == unit.cachedFrameCount)
            return;
        unit.frameSelection = locateBankFrames (bank, level, position);
        unit.cachedTablePosition = position;
        unit.cachedBandLevel = level;
        unit.cachedFrameCount = frames;
        // The wavetable road's own reads keep to selections they made themselves.
        unit.selectionBank = nullptr;
    }

    /** The clocks' voices at phases x with steps dt, side by side (a lane each). */
    static Lanes voices (const OscillatorUnit& unit,
                         const ModelSampleFrame& f,
                         const WavetableBank* table,
                         Lanes x,
                         Lanes dt,
                         double cross,
                         double reach) noexcept
    {
        const double blend = f.controlC;
        const Lanes q = frac (x + cross);
        Lanes classic = modelwave::splat<Lanes> (0.0);
        if (blend < 1.0)
            classic = (1.0 - blend) * shaped (frac (q + 0.02 * reach * modelwave::sinCycle (q)),
                                              minOf ((0.13 * reach + 1.0) * dt, maximumStep),
                                              modelwave::splat<Lanes> (f.shape),
                                              f.wave);
        // The kept selection was made on this bank (a new bank clears it, and
        // selectFrames renews it first), so its rows are the bank's rows.
        if (table != nullptr)
            for (int i = 0; i < clockCount; ++i)
                classic[i] += blend * static_cast<double> (readSelectedFrames (unit.frameSelection, q[i]));
        return classic;
    }

    static double renderState (OscillatorUnit& unit, const ModelSampleFrame& f, double p) noexcept
    {
        auto& a = unit.architecture;
        const WavetableBank* bank = tableBankOf (unit);
        if (a.refreshDue())
            refresh (unit, f, bank);

        const double h = f.step;
        const double reach = harmonicReach (12.0, h);
        const double z = unit.offsetPhase2;
        const double v = unit.offsetPhase;
        const double cross = 0.055 * f.controlB * reach * sin1 (z);
        const double widen = 0.6 * f.controlB * reach + 1.0;

        const WavetableBank* table = bank != nullptr && f.controlC > 0.0 ? bank : nullptr;
        if (table != nullptr)
            selectFrames (unit, *table, static_cast<float> (f.shape));

        const double upStep = clampStep (h * a.ratioA);
        const double downStep = clampStep (h * a.ratioB);
        // Upper, centre and lower clock in lanes 0, 1 and 2; lane 3 repeats the centre.
        const double centreStep = std::min (widen * h, maximumStep);
        const Lanes phases{ z, p, v, p };
        const Lanes steps{
            std::min (upStep * widen, maximumStep), centreStep, std::min (downStep * widen, maximumStep), centreStep
        };
        const Lanes clocks = voices (unit, f, table, phases, steps, cross, reach);
        const double upper = clocks[0];
        const double centre = clocks[1];
        const double lower = clocks[2];
        unit.offsetPhase = frac (v + downStep);
        unit.offsetPhase2 = frac (z + upStep);

        const double mix = 0.24 * lower + 0.52 * centre + 0.24 * upper;
        a.lowpass += (mix - a.lowpass) * a.lowpassCoefficient;
        const double lp = a.lowpass;

        const double c = f.character;
        const double dark = std::max ((0.35 - c) / 0.35, 0.0);
        const double bright = std::max ((c - 0.35) / 0.65, 0.0);
        return (1.0 - 0.65 * dark) * mix + 0.65 * dark * lp + 0.7 * bright * (mix - lp);
    }

    // A block renders in runs: the refresh, the clocks' phases and steps and
    // the table's frame selection are staged sample by sample, the three
    // clocks of four samples then go side by side, and the tilt's low-pass
    // runs through them in order (ArchitectureRuns.h).

    static constexpr int runLimit = 64;

    /** What a run keeps of each sample. */
    struct StateRun : StagedFrames<runLimit>
    {
        double cross[runLimit]; ///< P2, CROSS MOD
        double blend[runLimit]; ///< P3, TABLE BLEND
        double upPhase[runLimit];
        double downPhase[runLimit];
        double upStep[runLimit];
        double downStep[runLimit];
        double lowpassCoefficient[runLimit];
        /** The frame selection each sample's table layer reads, where it has one. */
        FrameSelection selection[runLimit];
        bool table[runLimit];
    };

    static bool opensRun (const OscillatorUnit&) noexcept { return false; }

    static void stageState (OscillatorUnit& unit, const ModelSampleFrame& f, double p, StateRun& run, int n) noexcept
    {
        auto& a = unit.architecture;
        const WavetableBank* bank = tableBankOf (unit);
        if (a.refreshDue())
            refresh (unit, f, bank);

        const double h = f.step;
        const WavetableBank* table = bank != nullptr && f.controlC > 0.0 ? bank : nullptr;
        if (table != nullptr)
        {
            selectFrames (unit, *table, static_cast<float> (f.shape));
            run.selection[n] = unit.frameSelection;
        }
        run.table[n] = table != nullptr;
        const double upStep = clampStep (h * a.ratioA);
        const double downStep = clampStep (h * a.ratioB);
        run.stageFrame (f, p, n);
        run.cross[n] = f.controlB;
        run.blend[n] = f.controlC;
        run.upPhase[n] = unit.offsetPhase2;
        run.downPhase[n] = unit.offsetPhase;
        run.upStep[n] = upStep;
        run.downStep[n] = downStep;
        run.lowpassCoefficient[n] = a.lowpassCoefficient;
        unit.offsetPhase = frac (unit.offsetPhase + downStep);
        unit.offsetPhase2 = frac (unit.offsetPhase2 + upStep);
    }

    /** The clocks' mix of sample j (double) or samples j .. j + 3 (Lanes),
        all in Wave w, as renderState mixes it before the tilt. */
    template <typename L>
    [[gnu::always_inline]] static L mixAt (const StateRun& run, int j, int w) noexcept
    {
        using modelwave::anyLane;
        using modelwave::select;
        using modelwave::splat;
        const auto atMost = [](L x, double hi) __attribute__ ((always_inline))
        {
            return select<L> (hi < x, splat<L> (hi), x);
        };
        const L h = stagedAt<L> (run.step, j);
        const L s = stagedAt<L> (run.shape, j);
        const L crossMod = stagedAt<L> (run.cross, j);
        const L blend = stagedAt<L> (run.blend, j);
        const L up = stagedAt<L> (run.upPhase, j);
        const L reach = harmonicReach<L> (12.0, h);
        const L cross = 0.055 * crossMod * reach * modelwave::sinCycle (up);
        const L widen = 0.6 * crossMod * reach + 1.0;

        const auto classic = blend < 1.0;
        const bool anyClassic = anyLane<L> (classic);
        // V(x, dt) of one clock: its classic layer, then the table layer where it has one.
        const auto voice = [&](L x, L dt) __attribute__ ((always_inline))
        {
            const L q = frac (x + cross);
            L y = splat<L> (0.0);
            if (anyClassic)
                y = select<L> (classic,
                               (1.0 - blend) *
                                   modelwave::shapedWave<L> (frac (q + 0.02 * reach * modelwave::sinCycle (q)),
                                                             atMost ((0.13 * reach + 1.0) * dt, maximumStep),
                                                             s,
                                                             w,
                                                             coreBank()),
                               splat<L> (0.0));
            const auto read = [&](int m, double phase) __attribute__ ((always_inline))
            {
                return run.blend[m] * static_cast<double> (readSelectedFrames (run.selection[m], phase));
            };
            if constexpr (modelwave::isLanes<L>)
            {
                for (int i = 0; i < modelwave::laneCount; ++i)
                    if (run.table[j + i])
                        y[i] += read (j + i, q[i]);
            }
            else if (run.table[j])
                y += read (j, q);
            return y;
        };
        const L upper = voice (up, atMost (stagedAt<L> (run.upStep, j) * widen, maximumStep));
        const L centre = voice (stagedAt<L> (run.phase, j), atMost (widen * h, maximumStep));
        const L lower =
            voice (stagedAt<L> (run.downPhase, j), atMost (stagedAt<L> (run.downStep, j) * widen, maximumStep));
        return 0.24 * lower + 0.52 * centre + 0.24 * upper;
    }

    /** The n staged samples into x, as renderState gives them one by one. */
    [[gnu::always_inline]] static void renderRun (OscillatorUnit& unit, const StateRun& run, int n, double* x) noexcept
    {
        alignas (32) double mixed[runLimit];
        mixStagedRun<PrismEngine> (run, n, mixed);
        double lowpass = unit.architecture.lowpass;
        for (int m = 0; m < n; ++m)
        {
            const double mix = mixed[m];
            lowpass += (mix - lowpass) * run.lowpassCoefficient[m];
            const double c = run.character[m];
            const double dark = std::max ((0.35 - c) / 0.35, 0.0);
            const double bright = std::max ((c - 0.35) / 0.65, 0.0);
            x[m] = (1.0 - 0.65 * dark) * mix + 0.65 * dark * lowpass + 0.7 * bright * (mix - lowpass);
        }
        unit.architecture.lowpass = lowpass;
    }

    static void renderStateRun (OscillatorUnit& unit, const StateRun& run, int n, double* x, float*, bool wide) noexcept
    {
        renderStagedRun<PrismEngine> (unit, run, n, x, wide);
    }
};

} // namespace

constinit const ModelEngineSteps prismEngineSteps = modelEngineRow<PrismEngine>();

} // namespace velmor
