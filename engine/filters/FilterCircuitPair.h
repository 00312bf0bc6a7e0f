#pragma once

#include <array>

namespace velmor
{

struct FilterUnit;
enum class FilterRecordPath : int;

/** Both channels of a filter on the same solved circuit or both on the
    Voltage LP in one step: the two records' solves run side by side
    (CircuitModelLanes, VoltageLadderLanes), each channel's other steps as
    its own processSample takes them. */
struct FilterCircuitPair
{
    /** When neither channel is suspended, both take processSample's record
        path for the Voltage LP, or both for a solved circuit (no network, no
        hand-on under a settled bypass, no passed-on response) whose records
        pair (see CircuitModelLanes::pairs), and neither input is 0 (where a
        channel may rest): writes what left.processSample (a, drive, driveStyle) and
        right.processSample (b, drive, driveStyle) would give into `output`,
        leaves every state as they would and returns true. Otherwise returns
        false and changes nothing. Audio thread; allocates nothing. */
    static bool process (
        FilterUnit& left, FilterUnit& right, float a, float b, float drive, int driveStyle, std::array<float, 2>& output) noexcept;

private:
    static bool takesCircuitPath (const FilterUnit& channel, float input, FilterRecordPath path) noexcept;
};

} // namespace velmor
