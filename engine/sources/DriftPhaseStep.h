#pragma once

#include "engine/sources/BinadeStretch.h"
#include "engine/sources/TableRead.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace velmor
{

/** One sample's step of a unit's four drift phases, shared by its render
    roads and its unheard advance. */
inline void stepDriftPhases (std::array<double, 4>& driftPhases, const std::array<double, 4>& driftIncrements) noexcept
{
    // Each phase steps by its increment and drops by 1 once it reaches 1;
    // x - 0.0 is x for every double, so the branch-free form is the same step.
#if defined(__GNUC__)
    using DoublePair = double __attribute__ ((vector_size (16)));
    using MaskPair = long long __attribute__ ((vector_size (16)));
    constexpr DoublePair one{ 1.0, 1.0 };
    DoublePair low, high, stepLow, stepHigh;
    std::memcpy (&low, &driftPhases[0], sizeof low);
    std::memcpy (&high, &driftPhases[2], sizeof high);
    std::memcpy (&stepLow, &driftIncrements[0], sizeof stepLow);
    std::memcpy (&stepHigh, &driftIncrements[2], sizeof stepHigh);
    low += stepLow;
    high += stepHigh;
    low -= reinterpret_cast<DoublePair> ((low >= one) & reinterpret_cast<MaskPair> (one));
    high -= reinterpret_cast<DoublePair> ((high >= one) & reinterpret_cast<MaskPair> (one));
    std::memcpy (&driftPhases[0], &low, sizeof low);
    std::memcpy (&driftPhases[2], &high, sizeof high);
#else
    for (size_t i = 0; i < driftPhases.size(); ++i)
    {
        const double x = driftPhases[i] + driftIncrements[i];
        driftPhases[i] = x - (x >= 1.0 ? 1.0 : 0.0);
    }
#endif
}

/** The drift curve of a unit's four drift phases at DRIFT amount (driftCurve,
    SourceReaders.h), read from sine, the table lookupSine reads: inline, so
    that a per-sample loop takes the table once and calls nothing. Two slow
    sines, joined by two more as the amount passes 3. */
[[gnu::always_inline]] inline float
driftCurveOn (const float* sine, double phaseA, double phaseB, double phaseC, double phaseD, float amount) noexcept
{
    const float r = 0.65f * readTableRow (sine, phaseA) + 0.35f * readTableRow (sine, phaseB);
    if (!(amount > 3.0f))
        return r;

    const float h = std::clamp ((amount - 3.0f) / 9.0f, 0.0f, 1.0f);
    const float r2 = 0.65f * readTableRow (sine, phaseC) + 0.35f * readTableRow (sine, phaseD);
    return r + (r2 - r) * 0.85f * h * h * (3.0f - 2.0f * h);
}

/** True when n steps of stepDriftPhases provably leave every phase below 1,
    so that each step is the addition alone. Each addition of a phase below 1
    rounds by at most 2^-53, so the phases stay below x + n (d + 2^-53); the
    test asks for x + n (d + 2^-48) < 1 in rounded arithmetic, with margin
    to spare for its own rounding. Needs 0 <= x and 0 <= d < 1. */
inline bool driftPhasesStayBelowOne (const std::array<double, 4>& driftPhases,
                                     const std::array<double, 4>& driftIncrements,
                                     int n) noexcept
{
    constexpr double margin = 0x1p-48;
#if defined(__GNUC__)
    // The same test two phases at a time.
    using DoublePair = double __attribute__ ((vector_size (16)));
    using MaskPair = long long __attribute__ ((vector_size (16)));
    constexpr DoublePair zero{ 0.0, 0.0 };
    constexpr DoublePair one{ 1.0, 1.0 };
    constexpr DoublePair margins{ margin, margin };
    const auto count = static_cast<double> (n);
    const DoublePair counts{ count, count };
    DoublePair low, high, stepLow, stepHigh;
    std::memcpy (&low, &driftPhases[0], sizeof low);
    std::memcpy (&high, &driftPhases[2], sizeof high);
    std::memcpy (&stepLow, &driftIncrements[0], sizeof stepLow);
    std::memcpy (&stepHigh, &driftIncrements[2], sizeof stepHigh);
    const MaskPair belowLow =
        (stepLow >= zero) & (stepLow < one) & (low >= zero) & (low < one - counts * (stepLow + margins));
    const MaskPair belowHigh =
        (stepHigh >= zero) & (stepHigh < one) & (high >= zero) & (high < one - counts * (stepHigh + margins));
    const MaskPair below = belowLow & belowHigh;
    return (below[0] & below[1]) != 0;
#else
    bool below = true;
    for (size_t i = 0; i < driftPhases.size(); ++i)
    {
        const double d = driftIncrements[i];
        const double x = driftPhases[i];
        const double limit = 1.0 - static_cast<double> (n) * (d + margin);
        below = below & (d >= 0.0) & (d < 1.0) & (x >= 0.0) & (x < limit);
    }
    return below;
#endif
}

/** True when n steps of phase += increment provably leave a phase below 1
    (the same bound as driftPhasesStayBelowOne, for one phase): each step is
    then the addition alone, with no wrap. */
inline bool unitPhaseStaysBelowOne (double phase, double increment, int n) noexcept
{
    constexpr double margin = 0x1p-48;
    return increment >= 0.0 && increment < 1.0 && phase >= 0.0 &&
           phase < 1.0 - static_cast<double> (n) * (increment + margin);
}

/** A guess at the longest run, up to n steps, over which the phase stays
    below 1 (0 when not even one step is likely to): a guess only, to be
    proven with unitPhaseStaysBelowOne. NaN and steps outside [0, 1) give 0. */
inline int stepsBelowOneGuess (double phase, double increment, int n) noexcept
{
    constexpr double margin = 0x1p-48;
    if (!(increment >= 0.0 && increment < 1.0 && phase >= 0.0 && phase < 1.0))
        return 0;
    const double steps = (1.0 - phase) / (increment + margin) - 1.0;
    return steps >= static_cast<double> (n) ? n : (steps >= 1.0 ? static_cast<int> (steps) : 0);
}

/** The smallest stepsBelowOneGuess of the four drift phases: a guess at
    the longest run, up to n steps, that driftPhasesStayBelowOne proves. */
inline int driftStepsBelowOneGuess (const std::array<double, 4>& driftPhases,
                                    const std::array<double, 4>& driftIncrements,
                                    int n) noexcept
{
    for (size_t i = 0; i < driftPhases.size(); ++i)
        n = stepsBelowOneGuess (driftPhases[i], driftIncrements[i], n);
    return n;
}

namespace driftstretch
{

#if defined(__GNUC__)
using DoublePair = double __attribute__ ((vector_size (16)));
using BitsPair = long long __attribute__ ((vector_size (16)));

/** n steps of two drift phases as one binade stretch each, in double
    arithmetic on two lanes (the case of BinadeStretch that every lane of a
    run far from its binade's end meets); true when both lanes hold it, and
    then next holds the phases after the n steps. Lane by lane, with x in
    [2^-64, 1), e its binade, u = 2^(e - 52) its unit and d in
    [2^-1022, 1):
    - lowest = 2^e is x's exponent bits alone, u = lowest 2^-52 and
      1/u = 2^(52 - e) (the exponent field 2046 minus u's): powers of two.
    - m = d (1/u) = d / u exactly (a power-of-two scaling, no overflow).
    - For 0 <= m < 2^51, k = (m + 2^52) - 2^52 is m rounded to the nearest
      integer (the sum lies in [2^52, 2^53), whose unit is 1; the difference
      is exact), and m - k is exact; |m - k| = 1/2 is the halfway case,
      turned down. Else q = k and step = k u exactly.
    - After n steps the phase is x + n step, exactly, while it stays below
      2^(e+1) (BinadeStretch, steps 3 and 4); the test x + n step < 2^(e+1)
      in rounded arithmetic says just that: where n q < 2^53 both the
      product and the sum are exact (the sum a multiple of u below 2^(e+1)
      or at least 2^(e+1)); where n q >= 2^53 the product rounds to at
      least 2^53 u = 2^(e+2) and the sum fails the test as it should. */
[[gnu::always_inline]] inline bool twoLanesInStretch (DoublePair x, DoublePair d, double n, DoublePair& next) noexcept
{
    constexpr DoublePair one{ 1.0, 1.0 };
    constexpr DoublePair lowestPhase{ 0x1p-64, 0x1p-64 };
    constexpr DoublePair lowestStep{ 0x1p-1022, 0x1p-1022 };
    constexpr DoublePair unitScale{ 0x1p-52, 0x1p-52 };
    constexpr DoublePair largestMultiple{ 0x1p51, 0x1p51 };
    constexpr DoublePair roundingOffset{ 0x1p52, 0x1p52 };
    constexpr DoublePair half{ 0.5, 0.5 };
    constexpr BitsPair exponentBits{ 0x7ff0000000000000ll, 0x7ff0000000000000ll };
    constexpr BitsPair inverseField{ 2046ll << 52, 2046ll << 52 };

    const BitsPair inRange = (x >= lowestPhase) & (x < one) & (d >= lowestStep) & (d < one);
    const auto lowest = reinterpret_cast<DoublePair> (reinterpret_cast<BitsPair> (x) & exponentBits);
    const DoublePair unit = lowest * unitScale;
    const auto inverseUnit = reinterpret_cast<DoublePair> (inverseField - reinterpret_cast<BitsPair> (unit));
    const DoublePair m = d * inverseUnit;
    const DoublePair k = (m + roundingOffset) - roundingOffset;
    const DoublePair off = m - k;
    const BitsPair rounds = (m < largestMultiple) & (off != half) & (off != -half);
    const DoublePair steps = DoublePair{ n, n };
    const DoublePair after = x + steps * (k * unit);
    const BitsPair holds = inRange & rounds & (after < lowest + lowest);
    next = after;
    return (holds[0] & holds[1]) != 0;
}
#endif

} // namespace driftstretch

/** n steps of stepDriftPhases. The four phases step apart from each other:
    where each lane's n steps are one binade stretch (the common case) they
    take one step together, else each lane steps alone, in binade stretches
    of one step each where the closed form holds (stepDriftLaneBy), the
    steps between them one by one. */
inline void
stepDriftPhasesBy (std::array<double, 4>& driftPhases, const std::array<double, 4>& driftIncrements, int n) noexcept
{
    if (n <= 0)
        return;
#if defined(__GNUC__)
    using driftstretch::DoublePair;
    DoublePair low, high, stepLow, stepHigh, nextLow, nextHigh;
    std::memcpy (&low, &driftPhases[0], sizeof low);
    std::memcpy (&high, &driftPhases[2], sizeof high);
    std::memcpy (&stepLow, &driftIncrements[0], sizeof stepLow);
    std::memcpy (&stepHigh, &driftIncrements[2], sizeof stepHigh);
    const auto count = static_cast<double> (n);
    const bool lowHolds = driftstretch::twoLanesInStretch (low, stepLow, count, nextLow);
    const bool highHolds = driftstretch::twoLanesInStretch (high, stepHigh, count, nextHigh);
    if (lowHolds & highHolds)
    {
        std::memcpy (&driftPhases[0], &nextLow, sizeof nextLow);
        std::memcpy (&driftPhases[2], &nextHigh, sizeof nextHigh);
        return;
    }
#endif
    for (size_t i = 0; i < driftPhases.size(); ++i)
        driftPhases[i] = stepDriftLaneBy (driftPhases[i], driftIncrements[i], n);
}

#if defined(__GNUC__) && defined(__x86_64__)
#define VELMOR_DRIFT_STEP_WIDE 1
namespace driftstretch
{

using DoubleFour = double __attribute__ ((vector_size (32)));
using BitsFour = long long __attribute__ ((vector_size (32)));

/** twoLanesInStretch on all four lanes in one register, for code built for
    AVX: every lane takes the same operations, so the verdict and the phases
    are the same. */
[[gnu::target ("avx")]] [[gnu::always_inline]] inline bool
fourLanesInStretch (DoubleFour x, DoubleFour d, double n, DoubleFour& next) noexcept
{
    constexpr DoubleFour one{ 1.0, 1.0, 1.0, 1.0 };
    constexpr DoubleFour lowestPhase{ 0x1p-64, 0x1p-64, 0x1p-64, 0x1p-64 };
    constexpr DoubleFour lowestStep{ 0x1p-1022, 0x1p-1022, 0x1p-1022, 0x1p-1022 };
    constexpr DoubleFour unitScale{ 0x1p-52, 0x1p-52, 0x1p-52, 0x1p-52 };
    constexpr DoubleFour largestMultiple{ 0x1p51, 0x1p51, 0x1p51, 0x1p51 };
    constexpr DoubleFour roundingOffset{ 0x1p52, 0x1p52, 0x1p52, 0x1p52 };
    constexpr DoubleFour half{ 0.5, 0.5, 0.5, 0.5 };
    constexpr long long exponent = 0x7ff0000000000000ll;
    constexpr long long inverse = 2046ll << 52;
    constexpr BitsFour exponentBits{ exponent, exponent, exponent, exponent };
    constexpr BitsFour inverseField{ inverse, inverse, inverse, inverse };

    const BitsFour inRange = (x >= lowestPhase) & (x < one) & (d >= lowestStep) & (d < one);
    const auto lowest = reinterpret_cast<DoubleFour> (reinterpret_cast<BitsFour> (x) & exponentBits);
    const DoubleFour unit = lowest * unitScale;
    const auto inverseUnit = reinterpret_cast<DoubleFour> (inverseField - reinterpret_cast<BitsFour> (unit));
    const DoubleFour m = d * inverseUnit;
    const DoubleFour k = (m + roundingOffset) - roundingOffset;
    const DoubleFour off = m - k;
    const BitsFour rounds = (m < largestMultiple) & (off != half) & (off != -half);
    const DoubleFour steps = DoubleFour{ n, n, n, n };
    const DoubleFour after = x + steps * (k * unit);
    const BitsFour holds = inRange & rounds & (after < lowest + lowest);
    next = after;
    return (holds[0] & holds[1] & holds[2] & holds[3]) != 0;
}

} // namespace driftstretch

/** stepDriftPhasesBy for code built for AVX: the four lanes' stretch in one
    register (fourLanesInStretch), else each lane alone as there. */
[[gnu::target ("avx")]] [[gnu::always_inline]] inline void
stepDriftPhasesByWide (std::array<double, 4>& driftPhases, const std::array<double, 4>& driftIncrements, int n) noexcept
{
    if (n <= 0)
        return;
    driftstretch::DoubleFour x, d, next;
    std::memcpy (&x, driftPhases.data(), sizeof x);
    std::memcpy (&d, driftIncrements.data(), sizeof d);
    if (driftstretch::fourLanesInStretch (x, d, static_cast<double> (n), next))
    {
        std::memcpy (driftPhases.data(), &next, sizeof next);
        return;
    }
    for (size_t i = 0; i < driftPhases.size(); ++i)
        driftPhases[i] = stepDriftLaneBy (driftPhases[i], driftIncrements[i], n);
}
#else
#define VELMOR_DRIFT_STEP_WIDE 0
#endif

} // namespace velmor
