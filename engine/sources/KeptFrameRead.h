#pragma once

#include "engine/sources/FrameSelection.h"
#include "engine/sources/TableRead.h"
#include "engine/sources/WavetableBank.h"

namespace velmor
{

/** readSelectedFramesAtWrapped for a selection of a known read kind and a
    phase that wrapPhaseUnitQuick gave (in [0, 1) or NaN): the same float
    operations in the same order, without the tests of the general reader.
    A same-row selection blends the lower row with itself, as the general
    reader does when both rows are one. inRange tells that the caller has
    proven the phase to lie in [0, 1), so that the step needs no mask. */
template <FrameReadKind kind, bool inRange = false>
[[gnu::always_inline]] inline float readKeptFrames (const FrameSelection& s, double wrappedPhase) noexcept
{
    if constexpr (kind == FrameReadKind::none)
    {
        return 0.0f;
    }
    else
    {
        constexpr int steps = WavetableFrame::length;
        const auto read = [&] (auto step)
        {
            const float lower = interpolateRow (s.lowerRow, step);
            if constexpr (kind == FrameReadKind::single)
                return lower;
            else if constexpr (kind == FrameReadKind::sameRow)
                return lower + (lower - lower) * s.fraction;
            else
                return lower + (interpolateRow (s.upperRow, step) - lower) * s.fraction;
        };
        if constexpr (inRange)
            return read (tableStepOfInRangePhase<steps> (wrappedPhase));
        else
            return read (tableStepOfUnitPhase<steps> (wrappedPhase));
    }
}

/** readKeptFrames with the kind chosen at run time, the blended pair first. */
template <bool inRange = false>
[[gnu::always_inline]] inline float readKeptFrames (FrameReadKind kind, const FrameSelection& s, double wrappedPhase) noexcept
{
    if (kind == FrameReadKind::pair)
        return readKeptFrames<FrameReadKind::pair, inRange> (s, wrappedPhase);
    if (kind == FrameReadKind::sameRow)
        return readKeptFrames<FrameReadKind::sameRow, inRange> (s, wrappedPhase);
    if (kind == FrameReadKind::single)
        return readKeptFrames<FrameReadKind::single, inRange> (s, wrappedPhase);
    return 0.0f;
}

} // namespace velmor
