/*
 * Edits one slot's impulse design on a panel with a fixed layout and hands it to the processor on
 * request. The constructor fills the controls from the processor's settings; from then on they
 * hold a draft, and turning a knob or flipping a toggle changes nothing outside the panel. The
 * apply button collects the whole draft and passes it on in one call.
 */
#include "ui/fx/VelmoraImpulseDesignPanel.h"

#include "processor/SlotImpulseSettings.h"
#include "processor/VelmoraAudioProcessor.h"
#include "ui/shell/controls/InspectorHost.h"
#include "ui/shell/drawing/PanelDrawing.h"
#include "ui/shell/lookandfeel/ThemePalette.h"
#include "ui/shell/lookandfeel/VelmoraLookAndFeel.h"
#include "ui/shell/text/LocalisedFont.h"
#include "ui/shell/text/TextDrawing.h"

#include <algorithm>

namespace
{
constexpr int accentColour = 14; ///< the panel card's and header's accent
constexpr int captionColour = 8; ///< the knob captions
// JUCE measures rotary angles clockwise from the top, so the knob runs from 225 degrees at the
// lower left to 495 at the lower right, a sweep of 270. The end exceeds a full turn because it
// must be larger than the start.
constexpr float arcStart = 1.25f * juce::MathConstants<float>::pi;
constexpr float arcEnd = 2.75f * juce::MathConstants<float>::pi;
constexpr int knobTravelPixels = 240;
constexpr int textBoxWidth = 100, textBoxHeight = 22;

struct KnobRange
{
    double minimum, maximum, step, midPoint;
};

/** A knob's range, with the value that sits at mid travel, and its value, suffix and name. */
void setUpKnob (juce::Slider& knob, KnobRange range, double value, const char* suffix, const char* name)
{
    // The range must come first. A JUCE slider starts with 0..10 and clips values to its range, so
    // a size of 100 set earlier would end up as 10.
    knob.setRange (range.minimum, range.maximum, range.step);
    // The skew is computed from the range just set, and the mid point must lie strictly inside it.
    // For the decay, 1 s within 0..32 gives log (0.5) / log (1 / 32) = 0.2, so half the travel
    // covers 0..1 s.
    knob.setSkewFactorFromMidPoint (range.midPoint);
    knob.setValue (value, juce::dontSendNotification);
    knob.setTextValueSuffix (suffix);
    knob.setName (name);
}

void styleKnob (juce::Slider& knob)
{
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    // The false leaves the text box editable, so exact values can be typed.
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, textBoxWidth, textBoxHeight);
    knob.setRotaryParameters (arcStart, arcEnd, true);
    knob.setMouseDragSensitivity (knobTravelPixels);
    knob.setScrollWheelEnabled (true);
    knob.setWantsKeyboardFocus (true);
}
} // namespace

VelmoraImpulseDesignPanel::VelmoraImpulseDesignPanel (VelmoraAudioProcessor& processor, int slotIndex)
    : audioProcessor (processor)
    , slot (slotIndex)
{
    setComponentID ("fx.impulse.design");
    const auto settings = audioProcessor.getFxSlotImpulseDesign (slot);

    for (auto* button : { &extended, &minimumPhase })
    {
        button->setClickingTogglesState (true);
        addAndMakeVisible (*button);
    }
    extended.setToggleState (settings.designEnabled, juce::dontSendNotification);
    minimumPhase.setToggleState (settings.minimumPhase, juce::dontSendNotification);

    velmor::ui::inspector::configureCloseButton (closeButton, *this);

    for (auto* knob : { &size, &decay })
    {
        styleKnob (*knob);
        addAndMakeVisible (*knob);
    }
    // Sizes run from a tenth to ten times the source, 100 % at mid travel.
    setUpKnob (size, { 10.0, 1000.0, 0.01, 100.0 }, settings.sizePercent, " %", "Impulse size");
    size.setComponentID ("fx.impulse.design.size");
    // Decay 0 keeps the source's own decay; above it, an exponential tail of that length.
    setUpKnob (decay, { 0.0, 32.0, 0.001, 1.0 }, settings.decaySeconds, " s", "Impulse decay");
    decay.setTooltip ("Zero preserves the source decay. Positive values set an exponential tail time.");

    addAndMakeVisible (applyButton);
    applyButton.onClick = [this] { apply(); };

    // The size change calls resized(), which places the controls.
    setSize (panelWidth, panelHeight);
}

void VelmoraImpulseDesignPanel::apply()
{
    velmor::FxSlotImpulseDesign design;
    // All four values are sent even with the extended toggle off. getValue returns the real value,
    // not the skewed knob position: the size knob at mid travel sends 100.
    design.designEnabled = extended.getToggleState();
    design.minimumPhase = minimumPhase.getToggleState();
    design.sizePercent = size.getValue();
    design.decaySeconds = decay.getValue();
    audioProcessor.editImpulseDesign (slot, design);
    applyButton.setButtonText ("APPLIED");
}

void VelmoraImpulseDesignPanel::resized()
{
    closeButton.setBounds (566, 21, 28, 28);
    extended.setBounds (20, 80, 270, 28);
    minimumPhase.setBounds (320, 80, 270, 28);
    // The captions are drawn in paint, not held as child components: each shares its knob's x and
    // width and ends at y 146, 5 px above it. Moving a knob means moving its caption too.
    size.setBounds (70, 151, 170, 130);
    decay.setBounds (370, 151, 170, 130);
    applyButton.setBounds (225, 307, 160, 30);
}

void VelmoraImpulseDesignPanel::paint (juce::Graphics& g)
{
    auto* look = dynamic_cast<VelmoraLookAndFeel*> (&getLookAndFeel());
    // Falls back to theme 0 under any other look and feel.
    const auto palette = look != nullptr ? look->getPalette() : velmor::ui::themePalette (0);
    const auto accent = palette.colours[(size_t) accentColour];

    const auto card = juce::Rectangle<float> (
        1.0f, 1.0f, (float) std::max (getWidth() - 2, 0), (float) std::max (getHeight() - 5, 0));
    velmor::ui::drawPanelCard (g, card, palette, accent, true, false);

    // Ends at x 538, clear of the close button that starts at 566.
    juce::Rectangle<int> header (18, 12, 520, 51);
    velmor::ui::drawPanelSectionHeader (g,
                                        header,
                                        palette,
                                        accent,
                                        "IMPULSE / DESIGN",
                                        "FX " + juce::String (slot + 1) + "  /  Original response shaping");

    g.setColour (palette.colours[(size_t) captionColour]);
    g.setFont (velmor::ui::localisedFont (11.0f, juce::Font::bold));
    velmor::ui::drawTranslatedFittedText (g, "SIZE", { 70, 126, 170, 20 }, juce::Justification::centredLeft, 1, 0.72f);
    velmor::ui::drawTranslatedFittedText (
        g, "DECAY / ZERO = SOURCE", { 370, 126, 170, 20 }, juce::Justification::centredLeft, 1, 0.72f);
}
