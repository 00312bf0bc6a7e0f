#pragma once

#include "engine/sources/HalfbandOversampler2x.h"

#include <array>

namespace velmor
{

/** The half-band stages of a stereo output: each side's first stage and,
    at four frames a sample, its second. */
struct HalfbandStereoStages
{
    HalfbandOversampler2x& leftFirst;
    HalfbandOversampler2x& leftSecond;
    HalfbandOversampler2x& rightFirst;
    HalfbandOversampler2x& rightSecond;
};

/** Brings count stereo samples of framesPerSample (1 to 4) frames each (frame f of
    sample i at frames[i * framesPerSample + f], as left and right) down to
    one through the stages, into outputs: at 4 frames both stages a side,
    else the first alone on frames 0 and 1 (a missing frame 1 reads 0). The
    same values, and the same states left behind, as downsample on each side
    and stage in turn; the states stay in registers for the run and both
    sides step side by side (in one AVX register where the processor has
    AVX2, else in two SSE2 ones). Real-time safe. */
void decimateStereoFrames (HalfbandStereoStages stages,
                           const std::array<float, 2>* frames,
                           int count,
                           int framesPerSample,
                           std::array<float, 2>* outputs) noexcept;

/** decimateStereoFrames in the baseline target's instructions alone, as a
    processor without AVX2 runs it: the same values. */
void decimateStereoFramesBaseline (HalfbandStereoStages stages,
                                   const std::array<float, 2>* frames,
                                   int count,
                                   int framesPerSample,
                                   std::array<float, 2>* outputs) noexcept;

} // namespace velmor
