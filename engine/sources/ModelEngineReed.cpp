#include "engine/sources/ModelEngineReed.h"

#include "engine/sources/ArchitectureRuns.h"
#include "engine/sources/ArchitectureWaves.h"
#include "engine/sources/ModelEngineFrame.h"

namespace velmor
{

namespace
{

using namespace architecture;

/** The pulse layer sits a little off the main wave's edge. */
constexpr double pulseLayerOffset = 0.11;
/** The narrow pulse of the lowest sub range. */
constexpr double narrowPulseShape = 0.6;

struct ReedEngine
{
    /** The sub at range r = 2 P2 from the octave square (0), the two-octave
        square (1) and the two-octave narrow pulse (2) in lanes 1, 2 and 3. */
    static double subOf (Lanes pulses, double range) noexcept
    {
        if (range < 1.0)
        {
            const double octave = pulses[1];
            if (range == 0.0)
                return octave;
            return octave + (pulses[2] - octave) * range;
        }
        const double square = pulses[2];
        if (range == 1.0)
            return square;
        return square + (pulses[3] - square) * (range - 1.0);
    }

    static double renderState (OscillatorUnit& unit, const ModelSampleFrame& f, double p) noexcept
    {
        const double h = f.step;
        const double c = f.character;
        const double reach = harmonicReach (10.0, h);

        const double q = p + 0.035 * c * reach * sin1 (p);
        const double main = shaped (frac (q), (0.22 * c * reach + 1.0) * h, f.shape, f.wave);
        // The pulse layer and the three subs side by side.
        const double t = unit.offsetPhase2;
        const Lanes pulses = shaped (Lanes{ frac (p + pulseLayerOffset), unit.subPhase, t, t },
                                     Lanes{ h, 0.5 * h, 0.25 * h, 0.25 * h },
                                     Lanes{ 0.42 * c + 0.18, 0.0, 0.0, narrowPulseShape },
                                     pulseType);
        const double pulseLayer = f.controlC != 0.0 ? pulses[0] : 0.0;
        const double sub = f.controlA != 0.0 ? subOf (pulses, 2.0 * f.controlB) : 0.0;

        // The subs step at a half and a quarter of the rate.
        unit.subPhase = frac (unit.subPhase + 0.5 * h);
        unit.offsetPhase2 = frac (unit.offsetPhase2 + 0.25 * h);

        const double mixed =
            (1.0 - 0.38 * f.controlC) * main + 0.65 * f.controlC * pulseLayer + 0.64 * f.controlA * sub;
        return 0.86 * modelwave::saturate (unit.finish.saturator, mixed, 0.28 * c + 0.14, 0.025 * c);
    }

    // A block renders in runs: the subs' phases and the frame's values are
    // staged sample by sample, the waves of four samples then go side by
    // side and the saturator runs through them in order. Nothing the waves
    // read changes within a block but through the staged values, so a run
    // lasts up to runLimit samples.

    static constexpr int runLimit = 64;

    /** What a run keeps of each sample. */
    struct StateRun : StagedFrames<runLimit>
    {
        double subLevel[runLimit];
        double subRange[runLimit];
        double pulseBlend[runLimit];
        double octavePhase[runLimit];
        double quarterPhase[runLimit];
    };

    static bool opensRun (const OscillatorUnit&) noexcept { return false; }

    static void stageState (OscillatorUnit& unit, const ModelSampleFrame& f, double p, StateRun& run, int n) noexcept
    {
        const double h = f.step;
        run.stageFrame (f, p, n);
        run.subLevel[n] = f.controlA;
        run.subRange[n] = f.controlB;
        run.pulseBlend[n] = f.controlC;
        run.octavePhase[n] = unit.subPhase;
        run.quarterPhase[n] = unit.offsetPhase2;
        unit.subPhase = frac (unit.subPhase + 0.5 * h);
        unit.offsetPhase2 = frac (unit.offsetPhase2 + 0.25 * h);
    }

    /** The mix before the saturator of sample j (double) or samples j .. j + 3
        (Lanes), all in Wave w, as renderState mixes it. A layer whose weight
        is 0 in every lane is not rendered: its value would be dropped. */
    template <typename L>
    [[gnu::always_inline]] static L mixAt (const StateRun& run, int j, int w) noexcept
    {
        using modelwave::anyLane;
        using modelwave::select;
        using modelwave::splat;
        const L p = stagedAt<L> (run.phase, j);
        const L h = stagedAt<L> (run.step, j);
        const L c = stagedAt<L> (run.character, j);
        const L subLevel = stagedAt<L> (run.subLevel, j);
        const L pulseBlend = stagedAt<L> (run.pulseBlend, j);
        const L reach = harmonicReach<L> (10.0, h);

        const L q = p + 0.035 * c * reach * modelwave::sinCycle (p);
        const L main = modelwave::shapedWave<L> (
            frac (q), (0.22 * c * reach + 1.0) * h, stagedAt<L> (run.shape, j), w, coreBank());

        const auto pulseAt = [&](L phase, L dt, L width) __attribute__ ((always_inline))
        {
            return modelwave::shapedWave<L> (phase, dt, width, pulseType, coreBank());
        };
        L pulseLayer = splat<L> (0.0);
        const auto layered = pulseBlend != 0.0;
        if (anyLane<L> (layered))
            pulseLayer = select<L> (layered, pulseAt (frac (p + pulseLayerOffset), h, 0.42 * c + 0.18), splat<L> (0.0));

        L sub = splat<L> (0.0);
        const auto withSub = subLevel != 0.0;
        if (anyLane<L> (withSub))
        {
            // subOf of the octave square, the two-octave square and the narrow pulse.
            const L range = 2.0 * stagedAt<L> (run.subRange, j);
            const L octave = stagedAt<L> (run.octavePhase, j);
            const L quarter = stagedAt<L> (run.quarterPhase, j);
            const auto below = range < 1.0;
            const L zero = splat<L> (0.0);
            const L sq1 = anyLane<L> (below) ? pulseAt (octave, 0.5 * h, zero) : zero;
            const L sq2 = anyLane<L> (range != 0.0) ? pulseAt (quarter, 0.25 * h, zero) : zero;
            const L narrow = anyLane<L> (range > 1.0) ? pulseAt (quarter, 0.25 * h, splat<L> (narrowPulseShape)) : zero;
            const L low = select<L> (range == 0.0, sq1, sq1 + (sq2 - sq1) * range);
            const L high = select<L> (range == 1.0, sq2, sq2 + (narrow - sq2) * (range - 1.0));
            sub = select<L> (withSub, select<L> (below, low, high), zero);
        }
        return (1.0 - 0.38 * pulseBlend) * main + 0.65 * pulseBlend * pulseLayer + 0.64 * subLevel * sub;
    }

    /** The n staged samples into x, as renderState gives them one by one. */
    [[gnu::always_inline]] static void renderRun (OscillatorUnit& unit, const StateRun& run, int n, double* x) noexcept
    {
        alignas (32) double mixed[runLimit];
        mixStagedRun<ReedEngine> (run, n, mixed);
        saturateStaged<runLimit> (
            unit.finish.saturator,
            mixed,
            n,
            x,
            [&run] (int m) {
                return SaturatorDrive{ 0.28 * run.character[m] + 0.14, 0.025 * run.character[m], 0.86 };
            });
    }

    static void renderStateRun (OscillatorUnit& unit, const StateRun& run, int n, double* x, float*, bool wide) noexcept
    {
        renderStagedRun<ReedEngine> (unit, run, n, x, wide);
    }
};

} // namespace

constinit const ModelEngineSteps reedEngineSteps = modelEngineRow<ReedEngine>();

} // namespace velmor
