/*
 * Draws a rotary slider in one pass from back to front: shadow, body, face, track, modulation
 * range, value arc, live modulation, pointer, hover and focus rings. The slider supplies its state
 * through properties, and the palette supplies the colours and the knob style. All parts share one
 * centre and one mapping from proportion to angle, startAngle + range * proportion, so arcs, ticks
 * and pointer line up. The order matters, because later parts paint over earlier ones.
 */
#include "ui/shell/lookandfeel/VelmoraLookAndFeel.h"

#include "ui/shell/controls/PropertyKeys.h"
#include "ui/shell/lookandfeel/KnobGeometry.h"

#include <cmath>

// Rotary knobs: body and face in the skin's knob style, track, modulation range,
// value arc (from zero on bipolar ranges), live modulation arc, pointer and rings.

namespace
{
using P = velmor::ui::ThemePalette;
using velmor::ui::KnobStyle;
namespace key = velmor::ui::property;

// With bodyInset taken off, a knob of this size still has a diameter of 4, so the radius stays
// positive.
constexpr int smallestKnob = 8;
constexpr float bodyInset = 4.0f; // the knob square is this much smaller than the slider's shorter side
constexpr float faceShare = 0.8f; // the face is 0.8 of the knob, inset by 0.1 on each side
constexpr float mutedAlpha = 0.38f;
constexpr float trackInset = 0.9f, rangeInset = 4.7f;
constexpr int tickCount = 28;
constexpr float brushedMinimumDiameter = 36.0f;
constexpr float brushedLinePitch = 2.0f;
constexpr float segmentColourSpan = 46.0f; // the segment colour reaches about half way to accent6 at the end
constexpr float largePointerDiameter = 50.0f;

// Needed beside positionProperty, which reads a missing property as 0 and so cannot tell it from a
// real position 0.
bool present (const juce::Slider& s, const juce::Identifier& id)
{
    return s.getProperties().contains (id);
}

float positionProperty (const juce::Slider& s, const juce::Identifier& id)
{
    const auto v = (float) (double) s.getProperties()[id];
    // Infinite values and NaN become 0, while finite values outside the range go to the nearer
    // end.
    return std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : 0.0f;
}

juce::Path arc (float cx, float cy, float radius, float from, float to)
{
    juce::Path p;
    p.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
    return p;
}

juce::Point<float> onCircle (float cx, float cy, float radius, float angle)
{
    // Angles run clockwise from the top, as in addCentredArc: 0 is straight above the centre and a
    // quarter turn is to its right. Ticks, dot and pointer meet the arcs only because both use
    // this convention.
    return { cx + radius * std::sin (angle), cy - radius * std::cos (angle) };
}

juce::PathStrokeType roundStroke (float width)
{
    return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}
} // namespace

void VelmoraLookAndFeel::drawRotarySlider (juce::Graphics& g,
                                           int x,
                                           int y,
                                           int width,
                                           int height,
                                           float position,
                                           float startAngle,
                                           float endAngle,
                                           juce::Slider& slider)
{
    if (width < smallestKnob || height < smallestKnob)
        return;
    // The shorter side sets the diameter, and the centre below comes from the whole bounds, so the
    // knob stays centred along the longer side. Bounds of 100 x 80 give D = 76, R = 38 and a face
    // 60.8 across.
    const auto D = (float) juce::jmin (width, height) - bodyInset;
    const auto R = D / 2.0f;
    const auto cx = (float) x + (float) width / 2.0f, cy = (float) y + (float) height / 2.0f;
    const auto L = cx - R, T = cy - R;
    const juce::Rectangle<float> knob (L, T, D, D);
    const juce::Rectangle<float> face (
        L + 0.1f * D, T + 0.1f * D, juce::jmax (0.0f, faceShare * D), juce::jmax (0.0f, faceShare * D));
    const auto F = face.getX(), F2 = face.getY(), f = face.getWidth();
    const auto range = endAngle - startAngle;
    // A position that is not finite would spoil every angle below, so it is drawn as 0.
    const auto pos = std::isfinite (position) ? juce::jlimit (0.0f, 1.0f, position) : 0.0f;
    const auto valueAngle = startAngle + range * pos;

    // A disabled slider with allowReadOnlyModTarget is still drawn in full, with its arcs and
    // accent. Hover and focus depend on this flag too, not on isEnabled alone.
    const bool live = slider.isEnabled() || (bool) slider.getProperties()[key::allowReadOnlyModTarget];
    const bool hovered = live && slider.isMouseOver (true);
    const bool focus = live && velmor::ui::style::hasVisibleKeyboardFocus (slider, true);
    const auto accent = live ? accentColourFor (slider) : palette.colour (P::textMuted).withAlpha (mutedAlpha);
    const bool tint = live && (bool) slider.getProperties()[key::fxEditorTint];
    auto faceTop = palette.colour (P::outlineAccent), faceBottom = palette.colour (P::raised);
    auto trackColour = palette.colour (P::track);
    if (tint)
    {
        // Only local copies are mixed with the accent, so the palette stays unchanged for other
        // controls.
        faceTop = faceTop.interpolatedWith (accent, 0.68f);
        faceBottom = faceBottom.interpolatedWith (accent, 0.065f);
        trackColour = trackColour.interpolatedWith (accent, 0.42f);
    }
    const auto style = palette.knobStyle;
    const auto well = palette.colour (P::well);

    // Shadow and body.
    g.setColour (palette.shadow);
    // The shadow is shifted down by 2 and the body is inset by 1.5, so the shadow shows mainly
    // below the knob.
    g.fillEllipse (L, T + 2.0f, D, D);
    g.setGradientFill (
        juce::ColourGradient (faceTop.withAlpha (live ? 0.68f : 0.25f), L, T, well, L + D, T + D, false));
    g.fillEllipse (L + 1.5f, T + 1.5f, juce::jmax (0.0f, D - 3.0f), juce::jmax (0.0f, D - 3.0f));

    // Face.
    if (style == (int) KnobStyle::plain)
    {
        g.setGradientFill (juce::ColourGradient (faceBottom.brighter (0.12f), F, F2, well, F + f, F2 + f, false));
        g.fillEllipse (face);
        g.setColour (palette.colour (P::text).withAlpha (live ? 0.12f : 0.03f));
        g.drawEllipse (face, 0.65f);
    }
    else
    {
        const auto path = velmor::ui::makeKnobPath (face, style, valueAngle);
        auto kt = palette.knobTop, kb = palette.knobBottom;
        const auto rim = palette.knobRim;
        if (tint)
        {
            kt = kt.interpolatedWith (accent, 0.12f);
            kb = kb.interpolatedWith (accent, 0.05f);
        }
        juce::ColourGradient faceFill (kt, F, F2, kb, F + f, F2 + f, false);
        // Extra stops must be added before setGradientFill, which copies the gradient. Styles
        // without a branch here keep the plain blend from kt to kb.
        if (style == (int) KnobStyle::brushed)
        {
            faceFill.addColour (0.32, kt.brighter (0.28f));
            faceFill.addColour (0.52, kb.interpolatedWith (kt, 0.65f));
            faceFill.addColour (0.72, kt.interpolatedWith (rim, 0.2f));
        }
        else if (style == (int) KnobStyle::bevelled)
        {
            faceFill.addColour (0.24, kt.interpolatedWith (rim, 0.15f));
            faceFill.addColour (0.48, kt.darker (0.24f));
            faceFill.addColour (0.70, kb.brighter (0.24f));
        }
        g.setGradientFill (faceFill);
        g.fillPath (path);
        g.setColour (rim.withAlpha (live ? 0.25f : 0.08f));
        g.strokePath (path, juce::PathStrokeType (0.85f));

        // Insets are measured from the face, not from the knob. With D = 76, an inset of 0.16 * D
        // takes 12.2 from each side of the 60.8 face and leaves a circle 36.5 across.
        const auto insetFace = [&] (float inset)
        {
            return juce::Rectangle<float> (
                F + inset, F2 + inset, juce::jmax (0.0f, f - 2.0f * inset), juce::jmax (0.0f, f - 2.0f * inset));
        };
        if (style == (int) KnobStyle::bevelled)
        {
            g.setColour (rim.withAlpha (live ? 0.22f : 0.06f));
            g.drawEllipse (insetFace (2.0f), 0.65f);
            g.setColour (palette.knobBottom.withAlpha (0.6f));
            g.drawEllipse (insetFace (0.16f * D), 0.6f);
        }
        else if (style == (int) KnobStyle::ticked)
        {
            g.setColour (rim.withAlpha (live ? 0.28f : 0.08f));
            for (int k = 0; k < tickCount; ++k)
            {
                // Counting from valueAngle makes the ticks turn with the knob. They are 360 / 28,
                // about 12.9 degrees, apart and end at 0.79 R, just inside the face's edge at 0.8
                // R.
                const auto a = valueAngle + (float) k * juce::MathConstants<float>::twoPi / (float) tickCount;
                g.drawLine (juce::Line<float> (onCircle (cx, cy, 0.64f * R, a), onCircle (cx, cy, 0.79f * R, a)), 0.8f);
            }
        }
        else if (style == (int) KnobStyle::brushed && D > brushedMinimumDiameter)
        {
            // Restores the clip region at the end of this block; without it the track, arcs and
            // rings would be cut to the face.
            const juce::Graphics::ScopedSaveState saved (g);
            g.reduceClipRegion (path);
            g.setColour (rim.withAlpha (0.06f));
            for (auto ly = F2; ly < F2 + f; ly += brushedLinePitch)
                g.drawHorizontalLine ((int) ly, F, F + f);
        }
        else if (style == (int) KnobStyle::ringed)
        {
            g.setColour (accent.withAlpha (live ? 0.12f : 0.03f));
            g.drawEllipse (insetFace (2.0f), 1.4f);
            g.setColour (palette.colour (P::accent1).withAlpha (0.12f));
            g.drawEllipse (insetFace (0.13f * D), 0.7f);
        }
    }

    // Track.
    const auto rt = R - trackInset;
    const auto trackPath = arc (cx, cy, rt, startAngle, endAngle);
    if (live && skinIndex == 0)
        setAccentFill (g, slider, knob, 0.32f, false);
    else
        g.setColour (trackColour.withAlpha (live ? 0.7f : 0.3f));
    g.strokePath (trackPath, roundStroke (1.6f));

    // Modulation range.
    const auto rr = R - rangeInset;
    const auto accent1 = palette.colour (P::accent1);
    // Both ends must be present, since a missing one would read as 0 and draw a range that was
    // never set.
    if (live && present (slider, key::modRangeMin) && present (slider, key::modRangeMax))
    {
        const auto lo = positionProperty (slider, key::modRangeMin), hi = positionProperty (slider, key::modRangeMax);
        const auto weight = velmor::ui::arcWeight ((hi - lo) * range, rr);
        if (weight > 0.0f)
        {
            // With a range of 270 degrees, lo = 0.25 and hi = 0.5 give an arc from 67.5 to 135
            // degrees past startAngle.
            const auto rangePath = arc (cx, cy, rr, startAngle + range * lo, startAngle + range * hi);
            g.setColour (accent1.withAlpha (0.18f * weight));
            g.strokePath (rangePath, juce::PathStrokeType (5.0f));
            g.setColour (accent1.withAlpha (0.92f * weight));
            g.strokePath (rangePath, roundStroke (2.0f));
        }
    }

    // Positions.
    float e = pos;
    if (present (slider, key::effectivePosition))
        e = positionProperty (slider, key::effectivePosition);
    else if (present (slider, key::modLivePosition))
        e = positionProperty (slider, key::modLivePosition);
    const auto effectiveAngle = startAngle + range * e;
    const auto modWeight = live ? velmor::ui::arcWeight (effectiveAngle - valueAngle, R) : 0.0f;
    auto originAngle = startAngle;
    // Asks the slider for the proportion so that a skewed range puts zero in the right place. A
    // linear range of -50..50 gives 0.5, the middle of the travel; ranges that only touch zero
    // keep the start as origin.
    if (slider.getMinimum() < 0.0 && slider.getMaximum() > 0.0)
        originAngle = startAngle + range * (float) slider.valueToProportionOfLength (0.0);
    const auto fillWeight = velmor::ui::arcWeight (valueAngle - originAngle, R);

    // Value arc.
    if (live && fillWeight > 0.0f)
    {
        // Values below zero lie before the origin, so the ends are sorted. At -25 in a linear
        // -50..50 the arc runs from proportion 0.25 to 0.5.
        const auto lo = juce::jmin (valueAngle, originAngle), hi = juce::jmax (valueAngle, originAngle);
        const auto valuePath = arc (cx, cy, rt, lo, hi);
        const auto glow = palette.glowStrength;
        // The widest and faintest stroke comes first and narrower, stronger ones go over it, so
        // the glow fades outwards. The element type is deduced from the first entry, which is why
        // only that one names std::pair.
        for (const auto& [alpha, strokeWidth] : { std::pair{ 0.05f, 9.0f }, { 0.12f, 6.0f }, { 0.28f, 3.4f } })
        {
            setAccentFill (g, slider, knob, glow * alpha * fillWeight, false);
            g.strokePath (valuePath, juce::PathStrokeType (strokeWidth));
        }
        if (style == (int) KnobStyle::segmentedArc)
        {
            for (const auto& segment : velmor::ui::segmentedArcSpans (startAngle, range, lo, hi))
            {
                const auto colour =
                    accent.interpolatedWith (palette.colour (P::accent6), (float) segment.index / segmentColourSpan);
                // Segments use flat ends, because round caps would lengthen each by 1.2 at both
                // ends. The colour depends on the segment's index: index 23 is 23 / 46, half way
                // to accent6.
                g.setColour (colour.withMultipliedAlpha (fillWeight));
                g.strokePath (arc (cx, cy, rt, segment.from, segment.to), juce::PathStrokeType (2.4f));
            }
        }
        else
        {
            // The accent fill of skin 0 takes precedence over the knob style here. In other skins
            // the plain style gets a flat accent and the rest a gradient from bottom left to top
            // right.
            if (skinIndex == 0)
                setAccentFill (g, slider, knob, fillWeight, false);
            else if (style == (int) KnobStyle::plain)
                g.setColour (accent.withMultipliedAlpha (fillWeight));
            else
                g.setGradientFill (
                    juce::ColourGradient (accent.withMultipliedAlpha (fillWeight),
                                          L,
                                          T + D,
                                          accent.interpolatedWith (accent1, 0.45f).withMultipliedAlpha (fillWeight),
                                          L + D,
                                          T,
                                          false));
            g.strokePath (valuePath, roundStroke (1.9f));
        }
    }

    // Live modulation.
    if (modWeight > 0.0f && std::abs (effectiveAngle - valueAngle) > 0.0001f)
    {
        const auto colour = accent1.withMultipliedAlpha (modWeight);
        g.setColour (colour);
        g.strokePath (
            arc (cx, cy, rr, juce::jmin (valueAngle, effectiveAngle), juce::jmax (valueAngle, effectiveAngle)),
            roundStroke (2.2f));
        // The dot marks the effective end of the arc, which shows whether modulation pushes the
        // value up or down.
        const auto dot = onCircle (cx, cy, rr, effectiveAngle);
        g.fillEllipse (dot.x - 1.5f, dot.y - 1.5f, 3.0f, 3.0f);
    }

    // Pointer and rings.
    if (!live)
        g.setColour (palette.colour (P::textMuted).withAlpha (mutedAlpha));
    else
        g.setColour (style != (int) KnobStyle::plain ? palette.knobRim : palette.colour (P::text));
    // The pointer stays on the slider's own value even while modulation moves the effective
    // position. With R = 38 it runs from 15.2 to 26.6 from the centre.
    g.drawLine (juce::Line<float> (onCircle (cx, cy, 0.4f * R, valueAngle), onCircle (cx, cy, 0.7f * R, valueAngle)),
                D > largePointerDiameter ? 2.0f : 1.4f);
    if (hovered)
    {
        g.setColour (accent.withAlpha (0.1f));
        g.drawEllipse (L - 1.0f, T - 1.0f, juce::jmax (0.0f, D + 2.0f), juce::jmax (0.0f, D + 2.0f), 2.0f);
    }
    // The area is inset by half a pixel because the ring's sharp line lies half a pixel outside
    // it, which puts that line on the knob's outline. A corner size of R rounds the square into a
    // circle.
    if (focus)
        velmor::ui::drawFocusRing (
            g, { L + 0.5f, T + 0.5f, juce::jmax (0.0f, D - 1.0f), juce::jmax (0.0f, D - 1.0f) }, palette, R);
}
