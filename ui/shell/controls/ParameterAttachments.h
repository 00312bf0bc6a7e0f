#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace velmor::ui
{
/** Component property that names the parameter a control is bound to. */
inline const juce::Identifier parameterIdProperty{ "parameterId" };

/** A slider binding that records its parameter on the slider (component name and
    "parameterId"). A parameter id the tree does not hold leaves the slider
    unbound. Destroy it before the slider; rebinding is destroy-then-create. */
class TrackedSliderAttachment
{
public:
    TrackedSliderAttachment (juce::AudioProcessorValueTreeState& tree,
                             const juce::String& parameterId,
                             juce::Slider& slider);

    bool isBound() const noexcept { return attachment != nullptr; }
    const juce::String& getParameterId() const noexcept { return parameterId; }

private:
    juce::String parameterId;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
};

/** A combo-box binding whose item ids are 1, 2, 3 ... in the parameter's choice order. */
class ChoiceComboAttachment
{
public:
    ChoiceComboAttachment (juce::AudioProcessorValueTreeState& tree,
                           const juce::String& parameterId,
                           juce::ComboBox& box);

    bool isBound() const noexcept { return attachment != nullptr; }
    const juce::String& getParameterId() const noexcept { return parameterId; }

private:
    juce::String parameterId;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> attachment;
};

/** A toggle-button binding with the same rules as the others. */
class ToggleButtonAttachment
{
public:
    ToggleButtonAttachment (juce::AudioProcessorValueTreeState& tree,
                            const juce::String& parameterId,
                            juce::Button& button);

    bool isBound() const noexcept { return attachment != nullptr; }

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> attachment;
};
} // namespace velmor::ui
