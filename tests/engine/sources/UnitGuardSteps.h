#pragma once

#include "engine/sources/OscillatorUnit.h"

#include <cstdint>
#include <cstring>
#include <functional>

// Steps shared by the oscillator unit's guards: the hash they fold every
// sample and state into, and a settings edit applied the way the voice does.
namespace unitguard
{

/** Folds the eight bytes of a word into an FNV-1a hash. */
inline uint64_t mix (uint64_t h, uint64_t word) noexcept
{
    for (int b = 0; b < 8; ++b)
    {
        h ^= (word >> (8 * b)) & 0xffu;
        h *= 0x100000001b3ull;
    }
    return h;
}

inline uint64_t bitsOf (float x) noexcept
{
    uint32_t u = 0;
    std::memcpy (&u, &x, sizeof u);
    return u;
}

inline uint64_t bitsOf (double x) noexcept
{
    uint64_t u = 0;
    std::memcpy (&u, &x, sizeof u);
    return u;
}

/** Applies an edit of the unit's model settings through applyModelSettings. */
inline void applyEdit (velmor::OscillatorUnit& unit, const std::function<void (velmor::SourceModelSettings&)>& edit)
{
    auto s = unit.settings;
    edit (s);
    unit.applyModelSettings (s, {});
}

} // namespace unitguard
