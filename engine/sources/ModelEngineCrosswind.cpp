#include "engine/sources/ModelEngineCrosswind.h"

#include "engine/sources/ArchitectureRuns.h"
#include "engine/sources/ArchitectureWaves.h"
#include "engine/sources/ModelEngineFrame.h"

namespace velmor
{

namespace
{

using namespace architecture;

struct CrosswindEngine
{
    static double renderState (OscillatorUnit& unit, const ModelSampleFrame& f, double p) noexcept
    {
        auto& a = unit.architecture;
        if (a.refreshDue())
            a.ratioA = tuneRatio (f.controlA);

        const double h = f.step;
        const double s = f.shape;
        const int w = f.wave;
        const double x2 = h * a.ratioA;
        const double d2 = clampStep (x2);
        const double fade2 = upperFade (x2);

        // The master, the free second oscillator and the slave side by side
        // (lane 3 repeats the master).
        const double v = unit.offsetPhase;
        const double y = a.slavePhase;
        const Lanes waves = shaped (Lanes{ p, v, y, p }, Lanes{ h, d2, d2, h }, modelwave::splat<Lanes> (s), w);
        const double o1 = waves[0];
        const double o2 = waves[1];

        // The slave restarts where the master wraps inside this sample, at
        // t of the way through it; the step it makes there is spread over
        // this sample and the next.
        double slave = waves[2] + a.syncCorrection;
        a.syncCorrection = 0.0;
        if (unit.phase + h >= 1.0)
        {
            const double t = unitClamp ((1.0 - unit.phase) / h);
            const double step = shaped (0.0, d2, s, w) - shaped (frac (y + t * d2), d2, s, w);
            slave += (1.0 - t) * (1.0 - t) * step * 0.5;
            a.syncCorrection = -t * t * step * 0.5;
            a.slavePhase = frac ((1.0 - t) * d2);
        }
        else
        {
            a.slavePhase = frac (y + d2);
        }
        unit.offsetPhase = frac (v + d2);

        const double second = (o2 + (slave - o2) * f.controlC) * fade2;
        const double ringFade = unitClamp ((0.3 - std::max (d2, h)) / 0.2);
        const double c = f.character;
        const double ring = f.controlB;
        const double mixed = ((1.0 - c) * o1 + c * second) * (1.0 - 0.65 * ring) + 0.95 * second * o1 * ringFade * ring;
        return 0.9 * modelwave::saturate (unit.finish.saturator, mixed, 0.15 * ring + 0.12, 0.015);
    }

    // A block renders in runs: the refresh, the second oscillator's and the
    // slave's phases and the sync (its correction and its step where the
    // master wraps) are staged sample by sample, the three waves of four
    // samples then go side by side and the saturator runs through them in
    // order (ArchitectureRuns.h).

    static constexpr int runLimit = 64;

    /** What a run keeps of each sample. */
    struct StateRun : StagedFrames<runLimit>
    {
        double ring[runLimit];
        double sync[runLimit];
        double secondStep[runLimit]; ///< x2, before its clamp
        double secondPhase[runLimit];
        double slavePhase[runLimit];
        double carried[runLimit];   ///< the correction carried from the sample before
        double wrapShare[runLimit]; ///< the part of the sync step taken where the master wraps
        int64_t wraps[runLimit];    ///< -1 where the master wraps inside the sample, else 0
    };

    static bool opensRun (const OscillatorUnit&) noexcept { return false; }

    static void stageState (OscillatorUnit& unit, const ModelSampleFrame& f, double p, StateRun& run, int n) noexcept
    {
        auto& a = unit.architecture;
        if (a.refreshDue())
            a.ratioA = tuneRatio (f.controlA);

        const double h = f.step;
        const double s = f.shape;
        const int w = f.wave;
        const double x2 = h * a.ratioA;
        const double d2 = clampStep (x2);
        const double v = unit.offsetPhase;
        const double y = a.slavePhase;
        run.stageFrame (f, p, n);
        run.ring[n] = f.controlB;
        run.sync[n] = f.controlC;
        run.secondStep[n] = x2;
        run.secondPhase[n] = v;
        run.slavePhase[n] = y;
        run.carried[n] = a.syncCorrection;
        a.syncCorrection = 0.0;
        run.wraps[n] = 0;
        run.wrapShare[n] = 0.0;
        if (unit.phase + h >= 1.0)
        {
            const double t = unitClamp ((1.0 - unit.phase) / h);
            const double step = shaped (0.0, d2, s, w) - shaped (frac (y + t * d2), d2, s, w);
            run.wraps[n] = -1;
            run.wrapShare[n] = (1.0 - t) * (1.0 - t) * step * 0.5;
            a.syncCorrection = -t * t * step * 0.5;
            a.slavePhase = frac ((1.0 - t) * d2);
        }
        else
        {
            a.slavePhase = frac (y + d2);
        }
        unit.offsetPhase = frac (v + d2);
    }

    /** The mix before the saturator of sample j (double) or samples j .. j + 3
        (Lanes), all in Wave w, as renderState mixes it. */
    template <typename L>
    [[gnu::always_inline]] static L mixAt (const StateRun& run, int j, int w) noexcept
    {
        using modelwave::clampOf;
        using modelwave::select;
        constexpr double fadeSpan = 0.06;
        const L h = stagedAt<L> (run.step, j);
        const L s = stagedAt<L> (run.shape, j);
        const L x2 = stagedAt<L> (run.secondStep, j);
        const L d2 = clampOf<L> (x2, minimumStep, maximumStep);
        const L fade2 = clampOf<L> ((maximumStep - x2) / fadeSpan, 0.0, 1.0);
        const auto waveAt = [&](L phase, L dt) __attribute__ ((always_inline))
        {
            return modelwave::shapedWave<L> (phase, dt, s, w, coreBank());
        };
        const L o1 = waveAt (stagedAt<L> (run.phase, j), h);
        const L o2 = waveAt (stagedAt<L> (run.secondPhase, j), d2);
        const L slaveFree = waveAt (stagedAt<L> (run.slavePhase, j), d2) + stagedAt<L> (run.carried, j);
        L slave;
        if constexpr (modelwave::isLanes<L>)
        {
            modelwave::LaneMask wraps;
            std::memcpy (&wraps, run.wraps + j, sizeof wraps);
            slave = modelwave::anyLane<L> (wraps)
                        ? select<L> (wraps, slaveFree + stagedAt<L> (run.wrapShare, j), slaveFree)
                        : slaveFree;
        }
        else
            slave = run.wraps[j] != 0 ? slaveFree + run.wrapShare[j] : slaveFree;

        const L second = (o2 + (slave - o2) * stagedAt<L> (run.sync, j)) * fade2;
        const L ringFade = clampOf<L> ((0.3 - select<L> (d2 < h, h, d2)) / 0.2, 0.0, 1.0);
        const L c = stagedAt<L> (run.character, j);
        const L ring = stagedAt<L> (run.ring, j);
        return ((1.0 - c) * o1 + c * second) * (1.0 - 0.65 * ring) + 0.95 * second * o1 * ringFade * ring;
    }

    /** The n staged samples into x, as renderState gives them one by one. */
    [[gnu::always_inline]] static void renderRun (OscillatorUnit& unit, const StateRun& run, int n, double* x) noexcept
    {
        alignas (32) double mixed[runLimit];
        mixStagedRun<CrosswindEngine> (run, n, mixed);
        saturateStaged<runLimit> (unit.finish.saturator,
                                  mixed,
                                  n,
                                  x,
                                  [&run] (int m) {
                                      return SaturatorDrive{ 0.15 * run.ring[m] + 0.12, 0.015, 0.9 };
                                  });
    }

    static void renderStateRun (OscillatorUnit& unit, const StateRun& run, int n, double* x, float*, bool wide) noexcept
    {
        renderStagedRun<CrosswindEngine> (unit, run, n, x, wide);
    }
};

} // namespace

constinit const ModelEngineSteps crosswindEngineSteps = modelEngineRow<CrosswindEngine>();

} // namespace velmor
