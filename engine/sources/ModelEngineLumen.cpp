#include "engine/sources/ModelEngineLumen.h"

#include "engine/sources/ArchitectureRuns.h"
#include "engine/sources/ArchitectureWaves.h"
#include "engine/sources/ModelEngineFrame.h"

namespace velmor
{

namespace
{

using namespace architecture;

constexpr int pulseWave = 1;
constexpr double pulseLayerOffset = 0.125;

struct LumenArchitectureEngine
{
    static double renderState (OscillatorUnit& unit, const ModelSampleFrame& f, double p) noexcept
    {
        const double h = f.step;
        const double c = f.character;
        const double s = f.shape;
        const double reach = harmonicReach (10.0, h);

        // The motion is the slow first drift phase (0.137 Hz), scaled by
        // MOTION; its sine, the bend's and the body's side by side.
        const Lanes sines = sin1 (Lanes{ unit.driftPhases[0], p, 2.0 * p + 0.13, p });
        const double motion = f.controlC != 0.0 ? sines[0] * f.controlC : 0.0;

        const double q = p + 0.025 * motion * reach * sines[1];
        const double mainShape = f.wave == pulseWave ? unitClamp (s + 0.14 * motion) : s;
        const double main = shaped (frac (q), (0.16 * f.controlC * reach + 1.0) * h, mainShape, f.wave);
        // The pulse layer and the sub side by side (lanes 2 and 3 repeat them).
        const double layerPhase = frac (p + pulseLayerOffset);
        const double layerShape = unitClamp (0.52 * s + 0.15 + 0.12 * motion);
        const Lanes pulses = shaped (Lanes{ layerPhase, unit.subPhase, layerPhase, unit.subPhase },
                                     Lanes{ h, 0.5 * h, h, 0.5 * h },
                                     Lanes{ layerShape, 0.0, layerShape, 0.0 },
                                     pulseType);
        const double pulseLayer = f.controlB != 0.0 ? pulses[0] : 0.0;
        const double sub = f.controlA != 0.0 ? pulses[1] : 0.0;
        unit.subPhase = frac (unit.subPhase + 0.5 * h);
        const double body = secondHarmonicAbove (h) ? 0.0 : sines[2];

        const double mixed =
            0.57 * f.controlB * pulseLayer + 0.82 * main + 0.54 * f.controlA * sub + 0.08 * c * reach * body;
        return 0.88 * modelwave::saturate (unit.finish.saturator, mixed, 0.32 * c + 0.06, 0.012 * c);
    }

    // A block renders in runs: the sub's phase, the motion's drift phase and
    // the frame's values are staged sample by sample, the waves of four
    // samples then go side by side and the saturator runs through them in
    // order (ArchitectureRuns.h).

    static constexpr int runLimit = 64;
    /** The motion reads the first drift phase. */
    static constexpr bool readsDriftPhases = true;

    /** What a run keeps of each sample. */
    struct StateRun : StagedFrames<runLimit>
    {
        double subLevel[runLimit];
        double pulseBlend[runLimit];
        double motionAmount[runLimit];
        double motionPhase[runLimit];
        double subPhase[runLimit];
    };

    static bool opensRun (const OscillatorUnit&) noexcept { return false; }

    static void stageState (OscillatorUnit& unit, const ModelSampleFrame& f, double p, StateRun& run, int n) noexcept
    {
        const double h = f.step;
        run.stageFrame (f, p, n);
        run.subLevel[n] = f.controlA;
        run.pulseBlend[n] = f.controlB;
        run.motionAmount[n] = f.controlC;
        run.motionPhase[n] = unit.driftPhases[0];
        run.subPhase[n] = unit.subPhase;
        unit.subPhase = frac (unit.subPhase + 0.5 * h);
    }

    /** The mix before the saturator of sample j (double) or samples j .. j + 3
        (Lanes), all in Wave w, as renderState mixes it. A layer whose weight
        is 0 in every lane is not rendered: its value would be dropped. */
    template <typename L>
    [[gnu::always_inline]] static L mixAt (const StateRun& run, int j, int w) noexcept
    {
        using modelwave::anyLane;
        using modelwave::clampOf;
        using modelwave::select;
        using modelwave::sinCycle;
        using modelwave::splat;
        const L p = stagedAt<L> (run.phase, j);
        const L h = stagedAt<L> (run.step, j);
        const L c = stagedAt<L> (run.character, j);
        const L s = stagedAt<L> (run.shape, j);
        const L subLevel = stagedAt<L> (run.subLevel, j);
        const L pulseBlend = stagedAt<L> (run.pulseBlend, j);
        const L amount = stagedAt<L> (run.motionAmount, j);
        const L reach = harmonicReach<L> (10.0, h);
        const L zero = splat<L> (0.0);

        const auto moving = amount != 0.0;
        const L motion =
            anyLane<L> (moving) ? select<L> (moving, sinCycle (stagedAt<L> (run.motionPhase, j)) * amount, zero) : zero;
        const L q = p + 0.025 * motion * reach * sinCycle (p);
        const L mainShape = w == pulseWave ? clampOf<L> (s + 0.14 * motion, 0.0, 1.0) : s;
        const L main = modelwave::shapedWave<L> (frac (q), (0.16 * amount * reach + 1.0) * h, mainShape, w, coreBank());

        const auto pulseAt = [&](L phase, L dt, L width) __attribute__ ((always_inline))
        {
            return modelwave::shapedWave<L> (phase, dt, width, pulseType, coreBank());
        };
        const auto layered = pulseBlend != 0.0;
        const L pulseLayer =
            anyLane<L> (layered)
                ? select<L> (
                      layered,
                      pulseAt (frac (p + pulseLayerOffset), h, clampOf<L> (0.52 * s + 0.15 + 0.12 * motion, 0.0, 1.0)),
                      zero)
                : zero;
        const auto withSub = subLevel != 0.0;
        const L sub = anyLane<L> (withSub)
                          ? select<L> (withSub, pulseAt (stagedAt<L> (run.subPhase, j), 0.5 * h, zero), zero)
                          : zero;
        const auto bodyAbove = 2.0 * h >= harmonicLimit;
        const L body = select<L> (bodyAbove, zero, sinCycle (2.0 * p + 0.13));

        return 0.57 * pulseBlend * pulseLayer + 0.82 * main + 0.54 * subLevel * sub + 0.08 * c * reach * body;
    }

    /** The n staged samples into x, as renderState gives them one by one. */
    [[gnu::always_inline]] static void renderRun (OscillatorUnit& unit, const StateRun& run, int n, double* x) noexcept
    {
        alignas (32) double mixed[runLimit];
        mixStagedRun<LumenArchitectureEngine> (run, n, mixed);
        saturateStaged<runLimit> (
            unit.finish.saturator,
            mixed,
            n,
            x,
            [&run] (int m) {
                return SaturatorDrive{ 0.32 * run.character[m] + 0.06, 0.012 * run.character[m], 0.88 };
            });
    }

    static void renderStateRun (OscillatorUnit& unit, const StateRun& run, int n, double* x, float*, bool wide) noexcept
    {
        renderStagedRun<LumenArchitectureEngine> (unit, run, n, x, wide);
    }
};

} // namespace

constinit const ModelEngineSteps lumenArchitectureEngineSteps = modelEngineRow<LumenArchitectureEngine>();

} // namespace velmor
