#pragma once

#include <cstdint>
#include <vector>

namespace velmor
{

/** A whole-sample stereo delay line of a length that its owner sizes once
    (off the audio thread). process() reads the sample written delaySamples
    calls earlier, silence until that many were written; a delay of 0 returns
    the input. Empty buffers pass the samples through. Plain record. */
struct FixedSampleDelay
{
    std::vector<float> leftBuffer;
    std::vector<float> rightBuffer;
    int32_t writePosition = 0;
    int32_t filled = 0;

    /** Sizes both lines and clears them. Allocates. */
    void setSize (int samples);

    /** Position and filled count back to 0 (the content is then unread). */
    void restart() noexcept
    {
        writePosition = 0;
        filled = 0;
    }

    void process (float& left, float& right, int32_t delaySamples) noexcept;
};

} // namespace velmor
