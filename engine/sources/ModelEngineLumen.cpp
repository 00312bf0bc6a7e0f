#include "engine/sources/ModelEngineLumen.h"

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
};

} // namespace

constinit const ModelEngineSteps lumenArchitectureEngineSteps = modelEngineRow<LumenArchitectureEngine>();

} // namespace velmor
