#include "engine/filters/FilterCircuitPair.h"

#include "engine/filters/CircuitModelLanes.h"
#include "engine/filters/FilterUnit.h"
#include "engine/filters/FilterUnitSampleSteps.h"
#include "engine/filters/VoltageLadderLanes.h"
#include "engine/sources/FloatFlush.h"

namespace velmor
{

// Inline: the pair's step below is its only caller.
[[gnu::always_inline]] inline bool
    FilterCircuitPair::takesCircuitPath (const FilterUnit& channel, float input, FilterRecordPath path) noexcept
{
    // processSample's questions in its order: a network, the plain ladder, the
    // clean post filters and a kernel come before the record path; a circuit
    // under a settled bypass hands its input on, and model 4 passes the
    // driven input for responses 5 to 8. A zero input may meet the rest
    // check, which processSample asks itself.
    const FilterUnit& c = channel;
    if (c.suspended || (c.diffuserEnabled | c.spectrumCascadeEnabled) || (c.model == 1 && !c.ladderCircuitEnabled) ||
        c.runsCleanPostFilters() || c.runsKernel() || c.recordPath() != path)
        return false;
    if (path == FilterRecordPath::circuitModel &&
        ((c.dryTarget == 1.0f && c.dryCurrent == 1.0f && c.changeOverOffset == 0.0f && !c.changeOverPending) ||
         (c.model == 4 && c.response >= 5 && c.response <= 8)))
        return false;
    return flushFloat (input) != 0.0f;
}

bool FilterCircuitPair::process (
    FilterUnit& left, FilterUnit& right, float a, float b, float drive, int driveStyle, std::array<float, 2>& output) noexcept
{
    // processSample's steps for each channel, the two records' samples side by side.
    // Each path needs the left channel on it, so only the left channel's
    // path is asked about both channels.
    const FilterRecordPath path = left.recordPath();
    const float x = flushFloat (a);
    const float z = flushFloat (b);
    if (path == FilterRecordPath::voltageLadder)
    {
        if (!(takesCircuitPath (left, a, FilterRecordPath::voltageLadder) &&
              takesCircuitPath (right, b, FilterRecordPath::voltageLadder)))
            return false;
        // The Voltage LP applies its drive itself.
        left.markChanged();
        right.markChanged();
        const auto y = VoltageLadderLanes::processPair (left.voltageLadder, right.voltageLadder, x, z, drive);
        output = { left.finishSample (x, y[0]), right.finishSample (z, y[1]) };
        return true;
    }
    if (!(path == FilterRecordPath::circuitModel && takesCircuitPath (left, a, FilterRecordPath::circuitModel) &&
          takesCircuitPath (right, b, FilterRecordPath::circuitModel) &&
          CircuitModelLanes::pairs (left.circuitModel, right.circuitModel)))
        return false;
    left.markChanged();
    right.markChanged();
    const float e = left.shapeDrive (x, drive, driveStyle);
    const float f = right.shapeDrive (z, drive, driveStyle);
    const auto y = CircuitModelLanes::processPair (left.circuitModel, right.circuitModel, e, f);
    output = { left.finishSample (x, static_cast<float> (y[0])), right.finishSample (z, static_cast<float> (y[1])) };
    return true;
}

} // namespace velmor
