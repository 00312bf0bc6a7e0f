#include "engine/voice/VelocityTransfer.h"

#include "engine/modulation/TransferShape.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace
{
constexpr int pointCapacity = ModTransferCurve::maxPoints;
constexpr float positionSteps = 65535.0f; // shape positions lie on a 16-bit grid
constexpr float velocitySteps = 127.0f;   // the result is a MIDI velocity step
constexpr float curveLimit = 1000.0f;

float finiteOr (float value, float fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}

/** The stored shape words (count, 32 positions, 32 levels, 32 curves) as a clean shape. */
TransferShape sanitisedShape (const ModTransferCurve& stored) noexcept
{
    TransferShape shape;
    const float count = finiteOr (stored.pointCount, 0.0f);
    shape.count = std::clamp (static_cast<int> (count), 0, pointCapacity);

    float previousX = 0.0f;
    for (int i = 0; i < shape.count; ++i)
    {
        const auto index = static_cast<size_t> (i);
        const float rawX = stored.points[index];
        float x = std::isfinite (rawX) ? std::clamp (rawX, 0.0f, 1.0f) : previousX;
        x = std::round (x * positionSteps) / positionSteps;
        x = std::max (x, previousX);

        shape.x[index] = x;
        shape.y[index] = std::clamp (finiteOr (stored.points[index + pointCapacity], 0.0f), 0.0f, 1.0f);
        shape.curve[index] =
            std::clamp (finiteOr (stored.points[index + 2 * pointCapacity], 0.0f), -curveLimit, curveLimit);
        previousX = x;
    }

    return shape;
}
} // namespace

float applyVelocityTransfer (
    float velocity,
    int shapeIndex,
    const std::array<ModTransferCurve, SynthParameterBlock::transferCurveCount>& shapes) noexcept
{
    const float v = std::clamp (finiteOr (velocity, 0.0f), 0.0f, 1.0f);

    if (shapeIndex < 1 || shapeIndex > SynthParameterBlock::transferCurveCount)
        return v;

    const auto shape = sanitisedShape (shapes[static_cast<size_t> (shapeIndex - 1)]);
    return std::round (evaluatePointShape (shape, v) * velocitySteps) / velocitySteps;
}

} // namespace velmor
