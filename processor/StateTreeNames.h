#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace velmor::state
{

/** The names a parameter's child of the state tree carries: the element type
    and its id and value properties, as the parameter tree writes them. */
inline const juce::Identifier kParamType{ "PARAM" };
inline const juce::Identifier kIdProperty{ "id" };
inline const juce::Identifier kValueProperty{ "value" };

} // namespace velmor::state
