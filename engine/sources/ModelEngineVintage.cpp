#include "engine/sources/ModelEngineVintage.h"

#include "engine/sources/ModelEngineFrame.h"

namespace velmor
{

namespace
{

using namespace modelwave;

constexpr int triangleWave = 2;
/** The pulse layer sits a sixth of a cycle off the base wave's edge. */
constexpr double pulseLayerOffset = 0.17;

struct VintageEngine
{
    static double render (OscillatorUnit& unit, const ModelSampleFrame& f) noexcept
    {
        const HarmonicSource H = f.harmonics();
        const double p = f.phase;
        const double h = f.step;
        const double c = f.character;
        const double tri = triangle (f.sineTable, p, h);

        double base = classicBaseWave (f.wave, H, tri, f.shape, f.fade);
        if (f.wave == triangleWave)
            base += 0.18 * f.fade * H.harmonic (3, 0.25);

        const double pulseLayer = pulse (frac (p + pulseLayerOffset), h, 0.27 + 0.16 * c);

        // The sub is a square of the sub phase, which steps at half the rate.
        const double u = unit.subPhase;
        const double halfStep = 0.5 * h;
        const double sub = (u < 0.5 ? 1.0 : -1.0) + residual (u, halfStep) - residual (frac (u - 0.5), halfStep);

        const double body = 0.08 * c * tri + 0.92 * base + (0.16 * c + 0.08) * f.fade * H.harmonic (2, 0.08);
        return body * (1.0 - 0.45 * f.controlB) + 0.65 * f.controlB * pulseLayer + 0.55 * f.controlA * sub;
    }

    static void designFinish (OscillatorUnit& unit, double f0) noexcept
    {
        const double c = unit.character;
        unit.designFinishFilter (static_cast<float> ((10.0 - 6.0 * c) * f0), 0.14f);
    }

    static float processFinish (OscillatorUnit& unit, float x) noexcept
    {
        auto& finish = unit.finish;
        const double c = unit.character;
        const FinishTick t = tickFinishFilter (finish, x, finish.c1, finish.c2);
        const double darkened = (1.0 - 0.35 * c) * x + 0.35 * c * t.low;
        return static_cast<float> (saturate (finish.saturator, darkened, 0.45 * c + 0.18, 0.16 * c + 0.08));
    }

    static void advance (OscillatorUnit& unit, double increment) noexcept
    {
        unit.subPhase = frac (unit.subPhase + 0.5 * increment);
    }
};

} // namespace

constinit const ModelEngineSteps vintageEngineSteps = modelEngineRow<VintageEngine>();

} // namespace velmor
