#pragma once

#include "engine/sources/OscillatorUnit.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

// Steps shared by the oscillator unit's guards: the hash they fold every
// sample and state into, seeded noise banks, the resting states compared,
// and a settings edit applied the way the voice does.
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

/** A bank of frames of uniform noise in [-1, 1), each row closed by its
    first value, seeded by seedBase + frames; kept for the test's lifetime. */
inline const velmor::WavetableBank* noiseBank (int frames, unsigned seedBase)
{
    auto bank = std::make_shared<velmor::WavetableBank>();
    bank->frames.resize (static_cast<size_t> (frames));
    std::mt19937 random (seedBase + static_cast<unsigned> (frames));
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    for (auto& frame : bank->frames)
        for (auto& row : frame.levels)
        {
            for (int i = 0; i < velmor::WavetableFrame::length; ++i)
                row[static_cast<size_t> (i)] = value (random);
            row[velmor::WavetableFrame::length] = row[0];
        }
    static std::vector<std::shared_ptr<velmor::WavetableBank>> kept;
    kept.push_back (bank);
    return bank.get();
}

/** The first of the resting road's states in which two units differ bit
    for bit (phase, drift phases, last output, wrap flag), or "" if none. */
inline std::string firstUnitDifference (const velmor::OscillatorUnit& a, const velmor::OscillatorUnit& b)
{
    const auto same = [] (const auto& x, const auto& y) { return std::memcmp (&x, &y, sizeof (x)) == 0; };
    if (!same (a.phase, b.phase))
        return "the phase";
    if (!same (a.driftPhases, b.driftPhases))
        return "the drift phases";
    if (!same (a.lastOutput, b.lastOutput))
        return "the last output";
    if (a.cycleWrapped != b.cycleWrapped)
        return "the wrap flag";
    return {};
}

/** Applies an edit of the unit's model settings through applyModelSettings. */
inline void applyEdit (velmor::OscillatorUnit& unit, const std::function<void (velmor::SourceModelSettings&)>& edit)
{
    auto s = unit.settings;
    edit (s);
    unit.applyModelSettings (s, {});
}

} // namespace unitguard
