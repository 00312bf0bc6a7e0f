#pragma once

#include "engine/filters/FilterKernelPairs.h"

namespace velmor
{

/** Vector Ring's run on two records (runFilterKernelPair's row):
    VectorRingKernel::process for each record in its order, two frames of
    both records in the four lanes of one AVX register (their carriers'
    sines, products and finite checks); each record's outputs and carrier
    phase exactly those of its own run. A record whose product or phase is
    not finite starts its carrier again and outputs 0; the other goes on.
    Built for x86-64 only, and needs AVX (the caller checks); audio thread,
    allocates nothing. */
void runVectorRingPairLanes (const FilterKernelRunFrames& a, const FilterKernelRunFrames& b, int frames) noexcept;

} // namespace velmor
