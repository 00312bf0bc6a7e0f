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

/** A run of samples of a partial bank. Sample s gives in mid[s] and side[s]
    the sums renderPartialRun gives for a PartialRun of these arrays with
    the sample's increments[s], offsets[s], ratioOffset ratioOffsets[s] (0
    where the row is null) and, where windowScales[s] is not 0, the window
    term at that scale; the phases step through the run. side is written
    where sideWeight is given. The partials run four at a time over the
    whole run, each sample's lane sums kept apart, so every sum adds its
    terms in renderPartialRun's order. */
struct PartialBlock
{
    double* phases = nullptr;
    const float* ratio = nullptr;
    const float* window = nullptr; ///< null: no window term at any sample
    const float* amplitude = nullptr;
    const float* midWeight = nullptr;
    const float* sideWeight = nullptr;
    int count = 0;
    int samples = 0;
    const double* increments = nullptr;
    const double* offsets = nullptr;
    const double* ratioOffsets = nullptr;
    const double* windowScales = nullptr; ///< with window
};

void renderPartialBlock (const PartialBlock& block, double* mid, double* side) noexcept;

/** A run of samples of the modal bank: sample s gives in mid[s] and side[s]
    what renderModalRun gives for a ModalRun of these arrays at
    increments[s] and offset; the phases step and the amplitudes decay
    through the run. */
struct ModalBlock
{
    double* phases = nullptr;
    const float* ratio = nullptr;
    float* amplitude = nullptr;
    const float* decay = nullptr;
    const float* sideWeight = nullptr;
    int count = 0;
    int samples = 0;
    const double* increments = nullptr;
    double offset = 0.0;
};

void renderModalBlock (const ModalBlock& block, double* mid, double* side) noexcept;

} // namespace velmor
