/*
 * Draws a curve from its point parameters and turns mouse gestures into parameter writes. The
 * component holds no copy of the points: painting and both mouse handlers read them afresh through
 * readPoints(), and edits go back through writePoints(). Between mouse events it keeps just the
 * index of the grabbed point, which mouseDown() sets and mouseDrag() uses.
 */
#include "ui/modulation/VelmoraLfoCurveEditor.h"

#include "ui/shell/lookandfeel/VelmoraLookAndFeel.h"

#include <cmath>

namespace
{
// Compared with the number at the end of the prefix: "lfo4" gets the older parameter names, "lfo5"
// the newer ones.
constexpr int firstNewerLfo = 5;
constexpr float inset = 10.0f;
constexpr float grabDistance = 8.0f;
constexpr float pointRadius = 3.5f;

float percentOf (float unit)
{
    return 100.0f * unit;
}
} // namespace

VelmoraLfoCurveEditor::VelmoraLfoCurveEditor (juce::AudioProcessorValueTreeState& parameters,
                                              const juce::String& lfoPrefix,
                                              bool transferShape)
    : state (parameters),
      prefix (lfoPrefix),
      newer (lfoPrefix.getTrailingIntValue() >= firstNewerLfo),
      transfer (transferShape)
{
    setTitle (transferShape ? "Transfer shape" : "LFO curve");
}

// Points count from 0 here but from 1 in the ids. For field "X", point 0 of "lfo3" is
// "lfo3CustomX1V2", of "lfo6" "lfo6X1V6", and of "modTransfer2" "modTransfer2X1V89".
juce::String VelmoraLfoCurveEditor::pointId (const char* field, int point) const
{
    // Tested before newer, because a prefix such as "modTransfer7" also ends in a number of 5 or
    // more and sets both flags.
    if (transfer)
        return prefix + field + juce::String (point + 1) + "V89";
    return (newer ? prefix : prefix + "Custom") + field + juce::String (point + 1) + (newer ? "V6" : "V2");
}

juce::String VelmoraLfoCurveEditor::countId() const
{
    if (transfer)
        return prefix + "CountV89";
    return newer ? prefix + "CountV6" : prefix + "CustomCountV2";
}

juce::Array<juce::Point<float>> VelmoraLfoCurveEditor::readPoints() const
{
    // A missing parameter or a non-finite value reads as 0, so a missing count gives an empty
    // curve.
    const auto read = [this] (const juce::String& id)
    {
        const auto* raw = state.getRawParameterValue (id);
        const float v = raw != nullptr ? raw->load() : 0.0f;
        return std::isfinite (v) ? v : 0.0f;
    };
    juce::Array<juce::Point<float>> points;
    const int count = juce::jlimit (0, maximumPoints, (int) read (countId()));
    // Coordinates are stored in percent, so a stored 25 is returned as 0.25.
    for (int k = 0; k < count; ++k)
        points.add ({ juce::jlimit (0.0f, 1.0f, read (pointId ("X", k)) / 100.0f),
                      juce::jlimit (0.0f, 1.0f, read (pointId ("Y", k)) / 100.0f) });
    return points;
}

void VelmoraLfoCurveEditor::writePoints (const juce::Array<juce::Point<float>>& points)
{
    const auto write = [this] (const juce::String& id, float plain)
    {
        if (auto* p = state.getParameter (id))
        {
            p->beginChangeGesture();
            p->setValueNotifyingHost (p->convertTo0to1 (plain));
            p->endChangeGesture();
        }
    };
    // The coordinates go first and the count last, so an added point has its values before the
    // count takes it in. After a removal the slot past the new count keeps its old values, which
    // readPoints() does not reach.
    for (int k = 0; k < points.size(); ++k)
    {
        write (pointId ("X", k), percentOf (points[k].x));
        write (pointId ("Y", k), percentOf (points[k].y));
    }
    write (countId(), (float) points.size());
    repaint();
}

juce::Point<float> VelmoraLfoCurveEditor::toUnit (juce::Point<float> position) const
{
    // With bounds of 200 x 120 the inset leaves 180 x 100 at (10, 10), so a click at (100, 35)
    // gives x = 90 / 180 = 0.5 and y = 1 - 25 / 100 = 0.75. The divisor is at least 1, which
    // avoids dividing by zero in a tiny component.
    const auto area = getLocalBounds().toFloat().reduced (inset);
    return { juce::jlimit (0.0f, 1.0f, (position.x - area.getX()) / juce::jmax (1.0f, area.getWidth())),
             juce::jlimit (0.0f, 1.0f, 1.0f - (position.y - area.getY()) / juce::jmax (1.0f, area.getHeight())) };
}

juce::Point<float> VelmoraLfoCurveEditor::toLocal (juce::Point<float> unit) const
{
    const auto area = getLocalBounds().toFloat().reduced (inset);
    return { area.getX() + unit.x * area.getWidth(), area.getBottom() - unit.y * area.getHeight() };
}

void VelmoraLfoCurveEditor::paint (juce::Graphics& g)
{
    const auto* lookAndFeel = dynamic_cast<const VelmoraLookAndFeel*> (&getLookAndFeel());
    const auto palette = lookAndFeel != nullptr ? lookAndFeel->getPalette() : velmor::ui::themePalette (0);
    using P = velmor::ui::ThemePalette;
    g.fillAll (palette.colour (P::well));
    const auto area = getLocalBounds().toFloat().reduced (inset);
    g.setColour (palette.colour (P::outline).withAlpha (0.5f));
    g.drawHorizontalLine ((int) area.getCentreY(), area.getX(), area.getRight());
    const auto points = readPoints();
    juce::Path path;
    for (int k = 0; k < points.size(); ++k)
    {
        const auto p = toLocal (points[k]);
        // A single point only starts the path, so it shows as a dot without a line.
        k == 0 ? path.startNewSubPath (p) : path.lineTo (p);
    }
    g.setColour (palette.colour (P::accent));
    g.strokePath (path, juce::PathStrokeType (1.6f));
    for (const auto& point : points)
        g.fillEllipse (juce::Rectangle<float> (2.0f * pointRadius, 2.0f * pointRadius).withCentre (toLocal (point)));
}

void VelmoraLfoCurveEditor::mouseDown (const juce::MouseEvent& event)
{
    auto points = readPoints();
    draggedPoint = -1;
    // The loop does not stop at the first hit, so where points overlap the last one is grabbed.
    for (int k = 0; k < points.size(); ++k)
        if (toLocal (points[k]).getDistanceFrom (event.position) < grabDistance)
            draggedPoint = k;
    if (draggedPoint >= 0 && event.mods.isShiftDown())
    {
        // The first and last points stay, and a Shift-click on them changes nothing.
        if (draggedPoint > 0 && draggedPoint < points.size() - 1)
        {
            points.remove (draggedPoint);
            writePoints (points);
        }
        draggedPoint = -1;
        return;
    }
    if (draggedPoint >= 0 || points.size() >= maximumPoints)
        return;
    const auto unit = toUnit (event.position);
    // The new point goes after those with the same or a smaller x: with points at 0, 0.5 and 1, a
    // click at x = 0.5 gives place 2. This keeps the x values in ascending order.
    int place = 0;
    while (place < points.size() && points[place].x <= unit.x)
        ++place;
    points.insert (place, unit);
    writePoints (points);
    // The new point counts as grabbed, so the same press can go on to drag it.
    draggedPoint = place;
}

void VelmoraLfoCurveEditor::mouseDrag (const juce::MouseEvent& event)
{
    auto points = readPoints();
    // The points may have changed since the press, so the index is checked against the current
    // count; -1, meaning nothing is grabbed, fails too.
    if (!juce::isPositiveAndBelow (draggedPoint, points.size()))
        return;
    auto unit = toUnit (event.position);
    // A point may move in x only as far as its neighbours, so points cannot swap places and the
    // index stays with the same point during the drag.
    const float low = draggedPoint > 0 ? points[draggedPoint - 1].x : 0.0f;
    const float high = draggedPoint < points.size() - 1 ? points[draggedPoint + 1].x : 1.0f;
    unit.x = juce::jlimit (low, high, unit.x);
    points.set (draggedPoint, unit);
    writePoints (points);
}
