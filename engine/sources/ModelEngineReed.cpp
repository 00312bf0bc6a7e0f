#include "engine/sources/ModelEngineReed.h"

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
};

} // namespace

constinit const ModelEngineSteps reedEngineSteps = modelEngineRow<ReedEngine>();

} // namespace velmor
