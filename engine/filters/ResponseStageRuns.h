#pragma once

namespace velmor
{

struct ResponseBiquadStage;
struct ResponseCascadeStage;
struct SteepKernel;
struct TabledResponseStage;

// Runs of samples through the clean model's response stages, for the filter
// channel's record path (FilterUnit::runRecordFrames) on the audio thread.
// Each run gives, bit for bit, what `frames` calls of the record's process
// give on the same (already driven) inputs, each output rounded to float as
// the channel rounds it, and leaves the record's states as those calls
// leave them; a state turning non-finite clears the record mid-run as
// process does. The design, the states and the response are read once a
// run and held in registers. `input` may be `output`; a run whose output
// lies apart from its input checks its samples once a run (see the
// stages' checks in SectionLanes.h), one in place checks each sample. No
// allocation, no locks.
//
// The plain names pick the AVX-encoded form where the processor has it
// (sectionVexFormAvailable); the Portable forms are the SSE2 ones whatever
// the processor, for the tests that hold the two against each other.

void runSteepKernel (SteepKernel& kernel, const float* input, float* output, int frames) noexcept;
void runSteepKernelPortable (SteepKernel& kernel, const float* input, float* output, int frames) noexcept;

void runTabledStage (TabledResponseStage& stage, const float* input, float* output, int frames) noexcept;
void runTabledStagePortable (TabledResponseStage& stage, const float* input, float* output, int frames) noexcept;

void runResponseBiquad (ResponseBiquadStage& stage, const float* input, float* output, int frames) noexcept;
void runResponseBiquadPortable (ResponseBiquadStage& stage, const float* input, float* output, int frames) noexcept;

void runResponseCascade (ResponseCascadeStage& stage, const float* input, float* output, int frames) noexcept;
void runResponseCascadePortable (ResponseCascadeStage& stage, const float* input, float* output, int frames) noexcept;

// Paired runs: two records of one stage (two voices' filter channels) over
// the same number of frames in one pass, the first record's values in the
// low half of each AVX register and the second's in the high half, so that
// the two recurrences share the registers and each covers the other's
// latency. Each half does its record's own run's operations in their order,
// so each record's outputs and states are exactly those of its own plain
// run above. The check says whether the two records pair as their designs
// stand (the same form of run, and AVX on the processor); a pair run takes
// only records the check takes and inputs apart from both outputs. A
// record whose outputs are not all finite floats runs again alone from its
// states before the pass, as its own run would.

bool responseCascadesPair (const ResponseCascadeStage& a, const ResponseCascadeStage& b) noexcept;
void runResponseCascadePair (ResponseCascadeStage& a,
                             const float* inputA,
                             float* outputA,
                             ResponseCascadeStage& b,
                             const float* inputB,
                             float* outputB,
                             int frames) noexcept;

bool steepKernelsPair (const SteepKernel& a, const SteepKernel& b) noexcept;
void runSteepKernelPair (SteepKernel& a,
                         const float* inputA,
                         float* outputA,
                         SteepKernel& b,
                         const float* inputB,
                         float* outputB,
                         int frames) noexcept;

bool tabledStagesPair (const TabledResponseStage& a, const TabledResponseStage& b) noexcept;
void runTabledStagePair (TabledResponseStage& a,
                         const float* inputA,
                         float* outputA,
                         TabledResponseStage& b,
                         const float* inputB,
                         float* outputB,
                         int frames) noexcept;

bool responseBiquadsPair (const ResponseBiquadStage& a, const ResponseBiquadStage& b) noexcept;
void runResponseBiquadPair (ResponseBiquadStage& a,
                            const float* inputA,
                            float* outputA,
                            ResponseBiquadStage& b,
                            const float* inputB,
                            float* outputB,
                            int frames) noexcept;

} // namespace velmor
