/*
 * Maps five envelope parameters to a curve with three handles, and maps handle drags back to
 * parameter values. The parameters are the only store of the envelope's shape: paint, mouseDown
 * and mouseDrag each read them again and place the handles through handlePoints, so drawing and
 * hit testing agree. A press picks the handle and opens the change gestures, drags write values,
 * and endDrag closes the gestures. The parameter ids depend on the selected envelope, so a drag
 * has to end before the selection changes.
 */
#include "ui/modulation/VelmoraEnvelopeEditor.h"

#include "ui/shell/lookandfeel/VelmoraLookAndFeel.h"

#include <cmath>

namespace
{
// Stage widths follow the square root of their times, so short and long
// envelopes both stay readable; a stage of this length takes a quarter.
constexpr float quarterWidthMs = 2000.0f;
// Sustain has a level but no length, so its plateau gets a fixed 15% of the width.
constexpr float sustainShare = 0.15f;
constexpr float handleRadius = 4.0f;
// Measured from the handle's centre and wider than the drawn radius, so a near miss still grabs
// it.
constexpr float grabDistance = 12.0f;
// Larger than handleRadius, so handles on the plot's edge are still drawn whole inside the
// component.
constexpr float plotInset = 6.0f;

// Pixels for a stage time. In a plot 400 wide, 2000 ms take 100 pixels and 500 ms take 50, since a
// quarter of the time has half the root. Negative or non-finite times take no width.
float stageWidth (float ms, float width)
{
    return 0.25f * width * std::sqrt (juce::jmax (0.0f, std::isfinite (ms) ? ms : 0.0f) / quarterWidthMs);
}

// The inverse of stageWidth, and it must change together with it or a dragged handle leaves the
// pointer. In a plot 400 wide, 50 pixels are half of the quarter width, and 0.5 squared times 2000
// gives 500 ms. Pixels left of the stage's start give 0 ms; the lower limit on the divisor avoids
// dividing by zero in an empty plot.
float msForWidth (float pixels, float width)
{
    const float share = juce::jmax (0.0f, pixels) / juce::jmax (1.0f, 0.25f * width);
    return share * share * quarterWidthMs;
}
} // namespace

VelmoraEnvelopeEditor::VelmoraEnvelopeEditor (juce::AudioProcessorValueTreeState& parameters,
                                              juce::UndoManager* undoManager,
                                              int envelopeIndex)
    : state (parameters),
      undo (undoManager),
      envelope (juce::jlimit (0, maximumEnvelopeIndex, envelopeIndex)),
      parameterRefresh (parameters, [this] { repaint(); })
{
    setTitle ("Envelope " + juce::String (envelope + 1));
    watchEnvelope();
}

// Depends on `envelope`, so it has to run again after each change of it; otherwise changes to the
// newly shown envelope would not trigger a repaint.
void VelmoraEnvelopeEditor::watchEnvelope()
{
    juce::StringArray ids;
    for (int field = 0; field < numFields; ++field)
        ids.add (parameterIdFor (envelope, (Field) field));
    parameterRefresh.watch (ids);
}

VelmoraEnvelopeEditor::~VelmoraEnvelopeEditor()
{
    // Closes a gesture still open when the editor goes away in the middle of a drag.
    endDrag();
}

// The entries of both tables follow the order of Field, which indexes them directly, so numFields
// is not a valid argument. Ids count envelopes from 1: index 1 with attack gives "env2AttackMs".
// Index 0 or below uses the amplifier's own names, which follow no such pattern.
juce::String VelmoraEnvelopeEditor::parameterIdFor (int envelopeIndex, Field field)
{
    if (envelopeIndex <= 0)
    {
        static constexpr const char* amp[]{ "attackMs", "ampEnvHoldMs", "decayMs", "sustainPercent", "releaseMs" };
        return amp[(int) field];
    }
    static constexpr const char* other[]{ "AttackMs", "HoldMs", "DecayMs", "Sustain", "ReleaseMs" };
    return "env" + juce::String (juce::jlimit (1, maximumEnvelopeIndex, envelopeIndex) + 1) + other[(int) field];
}

void VelmoraEnvelopeEditor::selectEnvelope (int envelopeIndex)
{
    // Must come before `envelope` changes: endDrag builds its ids from it and would otherwise end
    // the gesture on the new envelope's parameters.
    endDrag();
    envelope = juce::jlimit (0, 3, envelopeIndex);
    setTitle ("Envelope " + juce::String (envelope + 1));
    watchEnvelope();
    repaint();
}

void VelmoraEnvelopeEditor::setLiveDisplay (const velmor::ui::ModulatorPosition& position, bool shown)
{
    // Repaints only for a visible change. While the display stays hidden, new positions are
    // dropped, so livePosition keeps the last one accepted.
    if (shown == liveShown && (!shown || (position.x == livePosition.x && position.y == livePosition.y
                                          && position.stage == livePosition.stage)))
        return;
    livePosition = position;
    liveShown = shown;
    repaint();
}

// The current plain value in ms or percent; a missing parameter or a non-finite value reads as 0,
// which keeps the geometry finite.
float VelmoraEnvelopeEditor::value (Field field) const
{
    const auto* raw = state.getRawParameterValue (parameterIdFor (envelope, field));
    const float v = raw != nullptr ? raw->load() : 0.0f;
    return std::isfinite (v) ? v : 0.0f;
}

void VelmoraEnvelopeEditor::setField (Field field, float plainValue)
{
    if (auto* p = state.getParameter (parameterIdFor (envelope, field)))
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
}

// Does nothing without a drag, so it can be called from any place that might interrupt one.
void VelmoraEnvelopeEditor::endDrag()
{
    if (draggedHandle < 0)
        return;
    static constexpr Field dragged[3][2]{ { attack, attack }, { decay, sustain }, { release, release } };
    for (const auto field : dragged[draggedHandle])
        if (auto* p = state.getParameter (parameterIdFor (envelope, field)))
            p->endChangeGesture();
    draggedHandle = -1;
}

juce::Rectangle<float> VelmoraEnvelopeEditor::plotArea() const
{
    return getLocalBounds().toFloat().reduced (plotInset);
}

std::array<juce::Point<float>, 3> VelmoraEnvelopeEditor::handlePoints (juce::Rectangle<float> area,
                                                                        float attackMs,
                                                                        float holdMs,
                                                                        float decayMs,
                                                                        float sustainPercent,
                                                                        float releaseMs)
{
    const float w = area.getWidth();
    const float sustainY = area.getBottom() - area.getHeight() * juce::jlimit (0.0f, 1.0f, sustainPercent / 100.0f);
    // Each stage starts where the one before it ends, so a longer attack pushes all later points
    // right. In an area 400 wide starting at 0, attack 500, hold 0, decay 2000 and release 500 ms
    // put the points at 50, 150 and 260, with 60 pixels of sustain before the release.
    const float peakX = area.getX() + stageWidth (attackMs, w);
    const float decayX = peakX + stageWidth (holdMs, w) + stageWidth (decayMs, w);
    const float releaseStart = decayX + sustainShare * w;
    // An envelope too long for the plot is not rescaled; its later points gather at the right
    // edge.
    const float releaseX = juce::jmin (area.getRight(), releaseStart + stageWidth (releaseMs, w));
    return { juce::Point<float>{ juce::jmin (peakX, area.getRight()), area.getY() },
             juce::Point<float>{ juce::jmin (decayX, area.getRight()), sustainY },
             juce::Point<float>{ releaseX, area.getBottom() } };
}

void VelmoraEnvelopeEditor::paint (juce::Graphics& g)
{
    const auto* lookAndFeel = dynamic_cast<const VelmoraLookAndFeel*> (&getLookAndFeel());
    const auto palette = lookAndFeel != nullptr ? lookAndFeel->getPalette() : velmor::ui::themePalette (0);
    using P = velmor::ui::ThemePalette;
    const auto area = plotArea();
    g.setColour (palette.colour (P::well));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);

    const auto points = handlePoints (area, value (attack), value (hold), value (decay), value (sustain), value (release));
    const float holdEnd = points[0].x + stageWidth (value (hold), area.getWidth());
    juce::Path curve;
    curve.startNewSubPath (area.getX(), area.getBottom());
    curve.lineTo (points[0]);
    curve.lineTo (juce::jmin (holdEnd, area.getRight()), area.getY());
    curve.lineTo (points[1]);
    const float releaseStart = juce::jmin (area.getRight(), points[1].x + sustainShare * area.getWidth());
    curve.lineTo (releaseStart, points[1].y);
    curve.lineTo (points[2]);
    const auto accent = palette.colour (P::accent);
    g.setColour (accent.withAlpha (0.85f));
    g.strokePath (curve, juce::PathStrokeType (1.6f));
    for (const auto& p : points)
        g.fillEllipse (juce::Rectangle<float> (2.0f * handleRadius, 2.0f * handleRadius).withCentre (p));

    if (liveShown && livePosition.stage > 0)
    {
        // The live x runs from -1 to 1: -1 is the left edge, 0 the middle and 1 the right edge.
        const float x = area.getX() + area.getWidth() * juce::jlimit (0.0f, 1.0f, (livePosition.x + 1.0f) * 0.5f);
        g.setColour (palette.colour (P::text).withAlpha (0.6f));
        g.drawVerticalLine ((int) x, area.getY(), area.getBottom());
    }
}

void VelmoraEnvelopeEditor::mouseDown (const juce::MouseEvent& event)
{
    // Also resets draggedHandle to -1, which the test after the search relies on to detect a press
    // that hit no handle.
    endDrag();
    const auto area = plotArea();
    const auto points = handlePoints (area, value (attack), value (hold), value (decay), value (sustain), value (release));
    // Starting at the grab distance makes it the limit: a press exactly 12 pixels away misses. On
    // a tie the earlier handle wins, so with hold and decay at 0 and sustain at 100% the attack
    // handle is taken.
    float nearest = grabDistance;
    for (int i = 0; i < 3; ++i)
        if (const float d = points[(size_t) i].getDistanceFrom (event.position); d < nearest)
        {
            nearest = d;
            draggedHandle = i;
        }
    if (draggedHandle < 0)
        return;
    static constexpr Field dragged[3][2]{ { attack, attack }, { decay, sustain }, { release, release } };
    // Opens a new undo step before the first change, so that undoing this drag leaves earlier
    // edits alone.
    if (undo != nullptr)
        undo->beginNewTransaction ("Edit envelope");
    for (const auto field : dragged[draggedHandle])
        if (auto* p = state.getParameter (parameterIdFor (envelope, field)))
            p->beginChangeGesture();
}

void VelmoraEnvelopeEditor::mouseDrag (const juce::MouseEvent& event)
{
    if (draggedHandle < 0)
        return;
    const auto area = plotArea();
    const auto points = handlePoints (area, value (attack), value (hold), value (decay), value (sustain), value (release));
    const float w = area.getWidth();
    // Values come from the pointer's absolute position, not from its movement since the press.
    if (draggedHandle == 0)
        setField (attack, msForWidth (event.position.x - area.getX(), w));
    else if (draggedHandle == 1)
    {
        // The decay handle sits after the hold stage, so the hold width is taken off before the
        // distance is turned into a time.
        const float decayStart = points[0].x + stageWidth (value (hold), w);
        setField (decay, msForWidth (event.position.x - decayStart, w));
        // Height above the plot's bottom as a percentage: 50 pixels up in a plot 200 high give 25.
        setField (sustain, 100.0f * juce::jlimit (0.0f, 1.0f, (area.getBottom() - event.position.y) / juce::jmax (1.0f, area.getHeight())));
    }
    else
        setField (release, msForWidth (event.position.x - (points[1].x + sustainShare * w), w));
    repaint();
}

void VelmoraEnvelopeEditor::mouseUp (const juce::MouseEvent&)
{
    endDrag();
}
