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

/** How a kept selection is read, decided once when it is made: two rows
    blended, one row blended with itself (the last frame), one frame, or none. */
enum class FrameReadKind : int32_t
{
    pair,
    sameRow,
    single,
    none,
};

inline FrameReadKind readKindOf (const FrameSelection& s) noexcept
{
    if (s.frameCount <= 0)
        return FrameReadKind::none;
    if (s.frameCount < 2)
        return FrameReadKind::single;
    return s.lowerRow == s.upperRow ? FrameReadKind::sameRow : FrameReadKind::pair;
}

} // namespace velmor
