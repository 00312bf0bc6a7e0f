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
/** Four floats beside four doubles, for the float values of a lane render. */
using FloatLanes = float __attribute__ ((vector_size (16)));
inline constexpr int laneCount = 4;

template <typename L>
inline constexpr bool isLanes = std::is_same_v<L, Lanes>;

/** The comparison result of a lane type: a bool for one sample, a mask for four. */
template <typename L>
using MaskOf = std::conditional_t<isLanes<L>, LaneMask, bool>;

/** The float type that goes with a lane type: a float for one sample, FloatLanes for four. */
template <typename L>
using FloatOf = std::conditional_t<isLanes<L>, FloatLanes, float>;

/** Float values to their lane type's doubles, and back (rounded as static_cast rounds). */
template <typename L>
[[gnu::always_inline]] inline L widen (FloatOf<L> x) noexcept
{
    if constexpr (isLanes<L>)
        return __builtin_convertvector(x, Lanes);
    else
        return static_cast<double> (x);
}

template <typename L>
[[gnu::always_inline]] inline FloatOf<L> narrow (L x) noexcept
{
    if constexpr (isLanes<L>)
        return __builtin_convertvector(x, FloatLanes);
    else
        return static_cast<float> (x);
}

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

} // namespace velmor::modelwave
