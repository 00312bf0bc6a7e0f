#include "engine/filters/FilterUnit.h"

#include <bit>
#include <cstdint>

// Twin channels of the filter channel's straight-line configurations: two
// channels in the same settings and states that get the same input run the
// sample once, and the second takes over the first one's states.

namespace velmor
{
namespace
{

/** Bit equality: a twin takes over the leader's states, so they must be the
    very bits its own sample would leave (+0 and -0 differ, equal NaNs match
    and run the same operations). */
bool sameBits (float a, float b) noexcept
{
    return std::bit_cast<uint32_t> (a) == std::bit_cast<uint32_t> (b);
}

bool sameBits (double a, double b) noexcept
{
    return std::bit_cast<uint64_t> (a) == std::bit_cast<uint64_t> (b);
}

/** Everything StateVariableFilter::processSample reads, by bit pattern. */
bool sameFilter (const StateVariableFilter& a, const StateVariableFilter& b) noexcept
{
    return a.mode == b.mode && sameBits (a.a1, b.a1) && sameBits (a.a2, b.a2) && sameBits (a.a3, b.a3) &&
           sameBits (a.k, b.k) && sameBits (a.ic1eq, b.ic1eq) && sameBits (a.ic2eq, b.ic2eq);
}

} // namespace

bool FilterUnit::isCleanTwinOf (const FilterUnit& other) const noexcept
{
    // Everything processCleanPostFilterSample reads, its rest check included:
    // the configuration, the post filters, the compensation and the dry mix;
    // every value by bit pattern, so that the states the follower takes over
    // are the ones its own sample would leave.
    return !suspended && !other.suspended && runsCleanPostFilters() && other.runsCleanPostFilters() &&
           response == other.response && secondStage == other.secondStage &&
           resonanceCompensation == other.resonanceCompensation &&
           (!resonanceCompensation || sameBits (compensationGain, other.compensationGain)) &&
           sameFilter (postFilterA, other.postFilterA) && sameFilter (postFilterB, other.postFilterB) &&
           sameBits (nonlinearSvf.s1, other.nonlinearSvf.s1) && sameBits (nonlinearSvf.s2, other.nonlinearSvf.s2) &&
           sameBits (mixSmoothing, other.mixSmoothing) && sameBits (dryTarget, other.dryTarget) &&
           sameBits (dryCurrent, other.dryCurrent) && changeOverPending == other.changeOverPending &&
           sameBits (changeOverOffset, other.changeOverOffset) &&
           (!changeOverPending || sameBits (lastOutput, other.lastOutput));
}

} // namespace velmor
