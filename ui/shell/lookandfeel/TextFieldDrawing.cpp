// Combo boxes, labels (the value boxes of sliders among them) and the outlines
// of text editors. A label shows the effective value of its slider or the
// effective choice of its combo box when the refresh publishes one.

#include "ui/shell/controls/PropertyKeys.h"
#include "ui/shell/lookandfeel/ControlLayout.h"
#include "ui/shell/lookandfeel/DrawnText.h"
#include "ui/shell/lookandfeel/VelmoraLookAndFeel.h"
#include "ui/shell/text/LanguagePreference.h"
#include "ui/shell/text/LocalisedFont.h"
#include "ui/shell/text/TextDrawing.h"
#include "ui/shell/text/TextSizePreference.h"

namespace
{
using P = velmor::ui::ThemePalette;
namespace property = velmor::ui::property;

// Fades the complete combo box through a transparency layer, whereas disabledLabelAlpha below is
// multiplied into a label's separate colours.
constexpr float disabledOpacity = 0.38f;
constexpr float disabledLabelAlpha = 0.5f;
constexpr float corner = 4.0f;
constexpr float comboFontHeight = 12.0f;
// The combo box with this component ID gets its own variant of the text bounds in
// positionComboBoxText.
constexpr const char* navigationSelectorId = "nav.editors";

/** The text a label shows: its slider's effective value (unless the slider is
    being dragged), its combo box's effective choice, or its own text;
    translated unless the label or its control asks for the literal text. */
juce::String labelText (juce::Label& label)
{
    // A label without a parent fails both casts below and keeps its own text.
    auto* parent = label.getParentComponent();
    auto text = label.getText();
    if (auto* slider = dynamic_cast<juce::Slider*> (parent))
    {
        const auto* effective = slider->getProperties().getVarPointer (property::effectiveValue);
        // During a drag the label's own text stays, so the user reads the value being set and not
        // the modulated one. Otherwise the slider formats the number, which keeps its decimals and
        // suffix.
        if (effective != nullptr && !slider->isMouseButtonDown (false))
            text = slider->getTextFromValue ((double) *effective);
    }
    else if (auto* box = dynamic_cast<juce::ComboBox*> (parent))
    {
        if (const auto* choice = box->getProperties().getVarPointer (property::effectiveChoiceText))
            text = choice->toString();
    }
    // Read from the parent as well, so marking a slider or combo box is enough to keep its label
    // untranslated.
    const bool literal = velmor::ui::drawn::isLiteral (&label) || velmor::ui::drawn::isLiteral (parent);
    return velmor::ui::drawn::shownText (text, literal);
}

/** The slider a label is the value readout of, or null. */
juce::Slider* readoutSliderOf (juce::Label& label)
{
    auto* slider = dynamic_cast<juce::Slider*> (label.getParentComponent());
    // Being a slider's child is not enough: without the property, which reads as false when unset,
    // the label is drawn as an ordinary one.
    return slider != nullptr && (bool) slider->getProperties()[property::valueReadout] ? slider : nullptr;
}
} // namespace

// The four unnamed numbers are JUCE's button area. They are ignored because the arrow zone is
// worked out from the height.
void VelmoraLookAndFeel::drawComboBox (
    juce::Graphics& g, int width, int height, bool buttonDown, int, int, int, int, juce::ComboBox& box)
{
    // One pixel less than the component, together with the half-pixel offset, centres the outline
    // on the edge pixels. A box 100 wide has a body from 0.5 to 99.5, so a stroke of 1 is neither
    // cut off nor blurred.
    const auto w = (float) (width - 1), h = (float) (height - 1);
    const juce::Rectangle<float> body (0.5f, 0.5f, w, h);
    const auto accent = accentColourFor (box);
    const bool enabled = box.isEnabled();
    const bool over = enabled && box.isMouseOver (true);
    const bool down = enabled && buttonDown;
    const bool dimmed = !enabled;
    // Opened before any drawing and closed after all of it, so the overlapping shapes fade as one;
    // a return added in between would leave the layer open.
    if (dimmed)
        g.beginTransparencyLayer (disabledOpacity);

    auto top = palette.colour (P::well).brighter (over ? 0.065f : 0.04f);
    // Darkens whichever shade the hover state chose, so a press shows with or without the pointer
    // over the box.
    if (down)
        top = top.darker (0.09f);
    g.setGradientFill (juce::ColourGradient::vertical (top, 0.5f, palette.colour (P::well), h + 0.5f));
    g.fillRoundedRectangle (body, corner);

    const auto zone = velmor::ui::layout::comboArrowZoneWidth (height);
    const auto edge = over ? accent : palette.colour (P::outline);
    constexpr float separatorInset = 5.0f;
    g.setColour (edge.withAlpha (over ? 0.28f : 0.42f));
    // w + 0.5 is the right edge of the body. Rounding puts the separator on a whole coordinate
    // whatever the zone's width is.
    const auto separatorX = (float) juce::roundToInt (w + 0.5f - zone);
    g.drawLine (separatorX, separatorInset + 0.5f, separatorX, h + 0.5f - separatorInset);

    g.setColour (edge.withAlpha (over ? 0.72f : 0.82f));
    g.drawRoundedRectangle (body, corner, over ? 1.0f : 0.9f);

    // A chevron pointing down, up while the list is open from a press.
    constexpr float chevronHalfWidth = 4.0f, chevronDepth = 2.0f;
    const auto cx = w + 0.5f - zone / 2.0f, cy = h / 2.0f + 0.5f;
    // The sign turns the chevron over. With d at 2 the ends lie 2 above the middle and the tip 2
    // below it; with -2 they change places.
    const auto d = down ? -chevronDepth : chevronDepth;
    juce::Path chevron;
    chevron.startNewSubPath (cx - chevronHalfWidth, cy - d);
    chevron.lineTo (cx, cy + d);
    chevron.lineTo (cx + chevronHalfWidth, cy - d);
    g.setColour (accent.withAlpha (0.92f));
    g.strokePath (chevron, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // The ring lies one pixel inside the body on each side: from 1.5 to 98.5 in a box 100 wide.
    if (enabled && velmor::ui::style::hasVisibleKeyboardFocus (box, true))
        velmor::ui::drawFocusRing (
            g, { 1.5f, 1.5f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f) }, palette, corner);
    if (dimmed)
        g.endTransparencyLayer();
}

juce::Font VelmoraLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return velmor::ui::localisedFont (comboFontHeight);
}

void VelmoraLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The layout function alone decides where the text starts; the border is then cleared so that
    // the label adds no inset of its own.
    label.setBounds (velmor::ui::layout::comboTextBounds (
        box.getWidth(), box.getHeight(), box.getComponentID() == navigationSelectorId));
    label.setBorderSize ({});
    // Set without the text scale, which getLabelFont applies at drawing time. Storing a scaled
    // height here would scale the text twice.
    label.setFont (velmor::ui::localisedFont (comboFontHeight));
}

void VelmoraLookAndFeel::drawComboBoxTextWhenNothingSelected (juce::Graphics& g,
                                                              juce::ComboBox& box,
                                                              juce::Label& label)
{
    g.setColour (box.findColour (juce::ComboBox::textColourId).withMultipliedAlpha (box.isEnabled() ? 0.5f : 0.38f));
    // The label's font is unscaled, and the scale is applied once, below: a height of 12 at a
    // scale of 1.5 is drawn at 18. For languages other than English the font is first rebuilt with
    // the same height and weight.
    auto font = label.getFont();
    if (velmor::ui::currentLanguageCode() != "en")
        font = velmor::ui::localisedFont (font.getHeight(), font.isBold() ? juce::Font::bold : juce::Font::plain);
    g.setFont (font.withHeight (font.getHeight() * velmor::ui::textScale()));
    const auto text = velmor::ui::translateText (box.getTextWhenNothingSelected());
    // The label's bounds are used in its parent's coordinates because g belongs to the combo box
    // here; drawLabel paints in the label itself and uses local bounds.
    velmor::ui::drawDisplayText (g,
                                 text,
                                 getLabelBorderSize (label).subtractedFrom (label.getBounds()),
                                 velmor::ui::justificationForText (text, label.getJustificationType()),
                                 1,
                                 velmor::ui::drawn::minimumHorizontalScale);
}

void VelmoraLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // The open editor shows the text itself, so JUCE's version, which leaves the text out during
    // editing, takes over.
    if (label.isBeingEdited())
    {
        juce::LookAndFeel_V2::drawLabel (g, label);
        return;
    }

    const auto text = labelText (label);
    auto* readoutSlider = readoutSliderOf (label);
    const auto alpha = label.isEnabled() ? 1.0f : disabledLabelAlpha;
    const auto bounds = label.getLocalBounds();
    // A readout takes its colours from the palette and ignores those set on the label.
    if (readoutSlider != nullptr)
    {
        g.fillAll (palette.colour (P::well));
        g.setColour (palette.colour (P::text).withMultipliedAlpha (alpha));
    }
    else
    {
        if (const auto background = label.findColour (juce::Label::backgroundColourId); !background.isTransparent())
            g.fillAll (background);
        g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
    }

    // This height already includes the text scale, so the font built from it must not be scaled
    // again: 13 at a scale of 1.2 arrives as 15.6.
    const auto scaled = getLabelFont (label);
    const auto font =
        velmor::ui::localisedFont (scaled.getHeight(), scaled.isBold() ? juce::Font::bold : juce::Font::plain);
    g.setFont (font);
    const auto area = getLabelBorderSize (label).subtractedFrom (bounds);
    // Labels that ask for a fixed alignment keep it for every text; the others may switch sides
    // with the direction of the text shown.
    const auto justification = (bool) label.getProperties()[velmor::ui::textProperty::fixedTextAlignment]
                                   ? label.getJustificationType()
                                   : velmor::ui::justificationForText (text, label.getJustificationType());
    // The number of lines comes from the area inside the border and the scaled font, so a larger
    // text scale can leave room for fewer lines. A label may raise the shared minimum scale, which
    // means less squeezing, but cannot lower it.
    velmor::ui::drawDisplayText (
        g,
        text,
        area,
        justification,
        velmor::ui::layout::labelLineCount (area.getHeight(), font.getHeight()),
        juce::jmax (label.getMinimumHorizontalScale(), velmor::ui::drawn::minimumHorizontalScale));

    if (readoutSlider != nullptr)
    {
        // The outline follows the slider's state, not the label's. Children are included in the
        // mouse test, so pointing at the readout itself lights it too.
        const bool active =
            readoutSlider->isEnabled() &&
            (readoutSlider->isMouseOver (true) || velmor::ui::style::hasVisibleKeyboardFocus (*readoutSlider, true));
        g.setColour (active ? accentColourFor (*readoutSlider).withAlpha (0.7f) : palette.colour (P::outline));
    }
    else
    {
        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    }
    // Drawn last so that neither the background nor the text covers the outline.
    g.drawRect (bounds);
}

juce::Font VelmoraLookAndFeel::getLabelFont (juce::Label& label)
{
    const auto& font = label.getFont();
    // Returns a scaled copy and leaves the label's font alone, so repeated calls do not enlarge it
    // step by step.
    return font.withHeight (font.getHeight() * velmor::ui::textScale());
}

void VelmoraLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    const bool over = editor.isEnabled() && editor.isMouseOver (true);
    const bool focusVisible = velmor::ui::style::hasVisibleKeyboardFocus (editor, true);
    // Hover comes first and needs an enabled editor. A disabled editor is dimmed only while it
    // shows no keyboard focus; with visible focus it keeps the full outline colour under the ring.
    if (over)
        g.setColour (palette.colour (P::accent).withAlpha (0.58f));
    else if (!editor.isEnabled() && !focusVisible)
        g.setColour (palette.colour (P::outline).withAlpha (0.38f));
    else
        g.setColour (palette.colour (P::outline));
    g.drawRoundedRectangle ({ 0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f }, corner, over ? 1.15f : 1.0f);

    // Lies one pixel inside the outline. The size is held at zero for tiny editors: a width of 2
    // gives 0 and not -1.
    if (focusVisible)
        velmor::ui::drawFocusRing (
            g,
            { 1.5f, 1.5f, juce::jmax (0.0f, (float) width - 3.0f), juce::jmax (0.0f, (float) height - 3.0f) },
            palette,
            corner);
}
