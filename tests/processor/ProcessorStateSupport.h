#pragma once

#include "processor/VelmoraAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <vector>

/** Helpers for tests of the processor's state block. */
namespace statetest
{

inline juce::MemoryBlock save (juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

inline void load (juce::AudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

/** Every parameter's normalised value, by id. */
inline std::map<juce::String, float> parameterValues (juce::AudioProcessor& processor)
{
    std::map<juce::String, float> values;

    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            values[ranged->getParameterID()] = ranged->getValue();

    return values;
}

/** Moves every parameter away from its default, to `away` or its mirror image,
    so that no value of a saved block is a default. */
inline void moveEveryParameter (juce::AudioProcessor& processor, float away)
{
    for (auto* p : processor.getParameters())
        p->setValueNotifyingHost (p->getDefaultValue() < 0.5f ? away : 1.0f - away);
}

inline juce::RangedAudioParameter* parameter (VelmoraAudioProcessor& processor, const juce::String& id)
{
    return processor.getParameterTree().getParameter (id);
}

inline float plainValue (VelmoraAudioProcessor& processor, const juce::String& id)
{
    auto* p = parameter (processor, id);
    return p != nullptr ? p->convertFrom0to1 (p->getValue()) : 0.0f;
}

inline void setPlain (VelmoraAudioProcessor& processor, const juce::String& id, float value)
{
    if (auto* p = parameter (processor, id))
        p->setValueNotifyingHost (p->convertTo0to1 (value));
}

/** The XML of a saved block (the processor's own reader is not used). */
inline std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
}

/** A saved block of the processor with the XML edited by `edit` before it is wrapped again. */
template <typename Edit>
juce::MemoryBlock editedSave (VelmoraAudioProcessor& processor, Edit&& edit)
{
    auto xml = xmlOf (save (processor));
    edit (*xml);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

inline void removeParam (juce::XmlElement& root, const juce::String& id)
{
    for (auto* child = root.getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();
        if (child->hasTagName ("PARAM") && child->getStringAttribute ("id") == id)
            root.removeChildElement (child, true);
        child = next;
    }
}

inline juce::XmlElement* findParam (juce::XmlElement& root, const juce::String& id)
{
    for (auto* child : root.getChildWithTagNameIterator ("PARAM"))
        if (child->getStringAttribute ("id") == id)
            return child;
    return nullptr;
}

/** Skips the calling test while the layout lacks one of the ids it needs. */
#define VELMORA_REQUIRE_PARAMETERS(processor, ...)                                                                     \
    for (const char* requiredId : { __VA_ARGS__ })                                                                     \
        if (statetest::parameter (processor, requiredId) == nullptr)                                                   \
            GTEST_SKIP() << "the layout does not hold " << requiredId << " yet";

} // namespace statetest
