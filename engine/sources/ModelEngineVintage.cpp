#include "engine/sources/ModelEngineVintage.h"

#include "engine/sources/ModelEngineFrame.h"

#include <cmath>

namespace velmor
{

namespace
{

using namespace modelwave;
namespace fw = floatwave;

constexpr int triangleWave = 2;
/** The pulse layer sits a sixth of a cycle off the base wave's edge. */
constexpr double pulseLayerOffset = 0.17;

struct VintageEngine
{
    static constexpr bool floatSamples = true;
    /** The Shape reaches the sample through the base wave alone; the finishing does not read it. */
    static constexpr bool shapeInLanes = true;

    template <typename L, typename S>
    [[gnu::always_inline]] static L render (const ModelSampleFrame& f, L p, L subPhase, S shape) noexcept
    {
        const fw::HarmonicSource<L> H{ p, f.step };
        const double h = f.step;
        const auto c = static_cast<float> (f.character);
        const auto fade = static_cast<float> (f.fade);
        const auto a = static_cast<float> (f.controlA);
        const auto b = static_cast<float> (f.controlB);
        const L tri = fw::triangle (p, h);

        L base = fw::classicBaseWave (f.wave, H, shape, fade, &tri);
        if (f.wave == triangleWave)
            base += 0.18f * fade * H.harmonic (3, 0.25);

        const L pulseLayer =
            fw::pulse (fw::frac (p + static_cast<float> (pulseLayerOffset)), H.stepF(), 0.27f + 0.16f * c);

        // The sub is a square of the sub phase, which steps at half the rate.
        const L u = subPhase;
        const auto halfStep = static_cast<float> (0.5 * h);
        const L sub = fw::select<L> (u < 0.5f, fw::splat<L> (1.0f), fw::splat<L> (-1.0f)) + fw::residual (u, halfStep) -
                      fw::residual (fw::frac (u - 0.5f), halfStep);

        const L body = 0.08f * c * tri + 0.92f * base + (0.16f * c + 0.08f) * fade * H.harmonic (2, 0.08);
        return body * (1.0f - 0.45f * b) + 0.65f * b * pulseLayer + 0.55f * a * sub;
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

    /** A run of processFinish and the DC blocker in one loop, its constants
        taken once and its state in locals, so that the filter's, the
        saturator's and the DC blocker's chains overlap from sample to
        sample. The first sample goes the one-by-one way (it primes the
        saturator and its constants); every later one does processFinish's
        operations in its order. */
    static void
    finishRun (SourceFinishState& finish, const ModelSampleFrame& f, const float* x, float* out, int n) noexcept
    {
        if (n <= 0)
            return;
        const auto one = [&] (double v)
        { return blockDc (processFinish (finish, f, static_cast<float> (v)), finish.z, finish.dcCoefficient); };
        out[0] = one (x[0]);
        const double c = f.character;
        const double amount = 0.45 * c + 0.18;
        if (!(amount > 0.0))
        {
            for (int m = 1; m < n; ++m)
                out[m] = one (x[m]);
            return;
        }

        const double bias = 0.16 * c + 0.08;
        const double dry = 1.0 - 0.35 * c;
        const double wet = 0.35 * c;
        modelwave::SaturatorMemory& memory = finish.saturator;
        const double e = memory.gain;
        const double offset = memory.biasOffset;
        const double makeUp = memory.makeUp;
        const float a1 = finish.a1, a2 = finish.a2, a3 = finish.a3, dc = finish.dcCoefficient;
        double drive = memory.drive, root = memory.root;
        float c1 = finish.c1, c2 = finish.c2, z = finish.z;
        for (int m = 1; m < n; ++m)
        {
            const auto v = static_cast<float> (x[m]);
            const float d = v - c2;
            const float band = a1 * c1 + a2 * d;
            const float low = c2 + a2 * c1 + a3 * d;
            c1 = 2.0f * band - c1;
            c2 = 2.0f * low - c2;
            const double darkened = dry * v + wet * low;

            const double u = e * darkened + bias;
            const double uRoot = std::sqrt (u * u + 1.0);
            const double q = (u + drive) / (uRoot + root);
            drive = u;
            root = uRoot;
            const auto y = static_cast<float> (((q - offset) * makeUp - darkened) * amount + darkened);
            z += (y - z) * dc;
            out[m] = y - z;
        }
        memory.drive = drive;
        memory.root = root;
        finish.c1 = c1;
        finish.c2 = c2;
        finish.z = z;
    }

    /** The sub square runs on the sub phase at half the increment. */
    static double& secondPhase (OscillatorUnit& unit) noexcept { return unit.subPhase; }
    static constexpr double secondPhaseRatio = 0.5;
};

} // namespace

constinit const ModelEngineSteps vintageEngineSteps = modelEngineRow<VintageEngine>();

} // namespace velmor
