#include "engine/sources/ModelEnginePolyCircuit.h"

#include "engine/sources/ModelEngineFrame.h"

#include <algorithm>

namespace velmor
{

namespace
{

using namespace modelwave;

/** 2^(2.7 / 1200): the second oscillator runs about 2.7 cents sharp. */
constexpr double secondOscillatorRatio = 1.00156083;
/** P2 below this adds no regeneration, only the plain return. */
constexpr double regenerationOnset = 0.12;

struct PolyCircuitEngine
{
    /** The classic base wave at phase q with the choice by the Wave itself
        (0 saw, 1 pulse, 3 sine, any other triangle) and its added harmonic
        not gated by the harmonic limit. */
    template <typename L>
    [[gnu::always_inline]] static L oscillatorWave (const ModelSampleFrame& f, L q) noexcept
    {
        const double s = f.shape;
        const double fade = f.fade;
        switch (f.wave)
        {
            case 0:
                return (saw (q, f.step) + 0.28 * s * fade * sinCycle (2.0 * q + 0.17)) / (1.0 + 0.12 * s);
            case 1:
                return pulse (q, f.step, 0.5 - 0.4 * s);
            case 3:
                return (sinCycle (q) + 0.38 * s * fade * sinCycle (3.0 * q)) / (1.0 + 0.07 * s);
            default:
                return triangle (q, f.step) + 0.23 * s * fade * sinCycle (2.0 * q + 0.25);
        }
    }

    template <typename L>
    [[gnu::always_inline]] static L render (const ModelSampleFrame& f, L p, L v) noexcept
    {
        const double c = f.character;
        const L q1 = frac (p + 0.105 * c * f.fade * sinCycle (v));
        const double balance = f.controlA;
        return 0.92 * ((1.0 - balance) * oscillatorWave (f, q1) + balance * oscillatorWave (f, v)) +
               (0.12 * c + 0.1) * f.fade * f.harmonics (p).harmonic (2, 0.21);
    }

    static void designFinish (OscillatorUnit& unit, const ModelSampleFrame& f, double f0) noexcept
    {
        const double c = f.character;
        const double p2 = f.controlB;
        const double g = polyCircuitRegeneration (p2);
        unit.designFinishFilter (static_cast<float> ((1.0 - 0.5 * c * g) * (7.0 * c + 3.5) * f0),
                                 static_cast<float> (0.35 * p2 + 0.32 + 0.33 * g));
    }

    [[gnu::always_inline]] static float
    processFinish (SourceFinishState& finish, const ModelSampleFrame& f, float x) noexcept
    {
        const double c = f.character;
        const double p2 = f.controlB;
        const double g = polyCircuitRegeneration (p2);

        const double returnWeight = g != 0.0 ? 0.25 * p2 + 0.15 * g : 0.25 * p2;
        const double driven = saturate (finish.saturator, x + finish.engineReturn * returnWeight, 0.45 * c + 0.35, 0.1);
        const FinishTick t = tickFinishFilter (finish, static_cast<float> (driven), finish.c1, finish.c2);

        double y = 0.88 * t.low;
        if (g > 0.0)
            y /= 1.0 + 0.24 * g;
        finish.engineReturn = static_cast<float> (y);
        return finish.engineReturn;
    }

    /** A run of processFinish and the DC blocker, its constants taken once
        and its state in locals: the loop is the feedback chain alone. The
        first sample goes the one-by-one way (it primes the saturator and
        its constants); every later one does processFinish's operations in
        its order. */
    static void
    finishRun (SourceFinishState& finish, const ModelSampleFrame& f, const double* x, float* out, int n) noexcept
    {
        if (n <= 0)
            return;
        const auto one = [&] (double v)
        { return blockDc (processFinish (finish, f, static_cast<float> (v)), finish.z, finish.dcCoefficient); };
        out[0] = one (x[0]);
        const double c = f.character;
        const double amount = 0.45 * c + 0.35;
        if (!(amount > 0.0))
        {
            for (int m = 1; m < n; ++m)
                out[m] = one (x[m]);
            return;
        }

        const double p2 = f.controlB;
        const double g = polyCircuitRegeneration (p2);
        const double returnWeight = g != 0.0 ? 0.25 * p2 + 0.15 * g : 0.25 * p2;
        const bool regenerates = g > 0.0;
        const double damping = 1.0 + 0.24 * g;
        modelwave::SaturatorMemory& memory = finish.saturator;
        const double e = memory.gain;
        const double offset = memory.biasOffset;
        const double makeUp = memory.makeUp;
        constexpr double bias = 0.1;
        const float a1 = finish.a1, a2 = finish.a2, a3 = finish.a3, dc = finish.dcCoefficient;
        double drive = memory.drive, root = memory.root;
        float c1 = finish.c1, c2 = finish.c2, z = finish.z, r = finish.engineReturn;
        for (int m = 1; m < n; ++m)
        {
            const double in = static_cast<double> (static_cast<float> (x[m])) + r * returnWeight;
            const double u = e * in + bias;
            const double uRoot = std::sqrt (u * u + 1.0);
            const double q = (u + drive) / (uRoot + root);
            drive = u;
            root = uRoot;
            const auto driven = static_cast<float> (((q - offset) * makeUp - in) * amount + in);

            const float d = driven - c2;
            const float band = a1 * c1 + a2 * d;
            const float low = c2 + a2 * c1 + a3 * d;
            c1 = 2.0f * band - c1;
            c2 = 2.0f * low - c2;

            double y = 0.88 * low;
            if (regenerates)
                y /= damping;
            r = static_cast<float> (y);
            z += (r - z) * dc;
            out[m] = r - z;
        }
        memory.drive = drive;
        memory.root = root;
        finish.c1 = c1;
        finish.c2 = c2;
        finish.z = z;
        finish.engineReturn = r;
    }

    /** The second oscillator runs on the offset phase, about 2.7 cents sharp. */
    static double& secondPhase (OscillatorUnit& unit) noexcept { return unit.offsetPhase; }
    static constexpr double secondPhaseRatio = secondOscillatorRatio;
};

} // namespace

double polyCircuitRegeneration (double controlB) noexcept
{
    const double e = std::max ((controlB - regenerationOnset) / (1.0 - regenerationOnset), 0.0);
    return e * e * (3.0 - 2.0 * e);
}

constinit const ModelEngineSteps polyCircuitEngineSteps = modelEngineRow<PolyCircuitEngine>();

} // namespace velmor
