#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velmor::test
{
/** A parameter's plain value, or the given marker when the tree lacks the id. */
inline float plainValue (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float missing = -1.0f)
{
    auto* parameter = tree.getParameter (id);
    return parameter != nullptr ? parameter->convertFrom0to1 (parameter->getValue()) : missing;
}

/** Sets a parameter's plain value as the host would; false when the tree lacks the id. */
inline bool setPlainValue (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float value)
{
    auto* parameter = tree.getParameter (id);
    if (parameter == nullptr)
        return false;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    return true;
}
} // namespace velmor::test
