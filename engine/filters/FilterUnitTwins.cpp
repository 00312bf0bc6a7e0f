#include "engine/filters/FilterUnit.h"

// Twin channels of the filter channel's straight-line configurations: two
// channels in the same settings and states that get the same input run the
// sample once, and the second takes over the first one's states.

namespace velmor
{
namespace
{

/** Everything StateVariableFilter::processSample reads, compared as floats. */
bool sameFilter (const StateVariableFilter& a, const StateVariableFilter& b) noexcept
{
    return a.mode == b.mode && a.a1 == b.a1 && a.a2 == b.a2 && a.a3 == b.a3 && a.k == b.k && a.ic1eq == b.ic1eq &&
           a.ic2eq == b.ic2eq;
}

} // namespace

bool FilterUnit::isCleanTwinOf (const FilterUnit& other) const noexcept
{
    // Everything processCleanPostFilterSample reads, its rest check included:
    // the configuration, the post filters, the compensation and the dry mix.
    return !suspended && !other.suspended && runsCleanPostFilters() && other.runsCleanPostFilters() &&
           response == other.response && secondStage == other.secondStage &&
           resonanceCompensation == other.resonanceCompensation &&
           (!resonanceCompensation || compensationGain == other.compensationGain) &&
           sameFilter (postFilterA, other.postFilterA) && sameFilter (postFilterB, other.postFilterB) &&
           nonlinearSvf.s1 == other.nonlinearSvf.s1 && nonlinearSvf.s2 == other.nonlinearSvf.s2 &&
           mixSmoothing == other.mixSmoothing && dryTarget == other.dryTarget && dryCurrent == other.dryCurrent &&
           changeOverPending == other.changeOverPending && changeOverOffset == other.changeOverOffset &&
           (!changeOverPending || lastOutput == other.lastOutput);
}

} // namespace velmor
