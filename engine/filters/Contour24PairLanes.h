#pragma once

#include "engine/filters/FilterKernelPairs.h"

namespace velmor
{

/** Contour 24's run on two records (runFilterKernelPair's row), both
    sections of both records in the four lanes of one AVX register: the
    first sections take sample t while the second sections take sample
    t - 1, so that the two sections' recurrences overlap as well as the two
    records'. Each record's outputs and states exactly those of its own run.
    Built for x86-64 only, and needs AVX (the caller checks); audio thread,
    allocates nothing. */
void runContour24PairLanes (const FilterKernelRunFrames& a, const FilterKernelRunFrames& b, int frames) noexcept;

} // namespace velmor
