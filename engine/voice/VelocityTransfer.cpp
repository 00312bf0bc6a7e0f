/*
 * Bends a velocity along a chosen curve, using a local copy made per call so the shared curves
 * stay unmodified.
 */
#include "engine/voice/VelocityTransfer.h"

#include "engine/modulation/TransferShape.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace
{
constexpr float velocitySteps = 127.0f; // the result is a MIDI velocity step

float finiteOr (float value, float fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}
} // namespace

float applyVelocityTransfer (
    float velocity,
    int shapeIndex,
    const std::array<ModTransferCurve, SynthParameterBlock::transferCurveCount>& shapes) noexcept
{
    // std::clamp would let NaN through, so the finite check comes first.
    const float v = std::clamp (finiteOr (velocity, 0.0f), 0.0f, 1.0f);

    if (shapeIndex < 1 || shapeIndex > SynthParameterBlock::transferCurveCount)
        return v;

    TransferShape shape;
    copyShapeTable (shape, shapes[static_cast<size_t> (shapeIndex - 1)]);
    // Rounds to the nearest step: a curve output of 0.5 gives 63.5, then 64 / 127, about 0.504.
    return std::round (evaluatePointShape (shape, v) * velocitySteps) / velocitySteps;
}

} // namespace velmor
