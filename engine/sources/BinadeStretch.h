#pragma once

#include <bit>
#include <cstdint>

namespace velmor
{

/** A stretch of a phase chain x(k+1) = fl (x(k) + d) that has a closed form:
    for every k in [0, steps], x(k) = x(0) + k * step exactly, in doubles as
    written (the product and the sum both round nothing). steps 0 says that
    no stretch is proven: the caller then takes its step the old way.

    Why it holds. Let x(0) lie in the binade [2^e, 2^(e+1)) with e >= -64,
    and u = 2^(e-52) its unit: the doubles of the binade are exactly the
    multiples of u in it, so x(0) = a u with a an integer in [2^52, 2^53).
    Let d be positive and normal, d = m 2^f with m an integer in
    [2^52, 2^53), and q the integer nearest d / u = m 2^(f - e + 52).

    1. If d / u lies exactly halfway between two integers, round-half-even
       picks by the parity of the sum's significand, which depends on x:
       no stretch (binadeStretch gives 0). Otherwise |d - q u| < u / 2.
    2. Take x = b u in the binade with b + q < 2^53, i.e. x + q u < 2^(e+1).
       The exact sum x + d lies in (x, x + q u + u / 2) (d > 0, step 1), so
       inside [2^e, 2^(e+1)). The doubles nearest to a real there are the
       multiples of u (2^(e+1) is one too), and the one nearest to x + d is
       (b + q) u: its distance to x + d is |d - q u| < u / 2, every other
       multiple is at least u / 2 away. So fl (x + d) = x + q u, the same
       step q u for every such x. With q = 0 (d < u / 2) the phase stays.
    3. By induction x(k) = (a + k q) u as long as a + k q < 2^53, i.e. for
       k <= steps = floor ((2^53 - 1 - a) / q): every phase of the stretch,
       the last one included, lies inside the binade, so it is below
       2^(e+1) <= 1 (no wrap at 1) and at least 2^e > 0 (never 0).
    4. step = q u is exact: q < 2^53 is a double, u a power of two well
       inside the normal range. k * step is exact: its value (k q) u has
       k q <= steps q < 2^53, an integer times a power of two. And
       x(0) + k * step is exact, as the double (a + k q) u it equals. Any
       sum of such terms (x(k) + j * step = x(k + j)) is exact the same way.

    Everything is decided on the integers of the two bit patterns, so no
    rounding enters the verdict. NaN, infinities, zero, negative values,
    subnormal increments and phases outside [2^-64, 1) give no stretch. */
struct BinadeStretch
{
    double step = 0.0;
    int64_t steps = 0;
};

namespace binade
{

inline constexpr int exponentBias = 1023;
inline constexpr int significandBits = 52;
inline constexpr uint64_t significandMask = (uint64_t{ 1 } << significandBits) - 1;
inline constexpr uint64_t hiddenBit = uint64_t{ 1 } << significandBits;
inline constexpr uint64_t binadeEnd = uint64_t{ 1 } << (significandBits + 1); // 2^53
inline constexpr uint64_t lowestPhaseField = exponentBias - 64;                // binades from [2^-64, 2^-63)
inline constexpr uint64_t highestPhaseField = exponentBias - 1;                // up to [0.5, 1)

/** min (limit, floor (room / q)) for room < 2^53 and q < 2^53 (any limit
    with q = 0), without an integer division, whose latency would hold up
    the phase chain. The whole limit is tried first with one exact product.
    Else c = floor (fl (room / q)): the quotient t = room / q is rounded
    correctly and every integer up to 2^53 is a double, so rounding is
    monotone around them and floor (t) <= c <= floor (t) + 1; c q < 2^54
    does not overflow, and one downward step where c q > room gives
    floor (t) exactly. */
inline int64_t stepsThatFit (uint64_t room, uint64_t q, int64_t limit) noexcept
{
    if (q == 0)
        return limit;
    if (q > room)
        return 0;
    const auto wanted = static_cast<uint64_t> (limit);
#if defined(__SIZEOF_INT128__)
    if (static_cast<unsigned __int128> (wanted) * q <= room)
        return limit;
#else
    if (wanted <= room / q)
        return limit;
#endif
    auto c = static_cast<uint64_t> (static_cast<double> (room) / static_cast<double> (q));
    if (c * q > room)
        --c;
    return static_cast<int64_t> (c); // c < wanted: wanted q > room >= c q
}

} // namespace binade

/** The stretch of phase x stepped by d, at most limit steps (see BinadeStretch). */
inline BinadeStretch binadeStretch (double x, double d, int64_t limit) noexcept
{
    using namespace binade;
    const uint64_t xBits = std::bit_cast<uint64_t> (x);
    const uint64_t dBits = std::bit_cast<uint64_t> (d);
    // The sign bit lies above the exponent field: a negative value fails these tests.
    const uint64_t xField = xBits >> significandBits;
    const uint64_t dField = dBits >> significandBits;
    if (limit <= 0 || xField < lowestPhaseField || xField > highestPhaseField || dField == 0 || dField >= 0x7ff)
        return {};

    // d / u = m 2^-shift. shift <= 0 makes q >= 2^52 and a + q >= 2^53: no step stays inside.
    const int64_t shift = static_cast<int64_t> (xField) - static_cast<int64_t> (dField);
    if (shift <= 0)
        return {};
    const uint64_t m = (dBits & significandMask) | hiddenBit;
    uint64_t q = 0;
    if (shift < 64)
    {
        const uint64_t rest = m & ((uint64_t{ 1 } << shift) - 1);
        const uint64_t half = uint64_t{ 1 } << (shift - 1);
        if (rest == half)
            return {}; // d / u halfway between two integers: the rounding depends on x
        q = (m >> shift) + (rest > half ? 1 : 0);
    }
    // else m < 2^53 <= 2^(shift - 1): q = 0, never halfway.

    const uint64_t a = (xBits & significandMask) | hiddenBit;
    const uint64_t room = binadeEnd - 1 - a;
    const int64_t steps = binade::stepsThatFit (room, q, limit);
    if (steps <= 0)
        return {};

    // u = 2^(e - 52): its exponent field is xField - 52, at least 1023 - 116.
    const double unit = std::bit_cast<double> ((xField - significandBits) << significandBits);
    return { static_cast<double> (q) * unit, steps };
}

/** n steps of one drift phase, x = x + d then x - 1 once it reaches 1
    (stepDriftPhases for one lane): binade stretches in one step each, the
    steps between them one by one. */
inline double stepDriftLaneBy (double x, double d, int64_t n) noexcept
{
    // A lane at rest: x + (+0) is x for every x but -0, and x in [+0, 1)
    // (its bits below those of 1; -0 and NaN have bits above) never wraps.
    if (std::bit_cast<uint64_t> (d) == 0 && std::bit_cast<uint64_t> (x) < std::bit_cast<uint64_t> (1.0))
        return x;
    while (n > 0)
    {
        const BinadeStretch s = binadeStretch (x, d, n);
        if (s.steps > 0)
        {
            x += static_cast<double> (s.steps) * s.step; // exact: BinadeStretch, step 4
            n -= s.steps;
            continue;
        }
        x += d;
        x -= x >= 1.0 ? 1.0 : 0.0;
        --n;
    }
    return x;
}

} // namespace velmor
