#pragma once

#include "engine/filters/CircuitFilterModel.h"

#include <array>

namespace velmor
{

/** Two circuit records' samples side by side: the two channels of a filter
    (or any two records) whose solves do not depend on each other run in the
    two lanes of one register, so that one solve's chain of divisions
    overlaps the other's. Each lane takes the operations of its own record's
    process in the same order, so every output and state is the bits that
    record's own sample gives; a lane that has converged keeps its values
    while the other one takes its further Newton passes.

    Stateless: the records own everything. Audio thread; allocates nothing. */
struct CircuitModelLanes
{
    /** True when processPair steps a and b together: the same circuit (and
        Compass revision), slope and oversampling, on a solver the lanes take
        (the State Variable and Prism sections; the ladders of Palisade,
        Contour and each Compass revision; Cinder's coupled stages). */
    static bool pairs (const CircuitFilterModel& a, const CircuitFilterModel& b) noexcept;

    /** { a.process (inputA), b.process (inputB) }, bit for bit: in the two
        lanes where pairs (a, b), else one record after the other. */
    static std::array<double, 2>
    processPair (CircuitFilterModel& a, CircuitFilterModel& b, float inputA, float inputB) noexcept;

private:
    /** a.step (x[0]) and b.step (x[1]) on a pair that pairs (a, b) took. */
    static std::array<double, 2> stepPair (CircuitFilterModel& a, CircuitFilterModel& b, std::array<double, 2> x) noexcept;
};

} // namespace velmor
