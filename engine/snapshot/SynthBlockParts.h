#pragma once

#include "engine/snapshot/SynthParameterBlock.h"

#include <cstdint>

namespace velmor
{

/** Parts of the synth block that a caller may vouch for as unchanged.

    The processor's fill keeps a part from the last fill when none of its
    inputs moved, and tells the engine's apply which parts it filled since the
    last apply (a bit per part, set = moved); the engine then neither compares
    nor copies the others. Every byte outside the named parts is always
    compared and copied. Any thread; no allocation. */
struct SynthBlockParts
{
    /** The modulation blocks: one run from the LFOs to the last user route,
        and the transfer curves. The scene lanes' routes (65..72) are not
        part of it: the fill writes them afresh with the scene. */
    static constexpr uint32_t modulationBlocks = 1u << 0;
    static constexpr uint32_t all = ~0u;

    /** Copies `from` into `to`: every byte but those of the parts whose bits
        are clear in `parts`. All bits set is a plain copyBytes. */
    static void copy (SynthParameterBlock& to, const SynthParameterBlock& from, uint32_t parts) noexcept;

    /** True when `a` and `b` hold the same bytes outside the parts whose bits
        are clear in `parts`. All bits set is a plain sameBytes. */
    static bool same (const SynthParameterBlock& a, const SynthParameterBlock& b, uint32_t parts) noexcept;
};

} // namespace velmor
