#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace velmor::ui
{
/** Reads a parameter's current value by id (a visual's frame value); 0 for an id it does not know. */
using ParameterReader = std::function<float (const juce::String& parameterId)>;
} // namespace velmor::ui
