#pragma once

#include "engine/filters/FastTanh.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

// The steps of a pair of clean-model twins settled in bypass or fully wet on
// the low-pass that the main filters' runs of frames take: their settings and
// states, the input check, the branch-free flush and the flush watch, and the
// pair's frame as runsSettledCleanTwins and the mix give it.

namespace velmor
{
namespace settledTwinSteps
{

/** What a pair of clean-model twins settled in bypass or fully wet on the
    low-pass reads over a run: the left channel's post filter coefficients
    and the pair's mix. */
struct SettledTwinSettings
{
    float a1 = 1.0f;
    float a2 = 0.0f;
    float a3 = 0.0f;
    float mix = 1.0f;
    bool heldInBypass = true;    ///< only the post filter's states advance
    bool filterBypassed = false; ///< the post filter itself in bypass: nothing advances
};

/** What such a pair's sample moves: the post filter's states and the last output. */
struct SettledTwinStates
{
    float ic1eq = 0.0f;
    float ic2eq = 0.0f;
    float lastOutput = 0.0f;
};

/** flushFloat without a branch: +0 for a zero, subnormal, infinite or NaN
    value, the value itself otherwise. */
[[gnu::always_inline]] inline float flushedFloat (float x) noexcept
{
    constexpr uint32_t exponentMask = 0x7f800000u;
    constexpr uint32_t smallestExponent = 0x00800000u;
    const uint32_t bits = std::bit_cast<uint32_t> (x);
    const uint32_t keep = 0u - static_cast<uint32_t> ((bits & exponentMask) - smallestExponent <
                                                      exponentMask - smallestExponent);
    return std::bit_cast<float> (bits & keep);
}

/** True when runsSettledCleanTwins takes the pair's inputs: the same bits,
    and a normal float (its flush keeps it, so it is not 0). */
[[gnu::always_inline]] inline bool takesTwinInputs (float a, float b) noexcept
{
    constexpr uint32_t exponentMask = 0x7f800000u;
    constexpr uint32_t smallestExponent = 0x00800000u;
    const uint32_t bits = std::bit_cast<uint32_t> (a);
    return (bits == std::bit_cast<uint32_t> (b)) &
           ((bits & exponentMask) - smallestExponent < exponentMask - smallestExponent);
}

/** True when processCleanPair runs the two channels apart on these inputs
    and the settled steps take them: different bits, each a normal float
    (its flush keeps it, so it is not 0). */
[[gnu::always_inline]] inline bool takesApartInputs (float a, float b) noexcept
{
    constexpr uint32_t exponentMask = 0x7f800000u;
    constexpr uint32_t smallestExponent = 0x00800000u;
    const uint32_t bitsA = std::bit_cast<uint32_t> (a);
    const uint32_t bitsB = std::bit_cast<uint32_t> (b);
    return (bitsA != bitsB) & ((bitsA & exponentMask) - smallestExponent < exponentMask - smallestExponent) &
           ((bitsB & exponentMask) - smallestExponent < exponentMask - smallestExponent);
}

/** Watches the values a block of the straight loop leaves unflushed by
    their smallest magnitude: below the smallest normal when one was zero or
    subnormal (with denormals-are-zero too). An infinite or NaN value stays
    out of the minimum but never leaves the post filter's states (every step
    reads each state and hands a non-finite value on), so allKept also asks
    that the states the block ends on are finite. When it holds, every
    value was a normal float that its flush would have kept, and the block's
    bits are those of the flushing steps. */
struct FlushWatch
{
    float smallest = std::numeric_limits<float>::max();

    [[gnu::always_inline]] float seen (float v) noexcept
    {
        smallest = std::min (smallest, std::fabs (v));
        return v;
    }

    bool allKept (const SettledTwinStates& end) const noexcept
    {
        return smallest >= std::numeric_limits<float>::min() && std::isfinite (end.ic1eq) &&
               std::isfinite (end.ic2eq);
    }
};

/** runPair's frame of the pair (runsSettledCleanTwins, then the mix) for an
    input a that takesTwinInputs took and its tanh e, with the post filter's
    steps written out as StateVariableFilter and advanceUnheard take them.
    Returns the pair's mixed output. The flush of e is left out: fastTanh
    gives a normal float for every normal input (checked over every one of
    them), so the flush keeps it. With watched the other flushes are left
    out too and their values go to the watch instead. */
template <bool watched = false>
[[gnu::always_inline]] inline float advanceSettledTwins (const SettledTwinSettings& s,
                                                         SettledTwinStates& states,
                                                         float a,
                                                         float e,
                                                         FlushWatch* watch = nullptr) noexcept
{
    const auto flushed = [watch] (float v) noexcept
    {
        if constexpr (watched)
            return watch->seen (v);
        else
            return flushedFloat (v);
    };
    float y = a;
    if (!s.filterBypassed)
    {
        const float x = e;
        const float diff = x - states.ic2eq;
        const float band = s.a1 * states.ic1eq + s.a2 * diff;
        const float low = states.ic2eq + s.a2 * states.ic1eq + s.a3 * diff;
        states.ic1eq = flushed (2.0f * band - states.ic1eq);
        states.ic2eq = flushed (2.0f * low - states.ic2eq);
        if (!s.heldInBypass)
            y = flushed (low);
    }
    states.lastOutput = y;
    return (y - a) * s.mix + a;
}

/** advanceSettledTwins with the tanh taken here; false, changing nothing,
    when the shortcut does not take the inputs. */
[[gnu::always_inline]] inline bool
stepSettledTwins (const SettledTwinSettings& s, SettledTwinStates& states, float a, float b, float& r) noexcept
{
    if (!takesTwinInputs (a, b))
        return false;
    r = advanceSettledTwins (s, states, a, fastTanh (a));
    return true;
}

} // namespace settledTwinSteps
} // namespace velmor
