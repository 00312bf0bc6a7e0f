#include "engine/filters/FilterCircuitPair.h"

#include "engine/filters/CircuitModelLanes.h"
#include "engine/filters/FilterUnit.h"
#include "engine/filters/FilterUnitSampleSteps.h"
#include "engine/sources/FloatFlush.h"

namespace velmor
{

bool FilterCircuitPair::takesCircuitPath (const FilterUnit& channel, float input) noexcept
{
    // processSample's questions in its order: a network, the plain ladder, the
    // clean post filters and a kernel come before the record path; a circuit
    // under a settled bypass hands its input on, and model 4 passes the
    // driven input for responses 5 to 8. A zero input may meet the rest
    // check, which processSample asks itself.
    const FilterUnit& c = channel;
    if (c.suspended || (c.diffuserEnabled | c.spectrumCascadeEnabled) || (c.model == 1 && !c.ladderCircuitEnabled) ||
        c.runsCleanPostFilters() || c.runsKernel() || c.recordPath() != FilterRecordPath::circuitModel)
        return false;
    if (c.dryTarget == 1.0f && c.dryCurrent == 1.0f && c.changeOverOffset == 0.0f && !c.changeOverPending)
        return false;
    if (c.model == 4 && c.response >= 5 && c.response <= 8)
        return false;
    return flushFloat (input) != 0.0f;
}

bool FilterCircuitPair::process (
    FilterUnit& left, FilterUnit& right, float a, float b, float drive, int driveStyle, std::array<float, 2>& output) noexcept
{
    if (!(takesCircuitPath (left, a) && takesCircuitPath (right, b) &&
          CircuitModelLanes::pairs (left.circuitModel, right.circuitModel)))
        return false;

    // processSample's steps for each channel, the two circuits' samples side by side.
    left.markChanged();
    right.markChanged();
    const float x = flushFloat (a);
    const float z = flushFloat (b);
    const float e = left.shapeDrive (x, drive, driveStyle);
    const float f = right.shapeDrive (z, drive, driveStyle);
    const auto y = CircuitModelLanes::processPair (left.circuitModel, right.circuitModel, e, f);
    output = { left.finishSample (x, static_cast<float> (y[0])), right.finishSample (z, static_cast<float> (y[1])) };
    return true;
}

} // namespace velmor
