#pragma once

#include <cstdint>

namespace velmor
{

struct EngineParameterSnapshot;
struct SynthParameterBlock;

/** Where each parameter modulation target lives in the snapshot: a constant
    table indexed by row, so the application never searches by id. Rows whose
    value the snapshot does not hold yet give null and are left alone. */

/** The float field of a row; null for the integer rows, rows the snapshot
    does not hold and rows outside 0..1933. */
float* floatModTargetField (EngineParameterSnapshot& snapshot, int row) noexcept;

/** The int32 field of one of the nine integer rows; null for any other row. */
int32_t* integerModTargetField (EngineParameterSnapshot& snapshot, int row) noexcept;

/** The same fields in a synth block on its own (a voice's parameter copy). */
float* floatModTargetField (SynthParameterBlock& block, int row) noexcept;
int32_t* integerModTargetField (SynthParameterBlock& block, int row) noexcept;

/** Whether the snapshot holds the value of a row at all. */
bool hasModTargetField (int row) noexcept;

} // namespace velmor
