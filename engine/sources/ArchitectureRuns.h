#pragma once

#include "engine/sources/ModelEngineSteps.h"
#include "engine/sources/ModelLanes.h"
#include "engine/sources/ModelWavePrimitives.h"

#include <cmath>
#include <cstring>

// What the architecture engines (7..12) use to render a run of staged
// samples four at a time: the staged values of four neighbouring samples as
// lanes, and the saturator Sat across a run. Each engine stages its samples
// one by one (its phases and the frame's values), then renders the waves of
// four samples side by side, then saturates the run in order. Every lane
// does the one-sample form's operations in its order, so a run renders the
// samples that renderState renders one by one, bit for bit. Included by the
// engines' own files only; real-time safe, no state but the saturator's.

namespace velmor
{
struct OscillatorUnit;
}

namespace velmor::architecture
{

/** The staged values of samples j .. j + 3 (Lanes) or of sample j alone (double). */
template <typename L>
[[gnu::always_inline]] inline L stagedAt (const double* row, int j) noexcept
{
    if constexpr (modelwave::isLanes<L>)
    {
        L x;
        std::memcpy (&x, row + j, sizeof x);
        return x;
    }
    else
        return row[j];
}

/** Writes v to samples j .. j + 3 (Lanes) or to sample j alone (double). */
template <typename L>
[[gnu::always_inline]] inline void storeAt (double* row, int j, L v) noexcept
{
    if constexpr (modelwave::isLanes<L>)
        std::memcpy (row + j, &v, sizeof v);
    else
        row[j] = v;
}

/** The square root of every lane, each as std::sqrt gives it (the root is
    correctly rounded either way), two lanes to an instruction. A template,
    as the lane helpers are: L is modelwave::Lanes. */
template <typename L>
[[gnu::always_inline]] inline L sqrtLanes (L x) noexcept
{
#if defined(__x86_64__) && defined(__GNUC__)
    using Pair = double __attribute__ ((vector_size (16)));
    Pair low, high;
    std::memcpy (&low, &x, sizeof low);
    std::memcpy (&high, reinterpret_cast<const char*> (&x) + sizeof low, sizeof high);
    low = __builtin_ia32_sqrtpd (low);
    high = __builtin_ia32_sqrtpd (high);
    std::memcpy (&x, &low, sizeof low);
    std::memcpy (reinterpret_cast<char*> (&x) + sizeof low, &high, sizeof high);
    return x;
#else
    for (int i = 0; i < modelwave::laneCount; ++i)
        x[i] = std::sqrt (x[i]);
    return x;
#endif
}

/** modelwave::saturate over n samples in order: y[m] = Sat(x[m], a[m], b[m]).
    Four samples whose amounts are all above 0 go side by side, each drive
    paired with the one before it (the memory's for the first); any other
    sample goes through saturate itself. The memory ends as saturate leaves it. */
[[gnu::always_inline]] inline void saturateRun (
    modelwave::SaturatorMemory& memory, const double* x, const double* a, const double* b, double* y, int n) noexcept
{
    using modelwave::Lanes;
    constexpr int lanes = modelwave::laneCount;
    int j = 0;
    while (j + lanes <= n)
    {
        const Lanes amount = stagedAt<Lanes> (a, j);
        if (!(amount[0] > 0.0 && amount[1] > 0.0 && amount[2] > 0.0 && amount[3] > 0.0))
        {
            for (const int end = j + lanes; j < end; ++j)
                y[j] = modelwave::saturate (memory, x[j], a[j], b[j]);
            continue;
        }
        Lanes gain, biasOffset, makeUp;
        for (int i = 0; i < lanes; ++i)
        {
            modelwave::keepSaturatorConstants (memory, a[j + i], b[j + i]);
            gain[i] = memory.gain;
            biasOffset[i] = memory.biasOffset;
            makeUp[i] = memory.makeUp;
        }
        const Lanes in = stagedAt<Lanes> (x, j);
        const Lanes u = gain * in + stagedAt<Lanes> (b, j);
        const Lanes root = sqrtLanes<Lanes> (u * u + 1.0);
        if (!memory.primed)
        {
            memory.drive = u[0];
            memory.root = root[0];
            memory.primed = true;
        }
        const Lanes driveBefore{ memory.drive, u[0], u[1], u[2] };
        const Lanes rootBefore{ memory.root, root[0], root[1], root[2] };
        const Lanes clipped = (u + driveBefore) / (root + rootBefore);
        memory.drive = u[3];
        memory.root = root[3];
        storeAt (y, j, ((clipped - biasOffset) * makeUp - in) * amount + in);
        j += lanes;
    }
    for (; j < n; ++j)
        y[j] = modelwave::saturate (memory, x[j], a[j], b[j]);
}

/** What every engine's run keeps of each sample of the frame: the phase it
    reads, h, Character, Shape and Wave. An engine's StateRun adds its own. */
template <int most>
struct StagedFrames
{
    double phase[most];
    double step[most];
    double character[most];
    double shape[most];
    int wave[most];

    /** Sample n of the run at engine phase p of frame f. */
    void stageFrame (const ModelSampleFrame& f, double p, int n) noexcept
    {
        phase[n] = p;
        step[n] = f.step;
        character[n] = f.character;
        shape[n] = f.shape;
        wave[n] = f.wave;
    }
};

/** The saturator's inputs of one sample: amount a, bias b and the gain after it. */
struct SaturatorDrive
{
    double amount;
    double bias;
    double gain;
};

/** out[m] = gain Sat(in[m], a, b) over the n samples of a run in order,
    with (a, b, gain) = drive (m): the engines' last step. */
template <int most, typename Drive>
[[gnu::always_inline]] inline void
saturateStaged (modelwave::SaturatorMemory& memory, const double* in, int n, double* out, Drive&& drive) noexcept
{
    alignas (32) double amount[most];
    alignas (32) double bias[most];
    alignas (32) double gain[most];
    for (int m = 0; m < n; ++m)
    {
        const SaturatorDrive d = drive (m);
        amount[m] = d.amount;
        bias[m] = d.bias;
        gain[m] = d.gain;
    }
    saturateRun (memory, in, amount, bias, out, n);
    for (int m = 0; m < n; ++m)
        out[m] = gain[m] * out[m];
}

/** Engine::mixAt of the n staged samples of a run into mixed: four at a
    time where the four share their Wave (run.wave), the rest one by one. */
template <typename Engine>
[[gnu::always_inline]] inline void mixStagedRun (const typename Engine::StateRun& run, int n, double* mixed) noexcept
{
    constexpr int lanes = modelwave::laneCount;
    int j = 0;
    for (; j + lanes <= n; j += lanes)
    {
        const int w = run.wave[j];
        if (run.wave[j + 1] == w && run.wave[j + 2] == w && run.wave[j + 3] == w)
            storeAt (mixed, j, Engine::template mixAt<modelwave::Lanes> (run, j, w));
        else
            for (int m = j; m < j + lanes; ++m)
                mixed[m] = Engine::template mixAt<double> (run, m, run.wave[m]);
    }
    for (; j < n; ++j)
        mixed[j] = Engine::template mixAt<double> (run, j, run.wave[j]);
}

/** Engine::renderRun (unit, run, n, x) in the baseline instructions. */
template <typename Engine>
[[gnu::noinline]] void
renderRunBaseline (OscillatorUnit& unit, const typename Engine::StateRun& run, int n, double* x) noexcept
{
    Engine::renderRun (unit, run, n, x);
}

#if defined(__x86_64__) && defined(__GNUC__)
/** Engine::renderRun in AVX2 instructions (without fused multiply-adds: the
    same values): four lanes in one register. */
template <typename Engine>
[[gnu::target ("avx2")]] [[gnu::noinline]] void
renderRunWide (OscillatorUnit& unit, const typename Engine::StateRun& run, int n, double* x) noexcept
{
    Engine::renderRun (unit, run, n, x);
}
#endif

// The frame stages every sample of a run before it renders them, which GCC
// cannot follow from the run's declaration to these calls.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
/** An engine's renderStateRun: its renderRun, in AVX2 instructions where wide is set. */
template <typename Engine>
inline void
renderStagedRun (OscillatorUnit& unit, const typename Engine::StateRun& run, int n, double* x, bool wide) noexcept
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (wide)
    {
        renderRunWide<Engine> (unit, run, n, x);
        return;
    }
#endif
    (void) wide;
    renderRunBaseline<Engine> (unit, run, n, x);
}
#pragma GCC diagnostic pop

} // namespace velmor::architecture
