#pragma once

#include "engine/filters/FilterKernels.h"

namespace velmor
{

/** One record's part of a paired kernel run: its bank, the settings its
    row's run takes and its inputs and outputs. */
struct FilterKernelRunFrames
{
    FilterKernelBank& bank;
    const FilterKernelSample& settings;
    const float* input;
    float* output;
};

/** True when the kernel has a paired run on this processor that takes the
    two records as their designs stand: their samples run side by side (two
    voices' filter channels), the two recurrences in one register, so that
    each covers the other's latency. False for the kernels without one and
    for records it does not take (the Vector SVF's in different modes or
    section counts), which run alone. */
bool filterKernelsRunPaired (int kernel, const FilterKernelBank& a, const FilterKernelBank& b) noexcept;

/** The kernel's row run (FilterKernelRow::run) on both records over the same
    number of frames in one pass: each record's outputs and states exactly
    those of its own run, whatever either record's design, drive or states.
    The kernel and records must be ones filterKernelsRunPaired takes. Audio thread;
    allocates nothing. */
void runFilterKernelPair (int kernel,
                          const FilterKernelRunFrames& a,
                          const FilterKernelRunFrames& b,
                          int frames) noexcept;

} // namespace velmor
