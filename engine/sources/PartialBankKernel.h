#pragma once

// The per-sample loops of the partial engines: every partial's sine at its
// phase plus its ratio times the phase offset, weighted into a mid and a
// side sum, then its phase stepped by its ratio times the fundamental
// increment. The loops run four partials at a time in vector lanes (AVX2
// where the processor has it); pow, exp and hashing stay in the engines'
// designs.

namespace velmor
{

/** One sample of a partial bank; the arrays hold count entries. */
struct PartialRun
{
    double* phases = nullptr;
    /** Ratio of partial j: ratio[j] + ratioOffset + windowScale window[j]. */
    const float* ratio = nullptr;
    double ratioOffset = 0.0;
    const float* window = nullptr; ///< null: no window term
    double windowScale = 0.0;
    /** Amplitude of partial j, times midWeight[j] into mid and sideWeight[j]
        into side (a null weight array: 1 for mid, no side sum). */
    const float* amplitude = nullptr;
    const float* midWeight = nullptr;
    const float* sideWeight = nullptr;
    int count = 0;
    /** e: the phase offset (cycles) the sines read at, times the ratio. */
    double offset = 0.0;
    /** f: the fundamental's increment; a partial with |ratio f| at or above
        0.49 is silent, its phase still steps. */
    double increment = 0.0;
};

struct PartialSums
{
    double mid = 0.0;
    double side = 0.0;
};

/** One sample of the bank: the sums, and every phase stepped. */
PartialSums renderPartialRun (const PartialRun& run) noexcept;

/** One sample of the modal bank: partial j sounds amplitude[j] times
    min(1, (0.49 - k) / 0.05) with k = ratio[j] increment while k < 0.49,
    into mid and times sideWeight[j] into side; its phase steps by k and its
    amplitude decays by decay[j] (snapping to 0 below 1e-15). */
struct ModalRun
{
    double* phases = nullptr;
    const float* ratio = nullptr;
    float* amplitude = nullptr;
    const float* decay = nullptr;
    const float* sideWeight = nullptr;
    int count = 0;
    double offset = 0.0;
    double increment = 0.0;
};

PartialSums renderModalRun (const ModalRun& run) noexcept;

} // namespace velmor
