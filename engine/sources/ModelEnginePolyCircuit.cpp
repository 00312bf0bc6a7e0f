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
    template <fw::Isa isa, typename L, typename S>
    [[gnu::always_inline]] static L oscillatorWave (const ModelSampleFrame& f, L q, S s) noexcept
    {
        const auto fade = static_cast<float> (f.fade);
        const auto dt = static_cast<float> (f.step);
        switch (f.wave)
        {
            case 0:
                return (fw::saw (q, dt) + 0.28f * s * fade * fw::sinCycle<isa> (2.0f * q + 0.17f)) / (1.0f + 0.12f * s);
            case 1:
                return fw::pulse<isa> (q, dt, 0.5f - 0.4f * s);
            case 3:
                return (fw::sinCycle<isa> (q) + 0.38f * s * fade * fw::sinCycle<isa> (3.0f * q)) / (1.0f + 0.07f * s);
            default:
                return fw::triangle<isa> (q, f.step) + 0.23f * s * fade * fw::sinCycle<isa> (2.0f * q + 0.25f);
        }
    }

    template <typename L, typename S, fw::Isa isa = fw::Isa::baseline>
    [[gnu::always_inline]] static L render (const ModelSampleFrame& f, L p, L v, S shape) noexcept
    {
        const auto c = static_cast<float> (f.character);
        const auto fade = static_cast<float> (f.fade);
        const L q1 = fw::frac<isa> (p + 0.105f * c * fade * fw::sinCycle<isa> (v));
        const auto balance = static_cast<float> (f.controlA);
        return 0.92f * ((1.0f - balance) * oscillatorWave<isa> (f, q1, shape) +
                        balance * oscillatorWave<isa> (f, v, shape)) +
               (0.12f * c + 0.1f) * fade * fw::HarmonicSource<L, float, isa>{ p, f.step }.harmonic (2, 0.21);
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

    /** The weights of one feedback step in floats, from the frame's values
        and the filter's design. The return r is the filter's last low output
        l times the output scale s, so the weights on the return carry s. */
    struct ChainWeights
    {
        float gain;        ///< e
        float driveLow;    ///< e w s: the low output's share of the drive u
        float dry;         ///< 1 - a
        float wetOffset;   ///< b / sqrt(b^2 + 1) sqrt(e^2 + 1) / e a
        float dryLow;      ///< w (1 - a) s
        float lowWet;      ///< a3 sqrt(e^2 + 1) / e a: the clip's share of the next low output
        float bandWet;     ///< a2 sqrt(e^2 + 1) / e a: the clip's share of the next band output
        float a1, a2, a3;  ///< the filter's design
        float outputScale; ///< s
    };

    static ChainWeights chainWeightsOf (const Feedback& k, const SourceFinishState& finish) noexcept
    {
        ChainWeights w{};
        w.gain = static_cast<float> (k.gain);
        w.driveLow = static_cast<float> (k.driveReturn * k.outputScale);
        w.dry = static_cast<float> (k.dry);
        w.wetOffset = static_cast<float> (k.wetOffset);
        w.dryLow = static_cast<float> (k.dryReturn * k.outputScale);
        w.lowWet = static_cast<float> (static_cast<double> (finish.a3) * k.wet);
        w.bandWet = static_cast<float> (static_cast<double> (finish.a2) * k.wet);
        w.a1 = finish.a1;
        w.a2 = finish.a2;
        w.a3 = finish.a3;
        w.outputScale = static_cast<float> (k.outputScale);
        return w;
    }

    /** One sample of the saturated feedback into the filter, a > 0: the
        filter's input is Sat(x + r w, a, 0.1), the clip's antiderivative
        quotient (u + u') / (sqrt(u^2 + 1) + sqrt(u'^2 + 1)) at the drive
        u = (e x + b) + e w r and the last one u'. The terms are gathered
        so that little lies between one low output and the next: the drive
        from the low output, its square root and the one quotient, added to
        everything the step knows before it. Steps the low output, the
        filter pair, the last drive and its root; gives the engine's output,
        the new low output times s. primed false takes the drive as its own
        last one. */
    [[gnu::always_inline]] static float feedbackStep (const ChainWeights& w,
                                                      float x,
                                                      float& low,
                                                      float& c1,
                                                      float& c2,
                                                      float& drive,
                                                      float& root,
                                                      bool& primed) noexcept
    {
        const float driveIn = w.gain * x + static_cast<float> (bias);
        const float dryIn = x * w.dry - w.wetOffset;
        const float u = driveIn + w.driveLow * low;
        const float uRoot = std::sqrt (u * u + 1.0f);
        if (!primed)
        {
            drive = u;
            root = uRoot;
            primed = true;
        }
        const float sum = u + drive;
        const float den = uRoot + root;
        // The filter's input less c2, without the clip's term.
        const float rest = (dryIn + w.dryLow * low) - c2;
        const float nextLow = ((c2 + w.a2 * c1) + w.a3 * rest) + (sum * w.lowWet) / den;
        const float band = (w.a1 * c1 + w.a2 * rest) + (sum * w.bandWet) / den;
        c1 = 2.0f * band - c1;
        c2 = 2.0f * nextLow - c2;
        drive = u;
        root = uRoot;
        low = nextLow;
        return nextLow * w.outputScale;
    }

    /** The finishing before the DC blocker. engineReturn holds the filter's
        last low output; the return is that times the output scale. */
    [[gnu::always_inline]] static float
    processFinish (SourceFinishState& finish, const ModelSampleFrame& f, float x) noexcept
    {
        modelwave::SaturatorMemory& memory = finish.saturator;
        const Feedback k = feedbackOf (memory, f);
        if (!(k.amount > 0.0))
        {
            memory.primed = false;
            const auto scale = static_cast<float> (k.outputScale);
            const auto driven = x + (finish.engineReturn * scale) * static_cast<float> (k.returnWeight);
            const FinishTick t = tickFinishFilter (finish, driven, finish.c1, finish.c2);
            finish.engineReturn = t.low;
            return t.low * scale;
        }
        const ChainWeights w = chainWeightsOf (k, finish);
        auto drive = static_cast<float> (memory.drive);
        auto root = static_cast<float> (memory.root);
        const float out = feedbackStep (w, x, finish.engineReturn, finish.c1, finish.c2, drive, root, memory.primed);
        memory.drive = drive;
        memory.root = root;
        return out;
    }

    /** A run of processFinish and the DC blocker with the frame's values
        taken once and the state in locals: the loop is the feedback chain
        alone. The first sample goes the one-by-one way (it primes the
        saturator) unless the saturator is already primed (at every run
        after the first of a settled frame); every later one does
        processFinish's operations in its order. side (m) runs after sample
        m (in the loop, after the group of eight it ends), m in 0 .. n - 1
        in order: work of the caller's own that needs nothing from the
        finishing, done beside the chain. */
    template <typename Side>
    [[gnu::always_inline]] static void finishRun (
        SourceFinishState& finish, const ModelSampleFrame& f, const float* x, float* out, int n, Side&& side) noexcept
    {
        if (n <= 0)
            return;
        const auto one = [&] (double v)
        { return blockDc (processFinish (finish, f, static_cast<float> (v)), finish.z, finish.dcCoefficient); };
        modelwave::SaturatorMemory& memory = finish.saturator;
        int first = 0;
        if (!memory.primed)
        {
            out[0] = one (x[0]);
            side (0);
            first = 1;
        }
        const Feedback k = feedbackOf (memory, f);
        if (!(k.amount > 0.0))
        {
            for (int m = first; m < n; ++m)
            {
                out[m] = one (x[m]);
                side (m);
            }
            return;
        }

        const ChainWeights w = chainWeightsOf (k, finish);
        const float dc = finish.dcCoefficient;
        auto drive = static_cast<float> (memory.drive);
        auto root = static_cast<float> (memory.root);
        bool primed = true; // by the first sample or an earlier run
        float c1 = finish.c1, c2 = finish.c2, z = finish.z, low = finish.engineReturn;
        // Eight samples at a time (to the next multiple of eight), then
        // their side steps: the chain's state stays in registers through
        // each group, whatever the side steps need.
        constexpr int group = 8;
        for (int m = first; m < n;)
        {
            const int start = m;
            const int end = std::min (n, (m / group + 1) * group);
            for (; m < end; ++m)
            {
                const float r = feedbackStep (w, static_cast<float> (x[m]), low, c1, c2, drive, root, primed);
                z += (r - z) * dc;
                out[m] = r - z;
            }
            for (int j = start; j < end; ++j)
                side (j);
        }
        memory.drive = drive;
        memory.root = root;
        finish.c1 = c1;
        finish.c2 = c2;
        finish.z = z;
        finish.engineReturn = low;
    }

    /** The chunk's samples render beside the feedback chain, a few lanes
        ahead of the finishing that reads them. */
    static constexpr bool rendersBesideFinish = true;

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
