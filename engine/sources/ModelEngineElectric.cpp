#include "engine/sources/ModelEngineElectric.h"

#include "engine/sources/ModelEngineFrame.h"

namespace velmor
{

namespace
{

using namespace modelwave;

struct ElectricEngine
{
    template <typename L>
    [[gnu::always_inline]] static L render (const ModelSampleFrame& f, L p, L) noexcept
    {
        const HarmonicSource<L> H = f.harmonics (p);
        const double c = f.character;
        const L base = classicBaseWave (f.wave, H, f.shape, f.fade);

        const L y = (0.2 * H.harmonic (7, 0.23) + 0.3 * H.harmonic (3, 0.11)) * c + 0.3 * H.harmonic (1, 0.0) +
                    0.55 * base + 0.15 * (1.0 - c) * H.harmonic (2, 0.0);
        const double ring = f.fade * f.controlB;
        return 0.9 * H.harmonic (2, 0.25) * y * ring + (1.0 - 0.55 * ring) * y;
    }

    static void designFinish (OscillatorUnit& unit, const ModelSampleFrame& f, double f0) noexcept
    {
        unit.designFinishFilter (static_cast<float> ((8.0 * f.controlA + 1.5) * f0), 0.78f);
    }

    [[gnu::always_inline]] static float
    processFinish (SourceFinishState& finish, const ModelSampleFrame& f, float x) noexcept
    {
        const auto formant = static_cast<float> (f.controlA);
        const FinishTick t = tickFinishFilter (finish, x, finish.c1, finish.c2);
        return (1.0f - 0.55f * formant) * x + 1.2f * formant * finish.kd * t.band;
    }
};

} // namespace

constinit const ModelEngineSteps electricEngineSteps = modelEngineRow<ElectricEngine>();

} // namespace velmor
