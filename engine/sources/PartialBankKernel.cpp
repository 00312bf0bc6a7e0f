#include "engine/sources/PartialBankKernel.h"

#include "engine/sources/CycleSine.h"
#include "engine/sources/ModelLanes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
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

// Runs of samples --------------------------------------------------------------
//
// A block renders four partials (a group) over every sample of the run
// before the next four, each sample's four lane sums in a row of their own,
// so that a partial's ratio, amplitude, weights and phase stay in registers
// through the run. A sample's lane sums then take their groups' terms in
// the order renderInLanes adds them, the lanes add pairwise as there, and
// the partials past the last group follow one by one: every sum is the one
// the sample-by-sample run gives, bit for bit.
//
// A group whose values the run's bounds keep in range takes a shorter
// form of the same operations:
// - its phases lie in [0, 1) and its steps k in [0, 1), so a phase plus its
//   step lies in [0, 2), whose floor is 1 from 1 up and 0 below: the wrap
//   is the comparison's subtraction (as the frame's phase rows take it);
// - its sines read at x in [0, 1], where sinCycle's floor of x + 1/2 is a
//   comparison too (sinUnitCycle);
// - with every offset +0 a sine reads at its phase itself (a positive
//   ratio times +0 is +0, and a phase in [0, 1) plus +0 is that phase, its
//   own wrap).
// The bounds are taken with the operations the partial takes, rounded the
// same way, so they hold for every value the run makes. A group silent
// through the run (every step at or above 0.49) adds +0 at every sample,
// which leaves its sums as they are (a sum of terms from +0 is never -0),
// and only steps its phases; so does a modal group whose amplitudes are all
// 0 with finite sines, gains and weights.

/** Samples whose lane sums a block keeps at once. */
constexpr int blockRows = 64;
/** Below this the sines' arguments and the phases' sums have exact floors. */
constexpr double boundedMagnitude = 1073741824.0;

/** sinCycle for x in [0, 1]: x + 1/2 lies in [1/2, 3/2], whose floor is 1
    from 1 up and +0 below, as sinCycle's floorOf gives it. */
template <typename L>
[[gnu::always_inline]] inline L sinUnitCycle (L x) noexcept
{
    using namespace modelwave::cyclesine;
    using modelwave::select;
    const L r0 = x - select<L> (x + 0.5 >= 1.0, modelwave::splat<L> (1.0), L{});
    const L r = select<L> (r0 > 0.25, 0.5 - r0, select<L> (r0 < -0.25, -0.5 - r0, r0));
    const L t = r * r;
    return r * (c1 + t * (c3 + t * (c5 + t * (c7 + t * c9))));
}

/** A phase in [0, 1) past a step in [0, 1): fracOf (phase + k) there. */
template <typename L>
[[gnu::always_inline]] inline L plainWrap (L phase, L k) noexcept
{
    const L y = phase + k;
    return modelwave::select<L> (y >= 1.0, y - 1.0, y);
}

inline bool finiteValue (double x) noexcept
{
    return x - x == 0.0;
}

/** Every one of the four phases in [0, 1), none of them -0 or NaN. */
inline bool unitPhases (const double* p) noexcept
{
    constexpr uint64_t one = 0x3ff0000000000000u;
    for (int i = 0; i < laneCount; ++i)
    {
        uint64_t bits;
        std::memcpy (&bits, p + i, sizeof bits);
        if (bits >= one)
            return false;
    }
    return true;
}

/** The least and largest of four floats, false where one is not finite. */
inline bool floatRange (const float* v, double& lo, double& hi) noexcept
{
    lo = v[0];
    hi = v[0];
    for (int i = 0; i < laneCount; ++i)
    {
        const double x = v[i];
        if (!finiteValue (x))
            return false;
        lo = std::min (lo, x);
        hi = std::max (hi, x);
    }
    return true;
}

/** What holds for every sample of a run. */
struct RunBounds
{
    bool usable = true;      ///< every value finite, every increment at least +0
    bool offsetsZero = true; ///< every offset +0
    double leastIncrement = 0.0;
    double largestIncrement = 0.0;
    double largestOffset = 0.0;      ///< |offset|
    double largestRatioOffset = 0.0; ///< |ratio offset|
    double largestWindowScale = 0.0; ///< |window scale| where it applies
    /** The ratios move from sample to sample: the ratio offsets differ, or
        a window term applies. Otherwise every sample's ratio is the base
        plus fixedRatioOffset: the offset itself where every sample has the
        same, +0 where they are zeros of either sign (a positive base plus
        either zero is the base, and only groups of positive ratios take the
        shorter forms). */
    bool modulated = false;
    double fixedRatioOffset = 0.0;
    /** Every increment the same (bit for bit): the steps and gates hold. */
    bool uniformIncrement = true;
};

inline void takeIncrement (RunBounds& b, double k, int s) noexcept
{
    if (!finiteValue (k) || std::signbit (k))
        b.usable = false;
    b.leastIncrement = s == 0 ? k : std::min (b.leastIncrement, k);
    b.largestIncrement = std::max (b.largestIncrement, k);
}

inline void takeOffset (RunBounds& b, double e) noexcept
{
    if (!finiteValue (e))
        b.usable = false;
    uint64_t bits;
    std::memcpy (&bits, &e, sizeof bits);
    b.offsetsZero = b.offsetsZero && bits == 0;
    b.largestOffset = std::max (b.largestOffset, std::abs (e));
}

[[gnu::always_inline]] inline RunBounds partialRunBounds (const PartialBlock& b, int from, int n) noexcept
{
    RunBounds r;
    const uint64_t firstIncrement = std::bit_cast<uint64_t> (b.increments[from]);
    for (int s = from; s < from + n; ++s)
    {
        takeIncrement (r, b.increments[s], s - from);
        takeOffset (r, b.offsets[s]);
        r.uniformIncrement = r.uniformIncrement && std::bit_cast<uint64_t> (b.increments[s]) == firstIncrement;
    }
    if (b.ratioOffsets != nullptr)
    {
        const double first = b.ratioOffsets[from];
        r.fixedRatioOffset = first;
        for (int s = from; s < from + n; ++s)
        {
            const double o = b.ratioOffsets[s];
            r.usable = r.usable && finiteValue (o);
            r.largestRatioOffset = std::max (r.largestRatioOffset, std::abs (o));
            if (o != first)
                r.modulated = true;
            else if (std::bit_cast<uint64_t> (o) != std::bit_cast<uint64_t> (first))
                r.fixedRatioOffset = 0.0;
        }
    }
    if (b.window != nullptr)
        for (int s = from; s < from + n; ++s)
            if (const double w = b.windowScales[s]; w != 0.0)
            {
                r.modulated = true;
                r.usable = r.usable && finiteValue (w);
                r.largestWindowScale = std::max (r.largestWindowScale, std::abs (w));
            }
    return r;
}

enum class GroupForm
{
    general, ///< partialStep sample by sample
    bounded, ///< phases and steps in range: the shorter form
    silent,  ///< no sample sounds: the phases only step
};

/** The form group j takes through a run with these bounds; lo and hi bound its ratios. */
inline GroupForm groupForm (const RunBounds& r, const double* phases, double lo, double hi) noexcept
{
    if (!r.usable || !(lo > 0.0))
        return GroupForm::general;
    if (lo * r.leastIncrement >= silentIncrement)
        return GroupForm::silent;
    if (hi * r.largestIncrement < 1.0 && hi * r.largestOffset < boundedMagnitude && unitPhases (phases))
        return GroupForm::bounded;
    return GroupForm::general;
}

/** The PartialRun of sample s of a block. */
inline PartialRun sampleRun (const PartialBlock& b, int s) noexcept
{
    PartialRun r;
    r.phases = b.phases;
    r.ratio = b.ratio;
    r.ratioOffset = b.ratioOffsets != nullptr ? b.ratioOffsets[s] : 0.0;
    const bool windowed = b.window != nullptr && b.windowScales[s] != 0.0;
    r.window = windowed ? b.window : nullptr;
    r.windowScale = windowed ? b.windowScales[s] : 0.0;
    r.amplitude = b.amplitude;
    r.midWeight = b.midWeight;
    r.sideWeight = b.sideWeight;
    r.count = b.count;
    r.offset = b.offsets[s];
    r.increment = b.increments[s];
    return r;
}

/** Group j's ratio at sample s, from its base ratios (partialStep's order). */
template <bool modulated>
[[gnu::always_inline]] inline Lanes
groupRatio (const PartialBlock& b, const RunBounds& r, Lanes base, Lanes window, int s) noexcept
{
    if constexpr (!modulated)
        return base + r.fixedRatioOffset;
    else
    {
        Lanes ratio = base + (b.ratioOffsets != nullptr ? b.ratioOffsets[s] : 0.0);
        if (b.window != nullptr && b.windowScales[s] != 0.0)
            ratio = ratio + b.windowScales[s] * window;
        return ratio;
    }
}

/** One bounded group's values through a run (boundedGroups). */
template <bool weighted>
struct BoundedLanes
{
    Lanes base, window, amplitude, midWeight, sideWeight, phase, fixedRatio, fixedStep;
    modelwave::LaneMask fixedGate;
};

/** groups bounded groups from j (j, j + 4, ...) through samples from ..
    from + n, their terms added to the rows in the groups' order. Two
    groups side by side keep two phase chains apart, which the processor
    then steps at once. */
template <bool modulated, bool weighted, bool offsetsZero, bool uniformIncrement, int groups>
[[gnu::always_inline]] inline void
boundedGroups (const PartialBlock& b, const RunBounds& r, int j, int from, int n, Lanes* mid, Lanes* side) noexcept
{
    BoundedLanes<weighted> g[groups];
    for (int i = 0; i < groups; ++i)
    {
        const int at = j + i * laneCount;
        auto& q = g[i];
        q.base = loadFloats<Lanes> (b.ratio + at);
        q.window = b.window != nullptr ? loadFloats<Lanes> (b.window + at) : Lanes{};
        q.amplitude = loadFloats<Lanes> (b.amplitude + at);
        if constexpr (weighted)
        {
            q.midWeight = loadFloats<Lanes> (b.midWeight + at);
            q.sideWeight = loadFloats<Lanes> (b.sideWeight + at);
        }
        q.phase = loadDoubles<Lanes> (b.phases + at);
        q.fixedRatio = groupRatio<false> (b, r, q.base, q.window, 0);
        q.fixedStep = q.fixedRatio * b.increments[from];
        q.fixedGate = q.fixedStep < silentIncrement;
    }
    for (int m = 0; m < n; ++m)
    {
        const int s = from + m;
        Lanes midSum = mid[m];
        Lanes sideSum = side[m];
        for (int i = 0; i < groups; ++i)
        {
            auto& q = g[i];
            const Lanes ratio = modulated ? groupRatio<true> (b, r, q.base, q.window, s) : q.fixedRatio;
            const bool fixed = uniformIncrement && !modulated;
            const Lanes k = fixed ? q.fixedStep : ratio * b.increments[s];
            Lanes x = q.phase;
            if constexpr (!offsetsZero)
                x = fracOf (ratio * b.offsets[s] + q.phase);
            const Lanes sine = sinUnitCycle (x);
            const modelwave::LaneMask gate = fixed ? q.fixedGate : k < silentIncrement;
            const Lanes v = modelwave::select<Lanes> (gate, sine * q.amplitude, Lanes{});
            if constexpr (weighted)
            {
                midSum = midSum + v * q.midWeight;
                sideSum = sideSum + v * q.sideWeight;
            }
            else
                midSum = midSum + v;
            q.phase = plainWrap (q.phase, k);
        }
        mid[m] = midSum;
        if constexpr (weighted)
            side[m] = sideSum;
    }
    for (int i = 0; i < groups; ++i)
        storeDoubles<Lanes> (b.phases + j + i * laneCount, g[i].phase);
}

template <bool modulated, bool weighted, int groups>
[[gnu::always_inline]] inline void
boundedGroupsFor (const PartialBlock& b, const RunBounds& r, int j, int from, int n, Lanes* mid, Lanes* side) noexcept
{
    if (r.offsetsZero)
    {
        if (r.uniformIncrement)
            boundedGroups<modulated, weighted, true, true, groups> (b, r, j, from, n, mid, side);
        else
            boundedGroups<modulated, weighted, true, false, groups> (b, r, j, from, n, mid, side);
    }
    else if (r.uniformIncrement)
        boundedGroups<modulated, weighted, false, true, groups> (b, r, j, from, n, mid, side);
    else
        boundedGroups<modulated, weighted, false, false, groups> (b, r, j, from, n, mid, side);
}

/** A silent group's phases through the run. */
template <bool modulated>
[[gnu::always_inline]] inline void
silentGroup (const PartialBlock& b, const RunBounds& r, int j, int from, int n) noexcept
{
    const Lanes base = loadFloats<Lanes> (b.ratio + j);
    const Lanes window = b.window != nullptr ? loadFloats<Lanes> (b.window + j) : Lanes{};
    Lanes phase = loadDoubles<Lanes> (b.phases + j);
    const Lanes fixedRatio = groupRatio<false> (b, r, base, window, 0);
    for (int s = from; s < from + n; ++s)
    {
        const Lanes ratio = modulated ? groupRatio<true> (b, r, base, window, s) : fixedRatio;
        phase = fracOf (phase + ratio * b.increments[s]);
    }
    storeDoubles<Lanes> (b.phases + j, phase);
}

/** Four finite weights from j (or no weights): a silent term, +0, stays a zero through them. */
inline bool finiteWeights (const float* weights, int j) noexcept
{
    double lo = 0.0, hi = 0.0;
    return weights == nullptr || floatRange (weights + j, lo, hi);
}

/** The least and largest ratio group j takes in a run with these bounds; false where not finite. */
inline bool groupRatioRange (const PartialBlock& b, const RunBounds& r, int j, double& lo, double& hi) noexcept
{
    if (!floatRange (b.ratio + j, lo, hi))
        return false;
    if (b.ratioOffsets == nullptr && b.window == nullptr)
        return true;
    double windowLo = 0.0, windowHi = 0.0;
    if (b.window != nullptr && !floatRange (b.window + j, windowLo, windowHi))
        return false;
    const double windowTerm = r.largestWindowScale * std::max (std::abs (windowLo), std::abs (windowHi));
    lo = (lo - r.largestRatioOffset) - windowTerm;
    hi = (hi + r.largestRatioOffset) + windowTerm;
    return true;
}

template <bool modulated, bool weighted>
[[gnu::always_inline]] inline void
renderBlockRows (const PartialBlock& b, const RunBounds& r, int from, int n, double* midOut, double* sideOut) noexcept
{
    alignas (32) Lanes mid[blockRows];
    alignas (32) Lanes side[blockRows];
    for (int m = 0; m < n; ++m)
        mid[m] = side[m] = Lanes{};

    const auto formOf = [&] (int at)
    {
        double lo = 0.0, hi = 0.0;
        return groupRatioRange (b, r, at, lo, hi) ? groupForm (r, b.phases + at, lo, hi) : GroupForm::general;
    };
    int j = 0;
    GroupForm next = b.count >= laneCount ? formOf (0) : GroupForm::general;
    for (; j + laneCount <= b.count; j += laneCount)
    {
        const GroupForm form = next;
        next = j + 2 * laneCount <= b.count ? formOf (j + laneCount) : GroupForm::general;
        if (form == GroupForm::bounded && next == GroupForm::bounded)
        {
            boundedGroupsFor<modulated, weighted, 2> (b, r, j, from, n, mid, side);
            j += laneCount;
            next = j + 2 * laneCount <= b.count ? formOf (j + laneCount) : GroupForm::general;
        }
        else if (form == GroupForm::bounded)
            boundedGroupsFor<modulated, weighted, 1> (b, r, j, from, n, mid, side);
        else if (form == GroupForm::silent && finiteWeights (b.midWeight, j) && finiteWeights (b.sideWeight, j))
            silentGroup<modulated> (b, r, j, from, n);
        else
            for (int m = 0; m < n; ++m)
                partialStep<Lanes> (sampleRun (b, from + m), j, mid[m], side[m]);
    }

    const int tail = j;
    for (int m = 0; m < n; ++m)
    {
        midOut[from + m] = (mid[m][0] + mid[m][1]) + (mid[m][2] + mid[m][3]);
        const double sideSum = (side[m][0] + side[m][1]) + (side[m][2] + side[m][3]);
        if (sideOut != nullptr)
            sideOut[from + m] = sideSum;
    }
    for (j = tail; j < b.count; ++j)
        for (int m = 0; m < n; ++m)
        {
            double sideSum = sideOut != nullptr ? sideOut[from + m] : 0.0;
            partialStep<double> (sampleRun (b, from + m), j, midOut[from + m], sideSum);
            if (sideOut != nullptr)
                sideOut[from + m] = sideSum;
        }
}

template <bool weighted>
[[gnu::always_inline]] inline void renderBlockAs (const PartialBlock& b, double* mid, double* side) noexcept
{
    for (int from = 0; from < b.samples; from += blockRows)
    {
        const int n = std::min (blockRows, b.samples - from);
        const RunBounds r = partialRunBounds (b, from, n);
        if (r.modulated)
            renderBlockRows<true, weighted> (b, r, from, n, mid, side);
        else
            renderBlockRows<false, weighted> (b, r, from, n, mid, side);
    }
}

/** The block in its form for its arrays: the weights come as a pair in the
    designs (both or neither); any other mix takes the general steps. */
[[gnu::always_inline]] inline void renderBlockIn (const PartialBlock& b, double* mid, double* side) noexcept
{
    if (b.midWeight != nullptr && b.sideWeight != nullptr)
        renderBlockAs<true> (b, mid, side);
    else if (b.midWeight == nullptr && b.sideWeight == nullptr)
        renderBlockAs<false> (b, mid, side);
    else
        for (int s = 0; s < b.samples; ++s)
        {
            const PartialSums sums = renderInLanes (sampleRun (b, s), PartialStepper{});
            mid[s] = sums.mid;
            if (side != nullptr)
                side[s] = sums.side;
        }
}

struct PartialBlockIn
{
    [[gnu::always_inline]] void operator() (const PartialBlock& b, double* mid, double* side) const noexcept
    {
        renderBlockIn (b, mid, side);
    }
};

// The modal bank's runs ----------------------------------------------------------

inline ModalRun modalSampleRun (const ModalBlock& b, int s) noexcept
{
    ModalRun r;
    r.phases = b.phases;
    r.ratio = b.ratio;
    r.amplitude = b.amplitude;
    r.decay = b.decay;
    r.sideWeight = b.sideWeight;
    r.count = b.count;
    r.offset = b.offset;
    r.increment = b.increments[s];
    return r;
}

/** Four zero amplitudes whose decays keep them 0 and whose side weights are finite. */
inline bool silentAmplitudes (const ModalBlock& b, int j) noexcept
{
    for (int i = j; i < j + laneCount; ++i)
    {
        uint32_t bits;
        std::memcpy (&bits, b.amplitude + i, sizeof bits);
        if (bits != 0 || !finiteValue (b.decay[i]) || !finiteValue (b.sideWeight[i]))
            return false;
    }
    return true;
}

/** A bounded modal group through the run (modalStep's operations in its order). */
template <bool offsetZero>
[[gnu::always_inline]] inline void
boundedModalGroup (const ModalBlock& b, int j, int from, int n, bool sounding, Lanes* mid, Lanes* side) noexcept
{
    const Lanes ratio = loadFloats<Lanes> (b.ratio + j);
    const Lanes decay = loadFloats<Lanes> (b.decay + j);
    const Lanes sideWeight = loadFloats<Lanes> (b.sideWeight + j);
    Lanes phase = loadDoubles<Lanes> (b.phases + j);
    if (!sounding)
    {
        for (int s = from; s < from + n; ++s)
            phase = plainWrap (phase, ratio * b.increments[s]);
        storeDoubles<Lanes> (b.phases + j, phase);
        return;
    }
    Lanes a = loadFloats<Lanes> (b.amplitude + j);
    for (int m = 0; m < n; ++m)
    {
        const Lanes k = ratio * b.increments[from + m];
        const Lanes fade = (silentIncrement - k) * (1.0 / modalFadeSpan);
        const Lanes gain = modelwave::select<Lanes> (fade > 1.0, modelwave::splat<Lanes> (1.0), fade);
        Lanes x = phase;
        if constexpr (!offsetZero)
            x = fracOf (ratio * b.offset + phase);
        const Lanes sine = sinUnitCycle (x);
        const Lanes v = modelwave::select<Lanes> (k < silentIncrement, sine * a * gain, Lanes{});
        mid[m] = mid[m] + v;
        side[m] = side[m] + v * sideWeight;
        phase = plainWrap (phase, k);
        const Lanes decayed = a * decay;
        a = modelwave::widen<Lanes> (
            modelwave::narrow<Lanes> (modelwave::select<Lanes> (decayed < decayFloor, Lanes{}, decayed)));
    }
    storeDoubles<Lanes> (b.phases + j, phase);
    storeFloats<Lanes> (b.amplitude + j, a);
}

/** A modal group silent through the run (every step at or above 0.49): its
    terms are +0, so only its phases step and its amplitudes decay. */
[[gnu::always_inline]] inline void silentModalGroup (const ModalBlock& b, int j, int from, int n) noexcept
{
    const Lanes ratio = loadFloats<Lanes> (b.ratio + j);
    const Lanes decay = loadFloats<Lanes> (b.decay + j);
    Lanes phase = loadDoubles<Lanes> (b.phases + j);
    Lanes a = loadFloats<Lanes> (b.amplitude + j);
    for (int s = from; s < from + n; ++s)
    {
        phase = fracOf (phase + ratio * b.increments[s]);
        const Lanes decayed = a * decay;
        a = modelwave::widen<Lanes> (
            modelwave::narrow<Lanes> (modelwave::select<Lanes> (decayed < decayFloor, Lanes{}, decayed)));
    }
    storeDoubles<Lanes> (b.phases + j, phase);
    storeFloats<Lanes> (b.amplitude + j, a);
}

[[gnu::always_inline]] inline void
renderModalRows (const ModalBlock& b, int from, int n, double* midOut, double* sideOut) noexcept
{
    RunBounds r;
    for (int s = from; s < from + n; ++s)
        takeIncrement (r, b.increments[s], s - from);
    takeOffset (r, b.offset);

    alignas (32) Lanes mid[blockRows];
    alignas (32) Lanes side[blockRows];
    for (int m = 0; m < n; ++m)
        mid[m] = side[m] = Lanes{};

    int j = 0;
    for (; j + laneCount <= b.count; j += laneCount)
    {
        double lo = 0.0, hi = 0.0;
        const bool ranged = floatRange (b.ratio + j, lo, hi) && r.usable && lo > 0.0;
        const bool bounded = ranged && hi * r.largestIncrement < 1.0 && hi * r.largestOffset < boundedMagnitude &&
                             unitPhases (b.phases + j);
        if (ranged && lo * r.leastIncrement >= silentIncrement && finiteWeights (b.sideWeight, j))
            silentModalGroup (b, j, from, n);
        else if (bounded)
        {
            const bool sounding = !silentAmplitudes (b, j);
            if (r.offsetsZero)
                boundedModalGroup<true> (b, j, from, n, sounding, mid, side);
            else
                boundedModalGroup<false> (b, j, from, n, sounding, mid, side);
        }
        else
            for (int m = 0; m < n; ++m)
                modalStep<Lanes> (modalSampleRun (b, from + m), j, mid[m], side[m]);
    }

    const int tail = j;
    for (int m = 0; m < n; ++m)
    {
        midOut[from + m] = (mid[m][0] + mid[m][1]) + (mid[m][2] + mid[m][3]);
        sideOut[from + m] = (side[m][0] + side[m][1]) + (side[m][2] + side[m][3]);
    }
    for (j = tail; j < b.count; ++j)
        for (int m = 0; m < n; ++m)
            modalStep<double> (modalSampleRun (b, from + m), j, midOut[from + m], sideOut[from + m]);
}

[[gnu::always_inline]] inline void renderModalIn (const ModalBlock& b, double* mid, double* side) noexcept
{
    for (int from = 0; from < b.samples; from += blockRows)
        renderModalRows (b, from, std::min (blockRows, b.samples - from), mid, side);
}

struct ModalBlockIn
{
    [[gnu::always_inline]] void operator() (const ModalBlock& b, double* mid, double* side) const noexcept
    {
        renderModalIn (b, mid, side);
    }
};

/** A block's runs in the baseline instructions. */
template <typename Block, typename In>
[[gnu::noinline]] void renderBlockBaseline (const Block& b, double* mid, double* side) noexcept
{
    In{}(b, mid, side);
}

#if defined(__x86_64__) && defined(__GNUC__)
/** The same runs in AVX2 instructions (without fused multiply-adds: the same values). */
template <typename Block, typename In>
[[gnu::target ("avx2")]] [[gnu::noinline]] void renderBlockWide (const Block& b, double* mid, double* side) noexcept
{
    In{}(b, mid, side);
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

namespace
{
template <typename Block, typename In>
void renderBlockOf (const Block& block, double* mid, double* side) noexcept
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (modelframe::wideSamplesAvailable())
    {
        renderBlockWide<Block, In> (block, mid, side);
        return;
    }
#endif
    renderBlockBaseline<Block, In> (block, mid, side);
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

void renderPartialBlock (const PartialBlock& block, double* mid, double* side) noexcept
{
    // One sample takes the sample's own loop, whose preparation is shorter.
    if (block.samples == 1)
    {
        const PartialSums sums = renderPartialRun (sampleRun (block, 0));
        mid[0] = sums.mid;
        if (side != nullptr)
            side[0] = sums.side;
        return;
    }
    renderBlockOf<PartialBlock, PartialBlockIn> (block, mid, side);
}

void renderModalBlock (const ModalBlock& block, double* mid, double* side) noexcept
{
    if (block.samples == 1)
    {
        const PartialSums sums = renderModalRun (modalSampleRun (block, 0));
        mid[0] = sums.mid;
        side[0] = sums.side;
        return;
    }
    renderBlockOf<ModalBlock, ModalBlockIn> (block, mid, side);
}

} // namespace velmor
