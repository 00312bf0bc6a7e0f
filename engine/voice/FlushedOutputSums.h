#pragma once

#include <array>

namespace velmor
{

/** Two stretches' outputs onto the same accumulators in one pass: for each j,
    accumulator[j] + first[j] flushed (flushFloat), then that + second[j]
    flushed, exactly as addFlushedOutputs for first and then for second.
    The paired decimation adds its two voices so. Audio thread. */
void addFlushedOutputPair (float* left,
                           float* right,
                           const std::array<float, 2>* first,
                           const std::array<float, 2>* second,
                           int count) noexcept;

} // namespace velmor
