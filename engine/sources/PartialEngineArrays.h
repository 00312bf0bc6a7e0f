#pragma once

#include "engine/sources/OwnUnitState.h"
#include "engine/sources/PartialWorkspace.h"

#include <array>

namespace velmor
{

/** The per-partial arrays of one unit's partial engines (the Lumen modal
    and harmonic sources and the Overtone engine): the shared workspace and
    the 512 partial phases, 16 KB. Only a unit that plays one of them needs
    them, so a voice unit holds them on demand (PartialArraySlots) and a
    private unit takes its own the first time it plays one
    (OscillatorUnit::takePartialArrays). Plain data; every value starts at 0. */
struct PartialEngineArrays
{
    static constexpr int phaseCount = PartialWorkspace::size;

    PartialWorkspace workspace;
    alignas (32) std::array<double, phaseCount> phases{};
};

/** A private unit's own partial arrays (see OwnUnitState). */
using OwnPartialArrays = OwnUnitState<PartialEngineArrays>;

} // namespace velmor
