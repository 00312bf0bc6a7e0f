// The controller-to-parameter MIDI mappings: their tree form
// "ParameterMidiMappings", which only the saved state carries, and the table
// of the parameter index map that the audio thread reads.

#include "processor/MidiMappingState.h"

#include "processor/StateValueReaders.h"
#include "processor/VelmoraAudioProcessor.h"

namespace
{

const juce::Identifier kMappingsType{ "ParameterMidiMappings" };
const juce::Identifier kMappingType{ "Mapping" };
const juce::Identifier kController{ "cc" };
const juce::Identifier kParameter{ "parameter" };

/** What a mapping without a readable controller number reads as: no controller. */
constexpr int kNoController = -1;

} // namespace

juce::ValueTree VelmoraAudioProcessor::writeMidiMappings() const
{
    juce::ValueTree mappings (kMappingsType);
    const auto& parameterList = parameterIndexMap.parameters;

    for (int controller = 0; controller < ParameterIndexMap::controllerSlots; ++controller)
    {
        const auto word = parameterIndexMap.controllerMappings[(size_t) controller].load();
        const int index = velmor::midimapping::boundParameter (word);

        if (!juce::isPositiveAndBelow (index, parameterList.size()))
            continue;

        juce::ValueTree mapping (kMappingType);
        mapping.setProperty (kController, controller, nullptr);
        mapping.setProperty (kParameter, parameterList.getUnchecked (index)->getParameterID(), nullptr);
        mappings.appendChild (mapping, nullptr);
    }

    return mappings;
}

void VelmoraAudioProcessor::readMidiMappings (const juce::ValueTree& mappings)
{
    // A pending learn is dropped and the table emptied before anything is
    // read, so that a block without mappings leaves none.
    parameterIndexMap.learnTarget.exchange (-1);

    for (auto& word : parameterIndexMap.controllerMappings)
        word.exchange (0);

    // Every child counts, whatever its type; a later child for a controller
    // replaces an earlier one.
    for (const auto& mapping : mappings)
    {
        const int controller = velmor::state::readWholeNumber (mapping[kController], kNoController);
        const int index = parameterIndexMap.find (mapping[kParameter].toString());

        if (index >= 0 && velmor::midimapping::isLearnableController (controller))
            parameterIndexMap.controllerMappings[(size_t) controller].exchange (velmor::midimapping::boundWord (index));
    }
}

uint64_t VelmoraAudioProcessor::getMidiMappingWord (int controller) const noexcept
{
    if (!juce::isPositiveAndBelow (controller, ParameterIndexMap::controllerSlots))
        return 0;

    return parameterIndexMap.controllerMappings[(size_t) controller].load();
}
