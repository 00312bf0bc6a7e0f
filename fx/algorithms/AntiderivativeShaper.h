#pragma once

namespace velmor
{

/** The curves the branded stages shape with, each with its antiderivative. */
enum class ShaperCurve
{
    soft, ///< x / sqrt (1 + x^2)
    hard, ///< clamp (x, -1, 1)
    sine  ///< sin x
};

/** The curve itself. */
double shaperCurveValue (double x, ShaperCurve curve) noexcept;

/** First-order antiderivative anti-aliasing of a curve over the step from the
    previous driven value x1 to x, both clamped to +-4096, with the input
    shifted by a bias b: (F (x + b) - F (x1 + b)) / (x - x1), or the curve at
    the midpoint when the step is too small to divide by, minus f (b) so that
    the bias adds no static offset. Pure; real-time safe. */
float antiderivativeShaperStep (double x, double x1, double bias, ShaperCurve curve) noexcept;

} // namespace velmor
