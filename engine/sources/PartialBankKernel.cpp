#include "engine/sources/PartialBankKernel.h"

#include "engine/sources/CycleSine.h"
#include "engine/sources/ModelLanes.h"

#include <cstring>

namespace velmor
{

namespace
{

using modelwave::FloatLanes;
using modelwave::laneCount;
using modelwave::Lanes;

/** Partials at or above this many cycles per sample are silent. */
constexpr double silentIncrement = 0.49;
/** The modal bank fades a partial over the last 0.05 cycles per sample below that. */
constexpr double modalFadeSpan = 0.05;
/** A decayed modal amplitude below this snaps to 0. */
constexpr float decayFloor = 1.0e-15f;

template <typename L>
[[gnu::always_inline]] inline L loadDoubles (const double* p) noexcept
{
    if constexpr (modelwave::isLanes<L>)
    {
        Lanes v;
        std::memcpy (&v, p, sizeof v);
        return v;
    }
    else
        return *p;
}

template <typename L>
[[gnu::always_inline]] inline void storeDoubles (double* p, L v) noexcept
{
    if constexpr (modelwave::isLanes<L>)
        std::memcpy (p, &v, sizeof v);
    else
        *p = v;
}

template <typename L>
[[gnu::always_inline]] inline L loadFloats (const float* p) noexcept
{
    if constexpr (modelwave::isLanes<L>)
    {
        FloatLanes v;
        std::memcpy (&v, p, sizeof v);
        return modelwave::widen<L> (v);
    }
    else
        return static_cast<double> (*p);
}

template <typename L>
[[gnu::always_inline]] inline void storeFloats (float* p, L v) noexcept
{
    if constexpr (modelwave::isLanes<L>)
    {
        const FloatLanes f = modelwave::narrow<L> (v);
        std::memcpy (p, &f, sizeof f);
    }
    else
        *p = static_cast<float> (v);
}

template <typename L>
[[gnu::always_inline]] inline L fracOf (L x) noexcept
{
    return x - modelwave::floorOf (x);
}

template <typename L>
[[gnu::always_inline]] inline L absOf (L x) noexcept
{
    return modelwave::select<L> (x < 0.0, -x, x);
}

/** Partials j .. j + lanes of the general bank, their sums added to mid and side. */
template <typename L>
[[gnu::always_inline]] inline void partialStep (const PartialRun& r, int j, L& mid, L& side) noexcept
{
    L ratio = loadFloats<L> (r.ratio + j) + r.ratioOffset;
    if (r.window != nullptr)
        ratio = ratio + r.windowScale * loadFloats<L> (r.window + j);
    const L k = ratio * r.increment;
    const L phase = loadDoubles<L> (r.phases + j);
    const L sine = modelwave::sinCycle (fracOf (ratio * r.offset + phase));
    const L v = modelwave::select<L> (absOf (k) < silentIncrement, sine * loadFloats<L> (r.amplitude + j), L{});
    mid = mid + (r.midWeight != nullptr ? v * loadFloats<L> (r.midWeight + j) : v);
    if (r.sideWeight != nullptr)
        side = side + v * loadFloats<L> (r.sideWeight + j);
    storeDoubles<L> (r.phases + j, fracOf (phase + k));
}

template <typename L>
[[gnu::always_inline]] inline void modalStep (const ModalRun& r, int j, L& mid, L& side) noexcept
{
    const L ratio = loadFloats<L> (r.ratio + j);
    const L k = ratio * r.increment;
    const L phase = loadDoubles<L> (r.phases + j);
    const L a = loadFloats<L> (r.amplitude + j);
    const L fade = (silentIncrement - k) * (1.0 / modalFadeSpan);
    const L gain = modelwave::select<L> (fade > 1.0, modelwave::splat<L> (1.0), fade);
    const L sine = modelwave::sinCycle (fracOf (ratio * r.offset + phase));
    const L v = modelwave::select<L> (k < silentIncrement, sine * a * gain, L{});
    mid = mid + v;
    side = side + v * loadFloats<L> (r.sideWeight + j);
    storeDoubles<L> (r.phases + j, fracOf (phase + k));
    const L decayed = a * loadFloats<L> (r.decay + j);
    storeFloats<L> (r.amplitude + j, modelwave::select<L> (decayed < decayFloor, L{}, decayed));
}

/** Four partials at a time, then the rest one by one; the lane sums add pairwise. */
template <typename Run, typename Step>
[[gnu::always_inline]] inline PartialSums renderInLanes (const Run& run, Step step) noexcept
{
    // A local copy: the phase stores cannot alias it, so its pointers and
    // factors stay in registers through the loop.
    const Run r = run;
    Lanes mid{}, side{};
    int j = 0;
    for (; j + laneCount <= r.count; j += laneCount)
        step (r, j, mid, side);
    double m = (mid[0] + mid[1]) + (mid[2] + mid[3]);
    double s = (side[0] + side[1]) + (side[2] + side[3]);
    for (; j < r.count; ++j)
        step (r, j, m, s);
    return { m, s };
}

struct PartialStepper
{
    template <typename L>
    [[gnu::always_inline]] void operator() (const PartialRun& r, int j, L& mid, L& side) const noexcept
    {
        partialStep<L> (r, j, mid, side);
    }
};

struct ModalStepper
{
    template <typename L>
    [[gnu::always_inline]] void operator() (const ModalRun& r, int j, L& mid, L& side) const noexcept
    {
        modalStep<L> (r, j, mid, side);
    }
};

template <typename Run, typename Step>
[[gnu::noinline]] PartialSums renderBaseline (const Run& r) noexcept
{
    return renderInLanes (r, Step{});
}

#if defined(__x86_64__) && defined(__GNUC__)
/** The same loop in AVX2 instructions (without fused multiply-adds: the same values). */
template <typename Run, typename Step>
[[gnu::target ("avx2")]] [[gnu::noinline]] PartialSums renderWide (const Run& r) noexcept
{
    return renderInLanes (r, Step{});
}
#endif

} // namespace

namespace modelframe
{
bool wideSamplesAvailable() noexcept; // OscillatorUnitModel.cpp
}

namespace
{
template <typename Run, typename Step>
PartialSums renderRun (const Run& run) noexcept
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (modelframe::wideSamplesAvailable())
        return renderWide<Run, Step> (run);
#endif
    return renderBaseline<Run, Step> (run);
}
} // namespace

PartialSums renderPartialRun (const PartialRun& run) noexcept
{
    return renderRun<PartialRun, PartialStepper> (run);
}

PartialSums renderModalRun (const ModalRun& run) noexcept
{
    return renderRun<ModalRun, ModalStepper> (run);
}

} // namespace velmor
