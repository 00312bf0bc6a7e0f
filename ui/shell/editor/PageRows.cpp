#include "ui/shell/editor/PageRows.h"

#include "ui/shell/text/LocalisedFont.h"

namespace velmor::ui
{
namespace
{
constexpr float captionHeight = 11.0f;
}

void setupCaption (juce::Component& parent, juce::Label& caption, const juce::String& text)
{
    caption.setText (text, juce::dontSendNotification);
    caption.setJustificationType (juce::Justification::centred);
    caption.setFont (localisedFont (captionHeight, juce::Font::bold));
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
    box.addItemList (items, 1);
    parent.addAndMakeVisible (box);
    setupCaption (parent, caption, text);
}
} // namespace velmor::ui
