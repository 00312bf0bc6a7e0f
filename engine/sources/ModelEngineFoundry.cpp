#include "engine/sources/ModelEngineFoundry.h"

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
};

} // namespace

constinit const ModelEngineSteps foundryEngineSteps = modelEngineRow<FoundryEngine>();

} // namespace velmor
