#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
class AudioProcessorValueTreeState;
}

namespace velmor::ui
{
class ParameterSlider;

/** The page knobs' drag travel for their full range and the size of their value box. */
static constexpr int pageKnobDragSensitivityPx = 240;
static constexpr int pageKnobValueBoxWidth = 82;
static constexpr int pageKnobValueBoxHeight = 20;

/** Prepares a page knob with its caption: rotary, dragged over the page travel,
    scroll wheel and keyboard focus, value box below with the unit suffix, titled
    by the caption; both added visible to the parent. Binds nothing. */
void setupPageKnob (juce::Component& parent,
                    juce::AudioProcessorValueTreeState& tree,
                    ParameterSlider& knob,
                    juce::Label& caption,
                    const juce::String& text,
                    const juce::String& suffix);

/** A row's caption: its text (no notification), centred, an 11-point bold font and
    the label text colour its parent resolves at this moment; added visible to the parent. */
void setupCaption (juce::Component& parent, juce::Label& caption, const juce::String& text);

/** A choice box with its caption: accessible title = caption, items with ids 1, 2, 3 ...
    in list order (none selected), both added visible to the parent. Binds nothing. */
void setupChoiceRow (juce::Component& parent,
                     juce::ComboBox& box,
                     juce::Label& caption,
                     const juce::String& text,
                     const juce::StringArray& items);
} // namespace velmor::ui
