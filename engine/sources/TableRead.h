#pragma once

#include <algorithm>
#include <cmath>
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

/** Reads a 2049-entry cycle row at a phase in cycles with linear
    interpolation; the last entry repeats the first, so no modulo is needed. */
inline float readTableRow (const float* row, double phase) noexcept
{
    constexpr int steps = 2048;
    const double s = wrapPhaseUnit (phase) * steps;
    const int i = std::min (static_cast<int> (s), steps - 1);
    const float a = row[i];
    return a + (row[i + 1] - a) * static_cast<float> (s - i);
}

} // namespace velmor
