#pragma once

#include <array>

namespace velmor
{

struct Voice;

/** A voice's main filter inputs and outputs over a run of frames (see Voice::processMainFiltersRun). */
struct MainFilterRunFrames
{
    const std::array<float, 2>* filter1;
    const std::array<float, 2>* filter2;
    const std::array<float, 2>* direct;
    std::array<float, 2>* outputs;
};

/** The frames a paired run takes at least: the pipeline's lag of 12 frames and one whole group of 4. */
inline constexpr int mainFiltersPairMinFrames = 16;

/** Two voices' main filters over the same number of frames, each voice's
    outputs and filter states exactly those of its own processMainFiltersRun:
    where both voices' runs take the pipelined serial form their blocks run
    side by side (VoiceFilterPipelinePair.h), and from the first block either
    voice does not take so each voice runs alone. Returns the frames that ran
    paired. Audio thread; allocates nothing. */
int processMainFiltersRunPair (Voice& first,
                               const MainFilterRunFrames& firstFrames,
                               Voice& second,
                               const MainFilterRunFrames& secondFrames,
                               int frames) noexcept;

} // namespace velmor
