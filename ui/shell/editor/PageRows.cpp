/*
 * Configures controls the caller owns and adds them, with their captions, as visible children of
 * the parent. The knob and choice helpers both end in setupCaption, so captions look the same
 * throughout. The parent holds no ownership, so the caller must keep the controls alive while they
 * are shown.
 */
#include "ui/shell/editor/PageRows.h"

#include "ui/shell/controls/ParameterSlider.h"
#include "ui/shell/text/LocalisedFont.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace velmor::ui
{
namespace
{
constexpr float captionHeight = 11.0f;
}

void setupPageKnob (juce::Component& parent,
                    juce::AudioProcessorValueTreeState& tree,
                    ParameterSlider& knob,
                    juce::Label& caption,
                    const juce::String& text,
                    const juce::String& suffix)
{
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setMouseDragSensitivity (pageKnobDragSensitivityPx);
    knob.setScrollWheelEnabled (true);
    knob.setWantsKeyboardFocus (true);
    knob.parameterTree = &tree;
    knob.setTitle (text);
    // The false leaves the box editable, so a value can also be typed.
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, pageKnobValueBoxWidth, pageKnobValueBoxHeight);
    knob.setUnitSuffix (suffix);
    parent.addAndMakeVisible (knob);
    setupCaption (parent, caption, text);
}

void setupCaption (juce::Component& parent, juce::Label& caption, const juce::String& text)
{
    caption.setText (text, juce::dontSendNotification);
    caption.setJustificationType (juce::Justification::centred);
    caption.setFont (localisedFont (captionHeight, juce::Font::bold));
    // The colour is stored on the label itself; a later change of the parent's colour reaches it
    // only by another call.
    caption.setColour (juce::Label::textColourId, parent.findColour (juce::Label::textColourId, true));
    parent.addAndMakeVisible (caption);
}

void setupChoiceRow (juce::Component& parent,
                     juce::ComboBox& box,
                     juce::Label& caption,
                     const juce::String& text,
                     const juce::StringArray& items)
{
    box.setTitle (text);
    // Ids start at 1 because a ComboBox uses 0 for no selection.
    box.addItemList (items, 1);
    parent.addAndMakeVisible (box);
    setupCaption (parent, caption, text);
}
} // namespace velmor::ui
