#pragma once

#include "engine/filters/VoltageLadderModel.h"

#include <array>

namespace velmor
{

/** Two Voltage LP records' samples side by side: the two channels of a
    filter on model 6 run their solves in the two lanes of one register, so
    that one loop's chain of divisions overlaps the other's. Each lane takes
    the operations of its record's own process in the same order, so every
    output and state is the bits that record's own sample gives; a lane
    that has converged keeps its values while the other takes its second
    Newton pass.

    Stateless: the records own everything. Audio thread; allocates nothing. */
struct VoltageLadderLanes
{
    /** { a.process (inputA, drive), b.process (inputB, drive) }, bit for bit. */
    static std::array<float, 2>
    processPair (VoltageLadderModel& a, VoltageLadderModel& b, float inputA, float inputB, float drive) noexcept;
};

} // namespace velmor
