/*
 * Works out the geometry, anchor positions and titles of the vector pictures, without drawing or
 * keeping state. Positions stay in 0..1 units with y upwards until the map functions place them in
 * a plot, where y is flipped to run down the screen.
 */
#include "ui/shell/visuals/VectorMotionRules.h"

#include "engine/modulation/VectorMotionShapes.h"

#include <cmath>

namespace velmor::ui::vectorpicture
{
namespace
{
constexpr float percent = 0.01f;

float finiteOr (float value, float fallback)
{
    return std::isfinite (value) ? value : fallback;
}

float unit (float value)
{
    return juce::jlimit (0.0f, 1.0f, value);
}
} // namespace

MotionOutline motionOutline (const MotionSettings& s)
{
    MotionOutline outline;
    if (s.shape == randomSmoothShape || s.shape == recordedShape)
    {
        // Unlike the path below, the corners are clamped: base 0.9 with depth 0.25 spans 0.65 to
        // 1.0, not 1.15.
        outline.isRectangle = true;
        outline.points = { { unit (s.base.x - s.depth.x), unit (s.base.y - s.depth.y) },
                           { unit (s.base.x + s.depth.x), unit (s.base.y + s.depth.y) } };
        return outline;
    }
    const int segments = s.shape == atomShape ? atomPathSegments : pathSegments;
    const int steps = juce::jmax (1, s.steps);
    outline.points.reserve ((size_t) segments + 1);
    // The end is inclusive, so 128 segments give 129 points and the path reaches t = 1.
    for (int i = 0; i <= segments; ++i)
    {
        double t = (double) i / segments;
        // Holds t at the start of its step: with 4 steps, 0.3 becomes floor (1.2) / 4 = 0.25. The
        // jmax above rules out a zero divisor.
        if (s.stepped)
            t = std::floor (steps * t) / steps;
        const auto p = velmor::vectorMotionShapePoint (s.shape, t);
        outline.points.push_back ({ s.base.x + p.x * s.depth.x, s.base.y + p.y * s.depth.y });
    }
    return outline;
}

int anchorBank (const ParameterReader& value)
{
    if (value ("sceneCustomEnabled") >= 0.5f)
        return 3;
    // NaN has no defined int value, so a non-finite bank selects 0; 1.9 truncates to 1.
    const float bank = value ("homeSceneBank");
    return juce::jlimit (0, 2, std::isfinite (bank) ? (int) bank : 0);
}

std::array<juce::Point<float>, 4> anchors (const ParameterReader& value, int bank)
{
    std::array<juce::Point<float>, 4> points;
    for (int c = 0; c < 4; ++c)
    {
        const auto name = "sceneAnchor" + juce::String (bank) + juce::String (c);
        points[(size_t) c] = { finiteOr (value (name + "X"), 0.0f) * percent, finiteOr (value (name + "Y"), 0.0f) * percent };
    }
    return points;
}

juce::String title (int kind, int shape)
{
    if (kind == 0)
        return "VECTOR POSITION";
    return shape == randomSmoothShape ? "RANDOM / REACHABLE DEPTH" : "MOTION TRAJECTORY";
}

juce::Point<float> mapClamped (juce::Rectangle<float> plot, juce::Point<float> position)
{
    // A non-finite coordinate goes to the centre, because clamping alone would let NaN through.
    return mapUnclamped (plot, { unit (finiteOr (position.x, 0.5f)), unit (finiteOr (position.y, 0.5f)) });
}

juce::Point<float> mapUnclamped (juce::Rectangle<float> plot, juce::Point<float> position)
{
    return { plot.getX() + plot.getWidth() * position.x, plot.getBottom() - plot.getHeight() * position.y };
}
} // namespace velmor::ui::vectorpicture
