#pragma once

// fastTanh over runs of contiguous values in the widest lanes the machine
// has, each lane bit for bit the scalar call. Any thread; allocates nothing.

namespace velmor
{

/** fastTanh on each of the first inputs into `output`, eight at a time in
    AVX lanes where the processor has them (sectionVexFormAvailable): gives
    how many it took, a multiple of eight (0 without AVX). The caller takes
    the rest. */
int fastTanhInEights (const float* input, float* output, int count) noexcept;

} // namespace velmor
