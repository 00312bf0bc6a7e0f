/*
 * Builds the captioned knob: a rotary slider, a label that serves as its typed-value editor, and
 * the painting of the caption and readout around them. Each bind closes the editor and drops the
 * old attachments before it ties the slider to the new parameter, so nothing of the earlier
 * binding can write to it. Drags and typed values both go through the slider, whose value callback
 * refreshes the tooltip and readout. The parameter pointer, the slider's enabled state and the
 * tempo sync lock together decide what can be edited and how the dial is drawn.
 */
#include "ui/shell/controls/VelmoraDial.h"

#include "ui/shell/controls/BindingRegistry.h"
#include "ui/shell/controls/ParameterAttachments.h"
#include "ui/shell/controls/PropertyKeys.h"
#include "ui/shell/controls/SliderConfiguration.h"
#include "ui/shell/controls/ValueFormatting.h"
#include "ui/shell/lookandfeel/VelmoraLookAndFeel.h"
#include "ui/shell/text/LocalisedFont.h"
#include "ui/shell/text/TextDrawing.h"
#include "ui/shell/text/Translation.h"

#include <cmath>

namespace
{
namespace vu = velmor::ui;

// The knob turns through 270 degrees, from 225 to 495 degrees clockwise from twelve o'clock.
constexpr float rotaryStartRadians = 3.926991f;
constexpr float rotaryEndRadians = 8.63938f;
constexpr int dragSensitivityPx = 240;
constexpr int popupHoverTimeoutMs = 2000;
// Equal to the length limit in parseTypedValue, so the editor does not accept a text that is then
// refused for its length.
constexpr int maximumTypedCharacters = 32;
constexpr float vectorAmountResetValue = 100.0f;
// Layout: the knob keeps 4 px each side; the caption row is 17 high, the compact
// form has a 16-high caption on top and a 20-high value box 2 px under the knob.
constexpr int sideMargin = 8;
constexpr int captionRowHeight = 17;
constexpr int compactCaptionHeight = 16;
// The sum of the compact caption (16), the gap (2) and the value box (20); change it together with
// them.
constexpr int compactReserve = 38;
constexpr int compactBoxGap = 2;
constexpr int compactBoxHeight = 20;
constexpr int compactBoxMaxWidth = 82;
constexpr float captionFontHeight = 11.0f;
constexpr float valueBoxFontHeight = 12.0f;
constexpr float minimumTextScale = 0.72f;
constexpr float mutedCaptionAlpha = 0.65f;
constexpr float highlightOutlineAlpha = 0.7f;
// A value shown differs from the stored one beyond this (display rounding aside).
constexpr double baseValueTolerance = 0.00001;

// The comparison is case-sensitive: the id is either exactly "releaseMs" or has a prefix before a
// capital "ReleaseMs".
bool isReleaseTime (const juce::String& id)
{
    return id == "releaseMs" || id.endsWith ("ReleaseMs");
}

juce::String unitSuffix (const juce::String& unit)
{
    return unit.isNotEmpty() ? " " + unit : juce::String();
}

juce::String titleWithUnit (const juce::String& caption, const juce::String& unit)
{
    return unit.isNotEmpty() ? caption + " (" + unit + ")" : caption;
}
} // namespace

VelmoraDial::VelmoraDial()
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    // The slider's own text box stays off because valueEditor and paint take its place.
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    slider.setRotaryParameters (rotaryStartRadians, rotaryEndRadians, true);
    slider.setMouseDragSensitivity (dragSensitivityPx);
    slider.setScrollWheelEnabled (true);
    slider.setWantsKeyboardFocus (true);
    slider.setPopupDisplayEnabled (true, false, nullptr, popupHoverTimeoutMs);
    slider.getProperties().set (vu::property::dragValuePopup, true);
    slider.getProperties().set (vu::property::valuePopupEnabled, true);
    // Mouse events on the slider also reach the dial's own mouse handlers, which redraw the
    // caption and box around it.
    slider.addMouseListener (this, false);
    slider.onValueChange = [this]
    {
        refreshReadout();
        repaint();
    };
    addAndMakeVisible (slider);

    // One click opens the editor, a double click has no extra meaning, and losing focus discards
    // the text, so typing must be confirmed with Enter.
    valueEditor.setEditable (true, false, true);
    // The label stays out of the focus order; keyboard users focus the slider and open the editor
    // through keyPressed.
    valueEditor.setWantsKeyboardFocus (false);
    valueEditor.setJustificationType (juce::Justification::centred);
    valueEditor.setBorderSize ({ 0, 0, 0, 0 });
    valueEditor.setMouseCursor (juce::MouseCursor::IBeamCursor);
    valueEditor.onEditorShow = [this] { prepareEditor(); };
    valueEditor.onEditorHide = [this] { repaint(); };
    valueEditor.onTextChange = [this] { commitTypedValue(); };
    // Nested events are included, so the text editor that the label creates while editing reports
    // to the dial as well.
    valueEditor.addMouseListener (this, true);
    addAndMakeVisible (valueEditor);
}

VelmoraDial::~VelmoraDial()
{
    // The callbacks capture this, so they are cleared before the editor is closed; closing it
    // would otherwise call back into a dial that is being destroyed. The attachments go last,
    // while the slider they refer to still exists.
    valueEditor.onEditorHide = nullptr;
    valueEditor.onTextChange = nullptr;
    valueEditor.hideEditor (true);
    slider.removeMouseListener (this);
    valueEditor.removeMouseListener (this);
    levelAttachment.reset();
    sliderAttachment.reset();
}

void VelmoraDial::dropAttachments()
{
    sliderAttachment.reset();
    levelAttachment.reset();
}

void VelmoraDial::bind (juce::AudioProcessorValueTreeState& tree,
                        const juce::String& parameterId,
                        const juce::String& newCaption,
                        const juce::String& newUnit,
                        int accentRole)
{
    // Discards a half-typed text first, so that a number meant for the old parameter cannot be
    // committed to the new one.
    valueEditor.hideEditor (true);
    dropAttachments();
    slider.onUserValueChange = nullptr;
    // Set directly and not through setTempoSyncLocked, because the enabled states are decided anew
    // further down.
    tempoSyncLocked = false;
    slider.getProperties().remove (vu::property::allowReadOnlyModTarget);

    slider.parameterTree = &tree;
    caption = newCaption;
    unit = newUnit;
    note = isReleaseTime (parameterId) ? juce::String ("Release starts at the current level; zero has no tail. ENV 2-4 "
                                                       "act while the AMP envelope keeps the voice alive.")
                                       : juce::String();

    // Null when the tree has no such id. The dial then keeps its caption but gets no attachment,
    // and both the slider and the editor are disabled.
    parameter = tree.getParameter (parameterId);
    setName (parameterId);
    slider.setName (parameterId);
    slider.setTitle (caption);
    valueEditor.setComponentID ("home.value." + parameterId);
    valueEditor.setTitle (titleWithUnit (caption, unit));
    slider.getProperties().set (vu::property::accentRole, accentRole);
    slider.setEnabled (parameter != nullptr);

    // A state without this property counts as having the popups turned on.
    const bool popups = (bool) tree.state.getProperty ("uiTooltipsEnabled", true);
    slider.setPopupDisplayEnabled (popups, false, nullptr, popupHoverTimeoutMs);
    slider.getProperties().set (vu::property::valuePopupEnabled, popups);

    if (parameter != nullptr)
    {
        // The order matters: the attachment gives the slider the parameter's range, and the
        // shaping after it replaces that range. Made the other way round, the attachment would
        // undo the shaping.
        sliderAttachment = std::make_unique<vu::TrackedSliderAttachment> (tree, parameterId, slider, unit);
        vu::configureSliderForParameter (slider, parameterId);
        // The parameter reports its default in normalised form, so it is converted first: 0.5 on a
        // linear range of 0 to 200 resets to 100. The vector amount resets to a fixed value
        // instead of its default.
        const auto resetValue = parameterId == "vectorAmount"
                                    ? vectorAmountResetValue
                                    : parameter->convertFrom0to1 (parameter->getDefaultValue());
        // A single click with Alt held resets as well as a double click.
        slider.setDoubleClickReturnValue (true, resetValue, juce::ModifierKeys::altModifier);
        // Reads the unit and interval at the time of the call and uses the long form, so the
        // slider's own texts are more exact than the compact readout.
        slider.textFromValueFunction = [this] (double value)
        { return vu::formatParameterValue (value, slider.getInterval(), unit, false); };
    }
    valueEditor.setEnabled (parameter != nullptr);
    refreshReadout();
    repaint();
}

void VelmoraDial::bindGeneratorLevel (juce::AudioProcessorValueTreeState& tree,
                                      const juce::String& levelId,
                                      const juce::String& fallbackId,
                                      const juce::String& newCaption,
                                      int accentRole)
{
    // Runs the complete binding first for the names, tooltips and enabled state, then swaps the
    // plain attachment for the level one. The plain one is removed before the other is made, so
    // that two attachments do not drive the same slider.
    bind (tree, levelId, newCaption, "%", accentRole);
    sliderAttachment.reset();
    if (parameter == nullptr)
        return;
    levelAttachment = std::make_unique<vu::GeneratorLevelAttachment> (tree, levelId, fallbackId, slider);
    // The reset value comes from the fallback parameter's default. If the tree lacks that
    // parameter, the reset value set by bind stays.
    if (auto* fallback = tree.getParameter (fallbackId))
        slider.setDoubleClickReturnValue (
            true, fallback->convertFrom0to1 (fallback->getDefaultValue()), juce::ModifierKeys::altModifier);
    refreshReadout();
}

void VelmoraDial::setCaption (const juce::String& newCaption)
{
    caption = newCaption;
    slider.setTitle (caption);
    valueEditor.setTitle (titleWithUnit (caption, unit));
    // The caption is the first part of the tooltip, so the tooltip has to be rebuilt too.
    refreshReadout();
    repaint();
}

void VelmoraDial::setTempoSyncLocked (bool locked)
{
    // Repeated calls with the same state must not get further, since the code below would close an
    // editor in use.
    if (locked == tempoSyncLocked)
        return;
    tempoSyncLocked = locked;
    valueEditor.hideEditor (true);
    slider.getProperties().set (vu::property::allowReadOnlyModTarget, locked);
    // Unlocking does not enable a dial that has no parameter.
    const bool editable = parameter != nullptr && !locked;
    slider.setEnabled (editable);
    valueEditor.setEnabled (editable);
    refreshReadout();
    repaint();
}

juce::String VelmoraDial::getReadoutText() const
{
    return vu::formatParameterValue (vu::effectiveSliderValue (slider), slider.getInterval(), unit, true);
}

// Splits two values: the tooltip leads with the effective one, while the editor label holds the
// stored one, because typing changes the stored value.
void VelmoraDial::refreshReadout()
{
    if (parameter == nullptr)
        return;
    const auto u = unitSuffix (unit);
    const auto shown = vu::effectiveSliderValue (slider);
    const auto stored = slider.getValue();
    const auto interval = slider.getInterval();

    juce::String hint;
    if (slider.isEnabled())
        hint =
            "\nDrag to edit; Shift: fine adjustment. Double-click: reset. Click the readout or press Enter to type a "
            "value.";
    else if (tempoSyncLocked)
        hint = "\nTempo sync is active. Set the cycle length with DIV, or choose Free to edit Hz.";
    else
        hint = "\nInactive for the current configuration.";

    auto tooltip = caption + ": " + vu::formatValueForInterval (shown, interval) + u;
    // With 50 stored and 62.5 in effect, the first line shows 62.5 and this adds "Base: 50" with
    // the unit. When both agree the line is left out.
    if (std::abs (shown - stored) > baseValueTolerance)
        tooltip << "\nBase: " << vu::formatValueForInterval (stored, interval) << u;
    tooltip << hint;
    if (note.isNotEmpty())
        tooltip << "\n" << note;
    if ((bool) slider.getProperties()[vu::property::sceneLocked])
        tooltip << "\n" << vu::translateText ("SCENE") << " / 100%";
    slider.setTooltip (tooltip);

    valueEditor.setTooltip (tooltip);
    valueEditor.setFont (vu::localisedFont (captionFontHeight));
    // Setting a label's text closes its editor, so the text is left alone during typing. No
    // notification is sent, as that would run commitTypedValue, which calls this method again.
    if (!valueEditor.isBeingEdited())
        valueEditor.setText (vu::formatValueForInterval (stored, interval), juce::dontSendNotification);
}

void VelmoraDial::prepareEditor()
{
    auto* editor = valueEditor.getCurrentTextEditor();
    if (editor == nullptr)
        return;
    // The accepted characters are those that parseTypedValue can read; their order is still
    // checked on commit.
    editor->setInputRestrictions (maximumTypedCharacters, "0123456789.,+-eE");
    // Starts from the stored value without its unit, all selected, so that the first key replaces
    // it.
    editor->setText (vu::formatValueForInterval (slider.getValue(), slider.getInterval()), false);
    editor->selectAll();
    editor->setTooltip (titleWithUnit (caption, unit));
    repaint();
}

void VelmoraDial::commitTypedValue()
{
    if (parameter != nullptr && slider.isEnabled())
    {
        if (const auto typed = vu::parseTypedValue (valueEditor.getText()))
        {
            // The slider's legal values are its parameter's (the attachment gives it that range).
            const auto clamped = juce::jlimit (slider.getMinimum(), slider.getMaximum(), *typed);
            // Clamped before and after snapping: the first keeps wild input in range, the second
            // catches a bound missed through the trip to float and back. On a range of 0 to 1 in
            // steps of 0.25, a typed 7 becomes 1 and 0.4 becomes 0.5.
            const auto snapped = (double) parameter->getNormalisableRange().snapToLegalValue ((float) clamped);
            const auto value = juce::jlimit (slider.getMinimum(), slider.getMaximum(), snapped);
            // An equal value is skipped, so confirming an unchanged number opens no gesture.
            if (value != slider.getValue())
            {
                // One drag notification around the write: the attachment makes it one gesture.
                const juce::Slider::ScopedDragNotification gesture (slider);
                slider.setValue (value, juce::sendNotificationSync);
            }
        }
    }
    // Runs for refused input too: a text such as "1.2.3" is replaced by the stored value.
    refreshReadout();
    repaint();
}

bool VelmoraDial::keyPressed (const juce::KeyPress& key)
{
    // Enter arrives here from the focused slider when the slider does not use it. Other keys
    // return false and travel on to the parents.
    if (key.getKeyCode() == juce::KeyPress::returnKey && parameter != nullptr && slider.isEnabled())
    {
        valueEditor.showEditor();
        return true;
    }
    return false;
}

void VelmoraDial::focusOfChildComponentChanged (FocusChangeType cause)
{
    // Focus gained by Tab or from code shows the readout in place of the caption; focus gained by
    // a click does not.
    keyboardFocusShown = cause != focusChangedByMouseClick;
    slider.repaint();
    repaint();
}

void VelmoraDial::mouseDown (const juce::MouseEvent&)
{
    // Pressing a slider that already has the focus causes no focus change, so the flag is cleared
    // here as well.
    keyboardFocusShown = false;
    repaint();
}

void VelmoraDial::mouseEnter (const juce::MouseEvent&)
{
    // The box outline in compact form depends on hovering, so entering and leaving both need a
    // redraw.
    repaint();
}

void VelmoraDial::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

void VelmoraDial::mouseDrag (const juce::MouseEvent&)
{
    repaint();
}

void VelmoraDial::mouseUp (const juce::MouseEvent&)
{
    repaint();
}

// Also called when a parent is enabled or disabled; the slider then reports the new state, which
// changes the tooltip's hint.
void VelmoraDial::enablementChanged()
{
    if (!isEnabled())
        valueEditor.hideEditor (true);
    refreshReadout();
    repaint();
}

void VelmoraDial::resized()
{
    const auto width = getWidth(), height = getHeight();
    // The smallest limit wins: at 80 by 80 in the plain form the limits are 72, 63 and 74, so the
    // knob is 63 wide. The outer bound keeps the size from going negative in a tiny dial.
    const auto size = juce::jmax (
        0, juce::jmin (width - sideMargin, height - (compact ? compactReserve : captionRowHeight), maxDialDiameter));
    slider.setBounds ((width - size) / 2, compact ? compactCaptionHeight : 0, size, size);
    // Placed from the slider's new bottom edge, so the slider's bounds must be set first.
    valueEditor.setBounds (
        0, slider.getBottom() + (compact ? compactBoxGap : 0), width, compact ? compactBoxHeight : captionRowHeight);
}

bool VelmoraDial::isLive() const
{
    // A tempo-locked slider is disabled but still counts as live, so it is not drawn muted.
    return parameter != nullptr && (slider.isEnabled() || tempoSyncLocked);
}

bool VelmoraDial::focusShowsReadout() const
{
    return isLive() && keyboardFocusShown && slider.hasKeyboardFocus (true);
}

void VelmoraDial::paint (juce::Graphics& g)
{
    const auto palette = vu::paletteFor (*this);
    using P = vu::ThemePalette;
    const bool live = isLive();
    auto captionColour =
        live ? palette.colour (P::textSecondary) : palette.colour (P::textMuted).withAlpha (mutedCaptionAlpha);
    const bool showReadout = focusShowsReadout();
    if (showReadout)
        captionColour = palette.colour (P::text);

    const auto width = getWidth();
    // In the plain form the editor covers the caption row, so the caption is left out during
    // editing. In compact form the caption sits on top and is drawn regardless.
    if (compact || !valueEditor.isBeingEdited())
    {
        const auto y = compact ? 0 : slider.getBottom();
        g.setColour (captionColour);
        g.setFont (vu::localisedFont (captionFontHeight));
        const auto text = showReadout && !compact ? getReadoutText() : caption;
        vu::drawTranslatedFittedText (
            g, text, { 0, y, width, captionRowHeight }, juce::Justification::centred, 1, minimumTextScale);
    }
    if (!compact)
        return;

    const auto boxWidth = juce::jmin (width, compactBoxMaxWidth);
    const juce::Rectangle<int> box (
        (width - boxWidth) / 2, slider.getBottom() + compactBoxGap, boxWidth, compactBoxHeight);
    const bool highlighted =
        live && (valueEditor.isMouseOver (true) || valueEditor.isBeingEdited() || slider.hasKeyboardFocus (true));
    g.setColour (palette.colour (P::well));
    g.fillRect (box);
    g.setColour (highlighted ? palette.colour (P::accent).withAlpha (highlightOutlineAlpha)
                             : palette.colour (P::outline));
    g.drawRect (box, 1);
    // The box and its outline remain as the frame of the open editor; only the number is left out,
    // as it would show twice.
    if (valueEditor.isBeingEdited())
        return;
    g.setColour (live ? palette.colour (P::text) : palette.colour (P::textMuted));
    g.setFont (vu::localisedFont (valueBoxFontHeight));
    vu::drawTranslatedFittedText (g, getReadoutText(), box, juce::Justification::centred, 1, minimumTextScale);
}
