#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace velmor
{

/** The short-time spectrum of a sample, resynthesised by the spectral
    sources. Built once off the audio thread and shared immutably through
    std::shared_ptr<const SpectralFrameData>; any thread may read it. */
struct SpectralFrameData
{
    static constexpr int binCount = 1025;
    static constexpr int transformSize = 2048;

    /** Offsets of the three blocks of one frame; within a block 1025 bins of
        the left channel come before 1025 bins of the right. */
    static constexpr int magnitudeOffset = 0;
    static constexpr int phaseOffset = 2 * binCount;
    static constexpr int frequencyOffset = 4 * binCount;
    static constexpr int floatsPerFrame = 6 * binCount;

    using Frame = std::array<float, floatsPerFrame>;

    double sampleRate = 44100.0;
    int32_t hopSize = 0;
    std::vector<Frame> frames;
    /** The two channels were equal sample for sample; the right-channel
        values are then copies of the left. */
    bool identicalChannels = false;
};

} // namespace velmor
