#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace velmor::grainheads
{

/** A stretch of a grain head's steps that all move it by one amount. */
struct ExactHeadSteps
{
    double amount = 0.0; ///< each step's change of the head, exact
    int steps = 0;       ///< steps 1 .. steps land where the chain of adds lands
};

/** How many of the next `most` steps `head += advance` (each rounded to
    nearest) from position move the head by exactly the same amount, and that
    amount, so that after k of them the head is position + k * amount, both
    operations exact.

    Inside one binade [lo, 2 lo) every double is a multiple of its spacing u,
    so the rounded sum of a head there and advance is the head plus advance
    rounded to a multiple of u: the same amount from every head, unless
    advance lies exactly halfway between two multiples (then the head's own
    last bit picks the way). The heads must stay a spacing inside the binade,
    so that every exact sum rounds on that grid. The products k * amount are
    whole multiples of u below 2^52 u, so they are exact, as are the sums.
    Heads below 1 or from 2^52 on, and advances that are not finite, get no
    stretch (the binades there are too narrow to pay, or the grid is whole);
    exactHeadSteps takes negative heads too. */
[[gnu::always_inline]] inline ExactHeadSteps positiveHeadSteps (double position, double advance, int most) noexcept
{
    constexpr double lowestHead = 1.0;
    constexpr double highestHead = 0x1p52;
    if (most <= 0 || !(position >= lowestHead && position < highestHead) || !std::isfinite (advance))
        return {};
    constexpr uint64_t exponentBits = 0x7ff0000000000000u;
    const double lo = std::bit_cast<double> (std::bit_cast<uint64_t> (position) & exponentBits);
    const double hi = 2.0 * lo;
    const double spacing = lo * 0x1p-52;
    const double low = lo + spacing;
    const double high = hi - spacing;
    const double next = position + advance;
    if (!(next >= low && next <= high))
        return {};
    const double amount = next - position;
    // advance - amount is exact (the two are within a factor of two, or amount is 0).
    if (std::abs (advance - amount) == 0.5 * spacing)
        return {};
    if (amount == 0.0)
        return { amount, most };

    // The room to the binade's inner edge in the amount's direction, in
    // steps; the quotient may round up to a whole number, so the last head
    // is checked and the count taken down while it falls outside.
    const double room = amount > 0.0 ? high - position : position - low;
    const double fit = std::floor (room / std::abs (amount));
    int steps = static_cast<int> (std::clamp (fit, 0.0, static_cast<double> (most)));
    const auto inside = [&] (int k) noexcept
    {
        const double head = position + static_cast<double> (k) * amount;
        return head >= low && head <= high;
    };
    while (steps > 0 && !inside (steps))
        --steps;
    return { amount, steps };
}

/** positiveHeadSteps for a head of either sign: a negative head's steps
    mirror those of its magnitude, as rounding to nearest does. */
[[gnu::always_inline]] inline ExactHeadSteps exactHeadSteps (double position, double advance, int most) noexcept
{
    if (position < 0.0)
    {
        const auto mirrored = positiveHeadSteps (-position, -advance, most);
        return { -mirrored.amount, mirrored.steps };
    }
    return positiveHeadSteps (position, advance, most);
}

} // namespace velmor::grainheads
