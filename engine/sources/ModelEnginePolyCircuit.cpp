#include "engine/sources/ModelEnginePolyCircuit.h"

#include "engine/sources/ModelEngineFrame.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace
{

using namespace modelwave;
namespace fw = floatwave;

/** 2^(2.7 / 1200): the second oscillator runs about 2.7 cents sharp. */
constexpr double secondOscillatorRatio = 1.00156083;
/** P2 below this adds no regeneration, only the plain return. */
constexpr double regenerationOnset = 0.12;

struct PolyCircuitEngine
{
    static constexpr bool floatSamples = true;
    /** The Shape reaches the sample through the two waves alone; the finishing does not read it. */
    static constexpr bool shapeInLanes = true;

    /** The classic base wave at phase q with the choice by the Wave itself
        (0 saw, 1 pulse, 3 sine, any other triangle) and its added harmonic
        not gated by the harmonic limit. */
    template <typename L, typename S>
    [[gnu::always_inline]] static L oscillatorWave (const ModelSampleFrame& f, L q, S s) noexcept
    {
        const auto fade = static_cast<float> (f.fade);
        const auto dt = static_cast<float> (f.step);
        switch (f.wave)
        {
            case 0:
                return (fw::saw (q, dt) + 0.28f * s * fade * fw::sinCycle (2.0f * q + 0.17f)) / (1.0f + 0.12f * s);
            case 1:
                return fw::pulse (q, dt, 0.5f - 0.4f * s);
            case 3:
                return (fw::sinCycle (q) + 0.38f * s * fade * fw::sinCycle (3.0f * q)) / (1.0f + 0.07f * s);
            default:
                return fw::triangle (q, f.step) + 0.23f * s * fade * fw::sinCycle (2.0f * q + 0.25f);
        }
    }

    template <typename L, typename S>
    [[gnu::always_inline]] static L render (const ModelSampleFrame& f, L p, L v, S shape) noexcept
    {
        const auto c = static_cast<float> (f.character);
        const auto fade = static_cast<float> (f.fade);
        const L q1 = fw::frac (p + 0.105f * c * fade * fw::sinCycle (v));
        const auto balance = static_cast<float> (f.controlA);
        return 0.92f * ((1.0f - balance) * oscillatorWave (f, q1, shape) + balance * oscillatorWave (f, v, shape)) +
               (0.12f * c + 0.1f) * fade * fw::HarmonicSource<L>{ p, f.step }.harmonic (2, 0.21);
    }

    static void designFinish (OscillatorUnit& unit, const ModelSampleFrame& f, double f0) noexcept
    {
        const double c = f.character;
        const double p2 = f.controlB;
        const double g = polyCircuitRegeneration (p2);
        unit.designFinishFilter (static_cast<float> ((1.0 - 0.5 * c * g) * (7.0 * c + 3.5) * f0),
                                 static_cast<float> (0.35 * p2 + 0.32 + 0.33 * g));
    }

    /** The finishing stage's values of a frame, refreshed into the
        saturator's constants: the same for every sample of a settled run. */
    struct Feedback
    {
        double amount; ///< a = 0.45 c + 0.35, the saturator's amount
        double returnWeight;
        double gain;        ///< e
        double driveReturn; ///< e w: the return's share of the drive u
        double dry;         ///< 1 - a
        double dryReturn;   ///< w (1 - a)
        double wet;         ///< sqrt(e^2 + 1) / e a
        double wetOffset;   ///< b / sqrt(b^2 + 1) sqrt(e^2 + 1) / e a
        double outputScale; ///< 0.88, divided by 1 + 0.24 g when g > 0
    };

    static constexpr double bias = 0.1;

    static Feedback feedbackOf (modelwave::SaturatorMemory& memory, const ModelSampleFrame& f) noexcept
    {
        const double c = f.character;
        const double p2 = f.controlB;
        const double g = polyCircuitRegeneration (p2);
        Feedback k{};
        k.amount = 0.45 * c + 0.35;
        k.returnWeight = g != 0.0 ? 0.25 * p2 + 0.15 * g : 0.25 * p2;
        k.outputScale = g > 0.0 ? 0.88 / (1.0 + 0.24 * g) : 0.88;
        if (k.amount > 0.0)
        {
            if (k.amount != memory.cachedAmount || bias != memory.cachedBias)
            {
                memory.cachedAmount = k.amount;
                memory.cachedBias = bias;
                memory.gain = 4.65 * k.amount + 0.35;
                memory.biasOffset = bias / std::sqrt (bias * bias + 1.0);
                memory.makeUp = std::sqrt (memory.gain * memory.gain + 1.0) / memory.gain;
            }
            k.gain = memory.gain;
            k.driveReturn = memory.gain * k.returnWeight;
            k.dry = 1.0 - k.amount;
            k.dryReturn = k.returnWeight * k.dry;
            k.wet = memory.makeUp * k.amount;
            k.wetOffset = memory.biasOffset * k.wet;
        }
        return k;
    }

    /** The saturated input of the filter: Sat(x + ret w, a, 0.1) with its
        terms gathered so that few operations lie between the return and the
        result (the chain from one sample to the next): u = (e x + b) + e w
        ret, and the result q sqrt(e^2 + 1) / e a - b / sqrt(b^2 + 1)
        sqrt(e^2 + 1) / e a + (x + ret w)(1 - a). a > 0. */
    [[gnu::always_inline]] static double
    saturatedInput (const Feedback& k, double x, double ret, double& drive, double& root, bool& primed) noexcept
    {
        const double u = (k.gain * x + bias) + k.driveReturn * ret;
        const double uRoot = std::sqrt (u * u + 1.0);
        if (!primed)
        {
            drive = u;
            root = uRoot;
            primed = true;
        }
        const double q = (u + drive) / (uRoot + root);
        drive = u;
        root = uRoot;
        return q * k.wet + ((x * k.dry - k.wetOffset) + ret * k.dryReturn);
    }

    [[gnu::always_inline]] static float
    processFinish (SourceFinishState& finish, const ModelSampleFrame& f, float x) noexcept
    {
        modelwave::SaturatorMemory& memory = finish.saturator;
        const Feedback k = feedbackOf (memory, f);
        double driven = 0.0;
        if (k.amount > 0.0)
            driven = saturatedInput (k, x, finish.engineReturn, memory.drive, memory.root, memory.primed);
        else
        {
            memory.primed = false;
            driven = x + finish.engineReturn * k.returnWeight;
        }
        const FinishTick t = tickFinishFilter (finish, static_cast<float> (driven), finish.c1, finish.c2);
        finish.engineReturn = static_cast<float> (static_cast<double> (t.low) * k.outputScale);
        return finish.engineReturn;
    }

    /** A run of processFinish and the DC blocker with the frame's values
        taken once and the state in locals: the loop is the feedback chain
        alone. The first sample goes the one-by-one way (it primes the
        saturator); every later one does processFinish's operations in its
        order. */
    static void
    finishRun (SourceFinishState& finish, const ModelSampleFrame& f, const double* x, float* out, int n) noexcept
    {
        if (n <= 0)
            return;
        const auto one = [&] (double v)
        { return blockDc (processFinish (finish, f, static_cast<float> (v)), finish.z, finish.dcCoefficient); };
        out[0] = one (x[0]);
        modelwave::SaturatorMemory& memory = finish.saturator;
        const Feedback k = feedbackOf (memory, f);
        if (!(k.amount > 0.0))
        {
            for (int m = 1; m < n; ++m)
                out[m] = one (x[m]);
            return;
        }

        const float a1 = finish.a1, a2 = finish.a2, a3 = finish.a3, dc = finish.dcCoefficient;
        double drive = memory.drive, root = memory.root;
        bool primed = true; // by the first sample
        float c1 = finish.c1, c2 = finish.c2, z = finish.z, r = finish.engineReturn;
        for (int m = 1; m < n; ++m)
        {
            const double v = static_cast<float> (x[m]);
            const auto driven = static_cast<float> (saturatedInput (k, v, r, drive, root, primed));
            const float d = driven - c2;
            const float band = a1 * c1 + a2 * d;
            const float low = c2 + a2 * c1 + a3 * d;
            c1 = 2.0f * band - c1;
            c2 = 2.0f * low - c2;
            r = static_cast<float> (static_cast<double> (low) * k.outputScale);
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
