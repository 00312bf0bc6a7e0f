#pragma once

#include <cstdint>

namespace velmor
{

/** The facts of the parameter model's source and destination tables that the
    engine's route filter needs, kept here so that the engine does not depend
    on the parameter model. Constant data; any thread. */

/** Which unit a parameter destination row belongs to, as the filter reads it. */
enum class ModDestinationUnit : int32_t
{
    voice = 0,
    engine = 1,
    lfo = 2,  ///< unitIndex names the LFO (0..3)
    mseg = 3, ///< unitIndex names the MSEG (0..3)
};

struct ModDestinationGroup
{
    ModDestinationUnit unit = ModDestinationUnit::voice;
    int32_t unitIndex = 0;
    bool fxSlotParameter = false; ///< the parameter id begins with "fxSlot"
};

/** The unit of parameter destination row 0..1933 (destination id minus 93);
    rows outside that range count as voice rows. */
ModDestinationGroup modDestinationGroup (int32_t row) noexcept;

/** The LFO (0..7) or MSEG (0..3) a source follows when its scope is the
    unit's own setting; -1 for every other source. */
int32_t modSourceLfoIndex (int32_t sourceId) noexcept;
int32_t modSourceMsegIndex (int32_t sourceId) noexcept;

/** The scope of a source id as a plain code: 0 global, 1 per note, 2 the
    named LFO's or MSEG's own scope setting decides. */
int32_t modSourceScopeCode (int32_t sourceId) noexcept;

} // namespace velmor
