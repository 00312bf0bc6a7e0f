#include "engine/sources/ModelEngineFoundry.h"

#include "engine/sources/ArchitectureRuns.h"
#include "engine/sources/ArchitectureWaves.h"
#include "engine/sources/ModelEngineFrame.h"

namespace velmor
{

namespace
{

using namespace architecture;

/** The mixer low-pass sits at 0.35 of the rate, at most 18 kHz, with no resonance. */
constexpr double mixerCutoffShare = 0.35;
constexpr double mixerCutoffCeiling = 18000.0;

struct FoundryEngine
{
    static void refresh (OscillatorUnit& unit, const ModelSampleFrame& f) noexcept
    {
        auto& a = unit.architecture;
        a.ratioA = tuneRatio (f.controlA);
        a.ratioB = tuneRatio (f.controlB);
        unit.designFinishFilter (static_cast<float> (std::min (mixerCutoffShare * f.sampleRate, mixerCutoffCeiling)),
                                 0.0f);
    }

    static double renderState (OscillatorUnit& unit, const ModelSampleFrame& f, double p) noexcept
    {
        auto& a = unit.architecture;
        if (a.refreshDue())
            refresh (unit, f);

        const double h = f.step;
        const double s = f.shape;
        const int w = f.wave;
        const double x2 = h * a.ratioA;
        const double x3 = h * a.ratioB;
        const double d2 = clampStep (x2);
        const double d3 = clampStep (x3);

        // The three oscillators side by side (lane 3 repeats the first).
        const Lanes waves = shaped (Lanes{ p, unit.offsetPhase, unit.offsetPhase2, p },
                                    Lanes{ h, d2, d3, h },
                                    Lanes{ s, unitClamp (s + 0.07), unitClamp (s - 0.05), s },
                                    w);
        const double o1 = waves[0];
        const double o2 = waves[1];
        const double o3 = waves[2];
        unit.offsetPhase = frac (unit.offsetPhase + d2);
        unit.offsetPhase2 = frac (unit.offsetPhase2 + d3);

        const double balance = f.controlC;
        const double mix = 0.52 * o1 + o2 * upperFade (x2) * (0.36 * (1.0 - balance) + 0.08) +
                           o3 * upperFade (x3) * (0.36 * balance + 0.08);
        auto& finish = unit.finish;
        const double low = tickFinishFilter (finish, static_cast<float> (mix), finish.c1, finish.c2).low;

        const double c = f.character;
        return 0.5222222 * modelwave::saturate (finish.saturator, 1.8 * low, 0.88 * c + 0.12, 0.28 * c + 0.03);
    }

    // A block renders in runs: the refresh and the upper oscillators'
    // phases are staged sample by sample, the three waves of four samples
    // then go side by side, the mixer low-pass ticks through the run and the
    // saturator runs through it in order (ArchitectureRuns.h). A refresh
    // redesigns the low-pass the ticks read, so it opens a run.

    static constexpr int runLimit = 32;

    /** What a run keeps of each sample. */
    struct StateRun : StagedFrames<runLimit>
    {
        double balance[runLimit];
        double secondStep[runLimit]; ///< x2, before its clamp
        double thirdStep[runLimit];  ///< x3, before its clamp
        double secondPhase[runLimit];
        double thirdPhase[runLimit];
    };

    static bool opensRun (const OscillatorUnit& unit) noexcept { return unit.architecture.countdown <= 0; }

    static void stageState (OscillatorUnit& unit, const ModelSampleFrame& f, double p, StateRun& run, int n) noexcept
    {
        auto& a = unit.architecture;
        if (a.refreshDue())
            refresh (unit, f);

        const double h = f.step;
        const double x2 = h * a.ratioA;
        const double x3 = h * a.ratioB;
        run.stageFrame (f, p, n);
        run.balance[n] = f.controlC;
        run.secondStep[n] = x2;
        run.thirdStep[n] = x3;
        run.secondPhase[n] = unit.offsetPhase;
        run.thirdPhase[n] = unit.offsetPhase2;
        unit.offsetPhase = frac (unit.offsetPhase + clampStep (x2));
        unit.offsetPhase2 = frac (unit.offsetPhase2 + clampStep (x3));
    }

    /** The mix into the low-pass of sample j (double) or samples j .. j + 3
        (Lanes), all in Wave w, as renderState mixes it. */
    template <typename L>
    [[gnu::always_inline]] static L mixAt (const StateRun& run, int j, int w) noexcept
    {
        using modelwave::clampOf;
        constexpr double fadeSpan = 0.06;
        const auto fadeOf = [](L x) __attribute__ ((always_inline))
        {
            return clampOf<L> ((maximumStep - x) / fadeSpan, 0.0, 1.0);
        };
        const auto waveAt = [w](L phase, L dt, L shape) __attribute__ ((always_inline))
        {
            return modelwave::shapedWave<L> (phase, dt, shape, w, coreBank());
        };
        const L s = stagedAt<L> (run.shape, j);
        const L x2 = stagedAt<L> (run.secondStep, j);
        const L x3 = stagedAt<L> (run.thirdStep, j);
        const L o1 = waveAt (stagedAt<L> (run.phase, j), stagedAt<L> (run.step, j), s);
        const L o2 = waveAt (stagedAt<L> (run.secondPhase, j),
                             clampOf<L> (x2, minimumStep, maximumStep),
                             clampOf<L> (s + 0.07, 0.0, 1.0));
        const L o3 = waveAt (stagedAt<L> (run.thirdPhase, j),
                             clampOf<L> (x3, minimumStep, maximumStep),
                             clampOf<L> (s - 0.05, 0.0, 1.0));
        const L balance = stagedAt<L> (run.balance, j);
        return 0.52 * o1 + o2 * fadeOf (x2) * (0.36 * (1.0 - balance) + 0.08) +
               o3 * fadeOf (x3) * (0.36 * balance + 0.08);
    }

    /** The n staged samples into x, as renderState gives them one by one. */
    [[gnu::always_inline]] static void renderRun (OscillatorUnit& unit, const StateRun& run, int n, double* x) noexcept
    {
        alignas (32) double mixed[runLimit];
        mixStagedRun<FoundryEngine> (run, n, mixed);
        auto& finish = unit.finish;
        // The low-pass's states in registers through the run.
        float c1 = finish.c1;
        float c2 = finish.c2;
        for (int m = 0; m < n; ++m)
        {
            const double low = tickFinishFilter (finish, static_cast<float> (mixed[m]), c1, c2).low;
            mixed[m] = 1.8 * low;
        }
        finish.c1 = c1;
        finish.c2 = c2;
        saturateStaged<runLimit> (finish.saturator,
                                  mixed,
                                  n,
                                  x,
                                  [&run] (int m)
                                  {
                                      const double c = run.character[m];
                                      return SaturatorDrive{ 0.88 * c + 0.12, 0.28 * c + 0.03, 0.5222222 };
                                  });
    }

    static void renderStateRun (OscillatorUnit& unit, const StateRun& run, int n, double* x, float*, bool wide) noexcept
    {
        renderStagedRun<FoundryEngine> (unit, run, n, x, wide);
    }
};

} // namespace

constinit const ModelEngineSteps foundryEngineSteps = modelEngineRow<FoundryEngine>();

} // namespace velmor
