/*
 * Paints single-value linear sliders from the slider's value instead of the pixel positions JUCE
 * passes in, so that fill, thumb and modulation marker share one 0..1 scale. Properties on the
 * slider steer the result: a numeric-only slider paints nothing here and the layout gives its
 * whole area to the text box, while a published position places the marker. Nothing is stored
 * between calls; state is read afresh from the slider each time.
 */
#include "ui/shell/lookandfeel/VelmoraLookAndFeel.h"

#include "ui/shell/controls/PropertyKeys.h"
#include "ui/shell/text/LocalisedFont.h"

#include <cmath>

// Linear sliders, the sliders' text boxes and the layout of rotary sliders with a box below.

namespace
{
using P = velmor::ui::ThemePalette;
namespace key = velmor::ui::property;

constexpr float disabledOpacity = 0.38f;
constexpr float markerEpsilon = 0.00001f; // a modulated position this close to the value shows no marker
constexpr float barFillAlpha = 0.22f;
constexpr float hoverOutlineAlpha = 0.68f;
constexpr float trackThickness = 4.0f;
constexpr float haloSize = 16.0f, haloAlpha = 0.1f, thumbSize = 10.0f;
constexpr float markerLength = 10.0f, markerAlpha = 0.9f, markerThickness = 1.5f;

constexpr float textBoxFontHeight = 13.0f;
constexpr int textBoxSideBorder = 2;
constexpr int roomyKnobHeight = 80, knobToBoxGap = 4, largestKnob = 76;

// Covers the single-value styles only; two- and three-value sliders are handed to JUCE before
// their direction matters here.
bool isVertical (juce::Slider::SliderStyle style)
{
    return style == juce::Slider::LinearVertical || style == juce::Slider::LinearBarVertical;
}

bool isTwoOrThreeValue (juce::Slider::SliderStyle style)
{
    return style == juce::Slider::TwoValueHorizontal || style == juce::Slider::TwoValueVertical ||
           style == juce::Slider::ThreeValueHorizontal || style == juce::Slider::ThreeValueVertical;
}

bool isRotary (juce::Slider::SliderStyle style)
{
    return style == juce::Slider::Rotary || style == juce::Slider::RotaryHorizontalDrag ||
           style == juce::Slider::RotaryVerticalDrag || style == juce::Slider::RotaryHorizontalVerticalDrag;
}

/** A 0..1 position property, clamped; NaN reads as 0. */
float clampedPosition (const juce::var& value)
{
    const auto v = (float) (double) value;
    // The finite test has to come first: NaN fails both comparisons in jlimit and would pass
    // through unchanged. Infinity also becomes 0, not 1.
    return std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : 0.0f;
}

/** The slider's modulated position: its effective position, else its live modulation position, else v. */
float effectivePosition (const juce::Slider& slider, float v)
{
    const auto& properties = slider.getProperties();
    // Presence alone decides: once an effective position exists, the live modulation position is
    // not looked at, whatever the first one holds. With neither property the pointer below is null
    // and v is returned.
    const auto& name = properties.contains (key::effectivePosition) ? key::effectivePosition : key::modLivePosition;
    if (const auto* value = properties.getVarPointer (name))
        return clampedPosition (*value);
    return v;
}
} // namespace

void VelmoraLookAndFeel::drawLinearSlider (juce::Graphics& g,
                                           int x,
                                           int y,
                                           int width,
                                           int height,
                                           float sliderPos,
                                           float minSliderPos,
                                           float maxSliderPos,
                                           juce::Slider::SliderStyle style,
                                           juce::Slider& slider)
{
    // Pairs with getSliderLayout, which leaves such a slider no track area. A property that was
    // never set reads as false.
    if ((bool) slider.getProperties()[key::numericOnly])
        return;
    // These styles have more than one thumb, while the code below knows a single value.
    if (isTwoOrThreeValue (style))
    {
        juce::LookAndFeel_V4::drawLinearSlider (
            g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    const auto accent = accentColourFor (slider);
    const bool enabled = slider.isEnabled();
    const bool hovered = enabled && slider.isMouseOver (true);
    const bool focus = enabled && velmor::ui::style::hasVisibleKeyboardFocus (slider, true);
    const bool vertical = isVertical (style);
    // The conversion takes the slider's skew into account. Without skew, a value of 2.5 in a range
    // of 0 to 10 gives 0.25.
    const auto v = juce::jlimit (0.0f, 1.0f, (float) slider.valueToProportionOfLength (slider.getValue()));
    const auto e = effectivePosition (slider, v);
    // Without a published position e equals v, so unmodulated sliders show no marker.
    const bool marker = std::abs (v - e) > markerEpsilon;
    const auto fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;

    // The layer fades the finished slider as one picture; fading each shape separately would let
    // the track show through the thumb. It must be closed at the end, so no return may be added in
    // between.
    if (!enabled)
        g.beginTransparencyLayer (disabledOpacity);

    if (style == juce::Slider::LinearBar || style == juce::Slider::LinearBarVertical)
    {
        g.setColour (palette.colour (P::well));
        g.fillRoundedRectangle (fx + 1.0f, fy + 1.0f, juce::jmax (0.0f, fw - 2.0f), juce::jmax (0.0f, fh - 2.0f), 3.0f);
        // Insets are held at zero so that a very small slider does not produce a negative size: a
        // width of 3 gives 0, not -1.
        const juce::Rectangle<float> inner (
            fx + 2.0f, fy + 2.0f, juce::jmax (0.0f, fw - 4.0f), juce::jmax (0.0f, fh - 4.0f));
        // A vertical bar fills from the bottom up: at v 0.25 and an inner height of 100 the fill
        // is the lowest 25 pixels.
        const auto fill = vertical ? inner.withTop (inner.getBottom() - v * inner.getHeight())
                                   : inner.withWidth (v * inner.getWidth());
        setAccentFill (g, slider, fill, barFillAlpha, vertical);
        g.fillRoundedRectangle (fill, 2.0f);
        g.setColour (hovered || focus ? accent.withAlpha (hoverOutlineAlpha) : palette.colour (P::outline));
        g.drawRoundedRectangle (
            fx + 0.5f, fy + 0.5f, juce::jmax (0.0f, fw - 1.0f), juce::jmax (0.0f, fh - 1.0f), 3.0f, 1.0f);
    }
    else
    {
        // The 2.0 is half of trackThickness and centres the track; change the two together.
        const auto track = vertical ? juce::Rectangle<float> (fx + fw / 2.0f - 2.0f, fy, trackThickness, fh)
                                    : juce::Rectangle<float> (fx, fy + fh / 2.0f - 2.0f, fw, trackThickness);
        g.setColour (palette.colour (P::track));
        g.fillRoundedRectangle (track, 2.0f);
        const auto fill = vertical ? track.withTop (track.getBottom() - fh * v) : track.withWidth (fw * v);
        setAccentFill (g, slider, fill, 1.0f, vertical);
        g.fillRoundedRectangle (fill, 2.0f);
        // The thumb is centred on the end of the fill. With a width of 200 and v 0.25 it sits 50
        // pixels from the left.
        const auto thumb = vertical ? juce::Point<float> (fx + fw / 2.0f, fy + fh - fh * v)
                                    : juce::Point<float> (fx + fw * v, fy + fh / 2.0f);
        if (hovered || focus)
        {
            g.setColour (accent.withAlpha (haloAlpha));
            g.fillEllipse (juce::Rectangle<float> (haloSize, haloSize).withCentre (thumb));
        }
        // Set again because the halo's setColour has replaced the accent fill.
        setAccentFill (g, slider, fill, 1.0f, vertical);
        g.fillEllipse (juce::Rectangle<float> (thumbSize, thumbSize).withCentre (thumb));
    }

    // Drawn after the thumb so that a small modulation offset stays visible on top of it.
    if (marker)
    {
        g.setColour (palette.colour (P::accent1).withAlpha (markerAlpha));
        const auto half = markerLength / 2.0f;
        if (vertical)
        {
            const auto p = fy + fh - fh * e, cx = fx + fw / 2.0f;
            g.drawLine (cx - half, p, cx + half, p, markerThickness);
        }
        else
        {
            const auto p = fx + fw * e, cy = fy + fh / 2.0f;
            g.drawLine (p, cy - half, p, cy + half, markerThickness);
        }
    }
    // Focus requires an enabled slider, so the ring is never drawn into the faded layer.
    if (focus)
        velmor::ui::drawFocusRing (
            g, { fx + 1.0f, fy + 1.0f, juce::jmax (0.0f, fw - 2.0f), juce::jmax (0.0f, fh - 2.0f) }, palette, 3.0f);

    if (!enabled)
        g.endTransparencyLayer();
}

juce::Label* VelmoraLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // JUCE builds and wires up the label; only its font and border are changed. The border order
    // is top, left, bottom, right, so the 2 pixels go to the sides.
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);
    label->setFont (velmor::ui::localisedFont (textBoxFontHeight));
    label->setBorderSize ({ 0, textBoxSideBorder, 0, textBoxSideBorder });
    return label;
}

juce::Slider::SliderLayout VelmoraLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    auto layout = juce::LookAndFeel_V2::getSliderLayout (slider);
    if ((bool) slider.getProperties()[key::numericOnly])
    {
        // The empty slider area leaves no track, and the text box takes over the whole component.
        layout.sliderBounds = {};
        layout.textBoxBounds = slider.getLocalBounds();
        return layout;
    }
    if (isRotary (slider.getSliderStyle()) && slider.getTextBoxPosition() == juce::Slider::TextBoxBelow)
    {
        // c is the height left above the text box. A slider 90 wide and 100 high with a box of 20
        // has c 80, gap 4 and d 76, so the knob starts at x 7 and the box at y 80. At a height of
        // 90, c is 70: the gap falls away, d is 70 and the box starts at y 70.
        const auto c = juce::jmax (0, slider.getHeight() - slider.getTextBoxHeight());
        const auto gap = c >= roomyKnobHeight ? knobToBoxGap : 0;
        const auto d = juce::jmax (0, juce::jmin (c - gap, slider.getWidth(), largestKnob));
        layout.sliderBounds = { (slider.getWidth() - d) / 2, 0, d, d };
        // The box follows the knob instead of staying at the bottom edge: if the width limits the
        // knob to 50 with a gap of 4, the box moves up to y 54. Its x, width and height stay as
        // JUCE set them.
        layout.textBoxBounds.setY (d + gap);
    }
    return layout;
}
