#include "engine/filters/FilterUnit.h"

#include "engine/filters/FilterBitEquality.h"

// Twin channels of the filter channel's straight-line configurations: two
// channels in the same settings and states that get the same input run the
// sample once, and the second takes over the first one's states.

namespace velmor
{
using filterBits::same;

bool FilterUnit::isCleanTwinOf (const FilterUnit& other) const noexcept
{
    // Everything processCleanPostFilterSample reads, its rest check included:
    // the configuration, the post filters, the compensation and the dry mix;
    // every value by bit pattern, so that the states the follower takes over
    // are the ones its own sample would leave.
    return !suspended && !other.suspended && runsCleanPostFilters() && other.runsCleanPostFilters() &&
           response == other.response && secondStage == other.secondStage &&
           resonanceCompensation == other.resonanceCompensation &&
           (!resonanceCompensation || same (compensationGain, other.compensationGain)) &&
           same (postFilterA, other.postFilterA) && same (postFilterB, other.postFilterB) &&
           same (nonlinearSvf.s1, other.nonlinearSvf.s1) && same (nonlinearSvf.s2, other.nonlinearSvf.s2) &&
           same (mixSmoothing, other.mixSmoothing) && same (dryTarget, other.dryTarget) &&
           same (dryCurrent, other.dryCurrent) && changeOverPending == other.changeOverPending &&
           same (changeOverOffset, other.changeOverOffset) &&
           (!changeOverPending || same (lastOutput, other.lastOutput));
}

bool FilterUnit::isKernelTwinOf (const FilterUnit& other) const noexcept
{
    // Everything processKernelSample reads, its rest check included: the
    // configuration, the kernel's inputs, its record and the dry mix.
    return !suspended && !other.suspended && runsKernel() && other.runsKernel() && kernel == other.kernel &&
           response == other.response && secondStage == other.secondStage && same (extraAmount, other.extraAmount) &&
           same (vectorVowelPosition, other.vectorVowelPosition) &&
           same (vectorVowelStructure, other.vectorVowelStructure) && same (resonance, other.resonance) &&
           filterKernelRows[static_cast<std::size_t> (kernel)].twins (kernels, other.kernels) &&
           same (nonlinearSvf.s1, other.nonlinearSvf.s1) && same (nonlinearSvf.s2, other.nonlinearSvf.s2) &&
           same (postFilterA.ic1eq, other.postFilterA.ic1eq) && same (postFilterA.ic2eq, other.postFilterA.ic2eq) &&
           same (postFilterB.ic1eq, other.postFilterB.ic1eq) && same (postFilterB.ic2eq, other.postFilterB.ic2eq) &&
           same (mixSmoothing, other.mixSmoothing) && same (dryTarget, other.dryTarget) &&
           same (dryCurrent, other.dryCurrent) && changeOverPending == other.changeOverPending &&
           same (changeOverOffset, other.changeOverOffset) &&
           (!changeOverPending || same (lastOutput, other.lastOutput));
}

void FilterUnit::copyKernelStatesFrom (const FilterUnit& twin) noexcept
{
    markChanged();
    filterKernelRows[static_cast<std::size_t> (kernel)].followTwin (kernels, twin.kernels);
    copyOutputStatesFrom (twin);
}

} // namespace velmor
