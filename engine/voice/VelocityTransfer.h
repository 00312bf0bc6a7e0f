#pragma once

#include "engine/snapshot/SynthParameterBlock.h"

#include <array>

namespace velmor
{

/** The note-on velocity through one of the 16 shared transfer shapes.
    velocity is clamped to 0..1 (non-finite gives 0); a shape index outside
    1..16 returns it unchanged (index 0 is the straight transfer); otherwise the
    shape is sanitised, evaluated at the velocity and the result quantised to
    steps of 1/127. Audio thread; no allocation. */
float applyVelocityTransfer (
    float velocity,
    int shapeIndex,
    const std::array<ModTransferCurve, SynthParameterBlock::transferCurveCount>& shapes) noexcept;

} // namespace velmor
