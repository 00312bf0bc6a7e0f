#pragma once

#include "engine/sources/SampleResonatorBank.h"

namespace velmor
{

/** frames calls of bank.process on the pairs (left[k], right[k]), each
    written back in place: the same results and the same lasting state, with
    the rate and coefficient checks made once and each channel stepped in a
    run of its own. Audio thread; never allocates. */
void processStereoResonatorRun (
    SampleResonatorBank& bank, float* left, float* right, int frames, double frequencyHz, double renderRate) noexcept;

} // namespace velmor
