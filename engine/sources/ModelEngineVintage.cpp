#include "engine/sources/ModelEngineVintage.h"

#include "engine/sources/ModelEngineFrame.h"
#include "engine/sources/SaturatorRun.h"

#include <algorithm>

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
    template <typename L>
    [[gnu::always_inline]] static L render (const ModelSampleFrame& f, L p, L subPhase) noexcept
    {
        const HarmonicSource<L> H = f.harmonics (p);
        const double h = f.step;
        const double c = f.character;
        const L tri = triangle (p, h);

        L base = classicBaseWave (f.wave, H, f.shape, f.fade, &tri);
        if (f.wave == triangleWave)
            base += 0.18 * f.fade * H.harmonic (3, 0.25);

        const L pulseLayer = pulse (frac (p + pulseLayerOffset), h, 0.27 + 0.16 * c);

        // The sub is a square of the sub phase, which steps at half the rate.
        const L u = subPhase;
        const double halfStep = 0.5 * h;
        const L sub = select<L> (u < 0.5, splat<L> (1.0), splat<L> (-1.0)) + residual (u, halfStep) -
                      residual (frac (u - 0.5), halfStep);

        const L body = 0.08 * c * tri + 0.92 * base + (0.16 * c + 0.08) * f.fade * H.harmonic (2, 0.08);
        return body * (1.0 - 0.45 * f.controlB) + 0.65 * f.controlB * pulseLayer + 0.55 * f.controlA * sub;
    }

    static void designFinish (OscillatorUnit& unit, const ModelSampleFrame& f, double f0) noexcept
    {
        unit.designFinishFilter (static_cast<float> ((10.0 - 6.0 * f.character) * f0), 0.14f);
    }

    [[gnu::always_inline]] static float
    processFinish (SourceFinishState& finish, const ModelSampleFrame& f, float x) noexcept
    {
        const double c = f.character;
        const FinishTick t = tickFinishFilter (finish, x, finish.c1, finish.c2);
        const double darkened = (1.0 - 0.35 * c) * x + 0.35 * c * t.low;
        return static_cast<float> (saturate (finish.saturator, darkened, 0.45 * c + 0.18, 0.16 * c + 0.08));
    }

    /** A run of processFinish and the DC blocker: the filter and the
        darkening sample by sample, the saturator (which nothing feeds back
        from) four at a time, then the DC blocker. */
    static void finishRun (
        SourceFinishState& finish, const ModelSampleFrame& f, const double* x, float* out, int n, bool wide) noexcept
    {
        const double c = f.character;
        const double amount = 0.45 * c + 0.18;
        const double bias = 0.16 * c + 0.08;
        if (!(amount > 0.0))
        {
            for (int m = 0; m < n; ++m)
                out[m] = blockDc (processFinish (finish, f, static_cast<float> (x[m])), finish.z, finish.dcCoefficient);
            return;
        }

        const double dry = 1.0 - 0.35 * c;
        const double wet = 0.35 * c;
        alignas (32) double darkened[saturatorrun::maximumRun];
        alignas (32) double saturated[saturatorrun::maximumRun];
        for (int start = 0; start < n; start += saturatorrun::maximumRun)
        {
            const int count = std::min (n - start, saturatorrun::maximumRun);
            for (int m = 0; m < count; ++m)
            {
                const auto v = static_cast<float> (x[start + m]);
                const FinishTick t = tickFinishFilter (finish, v, finish.c1, finish.c2);
                darkened[m] = dry * v + wet * t.low;
            }
            saturateRun (finish.saturator, darkened, saturated, count, amount, bias, wide);
            for (int m = 0; m < count; ++m)
                out[start + m] = blockDc (static_cast<float> (saturated[m]), finish.z, finish.dcCoefficient);
        }
    }

    /** The sub square runs on the sub phase at half the increment. */
    static double& secondPhase (OscillatorUnit& unit) noexcept { return unit.subPhase; }
    static constexpr double secondPhaseRatio = 0.5;
};

} // namespace

constinit const ModelEngineSteps vintageEngineSteps = modelEngineRow<VintageEngine>();

} // namespace velmor
