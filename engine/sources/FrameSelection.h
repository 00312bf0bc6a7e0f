#pragma once

#include <cstdint>

namespace velmor
{

/** The frame pair of one table read: the band level, the two frames next to
    the table position, the bank's frame count and the blend between them,
    plus the two rows at that level, so that a reader that keeps the
    selection goes straight to the samples. The rows point into the bank the
    selection was made from (null when it has no frames). */
struct FrameSelection
{
    int32_t bandLevel = 0;
    int32_t lowerFrame = 0;
    int32_t upperFrame = 0;
    int32_t frameCount = 0;
    float fraction = 0.0f;
    const float* lowerRow = nullptr;
    const float* upperRow = nullptr;
};

} // namespace velmor
