#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace velmor::ui
{
/** The knob face styles a palette can choose. */
enum class KnobStyle
{
    plain = 0,
    ringed = 1,
    ticked = 2,
    brushed = 3,
    roundedSquare = 4,
    hexagon = 5,
    octagon = 6,
    segmentedArc = 7,
    fluted = 8,
    bevelled = 9
};

/** The outline of a knob face in a rectangle for a style, turned by an angle
    (JUCE rotary radians, 0 at twelve o'clock, clockwise): a rounded square,
    hexagon, octagon or twelve-lobed flute, otherwise the face's ellipse. Pure. */
juce::Path makeKnobPath (juce::Rectangle<float> face, int style, float angle);

/** One lit segment of a segmented value arc: its angles and its index 0..23. */
struct KnobSegment
{
    float from;
    float to;
    int index;
};

constexpr int knobArcSegments = 24;
constexpr float knobSegmentFill = 0.62f; // share of a segment's step that is lit; the rest is gap

/** The lit segments of a segmented arc from lo to hi (angles) over a travel
    from start across range: each of the 24 steps lights 0.62 of itself, clipped
    to lo..hi; steps outside are left out. Pure. */
std::vector<KnobSegment> segmentedArcSpans (float start, float range, float lo, float hi);

/** (3 - 2s) s² of s: the fade of an arc too short to draw crisply. Pure. */
float smoothStep (float s);

/** The weight of an arc of an angle span at a radius: 0 under half a pixel of
    arc length, 1 from two pixels, smooth between. Pure. */
float arcWeight (float angleSpan, float radius);
} // namespace velmor::ui
