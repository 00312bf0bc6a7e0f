#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace velmor
{

/** floor() without a library call: the baseline x86-64 target has no
    rounding instruction, and the table readers floor several times per
    sample. Exact for every double (values of 2^52 and above are already
    whole; NaN passes through). */
inline double floorFast (double x) noexcept
{
    constexpr double firstWholeOnly = 4503599627370496.0; // 2^52
    if (!(std::abs (x) < firstWholeOnly))
        return x;
    const auto t = static_cast<double> (static_cast<int64_t> (x));
    return t > x ? t - 1.0 : t;
}

/** A phase wrapped into [0, 1). */
inline double wrapPhaseUnit (double phase) noexcept
{
    double p = phase - floorFast (phase);
    if (p < 0.0)
        p += 1.0;
    return p;
}

/** wrapPhaseUnit, with the floor skipped for a phase already in [0, 1)
    (the usual case: the result is then the phase itself). */
inline double wrapPhaseUnitQuick (double phase) noexcept
{
    return (phase >= 0.0 && phase < 1.0) ? phase : wrapPhaseUnit (phase);
}

/** True for a phase in [0, 1), +0 included and -0 not: one integer compare
    of the bit pattern (every negative value, -0 and NaN compare above 1). */
inline bool isUnitPhase (double phase) noexcept
{
    return std::bit_cast<uint64_t> (phase) < std::bit_cast<uint64_t> (1.0);
}

/** A phase moved into [0, 1] by its floor when it lies outside [0, 1) (the
    result may round to 1 for a tiny negative phase). */
inline double wrapUnitPhase (double p) noexcept
{
    if (p < 0.0 || p >= 1.0)
    {
        p -= floorFast (p);
        if (p < 0.0)
            p += 1.0;
    }
    return p;
}

/** The step index and interpolation weight of a wrapped phase (0..1, both
    ends included) in a row of 2^n steps. The index is masked into the row,
    so even a NaN phase reads inside it. */
struct TableStep
{
    int index;
    float weight;
};

template <int steps>
inline TableStep tableStepOf (double wrappedPhase) noexcept
{
    static_assert ((steps & (steps - 1)) == 0, "row lengths are powers of two");
    const double s = wrappedPhase * steps;
    const int i = std::min (static_cast<int> (s), steps - 1);
    return { i & (steps - 1), static_cast<float> (s - i) };
}

/** tableStepOf for a phase that wrapPhaseUnitQuick gave: in [0, 1) or NaN.
    There the step never reaches the row's end, so the clamp is left out and
    the step is the same. */
template <int steps>
inline TableStep tableStepOfUnitPhase (double wrappedPhase) noexcept
{
    static_assert ((steps & (steps - 1)) == 0, "row lengths are powers of two");
    const double s = wrappedPhase * steps;
    const int i = static_cast<int> (s);
    return { i & (steps - 1), static_cast<float> (s - i) };
}

/** A TableStep whose index is already the width of an address. */
struct RowStep
{
    std::ptrdiff_t index;
    float weight;
};

/** tableStepOfUnitPhase for a phase known to lie in [0, 1) (never NaN): the
    index is inside the row already, so it needs no mask either, and it is
    converted at full width (the same whole number below 2^31). */
template <int steps>
inline RowStep tableStepOfInRangePhase (double phase) noexcept
{
    static_assert ((steps & (steps - 1)) == 0, "row lengths are powers of two");
    const double s = phase * steps;
    const auto i = static_cast<std::ptrdiff_t> (s);
    return { i, static_cast<float> (s - static_cast<double> (i)) };
}

/** A row read with linear interpolation at a step. */
template <typename Step>
inline float interpolateRow (const float* row, Step step) noexcept
{
    const float a = row[step.index];
    return a + (row[step.index + 1] - a) * step.weight;
}

/** Reads a 2049-entry cycle row at a phase in cycles with linear
    interpolation; the last entry repeats the first, so no modulo is needed. */
inline float readTableRow (const float* row, double phase) noexcept
{
    constexpr int steps = 2048;
    const auto [i, t] = tableStepOf<steps> (wrapPhaseUnitQuick (phase));
    const float a = row[i];
    return a + (row[i + 1] - a) * t;
}

} // namespace velmor
