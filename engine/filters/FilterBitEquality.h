#pragma once

#include "engine/sources/StateVariableFilter.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

// Bit equality of filter states, for the twin checks of the filter channel
// and its kernels: a twin takes over a leader's states, so they must be the
// very bits its own sample would leave (+0 and -0 differ, equal NaNs match
// and run the same operations).

namespace velmor::filterBits
{

inline bool same (float a, float b) noexcept
{
    return std::bit_cast<uint32_t> (a) == std::bit_cast<uint32_t> (b);
}

inline bool same (double a, double b) noexcept
{
    return std::bit_cast<uint64_t> (a) == std::bit_cast<uint64_t> (b);
}

template <typename T, std::size_t n>
inline bool same (const std::array<T, n>& a, const std::array<T, n>& b) noexcept
{
    for (std::size_t i = 0; i < n; ++i)
        if (!same (a[i], b[i]))
            return false;
    return true;
}

/** Everything StateVariableFilter::processSample reads. */
inline bool same (const StateVariableFilter& a, const StateVariableFilter& b) noexcept
{
    return a.mode == b.mode && same (a.a1, b.a1) && same (a.a2, b.a2) && same (a.a3, b.a3) && same (a.k, b.k) &&
           same (a.ic1eq, b.ic1eq) && same (a.ic2eq, b.ic2eq);
}

} // namespace velmor::filterBits
