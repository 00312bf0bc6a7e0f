#include "engine/sources/ModelEngineCrosswind.h"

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
};

} // namespace

constinit const ModelEngineSteps crosswindEngineSteps = modelEngineRow<CrosswindEngine>();

} // namespace velmor
