#include "engine/sources/ModelEngineElectric.h"

#include "engine/sources/ModelEngineFrame.h"

namespace velmor
{

namespace
{

using namespace modelwave;
namespace fw = floatwave;

struct ElectricEngine
{
    static constexpr bool floatSamples = true;
    /** The Shape reaches the sample through the base wave alone; the finishing does not read it. */
    static constexpr bool shapeInLanes = true;

    template <typename L, typename S, fw::Isa isa = fw::Isa::baseline>
    [[gnu::always_inline]] static L render (const ModelSampleFrame& f, L p, L, S shape) noexcept
    {
        const fw::HarmonicSource<L, float, isa> H{ p, f.step };
        const auto c = static_cast<float> (f.character);
        const auto fade = static_cast<float> (f.fade);
        const L base = fw::classicBaseWave (f.wave, H, shape, fade);

        const L y = (0.2f * H.harmonic (7, 0.23) + 0.3f * H.harmonic (3, 0.11)) * c + 0.3f * H.harmonic (1, 0.0) +
                    0.55f * base + 0.15f * (1.0f - c) * H.harmonic (2, 0.0);
        const float ring = fade * static_cast<float> (f.controlB);
        return 0.9f * H.harmonic (2, 0.25) * y * ring + (1.0f - 0.55f * ring) * y;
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

    /** A run of processFinish and the DC blocker with the weights taken once
        and the state in locals: the loop is the filter's and the DC
        blocker's chains alone, each sample with processFinish's operations
        in its order. side (m) runs after sample m. The one form serves
        every isa (the frame's AVX2 chunk builds it in VEX forms). */
    template <fw::Isa isa = fw::Isa::baseline, typename Side>
    [[gnu::always_inline]] static void finishRun (
        SourceFinishState& finish, const ModelSampleFrame& f, const float* x, float* out, int n, Side&& side) noexcept
    {
        const auto formant = static_cast<float> (f.controlA);
        const float dry = 1.0f - 0.55f * formant;
        const float bandWeight = 1.2f * formant * finish.kd;
        const float a1 = finish.a1, a2 = finish.a2, a3 = finish.a3, dc = finish.dcCoefficient;
        float c1 = finish.c1, c2 = finish.c2, z = finish.z;
        for (int m = 0; m < n; ++m)
        {
            const float v = x[m];
            const float d = v - c2;
            const float band = a1 * c1 + a2 * d;
            const float low = c2 + a2 * c1 + a3 * d;
            c1 = 2.0f * band - c1;
            c2 = 2.0f * low - c2;
            const float y = dry * v + bandWeight * band;
            z += (y - z) * dc;
            out[m] = y - z;
            side (m);
        }
        finish.c1 = c1;
        finish.c2 = c2;
        finish.z = z;
    }
};

} // namespace

constinit const ModelEngineSteps electricEngineSteps = modelEngineRow<ElectricEngine>();

} // namespace velmor
