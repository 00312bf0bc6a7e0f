#include "engine/sources/ModelEngineEmber.h"

#include "engine/sources/ArchitectureWaves.h"
#include "engine/sources/ModelEngineFrame.h"

#include <numbers>

namespace velmor
{

namespace
{

using namespace architecture;

/** Below this SLIDE every note jumps to its pitch. */
constexpr double slideFloor = 1.0e-6;
/** An accent below this is over: it flushes to 0 rather than decaying into denormals. */
constexpr double accentFloor = 1.0e-30;

struct EmberEngine
{
    /** The accent decays over 25 ms .. 1 s (P1); the slide takes 0 .. 300 ms (P3). */
    static void refresh (OscillatorUnit& unit, const ModelSampleFrame& f) noexcept
    {
        auto& a = unit.architecture;
        const double fs = f.sampleRate;
        a.accentDecay = std::exp (-1.0 / ((0.975 * f.controlA + 0.025) * fs));
        a.slideCoefficient = f.controlC > slideFloor ? 1.0 - std::exp (-5.0 / (0.3 * f.controlC * fs)) : 1.0;
    }

    /** The increment of the slide frequency: it glides toward the played
        frequency while the note slides (legato with SLIDE on), else jumps. */
    static double slideIncrement (OscillatorUnit& unit, const ModelSampleFrame& f, double) noexcept
    {
        if (unit.architecture.refreshDue())
            refresh (unit, f);
        if (unit.legato && f.controlC > slideFloor)
            unit.slideFrequency += (unit.frequency - unit.slideFrequency) * unit.architecture.slideCoefficient;
        else
            unit.slideFrequency = unit.frequency;
        return clampStep (unit.slideFrequency / f.sampleRate);
    }

    static double renderState (OscillatorUnit& unit, const ModelSampleFrame& f, double p) noexcept
    {
        const double h = f.step;
        const double c = f.character;
        const double reach = harmonicReach (10.0, h);

        const double e = unit.velocitySquared;
        double next = e * unit.architecture.accentDecay;
        if (next < accentFloor)
            next = 0.0;
        unit.velocitySquared = static_cast<float> (next);

        const double accent = e * f.controlB;
        const double bw = 0.055 * c + 0.025 + 0.025 * accent;
        // The four sines of the phase side by side: the bend's three and the edge.
        const Lanes sines = sin1 (Lanes{ 2.0 * p, p, p + 0.25, 2.0 * p + 0.09 });
        const double q = p + (0.17 * sines[0] + sines[1] + 0.35 * (sines[2] - 1.0)) * bw * reach;
        const double main = shaped (frac (q), std::min ((12.0 * bw * reach + 1.0) * h, maximumStep), f.shape, f.wave);
        const double edge = secondHarmonicAbove (h) ? 0.0 : sines[3];

        const double driven = (0.12 * c + 0.025 + 0.36 * accent) * edge * reach + main;
        return (0.65 * accent + 0.86) *
               modelwave::saturate (unit.finish.saturator, driven, 0.68 * c + 0.14, 0.1 * c + 0.035);
    }
};

} // namespace

constinit const ModelEngineSteps emberEngineSteps = modelEngineRow<EmberEngine>();

} // namespace velmor
