#pragma once

#include "engine/sources/HalfbandOversampler2x.h"

namespace velmor
{

/** Runs one sample through a function at four times the rate: the outer 2x
    stage upsamples to two samples, the inner stage upsamples each of them
    (first first) to two more, the four are shaped, the inner stage decimates
    each shaped pair and the outer stage decimates the two results. One pair
    of stages serves one channel. Real-time safe. */
template <typename Shape>
float processFourTimesOversampled (HalfbandOversampler2x& outer,
                                   HalfbandOversampler2x& inner,
                                   float x,
                                   Shape&& shape) noexcept
{
    double first = 0.0, second = 0.0;
    outer.upsample (static_cast<double> (x), first, second);

    double a = 0.0, b = 0.0, c = 0.0, d = 0.0;
    inner.upsample (first, a, b);
    inner.upsample (second, c, d);

    const auto shaped = [&shape] (double v) { return static_cast<double> (shape (static_cast<float> (v))); };
    const double firstDown = inner.downsample (shaped (a), shaped (b));
    const double secondDown = inner.downsample (shaped (c), shaped (d));
    return static_cast<float> (outer.downsample (firstDown, secondDown));
}

} // namespace velmor
