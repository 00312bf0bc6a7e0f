#pragma once

#include "engine/filters/FilterKernelPairs.h"

namespace velmor
{

/** What Contour 24's paired runs take before their samples: the held bits
    set, each record's drive followed (Contour24Kernel::process follows it on
    every sample; it stands over a run) and its shares of the balance (a
    balance that is not finite counts as 0). */
struct Contour24PairStart
{
    FilterKernelDrive firstDrive, secondDrive;
    double firstHigh, secondHigh; ///< the high-pass's share of each record's mix
    double firstLow, secondLow;   ///< the low-pass's share
};

Contour24PairStart startContour24Pair (const FilterKernelRunFrames& a, const FilterKernelRunFrames& b) noexcept;

/** Contour 24's run on two records (runFilterKernelPair's row), both
    sections of both records in the four lanes of one AVX register: the
    first sections take sample t while the second sections take sample
    t - 1, so that the two sections' recurrences overlap as well as the two
    records'. Each record's outputs and states exactly those of its own run.
    Built for x86-64 only, and needs AVX (the caller checks); audio thread,
    allocates nothing. */
void runContour24PairLanes (const FilterKernelRunFrames& a, const FilterKernelRunFrames& b, int frames) noexcept;

} // namespace velmor
