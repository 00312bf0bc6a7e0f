#pragma once

#include <limits>

namespace velmor
{

/** A coefficient or gain kept for the input it was computed from: the
    controls rest most of the time, so their exponentials run once. A
    non-finite input is computed every time (NaN never equals itself).
    Plain record; the thread that owns it. */
struct FxCachedValue
{
    float input = std::numeric_limits<float>::quiet_NaN();
    float value = 0.0f;

    template <typename Compute>
    float get (float x, Compute&& compute) noexcept
    {
        if (!(x == input))
        {
            input = x;
            value = compute (x);
        }
        return value;
    }
};

} // namespace velmor
