#pragma once

#include <cstdint>
#include <type_traits>

// Four samples of a modelled engine side by side. The engines write their
// sample once, as a template on its lane type: a double for one sample, or
// Lanes for four. Lanes are GCC's generic vectors, which the compiler lowers
// to the instructions of the function they end up in (SSE2 halves in
// baseline code, whole AVX registers in an AVX2 clone). Every lane does the
// scalar form's operations in the scalar form's order, without fused
// multiply-adds, so both forms render the same samples bit for bit.

namespace velmor::modelwave
{

using Lanes = double __attribute__ ((vector_size (32)));
using LaneMask = int64_t __attribute__ ((vector_size (32)));
using LaneInts = int32_t __attribute__ ((vector_size (16)));
using LaneFloats = float __attribute__ ((vector_size (16)));
inline constexpr int laneCount = 4;

template <typename L>
inline constexpr bool isLanes = std::is_same_v<L, Lanes>;

/** The comparison result of a lane type: a bool for one sample, a mask for four. */
template <typename L>
using MaskOf = std::conditional_t<isLanes<L>, LaneMask, bool>;

/** v in every lane. */
template <typename L>
[[gnu::always_inline]] inline L splat (double v) noexcept
{
    if constexpr (isLanes<L>)
        return Lanes{} + v;
    else
        return v;
}

/** a where the mask holds, else b. */
template <typename L>
[[gnu::always_inline]] inline L select (MaskOf<L> mask, L a, L b) noexcept
{
    return mask ? a : b;
}

template <typename L>
[[gnu::always_inline]] inline bool anyLane (MaskOf<L> mask) noexcept
{
    if constexpr (isLanes<L>)
        return (mask[0] | mask[1] | mask[2] | mask[3]) != 0;
    else
        return mask;
}

/** floor(x) through a truncation to a whole number, for |x| below 2^31
    (every engine phase and its multiples are). */
template <typename L>
[[gnu::always_inline]] inline L floorOf (L x) noexcept
{
    if constexpr (isLanes<L>)
    {
        const Lanes whole = __builtin_convertvector(__builtin_convertvector(x, LaneInts), Lanes);
        return whole > x ? whole - 1.0 : whole;
    }
    else
    {
        double whole = static_cast<double> (static_cast<int32_t> (x));
        if (whole > x)
            whole -= 1.0;
        return whole;
    }
}

/** Linear interpolation in a 2049-entry cycle table at a phase s already
    scaled to steps 0..2048: the table value between its two neighbours. */
template <typename L>
[[gnu::always_inline]] inline L readCycleTable (const float* table, L s) noexcept
{
    constexpr int steps = 2048;
    if constexpr (isLanes<L>)
    {
        const LaneInts i = __builtin_convertvector(s, LaneInts) & (steps - 1);
        const LaneFloats weight = __builtin_convertvector(s - __builtin_convertvector(i, Lanes), LaneFloats);
        const LaneFloats a{ table[i[0]], table[i[1]], table[i[2]], table[i[3]] };
        const LaneFloats b{ table[i[0] + 1], table[i[1] + 1], table[i[2] + 1], table[i[3] + 1] };
        return __builtin_convertvector(a + (b - a) * weight, Lanes);
    }
    else
    {
        const int i = static_cast<int> (s) & (steps - 1);
        const auto weight = static_cast<float> (s - static_cast<double> (i));
        const float a = table[i];
        return static_cast<double> (a + (table[i + 1] - a) * weight);
    }
}

} // namespace velmor::modelwave
