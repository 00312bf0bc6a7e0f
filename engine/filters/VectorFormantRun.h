#pragma once

#include "engine/filters/FilterKernelDrive.h"
#include "engine/filters/VectorFormantKernel.h"

#include <cmath>

// What the formant kernel's sample (VectorFormantKernel::process) and its run
// of frames share.

namespace velmor
{

/** The kernel's input stage: a non-finite input is 0, and a pre-gain above
    unity shapes it by 3 tanh(pre-gain x / 3). */
[[gnu::always_inline]] inline double shapedFormantInput (float input, float preGain) noexcept
{
    double x = std::isfinite (input) ? static_cast<double> (input) : 0.0;
    if (preGain > FilterKernelDrive::transparentBelow)
        x = 3.0 * std::tanh (preGain * x / 3.0);
    return x;
}

/** A sample whose resonator sum was not finite: each of the first `span`
    resonators whose output or next states are not finite is cleared, and
    the others' outputs are summed in order. Rare; out of line. */
double sumFiniteFormantResonators (const double* outputs, double* s1, double* s2, int span) noexcept;

/** `frames` samples of the kernel's process, one after another: the same
    outputs and the same record (states, history, write position) bit for
    bit, the impulse worked out four outputs at a time and the resonators'
    states held in registers across the run. The design must stand for the
    run (the caller has followed the drive and the design on an earlier
    sample). Audio thread; allocates nothing. */
void runVectorFormantFrames (VectorFormantKernel& kernel, const float* input, float* output, int frames) noexcept;

/** One record's part of a paired run: the record and its frames. */
struct FormantRunFrames
{
    VectorFormantKernel& kernel;
    const float* input;
    float* output;
};

/** True when the two records' resonators run side by side in
    runVectorFormantFramesPair: on a processor with AVX and as many
    resonator pairs in each. */
bool formantKernelsRunPaired (const VectorFormantKernel& a, const VectorFormantKernel& b) noexcept;

/** runVectorFormantFrames on two records over the same frames, each
    record's outputs and states exactly those of its own run; their
    resonators in one loop when formantKernelsRunPaired takes them, else
    one run after the other. Audio thread; allocates nothing. */
void runVectorFormantFramesPair (const FormantRunFrames& a, const FormantRunFrames& b, int frames) noexcept;

} // namespace velmor
