/*
 * Turns knob settings into plain geometry, without painting anything: a face outline, the lit
 * spans of a segmented arc and a weight for very short arcs. Nothing is kept between calls, so
 * each result depends on the arguments alone.
 */
#include "ui/shell/lookandfeel/KnobGeometry.h"

#include <cmath>

namespace velmor::ui
{
namespace
{
constexpr float squareShare = 0.8f, squareCornerShare = 0.12f;
constexpr int flutePoints = 120, fluteLobes = 12;
constexpr float fluteBase = 0.94f, fluteDepth = 0.06f;
constexpr float arcFadeStartPixels = 0.5f, arcFadeLengthPixels = 1.5f;
} // namespace

juce::Path makeKnobPath (juce::Rectangle<float> face, int style, float angle)
{
    const auto centre = face.getCentre();
    const auto w = face.getWidth(), h = face.getHeight();
    juce::Path path;
    switch ((KnobStyle) style)
    {
        case KnobStyle::roundedSquare:
            // Built upright and then turned about the centre, because a rounded rectangle takes no
            // angle. A face 100 wide and high gives a square of 80 with corners of 12.
            path.addRoundedRectangle (juce::Rectangle<float> (squareShare * w, squareShare * h).withCentre (centre),
                                      squareCornerShare * w);
            path.applyTransform (juce::AffineTransform::rotation (angle, centre.x, centre.y));
            break;
        case KnobStyle::hexagon:
            path.addPolygon (centre, 6, w / 2.0f, angle);
            break;
        case KnobStyle::octagon:
            path.addPolygon (centre, 8, w / 2.0f, angle);
            break;
        case KnobStyle::fluted:
            for (int i = 0; i < flutePoints; ++i)
            {
                const auto theta = (float) i * juce::MathConstants<float>::twoPi / (float) flutePoints;
                // The radius swings between 0.88 and 1.0 of the half width, so no lobe leaves a
                // square face. 120 points over 12 lobes give ten points to each.
                const auto r = (fluteBase + fluteDepth * std::cos ((float) fluteLobes * theta)) * w / 2.0f;
                const juce::Point<float> p (centre.x + r * std::sin (theta + angle),
                                            centre.y - r * std::cos (theta + angle));
                if (i == 0)
                    path.startNewSubPath (p);
                else
                    path.lineTo (p);
            }
            path.closeSubPath();
            break;
        default:
            path.addEllipse (face);
            break;
    }
    return path;
}

std::vector<KnobSegment> segmentedArcSpans (float start, float range, float lo, float hi)
{
    std::vector<KnobSegment> spans;
    const auto step = range / (float) knobArcSegments;
    for (int k = 0; k < knobArcSegments; ++k)
    {
        const auto a0 = start + (float) k * step;
        const auto a1 = a0 + knobSegmentFill * step;
        // With start 0, range 24, lo 0 and hi 2.5 the step is 1: the spans are 0 to 0.62, 1 to
        // 1.62 and 2 to 2.5, and segment 3 is skipped.
        if (a0 > hi || a1 < lo)
            continue;
        spans.push_back ({ juce::jmax (lo, a0), juce::jmin (hi, a1), k });
    }
    return spans;
}

float smoothStep (float s)
{
    return (3.0f - 2.0f * s) * s * s;
}

float arcWeight (float angleSpan, float radius)
{
    const auto length = std::abs (angleSpan) * juce::jmax (radius, 0.0f);
    // A length of 1.25 pixels gives (1.25 - 0.5) / 1.5 = 0.5, which smoothStep leaves at 0.5.
    return smoothStep (juce::jlimit (0.0f, 1.0f, (length - arcFadeStartPixels) / arcFadeLengthPixels));
}
} // namespace velmor::ui
