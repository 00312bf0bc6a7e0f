#pragma once

// The tail inputs of the strict serial plan after a kernel or stage pair,
// eight frames at a time in AVX lanes: the pair's dry mix, the check that
// the settled pair takes each mixed value, and the tanh it steps on, in one
// pass (VoiceFilterRun.cpp). Audio thread; allocates nothing.

namespace velmor
{

/** The dry mix (y - x) mix + x of the first frames, and fastTanh of each,
    into `mixed` and `tanhs`, eight frames at a time where the processor has
    AVX: gives how many it took (a multiple of eight; 0 without AVX). It
    stops before the first group of eight with a mixed value that is not a
    normal float and writes nothing from there on, so the caller takes the
    rest as the scalar steps do. Each value has the scalar steps' bits. */
int mixedTailInputsInEights (const float* x, const float* y, float mix, int count, float* mixed, float* tanhs) noexcept;

} // namespace velmor
