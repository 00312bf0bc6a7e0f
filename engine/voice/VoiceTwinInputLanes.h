#pragma once

#include <array>

// The head inputs of a twin path pair four frames at a time in AVX lanes,
// for the serial plans' kernel and stage heads (VoiceFilterRun.cpp). Audio
// thread; allocates nothing.

namespace velmor
{

/** The left values of the first frames whose two channels (summed with the
    other filter's frames with strict) have the same bits and are normal
    floats, into `inputs`, four frames at a time where the processor has
    AVX: gives how many it took (a multiple of four; 0 without AVX). It
    stops before the first group of four with a frame that does not hold,
    which the caller takes on in smaller steps. */
template <bool strict>
int takenTwinInputsInFours (const std::array<float, 2>* own,
                            const std::array<float, 2>* other,
                            int count,
                            float* inputs) noexcept;

/** The left values of the first frames as takenTwinInputsInFours takes
    them, eight frames a step where the processor has AVX, for a caller
    that takes a run's frames whole or not at all: gives the frames of the
    whole groups of eight (count rounded down to eight) when every one of
    them holds, else 0 (also without AVX). It writes the left values of
    those groups whether they hold or not, and nothing past them. */
template <bool strict>
int wholeTwinInputsInEights (const std::array<float, 2>* own,
                             const std::array<float, 2>* other,
                             int count,
                             float* inputs) noexcept;

} // namespace velmor
