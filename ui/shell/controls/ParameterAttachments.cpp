#include "ui/shell/controls/ParameterAttachments.h"

namespace velmor::ui
{
namespace
{
void recordBinding (juce::Component& control, const juce::String& parameterId)
{
    control.setName (parameterId);
    control.getProperties().set (parameterIdProperty, parameterId);
}
} // namespace

TrackedSliderAttachment::TrackedSliderAttachment (juce::AudioProcessorValueTreeState& tree,
                                                  const juce::String& id,
                                                  juce::Slider& slider)
    : parameterId (id)
{
    recordBinding (slider, id);
    if (tree.getParameter (id) != nullptr)
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, id, slider);
}

ChoiceComboAttachment::ChoiceComboAttachment (juce::AudioProcessorValueTreeState& tree,
                                              const juce::String& id,
                                              juce::ComboBox& box)
    : parameterId (id)
{
    recordBinding (box, id);
    if (tree.getParameter (id) != nullptr)
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (tree, id, box);
}

ToggleButtonAttachment::ToggleButtonAttachment (juce::AudioProcessorValueTreeState& tree,
                                                const juce::String& id,
                                                juce::Button& button)
{
    button.getProperties().set (parameterIdProperty, id);
    if (tree.getParameter (id) != nullptr)
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (tree, id, button);
}
} // namespace velmor::ui
